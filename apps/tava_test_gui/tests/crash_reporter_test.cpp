/*
 * Tests LocalCrashReporter on a simulated machine. Each test runs the program's start-up calls
 * with the database under a scratch folder, causes a fatal error or a native crash, and then reads
 * the JSON event files left in the database's events folder. A fatal error inside a Job ends only
 * that job, and join gives no value. A fatal error outside a job, or a trap, ends the whole
 * process, so those cases run as death tests: the child writes the event and the parent reads it
 * back. A reporter whose start failed, or that was closed, records nothing. After every test the
 * fixture closes the reporter and clears the fatal hook, so no reporter state carries into the
 * next test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "common/channel.hpp"
#include "platform/sim/machine.hpp"
#include "tava_test_gui/fatal.hpp"
#include "tava_test_gui/local_crash_reporter.hpp"
#include "test_support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using tava_test_gui::LocalCrashReporter;
using ::testing::HasSubstr;
using ::testing::Not;

// Lists every entry in the folder. The error_code overload turns a missing folder into an empty
// list instead of an exception, and the closed-reporter check depends on that.
std::vector<fs::path> events(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        out.push_back(e.path());
    }
    return out;
}

class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override {  // Forked, so the child writes into this test's own scratch folder.
        GTEST_FLAG_SET(death_test_style, "fast");
    }
    void TearDown() override {
        // Close runs before the hook is cleared. Some tests have already closed the reporter, so
        // this second close must be accepted.
        reporter->close();
        tava_test_gui::set_fatal_hook({});
    }

    // The program's start-up calls, with the database in the scratch folder.
    int start(const fs::path& database) {
        // Tags are set after start whatever start returns. The failed-start test therefore also
        // shows that calls made around a failed start are not recorded.
        reporter->install_handler();
        reporter->create_options();
        reporter->set_dsn("https://publickey@crash.example/42");
        reporter->set_release("0.21.8");
        reporter->set_handler_path(u"./resources/crashpad_handler.exe");
        // The database path is passed as UTF-16 text, the same as the handler path.
        auto db = database.u16string();
        reporter->set_database_path(db);
        // Zero means the reporter started, and every test treats any other value as a failure.
        int rc = reporter->start();
        reporter->set_tag("app_name", "Tava Updater");
        reporter->set_tag("locale", "English");
        return rc;
    }

    // The machine is declared first, so it exists before the scratch folder and the reporter are
    // built. Members are destroyed in reverse order, so it also outlives them.
    platform::sim::ScopedMachine machine;
    test_support::ScratchDir dir{"crash"};
    std::shared_ptr<LocalCrashReporter> reporter = LocalCrashReporter::create();
};

TEST_F(CrashReporterTest, FatalErrorOnAJobWritesOneEventAndOnlyTheJobEnds) {
    ASSERT_EQ(start(dir / "db"), 0);
    // The user is set after start, so its fields reach the event, as the email check below shows.
    reporter->set_user({{"id", "u-1"},
                        {"username", "Ada"},
                        {"email", "ada@example.com"},
                        {"ip_address", "{{auto}}"}});
    auto [tx, rx] = common::channel<int>();
    // The sender is moved into a local of the job's body, so it is destroyed when fatal_error
    // unwinds that stack. The receiver then sees Disconnected rather than a channel that is still
    // open.
    tava_test_gui::Job<int> job("tava-manager", [tx = std::move(tx)]() mutable {
        auto sender = std::move(tx);
        (void)sender.send(1);
        tava_test_gui::fatal_error("Testing tava thread panic!");
        return 0;
    });
    // A job that ends by fatal_error gives no value, and the test process keeps running.
    EXPECT_EQ(job.join(), std::nullopt);
    // The job's frames were unwound: its sender is gone.
    EXPECT_EQ(rx.try_recv(), 1);
    EXPECT_EQ(rx.try_recv().error(), common::TryRecvError::Disconnected);

    // Exactly one event file is expected for the one fatal error, even though the process itself
    // survived.
    auto files = events(dir / "db" / "events");
    ASSERT_EQ(files.size(), 1u);
    std::string text = test_support::read_text(files[0]);
    EXPECT_THAT(text, HasSubstr("\"message\": \"Testing tava thread panic!\""));
    // The test file's name in the event shows that it records the source location of the
    // fatal_error call.
    EXPECT_THAT(text, HasSubstr("crash_reporter_test.cpp"));
    EXPECT_THAT(text, HasSubstr("\"thread\": \"tava-manager\""));
    EXPECT_THAT(text, HasSubstr("\"release\": \"0.21.8\""));
    EXPECT_THAT(text, HasSubstr("\"app_name\": \"Tava Updater\""));
    EXPECT_THAT(text, HasSubstr("\"email\": \"ada@example.com\""));
    // Neither the DSN text nor the saved-details file name may appear in the recorded event.
    EXPECT_THAT(text, Not(HasSubstr("publickey")));
    EXPECT_THAT(text, Not(HasSubstr("integrity.json")));
}

TEST_F(CrashReporterTest, AJobThatEndsNormallyGivesItsResult) {
    // No start call is made here; the job still runs and join gives its return value.
    tava_test_gui::Job<int> job("diagnostics", [] { return 5; });
    EXPECT_EQ(job.join(), 5);
}

TEST_F(CrashReporterTest, FailedStartAndCallsAroundItRecordNothing) {
    // A regular file sits where the database's parent folder should be, which makes start return
    // non-zero.
    test_support::write_text(dir / "blocker", "a file where the folder should go");
    ASSERT_NE(start(dir / "blocker" / "db"), 0);
    tava_test_gui::Job<int> job(
        "diagnostics", []() -> int { tava_test_gui::fatal_error("after a failed start"); });
    // After a failed start, a fatal error in a job still ends only that job.
    EXPECT_EQ(job.join(), std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "blocker" / "db"));

    // Started, then closed: nothing more is recorded.
    auto other = dir / "db";
    // The same reporter object can start successfully after a failed start.
    ASSERT_EQ(start(other), 0);
    reporter->close();
    tava_test_gui::Job<int> late("diagnostics",
                                 []() -> int { tava_test_gui::fatal_error("after close"); });
    EXPECT_EQ(late.join(), std::nullopt);
    EXPECT_TRUE(events(other / "events").empty());
}

TEST_F(CrashReporterTest, FatalErrorOffAJobEndsTheProcessAfterRecordingIt) {
    // The child starts the reporter itself. Exit code 1 keeps a failed start apart from the fatal
    // exit code the test expects.
    EXPECT_EXIT(
        {
            if (start(dir / "db") != 0) {
                std::_Exit(1);
            }
            tava_test_gui::fatal_error("Testing panic crash");
        },
        ::testing::ExitedWithCode(tava_test_gui::kFatalExitCode), "Testing panic crash");
    // This runs in the parent after the child ended. With fast death tests the child wrote into
    // this same scratch folder.
    auto files = events(dir / "db" / "events");
    ASSERT_EQ(files.size(), 1u);
    // Outside any job, the thread is recorded as main.
    EXPECT_THAT(test_support::read_text(files[0]), HasSubstr("\"thread\": \"main\""));
}

TEST_F(CrashReporterTest, IllegalInstructionLeavesOneEventAndDiesByItsSignal) {
    // The trap raises SIGILL. The reporter writes its event, and the process still dies by that
    // signal rather than exiting normally.
    EXPECT_EXIT(
        {
            if (start(dir / "db") != 0) {
                std::_Exit(1);
            }
            __builtin_trap();
        },
        ::testing::KilledBySignal(SIGILL), "");
    auto files = events(dir / "db" / "events");
    ASSERT_EQ(files.size(), 1u);
    // A native crash is stored as a JSON file, just like a fatal error.
    EXPECT_EQ(files[0].extension(), ".json");
    std::string text = test_support::read_text(files[0]);
    EXPECT_THAT(text, HasSubstr("\"message\": \"native crash: SIGILL\""));
    EXPECT_THAT(text, HasSubstr("\"locale\": \"English\""));
    EXPECT_THAT(text, Not(HasSubstr("publickey")));
}

}  // namespace
