/*
 * Builds and prints the library's two error types: a display-configuration result becomes a
 * DisplayConfigError kind, and each kind of either type gives a name, a message and a debug form.
 */
#include "quorv_monitor/error.hpp"

#include <fmt/format.h>

#include <string>

namespace quorv_monitor {

using common::Overloaded;

DisplayConfigError DisplayConfigError::from_result(uint32_t result) {
    // Results 87, 50, 5 and 1610 get kinds of their own; any other, for example 1223, is kept as
    // Unknown{1223}, whose message is "Unknown error: 1223".
    switch (result) {
        case 87:
            return InvalidParameter{};
        case 50:
            return NotSupported{};
        case 5:
            return AccessDenied{};
        case 1610:
            return BadConfiguration{};
        default:
            return Unknown{result};
    }
}

std::string_view DisplayConfigError::name() const {
    return common::kind_name(variant_);
}

std::string DisplayConfigError::message() const {
    return std::visit(Overloaded{
                          [](const InvalidParameter&) { return std::string("Invalid parameter"); },
                          [](const NotSupported&) { return std::string("Not Supported"); },
                          [](const AccessDenied&) { return std::string("Access Denied"); },
                          [](const BadConfiguration&) { return std::string("Bad Configuration"); },
                          [](const Unknown& k) { return fmt::format("Unknown error: {}", k.code); },
                      },
                      variant_);
}

void DisplayConfigError::debug_fmt(common::DebugFormatter& f) const {
    // Only Unknown carries data, so it prints as Unknown(<code>); the other kinds print as their
    // bare name.
    if (const auto* k = std::get_if<Unknown>(&variant_)) {
        f.debug_tuple(name()).field(k->code).finish();
    } else {
        f.write(name());
    }
}

const std::string& DisplayEnumError::text() const {
    // Kinds without text return this static empty string, so the returned reference stays valid
    // after the call.
    static const std::string kEmpty;
    if (const auto* k = std::get_if<EnumerationFailure>(&variant_)) {
        return k->text;
    }
    if (const auto* k = std::get_if<GenericError>(&variant_)) {
        return k->text;
    }
    return kEmpty;
}

std::string_view DisplayEnumError::name() const {
    return common::kind_name(variant_);
}

std::string DisplayEnumError::message() const {
    // ApplyConfigError nests a DisplayConfigError, so its message wraps the inner one, giving
    // "Apply config error: Access Denied" for result 5.
    return std::visit(
        Overloaded{
            [](const EnumerationFailure& k) { return k.text; },
            [](const OSNotSupported&) {
                return std::string("Monitor information querying is not yet supported on this OS");
            },
            [](const GenericError& k) { return k.text; },
            [](const ApplyConfigError& k) { return "Apply config error: " + k.error.message(); },
        },
        variant_);
}

void DisplayEnumError::debug_fmt(common::DebugFormatter& f) const {
    // Kinds with text or a nested error print as a one-field tuple, the nested one through its own
    // debug form; OSNotSupported prints its name alone.
    std::visit(
        Overloaded{
            [&](const EnumerationFailure& k) { f.debug_tuple(name()).field(k.text).finish(); },
            [&](const OSNotSupported&) { f.write(name()); },
            [&](const GenericError& k) { f.debug_tuple(name()).field(k.text).finish(); },
            [&](const ApplyConfigError& k) { f.debug_tuple(name()).field(k.error).finish(); },
        },
        variant_);
}

}  // namespace quorv_monitor
