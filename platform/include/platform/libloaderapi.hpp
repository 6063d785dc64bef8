#pragma once
// The module family (kernel32): the full path of a loaded module's file.

#include "platform/win_types.hpp"

namespace platform {

/// Writes the module's full path (null `module`: the executable of the
/// process) into `filename`, NUL-terminated, and returns its length without
/// the NUL. A path that does not fit in `size` units is truncated to
/// `size - 1` units and NUL-terminated; the call then returns `size` and
/// sets kErrorInsufficientBuffer, so callers grow the buffer until the
/// returned length is below its size. On failure it returns 0 and sets the
/// last error (kErrorModNotFound for a handle that is no loaded module).
DWORD GetModuleFileNameW(HMODULE module, char16_t* filename, DWORD size);

}  // namespace platform
