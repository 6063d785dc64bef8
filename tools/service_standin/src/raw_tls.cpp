// The raw server waits in real time on its own thread, apart from the
// program's clock.

#include "tava_standin/raw_tls.hpp"

#include "pem.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/conf.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>

namespace tava_standin {

namespace {

// Gives the OpenSSL constant used as the context's highest protocol version; Tls1_3 breaks out of
// the switch and reaches the final return.
int openssl_version(TlsCeiling ceiling) {
    switch (ceiling) {
        case TlsCeiling::Tls1_0:
            return TLS1_VERSION;
        case TlsCeiling::Tls1_1:
            return TLS1_1_VERSION;
        case TlsCeiling::Tls1_2:
            return TLS1_2_VERSION;
        case TlsCeiling::Tls1_3:
            break;
    }
    return TLS1_3_VERSION;
}

/// The length a request's head announces for its body (0 when none).
size_t content_length(std::string_view head) {
    // A lower-cased copy lets the header name match whatever capitalisation the client used.
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The leading CRLF ties the match to the start of a header line. The head passed in still
    // begins with the request line, so even the first header is preceded by CRLF, while a name
    // such as "x-content-length:" is not matched.
    const std::string_view name = "\r\ncontent-length:";
    const auto at = lower.find(name);
    if (at == std::string::npos) {
        return 0;
    }
    size_t n = 0;
    // Blanks are skipped wherever they fall, and the first other non-digit ends the number. So
    // "Content-Length:  42\r\n" gives 42, and a header with no digits gives 0.
    for (size_t i = at + name.size(); i < lower.size(); ++i) {
        const char c = lower[i];
        if (c == ' ' || c == '\t') {
            continue;
        }
        if (c < '0' || c > '9') {
            break;
        }
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    return n;
}

}  // namespace

// State shared by the public accessors and the serving thread. The mutex guards received and
// failed_handshakes; stopping is atomic because the destructor sets it without the lock.
struct RawTlsServer::Impl {
    RawTlsConfig config;
    SSL_CTX* ctx = nullptr;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<std::string> received;
    int failed_handshakes = 0;

    // The order matters. stopping is set first so that the woken accept returns instead of
    // retrying, and shutdown is what wakes it. The join comes before close so the thread never
    // touches a closed descriptor. The context is freed last because converse uses it.
    ~Impl() {
        stopping = true;
        if (listener >= 0) {
            ::shutdown(listener, SHUT_RDWR);  // wakes the accept
        }
        if (thread.joinable()) {
            thread.join();
        }
        if (listener >= 0) {
            ::close(listener);
        }
        SSL_CTX_free(ctx);
    }

    // Connections are served one after another on this thread. A failed accept is retried unless
    // the server is stopping.
    void serve() {
        while (!stopping) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) {
                if (stopping) {
                    return;
                }
                continue;
            }
            // A connection accepted just as stopping began is closed without a handshake.
            if (!stopping) {
                converse(fd);
            }
            ::close(fd);
        }
    }

    /// One connection: the handshake, one request, the answer.
    void converse(int fd) {
        timeval limit{5, 0};  // a client that stops talking does not hold the server
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // Each connection gets its own SSL object, which takes the context's certificate, key and
        // version limits.
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        // A refused handshake, for example one with a client that will not use the offered
        // versions, is counted, and no request is recorded for it.
        if (SSL_accept(ssl) != 1) {
            ERR_clear_error();
            std::lock_guard g(mutex);
            ++failed_handshakes;
            SSL_free(ssl);
            return;
        }
        std::string request;
        size_t wanted = std::string::npos;
        char buffer[4096];
        // Reads until the blank line that ends the head, then until the announced body is also in.
        // For example, with "\r\n\r\n" found at index 100 and a Content-Length of 20, wanted is
        // 124. A peer that closes, fails or stays quiet past the 5 s limit ends the loop with
        // whatever has arrived.
        while (wanted == std::string::npos || request.size() < wanted) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            request.append(buffer, static_cast<size_t>(n));
            if (wanted == std::string::npos) {
                const auto end = request.find("\r\n\r\n");
                if (end != std::string::npos) {
                    wanted = end + 4 + content_length(std::string_view(request).substr(0, end));
                }
            }
        }
        {
            std::lock_guard g(mutex);
            // The request is recorded even when it is partial or empty, so a test sees what
            // arrived whatever the answer.
            received.push_back(request);
        }
        // Without an answer function nothing is written, and the connection only gets a TLS
        // shutdown.
        const std::string answer = config.answer ? config.answer(request) : std::string();
        size_t sent = 0;
        // SSL_write may take only part of the buffer, so each round resumes at the offset reached;
        // a failed write gives up on the rest.
        while (sent < answer.size()) {
            const int n =
                SSL_write(ssl, answer.data() + sent, static_cast<int>(answer.size() - sent));
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
        // Errors left by the shutdown or by a failed read or write are cleared so they do not stay
        // in this thread's OpenSSL error queue for the next connection.
        SSL_shutdown(ssl);
        ERR_clear_error();
        SSL_free(ssl);
    }
};

