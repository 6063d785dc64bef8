#pragma once
// The simulated machine's registry: the keys under HKEY_LOCAL_MACHINE by
// path, each with its values in key order, and switches that make opening a
// key fail.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/no_case.hpp"
#include "platform/win_types.hpp"

namespace platform::sim {

/// One value of a registry key, as the key holds it.
struct RegistryValue {
    std::string name;
    DWORD type = 3;  // kRegBinary
    std::vector<uint8_t> data;
};

class RegistryHive {
public:
    RegistryHive() = default;
    RegistryHive(const RegistryHive&) = delete;
    RegistryHive& operator=(const RegistryHive&) = delete;

    /// Stores the key at `path` ("SOFTWARE\\Microsoft\\...") with these
    /// values, replacing what was there. A path that another key's path
    /// continues also opens (with no values).
    void set_key(std::string path, std::vector<RegistryValue> values);
    /// Changes the values of the key at `path` (made empty when missing).
    void edit_key(const std::string& path,
                  const std::function<void(std::vector<RegistryValue>&)>& edit);
    /// Whether a key is stored at `path`.
    bool has_key(std::string_view path) const;
    /// Removes every key.
    void clear();

    /// RegOpenKeyExW of `path` fails with `error`.
    void set_open_error(std::string path, LONG error);
    void clear_open_errors();

    /// What RegOpenKeyExW of `path` finds: the key's values (none for a key
    /// that only others continue), or kErrorFileNotFound or the error set.
    [[nodiscard]] std::expected<std::vector<RegistryValue>, LONG> open(
        const std::string& path) const;

private:
    bool exists(const std::string& path) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<RegistryValue>, NoCaseLess> keys_;
    std::map<std::string, LONG, NoCaseLess> open_errors_;
};

}  // namespace platform::sim
