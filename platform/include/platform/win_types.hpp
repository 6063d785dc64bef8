#pragma once
// Windows-shaped base types of the platform seam: the integer types, handle
// types, result codes and sentinel values that the program relies on, written
// from how the program uses them. Nothing outside platform/ includes a system
// header; everything goes through these.
//
// Spelling. Every seam header compiles in a translation unit that included
// <windows.h> first, so no seam name is one the SDK defines as a macro:
// - Constants, flags, result codes, sentinel handles and GUIDs are values in
//   namespace platform named `k` + the SDK name in CamelCase, made from the
//   SDK's words split at `_` (first letter upper, the rest lower):
//   kErrorNoMoreItems is kErrorNoMoreItems, kSOk kSOk, kWmDevicechange
//   kWmDevicechange, kFolderidRoamingappdata kFolderidRoamingappdata.
// - The SDK's function-like macros are constexpr functions in lower snake
//   case: succeeded is succeeded(hr), failed failed(hr).
// - Types, struct names, fields and functions keep the SDK spelling, always
//   in the A/W-suffixed form (the unsuffixed names are macros). Integer types
//   and structs have the SDK's widths and x86-64 layout; wide characters are
//   char16_t. platform/tests/win32_abi checks all of it against the SDK.
// The hid family follows hidapi, not the SDK, and keeps hidapi's names.

#include <cstdint>

namespace platform {

using BOOL = int32_t;  // non-zero: success
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint32_t;
using HRESULT = int32_t;

// Opaque handle types; values are never dereferenced.
struct HANDLE__;
using HANDLE = HANDLE__*;
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
/// A loaded module; the program's own executable is the module of the process.
using HMODULE = HINSTANCE;

inline const HANDLE kInvalidHandleValue = reinterpret_cast<HANDLE>(~uintptr_t{0});

// Error codes (GetLastError) the program and the simulated machine use.
inline constexpr DWORD kErrorSuccess = 0;
inline constexpr DWORD kErrorFileNotFound = 2;
inline constexpr DWORD kErrorAccessDenied = 5;
inline constexpr DWORD kErrorInvalidHandle = 6;
inline constexpr DWORD kErrorGenFailure = 31;
inline constexpr DWORD kErrorInvalidParameter = 87;
inline constexpr DWORD kErrorInsufficientBuffer = 122;
inline constexpr DWORD kErrorModNotFound = 126;
inline constexpr DWORD kErrorSemTimeout = 121;
inline constexpr DWORD kErrorMoreData = 234;
inline constexpr DWORD kErrorNoData = 232;
inline constexpr DWORD kErrorNoMoreItems = 259;
inline constexpr DWORD kErrorDeviceNotConnected = 1167;
inline constexpr DWORD kErrorNotFound = 1168;
inline constexpr DWORD kErrorGraphicsI2cNotSupported = 0xC01E0580;
inline constexpr DWORD kErrorGraphicsI2cErrorTransmittingData = 0xC01E0582;
inline constexpr DWORD kErrorGraphicsI2cErrorReceivingData = 0xC01E0583;
inline constexpr DWORD kErrorGraphicsDdcciVcpNotSupported = 0xC01E0584;
inline constexpr DWORD kErrorGraphicsDdcciInvalidData = 0xC01E0585;
inline constexpr DWORD kErrorGraphicsInvalidPhysicalMonitorHandle = 0xC01E058C;
inline constexpr DWORD kErrorGraphicsMonitorNoLongerExists = 0xC01E058D;

/// The calling thread's last error, as the seam's calls set it.
DWORD GetLastError();
void SetLastError(DWORD code);

}  // namespace platform
