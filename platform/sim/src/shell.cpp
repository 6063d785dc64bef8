/*
 * Maps three known-folder ids to the simulated machine's folders and returns each path as a
 * NUL-terminated UTF-16 string from malloc, which CoTaskMemFree releases with free, so the two
 * must be paired. Unknown ids give invalid argument, a folder the machine lacks gives E_FAIL, and
 * flags and token are ignored.
 */
#include "platform/shell.hpp"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "common/utf.hpp"
#include "platform/sim/machine.hpp"

namespace platform {

namespace {
std::optional<sim::KnownFolder> folder_of(const KNOWNFOLDERID& id) {
    if (id == kFolderidLocalappdata) {
        return sim::KnownFolder::LocalAppData;
    }
    if (id == kFolderidRoamingappdata) {
        return sim::KnownFolder::RoamingAppData;
    }
    if (id == kFolderidProfile) {
        return sim::KnownFolder::Profile;
    }
    return std::nullopt;
}
}  // namespace

HRESULT SHGetKnownFolderPath(const KNOWNFOLDERID& rfid, DWORD /*flags*/, HANDLE /*token*/,
                             char16_t** path) {
    if (path == nullptr) {
        return kEInvalidarg;
    }
    *path = nullptr;
    auto which = folder_of(rfid);
    if (!which) {
        return kEInvalidarg;
    }
    auto folder = sim::Machine::current()->folders().known_folder(*which);
    if (!folder) {
        return kEFail;
    }
    std::u16string wide = common::utf8_to_utf16(folder->string());
    // One extra char16_t holds the terminator written below.
    auto* out = static_cast<char16_t*>(std::malloc((wide.size() + 1) * sizeof(char16_t)));
    if (out == nullptr) {
        return static_cast<HRESULT>(0x8007000E);  // E_OUTOFMEMORY
    }
    std::memcpy(out, wide.data(), wide.size() * sizeof(char16_t));
    out[wide.size()] = u'\0';
    *path = out;
    return kSOk;
}

void CoTaskMemFree(void* memory) {
    std::free(memory);
}

}  // namespace platform
