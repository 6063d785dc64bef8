// Compile-only check of the seam against the Windows SDK (mingw-w64's
// headers): every seam header compiles after <windows.h> and the SDK headers
// of its family, no name a seam header uses is an SDK macro, and the seam's
// integer types, records and constants have the SDK's sizes, layouts and
// values on x86-64 Windows. Nothing here runs; a mismatch fails the compile
// (check.cmake runs it twice: syntax only, and an optimised compile to
// assembly that also compares the sentinel handles).
//
// Not checked, for want of the SDK's declaration in mingw-w64:
// MC_VCP_CODE_TYPE (no lowlevelmonitorconfigurationapi.h). The COM
// interfaces of the DXGI and WMI families are the seam's own classes (a
// backend wraps the system's objects), so only their IIDs and CLSIDs are
// compared.

#define WIN32_NO_STATUS
// winsock2.h goes before windows.h (the IP Helper records need it).
#include <winsock2.h>

#include <windows.h>
#undef WIN32_NO_STATUS

#include <bcrypt.h>
#include <commctrl.h>
#include <dbt.h>
#include <devguid.h>
#include <devpkey.h>
#include <devpropdef.h>
#include <dxgi1_2.h>
#include <fcntl.h>
#include <highlevelmonitorconfigurationapi.h>
#include <io.h>
#include <iphlpapi.h>
#include <knownfolders.h>
#include <ntstatus.h>
#include <objbase.h>
#include <oleauto.h>
#include <physicalmonitorenumerationapi.h>
#include <setupapi.h>
#include <shellscalingapi.h>
#include <shlobj.h>
#include <stdio.h>
#include <wbemcli.h>

// The SDK declares its GUID constants as extern objects. Read again here
// with INITGUID and constexpr definitions, they can be compared at compile
// time.
namespace sdk_guids {
#pragma push_macro("EXTERN_C")
#pragma push_macro("DECLSPEC_SELECTANY")
#pragma push_macro("DEFINE_GUID")
#undef EXTERN_C
#undef DECLSPEC_SELECTANY
#undef DEFINE_GUID
#define EXTERN_C
// With EXTERN_C emptied and DECLSPEC_SELECTANY turned into constexpr, any declaration in the
// headers read below that uses both becomes a constexpr definition inside sdk_guids, not an extern
// "C" object. The three macros are pushed first and popped after the includes, so code after the
// namespace sees the SDK's own definitions again.
#define DECLSPEC_SELECTANY constexpr
// Each DEFINE_GUID in the re-read headers now yields a constant of the global ::GUID type inside
// sdk_guids, such as sdk_guids::GUID_DEVCLASS_MONITOR. same_guid can read its members in a
// static_assert. The arguments keep the SDK macro's order: Data1, Data2, Data3, then the eight
// Data4 bytes.
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
#define INITGUID
#include <devguid.h>
#include <devpkey.h>
#include <knownfolders.h>
#undef INITGUID
#pragma pop_macro("DEFINE_GUID")
#pragma pop_macro("DECLSPEC_SELECTANY")
#pragma pop_macro("EXTERN_C")
}  // namespace sdk_guids

// Generated: asserts that no identifier of a seam header is a macro here, then
// includes every seam header.
#include "seam_headers.hpp"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace {

// ---- how things are compared ------------------------------------------

template <typename T>
constexpr auto number(T value) {
    // Enums, scoped or not, go through std::to_underlying, so a seam enum class and an SDK plain
    // enum meet as integers of their underlying types. Without this, std::in_range in same_value,
    // which takes only integer types, would reject them. std::to_underlying needs C++23.
    if constexpr (std::is_enum_v<T>) {
        return std::to_underlying(value);
    } else {
        // Anything else comes back unchanged, so an integer keeps its own type and sign, and
        // same_value decides how the two are compared.
        return value;
    }
}

/// The same bits at the width of the seam's value: the SDK writes some
/// unsigned codes as negative numbers (DWORD error codes as HRESULTs, enum
/// values cast to int), and the seam stores them unsigned.
template <typename Ours, typename Sdk>
constexpr bool same_value(Ours ours, Sdk sdk) {
    // The seam side's integer type sets the width of the comparison; the SDK side is fitted to it.
    auto o = number(ours);
    auto s = number(sdk);
    using Bits = std::make_unsigned_t<decltype(o)>;
    using Signed = std::make_signed_t<decltype(o)>;
    // The SDK's value must fit the seam's width as either a signed or an unsigned number, and then
    // both bit patterns must agree at that width. Example: a 32-bit unsigned seam value 4294967295
    // against an SDK value of -1 passes, because -1 is in the signed 32-bit range and both cast to
    // 4294967295. An SDK value of 4294967296 fits neither 32-bit range, so it fails instead of
    // being cut to 0.
    return (std::in_range<Signed>(s) || std::in_range<Bits>(s)) &&
           static_cast<Bits>(o) == static_cast<Bits>(s);
}

// Size and alignment must match, and so must signedness unless the seam's type is a pointer. A
// seam pointer type, object or function, passes on size and alignment alone, so its pointee or
// signature is never compared.
template <typename Ours, typename Sdk>
constexpr bool same_scalar = sizeof(Ours) == sizeof(Sdk) && alignof(Ours) == alignof(Sdk) &&
                             (std::is_signed_v<Ours> == std::is_signed_v<Sdk> ||
                              std::is_pointer_v<Ours>);

