// The HTTPS client against the stand-in over real TLS on loopback, with a CA
// made for the test: what it trusts, what it refuses, and its bounds.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "https_client/client.hpp"
#include "tava_standin/loopback.hpp"
#include "tava_standin/raw_tls.hpp"
#include "test_support/expected.hpp"
#include "test_support/scratch_dir.hpp"

namespace https_client {
namespace {

using namespace std::chrono_literals;
using test_support::IsErrorWith;
using test_support::unwrap;
using ::testing::HasSubstr;
using ::testing::Property;

// Exercises send() over real TLS on loopback: each test starts LoopbackServices or a RawServer
// whose certificate comes from a CA made for the test, sends a request built by get(), and checks
// both the result's kind and what the server recorded through received(). get() fills in a GET
// that carries only the roots given as PEM text, with a 1000 ms connect limit and a 3000 ms total
// limit. Tests that need another method or limit change the returned Request before sending. The
// cases cover which roots and host names are trusted, the TLS 1.2 floor, the time-out, redirects,
// URL schemes, refused connections, the body cap, answers that are not HTTP and the debug text of
// a read outcome.
Request get(const std::string& url, const std::string& roots) {
    Request r;
    r.method = Method::Get;
    r.url = url;
    r.trusted_roots_pem = roots;
    r.connect_timeout = 1000ms;
    r.total_timeout = 3000ms;
    return r;
}

TEST(HttpsClient, TalksToAServerWhoseCertificateChainsToTheGivenRoot) {
    tava_standin::LoopbackServices services;
    // services.ca() is the CA that issued the server's certificate, so its PEM is the one set of
    // roots this chain should verify against.
    auto response = unwrap(send(get(services->base_url() + "/", services.ca().cert_pem())));
    EXPECT_EQ(response.status, 200);
    ASSERT_TRUE(response.body.has_value());
    EXPECT_THAT(std::string(response.body->begin(), response.body->end()),
                HasSubstr("up and running"));
}

TEST(HttpsClient, RefusesACertificateFromAnotherCaEvenWhenTheSystemStoreWouldTrustIt) {
    tava_standin::LoopbackServices services;
    // OpenSSL's default store, pointed at the server's own CA: the client
    // must not look there.
    test_support::ScratchDir dir("https");
    test_support::write_text(dir / "system.pem", services.ca().cert_pem());
    ::setenv("SSL_CERT_FILE", (dir / "system.pem").c_str(), 1);
    ::setenv("SSL_CERT_DIR", dir.path().c_str(), 1);
    // An unrelated CA whose certificate is the only root the request carries, while the server's
    // chain was issued by services.ca().
    auto other = tava_test_ca::Authority::make("Some other CA");
    auto result = send(get(services->base_url() + "/", other.cert_pem()));
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
    EXPECT_THAT(result, IsErrorWith(Property(&HttpError::kind, HttpError::Kind::Tls)));
    // An empty roots text is refused in the same way rather than falling back to any store.
    EXPECT_THAT(send(get(services->base_url() + "/", "")),
                IsErrorWith(Property(&HttpError::kind, HttpError::Kind::Tls)))
        << "no roots trust nothing";
    // Both refusals end during the handshake, so the server never records a request.
    EXPECT_TRUE(services->received().empty());
}

TEST(HttpsClient, RefusesACertificateForAnotherHost) {
    // The certificate names only wrong.example, so although it comes from the trusted CA it does
    // not fit the host in base_url().
    tava_standin::LoopbackServices services(3000ms,
                                            tava_test_ca::ServerNames{{"wrong.example"}, {}});
    auto result = send(get(services->base_url() + "/", services.ca().cert_pem()));
    EXPECT_THAT(result, IsErrorWith(Property(&HttpError::kind, HttpError::Kind::Tls)));
    EXPECT_TRUE(services->received().empty());
}

TEST(HttpsClient, ASilentServerIsEndedByTheTimeOut) {
    tava_standin::LoopbackServices services;
    // The silence behaviour gives no answer, so only the time-out can end the exchange.
    services->set_behaviour(tava_standin::Behaviour::silence());
    Request r = get(services->base_url() + "/api/reports", services.ca().cert_pem());
    r.method = Method::Post;
    // 200 ms instead of get()'s 3000 ms; the 2 s bound below shows this shorter total limit is the
    // one that ended the wait.
    r.total_timeout = 200ms;
    const auto start = std::chrono::steady_clock::now();
    auto result = send(r);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_THAT(result, IsErrorWith(Property(&HttpError::kind, HttpError::Kind::Timeout)));
}

TEST(HttpsClient, ARedirectIsTheFinalAnswerAndIsNotFollowed) {
    tava_standin::LoopbackServices services;
    // The server answers with a redirect to its own root; the test expects that 307 back as the
    // response.
    services->set_behaviour(tava_standin::Behaviour::redirect(services->base_url() + "/"));
    Request r = get(services->base_url() + "/api/reports", services.ca().cert_pem());
    r.method = Method::Post;
    auto response = unwrap(send(r));
    EXPECT_EQ(response.status, 307);
    auto received = services->received();
    // Only the original POST is recorded, so the client did not follow the redirect to its target.
    ASSERT_EQ(received.size(), 1u) << "nothing went to the redirect's target";
    EXPECT_EQ(received[0].path, "/api/reports");
}

TEST(HttpsClient, OnlyHttpsUrlsAreRequested) {
    tava_standin::LoopbackServices services;
    // A plain http URL aimed at the live port, so its refusal cannot come from a closed port.
    const std::string plain = "http://127.0.0.1:" + std::to_string(services->port()) + "/";
    for (const std::string& url : {plain, std::string("ftp://127.0.0.1/"), std::string("")}) {
        SCOPED_TRACE(url);
        EXPECT_THAT(send(get(url, services.ca().cert_pem())),
                    IsErrorWith(Property(&HttpError::kind, HttpError::Kind::InvalidUrl)));
    }
    // The http URL, the only one aimed at this server, was refused before any request went out.
    EXPECT_TRUE(services->received().empty());
}

TEST(HttpsClient, ARefusedConnectionIsAConnectError) {
    int port = 0;
    std::string roots;
    {
        // The server lives only inside this block, so by the send below its port is closed while
        // the saved roots are still its CA's.
        tava_standin::LoopbackServices services;
        port = services->port();
        roots = services.ca().cert_pem();
    }
    auto result = send(get("https://127.0.0.1:" + std::to_string(port) + "/", roots));
    EXPECT_THAT(result, IsErrorWith(Property(&HttpError::kind, HttpError::Kind::Connect)));
    // The Connect error's message names the host it could not reach.
    EXPECT_THAT(result.error().message(), HasSubstr("127.0.0.1"));
}

TEST(HttpsClient, ABodyOverTheCapIsAReadErrorWithTheStatusKept) {
    tava_standin::LoopbackServices services;
    // One byte over kMaxBodyBytes: the status is still returned, but body holds an InvalidData I/O
    // error instead of bytes.
    services->set_behaviour(
        tava_standin::Behaviour::answer(200, std::string(kMaxBodyBytes + 1, 'x')));
    Request r = get(services->base_url() + "/api/reports", services.ca().cert_pem());
    r.method = Method::Post;
    auto response = unwrap(send(r));
    EXPECT_EQ(response.status, 200);
    ASSERT_FALSE(response.body.has_value());
    EXPECT_EQ(response.body.error().kind(), common::IoErrorKind::InvalidData);

    // Exactly kMaxBodyBytes is accepted, so the cap is inclusive; the same Request r is sent
    // again.
    services->set_behaviour(tava_standin::Behaviour::answer(200, std::string(kMaxBodyBytes, 'x')));
    response = unwrap(send(r));
    ASSERT_TRUE(response.body.has_value());
    EXPECT_EQ(response.body->size(), kMaxBodyBytes);
}

/// A raw server for loopback names under a CA of its own, answering every
/// request with `answer`.
struct RawServer {
    // A CA of this server's own; the tests pass ca.cert_pem() as the request's roots.
    tava_test_ca::Authority ca = tava_test_ca::Authority::make("Tava raw test CA");
    std::unique_ptr<tava_standin::RawTlsServer> server;

