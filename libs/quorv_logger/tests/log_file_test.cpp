// The log file: start-up and shutdown, rotation into numbered files, the
// files kept, appending after a restart, and the set-up's failures.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "log_test_util.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_logger/app_logger.hpp"

namespace {

// Target of the records written here; the shutdown test checks that it is no longer enabled.
constexpr std::string_view kLogTarget = "quorv_logger::tests";

namespace fs = std::filesystem;
using quorv_logger::AppLogger;
using quorv_logger::AppLoggerError;
using quorv_logger::Level;
using quorv_logger::LevelFilter;
using quorv_logger::testing::read_lines;

class LogFile : public quorv_logger::testing::LoggerTest {
protected:
    // One record of a fixed length per number.
    static constexpr uint32_t kRecordLine = __LINE__ + 1;
    // The {:02} pads every number up to 99 to two digits, and every call comes from the same line,
    // so all records have equal length; kRecordLine depends on this function staying on the line
    // right after it.
    static void record(int n) { LOG_ERROR("record {:02}", n); }

    // Rebuilds one record's file line, newline included, from the virtual clock's stamp, the
    // target, the level, this file and kRecordLine, so the rotation limit can be sized in whole
    // records.
    size_t record_length() const {
        return fmt::format("{}[quorv_logger::tests][ERROR] {}:{}: record 00\n", file_stamp(),
                           __FILE__, kRecordLine)
            .size();
    }
    // Takes the last two characters of each line, which for record lines is the padded number.
    std::vector<std::string> record_numbers(const fs::path& path) const {
        std::vector<std::string> numbers;
        for (const auto& line : read_lines(path)) {
            numbers.push_back(line.substr(line.size() - 2));
        }
        return numbers;
    }
    // Sorted, so the comparisons do not depend on directory order.
    std::vector<std::string> file_names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Zero-padded to five digits: 2 gives tava-updater_r00002.log.
    fs::path rotated(int n) const {
        return dir_.path() / fmt::format("tava-updater_r{:05}.log", n);
    }
    // Binary, so each "\n" is one byte on every platform and written sizes are exact.
    void write_file(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
};

using Numbers = std::vector<std::string>;

// With a limit of two records, the file rotates right after the write that takes it past the
// limit: r00001 gets 01-03, r00002 gets 04-06, r00003 gets 07-09 and the live file keeps 10;
// r00001 is removed because only the two newest stay.
TEST_F(LogFile, RotatesPastTheLimitAndKeepsTheTwoNewest) {
    // Two records fit exactly; the third takes the file past the limit.
    const uint64_t limit = 2 * record_length();
    {
        // The block ends the logger before its files are read.
        auto logger = make_logger(LevelFilter::Warn, limit);
        ASSERT_TRUE(logger.start());
        for (int n = 1; n <= 10; ++n)
            record(n);
    }
    EXPECT_EQ(file_names(), (Numbers{"tava-updater_r00002.log", "tava-updater_r00003.log",
                                     "tava-updater_rCURRENT.log"}));
    EXPECT_EQ(record_numbers(rotated(2)), (Numbers{"04", "05", "06"}));
    EXPECT_EQ(record_numbers(rotated(3)), (Numbers{"07", "08", "09"}));
    EXPECT_EQ(record_numbers(live()), (Numbers{"10"}));

    // A restart appends to the live file and goes on with the numbers.
    {
        auto logger = make_logger(LevelFilter::Warn, limit);
        ASSERT_TRUE(logger.start());
        record(11);
        EXPECT_EQ(record_numbers(live()), (Numbers{"10", "11"}));
        record(12);
    }
    EXPECT_EQ(file_names(), (Numbers{"tava-updater_r00003.log", "tava-updater_r00004.log",
                                     "tava-updater_rCURRENT.log"}));
    EXPECT_EQ(record_numbers(rotated(4)), (Numbers{"10", "11", "12"}));
    // Record 12 made three records again, so the live file was rotated into r00004 and left empty,
    // and r00002 was removed.
    EXPECT_EQ(fs::file_size(live()), 0u);
}

// Only names of the form tava-updater_r plus five digits plus .log count: the highest, 7, makes
// the next number 8, and r00003 falls out because only 7 and 8 are kept; the other names stay
// untouched.
TEST_F(LogFile, NumbersFollowTheFilesPresentAndOtherFilesStay) {
    write_file(rotated(7), "old seven\n");
    write_file(rotated(3), "old three\n");
    write_file(dir_.path() / "other_r00001.log", "x\n");
    write_file(dir_.path() / "tava-updater_r12.log", "x\n");
    write_file(dir_.path() / "tava-updater_r0000x.log", "x\n");
    write_file(dir_.path() / "tava-updater_rCURRENT.log.bak", "x\n");
    // A live file already past the limit is rotated when the logger starts.
    write_file(live(), std::string(300, 'z') + "\n");
    {
        auto logger = make_logger(LevelFilter::Warn, 200);
        ASSERT_TRUE(logger.start());
        // The 301-byte live file was over the limit of 200, so start moved it to r00008 before any
        // record was written.
        EXPECT_EQ(read_lines(rotated(8)), (Numbers{std::string(300, 'z')}));
        EXPECT_FALSE(fs::exists(rotated(3)));
        record(1);
        EXPECT_EQ(record_numbers(live()), (Numbers{"01"}));
    }
    EXPECT_EQ(file_names(),
              (Numbers{"other_r00001.log", "tava-updater_r00007.log", "tava-updater_r00008.log",
                       "tava-updater_r0000x.log", "tava-updater_r12.log",
                       "tava-updater_rCURRENT.log", "tava-updater_rCURRENT.log.bak"}));
}

TEST_F(LogFile, StartAndShutdownLinesWithTheProgramsDefault) {
    auto logger = make_logger(LevelFilter::Warn);
    EXPECT_EQ(logger.live_log_path(), dir_.path() / "tava-updater_rCURRENT.log");
    // Before start nothing is installed, so this record appears neither in the file nor among the
    // console lines checked next.
    LOG_ERROR("before start");
    ASSERT_TRUE(logger.start());
    EXPECT_TRUE(logger.started());
    const std::string path = live().string();
    EXPECT_EQ(console_lines(), (Numbers{"Setting up logging to " + path,
                                        "Log is written to " + path, "Logging started"}));
    // The logger's own INFO lines are below WARN.
    EXPECT_TRUE(fs::exists(live()));
    EXPECT_EQ(fs::file_size(live()), 0u);
    LOG_ERROR("while running");
    logger.shutdown();
    EXPECT_FALSE(logger.started());
    // After shutdown the record is dropped, so the file ends up with the running line only.
    LOG_ERROR("after shutdown");
    EXPECT_FALSE(quorv_logger::enabled(Level::Error, kLogTarget));
    auto lines = live_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(": while running"));
    EXPECT_EQ(console_lines().size(), 4u);
}

TEST_F(LogFile, OwnInfoLinesWhenTheLoggersLevelAllowsThem) {
    auto logger = make_logger(LevelFilter::Warn);
    // A module level for the logger's own target lets its start and shutdown INFO lines into the
    // file despite the WARN default.
    logger.module("quorv_logger", LevelFilter::Info);
    ASSERT_TRUE(logger.start());
    logger.shutdown();
    auto lines = live_lines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string prefix =
        file_stamp() + "[quorv_logger][INFO] libs/quorv_logger/src/app_logger.cpp:";
    EXPECT_TRUE(lines[0].starts_with(prefix)) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(": Logging started, file: " + live().string())) << lines[0];
    EXPECT_TRUE(lines[1].starts_with(prefix)) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(": Shutting down logger...")) << lines[1];
}