// The comparison runs member by member in a constexpr function so it can sit inside static_assert.
// The first argument is the seam's platform::GUID. The second is the SDK's ::GUID, from __uuidof
// or from sdk_guids.
constexpr bool same_guid(const platform::GUID& ours, const ::GUID& sdk) {
    if (ours.Data1 != sdk.Data1 || ours.Data2 != sdk.Data2 || ours.Data3 != sdk.Data3) {
        return false;
    }
    // Data4 has eight bytes on both sides (the SAME_FIELD on GUID::Data4 below checks its size),
    // so a bound of 8 covers all of it.
    for (int i = 0; i < 8; ++i) {
        if (ours.Data4[i] != sdk.Data4[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Each macro puts platform:: before the seam name and, for types, :: before the SDK name, so the
// two never resolve to one declaration even when spelled alike. Both names are stringised into the
// failure message.
#define SAME_SCALAR(ours, sdk) \
    static_assert(same_scalar<platform::ours, ::sdk>, #ours " differs from the SDK's " #sdk)
// Checks size alone, without alignment or sign. It is used below for enum types, whose enumerators
// are then compared one by one with SAME_VALUE.
#define SAME_SIZE(ours, sdk) \
    static_assert(sizeof(platform::ours) == sizeof(::sdk), #ours " differs in size from " #sdk)
// Checks the whole record's size and alignment, which say nothing about member order, so most
// records are followed by a SAME_FIELD for each member.
#define SAME_RECORD(ours, sdk)                                              \
    static_assert(sizeof(platform::ours) == sizeof(::sdk), #ours ": size"); \
    static_assert(alignof(platform::ours) == alignof(::sdk), #ours ": alignment")
// offsetof needs a standard-layout record on both sides, and sizeof names a non-static member
// without an object. Two equal-sized members swapped would keep the record's size and alignment,
// and only these offset checks notice it.
#define SAME_FIELD(ours, sdk, field)                                                       \
    static_assert(offsetof(platform::ours, field) == offsetof(::sdk, field),               \
                  #ours "::" #field ": offset");                                           \
    static_assert(sizeof(platform::ours::field) == sizeof(::sdk::field), #ours "::" #field \
                                                                               ": "        \
                                                                               "size")
// The SDK side gets no prefix, so it may be a macro such as ERROR_SUCCESS or an enumerator; both
// reach same_value as integers.
#define SAME_VALUE(ours, sdk) \
    static_assert(same_value(platform::ours, sdk), #ours " differs from the SDK's " #sdk)
// The SDK side is again unprefixed, so it may be a __uuidof expression or an sdk_guids constant.
// The seam side may be a member path, as with kDevpkeyDeviceContainerid.fmtid below.
#define SAME_GUID(ours, sdk) \
    static_assert(same_guid(platform::ours, sdk), #ours " differs from the SDK's " #sdk)

// ---- base types (win_types, display_types) ------------------------------

SAME_SCALAR(BOOL, BOOL);
SAME_SCALAR(BYTE, BYTE);
SAME_SCALAR(WORD, WORD);
SAME_SCALAR(DWORD, DWORD);
SAME_SCALAR(LONG, LONG);
SAME_SCALAR(ULONG, ULONG);
SAME_SCALAR(UINT, UINT);
SAME_SCALAR(UINT32, UINT32);
SAME_SCALAR(UINT64, UINT64);
// HRESULT is signed in the SDK, so same_scalar's signedness test requires the seam's HRESULT to be
// signed too.
SAME_SCALAR(HRESULT, HRESULT);
// Where the seam's HANDLE or HMONITOR is a pointer, only size and alignment are compared, not the
// pointee types.
SAME_SCALAR(HANDLE, HANDLE);
SAME_SCALAR(HMONITOR, HMONITOR);
// The seam spells WCHAR as char16_t (see the const char16_t* parameters below), so char16_t itself
// must have WCHAR's size and alignment. No platform:: name is involved because the type belongs to
// the language.
static_assert(sizeof(char16_t) == sizeof(WCHAR) && alignof(char16_t) == alignof(WCHAR));

// A reordering inside RECT, POINTL or LUID would keep the record's size, so each member's offset
// is checked too.
SAME_RECORD(RECT, RECT);
SAME_FIELD(RECT, RECT, left);
SAME_FIELD(RECT, RECT, top);
SAME_FIELD(RECT, RECT, right);
SAME_FIELD(RECT, RECT, bottom);
SAME_RECORD(POINTL, POINTL);
SAME_FIELD(POINTL, POINTL, x);
SAME_FIELD(POINTL, POINTL, y);
// LUID pairs an unsigned LowPart with a signed HighPart; SAME_FIELD compares their offsets and
// sizes, not their signs.
SAME_RECORD(LUID, LUID);
SAME_FIELD(LUID, LUID, LowPart);
SAME_FIELD(LUID, LUID, HighPart);

// Win32 error codes. same_value lets a seam constant of any integer width and sign pass when its
// bits equal the SDK's at that width.
SAME_VALUE(kErrorSuccess, ERROR_SUCCESS);
SAME_VALUE(kErrorFileNotFound, ERROR_FILE_NOT_FOUND);
SAME_VALUE(kErrorAccessDenied, ERROR_ACCESS_DENIED);
SAME_VALUE(kErrorInvalidHandle, ERROR_INVALID_HANDLE);
SAME_VALUE(kErrorGenFailure, ERROR_GEN_FAILURE);
SAME_VALUE(kErrorInvalidParameter, ERROR_INVALID_PARAMETER);
SAME_VALUE(kErrorInsufficientBuffer, ERROR_INSUFFICIENT_BUFFER);
SAME_VALUE(kErrorModNotFound, ERROR_MOD_NOT_FOUND);
SAME_VALUE(kErrorSemTimeout, ERROR_SEM_TIMEOUT);
SAME_VALUE(kErrorMoreData, ERROR_MORE_DATA);
SAME_VALUE(kErrorNoMoreItems, ERROR_NO_MORE_ITEMS);
SAME_VALUE(kErrorDeviceNotConnected, ERROR_DEVICE_NOT_CONNECTED);
SAME_VALUE(kErrorNotFound, ERROR_NOT_FOUND);
// mingw-w64's winerror.h has no ERROR_GRAPHICS_* codes; the SDK gives them
// the numbers of the kernel's STATUS_GRAPHICS_* codes, which ntstatus.h has.
SAME_VALUE(kErrorGraphicsI2cNotSupported, STATUS_GRAPHICS_I2C_NOT_SUPPORTED);
// These STATUS_GRAPHICS_* values are written as NTSTATUS in ntstatus.h. same_value compares them
// at the seam constant's width, so an unsigned seam code with the same bits passes even where the
// SDK's number is negative.
SAME_VALUE(kErrorGraphicsI2cErrorTransmittingData, STATUS_GRAPHICS_I2C_ERROR_TRANSMITTING_DATA);
SAME_VALUE(kErrorGraphicsI2cErrorReceivingData, STATUS_GRAPHICS_I2C_ERROR_RECEIVING_DATA);
SAME_VALUE(kErrorGraphicsDdcciVcpNotSupported, STATUS_GRAPHICS_DDCCI_VCP_NOT_SUPPORTED);
SAME_VALUE(kErrorGraphicsDdcciInvalidData, STATUS_GRAPHICS_DDCCI_INVALID_DATA);
SAME_VALUE(kErrorGraphicsInvalidPhysicalMonitorHandle,
           STATUS_GRAPHICS_INVALID_PHYSICAL_MONITOR_HANDLE);
SAME_VALUE(kErrorGraphicsMonitorNoLongerExists, STATUS_GRAPHICS_MONITOR_NO_LONGER_EXISTS);
// is_same_v demands the exact type. The seam's GetLastError must return its DWORD, and
// SetLastError must be a function taking one DWORD and returning void. Declaring SetLastError
// noexcept would change its pointer type and fail here.
static_assert(std::is_same_v<decltype(platform::GetLastError()), platform::DWORD> &&
              std::is_same_v<decltype(&platform::SetLastError), void (*)(platform::DWORD)>);

// ---- bcrypt ----------------------------------------------------------------

SAME_SCALAR(NTSTATUS, NTSTATUS);
// UCHAR and BCRYPT_ALG_HANDLE complete the bcrypt scalar types after NTSTATUS, which must be
// signed like the SDK's.
SAME_SCALAR(UCHAR, UCHAR);
SAME_SCALAR(BCRYPT_ALG_HANDLE, BCRYPT_ALG_HANDLE);
SAME_VALUE(kStatusSuccess, STATUS_SUCCESS);
SAME_VALUE(kStatusInvalidHandle, STATUS_INVALID_HANDLE);
SAME_VALUE(kStatusInvalidParameter, STATUS_INVALID_PARAMETER);
SAME_VALUE(kBcryptUseSystemPreferredRng, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
// bcrypt_success is compared with BCRYPT_SUCCESS at three inputs: zero, the positive value 1, and
// kStatusInvalidHandle against STATUS_INVALID_HANDLE. A seam test written as status == 0 would
// disagree at 1, because BCRYPT_SUCCESS treats every non-negative NTSTATUS as success.
static_assert(platform::bcrypt_success(0) == BCRYPT_SUCCESS(0) &&
              platform::bcrypt_success(1) == BCRYPT_SUCCESS(1) &&
              platform::bcrypt_success(platform::kStatusInvalidHandle) ==
                  BCRYPT_SUCCESS(STATUS_INVALID_HANDLE));

// ---- display configuration --------------------------------------------------

SAME_VALUE(kErrorNotSupported, ERROR_NOT_SUPPORTED);
SAME_VALUE(kErrorBadConfiguration, ERROR_BAD_CONFIGURATION);
SAME_VALUE(kQdcAllPaths, QDC_ALL_PATHS);
SAME_VALUE(kQdcOnlyActivePaths, QDC_ONLY_ACTIVE_PATHS);
SAME_VALUE(kQdcDatabaseCurrent, QDC_DATABASE_CURRENT);
SAME_VALUE(kSdcTopologyInternal, SDC_TOPOLOGY_INTERNAL);
SAME_VALUE(kSdcTopologyClone, SDC_TOPOLOGY_CLONE);
SAME_VALUE(kSdcTopologyExtend, SDC_TOPOLOGY_EXTEND);
SAME_VALUE(kSdcTopologyExternal, SDC_TOPOLOGY_EXTERNAL);
SAME_VALUE(kSdcUseSuppliedDisplayConfig, SDC_USE_SUPPLIED_DISPLAY_CONFIG);
SAME_VALUE(kSdcValidate, SDC_VALIDATE);
SAME_VALUE(kSdcApply, SDC_APPLY);
SAME_VALUE(kSdcNoOptimization, SDC_NO_OPTIMIZATION);
SAME_VALUE(kSdcAllowChanges, SDC_ALLOW_CHANGES);
// An enum type: its size is fixed here, and each enumerator's number is checked on the following
// lines.
SAME_SIZE(DISPLAYCONFIG_TOPOLOGY_ID, DISPLAYCONFIG_TOPOLOGY_ID);
SAME_VALUE(kDisplayconfigTopologyInternal, DISPLAYCONFIG_TOPOLOGY_INTERNAL);
SAME_VALUE(kDisplayconfigTopologyClone, DISPLAYCONFIG_TOPOLOGY_CLONE);
SAME_VALUE(kDisplayconfigTopologyExtend, DISPLAYCONFIG_TOPOLOGY_EXTEND);
SAME_VALUE(kDisplayconfigTopologyExternal, DISPLAYCONFIG_TOPOLOGY_EXTERNAL);
SAME_VALUE(kDisplayconfigModeInfoTypeSource, DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE);
SAME_VALUE(kDisplayconfigModeInfoTypeTarget, DISPLAYCONFIG_MODE_INFO_TYPE_TARGET);
SAME_VALUE(kDisplayconfigPathModeIdxInvalid, DISPLAYCONFIG_PATH_MODE_IDX_INVALID);
SAME_VALUE(kDisplayconfigPathActive, DISPLAYCONFIG_PATH_ACTIVE);
SAME_VALUE(kDisplayconfigOutputTechnologyHdmi, DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI);
SAME_VALUE(kDisplayconfigOutputTechnologyInternal, DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL);
SAME_VALUE(kDisplayconfigPixelformat32bpp, DISPLAYCONFIG_PIXELFORMAT_32BPP);
SAME_VALUE(kDisplayconfigDeviceInfoGetSourceName, DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME);

// The display configuration records nest. DISPLAYCONFIG_RATIONAL and DISPLAYCONFIG_2DREGION sit
// inside the video signal info, which sits inside the target mode, which sits inside the mode
// entry. Each level has its own checks, so an inner mismatch fails at its own record as well as
// through the outer sizes.
SAME_RECORD(DISPLAYCONFIG_RATIONAL, DISPLAYCONFIG_RATIONAL);
SAME_FIELD(DISPLAYCONFIG_RATIONAL, DISPLAYCONFIG_RATIONAL, Numerator);
SAME_FIELD(DISPLAYCONFIG_RATIONAL, DISPLAYCONFIG_RATIONAL, Denominator);
SAME_RECORD(DISPLAYCONFIG_2DREGION, DISPLAYCONFIG_2DREGION);
SAME_FIELD(DISPLAYCONFIG_2DREGION, DISPLAYCONFIG_2DREGION, cx);
SAME_FIELD(DISPLAYCONFIG_2DREGION, DISPLAYCONFIG_2DREGION, cy);
// pixelRate is 64 bits wide, so the record's alignment and everything after it depend on it. The
// later members' offsets catch any padding the seam places differently.
SAME_RECORD(DISPLAYCONFIG_VIDEO_SIGNAL_INFO, DISPLAYCONFIG_VIDEO_SIGNAL_INFO);
SAME_FIELD(DISPLAYCONFIG_VIDEO_SIGNAL_INFO, DISPLAYCONFIG_VIDEO_SIGNAL_INFO, pixelRate);
SAME_FIELD(DISPLAYCONFIG_VIDEO_SIGNAL_INFO, DISPLAYCONFIG_VIDEO_SIGNAL_INFO, hSyncFreq);
SAME_FIELD(DISPLAYCONFIG_VIDEO_SIGNAL_INFO, DISPLAYCONFIG_VIDEO_SIGNAL_INFO, vSyncFreq);
SAME_FIELD(DISPLAYCONFIG_VIDEO_SIGNAL_INFO, DISPLAYCONFIG_VIDEO_SIGNAL_INFO, activeSize);
SAME_FIELD(DISPLAYCONFIG_VIDEO_SIGNAL_INFO, DISPLAYCONFIG_VIDEO_SIGNAL_INFO, totalSize);
// videoStandard is named directly on the record on both sides, so the seam must make it reachable
// there as the SDK's declaration does.
SAME_FIELD(DISPLAYCONFIG_VIDEO_SIGNAL_INFO, DISPLAYCONFIG_VIDEO_SIGNAL_INFO, videoStandard);
SAME_FIELD(DISPLAYCONFIG_VIDEO_SIGNAL_INFO, DISPLAYCONFIG_VIDEO_SIGNAL_INFO, scanLineOrdering);
SAME_RECORD(DISPLAYCONFIG_TARGET_MODE, DISPLAYCONFIG_TARGET_MODE);
SAME_FIELD(DISPLAYCONFIG_TARGET_MODE, DISPLAYCONFIG_TARGET_MODE, targetVideoSignalInfo);
SAME_RECORD(DISPLAYCONFIG_SOURCE_MODE, DISPLAYCONFIG_SOURCE_MODE);
SAME_FIELD(DISPLAYCONFIG_SOURCE_MODE, DISPLAYCONFIG_SOURCE_MODE, width);
SAME_FIELD(DISPLAYCONFIG_SOURCE_MODE, DISPLAYCONFIG_SOURCE_MODE, height);
SAME_FIELD(DISPLAYCONFIG_SOURCE_MODE, DISPLAYCONFIG_SOURCE_MODE, pixelFormat);
SAME_FIELD(DISPLAYCONFIG_SOURCE_MODE, DISPLAYCONFIG_SOURCE_MODE, position);
// Both targetMode and sourceMode are offset-checked, so whichever kind of entry infoType marks,
// the seam reads its data at the SDK's offset.
SAME_RECORD(DISPLAYCONFIG_MODE_INFO, DISPLAYCONFIG_MODE_INFO);
SAME_FIELD(DISPLAYCONFIG_MODE_INFO, DISPLAYCONFIG_MODE_INFO, infoType);
SAME_FIELD(DISPLAYCONFIG_MODE_INFO, DISPLAYCONFIG_MODE_INFO, id);
SAME_FIELD(DISPLAYCONFIG_MODE_INFO, DISPLAYCONFIG_MODE_INFO, adapterId);
SAME_FIELD(DISPLAYCONFIG_MODE_INFO, DISPLAYCONFIG_MODE_INFO, targetMode);
SAME_FIELD(DISPLAYCONFIG_MODE_INFO, DISPLAYCONFIG_MODE_INFO, sourceMode);
SAME_RECORD(DISPLAYCONFIG_PATH_SOURCE_INFO, DISPLAYCONFIG_PATH_SOURCE_INFO);
SAME_FIELD(DISPLAYCONFIG_PATH_SOURCE_INFO, DISPLAYCONFIG_PATH_SOURCE_INFO, adapterId);
SAME_FIELD(DISPLAYCONFIG_PATH_SOURCE_INFO, DISPLAYCONFIG_PATH_SOURCE_INFO, id);
SAME_FIELD(DISPLAYCONFIG_PATH_SOURCE_INFO, DISPLAYCONFIG_PATH_SOURCE_INFO, modeInfoIdx);
SAME_FIELD(DISPLAYCONFIG_PATH_SOURCE_INFO, DISPLAYCONFIG_PATH_SOURCE_INFO, statusFlags);
SAME_RECORD(DISPLAYCONFIG_PATH_TARGET_INFO, DISPLAYCONFIG_PATH_TARGET_INFO);
SAME_FIELD(DISPLAYCONFIG_PATH_TARGET_INFO, DISPLAYCONFIG_PATH_TARGET_INFO, adapterId);
SAME_FIELD(DISPLAYCONFIG_PATH_TARGET_INFO, DISPLAYCONFIG_PATH_TARGET_INFO, id);
SAME_FIELD(DISPLAYCONFIG_PATH_TARGET_INFO, DISPLAYCONFIG_PATH_TARGET_INFO, modeInfoIdx);
SAME_FIELD(DISPLAYCONFIG_PATH_TARGET_INFO, DISPLAYCONFIG_PATH_TARGET_INFO, outputTechnology);
SAME_FIELD(DISPLAYCONFIG_PATH_TARGET_INFO, DISPLAYCONFIG_PATH_TARGET_INFO, rotation);
SAME_FIELD(DISPLAYCONFIG_PATH_TARGET_INFO, DISPLAYCONFIG_PATH_TARGET_INFO, scaling);
SAME_FIELD(DISPLAYCONFIG_PATH_TARGET_INFO, DISPLAYCONFIG_PATH_TARGET_INFO, refreshRate);
SAME_FIELD(DISPLAYCONFIG_PATH_TARGET_INFO, DISPLAYCONFIG_PATH_TARGET_INFO, scanLineOrdering);
SAME_FIELD(DISPLAYCONFIG_PATH_TARGET_INFO, DISPLAYCONFIG_PATH_TARGET_INFO, targetAvailable);
SAME_FIELD(DISPLAYCONFIG_PATH_TARGET_INFO, DISPLAYCONFIG_PATH_TARGET_INFO, statusFlags);
SAME_RECORD(DISPLAYCONFIG_PATH_INFO, DISPLAYCONFIG_PATH_INFO);
SAME_FIELD(DISPLAYCONFIG_PATH_INFO, DISPLAYCONFIG_PATH_INFO, sourceInfo);
SAME_FIELD(DISPLAYCONFIG_PATH_INFO, DISPLAYCONFIG_PATH_INFO, targetInfo);
SAME_FIELD(DISPLAYCONFIG_PATH_INFO, DISPLAYCONFIG_PATH_INFO, flags);
// The header leads every device-info request, and its size member holds the byte count of the
// whole request. The header offset check on DISPLAYCONFIG_SOURCE_DEVICE_NAME keeps the header
// first there too.
SAME_RECORD(DISPLAYCONFIG_DEVICE_INFO_HEADER, DISPLAYCONFIG_DEVICE_INFO_HEADER);
SAME_FIELD(DISPLAYCONFIG_DEVICE_INFO_HEADER, DISPLAYCONFIG_DEVICE_INFO_HEADER, type);
SAME_FIELD(DISPLAYCONFIG_DEVICE_INFO_HEADER, DISPLAYCONFIG_DEVICE_INFO_HEADER, size);
SAME_FIELD(DISPLAYCONFIG_DEVICE_INFO_HEADER, DISPLAYCONFIG_DEVICE_INFO_HEADER, adapterId);
SAME_FIELD(DISPLAYCONFIG_DEVICE_INFO_HEADER, DISPLAYCONFIG_DEVICE_INFO_HEADER, id);
SAME_RECORD(DISPLAYCONFIG_SOURCE_DEVICE_NAME, DISPLAYCONFIG_SOURCE_DEVICE_NAME);
SAME_FIELD(DISPLAYCONFIG_SOURCE_DEVICE_NAME, DISPLAYCONFIG_SOURCE_DEVICE_NAME, header);
// viewGdiDeviceName is a WCHAR array in the SDK and a char16_t array in the seam. With the 2-byte
// character checked above, equal sizes mean equal element counts.
SAME_FIELD(DISPLAYCONFIG_SOURCE_DEVICE_NAME, DISPLAYCONFIG_SOURCE_DEVICE_NAME, viewGdiDeviceName);

// ---- DXGI ------------------------------------------------------------------

SAME_VALUE(kDxgiErrorNotFound, DXGI_ERROR_NOT_FOUND);
SAME_VALUE(kDxgiErrorMoreData, DXGI_ERROR_MORE_DATA);
SAME_VALUE(kDxgiErrorNotCurrentlyAvailable, DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
SAME_VALUE(kDxgiErrorInvalidCall, DXGI_ERROR_INVALID_CALL);
SAME_VALUE(kENointerface, E_NOINTERFACE);
SAME_VALUE(kEPointer, E_POINTER);
// The static_assert needs the GUID that __uuidof gives for the SDK interface to be readable at
// compile time, since same_guid runs in a constant expression.
SAME_GUID(kIidIdxgifactory1, __uuidof(IDXGIFactory1));
SAME_GUID(kIidIdxgioutput1, __uuidof(IDXGIOutput1));
SAME_SIZE(DXGI_FORMAT, DXGI_FORMAT);
SAME_VALUE(kDxgiFormatUnknown, DXGI_FORMAT_UNKNOWN);
SAME_VALUE(kDxgiFormatR8g8b8a8Unorm, DXGI_FORMAT_R8G8B8A8_UNORM);
SAME_SIZE(DXGI_MODE_ROTATION, DXGI_MODE_ROTATION);
SAME_VALUE(kDxgiModeRotationUnspecified, DXGI_MODE_ROTATION_UNSPECIFIED);
SAME_VALUE(kDxgiModeRotationIdentity, DXGI_MODE_ROTATION_IDENTITY);
SAME_VALUE(kDxgiModeRotationRotate90, DXGI_MODE_ROTATION_ROTATE90);
SAME_VALUE(kDxgiModeRotationRotate180, DXGI_MODE_ROTATION_ROTATE180);
SAME_VALUE(kDxgiModeRotationRotate270, DXGI_MODE_ROTATION_ROTATE270);
// The DXGI_ENUM_MODES_* values are flag bits and are checked one at a time.
SAME_VALUE(kDxgiEnumModesInterlaced, DXGI_ENUM_MODES_INTERLACED);
SAME_VALUE(kDxgiEnumModesScaling, DXGI_ENUM_MODES_SCALING);

SAME_RECORD(DXGI_RATIONAL, DXGI_RATIONAL);
SAME_FIELD(DXGI_RATIONAL, DXGI_RATIONAL, Numerator);
SAME_FIELD(DXGI_RATIONAL, DXGI_RATIONAL, Denominator);
// RefreshRate embeds a DXGI_RATIONAL and Format is the DXGI_FORMAT enum, whose sizes are checked
// above. The offsets of Format and the members after it therefore depend on those checks.
SAME_RECORD(DXGI_MODE_DESC1, DXGI_MODE_DESC1);
SAME_FIELD(DXGI_MODE_DESC1, DXGI_MODE_DESC1, Width);
SAME_FIELD(DXGI_MODE_DESC1, DXGI_MODE_DESC1, Height);
SAME_FIELD(DXGI_MODE_DESC1, DXGI_MODE_DESC1, RefreshRate);
SAME_FIELD(DXGI_MODE_DESC1, DXGI_MODE_DESC1, Format);
SAME_FIELD(DXGI_MODE_DESC1, DXGI_MODE_DESC1, ScanlineOrdering);
SAME_FIELD(DXGI_MODE_DESC1, DXGI_MODE_DESC1, Scaling);
SAME_FIELD(DXGI_MODE_DESC1, DXGI_MODE_DESC1, Stereo);
// DeviceName is a fixed WCHAR array, so its size check also fixes its length. Monitor follows a
// BOOL and the rotation enum, and its offset shows whether the seam pads up to pointer alignment
// as the SDK does.
SAME_RECORD(DXGI_OUTPUT_DESC, DXGI_OUTPUT_DESC);
SAME_FIELD(DXGI_OUTPUT_DESC, DXGI_OUTPUT_DESC, DeviceName);
SAME_FIELD(DXGI_OUTPUT_DESC, DXGI_OUTPUT_DESC, DesktopCoordinates);
SAME_FIELD(DXGI_OUTPUT_DESC, DXGI_OUTPUT_DESC, AttachedToDesktop);
SAME_FIELD(DXGI_OUTPUT_DESC, DXGI_OUTPUT_DESC, Rotation);
SAME_FIELD(DXGI_OUTPUT_DESC, DXGI_OUTPUT_DESC, Monitor);
// The three memory sizes are size_t-wide in the SDK, and AdapterLuid is the LUID checked above.
// Flags closes the layout, and SAME_RECORD catches any difference in trailing padding.
SAME_RECORD(DXGI_ADAPTER_DESC1, DXGI_ADAPTER_DESC1);
SAME_FIELD(DXGI_ADAPTER_DESC1, DXGI_ADAPTER_DESC1, Description);
SAME_FIELD(DXGI_ADAPTER_DESC1, DXGI_ADAPTER_DESC1, VendorId);
SAME_FIELD(DXGI_ADAPTER_DESC1, DXGI_ADAPTER_DESC1, DeviceId);
SAME_FIELD(DXGI_ADAPTER_DESC1, DXGI_ADAPTER_DESC1, SubSysId);
SAME_FIELD(DXGI_ADAPTER_DESC1, DXGI_ADAPTER_DESC1, Revision);
SAME_FIELD(DXGI_ADAPTER_DESC1, DXGI_ADAPTER_DESC1, DedicatedVideoMemory);
SAME_FIELD(DXGI_ADAPTER_DESC1, DXGI_ADAPTER_DESC1, DedicatedSystemMemory);
SAME_FIELD(DXGI_ADAPTER_DESC1, DXGI_ADAPTER_DESC1, SharedSystemMemory);
SAME_FIELD(DXGI_ADAPTER_DESC1, DXGI_ADAPTER_DESC1, AdapterLuid);
SAME_FIELD(DXGI_ADAPTER_DESC1, DXGI_ADAPTER_DESC1, Flags);

// ---- dxva2 (monitor configuration) ----------------------------------------

SAME_VALUE(kPhysicalMonitorDescriptionSize, PHYSICAL_MONITOR_DESCRIPTION_SIZE);
// Alignment is compared as well, so whatever packing the SDK gives PHYSICAL_MONITOR, the seam's
// record must have the same. The description array's offset then follows from the handle before
// it.
SAME_RECORD(PHYSICAL_MONITOR, PHYSICAL_MONITOR);
SAME_FIELD(PHYSICAL_MONITOR, PHYSICAL_MONITOR, hPhysicalMonitor);
SAME_FIELD(PHYSICAL_MONITOR, PHYSICAL_MONITOR, szPhysicalMonitorDescription);

// ---- GDI ---------------------------------------------------------------------

SAME_RECORD(DISPLAY_DEVICEA, DISPLAY_DEVICEA);
SAME_FIELD(DISPLAY_DEVICEA, DISPLAY_DEVICEA, cb);
SAME_FIELD(DISPLAY_DEVICEA, DISPLAY_DEVICEA, DeviceName);
SAME_FIELD(DISPLAY_DEVICEA, DISPLAY_DEVICEA, DeviceString);
SAME_FIELD(DISPLAY_DEVICEA, DISPLAY_DEVICEA, StateFlags);
SAME_FIELD(DISPLAY_DEVICEA, DISPLAY_DEVICEA, DeviceID);
SAME_FIELD(DISPLAY_DEVICEA, DISPLAY_DEVICEA, DeviceKey);
SAME_VALUE(kDisplayDeviceAttachedToDesktop, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);
SAME_VALUE(kDisplayDevicePrimaryDevice, DISPLAY_DEVICE_PRIMARY_DEVICE);
SAME_VALUE(kDisplayDeviceMirroringDriver, DISPLAY_DEVICE_MIRRORING_DRIVER);
SAME_VALUE(kDisplayDeviceVgaCompatible, DISPLAY_DEVICE_VGA_COMPATIBLE);
SAME_VALUE(kDisplayDeviceActive, DISPLAY_DEVICE_ACTIVE);
SAME_VALUE(kDisplayDeviceAttached, DISPLAY_DEVICE_ATTACHED);
SAME_VALUE(kEddGetDeviceInterfaceName, EDD_GET_DEVICE_INTERFACE_NAME);

// Every member from dmDeviceName to dmPanningHeight is offset-checked, printer members such as
// dmDuplex and dmCollate as well as display ones. A seam record that dropped them would shift
// dmBitsPerPel and every display field after it.
SAME_RECORD(DEVMODEA, DEVMODEA);
SAME_FIELD(DEVMODEA, DEVMODEA, dmDeviceName);
SAME_FIELD(DEVMODEA, DEVMODEA, dmSpecVersion);
SAME_FIELD(DEVMODEA, DEVMODEA, dmDriverVersion);
SAME_FIELD(DEVMODEA, DEVMODEA, dmSize);
SAME_FIELD(DEVMODEA, DEVMODEA, dmDriverExtra);
SAME_FIELD(DEVMODEA, DEVMODEA, dmFields);
SAME_FIELD(DEVMODEA, DEVMODEA, dmPosition);
SAME_FIELD(DEVMODEA, DEVMODEA, dmDisplayOrientation);
SAME_FIELD(DEVMODEA, DEVMODEA, dmDisplayFixedOutput);
SAME_FIELD(DEVMODEA, DEVMODEA, dmColor);
SAME_FIELD(DEVMODEA, DEVMODEA, dmDuplex);
SAME_FIELD(DEVMODEA, DEVMODEA, dmYResolution);
SAME_FIELD(DEVMODEA, DEVMODEA, dmTTOption);
SAME_FIELD(DEVMODEA, DEVMODEA, dmCollate);
SAME_FIELD(DEVMODEA, DEVMODEA, dmFormName);
SAME_FIELD(DEVMODEA, DEVMODEA, dmLogPixels);
SAME_FIELD(DEVMODEA, DEVMODEA, dmBitsPerPel);
SAME_FIELD(DEVMODEA, DEVMODEA, dmPelsWidth);
SAME_FIELD(DEVMODEA, DEVMODEA, dmPelsHeight);
SAME_FIELD(DEVMODEA, DEVMODEA, dmDisplayFlags);
SAME_FIELD(DEVMODEA, DEVMODEA, dmDisplayFrequency);
SAME_FIELD(DEVMODEA, DEVMODEA, dmICMMethod);
SAME_FIELD(DEVMODEA, DEVMODEA, dmICMIntent);
SAME_FIELD(DEVMODEA, DEVMODEA, dmMediaType);
SAME_FIELD(DEVMODEA, DEVMODEA, dmDitherType);
SAME_FIELD(DEVMODEA, DEVMODEA, dmReserved1);
SAME_FIELD(DEVMODEA, DEVMODEA, dmReserved2);
SAME_FIELD(DEVMODEA, DEVMODEA, dmPanningWidth);
SAME_FIELD(DEVMODEA, DEVMODEA, dmPanningHeight);
// These are mode-number arguments, not flags; same_value compares their bits at the seam
// constant's width.
SAME_VALUE(kEnumCurrentSettings, ENUM_CURRENT_SETTINGS);
SAME_VALUE(kEnumRegistrySettings, ENUM_REGISTRY_SETTINGS);

// cbSize, two RECTs and dwFlags, so with RECT's 16 bytes fixed above, both records come to 4 + 16
// + 16 + 4 = 40 bytes.
SAME_RECORD(MONITORINFO, MONITORINFO);
SAME_FIELD(MONITORINFO, MONITORINFO, cbSize);
SAME_FIELD(MONITORINFO, MONITORINFO, rcMonitor);
SAME_FIELD(MONITORINFO, MONITORINFO, rcWork);
SAME_FIELD(MONITORINFO, MONITORINFO, dwFlags);
SAME_VALUE(kMonitorinfofPrimary, MONITORINFOF_PRIMARY);
SAME_VALUE(kCchdevicename, CCHDEVICENAME);
// The extended records derive from MONITORINFO in both, so they are not
// standard-layout and offsetof does not apply: the name follows the base.
SAME_RECORD(MONITORINFOEXA, MONITORINFOEXA);
// Size and alignment match the SDK's extended records; the szDevice sizes that follow pin the
// array length for each character width.
SAME_RECORD(MONITORINFOEXW, MONITORINFOEXW);
static_assert(sizeof(platform::MONITORINFOEXA::szDevice) == sizeof(::MONITORINFOEXA::szDevice));
static_assert(sizeof(platform::MONITORINFOEXW::szDevice) == sizeof(::MONITORINFOEXW::szDevice));
// Worked through: with MONITORINFO at 40 bytes and CCHDEVICENAME at 32, the A record must be 40 +
// 32 = 72 bytes and the W record 40 + 64 = 104. That leaves no room for padding between the base
// and szDevice, or after it.
static_assert(sizeof(platform::MONITORINFOEXA) ==
              sizeof(platform::MONITORINFO) + sizeof(platform::MONITORINFOEXA::szDevice));
static_assert(sizeof(platform::MONITORINFOEXW) ==
              sizeof(platform::MONITORINFO) + sizeof(platform::MONITORINFOEXW::szDevice));

// ---- registry ----------------------------------------------------------------

SAME_SCALAR(HKEY, HKEY);
// LSTATUS is a signed LONG in the SDK, so the seam's LSTATUS must be signed too; a seam HKEY that
// is a pointer is matched on size and alignment only.
SAME_SCALAR(LSTATUS, LSTATUS);
SAME_SCALAR(REGSAM, REGSAM);
// KEY_READ combines several access bits in the SDK, so the seam's single constant must hold that
// same combination.
SAME_VALUE(kKeyRead, KEY_READ);
// The REG_* codes are what the type out-argument of RegQueryValueExW reports, compared value by
// value.
SAME_VALUE(kRegNone, REG_NONE);
SAME_VALUE(kRegSz, REG_SZ);
SAME_VALUE(kRegBinary, REG_BINARY);
SAME_VALUE(kRegDword, REG_DWORD);
SAME_VALUE(kRegExpandSz, REG_EXPAND_SZ);
SAME_VALUE(kRegMultiSz, REG_MULTI_SZ);
SAME_VALUE(kRegQword, REG_QWORD);
// RegOpenKeyExW's full pointer type must match: key name as const char16_t*, options as DWORD,
// access mask, then an out HKEY. An extra parameter or a noexcept changes the type and fails here.
static_assert(std::is_same_v<decltype(&platform::RegOpenKeyExW),
                             platform::LSTATUS (*)(platform::HKEY, const char16_t*, platform::DWORD,
                                                   platform::REGSAM, platform::HKEY*)>);
// The first DWORD* is the SDK's reserved argument, then come the type, the data buffer as BYTE*,
// and the in-out byte count.
static_assert(
    std::is_same_v<decltype(&platform::RegQueryValueExW),
                   platform::LSTATUS (*)(platform::HKEY, const char16_t*, platform::DWORD*,
                                         platform::DWORD*, platform::BYTE*, platform::DWORD*)>);

// ---- COM (combaseapi) -----------------------------------------------------------

SAME_RECORD(CLSID, CLSID);
SAME_RECORD(IID, IID);
// S_FALSE and RPC_E_CHANGED_MODE are results CoInitializeEx can return besides S_OK, so the seam's
// constants need the SDK's exact bits to tell them apart.
SAME_VALUE(kSFalse, S_FALSE);
SAME_VALUE(kRpcEChangedMode, RPC_E_CHANGED_MODE);
SAME_VALUE(kCoENotinitialized, CO_E_NOTINITIALIZED);
SAME_VALUE(kRegdbEClassnotreg, REGDB_E_CLASSNOTREG);
// COINIT_* and CLSCTX_* are enumerators in the SDK; number() turns them into their underlying
// integers before the bits are compared.
SAME_VALUE(kCoinitMultithreaded, COINIT_MULTITHREADED);
SAME_VALUE(kCoinitApartmentthreaded, COINIT_APARTMENTTHREADED);
SAME_VALUE(kClsctxInprocServer, CLSCTX_INPROC_SERVER);

// ---- automation values (oleauto) -------------------------------------------------

SAME_SCALAR(BSTR, BSTR);
SAME_SCALAR(VARTYPE, VARTYPE);
// VARIANT_BOOL is a signed 16-bit type in the SDK, so the seam's must be signed too, and
// VARIANT_TRUE and VARIANT_FALSE are compared at that width.
SAME_SCALAR(VARIANT_BOOL, VARIANT_BOOL);
SAME_SCALAR(SHORT, SHORT);
SAME_SCALAR(USHORT, USHORT);
SAME_SCALAR(LONGLONG, LONGLONG);
SAME_SCALAR(ULONGLONG, ULONGLONG);
SAME_SCALAR(DOUBLE, DOUBLE);
SAME_VALUE(kVariantTrue, VARIANT_TRUE);
SAME_VALUE(kVariantFalse, VARIANT_FALSE);
// The VT_* codes are compared one by one; VT_ARRAY is a flag bit the SDK ORs with an element type
// code.
SAME_VALUE(kVtEmpty, VT_EMPTY);
SAME_VALUE(kVtNull, VT_NULL);
SAME_VALUE(kVtI2, VT_I2);
SAME_VALUE(kVtI4, VT_I4);
SAME_VALUE(kVtR8, VT_R8);
SAME_VALUE(kVtBstr, VT_BSTR);
SAME_VALUE(kVtBool, VT_BOOL);
SAME_VALUE(kVtUnknown, VT_UNKNOWN);
SAME_VALUE(kVtUi1, VT_UI1);
SAME_VALUE(kVtUi2, VT_UI2);
SAME_VALUE(kVtUi4, VT_UI4);
SAME_VALUE(kVtI8, VT_I8);
SAME_VALUE(kVtUi8, VT_UI8);
SAME_VALUE(kVtArray, VT_ARRAY);
// Each member is named directly on VARIANT, so the seam must make vt, the reserved words and every
// value member reachable there, as the SDK's declaration does. The value offsets show where the
// value area begins after the four 16-bit words.
SAME_RECORD(VARIANT, VARIANT);
SAME_FIELD(VARIANT, VARIANT, vt);
SAME_FIELD(VARIANT, VARIANT, wReserved1);
SAME_FIELD(VARIANT, VARIANT, wReserved2);
SAME_FIELD(VARIANT, VARIANT, wReserved3);
SAME_FIELD(VARIANT, VARIANT, llVal);
SAME_FIELD(VARIANT, VARIANT, lVal);
SAME_FIELD(VARIANT, VARIANT, bVal);
SAME_FIELD(VARIANT, VARIANT, iVal);
SAME_FIELD(VARIANT, VARIANT, dblVal);
SAME_FIELD(VARIANT, VARIANT, boolVal);
SAME_FIELD(VARIANT, VARIANT, bstrVal);
SAME_FIELD(VARIANT, VARIANT, punkVal);
SAME_FIELD(VARIANT, VARIANT, uiVal);
SAME_FIELD(VARIANT, VARIANT, ulVal);
SAME_FIELD(VARIANT, VARIANT, ullVal);
SAME_FIELD(VARIANT, VARIANT, byref);
// pvRecord and pRecInfo are the two pointers of a record value; their offsets fix the end of the
// value area, and the record size bounds it.
SAME_FIELD(VARIANT, VARIANT, pvRecord);
SAME_FIELD(VARIANT, VARIANT, pRecInfo);

// ---- WMI (wbemcli) ------------------------------------------------------------------

SAME_SCALAR(CIMTYPE, CIMTYPE);
// The locator's CLSID and its interface's IID are the two GUIDs a WMI connection starts from.
SAME_GUID(kClsidWbemlocator, __uuidof(WbemLocator));
SAME_GUID(kIidIwbemlocator, __uuidof(IWbemLocator));
// The WBEM_FLAG_* values and WBEM_INFINITE are enumerators in wbemcli.h. Through number() and
// same_value, a seam constant of unsigned type matches them by bits whatever sign the enumerator
// has.
SAME_VALUE(kWbemFlagReturnImmediately, WBEM_FLAG_RETURN_IMMEDIATELY);
SAME_VALUE(kWbemFlagForwardOnly, WBEM_FLAG_FORWARD_ONLY);
SAME_VALUE(kWbemInfinite, WBEM_INFINITE);
// The WBEM_S_* and WBEM_E_* results are HRESULT-shaped codes, compared by bits.
SAME_VALUE(kWbemSNoError, WBEM_S_NO_ERROR);
SAME_VALUE(kWbemSFalse, WBEM_S_FALSE);
SAME_VALUE(kWbemEFailed, WBEM_E_FAILED);
SAME_VALUE(kWbemENotFound, WBEM_E_NOT_FOUND);
SAME_VALUE(kWbemEAccessDenied, WBEM_E_ACCESS_DENIED);
SAME_VALUE(kWbemEInvalidParameter, WBEM_E_INVALID_PARAMETER);
SAME_VALUE(kWbemEInvalidNamespace, WBEM_E_INVALID_NAMESPACE);
SAME_VALUE(kWbemEInvalidClass, WBEM_E_INVALID_CLASS);
SAME_VALUE(kWbemEInvalidQuery, WBEM_E_INVALID_QUERY);
SAME_VALUE(kWbemEInvalidQueryType, WBEM_E_INVALID_QUERY_TYPE);
// The CIM_* codes are the property types a WMI object reports through CIMTYPE.
SAME_VALUE(kCimSint32, CIM_SINT32);
SAME_VALUE(kCimString, CIM_STRING);
SAME_VALUE(kCimBoolean, CIM_BOOLEAN);
SAME_VALUE(kCimUint16, CIM_UINT16);
SAME_VALUE(kCimUint32, CIM_UINT32);
SAME_VALUE(kCimUint64, CIM_UINT64);
SAME_VALUE(kCimDatetime, CIM_DATETIME);

// ---- SetupAPI ----------------------------------------------------------------

SAME_SCALAR(HDEVINFO, HDEVINFO);
SAME_SCALAR(HWND, HWND);
SAME_SCALAR(ULONG_PTR, ULONG_PTR);
// DEVPROPTYPE is the type code a device property query returns; the DEVPROP_TYPE_* values below
// are checked against it.
SAME_SCALAR(DEVPROPTYPE, DEVPROPTYPE);
// sdk_guids:: names the constexpr copy made with INITGUID; the plain SDK name is the extern object
// same_guid could not read at compile time.
SAME_GUID(kGuidDevclassMonitor, sdk_guids::GUID_DEVCLASS_MONITOR);
SAME_VALUE(kDigcfPresent, DIGCF_PRESENT);
SAME_VALUE(kDicsFlagGlobal, DICS_FLAG_GLOBAL);
SAME_VALUE(kDiregDev, DIREG_DEV);
// On x86-64 the SDK places cbSize at 0, ClassGuid at 4, DevInst at 20 and the pointer-sized
// Reserved at 24, for 32 bytes in all. The Reserved offset shows whether the seam aligns it the
// same way.
SAME_RECORD(SP_DEVINFO_DATA, SP_DEVINFO_DATA);
SAME_FIELD(SP_DEVINFO_DATA, SP_DEVINFO_DATA, cbSize);
SAME_FIELD(SP_DEVINFO_DATA, SP_DEVINFO_DATA, ClassGuid);
SAME_FIELD(SP_DEVINFO_DATA, SP_DEVINFO_DATA, DevInst);
SAME_FIELD(SP_DEVINFO_DATA, SP_DEVINFO_DATA, Reserved);
// A GUID followed by a ULONG: 16 + 4 = 20 bytes at 4-byte alignment on both sides.
SAME_RECORD(DEVPROPKEY, DEVPROPKEY);
SAME_FIELD(DEVPROPKEY, DEVPROPKEY, fmtid);
SAME_FIELD(DEVPROPKEY, DEVPROPKEY, pid);
// SAME_GUID pastes platform:: before its first argument, so the member path
// platform::kDevpkeyDeviceContainerid.fmtid is compared; pid is no GUID and gets the next
// static_assert.
SAME_GUID(kDevpkeyDeviceContainerid.fmtid, sdk_guids::DEVPKEY_Device_ContainerId.fmtid);
static_assert(platform::kDevpkeyDeviceContainerid.pid == sdk_guids::DEVPKEY_Device_ContainerId.pid);
SAME_VALUE(kDevpropTypeEmpty, DEVPROP_TYPE_EMPTY);
SAME_VALUE(kDevpropTypeUint32, DEVPROP_TYPE_UINT32);
SAME_VALUE(kDevpropTypeGuid, DEVPROP_TYPE_GUID);
SAME_VALUE(kDevpropTypeString, DEVPROP_TYPE_STRING);

// ---- shcore (DPI) --------------------------------------------------------------

SAME_SIZE(PROCESS_DPI_AWARENESS, PROCESS_DPI_AWARENESS);
SAME_VALUE(kProcessDpiUnaware, PROCESS_DPI_UNAWARE);
SAME_VALUE(kProcessSystemDpiAware, PROCESS_SYSTEM_DPI_AWARE);
SAME_VALUE(kProcessPerMonitorDpiAware, PROCESS_PER_MONITOR_DPI_AWARE);
SAME_SIZE(MONITOR_DPI_TYPE, MONITOR_DPI_TYPE);
SAME_VALUE(kMdtEffectiveDpi, MDT_EFFECTIVE_DPI);
SAME_VALUE(kMdtAngularDpi, MDT_ANGULAR_DPI);
SAME_VALUE(kMdtRawDpi, MDT_RAW_DPI);
// MDT_DEFAULT is checked on its own, so kMdtDefault must carry whatever value the SDK gives it,
// even if another enumerator shares it.
SAME_VALUE(kMdtDefault, MDT_DEFAULT);

// ---- shell (known folders) -------------------------------------------------------

SAME_RECORD(GUID, GUID);
SAME_FIELD(GUID, GUID, Data1);
SAME_FIELD(GUID, GUID, Data2);
SAME_FIELD(GUID, GUID, Data3);
SAME_FIELD(GUID, GUID, Data4);
SAME_RECORD(KNOWNFOLDERID, KNOWNFOLDERID);
// The folder IDs come from sdk_guids, read from knownfolders.h with INITGUID at the top.
SAME_GUID(kFolderidLocalappdata, sdk_guids::FOLDERID_LocalAppData);
SAME_GUID(kFolderidRoamingappdata, sdk_guids::FOLDERID_RoamingAppData);
SAME_GUID(kFolderidProfile, sdk_guids::FOLDERID_Profile);
SAME_VALUE(kKfFlagDefault, KF_FLAG_DEFAULT);
SAME_VALUE(kSOk, S_OK);
SAME_VALUE(kEFail, E_FAIL);
SAME_VALUE(kEInvalidarg, E_INVALIDARG);
// succeeded is compared with SUCCEEDED at S_OK, the positive value 1 and E_FAIL. A seam test
// written as hr == kSOk would give false for 1, where SUCCEEDED, which accepts every non-negative
// HRESULT, gives true.
static_assert(platform::succeeded(platform::kSOk) == SUCCEEDED(S_OK) &&
              platform::succeeded(1) == SUCCEEDED(1) &&
              platform::succeeded(platform::kEFail) == SUCCEEDED(E_FAIL));
// failed must match FAILED at the same three inputs, so at those inputs it is the exact opposite
// of succeeded.
static_assert(platform::failed(platform::kSOk) == FAILED(S_OK) &&
              platform::failed(1) == FAILED(1) &&
              platform::failed(platform::kEFail) == FAILED(E_FAIL));

// ---- window messages -------------------------------------------------------------

SAME_SCALAR(HINSTANCE, HINSTANCE);
SAME_SCALAR(HMODULE, HMODULE);
SAME_SCALAR(HICON, HICON);
SAME_SCALAR(HCURSOR, HCURSOR);
SAME_SCALAR(HBRUSH, HBRUSH);
SAME_SCALAR(HMENU, HMENU);
// WPARAM is unsigned and LPARAM and LRESULT signed in the SDK, all pointer-sized, so the
// signedness test keeps the seam from swapping them.
SAME_SCALAR(WPARAM, WPARAM);
SAME_SCALAR(LPARAM, LPARAM);
SAME_SCALAR(LRESULT, LRESULT);
SAME_SCALAR(ATOM, ATOM);
SAME_SCALAR(UINT_PTR, UINT_PTR);
SAME_SCALAR(DWORD_PTR, DWORD_PTR);
// If the seam declares these callbacks as function pointers, is_pointer_v holds and same_scalar
// compares only size and alignment, not their parameter lists.
SAME_SCALAR(WNDPROC, WNDPROC);
SAME_SCALAR(SUBCLASSPROC, SUBCLASSPROC);
SAME_SCALAR(TIMERPROC, TIMERPROC);

// cbSize is what RegisterClassExW reads first. lpfnWndProc follows the two 4-byte members cbSize
// and style at offset 8, and each later offset tracks the mix of ints, handles and pointers.
SAME_RECORD(WNDCLASSEXW, WNDCLASSEXW);
SAME_FIELD(WNDCLASSEXW, WNDCLASSEXW, cbSize);
SAME_FIELD(WNDCLASSEXW, WNDCLASSEXW, style);
SAME_FIELD(WNDCLASSEXW, WNDCLASSEXW, lpfnWndProc);
SAME_FIELD(WNDCLASSEXW, WNDCLASSEXW, cbClsExtra);
SAME_FIELD(WNDCLASSEXW, WNDCLASSEXW, cbWndExtra);
SAME_FIELD(WNDCLASSEXW, WNDCLASSEXW, hInstance);
SAME_FIELD(WNDCLASSEXW, WNDCLASSEXW, hIcon);
SAME_FIELD(WNDCLASSEXW, WNDCLASSEXW, hCursor);
SAME_FIELD(WNDCLASSEXW, WNDCLASSEXW, hbrBackground);
SAME_FIELD(WNDCLASSEXW, WNDCLASSEXW, lpszMenuName);
SAME_FIELD(WNDCLASSEXW, WNDCLASSEXW, lpszClassName);
SAME_FIELD(WNDCLASSEXW, WNDCLASSEXW, hIconSm);
SAME_RECORD(POINT, POINT);
SAME_FIELD(POINT, POINT, x);
SAME_FIELD(POINT, POINT, y);
// On x86-64 the SDK puts hwnd at 0 and message at 8, then wParam at 16 after four bytes of
// padding, lParam at 24, time at 32 and pt at 36. With tail padding that is 48 bytes, and the
// offsets catch any seam record that pads elsewhere.
SAME_RECORD(MSG, MSG);
SAME_FIELD(MSG, MSG, hwnd);
SAME_FIELD(MSG, MSG, message);
SAME_FIELD(MSG, MSG, wParam);
SAME_FIELD(MSG, MSG, lParam);
SAME_FIELD(MSG, MSG, time);
SAME_FIELD(MSG, MSG, pt);

SAME_VALUE(kWmNull, WM_NULL);
SAME_VALUE(kWmCreate, WM_CREATE);
SAME_VALUE(kWmDestroy, WM_DESTROY);
SAME_VALUE(kWmQuit, WM_QUIT);
SAME_VALUE(kWmDisplaychange, WM_DISPLAYCHANGE);
SAME_VALUE(kWmTimer, WM_TIMER);
SAME_VALUE(kWmPowerbroadcast, WM_POWERBROADCAST);
SAME_VALUE(kWmDevicechange, WM_DEVICECHANGE);
SAME_VALUE(kPbtApmsuspend, PBT_APMSUSPEND);
SAME_VALUE(kPbtApmresumeautomatic, PBT_APMRESUMEAUTOMATIC);
SAME_VALUE(kPbtPowersettingchange, PBT_POWERSETTINGCHANGE);
SAME_VALUE(kDbtDevnodesChanged, DBT_DEVNODES_CHANGED);
// WS_OVERLAPPEDWINDOW combines several style bits in the SDK, so the seam's constant must hold the
// whole combination.
SAME_VALUE(kWsOverlappedwindow, WS_OVERLAPPEDWINDOW);
SAME_VALUE(kErrorClassAlreadyExists, ERROR_CLASS_ALREADY_EXISTS);
SAME_VALUE(kErrorInvalidWindowHandle, ERROR_INVALID_WINDOW_HANDLE);

// ---- processes, pipes and local time (process) ---------------------------

SAME_SCALAR(LPBYTE, LPBYTE);
// The SDK places nLength at 0, lpSecurityDescriptor at 8 after padding, and bInheritHandle at 16,
// for 24 bytes.
SAME_RECORD(SECURITY_ATTRIBUTES, SECURITY_ATTRIBUTES);
SAME_FIELD(SECURITY_ATTRIBUTES, SECURITY_ATTRIBUTES, nLength);
SAME_FIELD(SECURITY_ATTRIBUTES, SECURITY_ATTRIBUTES, lpSecurityDescriptor);
SAME_FIELD(SECURITY_ATTRIBUTES, SECURITY_ATTRIBUTES, bInheritHandle);
// Mixed widths make the padding matter: wShowWindow and cbReserved2 are two WORDs at 64 and 66, so
// lpReserved2 lands at 72 and the three standard handles follow at 80, 88 and 96.
SAME_RECORD(STARTUPINFOW, STARTUPINFOW);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, cb);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, lpReserved);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, lpDesktop);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, lpTitle);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, dwX);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, dwY);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, dwXSize);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, dwYSize);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, dwXCountChars);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, dwYCountChars);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, dwFillAttribute);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, dwFlags);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, wShowWindow);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, cbReserved2);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, lpReserved2);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, hStdInput);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, hStdOutput);
SAME_FIELD(STARTUPINFOW, STARTUPINFOW, hStdError);
// Two handles, then two DWORD ids: 8 + 8 + 4 + 4 = 24 bytes with no padding.
SAME_RECORD(PROCESS_INFORMATION, PROCESS_INFORMATION);
SAME_FIELD(PROCESS_INFORMATION, PROCESS_INFORMATION, hProcess);
SAME_FIELD(PROCESS_INFORMATION, PROCESS_INFORMATION, hThread);
SAME_FIELD(PROCESS_INFORMATION, PROCESS_INFORMATION, dwProcessId);
SAME_FIELD(PROCESS_INFORMATION, PROCESS_INFORMATION, dwThreadId);
// Eight WORD members, 16 bytes, each offset checked so no two fields trade places.
SAME_RECORD(SYSTEMTIME, SYSTEMTIME);
SAME_FIELD(SYSTEMTIME, SYSTEMTIME, wYear);
SAME_FIELD(SYSTEMTIME, SYSTEMTIME, wMonth);
SAME_FIELD(SYSTEMTIME, SYSTEMTIME, wDayOfWeek);
SAME_FIELD(SYSTEMTIME, SYSTEMTIME, wDay);
SAME_FIELD(SYSTEMTIME, SYSTEMTIME, wHour);
SAME_FIELD(SYSTEMTIME, SYSTEMTIME, wMinute);
SAME_FIELD(SYSTEMTIME, SYSTEMTIME, wSecond);
SAME_FIELD(SYSTEMTIME, SYSTEMTIME, wMilliseconds);

