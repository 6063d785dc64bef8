// The program's default simulated machine: what its variables choose, the
// unit that is plugged in, folders that outlive one machine, the programs it
// starts (the program itself as a real new process), and a process clock on
// which the emulated unit's own timers run faster than real time.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/utf.hpp"
#include "emulator/default_machine.hpp"
#include "platform/process.hpp"
#include "platform/sim/canned.hpp"
#include "test_support/scoped_clock.hpp"
#include "test_support/scratch_dir.hpp"

namespace emulator::default_machine {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using platform::sim::KnownFolder;

// The lambda owns its map, so the Environment stays valid after the argument is gone; names
// missing from the map read as unset.
Environment env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

TEST(DefaultMachineOptions, VariablesChooseTheUnitTheHomeAndTheTimeScale) {
    struct Case {
        std::map<std::string, std::string> vars;
        UnitChoice unit;
        fs::path home;
        double scale;
    };
    // The first case gives only HOME, so the unit, derived home and scale all fall back to their
    // defaults. The last case has no HOME and an empty TAVA_SIM_UNIT: the empty unit counts as
    // unset, and TAVA_SIM_HOME supplies the home, so the missing HOME is not an error.
    const Case cases[] = {
        {{{"HOME", "/home/ada"}}, UnitChoice::Hdmi, "/home/ada/.local/state/tava-updater-sim", 30},
        {{{"HOME", "/h"}, {"TAVA_SIM_UNIT", "mdp"}},
         UnitChoice::Mdp,
         "/h/.local/state/tava-updater-sim",
         30},
        {{{"HOME", "/h"}, {"TAVA_SIM_UNIT", "USBC"}},
         UnitChoice::Usbc,
         "/h/.local/state/tava-updater-sim",
         30},
        {{{"HOME", "/h"}, {"TAVA_SIM_UNIT", "none"}},
         UnitChoice::None,
         "/h/.local/state/tava-updater-sim",
         30},
        {{{"HOME", "/h"}, {"TAVA_SIM_HOME", "/sim"}, {"TAVA_SIM_TIME_SCALE", "2.5"}},
         UnitChoice::Hdmi,
         "/sim",
         2.5},
        {{{"TAVA_SIM_HOME", "/sim"}, {"TAVA_SIM_TIME_SCALE", "1000"}, {"TAVA_SIM_UNIT", ""}},
         UnitChoice::Hdmi,
         "/sim",
         1000},
    };
    for (const auto& c : cases) {
        auto options = options_from(env_of(c.vars));
        ASSERT_TRUE(options.has_value()) << options.error();
        EXPECT_EQ(options->unit, c.unit);
        EXPECT_EQ(options->home, c.home);
        // Exact comparison of doubles holds here because 2.5, 30 and 1000 are represented exactly.
        EXPECT_EQ(options->time_scale, c.scale);
        EXPECT_FALSE(options->refuse_write);
    }
    // refuse_write becomes true only through TAVA_SIM_FAULT; none of the cases above set it.
    auto refusing = options_from(env_of({{"HOME", "/h"}, {"TAVA_SIM_FAULT", "refuse_write"}}));
    ASSERT_TRUE(refusing.has_value());
    EXPECT_TRUE(refusing->refuse_write);
}

TEST(DefaultMachineOptions, AValueNotUnderstoodIsRefusedByName) {
    // Each bad value is paired with the variable name its error must mention. The empty
    // environment fails on the home, because neither TAVA_SIM_HOME nor HOME is set.
    const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
        {{{"HOME", "/h"}, {"TAVA_SIM_UNIT", "vga"}}, "TAVA_SIM_UNIT"},
        {{{"HOME", "/h"}, {"TAVA_SIM_TIME_SCALE", "0"}}, "TAVA_SIM_TIME_SCALE"},
        {{{"HOME", "/h"}, {"TAVA_SIM_TIME_SCALE", "-3"}}, "TAVA_SIM_TIME_SCALE"},
        {{{"HOME", "/h"}, {"TAVA_SIM_TIME_SCALE", "fast"}}, "TAVA_SIM_TIME_SCALE"},
        {{{"HOME", "/h"}, {"TAVA_SIM_TIME_SCALE", "30x"}}, "TAVA_SIM_TIME_SCALE"},
        {{{"HOME", "/h"}, {"TAVA_SIM_TIME_SCALE", "inf"}}, "TAVA_SIM_TIME_SCALE"},
        {{{"HOME", "/h"}, {"TAVA_SIM_FAULT", "unplug"}}, "TAVA_SIM_FAULT"},
        {{}, "HOME"},
    };
    for (const auto& [vars, named] : cases) {
        auto options = options_from(env_of(vars));
        ASSERT_FALSE(options.has_value());
        // Only the name is checked, so the wording of each message may change freely.
        EXPECT_NE(options.error().find(named), std::string::npos) << options.error();
    }
}

