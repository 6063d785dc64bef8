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
inline constexpr DWORD kDisplayDeviceAttachedToDesktop = 0x1;
inline constexpr DWORD kDisplayDevicePrimaryDevice = 0x4;
inline constexpr DWORD kDisplayDeviceMirroringDriver = 0x8;
inline constexpr DWORD kDisplayDeviceVgaCompatible = 0x10;
// StateFlags of a monitor device.
inline constexpr DWORD kDisplayDeviceActive = 0x1;
inline constexpr DWORD kDisplayDeviceAttached = 0x2;

/// Fill DeviceID with the device interface path (monitor devices).
inline constexpr DWORD kEddGetDeviceInterfaceName = 0x1;

struct DEVMODEA {
    char dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    // The display half of a union whose other half holds printer fields of
    // the same size.
    POINTL dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    int16_t dmColor;
    int16_t dmDuplex;
    int16_t dmYResolution;
    int16_t dmTTOption;
    int16_t dmCollate;
    char dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;  // shares its place with dmNup
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};

inline constexpr DWORD kEnumCurrentSettings = 0xFFFFFFFF;
inline constexpr DWORD kEnumRegistrySettings = 0xFFFFFFFE;

/// `device` null lists the display devices; a display device's name lists
/// its monitor devices. `device_index` counts from 0; past the end the call
/// fails.
BOOL EnumDisplayDevicesA(const char* device, DWORD device_index, DISPLAY_DEVICEA* display_device,
                         DWORD flags);
/// The mode `mode_index` of a display device (kEnumCurrentSettings: the
/// current one). Failure sets the thread's last error.
BOOL EnumDisplaySettingsA(const char* device_name, DWORD mode_index, DEVMODEA* dev_mode);

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
inline constexpr DWORD kMonitorinfofPrimary = 0x1;

inline constexpr DWORD kCchdevicename = 32;

struct MONITORINFOEXA : MONITORINFO {
    char szDevice[kCchdevicename];
};
struct MONITORINFOEXW : MONITORINFO {
    char16_t szDevice[kCchdevicename];
};

/// `info->cbSize` selects the record: sizeof(MONITORINFO) or
/// sizeof(MONITORINFOEXA); any other size fails. Fails for a monitor handle
/// that is not (or no longer) on the desktop.
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
/// As GetMonitorInfoA, with sizeof(MONITORINFOEXW) for the extended record.
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);

}  // namespace platform
