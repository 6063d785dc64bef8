#pragma once
// The known-folder family (shell32, with ole32's CoTaskMemFree): the path of
// a per-user folder by its KNOWNFOLDERID, as SHGetKnownFolderPath gives it.
// The path is a NUL-terminated UTF-16 string allocated by the call; the
// caller frees it with CoTaskMemFree whether the call succeeded or not
// (a failed call sets it to null).

#include <cstdint>

#include "platform/win_types.hpp"

namespace platform {

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    bool operator==(const GUID&) const = default;
};
using KNOWNFOLDERID = GUID;

// {F1B32785-6FBA-4FCF-9D55-7B8E7F157091}
inline constexpr KNOWNFOLDERID kFolderidLocalappdata = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
// {3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}
inline constexpr KNOWNFOLDERID kFolderidRoamingappdata = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
// {5E6C858F-0E22-4760-9AFE-EA3317B67173}
inline constexpr KNOWNFOLDERID kFolderidProfile = {
    0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};

/// No special retrieval options.
inline constexpr DWORD kKfFlagDefault = 0;

inline constexpr HRESULT kSOk = 0;
inline constexpr HRESULT kEFail = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT kEInvalidarg = static_cast<HRESULT>(0x80070057);

constexpr bool succeeded(HRESULT hr) {
    return hr >= 0;
}
constexpr bool failed(HRESULT hr) {
    return hr < 0;
}

/// kSOk and the folder's path in `*path`; kEInvalidarg for a folder id the
/// machine does not know, kEFail for a folder that has no path. `token` is
/// null for the calling user.
HRESULT SHGetKnownFolderPath(const KNOWNFOLDERID& rfid, DWORD flags, HANDLE token, char16_t** path);
/// Frees memory that a call of this family allocated; null is ignored.
void CoTaskMemFree(void* memory);

}  // namespace platform
