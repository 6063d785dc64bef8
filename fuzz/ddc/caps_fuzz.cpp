// Arbitrary bytes through the MCCS capability-string parser. Whatever parses
// is turned into a feature database and both debug forms, then written back
// in canonical form, which must parse again to the same capabilities.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/debug.hpp"
#include "ddc/caps.hpp"
#include "ddc/mccs.hpp"

namespace {

// Writes the features back as "(vcp(...)mccs_ver(...))": each code as two upper-case hex digits,
// then its values in parentheses with a space after each, then a space. For example, code 0x14
// with values {5, 6} becomes "14(05 06 ) ". The mccs_ver part is left out when there is no
// version.
std::string canonical(const ddc::Capabilities& caps) {
    std::string out = "(vcp(";
    for (const auto& [code, values] : caps.vcp_features()) {
        out += fmt::format("{:02X}", code);
        if (!values.empty()) {
            out += "(";
            for (uint8_t v : values) {
                out += fmt::format("{:02X} ", v);
            }
            out += ")";
        }
        out += " ";
    }
    out += ")";
    if (const auto& v = caps.mccs_version()) {
        out += "mccs_ver(" + v->to_string() + ")";
    }
    return out + ")";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // A rejected input is not a fault, but its message and debug text are still built so that the
    // error formatting runs.
    auto caps = ddc::Capabilities::parse(text);
    if (!caps) {
        (void)caps.error().message();
        (void)common::debug_string(caps.error());
        return 0;
    }
    auto db = ddc::FeatureDatabase::from_capabilities(*caps);
    // There must be exactly one descriptor for each parsed feature.
    if (db.size() != caps->vcp_features().size()) {
        __builtin_trap();
    }
    for (const auto& [code, values] : caps->vcp_features()) {
        const ddc::FeatureDescriptor* d = db.get(code);
        // Each descriptor keeps the parsed value list, and a code at or above
        // kFirstManufacturerCode must carry no name.
        if (d == nullptr || d->values != values ||
            (code >= ddc::kFirstManufacturerCode && d->name)) {
            __builtin_trap();
        }
    }
    (void)common::debug_string(*caps);
    (void)common::debug_pretty(db);
    // The canonical text must parse back to capabilities equal to the first parse.
    auto again = ddc::Capabilities::parse(canonical(*caps));
    if (!again || *again != *caps) {
        __builtin_trap();
    }
    return 0;
}
