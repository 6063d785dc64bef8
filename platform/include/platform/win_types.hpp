#pragma once
// Windows-shaped base types of the platform seam: the integer types, handle
// types, result codes and sentinel values that the program relies on, written
// from how the program uses them. Nothing outside platform/ includes a system
// header; everything goes through these.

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

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~uintptr_t{0});

// Error codes (GetLastError) the program and the simulated machine use.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_SEM_TIMEOUT = 121;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
inline constexpr DWORD ERROR_NOT_FOUND = 1168;
inline constexpr DWORD ERROR_GRAPHICS_I2C_NOT_SUPPORTED = 0xC01E0580;
inline constexpr DWORD ERROR_GRAPHICS_I2C_ERROR_TRANSMITTING_DATA = 0xC01E0582;
inline constexpr DWORD ERROR_GRAPHICS_I2C_ERROR_RECEIVING_DATA = 0xC01E0583;
inline constexpr DWORD ERROR_GRAPHICS_DDCCI_VCP_NOT_SUPPORTED = 0xC01E0584;
inline constexpr DWORD ERROR_GRAPHICS_DDCCI_INVALID_DATA = 0xC01E0585;
inline constexpr DWORD ERROR_GRAPHICS_INVALID_PHYSICAL_MONITOR_HANDLE = 0xC01E058C;
inline constexpr DWORD ERROR_GRAPHICS_MONITOR_NO_LONGER_EXISTS = 0xC01E058D;

/// The calling thread's last error, as the seam's calls set it.
DWORD GetLastError();
void SetLastError(DWORD code);

}  // namespace platform
