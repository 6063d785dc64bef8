#pragma once
// The GDI display family (user32): display devices and their monitor devices,
// display settings, and the monitor information of a desktop monitor. Each
// function has the inputs, outputs and result of the Windows call of the same
// name; a failed call returns 0 (FALSE).

#include "platform/display_types.hpp"

namespace platform {

struct DISPLAY_DEVICEA {
    DWORD cb;
    char DeviceName[32];
    char DeviceString[128];
    DWORD StateFlags;
    char DeviceID[128];
    char DeviceKey[128];
};

// StateFlags of a display device.
inline constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x1;
inline constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x4;
inline constexpr DWORD DISPLAY_DEVICE_MIRRORING_DRIVER = 0x8;
inline constexpr DWORD DISPLAY_DEVICE_VGA_COMPATIBLE = 0x10;
// StateFlags of a monitor device.
inline constexpr DWORD DISPLAY_DEVICE_ACTIVE = 0x1;
inline constexpr DWORD DISPLAY_DEVICE_ATTACHED = 0x2;

/// Fill DeviceID with the device interface path (monitor devices).
inline constexpr DWORD EDD_GET_DEVICE_INTERFACE_NAME = 0x1;

struct DEVMODEA {
    char dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    POINTL dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
};

inline constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFF;
inline constexpr DWORD ENUM_REGISTRY_SETTINGS = 0xFFFFFFFE;

/// `device` null lists the display devices; a display device's name lists
/// its monitor devices. `device_index` counts from 0; past the end the call
/// fails.
BOOL EnumDisplayDevicesA(const char* device, DWORD device_index, DISPLAY_DEVICEA* display_device,
                         DWORD flags);
/// The mode `mode_index` of a display device (ENUM_CURRENT_SETTINGS: the
/// current one). Failure sets the thread's last error.
BOOL EnumDisplaySettingsA(const char* device_name, DWORD mode_index, DEVMODEA* dev_mode);

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
inline constexpr DWORD MONITORINFOF_PRIMARY = 0x1;

inline constexpr DWORD CCHDEVICENAME = 32;

struct MONITORINFOEXA : MONITORINFO {
    char szDevice[CCHDEVICENAME];
};
struct MONITORINFOEXW : MONITORINFO {
    char16_t szDevice[CCHDEVICENAME];
};

/// `info->cbSize` selects the record: sizeof(MONITORINFO) or
/// sizeof(MONITORINFOEXA); any other size fails. Fails for a monitor handle
/// that is not (or no longer) on the desktop.
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
/// As GetMonitorInfoA, with sizeof(MONITORINFOEXW) for the extended record.
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);

}  // namespace platform
