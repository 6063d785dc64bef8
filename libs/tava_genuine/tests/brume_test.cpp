// The device-validation client: the signed request (a golden vector, checked
// again with the openssl command), the computer's MAC address from the
// simulated adapters, and the answers of the stand-in over real TLS.

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "https_client/client.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_logger/capture.hpp"
#include "tava_genuine/brume.hpp"
#include "tava_standin/loopback.hpp"
#include "test_support/expected.hpp"
#include "test_support/peer.hpp"
#include "test_support/scratch_dir.hpp"

namespace tava_genuine::brume {
namespace {

using namespace std::chrono_literals;
using quorv_logger::Level;
using test_support::unwrap;

// Must equal kLogTarget in brume.cpp, because the log assertions filter on it and would otherwise
// see no lines.
constexpr std::string_view kTarget = "tava_genuine::brume";

// hardware_id is 44 '0' characters and then '1', 45 in all. The default receipt "r" can be
// replaced by nullopt or "" to reach its other two JSON forms.
Parameters sample(std::optional<std::string> receipt = "r") {
    return Parameters{ComputerParameters{"N/A", "0A:1B:2C:3D:4E:5F", "TBD"},
                      TavaParameters{std::string(44, '0') + "1", std::move(receipt)}};
}

// Copies the text's bytes, because content_md5 takes a byte span.
std::vector<uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// ---- the request ------------------------------------------------------------------

TEST(SignedRequest, GoldenVector) {
    // Any change to request_body's key order or spacing changes this body, and with it the MD5,
    // the canonical string and the signature expected below.
    const std::string body = unwrap(request_body(sample()));
    EXPECT_EQ(body, R"({"computer":{"hardware_uuid":"N/A","mac_address":"0A:1B:2C:3D:4E:5F",)"
                    R"("serial_number":"TBD"},"tava_device":{"hardware_id":")" +
                        std::string(44, '0') + R"(1","receipt":"r"}})");
    // An 88-byte key holding 0, 1, ..., 87 makes the golden signature reproducible without any
    // deployment secret.
    std::vector<uint8_t> key(88);
    std::iota(key.begin(), key.end(), 0);
    // The extra 900 ms checks that http_date truncates rather than rounds.
    const std::string date = http_date(std::chrono::sys_days{std::chrono::October / 8 / 2021} +
                                       14h + 3min + 27s + 900ms);
    EXPECT_EQ(date, "Fri, 08 Oct 2021 14:03:27 GMT");
    const std::string md5 = content_md5(bytes(body));
    EXPECT_EQ(md5, "eHHXYYJVtTksuvVdBqJCXg==");
    auto s = sign("POST", "application/json", md5, "/api/v1/validation", date, key,
                  "com.example.tavadev001");
    EXPECT_EQ(s.canonical,
              "POST,application/json,eHHXYYJVtTksuvVdBqJCXg==,/api/v1/validation,Fri, 08 Oct "
              "2021 14:03:27 GMT");
    EXPECT_EQ(s.authorization,
              "APIAuth-HMAC-SHA256 com.example.tavadev001:"
              "U6AjAmMzetRI+IroIVC9gGLJwKCAOtkYZCAqQRB+yxg=");

    // The same values from the openssl command.
    if (!test_support::peer_available("openssl")) {
        // The checks above have already run when the openssl cross-check is skipped.
        GTEST_SKIP() << "openssl not installed";
    }
    test_support::ScratchDir dir("brume");
    test_support::write_text(dir / "body.json", body);
    test_support::write_text(dir / "canonical.txt", s.canonical);
    std::string hex;
    // The hexkey: option takes the key as lowercase hex pairs, here "000102..." up to 87.
    for (uint8_t b : key) {
        hex += fmt::format("{:02x}", b);
    }
    // The digests match only if the files hold exactly the bytes of the body and of the canonical
    // string.
    auto md5_run =
        test_support::run_peer({"openssl", "dgst", "-md5", "-binary", "-out",
                                (dir / "md5.bin").string(), (dir / "body.json").string()});
    auto mac_run = test_support::run_peer(
        {"openssl", "dgst", "-sha256", "-mac", "HMAC", "-macopt", "hexkey:" + hex, "-binary",
         "-out", (dir / "mac.bin").string(), (dir / "canonical.txt").string()});
    // On failure, both commands' output is printed.
    ASSERT_TRUE(md5_run.succeeded() && mac_run.succeeded()) << md5_run.output << mac_run.output;
    auto b64 = [&](const char* file) {
        // -A writes the Base64 on one line, as base64() produces it.
        auto r = test_support::run_peer({"openssl", "base64", "-A", "-in", (dir / file).string()});
        return r.output;
    };
    EXPECT_EQ(b64("md5.bin"), md5);
    EXPECT_EQ("APIAuth-HMAC-SHA256 com.example.tavadev001:" + b64("mac.bin"), s.authorization);
}