TEST_F(LogFile, SecondStartReplacesTheFirst) {
    auto logger = make_logger(LevelFilter::Warn);
    ASSERT_TRUE(logger.start());
    record(1);
    // The second start goes on appending to the same live file instead of truncating it, so both
    // records remain.
    ASSERT_TRUE(logger.start());
    record(2);
    logger.shutdown();
    EXPECT_EQ(record_numbers(live()), (Numbers{"01", "02"}));
}

TEST_F(LogFile, TimeComesFromTheProcessClock) {
    auto logger = make_logger(LevelFilter::Warn);
    ASSERT_TRUE(logger.start());
    // 25 hours moves the date as well as the time; the extra 1234 ms is what the console stamp's
    // .234 fraction is checked against, while the file stamp shows whole seconds only.
    clock_->advance(std::chrono::hours(25) + std::chrono::milliseconds(1234));
    record(1);
    logger.shutdown();
    auto now = clock_->system_now();
    auto lines = live_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(
        quorv_logger::testing::local_stamp(now, "[%Y-%m-%d][%H:%M:%S][quorv_logger::tests]")))
        << lines[0];
    EXPECT_TRUE(console_lines().back().starts_with(
        "[" + quorv_logger::testing::local_stamp(now, "%H:%M:%S") + ".234][quorv_logger::tests]"))
        << console_lines().back();
}

