// Programs of the machine that are real executables of the host: what the
// new process receives, how its end comes back as the simulated process's
// exit code, and a start that cannot happen.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/utf.hpp"
#include "platform/process.hpp"
#include "platform/sim/host.hpp"
#include "platform/sim/machine.hpp"
#include "platform/window.hpp"

namespace {

namespace fs = std::filesystem;
using platform::DWORD;

class HostProgram : public ::testing::Test {
protected:
    /// A shell script of the host, known to the machine as "tool".
    void script(std::string_view body) {
        std::ofstream(exe) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(exe, fs::perms::owner_all);
        machine->programs().add_host("tool", exe);
    }
    /// Starts the command line and waits for the process; its exit code, or
    /// none (with the last error in `error`) when the start failed.
    std::optional<DWORD> run(const std::string& command_line) {
        std::u16string line = common::utf8_to_utf16(command_line);
        platform::STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        platform::PROCESS_INFORMATION info{};
        if (platform::CreateProcessW(nullptr, line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                                     &startup, &info) == 0) {
            error = platform::GetLastError();
            return std::nullopt;
        }
        EXPECT_EQ(platform::WaitForSingleObject(info.hProcess, platform::kInfinite),
                  platform::kWaitObject0);
        DWORD code = 0;
        EXPECT_NE(platform::GetExitCodeProcess(info.hProcess, &code), 0);
        platform::CloseHandle(info.hProcess);
        platform::CloseHandle(info.hThread);
        return code;
    }

    platform::sim::ScopedMachine machine;
    fs::path exe = machine->folders().root() / "tool";
    fs::path out = machine->folders().root() / "out.txt";
    DWORD error = 0;
};

TEST_F(HostProgram, TheProcessGetsTheArgumentsAfterItsNameAndGivesBackItsEnd) {
    struct Case {
        std::string body;
        DWORD code;
    };
    const Case cases[] = {
        {"exit 0", 0}, {"exit 7", 7}, {"kill -TERM $$", 128 + 15},  // ended by a signal
    };
    for (const auto& c : cases) {
        script("printf '%s|' \"$@\" > '" + out.string() + "'\n" + c.body);
        EXPECT_EQ(run("C:\\Tools\\TOOL.EXE \"two words\" x"), c.code) << c.body;
        std::ifstream in(out);
        std::string args;
        std::getline(in, args);
        EXPECT_EQ(args, "two words|x|") << c.body;
    }
    EXPECT_EQ(machine->programs().started().size(), 3u);
}

TEST_F(HostProgram, AnExecutableThatCannotStartIsAFileNotFound) {
    machine->programs().add_host("tool", machine->folders().root() / "missing");
    EXPECT_EQ(run("tool.exe"), std::nullopt);
    EXPECT_EQ(error, platform::kErrorFileNotFound);
    EXPECT_TRUE(machine->programs().started().empty());
}

TEST(HostExecutable, IsTheRunningTestProgram) {
    auto path = platform::sim::host_executable();
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->is_absolute());
    EXPECT_EQ(path->filename(), "platform_tests");
}

}  // namespace