class DefaultMachineTest : public ::testing::Test {
protected:
    // Aggregate order is unit, home, time_scale, which leaves refuse_write false.
    DefaultMachine make(UnitChoice unit, double scale = 30) {
        return build(Options{unit, home.path(), scale}, bin.path() / "tava_test_gui");
    }
    test_support::ScratchDir home{"sim-home"};
    test_support::ScratchDir bin{"sim-bin"};
};

TEST_F(DefaultMachineTest, AnOrdinaryMonitorAndTheChosenUnitWithOlderFirmware) {
    struct Case {
        UnitChoice unit;
        size_t monitors;
        size_t hid_devices;
    };
    // The USB-C unit powers up with its display off: no monitor of its own.
    for (const auto& c : {Case{UnitChoice::Hdmi, 2, 0}, Case{UnitChoice::Mdp, 2, 0},
                          Case{UnitChoice::Usbc, 1, 1}, Case{UnitChoice::None, 1, 0}}) {
        auto d = make(c.unit);
        EXPECT_EQ(d.machine->displays().monitors().size(), c.monitors);
        EXPECT_EQ(d.hid_bus->paths().size(), c.hid_devices);
        // The ordinary monitor is added in build before any unit is plugged, and it is expected
        // first in the list.
        EXPECT_EQ(d.machine->displays().monitor(d.machine->displays().monitors()[0])->hardware_id,
                  "GSM5B08");
        EXPECT_EQ(d.ddc_unit != nullptr, c.unit == UnitChoice::Hdmi || c.unit == UnitChoice::Mdp);
        EXPECT_EQ(d.usbc_unit != nullptr, c.unit == UnitChoice::Usbc);
        if (d.ddc_unit) {
            EXPECT_EQ(d.ddc_unit->kind(),
                      c.unit == UnitChoice::Hdmi ? UnitKind::Hdmi : UnitKind::MiniDisplayPort);
            // build changes no firmware, so the unit reports the emulator's default image version.
            EXPECT_EQ(d.ddc_unit->fw_version(0), (Version{1, 4, 1, 100, 0x1a2b3c4d}));
            EXPECT_TRUE(d.ddc_unit->config().firmware_key.has_value());
            EXPECT_EQ(
                d.machine->displays().monitor(*d.ddc_unit->monitor())->hardware_id.substr(0, 3),
                "KVR");
        }
        if (d.usbc_unit) {
            // For USB-C only the major and minor numbers are checked.
            EXPECT_EQ(d.usbc_unit->fw_version(0).major, 1);
            EXPECT_EQ(d.usbc_unit->fw_version(0).minor, 4);
        }
    }
}

TEST_F(DefaultMachineTest, AWindows10MachineWithItsRegistryWmiAndNetwork) {
    auto d = make(UnitChoice::None);
    // The registry key and WMI rows come from the canned setups build calls, and each class must
    // have at least one row.
    EXPECT_TRUE(d.machine->registry().has_key(platform::sim::kCurrentVersionKey));
    for (const char* wmi_class :
         {"Win32_Processor", "Win32_ComputerSystem", "Win32_VideoController"}) {
        auto cls = d.machine->com().find_class(wmi_class);
        ASSERT_TRUE(cls) << wmi_class;
        EXPECT_FALSE(cls->rows.empty()) << wmi_class;
    }
    EXPECT_FALSE(d.machine->network().adapters().empty());
    EXPECT_TRUE(d.machine->programs().has("dxdiag"));
    EXPECT_TRUE(d.machine->programs().has("explorer"));
}

TEST_F(DefaultMachineTest, TwoMachinesDrawDifferentRandomBytes) {
    // Each installation makes its id from these bytes: two people running
    // the program must not get the same one.
    auto first = make(UnitChoice::None);
    auto second = make(UnitChoice::None);
    // Sixteen bytes from each machine; equal arrays would mean two installations could get the
    // same id.
    std::array<uint8_t, 16> a{}, b{};
    first.machine->random().bytes(a);
    second.machine->random().bytes(b);
    EXPECT_NE(a, b);
}

TEST_F(DefaultMachineTest, KnownFoldersLiveUnderTheHomeAndOutliveTheMachine) {
    fs::path saved;
    {
        // This machine is destroyed at the end of the block, before the second one is built over
        // the same home.
        auto d = make(UnitChoice::None);
        EXPECT_EQ(d.machine->folders().known_folder(KnownFolder::Profile), home.path());
        auto local = *d.machine->folders().known_folder(KnownFolder::LocalAppData);
        auto roaming = *d.machine->folders().known_folder(KnownFolder::RoamingAppData);
        EXPECT_EQ(local, home.path() / "AppData" / "Local");
        EXPECT_EQ(roaming, home.path() / "AppData" / "Roaming");
        EXPECT_TRUE(fs::is_directory(local));
        EXPECT_TRUE(fs::is_directory(roaming));
        // The file is written under the roaming folder, which lies under the home and not under
        // the machine's removed temporary root.
        saved = roaming / "integrity.json";
        std::ofstream(saved) << "{}";
    }
    // The next run's machine finds what the last one left.
    auto d = make(UnitChoice::None);
    // The same home gives the same roaming path, so the second machine sees the file the first one
    // wrote.
    EXPECT_EQ(*d.machine->folders().known_folder(KnownFolder::RoamingAppData) / "integrity.json",
              saved);
    EXPECT_TRUE(fs::exists(saved));
}

