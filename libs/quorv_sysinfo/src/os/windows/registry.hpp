#pragma once
// Keys of HKEY_LOCAL_MACHINE opened for reading, and their values read as
// text.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.hpp"
#include "platform/scoped_handle.hpp"

namespace quorv_sysinfo::os::windows {

/// The key at `path` under HKEY_LOCAL_MACHINE, with KEY_READ; the registry's
/// error code when it cannot be opened.
[[nodiscard]] std::expected<platform::ScopedRegistryKey, platform::LSTATUS> open_local_machine(
    std::u16string_view path);

/// The value `name` of `key` when it exists and is a string (REG_SZ,
/// REG_EXPAND_SZ, REG_MULTI_SZ): its UTF-16 data as text without its
/// trailing NULs.
std::optional<std::string> read_text(platform::HKEY key, std::u16string_view name);

}  // namespace quorv_sysinfo::os::windows
