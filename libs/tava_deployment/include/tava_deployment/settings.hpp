#pragma once
// The deployment settings: where the services are, how the program proves
// itself to them, and which roots it trusts. One value, compiled into the
// program from the deployment file chosen when the build is configured;
// tests replace it in-process with a ScopedSettings.
//
// The two service keys are never stored whole: each is a masked block and a
// 32-byte constant, and `unmask` builds the key (block byte i XOR byte
// i mod 32 of the constant's SHA-256 digest) into a Secret that wipes its
// bytes when it goes.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tava_deployment {

/// One service: its HTTPS origin and how long a request may take.
struct ServiceEndpoint {
    /// Scheme and host (and port), no trailing slash.
    std::string base_url;
    std::chrono::milliseconds connect_timeout{15'000};
    std::chrono::milliseconds total_timeout{60'000};
};

struct MaskedKey {
    std::vector<uint8_t> block;
    std::array<uint8_t, 32> constant{};
};

struct Settings {
    ServiceEndpoint report_service;
    ServiceEndpoint validation_service;
    /// The device-validation service's access identifier (22 characters).
    std::string access_id;
    /// The report service's access key (56 bytes).
    MaskedKey report_key;
    /// The device-validation request-signing key (88 bytes).
    MaskedKey signing_key;
    std::string crash_dsn;
    /// The only roots the HTTPS client trusts, as PEM.
    std::string trusted_roots_pem;
};

/// The settings compiled into the program.
const Settings& compiled();
/// The settings in force (the compiled ones unless a test replaced them).
std::shared_ptr<const Settings> current();

/// Replaces the settings in force for its life.
class ScopedSettings {
public:
    explicit ScopedSettings(Settings settings);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

private:
    std::shared_ptr<const Settings> previous_;
};

/// Bytes that are wiped when they go; never copied.
class Secret {
public:
    explicit Secret(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    Secret(Secret&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
    Secret& operator=(Secret&&) = delete;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret();

    std::span<const uint8_t> bytes() const { return bytes_; }
    std::string_view text() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

private:
    std::vector<uint8_t> bytes_;
};

/// The key behind a masked block.
Secret unmask(const MaskedKey& key);

/// What stands in for a key in text that a server sent back.
inline constexpr std::string_view kRedacted = "[redacted]";

/// Replaces every occurrence of `secret` in `text` with kRedacted (an empty
/// secret changes nothing). The old bytes are wiped.
void redact(std::vector<uint8_t>& text, std::span<const uint8_t> secret);

/// Replaces every occurrence of either service key in `text`, an answer a
/// server sent back, before any of it is logged or kept: a service that
/// echoes the request would otherwise put the access key into the log (and
/// from there into the diagnostics archive).
void redact_keys(std::vector<uint8_t>& text, const Settings& settings);

/// Overwrites `bytes` with zeros in a way the compiler keeps.
void wipe(std::span<uint8_t> bytes);
void wipe(std::string& text);

}  // namespace tava_deployment