/// Starts a program through the seam with the machine installed; its exit
/// code once it has ended.
platform::DWORD run_through_seam(const std::shared_ptr<platform::sim::Machine>& machine,
                                 const std::string& command_line) {
    // install returns the machine that was there before, and it is put back after the wait so the
    // caller's state is unchanged.
    auto previous = platform::sim::Machine::install(machine);
    std::u16string line = common::utf8_to_utf16(command_line);
    platform::STARTUPINFOW startup{};
    // cb must hold the size of the structure before CreateProcessW reads it.
    startup.cb = sizeof(startup);
    platform::PROCESS_INFORMATION info{};
    // Stays at this value if CreateProcessW fails, so a failed start never reads as exit code 0 or
    // 7.
    platform::DWORD code = 0xDEAD;
    if (platform::CreateProcessW(nullptr, line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                                 &startup, &info) != 0) {
        // Waits until the process ends, so the exit code is final before it is read.
        platform::WaitForSingleObject(info.hProcess, platform::kInfinite);
        platform::GetExitCodeProcess(info.hProcess, &code);
        platform::CloseHandle(info.hProcess);
        // Both the process and the thread handle are closed so that neither is left open.
        platform::CloseHandle(info.hThread);
    }
    platform::sim::Machine::install(previous);
    return code;
}

TEST_F(DefaultMachineTest, StartingTheProgramAgainRunsItsRealExecutableAsANewProcess) {
    // A stand-in for the program's executable: it writes its arguments and a
    // variable of the starting process's environment, and exits with 7.
    const fs::path exe = bin.path() / "tava_test_gui";
    const fs::path out = bin.path() / "ran.txt";
    // The script echoes its arguments and the marker variable into ran.txt and then exits with 7.
    std::ofstream(exe) << "#!/bin/sh\necho \"$@ $TAVA_SIM_TEST_MARK\" > \"" << out.string()
                       << "\"\nexit 7\n";
    // owner_all makes the script executable for its owner; the permissions are replaced, not added
    // to.
    fs::permissions(exe, fs::perms::owner_all);
    ::setenv("TAVA_SIM_TEST_MARK", "inherited", 1);

    auto d = make(UnitChoice::None);
    EXPECT_EQ(d.machine->folders().executable_path(), exe);
    // Exit code 7 shows that the real process ran and its code came back through the seam.
    EXPECT_EQ(run_through_seam(d.machine, "\"" + exe.string() + "\" --again"), 7u);
    std::ifstream in(out);
    std::string text;
    std::getline(in, text);
    // "--again" shows the argument was passed through, and "inherited" shows the new process got
    // this process's environment.
    EXPECT_EQ(text, "--again inherited");
    ::unsetenv("TAVA_SIM_TEST_MARK");
}

TEST_F(DefaultMachineTest, ExplorerSaysWhichFolderItWasAskedToOpen) {
    auto d = make(UnitChoice::None);
    testing::internal::CaptureStderr();
    // The quoted path reaches explorer as one argument with its quotes removed.
    const auto code = run_through_seam(d.machine, "explorer.exe \"C:\\Users\\tava\\logs\"");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(err, "explorer: C:\\Users\\tava\\logs\n");
}

TEST_F(DefaultMachineTest, TheUnitsTimersRunOnTheScaledClock) {
    auto d = make(UnitChoice::Hdmi, 1000);
    EXPECT_EQ(d.clock->scale(), 1000);
    // build does not install the clock, so this scope sets it for the unit's timers and for
    // sleep_for.
    const test_support::ScopedClock installed(d.clock);
    // A reset takes the unit away for 2.5 s of the clock's time: 2.5 ms of
    // real time at this scale.
    const auto real_start = std::chrono::steady_clock::now();
    ASSERT_TRUE(d.ddc_unit->endpoint()->set_vcp(0xE7, 1).has_value());
    // The monitor is gone at once after the write and comes back only once the clock's 2.5 s have
    // passed.
    EXPECT_FALSE(d.ddc_unit->monitor().has_value());
    // Three seconds of clock time, more than the 2.5 s away, is 3 ms of real time at scale 1000.
    common::sleep_for(3s);
    EXPECT_TRUE(d.ddc_unit->monitor().has_value());
    EXPECT_EQ(d.ddc_unit->resets(), 1u);
    // The 900 ms bound lies far above 3 ms yet below the 3 s a real-time sleep would take, so it
    // fails only if the sleep ran on real time.
    EXPECT_LT(std::chrono::steady_clock::now() - real_start, 900ms);
}

}  // namespace
}  // namespace emulator::default_machine
