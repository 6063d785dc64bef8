// The program's start-up and shutdown as one recorded sequence: the crash
// reporter's calls, the log file's lines as they are written, the error box
// and the window, on a simulated machine; then the shipped firmware, the
// saved details and the fatal end when there is nowhere to log, and the
// version read from a firmware file's name.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "platform/sim/hid_bus.hpp"
#include "platform/sim/machine.hpp"
#include "tava/firmware/firmware.hpp"
#include "tava_deployment/settings.hpp"
#include "tava_test_gui/console.hpp"
#include "tava_test_gui/crash_reporter.hpp"
#include "tava_test_gui/fatal.hpp"
#include "tava_test_gui/startup.hpp"
#include "tava_test_gui/state.hpp"
#include "test_support/scratch_dir.hpp"

namespace tava_test_gui {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
namespace fs = std::filesystem;
using platform::sim::KnownFolder;

/// A crash reporter that writes each call into the test's journal.
class JournalReporter final : public CrashReporter {
public:
    // Every call becomes one journal line through note_. Only start has a result, which
    // start_result sets.
    explicit JournalReporter(std::function<void(std::string)> note) : note_(std::move(note)) {}
    void install_handler() override { note_("crash install_handler"); }
    void create_options() override { note_("crash create_options"); }
    void set_dsn(std::string_view dsn) override { note_("crash set_dsn " + std::string(dsn)); }
    void set_release(std::string_view r) override { note_("crash set_release " + std::string(r)); }
    void set_handler_path(std::u16string_view p) override {
        // Each UTF-16 unit becomes one char, so only ASCII paths come out as written.
        note_("crash set_handler_path " + narrow(p));
    }
    void set_database_path(std::u16string_view p) override {
        note_("crash set_database_path " + narrow(p));
    }
    int start() override {
        note_("crash start");
        // A test can make start fail by setting this to a non-zero value.
        return start_result;
    }
    void set_tag(std::string_view k, std::string_view v) override {
        note_("crash set_tag " + std::string(k) + "=" + std::string(v));
    }
    void set_user(const CrashReporterMap& user) override {
        std::string line = "crash set_user";
        // Pairs are appended in the map's iteration order, which the expected set_user line pins
        // down.
        for (const auto& [k, v] : user) {
            line += " " + k + "=" + v;
        }
        note_(line);
    }
    void close() override { note_("crash close"); }

    int start_result = 0;

private:
    static std::string narrow(std::u16string_view s) { return {s.begin(), s.end()}; }
    std::function<void(std::string)> note_;
};

/// One run of the program with a fake window and error box. The journal
/// holds, in order, every crash-reporter call, every line of the log file
/// (as "LEVEL target: message", read as it is written), each error box and
/// the window with the screen it was given.
class Startup : public ::testing::Test {
protected:
    // The destructor body runs before any member is destroyed, so a running manager is stopped
    // while the machine and HID bus still exist.
    ~Startup() override { end_manager(); }

    fs::path local_dir() const {
        return *machine->folders().known_folder(KnownFolder::LocalAppData);
    }
    fs::path log_file() const {
        return local_dir() / "quorvane" / "tava-updater" / "tava-updater_rCURRENT.log";
    }
    fs::path resources() const {
        // This is resolved from the executable's folder, not the working directory, which the
        // other-working-directory test relies on.
        return machine->folders().executable_path().parent_path() / "resources" / "firmware";
    }
    fs::path shared() const { return local_dir() / "Quorvane" / "firmware"; }

