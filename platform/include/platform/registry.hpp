#pragma once
// The registry family (advapi32): keys that another call opened (a device's
// hardware key) and keys opened by path under a predefined key, their values
// read by name or enumerated, and closing a key.

#include "platform/win_types.hpp"

namespace platform {

struct HKEY__;
using HKEY = HKEY__*;
using LSTATUS = LONG;
using REGSAM = DWORD;

inline constexpr REGSAM kKeyRead = 0x20019;

/// The predefined key of the machine-wide settings; never closed.
inline const HKEY kHkeyLocalMachine =
    reinterpret_cast<HKEY>(static_cast<uintptr_t>(static_cast<intptr_t>(int32_t{-2147483646})));

inline constexpr DWORD kRegNone = 0;
inline constexpr DWORD kRegSz = 1;
inline constexpr DWORD kRegBinary = 3;
inline constexpr DWORD kRegDword = 4;
inline constexpr DWORD kRegExpandSz = 2;
inline constexpr DWORD kRegMultiSz = 7;
inline constexpr DWORD kRegQword = 11;

/// Opens the subkey `sub_key` (a path of names joined by backslashes,
/// compared without regard to case) of `key` into `*result`.
/// kErrorFileNotFound when it does not exist; `options` must be 0.
LSTATUS RegOpenKeyExW(HKEY key, const char16_t* sub_key, DWORD options, REGSAM desired,
                      HKEY* result);
/// The value `value_name` of `key` (null or empty: the key's default value;
/// names compared without regard to case): its type in `*type` and its data
/// in `data` (`*data_length` the buffer's size in bytes on input, the data's
/// size on output). With `data` null only the size is given. A buffer that
/// is too small gives kErrorMoreData with the size needed in `*data_length`;
/// a missing value kErrorFileNotFound. `reserved` must be null; `type` may
/// be null, `data_length` only when `data` is.
LSTATUS RegQueryValueExW(HKEY key, const char16_t* value_name, DWORD* reserved, DWORD* type,
                         BYTE* data, DWORD* data_length);

/// The value at `index` of `key`: its name (`*name_length` is the buffer's
/// size in characters on input, the name's length without its NUL on output),
/// its type and its data (`*data_length` the buffer's size in bytes on input,
/// the data's size on output). kErrorMoreData when either buffer is too
/// small (the required data size in `*data_length`), kErrorNoMoreItems past
/// the last value. `reserved` must be null; `type`, `data` and `data_length`
/// may be null.
LSTATUS RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* name_length, DWORD* reserved,
                      DWORD* type, BYTE* data, DWORD* data_length);
LSTATUS RegCloseKey(HKEY key);

}  // namespace platform
