// DXGI factory, adapters and outputs over the simulated machine. Each object
// counts its references and tells the machine when it is made and when it
// goes, so tests can see a leaked or over-released reference.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "common/utf.hpp"
#include "counted_object.hpp"
#include "platform/dxgi.hpp"
#include "platform/sim/machine.hpp"

namespace platform {

namespace {

// Any delta that is not positive counts as a destruction.
void count_dxgi_object(sim::Machine& m, int delta) {
    if (delta > 0) {
        m.displays().dxgi_object_created();
    } else {
        m.displays().dxgi_object_destroyed();
    }
}

// Binds the counting callback once, so each interface class names only its COM base and inherits
// the constructors.
template <class Base>
class Counted : public sim::CountedObject<Base, &count_dxgi_object> {
public:
    using sim::CountedObject<Base, &count_dxgi_object>::CountedObject;
};

template <size_t N>
void copy_wide(char16_t (&dst)[N], std::string_view utf8) {
    // The array is zero-filled first, and at most N-1 units are copied, so the last unit stays a
    // terminator. A longer name is cut off.
    std::fill(std::begin(dst), std::end(dst), u'\0');
    auto w = common::utf8_to_utf16(utf8);
    std::copy_n(w.begin(), std::min(w.size(), N - 1), dst);
}

class Output final : public Counted<IDXGIOutput1> {
public:
    Output(std::shared_ptr<sim::Machine> m, DXGI_OUTPUT_DESC desc,
           std::vector<sim::DisplayMode> modes, HRESULT mode_error)
        : Counted(std::move(m)), desc_(desc), modes_(std::move(modes)), mode_error_(mode_error) {}

    HRESULT QueryInterface(const GUID& riid, void** object) override {
        if (!object) {
            return kEPointer;
        }
        // Only IDXGIOutput1 is answered. AddRef comes first, so the pointer handed out carries its
        // own reference.
        if (riid == kIidIdxgioutput1) {
            AddRef();
            *object = static_cast<IDXGIOutput1*>(this);
            return kSOk;
        }
        *object = nullptr;
        return kENointerface;
    }
    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override {
        if (!desc) {
            return kEInvalidarg;
        }
        *desc = desc_;
        return kSOk;
    }
    HRESULT GetDisplayModeList1(DXGI_FORMAT, UINT, UINT* num_modes,
                                DXGI_MODE_DESC1* desc) override {
        if (!num_modes) {
            return kEInvalidarg;
        }
        // An injected error takes precedence even over a count-only query.
        if (mode_error_ != kSOk) {
            return mode_error_;
        }
        UINT count = static_cast<UINT>(modes_.size());
        // Two-call pattern: a null array asks only for the count.
        if (!desc) {
            *num_modes = count;
            return kSOk;
        }
        // *num_modes is the caller's capacity on entry and the count written on return. With 3
        // modes and room for 2, 2 are written and more-data is returned.
        UINT n = std::min(*num_modes, count);
        for (UINT i = 0; i < n; ++i) {
            const auto& m = modes_[i];
            // Every mode reports the R8G8B8A8 unorm format, whatever format was asked for.
            desc[i] = DXGI_MODE_DESC1{m.width,
                                      m.height,
                                      {m.refresh_numerator, m.refresh_denominator},
                                      kDxgiFormatR8g8b8a8Unorm,
                                      0,
                                      0,
                                      0};
        }
        *num_modes = n;
        return n < count ? kDxgiErrorMoreData : kSOk;
    }

private:
    DXGI_OUTPUT_DESC desc_;
    std::vector<sim::DisplayMode> modes_;
    HRESULT mode_error_;
};

class Adapter final : public Counted<IDXGIAdapter1> {
public:
    Adapter(std::shared_ptr<sim::Machine> m, uint32_t index, sim::AdapterSetup msetup)
        : Counted(std::move(m)), index_(index), setup_(std::move(msetup)) {}

    HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) override {
        if (!desc) {
            return kEInvalidarg;
        }
        if (setup_.desc_error != kSOk) {
            return setup_.desc_error;
        }
        *desc = DXGI_ADAPTER_DESC1{};
        copy_wide(desc->Description, setup_.description);
        desc->VendorId = setup_.vendor_id;
        desc->DeviceId = setup_.device_id;
        desc->AdapterLuid = setup_.luid;
        return kSOk;
    }

    HRESULT EnumOutputs(UINT output, IDXGIOutput** out) override {
        if (!out) {
            return kEInvalidarg;
        }
        *out = nullptr;
        if (setup_.enum_outputs_error != kSOk) {
            return setup_.enum_outputs_error;
        }
        // Each call takes a fresh snapshot, so it sees displays plugged after this adapter was
        // made.
        auto displays = machine_->displays().snapshot();
        UINT c = 0;
        for (const auto& src : displays.sources()) {
            HMONITOR h = sim::Displays::source_monitor(src);
            if (src.adapter != index_ || !h) {
                continue;
            }
            // Output numbers count only this adapter's sources that have an active monitor. If
            // sources 1 and 3 qualify and 2 is on another adapter, output 1 is source 3.
            if (c++ != output) {
                continue;
            }
            // h came from this same snapshot, so the lookup finds it.
            const auto* msetup = displays.monitor(h);
            if (msetup->enum_output_error != kSOk) {
                return msetup->enum_output_error;
            }
            DXGI_OUTPUT_DESC desc{};
            // wide_gdi_name is copied raw, capped at 31 units, into the zeroed descriptor.
            // Otherwise the source's UTF-8 name is converted.
            if (msetup->wide_gdi_name.empty()) {
                copy_wide(desc.DeviceName, src.gdi_name);
            } else {
                std::copy_n(msetup->wide_gdi_name.begin(),
                            std::min<size_t>(msetup->wide_gdi_name.size(), 31), desc.DeviceName);
            }
            desc.DesktopCoordinates = msetup->desktop;
            desc.AttachedToDesktop = 1;
            desc.Rotation = static_cast<DXGI_MODE_ROTATION>(msetup->rotation);
            desc.Monitor = h;
            *out = new Output(machine_, desc, msetup->modes, msetup->mode_list_error);
            return kSOk;
        }
        // An index past the last qualifying source means enumeration is finished.
        return kDxgiErrorNotFound;
    }

private:
    uint32_t index_;
    sim::AdapterSetup setup_;
};

class Factory final : public Counted<IDXGIFactory1> {
public:
    using Counted::Counted;

    HRESULT EnumAdapters1(UINT adapter, IDXGIAdapter1** out) override {
        if (!out) {
            return kEInvalidarg;
        }
        *out = nullptr;
        auto displays = machine_->displays().snapshot();
        // Per-index errors are checked before the range, so an error can be injected for an index
        // beyond the adapter list.
        const auto& errors = displays.switches().enum_adapter_errors;
        if (auto it = errors.find(adapter); it != errors.end()) {
            return it->second;
        }
        const auto& adapters = displays.adapters();
        if (adapter >= adapters.size()) {
            return kDxgiErrorNotFound;
        }
        *out = new Adapter(machine_, adapter, adapters[adapter]);
        return kSOk;
    }
};

}  // namespace

HRESULT CreateDXGIFactory1(const GUID& riid, void** factory) {
    if (!factory) {
        return kEPointer;
    }
    *factory = nullptr;
    auto m = sim::Machine::current();
    if (!(riid == kIidIdxgifactory1)) {
        return kENointerface;
    }
    // The injected refusal is read only after the pointer and IID checks pass.
    if (HRESULT refused = m->displays().switches().dxgi_factory_error; refused != kSOk) {
        return refused;
    }
    *factory = static_cast<IDXGIFactory1*>(new Factory(m));
    return kSOk;
}

}  // namespace platform