    // Log lines written before this event are pulled in first, so the journal keeps the true order
    // between log writes and other events.
    void note(std::string event) {
        read_log();
        journal.push_back(std::move(event));
    }
    /// Appends the log lines written since the last look:
    /// "[date][time][target][LEVEL] file:line: message".
    void read_log() {
        // The whole file is read again each time, and lines already taken are skipped by count.
        // The file must therefore only grow until log_lines_seen is reset.
        std::istringstream in(test_support::read_text(log_file()));
        std::string line;
        for (size_t n = 0; std::getline(in, line); ++n) {
            if (n < log_lines_seen) {
                continue;
            }
            ++log_lines_seen;
            std::vector<std::string> fields;
            size_t at = 0;
            // Takes up to four bracketed fields: for "[a][b][tava_test_gui][INFO] f.cpp:5: text"
            // the fields are a, b, tava_test_gui and INFO.
            while (fields.size() < 4 && line.compare(at, 1, "[") == 0) {
                size_t end = line.find(']', at);
                fields.push_back(line.substr(at + 1, end - at - 1));
                at = end + 1;
            }
            // Skips the ':' of file:line and then finds the ": " after the line number. In the
            // example above the message is "text" and the journal line is "INFO tava_test_gui:
            // text". fields.at throws if a line had fewer than four fields.
            size_t message = line.find(": ", line.find(':', at) + 1);
            journal.push_back(fields.at(3) + " " + fields.at(2) + ": " + line.substr(message + 2));
        }
    }

    // The screen callback records the screen's name and keeps the last state shown, which
    // end_manager and the assertions read. The second callback records error boxes as "box title:
    // text".
    ProgramWindow window() {
        return {
            [this](app::AppState state) {
                note(std::string("window ") + (state.screen == app::Screen::Login     ? "Login"
                                               : state.screen == app::Screen::Waiting ? "Waiting"
                                                                                      : "other"));
                shown.emplace(std::move(state));
            },
            [this](std::string_view title, std::string_view text) {
                note("box " + std::string(title) + ": " + std::string(text));
            },
        };
    }
    int run() {
        int code = run_program(window());
        // Takes the log lines written after the last noted event.
        read_log();
        return code;
    }
    /// The lines of the journal that start with `prefix`.
    std::vector<std::string> lines(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& l : journal) {
            if (l.starts_with(prefix)) {
                out.push_back(l);
            }
        }
        return out;
    }

    /// Ends a device-manager thread the run started: without its command
    /// channel it ends, and its event channel closes.
    void end_manager() {
        // There is nothing to end if no state was shown or the state holds no manager.
        if (!shown || !shown->tava_manager) {
            return;
        }
        // Dropping the command side makes the manager end. The loop then polls on_tava at most 40
        // times, 250 ms apart, ten seconds in all, until the state reports it disconnected.
        shown->tava_manager.reset();
        for (int tick = 0; tick < 40 && shown->manager_connected; ++tick) {
            common::sleep_for(250ms);
            shown->on_tava();
        }
        EXPECT_FALSE(shown->manager_connected);
    }

    void save_details(std::string name, std::string email) {
        // The saved details always use this fixed uuid and an HDMI unit, so tests can recognise
        // them, and a failed save fails the test.
        ASSERT_TRUE(
            state::save_saved_state(state::SavedState{state::UserDetails(
                                        std::move(name), std::move(email),
                                        "0f8e4b7a-5a3c-4d2e-9b1a-2c3d4e5f6a7b", "TAVA_HDMI")})
                .has_value());
    }

    // The clock and the machine come first so they outlive the rest. journal and log_lines_seen
    // are declared before the reporter, whose callback writes into them.
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    platform::sim::ScopedHidBus bus;
    console::ScopedCapture console;
    std::vector<std::string> journal;
    size_t log_lines_seen = 0;
    std::shared_ptr<JournalReporter> reporter =
        std::make_shared<JournalReporter>([this](std::string e) { note(std::move(e)); });
    // Installs the journal reporter for the fixture's lifetime, so run_program's crash-reporter
    // calls reach the journal.
    ScopedCrashReporter reporter_guard{reporter};
    std::optional<app::AppState> shown;
};

// The versions line logged when no firmware file is taken for any kind.
constexpr std::string_view kZeros =
    "INFO tava_test_gui: FirmwareVersions { hdmi: [0, 0, 0, 0], mdp: [0, 0, 0, 0], usbc: [0, 0, "
    "0, 0] }";

