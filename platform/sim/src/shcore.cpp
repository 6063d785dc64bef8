// Process DPI awareness and per-monitor DPI from the simulated machine.

#include <algorithm>

#include "platform/shcore.hpp"
#include "platform/sim/machine.hpp"

namespace platform {

HRESULT GetProcessDpiAwareness(HANDLE process, PROCESS_DPI_AWARENESS* value) {
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    if (process != nullptr || !value) {
        return kEInvalidarg;
    }
    if (!m->dpi_awareness) {
        return static_cast<HRESULT>(0x80070005);  // E_ACCESSDENIED
    }
    *value = static_cast<PROCESS_DPI_AWARENESS>(*m->dpi_awareness);
    return kSOk;
}

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE dpi_type, UINT* dpi_x, UINT* dpi_y) {
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    const auto* mspec = m->monitor(monitor);
    if (!mspec || !dpi_x || !dpi_y || dpi_type < 0 || dpi_type > kMdtRawDpi) {
        return kEInvalidarg;
    }
    if (std::find(mspec->dpi_failures.begin(), mspec->dpi_failures.end(), dpi_type) !=
        mspec->dpi_failures.end()) {
        return kEFail;
    }
    const auto& pair = dpi_type == kMdtEffectiveDpi ? mspec->effective_dpi
                       : dpi_type == kMdtAngularDpi ? mspec->angular_dpi
                                                    : mspec->raw_dpi;
    *dpi_x = pair.first;
    *dpi_y = pair.second;
    return kSOk;
}

}  // namespace platform
