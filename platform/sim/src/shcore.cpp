// Process DPI awareness and per-monitor DPI from the simulated machine.

#include <algorithm>

#include "platform/shcore.hpp"
#include "platform/sim/machine.hpp"

namespace platform {

HRESULT GetProcessDpiAwareness(HANDLE process, PROCESS_DPI_AWARENESS* value) {
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    if (process != nullptr || !value) {
        return E_INVALIDARG;
    }
    if (!m->dpi_awareness) {
        return static_cast<HRESULT>(0x80070005);  // E_ACCESSDENIED
    }
    *value = static_cast<PROCESS_DPI_AWARENESS>(*m->dpi_awareness);
    return S_OK;
}

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE dpi_type, UINT* dpi_x, UINT* dpi_y) {
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    const auto* mspec = m->monitor(monitor);
    if (!mspec || !dpi_x || !dpi_y || dpi_type < 0 || dpi_type > MDT_RAW_DPI) {
        return E_INVALIDARG;
    }
    if (std::find(mspec->dpi_failures.begin(), mspec->dpi_failures.end(), dpi_type) !=
        mspec->dpi_failures.end()) {
        return E_FAIL;
    }
    const auto& pair = dpi_type == MDT_EFFECTIVE_DPI ? mspec->effective_dpi
                       : dpi_type == MDT_ANGULAR_DPI ? mspec->angular_dpi
                                                     : mspec->raw_dpi;
    *dpi_x = pair.first;
    *dpi_y = pair.second;
    return S_OK;
}

}  // namespace platform