SAME_VALUE(kStartfUsestdhandles, STARTF_USESTDHANDLES);
SAME_VALUE(kCreateNoWindow, CREATE_NO_WINDOW);
SAME_VALUE(kHandleFlagInherit, HANDLE_FLAG_INHERIT);
// INFINITE is passed as a wait timeout and the WAIT_* values come back from the wait, all compared
// at the seam constant's width.
SAME_VALUE(kInfinite, INFINITE);
SAME_VALUE(kWaitObject0, WAIT_OBJECT_0);
SAME_VALUE(kWaitTimeout, WAIT_TIMEOUT);
SAME_VALUE(kWaitFailed, WAIT_FAILED);
// STILL_ACTIVE is the exit code a process reports while it is running, so a seam constant with
// other bits would misread a live process.
SAME_VALUE(kStillActive, STILL_ACTIVE);
SAME_VALUE(kProcessQueryLimitedInformation, PROCESS_QUERY_LIMITED_INFORMATION);
// The same exact-type rule as for the registry calls: access mask, inherit flag, then process id,
// returning a HANDLE.
static_assert(
    std::is_same_v<decltype(&platform::OpenProcess),
                   platform::HANDLE (*)(platform::DWORD, platform::BOOL, platform::DWORD)>);
SAME_VALUE(kErrorBrokenPipe, ERROR_BROKEN_PIPE);
SAME_VALUE(kErrorNoData, ERROR_NO_DATA);

