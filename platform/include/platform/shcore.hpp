#pragma once
// The DPI family (shcore): the process's DPI awareness and the DPI of a
// desktop monitor.

#include "platform/shell.hpp"
#include "platform/win_types.hpp"

namespace platform {

enum PROCESS_DPI_AWARENESS : int32_t {
    PROCESS_DPI_UNAWARE = 0,
    PROCESS_SYSTEM_DPI_AWARE = 1,
    PROCESS_PER_MONITOR_DPI_AWARE = 2,
};

enum MONITOR_DPI_TYPE : int32_t {
    MDT_EFFECTIVE_DPI = 0,
    MDT_ANGULAR_DPI = 1,
    MDT_RAW_DPI = 2,
    MDT_DEFAULT = MDT_EFFECTIVE_DPI,
};

/// `process` null is the calling process.
HRESULT GetProcessDpiAwareness(HANDLE process, PROCESS_DPI_AWARENESS* value);
/// S_OK with the DPI in `*dpi_x` and `*dpi_y`; on failure they are left as
/// they were.
HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE dpi_type, UINT* dpi_x, UINT* dpi_y);

}  // namespace platform
