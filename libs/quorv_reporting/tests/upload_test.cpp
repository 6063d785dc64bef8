// Building a report and sending it to the stand-in of the report service
// over real TLS on loopback (a CA made for the test): the request as sent,
// the service's answers, the failures and their log lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/clock.hpp"
#include "https_client/client.hpp"
#include "quorv_logger/capture.hpp"
#include "quorv_reporting/upload.hpp"
#include "tava_deployment/settings.hpp"
#include "tava_standin/loopback.hpp"
#include "test_support/expected.hpp"
#include "test_support/scratch_dir.hpp"

namespace quorv_reporting::quorv_report {
namespace {

using namespace std::chrono_literals;
using quorv_logger::Level;
using test_support::unwrap;

// The same text as kLogTarget in the upload code; logs.texts(kTarget) keeps only lines logged
// under it.
constexpr std::string_view kTarget = "quorv_reporting::quorv_report";

Report sample_report() {
    Report r;
    r.report_type = "tava";
    // Whole seconds, so the date text has no fraction.
    r.report_date = ReportDate{std::chrono::seconds(1'633'701'807)};
    r.app = AppInfo{std::nullopt, "Tava Updater", "0.21.8"};
    r.user = UserInfo{"5f0c", "Ada", "ada@example.com"};
    r.os = OsInfo{"Windows", "Windows 10 Pro", "10.0", "19045"};
    r.contents = ReportContents(TavaErrorReport{"Failed to open \"unit\""});
    return r;
}

std::string access_key() {
    // The key the compiled settings send, used to scan logs and error texts for leaks.
    return std::string(tava_deployment::unmask(tava_deployment::compiled().report_key).text());
}

std::vector<uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

/// Every text a failure can show: no log line and no error holds the key.
void expect_no_secret(const quorv_logger::LogCapture& logs, const std::string& error_text) {
    const std::string key = access_key();
    for (const auto& t : logs.texts()) {
        EXPECT_EQ(t.find(key), std::string::npos) << t;
    }
    EXPECT_EQ(error_text.find(key), std::string::npos) << error_text;
}

TEST(Upload, SendsTheCompactJsonWithItsHeadersInOrderAndReadsTheAnswer) {
    test_support::ScratchDir dir("reports");
    tava_standin::LoopbackServices services(3000ms, tava_test_ca::loopback_names(), dir.path());
    std::vector<https_client::Request> sent;
    // Records each request as passed to the client, so its headers can be checked in order.
    https_client::ScopedRequestObserver observe(
        [&](const https_client::Request& r) { sent.push_back(r); });
    const Report report = sample_report();

    auto answer = unwrap(upload_report(report));
    EXPECT_EQ(answer, (ReportResponse{true, "report-1", std::nullopt}));

    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].url, services->base_url() + "/api/reports");
    ASSERT_EQ(sent[0].headers.size(), 3u);
    EXPECT_EQ(sent[0].headers[0].name + ": " + sent[0].headers[0].value,
              "Accept: application/json");
    EXPECT_EQ(sent[0].headers[1].name + ": " + sent[0].headers[1].value,
              "Content-Type: application/json");
    EXPECT_EQ(sent[0].headers[2].name, "x-functions-key");
    // The unmasked key is 56 bytes long.
    EXPECT_EQ(sent[0].headers[2].value.size(), 56u);

    const auto json = unwrap(to_json_bytes(report));
    auto received = services->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].refusal, "");
    // The service stored exactly the bytes that to_json_bytes produces, with nothing reformatted
    // on the way.
    EXPECT_EQ(bytes(received[0].body), json) << "the body is the report's compact JSON";
    ASSERT_EQ(services->stored_reports().size(), 1u);
    EXPECT_EQ(test_support::read_bytes(services->stored_reports()[0]), json);
}

struct AnswerCase {
    const char* name;
    int status;
    std::string body;
    // When empty, the case expects an IoError whose message starts with "Failed to read JSON: ".
    std::optional<ReportResponse> expected;  // none: an IoError
};

