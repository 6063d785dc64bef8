// Opening a process by its id to ask whether it still runs: the host's
// processes (the program's own among them) and the programs the machine
// started, each for as long as Windows would find it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <optional>
#include <string>

#include "common/utf.hpp"
#include "platform/process.hpp"
#include "platform/sim/machine.hpp"
#include "platform/window.hpp"

namespace {

using platform::DWORD;
using platform::HANDLE;

/// A child of the host that has ended: reaped (gone), or not yet (a zombie).
DWORD ended_child(bool reap) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(3);
    }
    EXPECT_GT(pid, 0);
    if (reap) {
        EXPECT_EQ(::waitpid(pid, nullptr, 0), pid);
    } else {
        // Ended, but not waited for yet.
        siginfo_t info{};
        EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    }
    return static_cast<DWORD>(pid);
}

TEST(OpenProcess, TheHostsProcessesRunWhileTheyHaveNotEnded) {
    platform::sim::ScopedMachine machine;
    const DWORD zombie = ended_child(false);
    struct Case {
        const char* what;
        DWORD id;
        bool runs;
    };
    const Case cases[] = {
        {"this process", static_cast<DWORD>(::getpid()), true},
        {"an ended child", ended_child(true), false},
        {"an ended child not yet waited for", zombie, false},
        {"id 0", 0, false},
        {"an id beyond any process", 0xFFFFFFF0u, false},
    };
    for (const auto& c : cases) {
        platform::SetLastError(0);
        HANDLE h = platform::OpenProcess(platform::kProcessQueryLimitedInformation, 0, c.id);
        if (!c.runs) {
            EXPECT_EQ(h, nullptr) << c.what;
            EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter) << c.what;
            continue;
        }
        ASSERT_NE(h, nullptr) << c.what;
        DWORD code = 0;
        EXPECT_NE(platform::GetExitCodeProcess(h, &code), 0) << c.what;
        EXPECT_EQ(code, platform::kStillActive) << c.what;
        // Opened for queries only: it cannot be waited on.
        EXPECT_EQ(platform::WaitForSingleObject(h, 0), platform::kWaitFailed) << c.what;
        EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied) << c.what;
        EXPECT_NE(platform::CloseHandle(h), 0) << c.what;
    }
    ::waitpid(static_cast<pid_t>(zombie), nullptr, 0);
    EXPECT_EQ(machine->handles().live("process"), 0u);
}

// A program the machine started is found by the id CreateProcessW gave it,
// while it runs and, once ended, while a handle of it is open.
TEST(OpenProcess, AProgramTheMachineStartedIsFoundByItsId) {
    platform::sim::ScopedMachine machine;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    machine->programs().add("waiter", [released](platform::sim::ProgramRun&) -> DWORD {
        released.wait();
        return 7;
    });
    std::u16string line = common::utf8_to_utf16("waiter.exe");
    platform::STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    platform::PROCESS_INFORMATION info{};
    ASSERT_NE(platform::CreateProcessW(nullptr, line.data(), nullptr, nullptr, 0, 0, nullptr,
                                       nullptr, &startup, &info),
              0);
    auto exit_code_by_id = [&]() -> std::optional<DWORD> {
        HANDLE h =
            platform::OpenProcess(platform::kProcessQueryLimitedInformation, 0, info.dwProcessId);
        if (h == nullptr) {
            EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
            return std::nullopt;
        }
        DWORD code = 0;
        EXPECT_NE(platform::GetExitCodeProcess(h, &code), 0);
        platform::CloseHandle(h);
        return code;
    };
    EXPECT_EQ(exit_code_by_id(), platform::kStillActive);
    release.set_value();
    ASSERT_EQ(platform::WaitForSingleObject(info.hProcess, platform::kInfinite),
              platform::kWaitObject0);
    EXPECT_EQ(exit_code_by_id(), 7u);  // ended, but its handle is still open
    platform::CloseHandle(info.hThread);
    platform::CloseHandle(info.hProcess);
}

}  // namespace