TEST_F(Startup, WithoutResourcesTheWholeSequenceRunsWithAnErrorBoxAndNoFirmware) {
    // The run still returns 0 although the resources folder is missing.
    EXPECT_EQ(run(), 0);

    const std::string dsn = tava_deployment::current()->crash_dsn;
    // The database path is relative to resources. The missing folder is both logged and shown in a
    // box before the versions line, and close comes only after the window has returned.
    EXPECT_THAT(
        journal,
        ElementsAre("crash install_handler", "crash create_options", "crash set_dsn " + dsn,
                    "crash set_release 0.21.8",
                    "crash set_handler_path ./resources/crashpad_handler.exe",
                    "crash set_database_path ./resources/.sentry-native", "crash start",
                    "crash set_tag app_name=Tava Updater", "crash set_tag locale=English",
                    "INFO tava_test_gui: App: Tava Updater v0.21.8",
                    "ERROR tava_test_gui: Local resource path does not exists",
                    "box Error: The \"resources\" folder was not found next to the "
                    "executable.",
                    kZeros, "ERROR tava_test_gui: Failed to load user details from disk: FileError",
                    "window Login", "crash close"));
    // The shared folder is made even though nothing is copied into it.
    EXPECT_TRUE(fs::is_directory(shared()));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->firmware_versions, app::FirmwareVersions{});
    EXPECT_FALSE(shown->tava_manager);
}

TEST_F(Startup, AnEmptyFirmwareFolderGivesThreeWarningsAndNoBox) {
    // The folder exists but is empty, so there is one warning per kind in hdmi, mdp, usbc order
    // and no error box.
    fs::create_directories(resources());
    EXPECT_EQ(run(), 0);

    EXPECT_THAT(lines("WARN"),
                ElementsAre("WARN tava_test_gui: Firmware file with name hdmi was not found in "
                            "resource folder.",
                            "WARN tava_test_gui: Firmware file with name mdp was not found in "
                            "resource folder.",
                            "WARN tava_test_gui: Firmware file with name usbc was not found in "
                            "resource folder."));
    EXPECT_THAT(lines("box"), ElementsAre());
    EXPECT_THAT(journal, Contains(std::string(kZeros)));
    EXPECT_TRUE(fs::is_empty(shared()));
}

