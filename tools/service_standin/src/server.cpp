// The stand-in waits in real time: it is a server on its own threads, apart
// from the program's clock.

#include "tava_standin/server.hpp"

#include "pem.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>

namespace tava_standin {

// The stand-in computes digests and signatures with code of its own, not the
// validation client's, so a fault in the client's signing shows as a 401.

namespace {

// EVP_EncodeBlock writes 4 padded characters for each 3 input bytes. The buffer is sized
// 4*((n+2)/3) and trimmed to the count written; a 16-byte MD5 gives 24 characters and a 32-byte
// SHA-256 MAC gives 44.
std::string base64(const unsigned char* data, size_t n) {
    std::string out(4 * ((n + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
    out.resize(static_cast<size_t>(written));
    return out;
}

/// The request as it arrived: its head, a blank line and its body.
std::string echoed(const httplib::Request& req) {
    // The text is rebuilt from the parsed request, so headers appear in the order and spelling
    // httplib stored them, not byte for byte as sent.
    std::string text = req.method + " " + req.target + " " + req.version + "\r\n";
    for (const auto& [name, value] : req.headers) {
        text += name + ": " + value + "\r\n";
    }
    return text + "\r\n" + req.body;
}

// Served for GET / so that a connectivity check gets a 200 HTML page.
const char* kOriginPage =
    "<!DOCTYPE html><html><head><title>Service</title></head>"
    "<body>This service is up and running.</body></html>";

}  // namespace

std::string content_md5(std::string_view body) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // The digest length comes back through n (16 for MD5), and only that many bytes are encoded.
    EVP_Digest(body.data(), body.size(), digest, &n, EVP_md5(), nullptr);
    return base64(digest, n);
}

std::string hmac_sha256_base64(std::span<const uint8_t> key, std::string_view text) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // The key length is passed as given, and the 32-byte SHA-256 result is encoded to 44
    // characters.
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &n);
    return base64(mac, n);
}

// Handlers run on httplib's worker threads. The mutex guards behaviour, received, stored,
// next_report and stopping, and stopping_cv lets stop() wake handlers held silent or delayed.
struct Server::Impl {
    Config config;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable stopping_cv;
    bool stopping = false;
    Behaviour behaviour;
    std::vector<Received> received;
    std::vector<std::filesystem::path> stored;
    int next_report = 1;

    // Header names are lower-cased here so tests can look them up regardless of how the client
    // wrote them. keep then adds the copy to received under the lock.
    Received record(const httplib::Request& req) {
        Received r;
        r.method = req.method;
        r.path = req.path;
        for (const auto& [name, value] : req.headers) {
            std::string lower = name;
            for (auto& c : lower) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            r.headers.emplace(lower, value);
        }
        r.body = req.body;
        return r;
    }

    /// Applies the run's behaviour; true when it answered for the service.
    bool switched(const httplib::Request& req, httplib::Response& res) {
        // The behaviour is copied under the lock, so a concurrent set_behaviour affects only
        // requests that read it later.
        Behaviour b;
        {
            std::lock_guard g(mutex);
            b = behaviour;
        }
        // Waiting on stopping_cv instead of sleeping lets stop() end the wait at once. A silent
        // handler waits only for stop. A delayed one waits for the timeout or for stop, whichever
        // comes first, and then answers.
        if (b.silent || b.delay.count() > 0) {
            std::unique_lock lock(mutex);
            if (b.silent) {
                stopping_cv.wait(lock, [&] { return stopping; });
            } else {
                stopping_cv.wait_for(lock, b.delay, [&] { return stopping; });
            }
        }
        // A redirect wins when both a redirect and a status are set. With neither set, the caller
        // goes on to the service's own handling after any delay.
        if (b.redirect_to) {
            res.status = 307;
            res.set_header("Location", *b.redirect_to);
            keep(req, res, "");
            return true;
        }
        if (b.status) {
            res.status = *b.status;
            // With echo, the body is the received request as text/plain; otherwise the given body
            // is sent with a JSON content type, unchecked.
            res.set_content(b.echo ? echoed(req) : b.body,
                            b.echo ? "text/plain" : "application/json");
            keep(req, res, "");
            return true;
        }
        return false;
    }

    // Every answered request passes through here, so received holds one entry per answer, with its
    // status and any reason for refusal.
    void keep(const httplib::Request& req, const httplib::Response& res, std::string refusal) {
        Received r = record(req);
        r.status = res.status;
        r.refusal = std::move(refusal);
        std::lock_guard g(mutex);
        received.push_back(std::move(r));
    }

    // The refusal body carries success false and the reason as details; the same reason is kept in
    // the record.
    void refuse(const httplib::Request& req, httplib::Response& res, int status, std::string why) {
        res.status = status;
        res.set_content(nlohmann::json{{"success", false}, {"details", why}}.dump(),
                        "application/json");
        keep(req, res, std::move(why));
    }

    void reports(const httplib::Request& req, httplib::Response& res) {
        if (switched(req, res)) {
            return;
        }
        // The comparisons are exact: "application/json; charset=utf-8" or a missing header gets
        // 415. This check runs before the key check, so a bad type with a bad key gives 415, not
        // 401.
        if (req.get_header_value("Accept") != "application/json" ||
            req.get_header_value("Content-Type") != "application/json") {
            return refuse(req, res, 415, "expected JSON");
        }
        // Unlike refuse, this 401 carries no body.
        if (req.get_header_value("x-functions-key") != config.access_key) {
            res.status = 401;
            keep(req, res, "bad access key");
            return;
        }
        // Parsing is done without exceptions, so malformed JSON comes back discarded. Apart from
        // being an object with report_type, the report is not checked.
        auto doc = nlohmann::json::parse(req.body, nullptr, false);
        if (doc.is_discarded() || !doc.is_object() || !doc.contains("report_type")) {
            return refuse(req, res, 400, "not a report");
        }
        std::string id;
        {
            // Ids count up from 1 across all accepted reports, stored or not. Numbering and
            // writing share the lock, so concurrent reports get distinct files and stored keeps
            // the id order.
            std::lock_guard g(mutex);
            id = "report-" + std::to_string(next_report++);
            if (config.reports_dir) {
                auto path = *config.reports_dir / (id + ".json");
                std::ofstream out(path, std::ios::binary);
                out << req.body;
                stored.push_back(path);
            }
        }
        res.status = 200;
        // ordered_json keeps the keys in the order written: success, report_id, details.
        res.set_content(
            nlohmann::ordered_json{{"success", true}, {"report_id", id}, {"details", nullptr}}
                .dump(),
            "application/json");
        keep(req, res, "");
    }

