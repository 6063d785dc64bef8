#pragma once
// The display library's errors.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/debug.hpp"
#include "common/variant.hpp"

namespace quorv_monitor {

/// Why SetDisplayConfig refused a configuration. Each kind is a record of
/// its own and the error is made from one of them, so `Unknown` cannot lack
/// its result.
class [[nodiscard]] DisplayConfigError {
public:
    struct InvalidParameter {
        static constexpr std::string_view kName = "InvalidParameter";
        bool operator==(const InvalidParameter&) const = default;
    };
    struct NotSupported {
        static constexpr std::string_view kName = "NotSupported";
        bool operator==(const NotSupported&) const = default;
    };
    struct AccessDenied {
        static constexpr std::string_view kName = "AccessDenied";
        bool operator==(const AccessDenied&) const = default;
    };
    struct BadConfiguration {
        static constexpr std::string_view kName = "BadConfiguration";
        bool operator==(const BadConfiguration&) const = default;
    };
    /// `code`: the Windows result.
    struct Unknown {
        static constexpr std::string_view kName = "Unknown";
        uint32_t code = 0;
        bool operator==(const Unknown&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant =
        std::variant<InvalidParameter, NotSupported, AccessDenied, BadConfiguration, Unknown>;
    enum class Kind : uint8_t {
        InvalidParameter = common::index_of<InvalidParameter, Variant>,
        NotSupported = common::index_of<NotSupported, Variant>,
        AccessDenied = common::index_of<AccessDenied, Variant>,
        BadConfiguration = common::index_of<BadConfiguration, Variant>,
        Unknown = common::index_of<Unknown, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    constexpr DisplayConfigError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    /// The error of a non-zero SetDisplayConfig result.
    static DisplayConfigError from_result(uint32_t result);

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    /// The Windows result of an `Unknown` error, 0 for the other kinds.
    uint32_t code() const {
        const auto* k = std::get_if<Unknown>(&variant_);
        return k ? k->code : 0;
    }
    std::string_view name() const;
    std::string message() const;
    void debug_fmt(common::DebugFormatter& f) const;
    bool operator==(const DisplayConfigError&) const = default;

private:
    Variant variant_;
};

/// Why listing the displays or changing their configuration failed. Each
/// kind is a record of its own and the error is made from one of them.
class [[nodiscard]] DisplayEnumError {
public:
    struct EnumerationFailure {
        static constexpr std::string_view kName = "EnumerationFailure";
        std::string text;
        bool operator==(const EnumerationFailure&) const = default;
    };
    struct OSNotSupported {
        static constexpr std::string_view kName = "OSNotSupported";
        bool operator==(const OSNotSupported&) const = default;
    };
    struct GenericError {
        static constexpr std::string_view kName = "GenericError";
        std::string text;
        bool operator==(const GenericError&) const = default;
    };
    struct ApplyConfigError {
        static constexpr std::string_view kName = "ApplyConfigError";
        DisplayConfigError error;
        bool operator==(const ApplyConfigError&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant =
        std::variant<EnumerationFailure, OSNotSupported, GenericError, ApplyConfigError>;
    enum class Kind : uint8_t {
        EnumerationFailure = common::index_of<EnumerationFailure, Variant>,
        OSNotSupported = common::index_of<OSNotSupported, Variant>,
        GenericError = common::index_of<GenericError, Variant>,
        ApplyConfigError = common::index_of<ApplyConfigError, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    DisplayEnumError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    static DisplayEnumError enumeration_failure(std::string text) {
        return EnumerationFailure{std::move(text)};
    }
    static DisplayEnumError os_not_supported() { return OSNotSupported{}; }
    static DisplayEnumError generic_error(std::string text) {
        return GenericError{std::move(text)};
    }
    static DisplayEnumError apply_config_error(DisplayConfigError e) {
        return ApplyConfigError{std::move(e)};
    }

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    /// The text of `EnumerationFailure` and `GenericError`, empty for the
    /// other kinds.
    const std::string& text() const;
    /// The inner error of `ApplyConfigError`, null for the other kinds.
    const DisplayConfigError* config_error() const {
        const auto* k = std::get_if<ApplyConfigError>(&variant_);
        return k ? &k->error : nullptr;
    }
    std::string_view name() const;
    std::string message() const;
    void debug_fmt(common::DebugFormatter& f) const;
    bool operator==(const DisplayEnumError&) const = default;

private:
    Variant variant_;
};

}  // namespace quorv_monitor
