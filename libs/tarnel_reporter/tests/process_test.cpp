/*
 * Checks the process helpers against a simulated machine. A line built by command_line must split
 * back into the same arguments, and run must drain both output streams and report the exit status.
 * start_detached must launch a program without keeping its handles, and a start failure must carry
 * the system's error code. Each test first opens a ScopedMachine, registers simulated programs on
 * it, and ends by counting live pipe, process and thread handles. The last two tests call the
 * platform layer directly: end of output on a pipe, a double close, and converting UTC to local
 * time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utf.hpp"
#include "platform/process.hpp"
#include "platform/sim/machine.hpp"
#include "tarnel_reporter/process.hpp"
#include "test_support/expected.hpp"

namespace {

using tarnel_reporter::process::quote_argument;
using test_support::unwrap;

TEST(QuoteArgument, RoundTripsThroughTheRuntimesSplit) {
    // The cases cover what a Windows-style split treats specially: an empty argument, spaces,
    // tabs, quotes, backslashes before a quote or at the end, and a leading double backslash.
    std::vector<std::string> args = {"plain",
                                     "",
                                     "with space",
                                     "tab\there",
                                     "a\"quote",
                                     "trail\\",
                                     "C:\\Users\\Tava User\\x.xml",
                                     "back\\\\\"q",
                                     "ends space\\",
                                     "\\\\server\\share"};
    auto line = tarnel_reporter::process::command_line("prog", args);
    auto argv = platform::sim::split_command_line(common::utf16_to_utf8(line));
    // There is one extra element for the program name, so an empty argument must come out quoted
    // to survive the split as its own element.
    ASSERT_EQ(argv.size(), args.size() + 1);
    EXPECT_EQ(argv[0], "prog");
    for (size_t i = 0; i < args.size(); ++i) {
        EXPECT_EQ(argv[i + 1], args[i]) << common::utf16_to_utf8(line);
    }
    EXPECT_EQ(quote_argument(u"plain"), u"plain");
    EXPECT_EQ(quote_argument(u"a b"), u"\"a b\"");
    EXPECT_EQ(quote_argument(u"a\\ b\\"), u"\"a\\ b\\\\\"");
}

TEST(RunProgram, ReadsBothOutputsPastAPipesCapacity) {
    platform::sim::ScopedMachine m;
    const std::string big_out(100'000, 'o');
    const std::string big_err(70'000, 'e');
    // Writes all of stderr first: a caller reading only stdout would wait
    // for ever on a full stderr pipe.
    m->programs().add("chatty", [&](platform::sim::ProgramRun& run) -> platform::DWORD {
        run.write_stderr(big_err);
        run.write_stdout(big_out);
        return 7;
    });
    std::vector<std::string> args = {"x y"};
    // unwrap fails the test if run returned an error.
    auto out = unwrap(tarnel_reporter::process::run("chatty", args));
    EXPECT_EQ(out.status.code, 7u);
    EXPECT_FALSE(out.status.success());
    EXPECT_EQ(out.status.text(), "exit code: 7");
    EXPECT_EQ(out.stdout_bytes, big_out);
    EXPECT_EQ(out.stderr_bytes, big_err);
    ASSERT_EQ(m->programs().started().size(), 1u);
    // Only the argument containing a space is quoted in the recorded command line.
    EXPECT_EQ(m->programs().started()[0].command_line, "chatty \"x y\"");
    // After run returns, every pipe, process and thread handle it opened is closed, even though
    // both streams were read in full.
    EXPECT_EQ(m->handles().live("pipe"), 0u);
    EXPECT_EQ(m->handles().live("process"), 0u);
    EXPECT_EQ(m->handles().live("thread"), 0u);
}

TEST(RunProgram, UnknownProgramIsTheSystemsError) {
    platform::sim::ScopedMachine m;
    std::vector<std::string> none;
    auto out = tarnel_reporter::process::run("nosuch", none);
    ASSERT_FALSE(out);
    // The error keeps the OS code, and the pipes created for the child's output are closed again.
    EXPECT_EQ(out.error().os_code(), platform::kErrorFileNotFound);
    EXPECT_EQ(m->handles().live("pipe"), 0u);
}

TEST(StartDetached, StartsTheProgramAndKeepsNoHandleOfIt) {
    platform::sim::ScopedMachine m;
    m->programs().add("explorer", [](platform::sim::ProgramRun&) -> platform::DWORD { return 0; });
    std::vector<std::string> args = {"C:\\Reports\\a report.zip"};
    ASSERT_TRUE(tarnel_reporter::process::start_detached("explorer", args));
    ASSERT_EQ(m->programs().started().size(), 1u);
    // The path with a space arrives as one argv element.
    EXPECT_EQ(m->programs().started()[0].argv,
              (std::vector<std::string>{"explorer", "C:\\Reports\\a report.zip"}));
    EXPECT_EQ(m->handles().live("process"), 0u);
    EXPECT_EQ(m->handles().live("thread"), 0u);
    EXPECT_EQ(m->handles().live("pipe"), 0u) << "nothing is read from it";
}

TEST(StartDetached, AProgramThatCannotStartIsTheSystemsError) {
    platform::sim::ScopedMachine m;
    m->programs().set_start_error("explorer", platform::kErrorAccessDenied);
    std::vector<std::string> none;
    auto started = tarnel_reporter::process::start_detached("explorer", none);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().os_code(), platform::kErrorAccessDenied);
    EXPECT_EQ(tarnel_reporter::process::start_detached("nosuch", none).error().os_code(),
              platform::kErrorFileNotFound);
}

TEST(ProcessSeam, ReadEndsOnlyWhenEveryWriterIsClosed) {
    platform::sim::ScopedMachine m;
    platform::HANDLE r = nullptr;
    platform::HANDLE w = nullptr;
    ASSERT_NE(platform::CreatePipe(&r, &w, nullptr, 0), 0);
    char buf[8];
    platform::DWORD n = 0;
    // No write handle is ever given to a child: once closed, the read end
    // reports the end of the output.
    ASSERT_NE(platform::CloseHandle(w), 0);
    // ReadFile fails with broken pipe once the only writer is closed, which is how a reader learns
    // the output has ended.
    EXPECT_EQ(platform::ReadFile(r, buf, sizeof(buf), &n, nullptr), 0);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorBrokenPipe);
    EXPECT_NE(platform::CloseHandle(r), 0);
    // A second close of the same handle fails with an invalid handle, so the simulation would
    // expose a double close.
    EXPECT_EQ(platform::CloseHandle(r), 0);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidHandle);
}

TEST(ProcessSeam, LocalTimeFollowsTheMachinesZone) {
    platform::sim::ScopedMachine m;
    m->programs().set_utc_offset(std::chrono::minutes(-90));
    // Fields in SYSTEMTIME order (year, month, day of week, day, hour, minute, second, ms):
    // 2021-01-01 00:30:15.500 UTC, a Friday (5).
    platform::SYSTEMTIME utc{2021, 1, 5, 1, 0, 30, 15, 500};
    platform::SYSTEMTIME local{};
    ASSERT_NE(platform::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local), 0);
    // Minus 90 minutes crosses the midnight, month and year boundaries: 2020-12-31 23:00:15.500,
    // and the day of the week moves back to 4.
    EXPECT_EQ(local.wYear, 2020);
    EXPECT_EQ(local.wMonth, 12);
    EXPECT_EQ(local.wDay, 31);
    EXPECT_EQ(local.wDayOfWeek, 4);  // a Thursday
    EXPECT_EQ(local.wHour, 23);
    EXPECT_EQ(local.wMinute, 0);
    EXPECT_EQ(local.wSecond, 15);
    EXPECT_EQ(local.wMilliseconds, 500);
}

}  // namespace