// ---- files and the C runtime's descriptors (fileapi) -----------------------

SAME_RECORD(FILETIME, FILETIME);
SAME_FIELD(FILETIME, FILETIME, dwLowDateTime);
SAME_FIELD(FILETIME, FILETIME, dwHighDateTime);
// All members are 4-byte aligned, so the SDK record is 4 + 3 × 8 + 6 × 4 = 52 bytes, with no
// padding to hide a misplaced FILETIME.
SAME_RECORD(BY_HANDLE_FILE_INFORMATION, BY_HANDLE_FILE_INFORMATION);
SAME_FIELD(BY_HANDLE_FILE_INFORMATION, BY_HANDLE_FILE_INFORMATION, dwFileAttributes);
SAME_FIELD(BY_HANDLE_FILE_INFORMATION, BY_HANDLE_FILE_INFORMATION, ftCreationTime);
SAME_FIELD(BY_HANDLE_FILE_INFORMATION, BY_HANDLE_FILE_INFORMATION, ftLastAccessTime);
SAME_FIELD(BY_HANDLE_FILE_INFORMATION, BY_HANDLE_FILE_INFORMATION, ftLastWriteTime);
SAME_FIELD(BY_HANDLE_FILE_INFORMATION, BY_HANDLE_FILE_INFORMATION, dwVolumeSerialNumber);
SAME_FIELD(BY_HANDLE_FILE_INFORMATION, BY_HANDLE_FILE_INFORMATION, nFileSizeHigh);
SAME_FIELD(BY_HANDLE_FILE_INFORMATION, BY_HANDLE_FILE_INFORMATION, nFileSizeLow);
SAME_FIELD(BY_HANDLE_FILE_INFORMATION, BY_HANDLE_FILE_INFORMATION, nNumberOfLinks);
SAME_FIELD(BY_HANDLE_FILE_INFORMATION, BY_HANDLE_FILE_INFORMATION, nFileIndexHigh);
SAME_FIELD(BY_HANDLE_FILE_INFORMATION, BY_HANDLE_FILE_INFORMATION, nFileIndexLow);

