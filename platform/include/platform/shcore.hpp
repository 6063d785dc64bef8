#pragma once
// The DPI family (shcore): the process's DPI awareness and the DPI of a
// desktop monitor.

#include "platform/shell.hpp"
#include "platform/win_types.hpp"

namespace platform {

enum PROCESS_DPI_AWARENESS : int32_t {
    kProcessDpiUnaware = 0,
    kProcessSystemDpiAware = 1,
    kProcessPerMonitorDpiAware = 2,
};

enum MONITOR_DPI_TYPE : int32_t {
    kMdtEffectiveDpi = 0,
    kMdtAngularDpi = 1,
    kMdtRawDpi = 2,
    kMdtDefault = kMdtEffectiveDpi,
};

/// `process` null is the calling process.
HRESULT GetProcessDpiAwareness(HANDLE process, PROCESS_DPI_AWARENESS* value);
/// kSOk with the DPI in `*dpi_x` and `*dpi_y`; on failure they are left as
/// they were.
HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE dpi_type, UINT* dpi_x, UINT* dpi_y);

}  // namespace platform
