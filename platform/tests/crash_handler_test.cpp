// The native crash handler: each fatal fault writes the armed event once,
// with the fault's name between its head and tail, and the process still
// dies of that fault.

#include "platform/crash_handler.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "test_support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace crash = platform::crash;

// Puts the event's parts into its fixed arrays: the head ends just before where the fault name
// goes and the tail closes the JSON, so the expected file is head, name, tail. The temp and final
// paths point into the test's scratch folder.
void fill(crash::PreparedEvent& event, const fs::path& folder) {
    constexpr std::string_view kHead = "{\"message\": \"native crash: ";
    constexpr std::string_view kTail = "\"}";
    std::memcpy(event.head.data(), kHead.data(), kHead.size());
    event.head_len = kHead.size();
    std::memcpy(event.tail.data(), kTail.data(), kTail.size());
    event.tail_len = kTail.size();
    const std::string temp = (folder / "event.json.tmp").string();
    const std::string final_path = (folder / "event.json").string();
    // The + 1 copies the terminating NUL, so both paths read as C strings.
    std::memcpy(event.temp_path.data(), temp.c_str(), temp.size() + 1);
    std::memcpy(event.final_path.data(), final_path.c_str(), final_path.size() + 1);
}

// The signal to raise and the text expected between the event's head and tail. PrintTo makes test
// output show the name instead of raw bytes.
struct Fault {
    int signal;
    const char* name;
    friend void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }
};

class CrashHandlerTest : public ::testing::TestWithParam<Fault> {};

// EXPECT_EXIT runs the block in a child process, which must die of the same signal it raised. The
// parent then reads the file the child's handler left behind. The handler is installed and armed
// before the raise, because an unarmed handler writes nothing.
TEST_P(CrashHandlerTest, WritesTheArmedEventOnceAndDiesOfTheFault) {
    test_support::ScratchDir dir("crash_handler");
    const Fault fault = GetParam();
    EXPECT_EXIT(
        {
            static crash::PreparedEvent event;
            fill(event, dir.path());
            crash::install_handler();
            crash::arm(&event);
            std::raise(fault.signal);
            std::_Exit(0);  // not reached: the fault ends the process
        },
        ::testing::KilledBySignal(fault.signal), "");
    // The file must hold the name exactly once; a second write would append or replace text and
    // break the match.
    EXPECT_EQ(test_support::read_text(dir / "event.json"),
              std::string("{\"message\": \"native crash: ") + fault.name + "\"}");
    // Only the final file may remain; a leftover temp file would mean the handler's write did not
    // end in the final name.
    EXPECT_FALSE(fs::exists(dir / "event.json.tmp"));
}

// The name generator makes each instance's test name its signal name, for example
// Faults/CrashHandlerTest.WritesTheArmedEventOnceAndDiesOfTheFault/SIGSEGV.
INSTANTIATE_TEST_SUITE_P(Faults, CrashHandlerTest,
                         ::testing::Values(Fault{SIGILL, "SIGILL"}, Fault{SIGSEGV, "SIGSEGV"},
                                           Fault{SIGBUS, "SIGBUS"}, Fault{SIGFPE, "SIGFPE"},
                                           Fault{SIGABRT, "SIGABRT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both ways of stopping the handler leave no event and no temp file behind, while the raised
// signal still ends the process.
TEST(CrashHandler, WritesNothingWhenDisarmedOrRemoved) {
    test_support::ScratchDir dir("crash_handler");
    struct Case {
        const char* what;
        bool disarm;
        bool remove;
    };
    // Both cases share one scratch folder, so the absence checks after the second case also hold
    // for whatever the first one left.
    for (const Case c : {Case{"disarmed", true, false}, Case{"removed", false, true}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                static crash::PreparedEvent event;
                fill(event, dir.path());
                crash::install_handler();
                crash::arm(&event);
                if (c.disarm) {
                    // Arming with null clears the armed event while the handler stays installed.
                    crash::arm(nullptr);
                }
                if (c.remove) {
                    crash::remove_handler();
                }
                // Once ours is removed, a sanitizer's own handler of SIGSEGV
                // takes over again and exits instead: SIGABRT is left to its
                // default action under every build.
                std::raise(SIGABRT);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGABRT), "");
        EXPECT_FALSE(fs::exists(dir / "event.json"));
        EXPECT_FALSE(fs::exists(dir / "event.json.tmp"));
    }
}

}  // namespace