// Access rights, share modes, creation dispositions, attributes, file types and move flags, each
// compared by bits.
SAME_VALUE(kGenericRead, GENERIC_READ);
SAME_VALUE(kGenericWrite, GENERIC_WRITE);
SAME_VALUE(kFileAppendData, FILE_APPEND_DATA);
SAME_VALUE(kFileShareRead, FILE_SHARE_READ);
SAME_VALUE(kFileShareWrite, FILE_SHARE_WRITE);
SAME_VALUE(kFileShareDelete, FILE_SHARE_DELETE);
SAME_VALUE(kCreateNew, CREATE_NEW);
SAME_VALUE(kOpenExisting, OPEN_EXISTING);
SAME_VALUE(kOpenAlways, OPEN_ALWAYS);
SAME_VALUE(kFileAttributeDirectory, FILE_ATTRIBUTE_DIRECTORY);
SAME_VALUE(kFileAttributeNormal, FILE_ATTRIBUTE_NORMAL);
SAME_VALUE(kFileAttributeReparsePoint, FILE_ATTRIBUTE_REPARSE_POINT);
SAME_VALUE(kFileFlagOpenReparsePoint, FILE_FLAG_OPEN_REPARSE_POINT);
SAME_VALUE(kFileTypeUnknown, FILE_TYPE_UNKNOWN);
SAME_VALUE(kFileTypeDisk, FILE_TYPE_DISK);
SAME_VALUE(kFileTypeChar, FILE_TYPE_CHAR);
SAME_VALUE(kFileTypePipe, FILE_TYPE_PIPE);
SAME_VALUE(kMovefileReplaceExisting, MOVEFILE_REPLACE_EXISTING);
SAME_VALUE(kMovefileWriteThrough, MOVEFILE_WRITE_THROUGH);
// _O_APPEND is the C runtime's flag from fcntl.h, not a Win32 value; fcntl.h is included above for
// it.
SAME_VALUE(kOAppend, _O_APPEND);
// File-system error codes, matched like the other DWORD errors.
SAME_VALUE(kErrorPathNotFound, ERROR_PATH_NOT_FOUND);
SAME_VALUE(kErrorTooManyOpenFiles, ERROR_TOO_MANY_OPEN_FILES);
SAME_VALUE(kErrorNotSameDevice, ERROR_NOT_SAME_DEVICE);
SAME_VALUE(kErrorWriteProtect, ERROR_WRITE_PROTECT);
SAME_VALUE(kErrorFileExists, ERROR_FILE_EXISTS);
SAME_VALUE(kErrorDiskFull, ERROR_DISK_FULL);
SAME_VALUE(kErrorAlreadyExists, ERROR_ALREADY_EXISTS);
SAME_VALUE(kErrorFilenameExcedRange, ERROR_FILENAME_EXCED_RANGE);
SAME_VALUE(kErrorCantResolveFilename, ERROR_CANT_RESOLVE_FILENAME);