TEST_F(LogFile, RejectedFileSpecification) {
    // An empty name, a name with either separator and a parent reference are each refused by start
    // before anything is printed to the console.
    for (std::string name : {"", "a/b", "..", "a\\b"}) {
        console_.str("");
        quorv_logger::AppLoggerOptions options;
        options.console = &console_;
        AppLogger logger(LevelFilter::Warn, dir_.path(), name, options);
        auto started = logger.start();
        ASSERT_FALSE(started) << name;
        EXPECT_EQ(started.error().kind(), AppLoggerError::Kind::BadLogFile);
        // The message names the folder joined with the name plus .log, so "a/b" gives the scratch
        // folder's a/b.log.
        EXPECT_TRUE(started.error().message().starts_with(
            "bad log file spec (" + (dir_.path() / (name + ".log")).string() + "): "))
            << started.error().message();
        EXPECT_EQ(console_.str(), "") << name;
        EXPECT_FALSE(logger.started());
    }
}

// The folder cannot be made, or the live file's place holds something that
// is not a regular file (a FIFO is never waited on).
TEST_F(LogFile, FolderOrLiveFileThatCannotBeUsedFailsTheSetUp) {
    // A plain file named blocker makes both it and a folder below it impossible to create, and a
    // FIFO takes the live file's place in the third folder.
    write_file(dir_.path() / "blocker", "a file, not a folder\n");
    const auto fifo_folder = dir_.path() / "fifo";
    fs::create_directories(fifo_folder);
    test_support::make_fifo(fifo_folder / "tava-updater_rCURRENT.log");
    for (auto folder : {dir_.path() / "blocker", dir_.path() / "blocker" / "logs", fifo_folder}) {
        console_.str("");
        quorv_logger::AppLoggerOptions options;
        options.console = &console_;
        AppLogger logger(LevelFilter::Warn, folder, "tava-updater", options);
        auto started = logger.start();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().kind(), AppLoggerError::Kind::SetupFailed);
        EXPECT_EQ(started.error().message(), "Failed to setup logging");
        EXPECT_FALSE(started.error().reason().empty());
        // Only the first set-up line is printed before the failure.
        EXPECT_EQ(console_lines(), (Numbers{"Setting up logging to " +
                                            (folder / "tava-updater_rCURRENT.log").string()}));
        // A failed start leaves no logger installed.
        EXPECT_FALSE(quorv_logger::enabled(Level::Error, kLogTarget));
    }
}

TEST_F(LogFile, WriteFailuresStayInsideTheLogger) {
    // A one-byte limit rotates the live file after every record.
    auto logger = make_logger(LevelFilter::Warn, 1);
    ASSERT_TRUE(logger.start());
    record(1);
    // The folder disappears: rotations and reopenings fail, the callers
    // notice nothing.
    fs::remove_all(dir_.path());
    EXPECT_NO_THROW({
        record(2);
        record(3);
    });
    // Once the folder is back, the next record starts a new live file.
    fs::create_directories(dir_.path());
    record(4);
    logger.shutdown();
    // r00001 went with the folder; record 4 was written to a fresh live file and rotated into
    // r00002, which leaves the live file empty.
    EXPECT_EQ(file_names(), (Numbers{"tava-updater_r00002.log", "tava-updater_rCURRENT.log"}));
    EXPECT_EQ(record_numbers(rotated(2)), (Numbers{"04"}));
    EXPECT_EQ(fs::file_size(live()), 0u);
}

TEST_F(LogFile, DefaultApplicationNameIsTheRunningExecutables) {
    platform::sim::ScopedMachine machine;
    struct Case {
        std::optional<std::filesystem::path> executable;  // none: the call fails
        std::string name;
    };
    // The name is the executable's file name without its last extension, so "Tava Updater.v2.exe"
    // keeps ".v2"; when the name cannot be read, QuorvApp is used.
    const Case cases[] = {
        {"/Program Files/Tava Updater/tava-updater.exe", "tava-updater"},
        {"/Program Files/Tava Updater/Tava Updater.v2.exe", "Tava Updater.v2"},
        // Longer than the first buffer the name is read into.
        {"/" + std::string(600, 'd') + "/long-named.exe", "long-named"},
        {std::nullopt, "QuorvApp"},
    };
    for (const auto& c : cases) {
        if (c.executable) {
            machine->folders().set_executable_path(*c.executable);
            // Clears any error that a previous case set.
            machine->folders().set_module_file_name_error(std::nullopt);
        } else {
            machine->folders().set_module_file_name_error(platform::kErrorAccessDenied);
        }
        AppLogger logger(LevelFilter::Warn, dir_.path());
        EXPECT_EQ(logger.app_name(), c.name);
        // The live file is the application name plus _rCURRENT.log in the given folder.
        EXPECT_EQ(logger.live_log_path(), dir_.path() / (c.name + "_rCURRENT.log"));
    }
}

}  // namespace
