#pragma once
// A loopback stand-in of the report service and the device-validation
// service, in one small HTTPS server:
// - POST /api/reports checks the Accept and Content-Type headers and the
//   access key, stores the report (a JSON object) as a file and answers as
//   the service does ({"success":true,"report_id":..,"details":null});
// - POST /api/v1/validation recomputes the Content-MD5 and the HMAC-SHA256
//   signature from what it received and answers 200 or 401;
// - GET / answers as the real origin does, for the internet check.
// What it answers can be switched for a run (status, body, delay, silence,
// a redirect, the request echoed). It records every request it received.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tava_standin {

/// How the two service paths answer for now.
struct Behaviour {
    /// Answer with this status (and `body`) instead of the service's own.
    std::optional<int> status;
    std::string body;
    /// Wait this long before answering.
    std::chrono::milliseconds delay{0};
    /// Never answer (until the server stops).
    bool silent = false;
    /// Answer 307 with this Location.
    std::optional<std::string> redirect_to;
    /// With `status`: the body is the request as it arrived, head and body
    /// (as a careless service's error page shows it).
    bool echo = false;

    static Behaviour answer(int status, std::string body) {
        Behaviour b;
        b.status = status;
        b.body = std::move(body);
        return b;
    }
    static Behaviour silence() {
        Behaviour b;
        b.silent = true;
        return b;
    }
    static Behaviour redirect(std::string location) {
        Behaviour b;
        b.redirect_to = std::move(location);
        return b;
    }
    static Behaviour echo_request(int status) {
        Behaviour b;
        b.status = status;
        b.echo = true;
        return b;
    }
    static Behaviour late(std::chrono::milliseconds delay) {
        Behaviour b;
        b.delay = delay;
        return b;
    }
};

struct Config {
    std::string cert_pem;
    std::string key_pem;
    std::string host = "127.0.0.1";
    /// 0: any free port.
    int port = 0;
    /// Where reports are stored; none: they are not stored.
    std::optional<std::filesystem::path> reports_dir;
    std::string access_key;
    std::string access_id;
    std::vector<uint8_t> signing_key;
};

struct Received {
    std::string method;
    std::string path;
    /// Header names in lower case.
    std::multimap<std::string, std::string> headers;
    std::string body;
    int status = 0;
    /// Why a request was refused ("" when it was accepted).
    std::string refusal;
};

class Server {
public:
    /// Starts serving on its own thread; an error text when it cannot.
    [[nodiscard]] static std::expected<std::unique_ptr<Server>, std::string> start(Config config);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const { return port_; }
    /// "https://127.0.0.1:<port>".
    std::string base_url() const;

    void set_behaviour(Behaviour b);
    std::vector<Received> received() const;
    /// The stored report files, in the order they were stored.
    std::vector<std::filesystem::path> stored_reports() const;
    void stop();

    struct Impl;

private:
    explicit Server(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

/// Base64 (standard alphabet, padded) of the MD5 digest of `body`.
std::string content_md5(std::string_view body);
/// Base64 of HMAC-SHA256 of `text` under `key`.
std::string hmac_sha256_base64(std::span<const uint8_t> key, std::string_view text);

}  // namespace tava_standin