// The calls take the SDK's arguments, with char16_t for WCHAR.
static_assert(
    std::is_same_v<decltype(&platform::CreateFileW),
                   platform::HANDLE (*)(const char16_t*, platform::DWORD, platform::DWORD,
                                        platform::SECURITY_ATTRIBUTES*, platform::DWORD,
                                        platform::DWORD, platform::HANDLE)> &&
    std::is_same_v<decltype(&platform::GetFileType), platform::DWORD (*)(platform::HANDLE)> &&
    std::is_same_v<decltype(&platform::GetFileInformationByHandle),
                   platform::BOOL (*)(platform::HANDLE, platform::BY_HANDLE_FILE_INFORMATION*)> &&
    std::is_same_v<decltype(&platform::SetEndOfFile), platform::BOOL (*)(platform::HANDLE)> &&
    std::is_same_v<decltype(&platform::FlushFileBuffers), platform::BOOL (*)(platform::HANDLE)> &&
    std::is_same_v<decltype(&platform::MoveFileExW),
                   platform::BOOL (*)(const char16_t*, const char16_t*, platform::DWORD)> &&
    std::is_same_v<decltype(&platform::GetCurrentProcessId), platform::DWORD (*)()>);
// The C runtime's own declarations, exactly.
static_assert(std::is_same_v<decltype(&platform::_open_osfhandle), decltype(&::_open_osfhandle)> &&
              std::is_same_v<decltype(&platform::_get_osfhandle), decltype(&::_get_osfhandle)> &&
              std::is_same_v<decltype(&platform::_fdopen), decltype(&::_fdopen)> &&
              std::is_same_v<decltype(&platform::_fileno), decltype(&::_fileno)> &&
              std::is_same_v<decltype(&platform::_close), decltype(&::_close)>);

