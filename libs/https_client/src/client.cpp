#include "https_client/client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <utility>

#include "common/utf.hpp"

namespace https_client {

namespace {

void wipe(std::string& s) {
    // Writing through a volatile pointer keeps the compiler from dropping these stores as dead
    // before the string is freed.
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) {
        p[i] = 0;
    }
}

bool iequals(std::string_view a, std::string_view b) {
    // Lengths must match first. tolower gets unsigned char values because a negative char is
    // outside its allowed input.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Function-local statics are built on first use, so the lock and the observer slot exist before
// any send or observer runs.
std::mutex& observer_lock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<std::function<void(const Request&)>>& observer() {
    static std::shared_ptr<std::function<void(const Request&)>> o;
    return o;
}

void global_init() {
    static std::once_flag once;
    // curl_global_init runs once, before the first handle is made, even when several threads send
    // at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

/// One easy handle, cleaned up once: it moves and never copies.
struct Easy {
    // curl_easy_init may give null, which send checks. A moved-from Easy holds null, so its
    // destructor skips the cleanup.
    CURL* h = curl_easy_init();
    Easy() = default;
    Easy(Easy&& other) noexcept : h(std::exchange(other.h, nullptr)) {}
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;
    ~Easy() {
        if (h != nullptr) {
            curl_easy_cleanup(h);
        }
    }
};

/// The header list; its copies of the values are wiped before they are freed.
/// It moves and never copies.
struct HeaderList {
    curl_slist* list = nullptr;
    HeaderList() = default;
    HeaderList(HeaderList&& other) noexcept : list(std::exchange(other.list, nullptr)) {}
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    // Each node's text is zeroed up to its NUL before the list is freed. A null list is valid for
    // curl_slist_free_all.
    ~HeaderList() {
        for (curl_slist* p = list; p != nullptr; p = p->next) {
            volatile char* c = p->data;
            for (size_t i = 0; c[i] != 0; ++i) {
                c[i] = 0;
            }
        }
        curl_slist_free_all(list);
    }
    bool append(const std::string& line) {
        // On failure curl_slist_append gives null and leaves the old list as it was, so list keeps
        // pointing at it and the destructor still frees it.
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next == nullptr) {
            return false;
        }
        list = next;
        return true;
    }
};

struct Sink {
    std::vector<uint8_t> body;
    bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // The check comes before the insert, so the body never passes kMaxBodyBytes. For example, with
    // 1,048,000 bytes held, a 1,000-byte chunk makes 1,049,000 > 1,048,576, so the chunk is
    // dropped and returning 0 makes curl end the transfer.
    if (sink->body.size() + n > kMaxBodyBytes) {
        sink->too_large = true;
        return 0;  // ends the transfer
    }
    sink->body.insert(sink->body.end(), data, data + n);
    return n;
}

/// The kind of a failed transfer. `request_sent`: the request went out, so
/// what failed came from the server's answer.
HttpError::Kind kind_of(CURLcode code, bool request_sent) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            // Also what curl says of an answer it cannot read as HTTP (a bad
            // status line, an unknown version, no status line at all).
            return request_sent ? HttpError::Kind::Exchange : HttpError::Kind::InvalidUrl;
        case CURLE_URL_MALFORMAT:
            return HttpError::Kind::InvalidUrl;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpError::Kind::Resolve;
        case CURLE_COULDNT_CONNECT:
            return HttpError::Kind::Connect;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::Kind::Timeout;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return HttpError::Kind::Tls;
        default:
            return HttpError::Kind::Exchange;
    }
}

bool is_https(std::string_view url) {
    return url.size() > 8 && iequals(url.substr(0, 8), "https://");
}

}  // namespace

Request::~Request() {
    // Only the values are zeroed, since they are where keys may sit.
    for (auto& h : headers) {
        wipe(h.value);
    }
}

// Gives the first match only, or null if there is none. The pointer stays valid while the Request
// lives and its headers are unchanged.
const std::string* Request::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (iequals(h.name, name)) {
            return &h.value;
        }
    }
    return nullptr;
}

std::string Response::read_outcome_debug() const {
    if (!body) {
        return "Err(" + common::debug_string(body.error()) + ")";
    }
    // For a 5000-byte body, 4096 bytes are shown and " [904 more bytes not shown]" is added.
    const size_t shown = std::min(body->size(), kLoggedBodyBytes);
    std::string text =
        common::debug_quote(common::utf8_lossy(std::span<const uint8_t>(body->data(), shown)));
    std::string out = "Ok(" + text + ")";
    if (shown < body->size()) {
        out += " [" + std::to_string(body->size() - shown) + " more bytes not shown]";
    }
    return out;
}

