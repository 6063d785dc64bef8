// COM apartments of the simulated machine's threads, and the one class that
// can be made: the WMI locator.

#include "platform/combaseapi.hpp"
#include "platform/sim/machine.hpp"
#include "platform/wbemcli.hpp"
#include "wbem.hpp"

namespace platform {

HRESULT CoInitializeEx(void* reserved, DWORD co_init) {
    if (reserved) {
        return kEInvalidarg;
    }
    return sim::Machine::current()->com().initialize(co_init & kCoinitApartmentthreaded);
}

void CoUninitialize() {
    sim::Machine::current()->com().uninitialize();
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD, const IID& riid,
                         void** object) {
    if (!object) {
        return kEPointer;
    }
    *object = nullptr;
    auto m = sim::Machine::current();
    if (m->com().depth() == 0) {
        return kCoENotinitialized;
    }
    if (outer) {
        return static_cast<HRESULT>(0x80040110);  // CLASS_E_NOAGGREGATION
    }
    if (!(clsid == kClsidWbemlocator)) {
        return kRegdbEClassnotreg;
    }
    if (!(riid == kIidIwbemlocator)) {
        return kENointerface;
    }
    *object = sim::new_wbem_locator(m);
    return kSOk;
}

}  // namespace platform
