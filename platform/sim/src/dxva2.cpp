// The monitor-configuration calls, answered by the simulated machine: each
// physical monitor of a display is one of its DDC/CI endpoints, and each
// handle given out is tracked in the machine's handle table under the kind
// "physical_monitor". An endpoint answers with none of the machine's locks
// held, so it may plug, unplug or change displays meanwhile.

#include "platform/dxva2.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/utf.hpp"
#include "platform/sim/machine.hpp"

namespace platform {

namespace {

constexpr std::string_view kHandleKind = "physical_monitor";

/// What a physical-monitor handle stands for: one endpoint of one display.
struct PhysicalMonitor {
    HMONITOR monitor;
    std::shared_ptr<sim::DdcEndpoint> endpoint;
};

BOOL fail(DWORD error) {
    SetLastError(error);
    return 0;
}

/// The endpoint behind a live handle, or null with the thread's last error
/// set: an unknown or destroyed handle, or a display that is no longer
/// attached (or no longer has this endpoint). The caller calls it without
/// any of the machine's locks held.
std::shared_ptr<sim::DdcEndpoint> endpoint_of(sim::Machine& machine, HANDLE handle) {
    auto object =
        std::static_pointer_cast<PhysicalMonitor>(machine.handles().get(handle, kHandleKind));
    if (!object) {
        SetLastError(kErrorGraphicsInvalidPhysicalMonitorHandle);
        return nullptr;
    }
    auto endpoints = machine.displays().endpoints(object->monitor);
    if (!endpoints ||
        std::find(endpoints->begin(), endpoints->end(), object->endpoint) == endpoints->end()) {
        SetLastError(kErrorGraphicsMonitorNoLongerExists);
        return nullptr;
    }
    return object->endpoint;
}

}  // namespace

BOOL GetNumberOfPhysicalMonitorsFromHMONITOR(HMONITOR monitor, DWORD* count) {
    if (count == nullptr) {
        return fail(kErrorInvalidParameter);
    }
    auto endpoints = sim::Machine::current()->displays().endpoints(monitor);
    if (!endpoints) {
        return fail(kErrorInvalidHandle);
    }
    *count = static_cast<DWORD>(endpoints->size());
    return 1;
}

BOOL GetPhysicalMonitorsFromHMONITOR(HMONITOR monitor, DWORD array_size,
                                     PHYSICAL_MONITOR* physical_monitors) {
    if (physical_monitors == nullptr && array_size != 0) {
        return fail(kErrorInvalidParameter);
    }
    auto machine = sim::Machine::current();
    auto msetup = machine->displays().monitor(monitor);
    if (!msetup) {
        return fail(kErrorInvalidHandle);
    }
    // The array must have exactly as many entries as the display has
    // physical monitors.
    if (array_size != msetup->physical.size()) {
        return fail(kErrorInvalidParameter);
    }
    std::u16string description = common::utf8_to_utf16(msetup->device_string);
    size_t n = std::min<size_t>(description.size(), kPhysicalMonitorDescriptionSize - 1);
    for (DWORD i = 0; i < array_size; ++i) {
        PHYSICAL_MONITOR& out = physical_monitors[i];
        out.hPhysicalMonitor = machine->handles().open(
            std::string(kHandleKind),
            std::make_shared<PhysicalMonitor>(PhysicalMonitor{monitor, msetup->physical[i]}));
        std::fill(std::begin(out.szPhysicalMonitorDescription),
                  std::end(out.szPhysicalMonitorDescription), u'\0');
        std::copy_n(description.begin(), n, out.szPhysicalMonitorDescription);
    }
    return 1;
}

BOOL DestroyPhysicalMonitor(HANDLE physical_monitor) {
    auto machine = sim::Machine::current();
    if (!machine->handles().close(physical_monitor, kHandleKind)) {
        return fail(kErrorGraphicsInvalidPhysicalMonitorHandle);
    }
    return 1;
}

BOOL GetVCPFeatureAndVCPFeatureReply(HANDLE physical_monitor, BYTE vcp_code,
                                     MC_VCP_CODE_TYPE* code_type, DWORD* current_value,
                                     DWORD* maximum_value) {
    auto machine = sim::Machine::current();
    auto endpoint = endpoint_of(*machine, physical_monitor);
    if (!endpoint) {
        return 0;
    }
    if (current_value == nullptr) {
        return fail(kErrorInvalidParameter);
    }
    auto value = endpoint->get_vcp(vcp_code);
    if (!value) {
        return fail(value.error());
    }
    if (code_type != nullptr) {
        *code_type = value->type == 0 ? kMcMomentary : kMcSetParameter;
    }
    *current_value = value->current;
    if (maximum_value != nullptr) {
        *maximum_value = value->maximum;
    }
    return 1;
}

BOOL SetVCPFeature(HANDLE physical_monitor, BYTE vcp_code, DWORD new_value) {
    auto machine = sim::Machine::current();
    auto endpoint = endpoint_of(*machine, physical_monitor);
    if (!endpoint) {
        return 0;
    }
    auto written = endpoint->set_vcp(vcp_code, new_value);
    if (!written) {
        return fail(written.error());
    }
    return 1;
}

BOOL GetCapabilitiesStringLength(HANDLE physical_monitor, DWORD* length) {
    auto machine = sim::Machine::current();
    auto endpoint = endpoint_of(*machine, physical_monitor);
    if (!endpoint) {
        return 0;
    }
    if (length == nullptr) {
        return fail(kErrorInvalidParameter);
    }
    auto caps = endpoint->capabilities();
    if (!caps) {
        return fail(caps.error());
    }
    *length = static_cast<DWORD>(caps->size() + 1);
    return 1;
}

BOOL CapabilitiesRequestAndCapabilitiesReply(HANDLE physical_monitor, char* capabilities,
                                             DWORD length) {
    auto machine = sim::Machine::current();
    auto endpoint = endpoint_of(*machine, physical_monitor);
    if (!endpoint) {
        return 0;
    }
    if (capabilities == nullptr || length == 0) {
        return fail(kErrorInvalidParameter);
    }
    auto caps = endpoint->capabilities();
    if (!caps) {
        return fail(caps.error());
    }
    if (caps->size() + 1 > length) {
        return fail(kErrorInsufficientBuffer);
    }
    std::memcpy(capabilities, caps->data(), caps->size());
    capabilities[caps->size()] = '\0';
    return 1;
}

}  // namespace platform
