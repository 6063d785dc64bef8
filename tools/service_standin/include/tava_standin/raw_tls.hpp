#pragma once
// For tests: a TLS server on loopback that answers every request with
// whatever bytes the test gives it (a status line no HTTP server would write,
// an answer that echoes the request), optionally speaking only old TLS
// versions, the way a misconfigured or hostile server would. One connection
// at a time, on its own thread.
//
// And, for the process that talks to such a server: OpenSSL's defaults
// loosened the way a weak system configuration loosens them, so that what a
// client refuses then, it refuses of its own accord.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tava_standin {

/// The highest TLS version a raw server speaks.
enum class TlsCeiling { Tls1_0, Tls1_1, Tls1_2, Tls1_3 };

struct RawTlsConfig {
    std::string cert_pem;
    std::string key_pem;
    /// Below 1.2 the server also drops OpenSSL's security level to 0, which
    /// the old versions need.
    TlsCeiling ceiling = TlsCeiling::Tls1_3;
    /// The bytes sent back for a request (its head and body as received).
    std::function<std::string(std::string_view request)> answer;
};

class RawTlsServer {
public:
    /// Listens on a free loopback port; an error text when it cannot.
    [[nodiscard]] static std::expected<std::unique_ptr<RawTlsServer>, std::string> start(
        RawTlsConfig config);
    ~RawTlsServer();
    RawTlsServer(const RawTlsServer&) = delete;
    RawTlsServer& operator=(const RawTlsServer&) = delete;

    int port() const;
    /// "https://127.0.0.1:<port>".
    std::string base_url() const;
    /// Every request that arrived over a completed handshake, whole.
    std::vector<std::string> received() const;
    /// How many handshakes failed.
    int failed_handshakes() const;

    struct Impl;

private:
    explicit RawTlsServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

/// For the rest of the process, OpenSSL's defaults for every new TLS
/// context allow TLS 1.0 and 1.1 and security level 0, as a weakened
/// system-wide OpenSSL configuration would. Call it before the TLS contexts
/// it should affect are made.
void loosen_process_tls_defaults();

}  // namespace tava_standin
