#pragma once
// The one HTTPS client of the program (report upload, device validation,
// the internet check). Every request is made on a fresh connection and:
// - goes to an https URL only, and never follows a redirect (a 3xx answer is
//   the final answer), so the key and signature go to no other host;
// - speaks TLS 1.2 or later, whatever the system's OpenSSL policy allows;
// - trusts only the roots it is given (PEM), with the system's CA folder and
//   bundle switched off, and verifies the peer and the host name;
// - is bounded in time: the connection and the whole exchange have their own
//   time-outs;
// - reads at most kMaxBodyBytes of the answer.
// Nothing here logs, and no header value ever reaches an error text.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/debug.hpp"
#include "common/io_error.hpp"

namespace https_client {

inline constexpr size_t kMaxBodyBytes = 1 << 20;
/// The most of an answer's body that a log line or an error text shows.
inline constexpr size_t kLoggedBodyBytes = 4096;

enum class Method { Get, Post };

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    Method method = Method::Get;
    std::string url;
    /// Sent in this order.
    std::vector<Header> headers;
    std::vector<uint8_t> body;
    std::chrono::milliseconds connect_timeout{15'000};
    std::chrono::milliseconds total_timeout{60'000};
    /// The roots the server's certificate must chain to.
    std::string trusted_roots_pem;

    Request() = default;
    Request(Request&&) = default;
    Request& operator=(Request&&) = default;
    Request(const Request&) = default;
    Request& operator=(const Request&) = default;
    /// Header values may hold keys: they are wiped.
    ~Request();

    /// The value of the first header of this name (ASCII case ignored).
    const std::string* header(std::string_view name) const;
};

/// An answer: its final status and its body, or why the body could not be
/// read whole (the exchange broke off, or the body is over kMaxBodyBytes).
struct Response {
    long status = 0;
    std::expected<std::vector<uint8_t>, common::IoError> body;

    /// `Ok("<body as text>")` or `Err(<the I/O error's debug form>)`, the
    /// body cut to kLoggedBodyBytes.
    std::string read_outcome_debug() const;
};

class HttpError {
public:
    enum class Kind {
        /// Not an https URL, or one that does not parse.
        InvalidUrl,
        Resolve,
        Connect,
        Tls,
        Timeout,
        /// The exchange broke off before an answer's status arrived, or the
        /// answer is not HTTP (a malformed status line).
        Exchange,
    };
    HttpError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind() const { return kind_; }
    /// The client's error text ("Failed to connect to 127.0.0.1 port 9:
    /// Connection refused").
    const std::string& message() const { return text_; }
    std::string_view name() const;
    void debug_fmt(common::DebugFormatter& f) const;
    bool operator==(const HttpError&) const = default;

private:
    Kind kind_;
    std::string text_;
};

/// Sends the request and waits for the answer.
[[nodiscard]] std::expected<Response, HttpError> send(const Request& request);

/// For tests: sees every request just before it is sent (on the sending
/// thread) while it lives.
class ScopedRequestObserver {
public:
    explicit ScopedRequestObserver(std::function<void(const Request&)> observer);
    ~ScopedRequestObserver();
    ScopedRequestObserver(const ScopedRequestObserver&) = delete;
    ScopedRequestObserver& operator=(const ScopedRequestObserver&) = delete;

private:
    std::shared_ptr<std::function<void(const Request&)>> previous_;
};

}  // namespace https_client
