// Process DPI awareness and per-monitor DPI from the simulated machine.

#include <algorithm>

#include "platform/shcore.hpp"
#include "platform/sim/machine.hpp"

namespace platform {

// Only the calling process, given as a null handle, may be asked; any other handle is an invalid
// argument, and a machine with no awareness set reports access denied.
HRESULT GetProcessDpiAwareness(HANDLE process, PROCESS_DPI_AWARENESS* value) {
    if (process != nullptr || !value) {
        return kEInvalidarg;
    }
    auto awareness = sim::Machine::current()->displays().switches().dpi_awareness;
    if (!awareness) {
        return static_cast<HRESULT>(0x80070005);  // E_ACCESSDENIED
    }
    *value = static_cast<PROCESS_DPI_AWARENESS>(*awareness);
    return kSOk;
}

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE dpi_type, UINT* dpi_x, UINT* dpi_y) {
    auto msetup = sim::Machine::current()->displays().monitor(monitor);
    // A type listed in the monitor's dpi_failures fails with E_FAIL and leaves both outputs
    // untouched.
    if (!msetup || !dpi_x || !dpi_y || dpi_type < 0 || dpi_type > kMdtRawDpi) {
        return kEInvalidarg;
    }
    if (std::find(msetup->dpi_failures.begin(), msetup->dpi_failures.end(), dpi_type) !=
        msetup->dpi_failures.end()) {
        return kEFail;
    }
    // Effective and angular types pick their own pairs; any other accepted type takes raw_dpi.
    const auto& pair = dpi_type == kMdtEffectiveDpi ? msetup->effective_dpi
                       : dpi_type == kMdtAngularDpi ? msetup->angular_dpi
                                                    : msetup->raw_dpi;
    *dpi_x = pair.first;
    *dpi_y = pair.second;
    return kSOk;
}

}  // namespace platform
