// GetModuleFileNameW on the simulated machine: the process's only module is
// its executable, whose path the machine holds.

#include "platform/libloaderapi.hpp"

#include <algorithm>
#include <mutex>
#include <string>

#include "common/utf.hpp"
#include "module.hpp"
#include "platform/sim/machine.hpp"

namespace platform {

namespace sim {
namespace {
char16_t executable_marker;
}  // namespace

HMODULE executable_module() {
    return reinterpret_cast<HMODULE>(&executable_marker);
}
}  // namespace sim

DWORD GetModuleFileNameW(HMODULE module, char16_t* filename, DWORD size) {
    if (module != nullptr && module != sim::executable_module()) {
        SetLastError(kErrorModNotFound);
        return 0;
    }
    auto machine = sim::Machine::current();
    if (auto error = machine->folders().module_file_name_error()) {
        SetLastError(*error);
        return 0;
    }
    if (filename == nullptr || size == 0) {  // not even the NUL fits
        SetLastError(kErrorInsufficientBuffer);
        return 0;
    }
    std::u16string wide = common::utf8_to_utf16(machine->folders().executable_path().string());
    if (wide.size() < size) {
        std::copy(wide.begin(), wide.end(), filename);
        filename[wide.size()] = u'\0';
        return static_cast<DWORD>(wide.size());
    }
    std::copy_n(wide.begin(), size - 1, filename);
    filename[size - 1] = u'\0';
    SetLastError(kErrorInsufficientBuffer);
    return size;
}

}  // namespace platform