TEST(SignedRequest, AnAbsentReceiptIsNullAndAnEmptyOneAnEmptyString) {
    // An absent receipt and an empty one must differ in the JSON (null against ""), and the debug
    // form shows the absent one as None.
    EXPECT_TRUE(unwrap(request_body(sample(std::nullopt))).ends_with(R"("receipt":null}})"));
    EXPECT_TRUE(unwrap(request_body(sample(""))).ends_with(R"("receipt":""}})"));
    EXPECT_EQ(common::debug_string(sample(std::nullopt)),
              R"(Parameters { computer: ComputerParameters { hardware_uuid: "N/A", mac_address: )"
              R"("0A:1B:2C:3D:4E:5F", serial_number: "TBD" }, tava_device: TavaParameters { )"
              R"(hardware_id: ")" +
                  std::string(44, '0') + R"(1", receipt: None } })");
}

TEST(SignedRequest, DatesAreEnglishWhateverTheLocaleAndPathsComeFromTheUrl) {
    // Midnight on 1 January 2026 is a Thursday; all time fields print with two digits.
    EXPECT_EQ(http_date(std::chrono::sys_days{std::chrono::January / 1 / 2026}),
              "Thu, 01 Jan 2026 00:00:00 GMT");
    EXPECT_EQ(url_path("https://127.0.0.1:18443/api/v1/validation"), "/api/v1/validation");
    EXPECT_EQ(url_path("https://host/a/b?q=1"), "/a/b");
    // No path after the host, and text with no "://" at all, both give "/".
    EXPECT_EQ(url_path("https://host"), "/");
    EXPECT_EQ(url_path("not a url"), "/");
}

// ---- the computer ------------------------------------------------------------------

TEST(ComputerParameters, TheFirstAdapterWithANonZeroAddress) {
    // Within this scope the adapter queries read the simulated machine. typical_network includes a
    // loopback and a Wi-Fi adapter with a zero address, both of which must be skipped.
    platform::sim::ScopedMachine m;
    platform::sim::typical_network(*m);
    EXPECT_EQ(unwrap(ComputerParameters::gather()),
              (ComputerParameters{"N/A", "0A:1B:2C:3D:4E:5F", "TBD"}))
        << "the loopback and the zero Wi-Fi address are passed over";

    // Many adapters: the list outgrows the first buffer.
    std::vector<platform::sim::NetworkAdapterSetup> many(200);
    // 200 adapters with 100-character descriptions make the list outgrow the 1920-element first
    // buffer, forcing the resize-and-retry path. Only the last adapter has a non-zero address, so
    // finding it shows the retried listing was complete.
    for (auto& a : many) {
        a.description = std::string(100, 'd');
        a.physical_address = {0, 0, 0, 0, 0, 0};
    }
    many.back().physical_address = {0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03};
    m->network().set_adapters(many);
    EXPECT_EQ(unwrap(ComputerParameters::gather()).mac_address, "AB:CD:EF:01:02:03");
}

TEST(ComputerParameters, NoAddressOrAFailedQueryIsErrorFetchingComputerInfo) {
    platform::sim::ScopedMachine m;
    // Round 0 uses the machine as ScopedMachine sets it up; round 1 has only a loopback with an
    // empty address; round 2 makes the adapter query itself fail. Each must give the same error.
    for (int round = 0; round < 3; ++round) {
        if (round == 1) {
            m->network().set_adapters(
                {platform::sim::NetworkAdapterSetup{"{x}", "Loopback", "lo", {}, 24}});
        }
        if (round == 2) {
            platform::sim::typical_network(*m);
            m->network().set_addresses_error(platform::kErrorAccessDenied);
        }
        auto r = ComputerParameters::gather();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "EFailed to fetch computer info");
    }
}

