/*
 * Builds, signs and sends the validation request for one unit and turns the service's answer into
 * a BrumeError or success. validate serializes Parameters with request_body and fills a POST from
 * one read of the deployment settings. It then derives the body's Content-MD5, the HTTP date and,
 * with the unmasked signing key, the Authorization value through sign, and appends those three
 * headers after Accept and Content-Type. Keys are redacted from the response body before any log
 * line reads it, and the status picks success, InvalidTava or ServiceError.
 * ComputerParameters::gather takes its MAC address from read_mac_address.
 */
#include "tava_genuine/brume.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <ctime>
#include <exception>
#include <vector>

#include "common/clock.hpp"
#include "platform/iphlpapi.hpp"
#include "quorv_logger/log.hpp"
#include "tava_deployment/settings.hpp"

namespace tava_genuine::brume {

namespace {

constexpr std::string_view kLogTarget = "tava_genuine::brume";

// Sizes the text at 4 characters per started 3-byte group: a 16-byte MD5 digest gives 4*6 = 24 and
// a 32-byte HMAC gives 4*11 = 44. The resize keeps only the count EVP_EncodeBlock reports, which
// excludes its terminating NUL.
std::string base64(const unsigned char* data, size_t n) {
    std::string out(4 * ((n + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
    out.resize(static_cast<size_t>(written));
    return out;
}

/// The first adapter's address, in listing order, whose six bytes are not
/// all zero.
std::optional<std::array<uint8_t, 6>> read_mac_address() {
    using namespace platform;
    // Holding uint64_t elements keeps the adapter structures 8-byte aligned; 15*1024/8 = 1920
    // elements.
    std::vector<uint64_t> buffer(15 * 1024 / 8);  // 15 KB, grown when the list needs more
    const ULONG flags = kGaaFlagSkipAnycast | kGaaFlagSkipMulticast | kGaaFlagSkipDnsServer;
    // Makes at most four calls. When every call reports overflow, the loop ends and the final
    // return gives nullopt.
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto size = static_cast<ULONG>(buffer.size() * sizeof(uint64_t));
        auto* first = reinterpret_cast<IP_ADAPTER_ADDRESSES_LH*>(buffer.data());
        const ULONG rc = GetAdaptersAddresses(kAfUnspec, flags, nullptr, first, &size);
        if (rc == kErrorBufferOverflow) {
            // Rounds the byte size the call reported up to whole elements, e.g. 20001 bytes
            // becomes 2501 elements, then retries with the larger buffer.
            buffer.resize((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
            continue;
        }
        if (rc != kErrorSuccess) {
            return std::nullopt;
        }
        // Walks the list in the order the call returned it. Only the first six bytes of each
        // PhysicalAddress are read, and an address of six zero bytes is passed over.
        for (auto* a = first; a != nullptr; a = a->Next) {
            std::array<uint8_t, 6> bytes{};
            std::copy_n(a->PhysicalAddress, 6, bytes.begin());
            for (uint8_t b : bytes) {
                if (b != 0) {
                    return bytes;
                }
            }
        }
        // The query succeeded but no adapter had a non-zero address, which includes an empty list.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// ---- errors -------------------------------------------------------------------------

std::string_view BrumeError::name() const {
    return common::kind_name(value_);
}

std::string BrumeError::message() const {
    // Gives one fixed text per alternative. Only JsonError and IoError add their inner error;
    // RequestError's HttpError appears only in debug_fmt and in validate's log line. The final
    // branch can only be IoError, the variant's last remaining alternative.
    return std::visit(
        [](const auto& k) -> std::string {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, JsonError>) {
                return "Error serializing to json: " + common::debug_string(k.error);
            } else if constexpr (std::is_same_v<K, ErrorFetchingComputerInfo>) {
                return "EFailed to fetch computer info";
            } else if constexpr (std::is_same_v<K, InvalidTava>) {
                return "Tava reported invalid from server";
            } else if constexpr (std::is_same_v<K, ServiceError>) {
                return "Error communicating with Brume API service";
            } else if constexpr (std::is_same_v<K, RequestError>) {
                return "Error communicating with Brume API";
            } else {
                return "IoError: " + k.error.message();
            }
        },
        value_);
}

void BrumeError::debug_fmt(common::DebugFormatter& f) const {
    // The tuple is named after the alternative. Only the three alternatives that carry an error
    // get a field, so the others print as the bare name, e.g. "ErrorFetchingComputerInfo".
    auto t = f.debug_tuple(name());
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, JsonError> || std::is_same_v<K, RequestError> ||
                          std::is_same_v<K, IoError>) {
                t.field(k.error);
            }
        },
        value_);
    t.finish();
}

// ---- parameters -------------------------------------------------------------------------

std::expected<ComputerParameters, BrumeError> ComputerParameters::gather() {
    // Fails only when no MAC address is found; hardware_uuid and serial_number are always "N/A"
    // and "TBD".
    auto mac = read_mac_address();
    if (!mac) {
        return std::unexpected(BrumeError::ErrorFetchingComputerInfo{});
    }
    const auto& m = *mac;
    // Formats each byte as two uppercase hex digits joined by colons:
    // 0x0A,0x1B,0x2C,0x3D,0x4E,0x5F gives "0A:1B:2C:3D:4E:5F".
    return ComputerParameters{"N/A",
                              fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", m[0], m[1],
                                          m[2], m[3], m[4], m[5]),
                              "TBD"};
}

// ordered_json keeps insertion order, so the keys come out in field order, and dump() without an
// indent gives compact text; the MD5 and the signature both depend on these exact bytes. Any
// exception from the JSON library, such as invalid UTF-8 in a string during dump, becomes
// JsonError carrying its what().
[[nodiscard]] std::expected<std::string, BrumeError> request_body(const Parameters& p) {
    try {
        nlohmann::ordered_json computer = nlohmann::ordered_json::object();
        computer["hardware_uuid"] = p.computer.hardware_uuid;
        computer["mac_address"] = p.computer.mac_address;
        computer["serial_number"] = p.computer.serial_number;
        nlohmann::ordered_json tava = nlohmann::ordered_json::object();
        tava["hardware_id"] = p.tava_device.hardware_id;
        // An absent receipt becomes JSON null, while an empty one stays "".
        tava["receipt"] = p.tava_device.receipt ? nlohmann::ordered_json(*p.tava_device.receipt)
                                                : nlohmann::ordered_json(nullptr);
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["computer"] = std::move(computer);
        body["tava_device"] = std::move(tava);
        return body.dump();
    } catch (const std::exception& e) {
        return std::unexpected(BrumeError::JsonError{{e.what()}});
    }
}

// ---- the signature -------------------------------------------------------------------

std::string http_date(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // Fixed English tables keep the text independent of the process locale.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Floors to whole seconds, so 14:03:27.900 prints as 14:03:27. floor also rounds times before
    // the epoch down, keeping the day and the time of day consistent.
    const auto secs = floor<seconds>(t);
    const auto day = floor<days>(secs);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> time{secs - day};
    const weekday wd{day};
    // c_encoding numbers Sunday as 0, matching kDays, and months count from 1, hence the minus
    // one.
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[wd.c_encoding()],
                       static_cast<unsigned>(ymd.day()),
                       kMonths[static_cast<unsigned>(ymd.month()) - 1],
                       static_cast<int>(ymd.year()), time.hours().count(), time.minutes().count(),
                       time.seconds().count());
}

std::string url_path(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0) {
        return "/";
    }
    std::string_view rest = url.substr(scheme + 3);
    const auto slash = rest.find_first_of("/?#");
    if (slash == std::string_view::npos || rest[slash] != '/') {
        return "/";
    }
    std::string_view path = rest.substr(slash);
    return std::string(path.substr(0, path.find_first_of("?#")));
}

std::string content_md5(std::span<const uint8_t> body) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // n receives the digest length, which is 16 for MD5, and so encodes to 24 characters ending in
    // "==".
    EVP_Digest(body.data(), body.size(), digest, &n, EVP_md5(), nullptr);
    return base64(digest, n);
}

