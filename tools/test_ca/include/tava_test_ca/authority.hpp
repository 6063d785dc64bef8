#pragma once
// A certificate authority made on the spot, for the loopback HTTPS services
// of tests and of a development build: a self-signed CA and server
// certificates it issues, all as PEM text. Nothing made here is ever
// committed (certificates expire).

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tava_test_ca {

/// A certificate and its private key, as PEM.
struct Issued {
    std::string cert_pem;
    std::string key_pem;
};

/// Names a server certificate is good for.
struct ServerNames {
    std::vector<std::string> dns;  // "localhost"
    std::vector<std::string> ip;   // "127.0.0.1"
};

class Authority {
public:
    /// A fresh CA (P-256 key) named `common_name`, valid from an hour ago
    /// for `lifetime`.
    static Authority make(const std::string& common_name,
                          std::chrono::hours lifetime = std::chrono::hours(24));
    /// The CA read back from its PEM certificate and key.
    static Authority load(const Issued& pem);

    Authority(Authority&&) noexcept;
    Authority& operator=(Authority&&) noexcept;
    ~Authority();

    const std::string& cert_pem() const { return pem_.cert_pem; }
    const Issued& pem() const { return pem_; }

    /// A server certificate for `names` (the first DNS name, else the first
    /// address, is its common name), signed by this CA.
    Issued issue_server(const ServerNames& names,
                        std::chrono::hours lifetime = std::chrono::hours(24)) const;

private:
    struct State;
    explicit Authority(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    Issued pem_;
};

/// The names of a loopback service: localhost, 127.0.0.1 and ::1.
ServerNames loopback_names();

}  // namespace tava_test_ca