    // Issues a certificate for the loopback names and starts RawTlsServer with it, with ceiling as
    // the highest TLS version it offers and a handler that returns answer whatever the request
    // text; a failed start is thrown as std::runtime_error carrying its message.
    RawServer(std::string answer, tava_standin::TlsCeiling ceiling) {
        auto issued = ca.issue_server(tava_test_ca::loopback_names());
        auto started = tava_standin::RawTlsServer::start(
            {issued.cert_pem, issued.key_pem, ceiling,
             [answer = std::move(answer)](std::string_view) { return answer; }});
        if (!started) {
            throw std::runtime_error(started.error());
        }
        server = std::move(*started);
    }
    // Forwards to the running server, so server->base_url() and server->received() read like the
    // LoopbackServices calls.
    tava_standin::RawTlsServer* operator->() const { return server.get(); }
};

// A well-formed HTTP/1.1 answer whose Content-Length matches its two-byte body, so any refusal
// comes from the TLS version alone.
constexpr const char* kPlainAnswer =
    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

TEST(HttpsClient, AServerBelowTls12IsRefusedEvenWhereTheSystemWouldAllowIt) {
    // This process's OpenSSL then allows TLS 1.0 and 1.1, as a weakened
    // system configuration would: the floor must be the client's own.
    tava_standin::loosen_process_tls_defaults();
    using tava_standin::TlsCeiling;
    struct Case {
        const char* name;
        TlsCeiling ceiling;
        bool answered;
    };
    // Ceilings 1.0 and 1.1 must end in a Tls error with nothing received; 1.2 and 1.3 must be
    // answered with 200.
    const Case cases[] = {{"TLS 1.0", TlsCeiling::Tls1_0, false},
                          {"TLS 1.1", TlsCeiling::Tls1_1, false},
                          {"TLS 1.2", TlsCeiling::Tls1_2, true},
                          {"TLS 1.3", TlsCeiling::Tls1_3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server per case, each with its own CA member and certificate.
        RawServer server(kPlainAnswer, c.ceiling);
        auto result = send(get(server->base_url() + "/", server.ca.cert_pem()));
        if (c.answered) {
            ASSERT_TRUE(result.has_value()) << common::debug_string(result.error());
            EXPECT_EQ(result->status, 200);
            EXPECT_EQ(server->received().size(), 1u);
        } else {
            // Any answer here fails the case, reporting the status that came back.
            if (result.has_value()) {
                ADD_FAILURE() << "answered " << result->status;
            } else {
                EXPECT_EQ(result.error().kind(), HttpError::Kind::Tls)
                    << common::debug_string(result.error());
            }
            EXPECT_TRUE(server->received().empty()) << "nothing was sent";
        }
    }
}

TEST(HttpsClient, AnAnswerThatIsNotHttpIsAnExchangeError) {
    // A non-numeric code, a four-digit code, a missing code, an unknown version, no status line,
    // and an empty answer.
    const char* answers[] = {
        "HTTP/1.1 abc OK\r\nContent-Length: 0\r\n\r\n",
        "HTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n",
        "HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
        "HTTP/7 200 OK\r\nContent-Length: 0\r\n\r\n",
        "no status line at all\r\n\r\n",
        "",
    };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        RawServer server(answer, tava_standin::TlsCeiling::Tls1_3);
        auto result = send(get(server->base_url() + "/", server.ca.cert_pem()));
        EXPECT_THAT(result, IsErrorWith(Property(&HttpError::kind, HttpError::Kind::Exchange)));
        // Each server recorded one request, so the failure lies in reading the reply, not in
        // sending.
        EXPECT_EQ(server->received().size(), 1u);
    }
}

TEST(ReadOutcome, QuotesTheBodyAndCutsALongOne) {
    Response r{500, std::vector<uint8_t>{'o', 'o', 'p', 's'}};
    // A body is shown as Ok with its text in quotes.
    EXPECT_EQ(r.read_outcome_debug(), R"(Ok("oops"))");
    r.body = std::vector<uint8_t>{'a', '"', '\n', 0xFF};
    // The quote and newline are escaped, and the lone 0xFF byte, which is not valid UTF-8, is
    // written as a fixed three-byte sequence in its place.
    EXPECT_EQ(r.read_outcome_debug(), "Ok(\"a\\\"\\n\xEF\xBF\xBD\")");
    // kLoggedBodyBytes + 10 bytes: the first kLoggedBodyBytes are shown and the remaining 10 are
    // counted in a suffix.
    r.body = std::vector<uint8_t>(kLoggedBodyBytes + 10, 'b');
    EXPECT_EQ(r.read_outcome_debug(),
              "Ok(\"" + std::string(kLoggedBodyBytes, 'b') + "\") [10 more bytes not shown]");
    // A failed read is shown as Err around the I/O error's debug form.
    r.body = std::unexpected(common::IoError::custom(common::IoErrorKind::TimedOut, "late"));
    EXPECT_EQ(r.read_outcome_debug(), R"(Err(Custom { kind: TimedOut, error: "late" }))");
}

}  // namespace
}  // namespace https_client
