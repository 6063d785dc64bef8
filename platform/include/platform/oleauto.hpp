#pragma once
// Automation values (oleaut32): BSTR strings and VARIANT values, as WMI hands
// property values over. A BSTR is a UTF-16 string with its length in bytes
// in the four bytes before its first character and a NUL after its last;
// the one who receives it frees it with SysFreeString (VariantClear does it
// for a VARIANT that holds one).

#include "platform/unknwn.hpp"

namespace platform {

using BSTR = char16_t*;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DOUBLE = double;

inline constexpr VARIANT_BOOL kVariantTrue = -1;
inline constexpr VARIANT_BOOL kVariantFalse = 0;

// VARENUM: the types a VARIANT holds.
inline constexpr VARTYPE kVtEmpty = 0;
inline constexpr VARTYPE kVtNull = 1;
inline constexpr VARTYPE kVtI2 = 2;
inline constexpr VARTYPE kVtI4 = 3;
inline constexpr VARTYPE kVtR8 = 5;
inline constexpr VARTYPE kVtBstr = 8;
inline constexpr VARTYPE kVtBool = 11;
inline constexpr VARTYPE kVtUnknown = 13;
inline constexpr VARTYPE kVtUi1 = 17;
inline constexpr VARTYPE kVtUi2 = 18;
inline constexpr VARTYPE kVtUi4 = 19;
inline constexpr VARTYPE kVtI8 = 20;
inline constexpr VARTYPE kVtUi8 = 21;
inline constexpr VARTYPE kVtArray = 0x2000;

/// A typed value: `vt` says which member of the union holds it.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        void* byref;
        // The widest member: a record and its type information.
        struct {
            void* pvRecord;
            void* pRecInfo;
        };
    };
};

/// A new BSTR holding `text` (NUL-terminated), or null for null text or
/// when memory runs out.
BSTR SysAllocString(const char16_t* text);
/// A new BSTR of `length` characters copied from `text` (zeros when null).
BSTR SysAllocStringLen(const char16_t* text, UINT length);
/// Frees a BSTR; null is ignored.
void SysFreeString(BSTR text);
/// The length in characters (0 for null).
UINT SysStringLen(BSTR text);

/// Sets `vt` to kVtEmpty.
void VariantInit(VARIANT* value);
/// Frees what the value holds (a BSTR, a reference) and sets it to
/// kVtEmpty.
HRESULT VariantClear(VARIANT* value);

}  // namespace platform