TEST(Upload, TheServicesAnswers) {
    tava_standin::LoopbackServices services;
    const AnswerCase cases[] = {
        {"success false is still an answer", 200, R"({"success":false})",
         ReportResponse{false, std::nullopt, std::nullopt}},
        {"nulls and an unknown key", 200, R"({"success":true,"report_id":null,"more":[1,{"a":2}]})",
         ReportResponse{true, std::nullopt, std::nullopt}},
        {"every field, unknown keys anywhere", 201,
         R"( {"x":{"success":1},"details":"d","report_id":"r","success":true} )",
         ReportResponse{true, "r", "d"}},
        {"the array form", 200, R"([true,"r2",null])", ReportResponse{true, "r2", std::nullopt}},
        {"an array of two", 200, R"([true,"r2"])", std::nullopt},
        {"an array of four", 200, R"([true,"r2",null,1])", std::nullopt},
        {"a duplicate key", 200, R"({"success":true,"success":false})", std::nullopt},
        {"a duplicate unknown key", 200, R"({"success":true,"x":1,"x":2})", std::nullopt},
        {"trailing text", 200, R"({"success":true} x)", std::nullopt},
        {"two documents", 200, R"({"success":true}{"success":true})", std::nullopt},
        {"an empty body", 201, "", std::nullopt},
        {"not JSON", 201, "<html>", std::nullopt},
        {"no success", 200, R"({"report_id":"a"})", std::nullopt},
        {"success as a string", 200, R"({"success":"true"})", std::nullopt},
        {"report_id as a number", 200, R"({"success":true,"report_id":7})", std::nullopt},
        {"details as an object", 200, R"({"success":true,"details":{}})", std::nullopt},
        {"a bare value", 200, "true", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the behaviour on the same running services.
        services->set_behaviour(tava_standin::Behaviour::answer(c.status, c.body));
        auto result = upload_report(sample_report());
        if (c.expected) {
            ASSERT_TRUE(result.has_value()) << common::debug_string(result.error());
            EXPECT_EQ(*result, *c.expected);
        } else {
            ASSERT_FALSE(result.has_value());
            const auto* io = result.error().get_if<ReportError::IoError>();
            ASSERT_NE(io, nullptr) << common::debug_string(result.error());
            EXPECT_TRUE(io->error.message().starts_with("Failed to read JSON: "))
                << io->error.message();
        }
    }
}

TEST(Upload, AnErrorStatusIsAServerErrorWithTheBodysReadOutcome) {
    tava_standin::LoopbackServices services;
    quorv_logger::LogCapture logs;
    services->set_behaviour(tava_standin::Behaviour::answer(500, "oops"));
    auto result = upload_report(sample_report());
    ASSERT_FALSE(result.has_value());
    const auto* server = result.error().get_if<ReportError::ServerError>();
    ASSERT_NE(server, nullptr);
    // Text is "Invalid Response: " plus the read outcome of the body.
    EXPECT_EQ(server->text, R"(Invalid Response: Ok("oops"))");
    EXPECT_EQ(common::debug_string(result.error()),
              R"x(ServerError("Invalid Response: Ok(\"oops\")"))x");
    // Exactly one log line, and it carries the status ahead of the outcome.
    EXPECT_EQ(logs.texts(kTarget),
              (std::vector<std::string>{R"(Error uploading report: 500 Ok("oops"))"}));
    EXPECT_TRUE(logs.contains(Level::Error, kTarget, R"(Error uploading report: 500 Ok("oops"))"));
    expect_no_secret(logs, server->text);

    // A wrong key is refused by the service like any other error status.
    tava_deployment::Settings wrong = *tava_deployment::current();
    wrong.report_key.block[0] ^= 0x01;  // one letter of the key changes
    tava_deployment::ScopedSettings guard(wrong);
    services->set_behaviour({});
    // The status 401 recorded by the service shows that the refusal came from the key.
    result = upload_report(sample_report());
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(
        common::debug_string(result.error()).starts_with("ServerError(\"Invalid Response: "));
    EXPECT_EQ(services->received().back().status, 401);
}

// Both keys held by `keys` are put into error bodies, echoed requests and answer fields. Whether
// the call succeeds or fails, its debug text and the logs must show the redaction mark and never a
// key.
TEST(Upload, NeitherKeyReachesTheLogOrTheResultFromWhatTheServiceSends) {
    tava_standin::LoopbackServices services;
    tava_standin::ScopedPrintableKeys keys;
    const std::string access(keys.kAccessKey);
    const std::string signing(keys.kSigningKey);
    struct Case {
        const char* name;
        tava_standin::Behaviour behaviour;
        const char* shown;  // what must still be seen around the mark
    };
    const Case cases[] = {
        {"an error page that echoes the request", tava_standin::Behaviour::echo_request(500),
         "x-functions-key: [redacted]"},
        {"an error that names both keys",
         tava_standin::Behaviour::answer(403, "keys " + access + " and " + signing),
         "keys [redacted] and [redacted]"},
        {"an accepted report whose fields name them",
         tava_standin::Behaviour::answer(200, R"({"success":true,"report_id":")" + access +
                                                  R"(","details":")" + signing + R"("})"),
         "[redacted]"},
        {"an answer that breaks off inside a key",
         tava_standin::Behaviour::answer(201, R"({"success":true,"details":")" + access),
         "Failed to read JSON: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorv_logger::LogCapture logs;
        services->set_behaviour(c.behaviour);
        auto result = upload_report(sample_report());
        const std::string kept =
            result ? common::debug_string(*result) : common::debug_string(result.error());
        // The expected text around the mark proves the key was replaced, not the text dropped.
        EXPECT_THAT(kept, ::testing::HasSubstr(c.shown));
        for (const std::string& key : {access, signing}) {
            EXPECT_EQ(kept.find(key), std::string::npos) << kept;
            for (const auto& t : logs.texts()) {
                EXPECT_EQ(t.find(key), std::string::npos) << t;
            }
        }
    }
}

