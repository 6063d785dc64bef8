#pragma once
// WMI (wbemcli): the locator made with CoCreateInstance, the connection to a
// namespace, a WQL query, the enumerator of its rows and each row's
// properties as VARIANT values. WMI hands an unsigned 16- or 32-bit property
// over as a signed kVtI4, a 64-bit one as decimal text (kVtBstr) and a
// missing value as kVtNull. The interfaces are reference counted (IUnknown).

#include "platform/combaseapi.hpp"
#include "platform/oleauto.hpp"

namespace platform {

using CIMTYPE = LONG;

// {4590F811-1D3A-11D0-891F-00AA004B2E24}
inline constexpr CLSID kClsidWbemlocator = {
    0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
// {DC12A687-737F-11CF-884D-00AA004B2E24}
inline constexpr IID kIidIwbemlocator = {
    0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

// WBEM_GENERIC_FLAG_TYPE
inline constexpr LONG kWbemFlagReturnImmediately = 0x10;
inline constexpr LONG kWbemFlagForwardOnly = 0x20;
// WBEM_TIMEOUT_TYPE
inline constexpr LONG kWbemInfinite = -1;

// WBEMSTATUS
inline constexpr HRESULT kWbemSNoError = 0;
/// Next returned fewer rows than asked for: the end of the rows.
inline constexpr HRESULT kWbemSFalse = 1;
inline constexpr HRESULT kWbemEFailed = static_cast<HRESULT>(0x80041001);
inline constexpr HRESULT kWbemENotFound = static_cast<HRESULT>(0x80041002);
inline constexpr HRESULT kWbemEAccessDenied = static_cast<HRESULT>(0x80041003);
inline constexpr HRESULT kWbemEInvalidParameter = static_cast<HRESULT>(0x80041008);
inline constexpr HRESULT kWbemEInvalidNamespace = static_cast<HRESULT>(0x8004100E);
inline constexpr HRESULT kWbemEInvalidClass = static_cast<HRESULT>(0x80041010);
inline constexpr HRESULT kWbemEInvalidQuery = static_cast<HRESULT>(0x80041017);
inline constexpr HRESULT kWbemEInvalidQueryType = static_cast<HRESULT>(0x80041018);

// CIMTYPE_ENUMERATION: a property's type in the class's schema.
inline constexpr CIMTYPE kCimSint32 = 3;
inline constexpr CIMTYPE kCimString = 8;
inline constexpr CIMTYPE kCimBoolean = 11;
inline constexpr CIMTYPE kCimUint16 = 18;
inline constexpr CIMTYPE kCimUint32 = 19;
inline constexpr CIMTYPE kCimUint64 = 21;
inline constexpr CIMTYPE kCimDatetime = 101;

/// Call context; the program passes none.
class IWbemContext;

/// One row of a query.
class IWbemClassObject : public IUnknown {
public:
    /// The property `name` (compared without regard to case; `flags` 0) as
    /// a VARIANT that the caller clears, its CIM type in `*type` and its
    /// flavour in `*flavor` (both may be null). kWbemENotFound for a
    /// property the row does not have.
    virtual HRESULT Get(const char16_t* name, LONG flags, VARIANT* value, CIMTYPE* type,
                        LONG* flavor) = 0;
};

/// The rows of a query, handed out in order.
class IEnumWbemClassObject : public IUnknown {
public:
    /// Up to `count` rows into `objects` (their number in `*returned`),
    /// waiting at most `timeout` ms (kWbemInfinite: no limit): kWbemSNoError
    /// when `count` rows came, kWbemSFalse when fewer did (the end).
    virtual HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects,
                         ULONG* returned) = 0;
};

/// A connection to one namespace.
class IWbemServices : public IUnknown {
public:
    /// Runs `query` in the language `query_language` ("WQL"); the rows in
    /// `*enumerator`.
    virtual HRESULT ExecQuery(const BSTR query_language, const BSTR query, LONG flags,
                              IWbemContext* ctx, IEnumWbemClassObject** enumerator) = 0;
};

class IWbemLocator : public IUnknown {
public:
    /// Connects to the namespace `network_resource` ("ROOT\CIMV2") as the
    /// current user (`user`, `password`, `locale`, `authority` null,
    /// `security_flags` 0); the connection in `*services`.
    virtual HRESULT ConnectServer(const BSTR network_resource, const BSTR user, const BSTR password,
                                  const BSTR locale, LONG security_flags, const BSTR authority,
                                  IWbemContext* ctx, IWbemServices** services) = 0;
};

}  // namespace platform