std::string_view HttpError::name() const {
    switch (kind_) {
        case Kind::InvalidUrl:
            return "InvalidUrl";
        case Kind::Resolve:
            return "Resolve";
        case Kind::Connect:
            return "Connect";
        case Kind::Tls:
            return "Tls";
        case Kind::Timeout:
            return "Timeout";
        case Kind::Exchange:
            return "Exchange";
    }
    // Reached only by a kind value outside the listed ones.
    return "Exchange";
}

void HttpError::debug_fmt(common::DebugFormatter& f) const {
    f.debug_struct("HttpError")
        .field("kind", common::RawName{name()})
        .field("message", text_)
        .finish();
}

[[nodiscard]] std::expected<Response, HttpError> send(const Request& request) {
    if (!is_https(request.url)) {
        return std::unexpected(
            HttpError(HttpError::Kind::InvalidUrl, "only https URLs are allowed"));
    }
    {
        // The observer is copied under the lock and called outside it. The copy keeps the function
        // alive if its ScopedRequestObserver ends meanwhile, and an observer that sends or
        // installs another observer does not deadlock.
        std::shared_ptr<std::function<void(const Request&)>> o;
        {
            std::lock_guard g(observer_lock());
            o = observer();
        }
        if (o && *o) {
            (*o)(request);
        }
    }
    global_init();
    Easy easy;
    if (easy.h == nullptr) {
        return std::unexpected(HttpError(HttpError::Kind::Exchange, "cannot start a request"));
    }
    CURL* h = easy.h;
    // Zeroed so that, after the transfer, an empty first byte shows curl wrote no detail and
    // curl_easy_strerror is used instead.
    char error_text[CURL_ERROR_SIZE] = {};
    Sink sink;
    HeaderList headers;
    for (const auto& header : request.headers) {
        // The joined line holds the value too, so it is wiped right after the append whether or
        // not the append succeeded.
        std::string line = header.name + ": " + header.value;
        const bool added = headers.append(line);
        wipe(line);
        if (!added) {
            return std::unexpected(HttpError(HttpError::Kind::Exchange, "out of memory"));
        }
    }
    // No "Expect: 100-continue" round trip for larger bodies.
    headers.append("Expect:");

    // CURL_BLOB_COPY makes curl keep its own copy of the PEM. The const_cast only meets
    // curl_blob's non-const field.
    curl_blob roots{const_cast<char*>(request.trusted_roots_pem.data()),
                    request.trusted_roots_pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
    // Nothing older than TLS 1.2, whatever the system's own policy allows.
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Clearing the default bundle and folder leaves the blob's roots as the only trust anchors.
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &roots);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // curl treats 0 as no time-out, so a zero or negative duration is raised to 1 ms rather than
    // removing the limit.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<int64_t>(1, request.connect_timeout.count())));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<int64_t>(1, request.total_timeout.count())));
    // The list, the sink and error_text are locals that outlive curl_easy_perform, which reads
    // them during the transfer.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    if (request.method == Method::Post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // curl does not copy this buffer, so the request must stay alive until perform returns.
        // The explicit size lets the body hold zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    // status stays 0 when no answer's status line arrived.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    std::string text = error_text[0] != 0 ? std::string(error_text) : curl_easy_strerror(code);
    // Any finished exchange, 3xx, 4xx and 5xx included, is a Response.
    if (code == CURLE_OK) {
        return Response{status, std::move(sink.body)};
    }
    // A status of 200 or more means a final answer had begun. The body error says whether the cap,
    // the time-out or another fault stopped it.
    if (status >= 200) {
        // The status arrived, the body did not come whole.
        auto error = sink.too_large
                         ? common::IoError::custom(common::IoErrorKind::InvalidData,
                                                   "response body is larger than " +
                                                       std::to_string(kMaxBodyBytes) + " bytes")
                         : common::IoError::custom(code == CURLE_OPERATION_TIMEDOUT
                                                       ? common::IoErrorKind::TimedOut
                                                       : common::IoErrorKind::Other,
                                                   text);
        return Response{status, std::unexpected(std::move(error))};
    }
    long request_bytes = 0;
    // A request size above zero shows bytes went out, so kind_of can blame the answer rather than
    // the URL.
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &request_bytes);
    return std::unexpected(HttpError(kind_of(code, request_bytes > 0), std::move(text)));
}

ScopedRequestObserver::ScopedRequestObserver(std::function<void(const Request&)> o) {
    auto next = std::make_shared<std::function<void(const Request&)>>(std::move(o));
    std::lock_guard g(observer_lock());
    // The new observer hides the previous one, which the destructor puts back. Nested observers
    // must therefore end in reverse order of creation.
    previous_ = std::exchange(observer(), std::move(next));
}

ScopedRequestObserver::~ScopedRequestObserver() {
    std::lock_guard g(observer_lock());
    observer() = std::move(previous_);
}

}  // namespace https_client
