#pragma once
// The client of the device-validation service: one signed JSON request per
// unit; an accepted request proves the unit genuine.
//
// The request carries Accept, Content-Type, Date, Content-MD5 and
// Authorization, in this order. Authorization is
// "APIAuth-HMAC-SHA256 <access id>:<signature>", the signature being the
// Base64 HMAC-SHA256, under the request-signing key, of
// "<method>,<content type>,<content MD5>,<path>,<date>".

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/debug.hpp"
#include "common/io_error.hpp"
#include "common/variant.hpp"
#include "https_client/client.hpp"

namespace tava_genuine::brume {

/// The JSON writer's error.
struct JsonError {
    std::string message;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_tuple("Error").field(message).finish();
    }
};

class BrumeError {
public:
    struct JsonError {
        static constexpr std::string_view kName = "JsonError";
        brume::JsonError error;
    };
    struct ErrorFetchingComputerInfo {
        static constexpr std::string_view kName = "ErrorFetchingComputerInfo";
    };
    /// The service refused the unit (an answer of 300 to 499).
    struct InvalidTava {
        static constexpr std::string_view kName = "InvalidTava";
    };
    /// The service failed (an answer of 500 or more).
    struct ServiceError {
        static constexpr std::string_view kName = "ServiceError";
    };
    /// The service could not be reached or the exchange broke off.
    struct RequestError {
        static constexpr std::string_view kName = "RequestError";
        https_client::HttpError error;
    };
    struct IoError {
        static constexpr std::string_view kName = "IoError";
        common::IoError error;
    };
    using Variant = std::variant<JsonError, ErrorFetchingComputerInfo, InvalidTava, ServiceError,
                                 RequestError, IoError>;

    template <common::AlternativeOf<Variant> V>
    BrumeError(V&& kind) : value_(std::forward<V>(kind)) {}  // NOLINT: implicit

    const Variant& value() const { return value_; }
    template <class K>
    bool is() const {
        return std::holds_alternative<K>(value_);
    }
    std::string_view name() const;
    /// "Tava reported invalid from server", ...
    std::string message() const;
    void debug_fmt(common::DebugFormatter& f) const;

private:
    Variant value_;
};

struct ComputerParameters {
    std::string hardware_uuid;
    std::string mac_address;
    std::string serial_number;

    /// "N/A", the MAC address of the first adapter with a non-zero one
    /// (0A:1B:2C:3D:4E:5F), "TBD"; ErrorFetchingComputerInfo when there is
    /// none or the adapters cannot be listed.
    [[nodiscard]] static std::expected<ComputerParameters, BrumeError> gather();

    bool operator==(const ComputerParameters&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("ComputerParameters")
            .field("hardware_uuid", hardware_uuid)
            .field("mac_address", mac_address)
            .field("serial_number", serial_number)
            .finish();
    }
};

struct TavaParameters {
    std::string hardware_id;
    std::optional<std::string> receipt;

    bool operator==(const TavaParameters&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("TavaParameters")
            .field("hardware_id", hardware_id)
            .field("receipt", receipt)
            .finish();
    }
};

struct Parameters {
    ComputerParameters computer;
    TavaParameters tava_device;

    bool operator==(const Parameters&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("Parameters")
            .field("computer", computer)
            .field("tava_device", tava_device)
            .finish();
    }
};

/// The request body: compact JSON, keys in field order.
[[nodiscard]] std::expected<std::string, BrumeError> request_body(const Parameters& parameters);

/// Sends the signed request and waits for the answer: success for a 2xx
/// answer; InvalidTava, ServiceError or RequestError otherwise.
[[nodiscard]] std::expected<void, BrumeError> validate(Parameters&& parameters);

// ---- the signature's parts ---------------------------------------------------------

/// "Fri, 08 Oct 2021 14:03:27 GMT", in English whatever the locale.
std::string http_date(std::chrono::system_clock::time_point t);
/// The path of an https URL ("/" when it has none or does not parse).
std::string url_path(std::string_view url);
/// Base64 of the body's MD5 digest (24 characters).
std::string content_md5(std::span<const uint8_t> body);

struct Signature {
    std::string canonical;
    std::string authorization;
};
/// The canonical string and the Authorization value.
Signature sign(std::string_view method, std::string_view content_type, std::string_view content_md5,
               std::string_view path, std::string_view date, std::span<const uint8_t> key,
               std::string_view access_id);

}  // namespace tava_genuine::brume
