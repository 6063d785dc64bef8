#pragma once
// For tests: the stand-in on a free loopback port with a certificate from a
// CA made for the test, and the deployment settings pointed at it (both
// services, the CA as the only root, short time-outs) for the rig's life.

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "tava_deployment/settings.hpp"
#include "tava_standin/server.hpp"
#include "tava_test_ca/authority.hpp"

namespace tava_standin {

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
