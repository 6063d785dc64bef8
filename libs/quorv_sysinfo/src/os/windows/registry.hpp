#pragma once
// A registry key of HKEY_LOCAL_MACHINE opened for reading, closed when it
// goes, and its values read as text.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.hpp"

namespace quorv_sysinfo::os::windows {

class RegistryKey {
public:
    /// The key at `path` under HKEY_LOCAL_MACHINE, with KEY_READ; the
    /// registry's error code when it cannot be opened.
    [[nodiscard]] static std::expected<RegistryKey, platform::LSTATUS> open_local_machine(
        std::u16string_view path);

    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&&) = delete;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey();

    /// The value `name` when it exists and is a string (REG_SZ,
    /// REG_EXPAND_SZ, REG_MULTI_SZ): its UTF-16 data as text without its
    /// trailing NULs.
    std::optional<std::string> read_text(std::u16string_view name) const;

private:
    explicit RegistryKey(platform::HKEY key) : key_(key) {}
    platform::HKEY key_;
};

}  // namespace quorv_sysinfo::os::windows