// Name order puts "1_0_0_10" before "1_0_0_9" because '1' sorts before '9', so the first hdmi file
// taken is the build-10 one.
TEST_F(Startup, TheFirstFileOfAKindInNameOrderIsTakenAndCopied) {
    test_support::write_text(resources() / "tava-hdmi-1_0_0_9.fw", "nine");
    test_support::write_text(resources() / "tava-hdmi-1_0_0_10.fw", "ten");
    test_support::write_text(resources() / "tava-usbc-2_0_1_7.fw", "usbc");
    // There is no dash after "mdp", so this file is not counted as mdp firmware.
    test_support::write_text(resources() / "tava-mdp.fw", "no version, no dash after the kind");
    // An older copy in the shared folder is replaced by the shipped file.
    test_support::write_text(shared() / "tava-usbc.fw", "an older copy");
    EXPECT_EQ(run(), 0);

    const std::string hdmi = (resources() / "tava-hdmi-1_0_0_10.fw").string();
    const std::string usbc = (resources() / "tava-usbc-2_0_1_7.fw").string();
    EXPECT_THAT(
        lines("INFO tava_test_gui: Copying"),
        ElementsAre(
            "INFO tava_test_gui: Copying " + hdmi + " to " + (shared() / "tava-hdmi.fw").string(),
            "INFO tava_test_gui: Copying " + usbc + " to " + (shared() / "tava-usbc.fw").string()));
    EXPECT_THAT(lines("WARN"), ElementsAre("WARN tava_test_gui: Firmware file with name mdp was "
                                           "not found in resource folder."));
    EXPECT_THAT(journal, Contains("INFO tava_test_gui: FirmwareVersions { hdmi: [1, 0, 0, 10], "
                                  "mdp: [0, 0, 0, 0], usbc: [2, 0, 1, 7] }"));
    EXPECT_EQ(test_support::read_text(shared() / "tava-hdmi.fw"), "ten");
    EXPECT_EQ(test_support::read_text(shared() / "tava-usbc.fw"), "usbc");
    // No mdp file was taken, so nothing is copied for it and its version stays all zero.
    EXPECT_FALSE(fs::exists(shared() / "tava-mdp.fw"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->firmware_versions,
              (app::FirmwareVersions{{1, 0, 0, 10}, {0, 0, 0, 0}, {2, 0, 1, 7}}));
}

// The copy fails when its place is taken by a folder, or when the shipped
// file is larger than any firmware file (it is not read, let alone copied).
TEST_F(Startup, AFailedCopyIsLoggedAndTheVersionIsStillTaken) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a folder where the copy goes",
         [this] {
             test_support::write_text(resources() / "tava-mdp-3_1_0_2.fw", "mdp");
             fs::create_directories(shared() / "tava-mdp.fw");
         }},
        {"a shipped file larger than any firmware file",
         [this] {
             test_support::make_sparse_file(resources() / "tava-mdp-3_1_0_2.fw",
                                            tava::firmware::kMaxFileSize + 1);
         }},
    };
    for (const auto& c : cases) {
        // Each case starts from empty folders, an empty journal and no shown state, so only its
        // own run is checked.
        fs::remove_all(resources());
        fs::remove_all(shared());
        fs::create_directories(resources());
        journal.clear();
        shown.reset();
        c.make();
        EXPECT_EQ(run(), 0) << c.what;

        const std::string from = (resources() / "tava-mdp-3_1_0_2.fw").string();
        const std::string to = (shared() / "tava-mdp.fw").string();
        const auto errors = lines("ERROR tava_test_gui: Failed to copy");
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_THAT(errors[0], StartsWith("ERROR tava_test_gui: Failed to copy new firmware from " +
                                          from + " to " + to + ": "))
            << c.what;
        // The message must continue after the final ": ", so the copy error's own text is
        // included.
        EXPECT_GT(errors[0].size(),
                  std::string("ERROR tava_test_gui: Failed to copy new firmware from " + from +
                              " to " + to + ": ")
                      .size())
            << c.what;
        EXPECT_THAT(lines("INFO tava_test_gui: Copying"), ElementsAre()) << c.what;
        EXPECT_FALSE(fs::is_regular_file(shared() / "tava-mdp.fw")) << c.what;
        ASSERT_TRUE(shown) << c.what;
        // The version still comes from the file name after a failed copy: "3_1_0_2" gives {3, 1,
        // 0, 2}.
        EXPECT_EQ(shown->firmware_versions.mdp, (app::ShippedVersion{3, 1, 0, 2})) << c.what;
    }
}

TEST_F(Startup, TheFirmwareBesideTheExecutableIsFoundFromAnotherWorkingDirectory) {
    test_support::write_text(resources() / "tava-hdmi-1_4_0_12.fw", "hdmi");
    // A working directory with a "resources" folder of its own, which is not
    // the one beside the executable.
    test_support::ScratchDir elsewhere("startup-cwd");
    test_support::write_text(elsewhere / "resources" / "firmware" / "tava-hdmi-9_9_9_9.fw",
                             "wrong");
    const fs::path previous = fs::current_path();
    // The working directory is restored right after run, before any ASSERT could return early and
    // leave it changed.
    fs::current_path(elsewhere.path());
    const int code = run();
    fs::current_path(previous);

    EXPECT_EQ(code, 0);
    EXPECT_THAT(lines("box"), ElementsAre());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->firmware_versions.hdmi, (app::ShippedVersion{1, 4, 0, 12}));
    EXPECT_EQ(test_support::read_text(shared() / "tava-hdmi.fw"), "hdmi");
}