Signature sign(std::string_view method, std::string_view content_type, std::string_view content_md5,
               std::string_view path, std::string_view date, std::span<const uint8_t> key,
               std::string_view access_id) {
    Signature s;
    // The parts are joined by commas with no escaping, so the comma inside the date stays as is. A
    // signature matches only a canonical string rebuilt byte for byte the same way.
    s.canonical = fmt::format("{},{},{},{},{}", method, content_type, content_md5, path, date);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(s.canonical.data()), s.canonical.size(), mac, &n);
    s.authorization = fmt::format("APIAuth-HMAC-SHA256 {}:{}", access_id, base64(mac, n));
    // The whole stack buffer goes to wipe only after the Base64 text has been built from it.
    tava_deployment::wipe(std::span<uint8_t>(mac, sizeof mac));
    return s;
}

// ---- the request -------------------------------------------------------------------------

[[nodiscard]] std::expected<void, BrumeError> validate(Parameters&& parameters) {
    // Consumes the caller's Parameters into a local const.
    const Parameters p = std::move(parameters);
    auto body = request_body(p);
    if (!body) {
        return std::unexpected(std::move(body.error()));
    }
    // Read once, so the URL, timeouts, roots, key and access id all come from the same call.
    const auto settings = tava_deployment::current();
    https_client::Request request;
    request.method = https_client::Method::Post;
    request.url = settings->validation_service.base_url + "/api/v1/validation";
    // Reserves room for the five headers. Accept and Content-Type go in now; Date, Content-MD5 and
    // Authorization are appended after signing, which fixes the order on the wire.
    request.headers.reserve(5);
    request.headers.push_back({"Accept", "application/json"});
    request.headers.push_back({"Content-Type", "application/json"});
    request.body.assign(body->begin(), body->end());
    request.connect_timeout = settings->validation_service.connect_timeout;
    request.total_timeout = settings->validation_service.total_timeout;
    request.trusted_roots_pem = settings->trusted_roots_pem;

    const std::string* type = request.header("Content-Type");
    // Reading Content-Type back from the header list makes the signed type exactly the type that
    // is sent.
    const std::string content_type = type != nullptr ? *type : "application/json";
    // Hashes the exact bytes placed in request.body, so the header describes what is sent.
    const std::string md5 = content_md5(request.body);
    // The one date string feeds both the signature and the Date header; the clock comes from
    // common::clock(), which the tests replace with a virtual one.
    const std::string date = http_date(common::clock()->system_now());
    Signature signature;
    {
        tava_deployment::Secret key = tava_deployment::unmask(settings->signing_key);
        signature = sign("POST", content_type, md5, url_path(request.url), date, key.bytes(),
                         settings->access_id);
    }
    request.headers.push_back({"Date", date});
    request.headers.push_back({"Content-MD5", md5});
    request.headers.push_back({"Authorization", std::move(signature.authorization)});

    auto response = https_client::send(request);
    // Whatever the server sends back may be logged or kept: no key in it.
    if (response && response->body) {
        // Redaction happens before either log line below formats the body.
        tava_deployment::redact_keys(*response->body, *settings);
    }
    // Transport failures such as a refused connection or a timeout become RequestError, never
    // InvalidTava.
    if (!response) {
        LOG_ERROR("Error validating tava: {}", response.error().message());
        return std::unexpected(BrumeError::RequestError{std::move(response.error())});
    }
    const long status = response->status;
    // Only 200 to 299 validate the unit. At 500 or more the answer is ServiceError; every other
    // status, including those below 200 and redirects such as 302, is InvalidTava.
    if (status >= 200 && status < 300) {
        LOG_TRACE("Valid tava: {}", response->read_outcome_debug());
        return {};
    }
    LOG_ERROR("Error validating tava: {} {}", status, response->read_outcome_debug());
    if (status >= 500) {
        return std::unexpected(BrumeError::ServiceError{});
    }
    return std::unexpected(BrumeError::InvalidTava{});
}

}  // namespace tava_genuine::brume