TEST(Upload, AnUnreachableOrSilentServiceIsAServerError) {
    quorv_logger::LogCapture logs;
    int port = 0;
    {
        // The silent service gives the first failure.
        tava_standin::LoopbackServices services(200ms);
        services->set_behaviour(tava_standin::Behaviour::silence());
        auto result = upload_report(sample_report());
        ASSERT_FALSE(result.has_value());
        const auto* server = result.error().get_if<ReportError::ServerError>();
        ASSERT_NE(server, nullptr);
        EXPECT_TRUE(server->text.starts_with("Invalid Response: ")) << server->text;
        // The port is kept so that, once the services are torn down, the same address refuses
        // connections.
        port = services->port();
    }
    tava_deployment::Settings gone = *tava_deployment::current();
    gone.report_service.base_url = "https://127.0.0.1:" + std::to_string(port);
    tava_deployment::ScopedSettings guard(gone);
    auto result = upload_report(sample_report());
    ASSERT_FALSE(result.has_value());
    const auto* server = result.error().get_if<ReportError::ServerError>();
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->text.starts_with("Invalid Response: Failed to connect")) << server->text;
    const auto texts = logs.texts(kTarget);
    // One log line per failed upload.
    ASSERT_EQ(texts.size(), 2u);
    // 18 is the length of "Invalid Response: ", so the log line holds the error without that
    // prefix.
    EXPECT_EQ(texts[1], "Error uploading report: " + server->text.substr(18));
    expect_no_secret(logs, server->text);
}

TEST(Upload, AKeyThatIsNotUtf8TextIsRefusedBeforeAnythingIsSent) {
    tava_standin::LoopbackServices services;
    tava_deployment::Settings s = *tava_deployment::current();
    // Unmasks to a key whose first byte is 0xFF.
    auto current_key = tava_deployment::unmask(s.report_key);
    // 0xFF never occurs in valid UTF-8, so the key check refuses it.
    s.report_key.block[0] ^= static_cast<uint8_t>(current_key.bytes()[0] ^ 0xFF);
    tava_deployment::ScopedSettings guard(s);
    auto result = upload_report(sample_report());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(common::debug_string(result.error()), "InvalidApiKeyError");
    // Nothing reached the service, so the refusal came before any connection.
    EXPECT_TRUE(services->received().empty());
}