// ---- the service's answers ------------------------------------------------------------

TEST(Validate, TheStandInAcceptsTheSignedRequestWithItsHeadersInOrder) {
    // Serves the validation endpoint over TLS on loopback for this scope and records each request
    // it receives.
    tava_standin::LoopbackServices services;
    std::vector<std::string> names;
    // The observer sees each request as sent, so the header names are recorded in their wire
    // order.
    https_client::ScopedRequestObserver observe([&](const https_client::Request& r) {
        for (const auto& h : r.headers) {
            names.push_back(h.name);
        }
    });
    quorv_logger::LogCapture logs;
    EXPECT_THAT(validate(sample()), test_support::IsOk());
    // The two fixed headers come first, then the three added after signing.
    EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Content-Type", "Date", "Content-MD5",
                                               "Authorization"}));
    auto received = services->received();
    ASSERT_EQ(received.size(), 1u);
    // If the status is not 200, the server's refusal text is printed.
    EXPECT_EQ(received[0].status, 200) << received[0].refusal;
    EXPECT_EQ(received[0].body, unwrap(request_body(sample())));
    // The trace line shows the response's read outcome in its debug form, with the body inside
    // Ok(...).
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget, R"(Valid tava: Ok("{\"valid\":true}"))"));
}

TEST(Validate, TwoSecondsTwoSignatures) {
    // The virtual clock starts where the expected dates show, at 00:00:00 on 1 January 2026.
    common::ScopedVirtualClock clock;
    tava_standin::LoopbackServices services;
    std::vector<std::string> dates;
    std::vector<std::string> signatures;
    https_client::ScopedRequestObserver observe([&](const https_client::Request& r) {
        dates.push_back(*r.header("Date"));
        signatures.push_back(*r.header("Authorization"));
    });
    EXPECT_THAT(validate(sample()), test_support::IsOk());
    // One second changes the Date header. Because the date is part of the canonical string, the
    // signature changes too, even though the body and its MD5 are identical.
    clock->advance(1s);
    EXPECT_THAT(validate(sample()), test_support::IsOk());
    ASSERT_EQ(dates.size(), 2u);
    EXPECT_EQ(dates[0], "Thu, 01 Jan 2026 00:00:00 GMT");
    EXPECT_EQ(dates[1], "Thu, 01 Jan 2026 00:00:01 GMT");
    EXPECT_NE(signatures[0], signatures[1]);
}

TEST(Validate, OnlyASuccessStatusValidatesTheUnit) {
    tava_standin::LoopbackServices services;
    struct Case {
        int status;
        const char* expected;  // null: validated
    };
    // Covers the boundaries: 2xx validates, 3xx and 4xx are InvalidTava, and 5xx is ServiceError.
    const Case cases[] = {{200, nullptr},       {204, nullptr},       {302, "InvalidTava"},
                          {401, "InvalidTava"}, {404, "InvalidTava"}, {500, "ServiceError"},
                          {503, "ServiceError"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        quorv_logger::LogCapture logs;
        // The body "no" appears in the log line as Ok("no").
        services->set_behaviour(tava_standin::Behaviour::answer(c.status, "no"));
        auto r = validate(sample());
        if (c.expected == nullptr) {
            EXPECT_THAT(r, test_support::IsOk());
            continue;
        }
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().name(), c.expected);
        // Expects exactly one error line per refused request, holding the status and the body's
        // read outcome.
        EXPECT_EQ(logs.texts(kTarget), (std::vector<std::string>{fmt::format(
                                           R"(Error validating tava: {} Ok("no"))", c.status)}));
    }
    // The stand-in's own refusal: a signature under another key.
    services->set_behaviour({});
    tava_deployment::Settings wrong = *tava_deployment::current();
    // Flipping bit 0x40 of byte 5 in the stored key's block changes the key that reaches sign, so
    // the service's own signature check fails and the refusal surfaces as InvalidTava.
    wrong.signing_key.block[5] ^= 0x40;
    tava_deployment::ScopedSettings guard(wrong);
    auto r = validate(sample());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Tava reported invalid from server");
    EXPECT_EQ(services->received().back().refusal, "signature does not match");
}

