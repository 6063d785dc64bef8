#pragma once
// An open registry key as the handle table holds it ("hkey"): the values it
// had when it was opened and, for a key opened by path, that path under
// HKEY_LOCAL_MACHINE.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/machine.hpp"

namespace platform::sim {

struct RegistryKey {
    std::vector<RegistryValue> values;
    /// None for a key that is not in the machine's tree (a device's key).
    std::optional<std::string> path;
};

inline constexpr std::string_view kRegistryKeyKind = "hkey";

}  // namespace platform::sim