// ---- power requests ------------------------------------------------------------

SAME_RECORD(REASON_CONTEXT, REASON_CONTEXT);
// Version and Flags are 4 bytes each, so the Reason union starts at 8, where its pointer members
// need it.
SAME_FIELD(REASON_CONTEXT, REASON_CONTEXT, Version);
SAME_FIELD(REASON_CONTEXT, REASON_CONTEXT, Flags);
SAME_FIELD(REASON_CONTEXT, REASON_CONTEXT, Reason);
// The members of the nested union and record, by their path.
#define SAME_MEMBER(ours, sdk, path)                                                       \
    static_assert(offsetof(platform::ours, path) == offsetof(::sdk, path),                 \
                  #ours "." #path ": offset");                                             \
    static_assert(                                                                         \
        sizeof(std::declval<platform::ours>().path) == sizeof(std::declval<::sdk>().path), \
        #ours "." #path ": size")
// Here offsetof takes a dotted path into the nested union and record, which the compiler's
// offsetof accepts. sizeof goes through std::declval, so no object of either record is built.
SAME_MEMBER(REASON_CONTEXT, REASON_CONTEXT, Reason.Detailed);
SAME_MEMBER(REASON_CONTEXT, REASON_CONTEXT, Reason.Detailed.LocalizedReasonModule);
SAME_MEMBER(REASON_CONTEXT, REASON_CONTEXT, Reason.Detailed.LocalizedReasonId);
SAME_MEMBER(REASON_CONTEXT, REASON_CONTEXT, Reason.Detailed.ReasonStringCount);
SAME_MEMBER(REASON_CONTEXT, REASON_CONTEXT, Reason.Detailed.ReasonStrings);
SAME_MEMBER(REASON_CONTEXT, REASON_CONTEXT, Reason.SimpleReasonString);
// The whole union's size, through value-initialised temporaries in an unevaluated sizeof. It
// catches a seam union whose largest member differs from the SDK's even where every named member
// matches.
static_assert(sizeof(platform::REASON_CONTEXT{}.Reason) == sizeof(::REASON_CONTEXT{}.Reason));
// An enum type sized here, with each request kind compared below.
SAME_SIZE(POWER_REQUEST_TYPE, POWER_REQUEST_TYPE);
SAME_VALUE(kPowerRequestDisplayRequired, PowerRequestDisplayRequired);
SAME_VALUE(kPowerRequestSystemRequired, PowerRequestSystemRequired);
SAME_VALUE(kPowerRequestAwayModeRequired, PowerRequestAwayModeRequired);
SAME_VALUE(kPowerRequestExecutionRequired, PowerRequestExecutionRequired);
// The version and the two string-kind flags fill REASON_CONTEXT's Version and Flags; they are
// compared by bits.
SAME_VALUE(kPowerRequestContextVersion, POWER_REQUEST_CONTEXT_VERSION);
SAME_VALUE(kPowerRequestContextSimpleString, POWER_REQUEST_CONTEXT_SIMPLE_STRING);
SAME_VALUE(kPowerRequestContextDetailedString, POWER_REQUEST_CONTEXT_DETAILED_STRING);
// PowerCreateRequest takes the REASON_CONTEXT checked above and returns a HANDLE. PowerSetRequest
// and PowerClearRequest take that handle and a POWER_REQUEST_TYPE, exact types as elsewhere.
static_assert(std::is_same_v<decltype(&platform::PowerCreateRequest),
                             platform::HANDLE (*)(platform::REASON_CONTEXT*)> &&
              std::is_same_v<decltype(&platform::PowerSetRequest),
                             platform::BOOL (*)(platform::HANDLE, platform::POWER_REQUEST_TYPE)> &&
              std::is_same_v<decltype(&platform::PowerClearRequest),
                             platform::BOOL (*)(platform::HANDLE, platform::POWER_REQUEST_TYPE)>);

// ---- IP Helper ---------------------------------------------------------------
//
// IP_ADAPTER_ADDRESSES_LH is declared by the seam up to IfType only; the
// SDK's record goes on beyond it.

SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, Length);
// In the SDK, Length and IfIndex share a union with a 64-bit alignment member; the alignment check
// below makes the seam's record just as strictly aligned.
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, IfIndex);
// Next links the adapter records in the buffer GetAdaptersAddresses fills, so its offset is what a
// walk of the list reads.
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, Next);
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, AdapterName);
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, FirstUnicastAddress);
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, FirstAnycastAddress);
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, FirstMulticastAddress);
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, FirstDnsServerAddress);
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, DnsSuffix);
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, Description);
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, FriendlyName);
// PhysicalAddress is a byte array of MAX_ADAPTER_ADDRESS_LENGTH, compared by size; its used length
// is PhysicalAddressLength.
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, PhysicalAddress);
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, PhysicalAddressLength);
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, Flags);
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, Mtu);
SAME_FIELD(IP_ADAPTER_ADDRESSES_LH, IP_ADAPTER_ADDRESSES_LH, IfType);
// Equal alignment keeps the seam's prefix at the SDK's offsets even for a record that starts at an
// 8-aligned address in the system's buffer.
static_assert(alignof(platform::IP_ADAPTER_ADDRESSES_LH) == alignof(::IP_ADAPTER_ADDRESSES_LH));
// The seam's record may stop short of the SDK's, so its sizeof must not stand for the SDK record's
// size, for stepping or for sizing a buffer. Only reads of the checked members through a pointer
// into the system's buffer match this layout.
static_assert(sizeof(platform::IP_ADAPTER_ADDRESSES_LH) <= sizeof(::IP_ADAPTER_ADDRESSES_LH));
SAME_SCALAR(IFTYPE, IFTYPE);
// AF_UNSPEC comes from winsock2.h, included before windows.h at the top.
SAME_VALUE(kAfUnspec, AF_UNSPEC);
SAME_VALUE(kGaaFlagSkipUnicast, GAA_FLAG_SKIP_UNICAST);
SAME_VALUE(kGaaFlagSkipAnycast, GAA_FLAG_SKIP_ANYCAST);
SAME_VALUE(kGaaFlagSkipMulticast, GAA_FLAG_SKIP_MULTICAST);
SAME_VALUE(kGaaFlagSkipDnsServer, GAA_FLAG_SKIP_DNS_SERVER);
SAME_VALUE(kMaxAdapterAddressLength, MAX_ADAPTER_ADDRESS_LENGTH);
SAME_VALUE(kIfTypeEthernetCsmacd, IF_TYPE_ETHERNET_CSMACD);
SAME_VALUE(kIfTypeSoftwareLoopback, IF_TYPE_SOFTWARE_LOOPBACK);
SAME_VALUE(kIfTypeIeee80211, IF_TYPE_IEEE80211);
// GetAdaptersAddresses returns ERROR_BUFFER_OVERFLOW when the buffer is too small, writing the
// size it needs through its last argument.
SAME_VALUE(kErrorBufferOverflow, ERROR_BUFFER_OVERFLOW);
// Family, flags, a reserved void*, the buffer as the seam's record pointer, and the in-out ULONG
// size, exactly.
static_assert(
    std::is_same_v<decltype(&platform::GetAdaptersAddresses),
                   platform::ULONG (*)(platform::ULONG, platform::ULONG, void*,
                                       platform::IP_ADAPTER_ADDRESSES_LH*, platform::ULONG*)>);