TEST(Validate, NeitherKeyReachesTheLogFromWhatTheServiceSends) {
    tava_standin::LoopbackServices services;
    // Makes both keys printable text, so that a body could echo them into the log.
    tava_standin::ScopedPrintableKeys keys;
    const std::string access(keys.kAccessKey);
    const std::string signing(keys.kSigningKey);
    const std::string both = "keys " + access + " and " + signing;
    struct Case {
        const char* name;
        tava_standin::Behaviour behaviour;
        const char* logged;  // what the log line still shows around the mark
    };
    // An echoed request includes the Authorization header; the logged line may keep its scheme
    // prefix but must contain neither key.
    const Case cases[] = {
        {"an error page that echoes the request", tava_standin::Behaviour::echo_request(500),
         "Authorization: APIAuth-HMAC-SHA256 "},
        {"a refusal that names both keys", tava_standin::Behaviour::answer(401, both),
         "keys [redacted] and [redacted]"},
        {"an acceptance that names both keys", tava_standin::Behaviour::answer(200, both),
         "Valid tava: Ok(\"keys [redacted] and [redacted]\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorv_logger::LogCapture logs;
        services->set_behaviour(c.behaviour);
        (void)validate(sample());
        const auto texts = logs.texts(kTarget);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_THAT(texts[0], ::testing::HasSubstr(c.logged));
        // Each key is checked separately, so a leak of either one fails the case.
        for (const std::string& key : {access, signing}) {
            EXPECT_EQ(texts[0].find(key), std::string::npos) << texts[0];
        }
    }
}

TEST(Validate, AnUnreachableOrSilentServiceIsARequestErrorNotAnInvalidUnit) {
    quorv_logger::LogCapture logs;
    // The port outlives the services' scope, so the second request targets a port that no longer
    // listens.
    int port = 0;
    {
        tava_standin::LoopbackServices services(200ms);
        // The service never answers, and the failure must come back as RequestError, not as a
        // refused unit.
        services->set_behaviour(tava_standin::Behaviour::silence());
        auto r = validate(sample());
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().name(), "RequestError");
        EXPECT_EQ(r.error().message(), "Error communicating with Brume API");
        port = services->port();
    }
    tava_deployment::Settings gone = *tava_deployment::current();
    // Pointing base_url at the closed port turns the second failure into a connect error.
    gone.validation_service.base_url = "https://127.0.0.1:" + std::to_string(port);
    tava_deployment::ScopedSettings guard(gone);
    auto r = validate(sample());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().name(), "RequestError");
    EXPECT_TRUE(
        common::debug_string(r.error()).starts_with("RequestError(HttpError { kind: Connect"))
        << common::debug_string(r.error());
    const auto texts = logs.texts(kTarget);
    // One error line per failed request; the second carries the connect failure's message.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[1].starts_with("Error validating tava: Failed to connect")) << texts[1];
}

TEST(BrumeError, DisplayTextsAndDebugForms) {
    EXPECT_EQ(BrumeError(BrumeError::InvalidTava{}).message(), "Tava reported invalid from server");
    EXPECT_EQ(BrumeError(BrumeError::ServiceError{}).message(),
              "Error communicating with Brume API service");
    // JsonError's text embeds the inner error's debug form, Error("bad").
    EXPECT_EQ(BrumeError(BrumeError::JsonError{{"bad"}}).message(),
              R"(Error serializing to json: Error("bad"))");
    EXPECT_EQ(common::debug_string(BrumeError(BrumeError::ErrorFetchingComputerInfo{})),
              "ErrorFetchingComputerInfo");
    // IoError's text is the inner IoError's own message after the "IoError: " prefix.
    EXPECT_EQ(
        BrumeError(BrumeError::IoError{common::IoError::custom(common::IoErrorKind::Other, "x")})
            .message(),
        "IoError: x");
}

}  // namespace
}  // namespace tava_genuine::brume