TEST_F(Startup, SavedDetailsThatAreTooShortLeaveTheLoginScreen) {
    struct Case {
        std::string name;
        std::string email;
    };
    // Each pair has one field too short: "Al" is two bytes and "a@bc" is four. In the next test a
    // three-byte name and a five-byte email are accepted.
    for (const auto& c : {Case{"Al", "al@example.com"}, Case{"Ada", "a@bc"}, Case{"", ""}}) {
        journal.clear();
        // The log file is removed and the count reset, so each run's log is read from its first
        // line.
        log_lines_seen = 0;
        fs::remove(log_file());
        shown.reset();
        save_details(c.name, c.email);
        EXPECT_EQ(run(), 0);

        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->screen, app::Screen::Login) << c.name;
        EXPECT_FALSE(shown->tava_manager) << c.name;
        // The defaults are shown, not the rejected saved details.
        EXPECT_EQ(shown->user_details.name, "") << "the defaults stay";
        EXPECT_NE(shown->user_details.uuid, "0f8e4b7a-5a3c-4d2e-9b1a-2c3d4e5f6a7b");
        // Rejected details are never handed to the crash reporter.
        EXPECT_THAT(lines("crash set_user"), ElementsAre()) << c.name;
        EXPECT_THAT(console.lines(), Not(Contains("TavaManager Started")));
    }
}

TEST_F(Startup, CompleteSavedDetailsStartTheManagerAndNameTheUser) {
    // Lengths count bytes: "Jü" is three, enough for a name.
    save_details("Jü", "jo@ex");
    EXPECT_EQ(run(), 0);

    ASSERT_TRUE(shown);
    // Accepted details skip the login screen and start the manager, which the fixture's destructor
    // later ends.
    EXPECT_EQ(shown->screen, app::Screen::Waiting);
    EXPECT_TRUE(shown->tava_manager);
    EXPECT_TRUE(shown->manager_connected);
    EXPECT_EQ(
        shown->user_details,
        state::UserDetails("Jü", "jo@ex", "0f8e4b7a-5a3c-4d2e-9b1a-2c3d4e5f6a7b", "TAVA_HDMI"));
    EXPECT_EQ(console.lines(), std::vector<std::string>{"TavaManager Started"});
    // The user is named before the window, and nothing is logged about the
    // saved details.
    const auto user = std::find(journal.begin(), journal.end(),
                                "crash set_user id=0f8e4b7a-5a3c-4d2e-9b1a-2c3d4e5f6a7b "
                                "username=Jü email=jo@ex ip_address={{auto}}");
    const auto window = std::find(journal.begin(), journal.end(), "window Waiting");
    ASSERT_NE(user, journal.end());
    ASSERT_NE(window, journal.end());
    EXPECT_LT(user, window);
    EXPECT_THAT(journal, Not(Contains(HasSubstr("Failed to load user details"))));
}

// A saved file that is malformed, or that is no regular file at all (a FIFO
// is never waited on): the error is logged and the login screen follows.
TEST_F(Startup, AMalformedOrUnreadableSavedFileIsLoggedAndTheLoginScreen) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string error;
    };
    // The error name after the colon tells the two cases apart: FormatError for JSON of the wrong
    // shape, FileError for a file that is not a regular file.
    const Case cases[] = {
        {"malformed",
         [](const fs::path& p) { test_support::write_text(p, "{\"user_details\": 3}"); },
         "FormatError"},
        {"a FIFO",
         [](const fs::path& p) {
             fs::create_directories(p.parent_path());
             test_support::make_fifo(p);
         },
         "FileError"},
    };
    for (const auto& c : cases) {
        // The previous case's file is removed before the next case creates its own in the same
        // place.
        fs::remove(state::integrity_json_path());
        journal.clear();
        shown.reset();
        c.make(state::integrity_json_path());
        EXPECT_EQ(run(), 0) << c.what;
        EXPECT_THAT(
            journal,
            Contains("ERROR tava_test_gui: Failed to load user details from disk: " + c.error))
            << c.what;
        ASSERT_TRUE(shown) << c.what;
        EXPECT_EQ(shown->screen, app::Screen::Login) << c.what;
    }
}

