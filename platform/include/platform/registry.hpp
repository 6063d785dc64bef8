#pragma once
// The registry family (advapi32), as far as the program reads keys that
// another call opened: enumerating a key's values and closing the key.

#include "platform/win_types.hpp"

namespace platform {

struct HKEY__;
using HKEY = HKEY__*;
using LSTATUS = LONG;
using REGSAM = DWORD;

inline constexpr REGSAM kKeyRead = 0x20019;

inline constexpr DWORD kRegNone = 0;
inline constexpr DWORD kRegSz = 1;
inline constexpr DWORD kRegBinary = 3;
inline constexpr DWORD kRegDword = 4;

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