// ---- sentinel handles ----------------------------------------------------------
//
// A pointer made from an integer is no constant expression, so these are
// compared when the file is compiled to code with optimisation (the second
// run of this check): a comparison that does not fold to "equal" leaves a
// call of sentinel_differs, which the compiler reports as an error.

[[gnu::error("a sentinel handle of the seam differs from the SDK's")]] void sentinel_differs();

// Its body matters only when compiled with optimisation. Each branch keeps a call of
// sentinel_differs only if its two integers differ or do not fold to constants, and the gnu::error
// attribute turns any call left behind into a compile error.
void compare_sentinels() {
    // Both sides become uintptr_t, so handles of different pointer types and values written as
    // integer casts compare as bit patterns; uintptr_t is pointer-wide, so no bits are dropped.
    if (reinterpret_cast<uintptr_t>(platform::kInvalidHandleValue) !=
        reinterpret_cast<uintptr_t>(INVALID_HANDLE_VALUE)) {
        // When the two are equal, optimisation removes this call and the compile goes on.
        sentinel_differs();
    }
    // SetupDiGetClassDevsExA and SetupDiOpenDevRegKey fail with
    // INVALID_HANDLE_VALUE of their handle types.
    if (reinterpret_cast<uintptr_t>(platform::kInvalidDevinfoHandle) !=
        reinterpret_cast<uintptr_t>(INVALID_HANDLE_VALUE)) {
        sentinel_differs();
    }
    // kInvalidHkeyValue, the seam's failure value for an HKEY, must also carry
    // INVALID_HANDLE_VALUE's bits, per the note above.
    if (reinterpret_cast<uintptr_t>(platform::kInvalidHkeyValue) !=
        reinterpret_cast<uintptr_t>(INVALID_HANDLE_VALUE)) {
        sentinel_differs();
    }
    // HKEY_LOCAL_MACHINE is a predefined key the SDK writes as an integer cast to HKEY, so it is
    // no constant expression either and is compared here rather than by static_assert.
    if (reinterpret_cast<uintptr_t>(platform::kHkeyLocalMachine) !=
        reinterpret_cast<uintptr_t>(HKEY_LOCAL_MACHINE)) {
        sentinel_differs();
    }
    // IDC_ARROW is a resource identifier made from a small integer, and its pointer type depends
    // on UNICODE. Converting both sides to uintptr_t compares the number alone.
    if (reinterpret_cast<uintptr_t>(platform::kIdcArrow) !=
        reinterpret_cast<uintptr_t>(IDC_ARROW)) {
        sentinel_differs();
    }
}