TEST_F(Startup, ACrashReporterThatFailsToStartGetsNoTags) {
    // start returns 1, so this run sees a reporter that did not start.
    reporter->start_result = 1;
    save_details("Ada", "ada@example.com");
    EXPECT_EQ(run(), 0);

    // The user is still handed over; a reporter that did not start keeps
    // nothing of it (the reporter's own tests show that).
    EXPECT_THAT(
        lines("crash"),
        ElementsAre("crash install_handler", "crash create_options", StartsWith("crash set_dsn "),
                    "crash set_release 0.21.8", StartsWith("crash set_handler_path"),
                    StartsWith("crash set_database_path"), "crash start",
                    StartsWith("crash set_user id="), "crash close"));
    // The program runs on, silently: the log starts as usual.
    EXPECT_EQ(journal.at(7), "INFO tava_test_gui: App: Tava Updater v0.21.8");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->screen, app::Screen::Waiting);
}

TEST(StartupDeathTest, WithNoLocalDataFolderThereIsNoLogAndTheProgramEnds) {
    // With threadsafe, the child runs this one test afresh in a new process instead of only
    // forking, so it builds its own machine and reporter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    platform::sim::ScopedMachine machine;
    // No local data folder leaves the log file nowhere to go, so the run ends with the fatal exit
    // code.
    machine->folders().set_known_folder(KnownFolder::LocalAppData, std::nullopt);
    ScopedCrashReporter reporter(std::make_shared<RecordingCrashReporter>());
    bool window_ran = false;
    ProgramWindow window{[&](app::AppState) { window_ran = true; },
                         [](std::string_view, std::string_view) {}};
    EXPECT_EXIT(run_program(window), ::testing::ExitedWithCode(kFatalExitCode),
                "Could not find log directory");
    EXPECT_FALSE(window_ran);
}

TEST(ParseFirmwareVersion, TheVersionInAFileName) {
    struct Case {
        std::string_view name;
        std::array<uint8_t, 4> version;
    };
    // The version is the text after the last '-', up to the first '.', split on '_'. Missing
    // fields give 3 and fields that do not parse as 0 to 255 give 4. For example, "255_256_0_00"
    // gives {255, 4, 0, 0}, and "2_1_" gives {2, 1, 4, 3}, where the empty third field gives 4 and
    // the missing fourth gives 3.
    const Case cases[] = {
        {"tava-hdmi-1_4_0_12.fw", {1, 4, 0, 12}},
        {"tava-mdp-2_1.fw", {2, 1, 3, 3}},         // missing fields count as 3
        {"tava-usbc-1_x_0_300.fw", {1, 4, 0, 4}},  // fields that do not parse give 4
        {"1_2_3_4.fw", {1, 2, 3, 4}},              // no "-": the whole name
        {"tava-hdmi-1_2_3_4_5.fw", {1, 2, 3, 4}},  // only the first four fields
        {"tava-hdmi-1_2_3_4", {1, 2, 3, 4}},       // no extension
        {"tava-hdmi-1_2.3_4.fw", {1, 2, 3, 3}},    // up to the first "."
        {"tava-hdmi-255_256_0_00.fw", {255, 4, 0, 0}},
        {"tava-hdmi-007_+2_+_ 3.fw", {7, 2, 4, 4}},  // a "+" before digits only; no blanks
        {"tava-hdmi-1__3_4.fw", {1, 4, 3, 4}},       // an empty field
        {"tava-hdmi-99999999999_1_1_1.fw", {4, 1, 1, 1}},
        {"tava-hdmi-1_4_0_12-rc.fw", {4, 3, 3, 3}},  // after the last "-"
        {"tava-hdmi-.fw", {4, 3, 3, 3}},
        {"", {4, 3, 3, 3}},
        {"tava-mdp-2_1_", {2, 1, 4, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_firmware_version(c.name), c.version) << c.name;
    }
}

}  // namespace
}  // namespace tava_test_gui