    void validation(const httplib::Request& req, httplib::Response& res) {
        if (switched(req, res)) {
            return;
        }
        // A request with no Content-Type is signed as if it were application/json.
        const std::string content_type = req.has_header("Content-Type")
                                             ? req.get_header_value("Content-Type")
                                             : "application/json";
        const std::string md5 = content_md5(req.body);
        // The digest is checked before the signature, so a body changed in transit shows as an MD5
        // mismatch.
        if (req.get_header_value("Content-MD5") != md5) {
            return refuse(req, res, 401, "Content-MD5 does not match the body");
        }
        // Method, content type, MD5, path and Date are joined by commas, for example
        // "POST,application/json,<md5>,/api/v1/validation,<date>".
        const std::string canonical = req.method + "," + content_type + "," + md5 + "," + req.path +
                                      "," + req.get_header_value("Date");
        const std::string expected = "APIAuth-HMAC-SHA256 " + config.access_id + ":" +
                                     hmac_sha256_base64(config.signing_key, canonical);
        // A missing Date is refused even when Authorization would match a canonical text built
        // with an empty date.
        if (!req.has_header("Date") || req.get_header_value("Authorization") != expected) {
            return refuse(req, res, 401, "signature does not match");
        }
        auto doc = nlohmann::json::parse(req.body, nullptr, false);
        // Both keys must be present; a body that is not a JSON object fails contains and is
        // refused with 400.
        if (doc.is_discarded() || !doc.contains("computer") || !doc.contains("tava_device")) {
            return refuse(req, res, 400, "not a validation request");
        }
        res.status = 200;
        res.set_content(R"({"valid":true})", "application/json");
        keep(req, res, "");
    }
};

// The route handlers hold a plain pointer to the Impl, which outlives them because stop(), called
// from the destructor, joins the serving thread first.
std::expected<std::unique_ptr<Server>, std::string> Server::start(Config config) {
    auto impl = std::make_unique<Impl>();
    const auto pair = read_certificate_and_key(config.cert_pem, config.key_pem);
    if (!pair) {
        return std::unexpected("cannot read the server certificate or key");
    }
    impl->server = std::make_unique<httplib::SSLServer>(pair->cert.get(), pair->key.get());
    if (!impl->server->is_valid()) {
        return std::unexpected("cannot set up TLS");
    }
    impl->config = std::move(config);
    // Answers go out at once, not after the client's delayed acknowledgement.
    impl->server->set_tcp_nodelay(true);
    Impl* self = impl.get();
    impl->server->Post("/api/reports", [self](const httplib::Request& req, httplib::Response& res) {
        self->reports(req, res);
    });
    impl->server->Post("/api/v1/validation",
                       [self](const httplib::Request& req, httplib::Response& res) {
                           self->validation(req, res);
                       });
    impl->server->Get("/", [self](const httplib::Request& req, httplib::Response& res) {
        res.status = 200;
        res.set_content(kOriginPage, "text/html");
        self->keep(req, res, "");
    });
    int port = 0;
    // Port 0 binds any free port on the host; otherwise the given port is used. Either failure
    // leaves port at or below 0.
    if (self->config.port == 0) {
        port = impl->server->bind_to_any_port(self->config.host);
    } else if (impl->server->bind_to_port(self->config.host, self->config.port)) {
        port = self->config.port;
    }
    if (port <= 0) {
        return std::unexpected("cannot listen on " + self->config.host);
    }
    // listen_after_bind serves on the socket already bound and returns only when the server is
    // stopped.
    impl->thread = std::thread([self] { self->server->listen_after_bind(); });
    // stop() only ends a server that is already running: wait for it to run
    // (a few microseconds) so that a stop straight after the start is seen.
    while (!impl->server->is_running()) {
        std::this_thread::yield();
    }
    std::unique_ptr<Server> server(new Server(std::move(impl)));
    // The port is kept on the Server itself, since port() reads it inline.
    server->port_ = port;
    return server;
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Dropping a server stops it, which wakes waiting handlers and joins the thread.
Server::~Server() {
    stop();
}

std::string Server::base_url() const {
    // The host comes from the config, so the URL names the address actually bound.
    return "https://" + impl_->config.host + ":" + std::to_string(port_);
}

void Server::set_behaviour(Behaviour b) {
    std::lock_guard g(impl_->mutex);
    impl_->behaviour = std::move(b);
}

std::vector<Received> Server::received() const {
    std::lock_guard g(impl_->mutex);
    return impl_->received;
}

std::vector<std::filesystem::path> Server::stored_reports() const {
    std::lock_guard g(impl_->mutex);
    return impl_->stored;
}

// Handlers blocked in switched are woken before httplib is stopped. A silent one would otherwise
// keep its worker thread busy, and the join would wait on it.
void Server::stop() {
    {
        std::lock_guard g(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stopping_cv.notify_all();
    impl_->server->stop();
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

}  // namespace tava_standin
