// Starting the program again: its own executable, without arguments, then
// the caller's quit; a restart that cannot happen ends the program.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sim/machine.hpp"
#include "tava_test_gui/fatal.hpp"
#include "tava_test_gui/restart.hpp"

namespace {

using tava_test_gui::kFatalExitCode;
using tava_test_gui::restart_application;

TEST(RestartApplication, StartsTheOwnExecutableWithoutArgumentsThenQuits) {
    platform::sim::ScopedMachine machine;
    // A program named tava_test_gui that exits with 0, so starting the program's own executable
    // succeeds.
    machine->programs().add("tava_test_gui",
                            [](platform::sim::ProgramRun&) -> platform::DWORD { return 0; });
    int quits = 0;
    // On success, the quit callback is called exactly once.
    restart_application([&] { ++quits; });
    EXPECT_EQ(quits, 1);
    ASSERT_EQ(machine->programs().started().size(), 1u);
    const auto argv = machine->programs().started()[0].argv;
    // Only the executable path is passed, with no further arguments.
    ASSERT_EQ(argv.size(), 1u);
    EXPECT_EQ(std::filesystem::path(argv[0]).stem(), "tava_test_gui");
    // Both handles of the started process are closed again.
    EXPECT_EQ(machine->handles().live("process"), 0u);
    EXPECT_EQ(machine->handles().live("thread"), 0u);
}

TEST(RestartApplication, ARestartThatCannotHappenEndsTheProgram) {
    platform::sim::ScopedMachine machine;
    // The module-file-name error is set inside the child, so the parent's machine is left
    // unchanged.
    EXPECT_EXIT(
        {
            machine->folders().set_module_file_name_error(platform::kErrorAccessDenied);
            restart_application([] {});
        },
        ::testing::ExitedWithCode(kFatalExitCode), "Failed to get executable path");
    // Nothing named tava_test_gui is registered here, so starting the process fails with its own
    // message.
    EXPECT_EXIT(restart_application([] {}), ::testing::ExitedWithCode(kFatalExitCode),
                "failed to restart process");
}

}  // namespace