// ---- building ---------------------------------------------------------------------

TEST(ReportBuilder, WithoutAnApplicationOrAUserNothingIsGathered) {
    int gathered = 0;
    // Counts gatherings, so the test can show none happens when app or user is missing.
    ScopedProfileSource source([&]() -> std::expected<MachineProfile, SystemInfoError> {
        ++gathered;
        return MachineProfile{};
    });
    auto no_app = ReportBuilder().user(UserInfo{"u", std::nullopt, std::nullopt}).build();
    ASSERT_FALSE(no_app.has_value());
    EXPECT_EQ(common::debug_string(no_app.error()), "MissingRequiredData");
    auto no_user = ReportBuilder().app(AppInfo{std::nullopt, "a", "1"}).build();
    ASSERT_FALSE(no_user.has_value());
    EXPECT_EQ(gathered, 0);
}

TEST(ReportBuilder, BuildsWithTheProfileAndTheClocksDate) {
    common::ScopedVirtualClock clock;
    MachineProfile profile;
    profile.machine.manufacturer = "Simulated";
    profile.os = OsInfo{"Windows", "Windows 10 Pro", "10.0", "19045"};
    // The profile source and virtual clock fix the machine data and the date.
    ScopedProfileSource source([&] { return profile; });
    auto report = unwrap(ReportBuilder()
                             .app(AppInfo{std::nullopt, "Tava Updater", "0.21.8"})
                             .user(UserInfo{"u", std::nullopt, std::nullopt})
                             .build());
    // A builder without report_type gives "sysinfo" and leaves contents empty.
    EXPECT_EQ(report.report_type, "sysinfo");
    EXPECT_FALSE(report.contents.has_value());
    EXPECT_EQ(report.machine.manufacturer, "Simulated");
    EXPECT_EQ(report.os, profile.os);
    EXPECT_EQ(format_report_date(report.report_date), "2026-01-01T00:00:00Z");
    const auto json = unwrap(to_json_bytes(report));
    EXPECT_TRUE(std::string(json.begin(), json.end()).ends_with(R"("contents":null})"));

    auto later = ReportBuilder()
                     .report_type("tava")
                     .report_type("tava2")
                     .app(AppInfo{std::nullopt, "x", "1"})
                     .app(AppInfo{"p", "Tava Updater", "0.21.8"})
                     .user(UserInfo{"u", std::nullopt, std::nullopt})
                     .contents(TavaErrorReport{"e"})
                     .build();
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->report_type, "tava2");
    // Each repeated setter call replaced the earlier value.
    EXPECT_EQ(later->app.prefix, "p") << "a later value replaces an earlier one";
}

TEST(ReportBuilder, AProfileThatCannotBeGatheredFailsTheBuild) {
    ScopedProfileSource source([]() -> std::expected<MachineProfile, SystemInfoError> {
        namespace sys = quorv_sysinfo::os::windows;
        return std::unexpected(SystemInfoError(SystemInfoError::WmiError{
            sys::wmi::WmiError(sys::wmi::WmiError::HResult{"ExecQuery", 1})}));
    });
    auto report = ReportBuilder()
                      .app(AppInfo{std::nullopt, "a", "1"})
                      .user(UserInfo{"u", std::nullopt, std::nullopt})
                      .build();
    ASSERT_FALSE(report.has_value());
    // The profile failure is wrapped as SysinfoError, and its debug form nests the whole cause,
    // with the result code in eight hex digits.
    EXPECT_EQ(common::debug_string(report.error()),
              R"(SysinfoError(WmiError(HResult { call: "ExecQuery", hres: 0x00000001 })))");
}

}  // namespace
}  // namespace quorv_reporting::quorv_report
