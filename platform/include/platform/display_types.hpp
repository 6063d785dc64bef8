#pragma once
// Small geometry and identity types shared by the display families of the
// seam (GDI, DXGI, display configuration).

#include "platform/win_types.hpp"

namespace platform {

using ULONG = uint32_t;
using UINT32 = uint32_t;
using UINT64 = uint64_t;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
    bool operator==(const RECT&) const = default;
};

struct POINTL {
    LONG x;
    LONG y;
    bool operator==(const POINTL&) const = default;
};

/// A locally unique id (display adapters are named by one).
struct LUID {
    DWORD LowPart;
    LONG HighPart;
    bool operator==(const LUID&) const = default;
};

}  // namespace platform