// The context, the listener and the thread are made in that order. An early return destroys impl,
// whose destructor frees whatever was made so far.
std::expected<std::unique_ptr<RawTlsServer>, std::string> RawTlsServer::start(RawTlsConfig config) {
    auto impl = std::make_unique<Impl>();
    impl->ctx = SSL_CTX_new(TLS_server_method());
    if (impl->ctx == nullptr) {
        return std::unexpected("cannot make a TLS context");
    }
    // The context takes its own reference to the certificate and key, so pair may free its copies
    // when start returns.
    const auto pair = read_certificate_and_key(config.cert_pem, config.key_pem);
    const bool loaded = pair && SSL_CTX_use_certificate(impl->ctx, pair->cert.get()) == 1 &&
                        SSL_CTX_use_PrivateKey(impl->ctx, pair->key.get()) == 1;
    if (!loaded) {
        return std::unexpected("cannot use the server certificate or key");
    }
    // Below 1.2 the floor drops to TLS 1.0 at security level 0; the ceiling then caps the top, so
    // Tls1_1 allows 1.0 and 1.1 only.
    if (config.ceiling < TlsCeiling::Tls1_2) {
        SSL_CTX_set_security_level(impl->ctx, 0);
        SSL_CTX_set_min_proto_version(impl->ctx, TLS1_VERSION);
    }
    SSL_CTX_set_max_proto_version(impl->ctx, openssl_version(config.ceiling));
    impl->config = std::move(config);

    // SOCK_CLOEXEC keeps the listener out of any child process the test starts.
    impl->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (impl->listener < 0) {
        return std::unexpected("cannot open a socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(impl->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(impl->listener, 8) != 0 ||
        ::getsockname(impl->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::unexpected("cannot listen on 127.0.0.1");
    }
    impl->port = ntohs(address.sin_port);
    // The thread holds a plain pointer. It stays valid because the Impl belongs to the returned
    // server, and the Impl's destructor joins the thread first.
    Impl* self = impl.get();
    impl->thread = std::thread([self] { self->serve(); });
    return std::unique_ptr<RawTlsServer>(new RawTlsServer(std::move(impl)));
}

RawTlsServer::RawTlsServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RawTlsServer::~RawTlsServer() = default;

int RawTlsServer::port() const {
    return impl_->port;
}

std::string RawTlsServer::base_url() const {
    return "https://127.0.0.1:" + std::to_string(impl_->port);
}

std::vector<std::string> RawTlsServer::received() const {
    std::lock_guard g(impl_->mutex);
    return impl_->received;
}

int RawTlsServer::failed_handshakes() const {
    std::lock_guard g(impl_->mutex);
    return impl_->failed_handshakes;
}

void loosen_process_tls_defaults() {
    // The process's own configuration is read first, so that reading it
    // later cannot undo this.
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    // A system_default section is applied by OpenSSL to every SSL_CTX created afterwards in the
    // process; this one sets the lowest protocol to TLS 1.0 and the default ciphers at security
    // level 0.
    static constexpr std::string_view kLoose =
        "openssl_conf = loose_init\n"
        "[loose_init]\n"
        "ssl_conf = loose_ssl\n"
        "[loose_ssl]\n"
        "system_default = loose_defaults\n"
        "[loose_defaults]\n"
        "MinProtocol = TLSv1\n"
        "CipherString = DEFAULT@SECLEVEL=0\n";
    BIO* bio = BIO_new_mem_buf(kLoose.data(), static_cast<int>(kLoose.size()));
    CONF* conf = NCONF_new(nullptr);
    long bad_line = 0;
    // If the text does not parse, the defaults stay as they were. Errors are cleared either way,
    // so callers find no leftover entries in the queue.
    if (NCONF_load_bio(conf, bio, &bad_line) == 1) {
        CONF_modules_load(conf, nullptr, 0);
    }
    NCONF_free(conf);
    BIO_free(bio);
    ERR_clear_error();
}

}  // namespace tava_standin
