#pragma once
// For tests: the stand-in on a free loopback port with a certificate from a
// CA made for the test, and the deployment settings pointed at it (both
// services, the CA as the only root, short time-outs) for the rig's life.

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tava_deployment/settings.hpp"
#include "tava_standin/server.hpp"
#include "tava_test_ca/authority.hpp"

namespace tava_standin {

/// A masked block and constant that unmask to `key`: for tests that need
/// keys of their own in the settings.
inline tava_deployment::MaskedKey mask_key(std::string_view key) {
    tava_deployment::MaskedKey masked;
    for (size_t i = 0; i < masked.constant.size(); ++i) {
        masked.constant[i] = static_cast<uint8_t>(0xA5 ^ i);
    }
    // Unmasking zeros gives the pad itself.
    const auto pad = tava_deployment::unmask(
        tava_deployment::MaskedKey{std::vector<uint8_t>(key.size()), masked.constant});
    masked.block.resize(key.size());
    for (size_t i = 0; i < key.size(); ++i) {
        masked.block[i] = static_cast<uint8_t>(key[i]) ^ pad.bytes()[i];
    }
    return masked;
}

/// For tests that look for the keys in what the program logs or keeps: for
/// its life, the settings in force hold two printable keys of their own, which
/// a log line would show as they are. (The stand-in still checks the keys it
/// was started with; a switched answer does not look at them.)
class ScopedPrintableKeys {
public:
    static constexpr std::string_view kAccessKey =
        "TestAccessKey-0123456789-abcdefghijklmnopqrstuvwxyz-ABCD";
    static constexpr std::string_view kSigningKey =
        "TestSigningKey+0123456789+abcdefghijklmnopqrstuvwxyz+ABCDEFGHIJKLMNOPQRSTUVWXYZ+01234567";

    ScopedPrintableKeys() : guard_(with_keys(*tava_deployment::current())) {}

private:
    static tava_deployment::Settings with_keys(tava_deployment::Settings s) {
        s.report_key = mask_key(kAccessKey);
        s.signing_key = mask_key(kSigningKey);
        return s;
    }
    tava_deployment::ScopedSettings guard_;
};

class LoopbackServices {
public:
    explicit LoopbackServices(
        std::chrono::milliseconds total_timeout = std::chrono::milliseconds(3000),
        const tava_test_ca::ServerNames& names = tava_test_ca::loopback_names(),
        std::optional<std::filesystem::path> reports_dir = std::nullopt)
        : ca_(tava_test_ca::Authority::make("Tava test CA")), reports_dir_(std::move(reports_dir)) {
        const auto& compiled = tava_deployment::compiled();
        Config config;
        auto issued = ca_.issue_server(names);
        config.cert_pem = issued.cert_pem;
        config.key_pem = issued.key_pem;
        {
            auto access = tava_deployment::unmask(compiled.report_key);
            config.access_key = std::string(access.text());
            auto signing = tava_deployment::unmask(compiled.signing_key);
            config.signing_key.assign(signing.bytes().begin(), signing.bytes().end());
        }
        config.access_id = compiled.access_id;
        config.reports_dir = reports_dir_;
        auto started = Server::start(std::move(config));
        if (!started) {
            throw std::runtime_error("stand-in: " + started.error());
        }
        server_ = std::move(*started);
        tava_deployment::Settings s = compiled;
        for (auto* e : {&s.report_service, &s.validation_service}) {
            e->base_url = server_->base_url();
            e->connect_timeout = std::chrono::milliseconds(1000);
            e->total_timeout = total_timeout;
        }
        s.trusted_roots_pem = ca_.cert_pem();
        settings_.emplace(std::move(s));
    }

    Server* operator->() const { return server_.get(); }
    Server& server() const { return *server_; }
    const tava_test_ca::Authority& ca() const { return ca_; }

private:
    tava_test_ca::Authority ca_;
    std::optional<std::filesystem::path> reports_dir_;
    std::unique_ptr<Server> server_;
    std::optional<tava_deployment::ScopedSettings> settings_;
};

}  // namespace tava_standin
