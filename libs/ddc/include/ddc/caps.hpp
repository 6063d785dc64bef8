#pragma once
// The MCCS capability string a monitor sends in answer to a capabilities
// request, for example
//   (prot(monitor)type(lcd)model(X)cmds(01 02 03 0C E3 F3)
//    vcp(02 04 05 08 10 12 14(05 08 0B) 16 ... D6(01 04) DF)mswhql(1)mccs_ver(2.1))
// The library uses its `vcp` group (the supported codes, each with an
// optional list of values) and its `mccs_ver` group; other groups are
// checked for balanced parentheses and skipped.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "common/debug.hpp"
#include "ddc/error.hpp"
#include "ddc/mccs.hpp"

namespace ddc {

class Capabilities {
public:
    /// Parses a capability string. Whitespace between tokens is allowed, and
    /// so is a string without its outer parentheses; anything else that does
    /// not follow the grammar (unbalanced parentheses, a bad hexadecimal
    /// byte, a bad version, stray characters) is refused.
    [[nodiscard]] static std::expected<Capabilities, DdcError> parse(std::string_view text);

    /// The VCP codes of the `vcp` group, each with the values listed for it.
    const std::map<uint8_t, std::vector<uint8_t>>& vcp_features() const { return vcp_; }
    /// The `mccs_ver` group, when the string has one.
    const std::optional<MccsVersion>& mccs_version() const { return version_; }

    bool operator==(const Capabilities&) const = default;
    void debug_fmt(common::DebugFormatter& f) const;

private:
    std::map<uint8_t, std::vector<uint8_t>> vcp_;
    std::optional<MccsVersion> version_;
};

}  // namespace ddc
