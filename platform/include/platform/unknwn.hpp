#pragma once
// The base of every COM interface the seam hands out (DXGI, WMI). Objects are
// reference counted: every interface a call hands out carries one reference
// that its receiver releases.

#include "platform/display_types.hpp"
#include "platform/shell.hpp"

namespace platform {

inline constexpr HRESULT kENointerface = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT kEPointer = static_cast<HRESULT>(0x80004003);

class IUnknown {
public:
    /// kSOk with a new reference in `*object`, or kENointerface.
    virtual HRESULT QueryInterface(const GUID& riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    /// The count left after this release; the object goes at zero.
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

}  // namespace platform
