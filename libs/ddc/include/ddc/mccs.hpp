#pragma once
// MCCS (VESA Monitor Control Command Set) knowledge of the DDC/CI library:
// the MCCS version a monitor reports, the names of the standard VCP codes,
// and a monitor's feature database (the VCP codes its capability string
// lists, each with its MCCS name where the standard gives one).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/debug.hpp"

namespace ddc {

class Capabilities;

struct MccsVersion {
    uint8_t major = 0;
    uint8_t minor = 0;

    auto operator<=>(const MccsVersion&) const = default;
    /// "2.1"
    std::string to_string() const;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("MccsVersion").field("major", major).field("minor", minor).finish();
    }
};

/// The first manufacturer-specific VCP code; codes from here to 0xFF have no
/// standard name.
inline constexpr uint8_t kFirstManufacturerCode = 0xE0;

/// The MCCS name of a standard VCP code; none for reserved and
/// manufacturer-specific codes.
std::optional<std::string_view> feature_name(uint8_t code);

/// One VCP feature of a monitor's database.
struct FeatureDescriptor {
    /// The MCCS name; none for a manufacturer-specific code or a code the
    /// standard does not define.
    std::optional<std::string> name;
    /// The values the capability string lists for the code (empty when it
    /// lists none).
    std::vector<uint8_t> values;

    bool operator==(const FeatureDescriptor&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("FeatureDescriptor").field("name", name).field("values", values).finish();
    }
};

/// The VCP features a monitor supports, by code.
class FeatureDatabase {
public:
    /// The MCCS features restricted to the codes `caps` lists: a standard
    /// code with its name, a manufacturer-specific or undefined code without.
    /// The names are those of MCCS 2.x and 3.0 alike.
    static FeatureDatabase from_capabilities(const Capabilities& caps);

    /// The entry of `code`, or null when the monitor does not list it.
    const FeatureDescriptor* get(uint8_t code) const;
    const std::map<uint8_t, FeatureDescriptor>& features() const { return features_; }
    size_t size() const { return features_.size(); }

    bool operator==(const FeatureDatabase&) const = default;
    void debug_fmt(common::DebugFormatter& f) const;

private:
    std::map<uint8_t, FeatureDescriptor> features_;
};

}  // namespace ddc
