#pragma once
// The display library's errors.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/debug.hpp"

namespace quorv_monitor {

/// Why SetDisplayConfig refused a configuration.
class DisplayConfigError {
public:
    enum class Kind : uint8_t {
        InvalidParameter,
        NotSupported,
        AccessDenied,
        BadConfiguration,
        Unknown
    };

    constexpr DisplayConfigError(Kind kind, uint32_t code = 0) : kind_(kind), code_(code) {}
    /// The error of a non-zero SetDisplayConfig result.
    static DisplayConfigError from_result(uint32_t result);

    Kind kind() const { return kind_; }
    /// The Windows result of an `Unknown` error.
    uint32_t code() const { return code_; }
    std::string_view name() const;
    std::string message() const;
    void debug_fmt(common::DebugFormatter& f) const;
    bool operator==(const DisplayConfigError&) const = default;

private:
    Kind kind_;
    uint32_t code_;
};

class DisplayEnumError {
public:
    enum class Kind : uint8_t {
        EnumerationFailure,
        OSNotSupported,
        GenericError,
        ApplyConfigError
    };

    static DisplayEnumError enumeration_failure(std::string text) {
        return DisplayEnumError(Kind::EnumerationFailure, std::move(text),
                                DisplayConfigError::Kind::Unknown);
    }
    static DisplayEnumError os_not_supported() {
        return DisplayEnumError(Kind::OSNotSupported, {}, DisplayConfigError::Kind::Unknown);
    }
    static DisplayEnumError generic_error(std::string text) {
        return DisplayEnumError(Kind::GenericError, std::move(text),
                                DisplayConfigError::Kind::Unknown);
    }
    static DisplayEnumError apply_config_error(DisplayConfigError e) {
        return DisplayEnumError(Kind::ApplyConfigError, {}, e);
    }

    Kind kind() const { return kind_; }
    /// The text of `EnumerationFailure` and `GenericError`.
    const std::string& text() const { return text_; }
    /// The inner error of `ApplyConfigError`.
    const DisplayConfigError& config_error() const { return config_; }
    std::string_view name() const;
    std::string message() const;
    void debug_fmt(common::DebugFormatter& f) const;
    bool operator==(const DisplayEnumError&) const = default;

private:
    DisplayEnumError(Kind kind, std::string text, DisplayConfigError config)
        : kind_(kind), text_(std::move(text)), config_(config) {}
    Kind kind_;
    std::string text_;
    DisplayConfigError config_;
};

}  // namespace quorv_monitor
