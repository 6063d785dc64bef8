#pragma once
// The device-installation family (setupapi): a list of the devices of a
// device class, each device's instance id, its hardware registry key and its
// properties.

#include "platform/registry.hpp"
#include "platform/shell.hpp"
#include "platform/win_types.hpp"

namespace platform {

struct HDEVINFO__;
using HDEVINFO = HDEVINFO__*;
struct HWND__;
using HWND = HWND__*;
using ULONG_PTR = uintptr_t;
using DEVPROPTYPE = uint32_t;

/// The sentinel of a failed SetupDiGetClassDevsExA.
inline const HDEVINFO kInvalidDevinfoHandle = reinterpret_cast<HDEVINFO>(~uintptr_t{0});
/// The sentinel of a failed SetupDiOpenDevRegKey.
inline const HKEY kInvalidHkeyValue = reinterpret_cast<HKEY>(~uintptr_t{0});

// {4D36E96E-E325-11CE-BFC1-08002BE10318}
inline constexpr GUID kGuidDevclassMonitor = {
    0x4D36E96E, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

inline constexpr DWORD kDigcfPresent = 0x2;
inline constexpr DWORD kDicsFlagGlobal = 0x1;
inline constexpr DWORD kDiregDev = 0x1;

struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};

struct DEVPROPKEY {
    GUID fmtid;
    uint32_t pid;
};

// {8C7ED206-3F8A-4827-B3AB-AE9E1FAEFC6C}, 2
inline constexpr DEVPROPKEY kDevpkeyDeviceContainerid = {
    {0x8C7ED206, 0x3F8A, 0x4827, {0xB3, 0xAB, 0xAE, 0x9E, 0x1F, 0xAE, 0xFC, 0x6C}}, 2};

inline constexpr DEVPROPTYPE kDevpropTypeEmpty = 0x0;
inline constexpr DEVPROPTYPE kDevpropTypeUint32 = 0x7;
inline constexpr DEVPROPTYPE kDevpropTypeGuid = 0xD;
inline constexpr DEVPROPTYPE kDevpropTypeString = 0x12;

/// The devices of `class_guid` (with kDigcfPresent, the present ones) on the
/// local machine (`machine_name` null), or kInvalidDevinfoHandle with the
/// thread's last error set.
HDEVINFO SetupDiGetClassDevsExA(const GUID* class_guid, const char* enumerator, HWND parent,
                                DWORD flags, HDEVINFO device_info_set, const char* machine_name,
                                void* reserved);
/// The device at `member_index`; past the last one it fails with
/// kErrorNoMoreItems as the last error.
BOOL SetupDiEnumDeviceInfo(HDEVINFO device_info_set, DWORD member_index,
                           SP_DEVINFO_DATA* device_info_data);
/// The device instance id ("DISPLAY\GSM5B08\5&1a2b3c4d&0&UID4352"), NUL
/// terminated; kErrorInsufficientBuffer when it does not fit (the size
/// needed, with its NUL, in `*required_size` when that is not null).
BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO device_info_set, SP_DEVINFO_DATA* device_info_data,
                                 char* device_instance_id, DWORD size, DWORD* required_size);
/// The device's hardware (kDiregDev) key, or kInvalidHkeyValue with the
/// thread's last error set. The key is closed with RegCloseKey.
HKEY SetupDiOpenDevRegKey(HDEVINFO device_info_set, SP_DEVINFO_DATA* device_info_data, DWORD scope,
                          DWORD hw_profile, DWORD key_type, REGSAM desired);
/// A device property: its type in `*property_type` and its bytes in
/// `buffer`; kErrorInsufficientBuffer when they do not fit, kErrorNotFound
/// when the device has no such property (both as the last error).
BOOL SetupDiGetDevicePropertyW(HDEVINFO device_info_set, SP_DEVINFO_DATA* device_info_data,
                               const DEVPROPKEY* property_key, DEVPROPTYPE* property_type,
                               BYTE* buffer, DWORD buffer_size, DWORD* required_size, DWORD flags);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO device_info_set);

}  // namespace platform
