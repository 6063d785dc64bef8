/*
 * Opens keys under HKEY_LOCAL_MACHINE for reading and reads their string values as UTF-8.
 * read_text first asks for the value's type and byte size, then reads into a buffer of that size.
 * It retries when the value has grown in between, and strips trailing NULs before converting from
 * UTF-16.
 */
#include "os/windows/registry.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/utf.hpp"

namespace quorv_sysinfo::os::windows {

[[nodiscard]] std::expected<platform::ScopedRegistryKey, platform::LSTATUS> open_local_machine(
    std::u16string_view path) {
    // Copied so that c_str() gives the NUL-terminated path the registry call needs; a
    // u16string_view need not end in NUL.
    std::u16string sub(path);
    platform::ScopedRegistryKey key;
    // key.put() receives the opened handle. ScopedRegistryKey then owns it, and the tests check
    // that no hkey stays live.
    platform::LSTATUS status = platform::RegOpenKeyExW(platform::kHkeyLocalMachine, sub.c_str(), 0,
                                                       platform::kKeyRead, key.put());
    // Any status but success is handed back as is, for example when the key does not exist.
    if (status != static_cast<platform::LSTATUS>(platform::kErrorSuccess)) {
        return std::unexpected(status);
    }
    return key;
}

std::optional<std::string> read_text(platform::HKEY key, std::u16string_view name) {
    std::u16string value_name(name);
    platform::DWORD type = 0;
    platform::DWORD size = 0;
    // With no buffer, the call reports only the value's type and its size in bytes.
    auto status =
        platform::RegQueryValueExW(key, value_name.c_str(), nullptr, &type, nullptr, &size);
    constexpr auto kSuccess = static_cast<platform::LSTATUS>(platform::kErrorSuccess);
    constexpr auto kMoreData = static_cast<platform::LSTATUS>(platform::kErrorMoreData);
    std::vector<platform::BYTE> data;
    // The value may grow between the size query and the read: ask again with
    // the size it reports then, a few times.
    for (int attempt = 0;; ++attempt) {
        // On the first pass this is the size query's status, so a missing value gives nullopt
        // here.
        if (status != kSuccess) {
            return std::nullopt;
        }
        data.resize(size);
        // got goes in as the buffer size and comes back as the bytes written, or as the bytes
        // needed when the buffer was too small.
        platform::DWORD got = size;
        status =
            platform::RegQueryValueExW(key, value_name.c_str(), nullptr, &type, data.data(), &got);
        // Attempts 0, 1 and 2 may retry with the newly reported size. More data on attempt 3 fails
        // the check below, so there are at most four reads after the size query.
        if (status == kMoreData && attempt < 3) {
            size = got;
            status = kSuccess;
            continue;
        }
        if (status != kSuccess) {
            return std::nullopt;
        }
        // Keeps only the bytes actually written, and never more than the buffer holds.
        data.resize(std::min<size_t>(got, data.size()));
        break;
    }
    // The type is checked only after the read, so a value of another type such as a DWORD still
    // costs both calls before giving nullopt.
    if (type != platform::kRegSz && type != platform::kRegExpandSz &&
        type != platform::kRegMultiSz) {
        return std::nullopt;
    }
    // Two bytes per UTF-16 unit; an odd trailing byte is dropped, so 11 bytes give 5 units.
    std::u16string text(data.size() / 2, u'\0');
    if (!text.empty()) {  // an empty value may come with no buffer at all
        std::memcpy(text.data(), data.data(), text.size() * 2);
    }
    // Strips every trailing NUL but none inside, so a multi-string "a\0b\0\0" becomes "a\0b".
    while (!text.empty() && text.back() == u'\0') {
        text.pop_back();
    }
    return common::utf16_to_utf8(text);
}

}  // namespace quorv_sysinfo::os::windows
