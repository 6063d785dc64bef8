#pragma once
// The machine the program runs on under the simulated backend: one ordinary
// monitor and one emulated Tava with older firmware than the program ships,
// a Windows 10 machine's registry and WMI rows, network adapters, the
// programs it starts (dxdiag, explorer, and the program itself, which
// restarts as a new process of the host), known folders that persist
// between runs, and a process clock that runs faster than real time.
//
// This is the simulation's own affair, like the settings of an operating
// system; the program knows nothing of it. Its variables:
//   TAVA_SIM_UNIT        hdmi (the default), mdp, usbc or none
//   TAVA_SIM_HOME        the folder of the known folders (default
//                        $HOME/.local/state/tava-updater-sim)
//   TAVA_SIM_TIME_SCALE  how many times faster than real time the process
//                        clock runs (default 30: an update over DDC/CI of
//                        about 7.4 minutes takes about 15 seconds)

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.hpp"
#include "emulator/tava.hpp"
#include "emulator/usbc.hpp"
#include "platform/sim/hid_bus.hpp"
#include "platform/sim/machine.hpp"

namespace emulator::default_machine {

enum class UnitChoice { Hdmi, Mdp, Usbc, None };

struct Options {
    UnitChoice unit = UnitChoice::Hdmi;
    /// Profile folder: LocalAppData and RoamingAppData are made below it.
    std::filesystem::path home;
    double time_scale = 30.0;
    /// The unit refuses the firmware write partway through
    /// (TAVA_SIM_FAULT=refuse_write): the run ends in the failure view.
    bool refuse_write = false;
};

/// A variable's value, or none when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

/// The process's own environment.
Environment process_environment();

/// The options the variables give; the text of what is wrong when one of
/// them holds a value that is not understood.
[[nodiscard]] std::expected<Options, std::string> options_from(const Environment& env);

/// The machine, its HID bus, the emulated unit and the clock, built and not
/// yet installed.
struct DefaultMachine {
    std::shared_ptr<platform::sim::Machine> machine;
    std::shared_ptr<platform::sim::HidBus> hid_bus;
    std::shared_ptr<common::ScaledClock> clock;
    /// The HDMI or mDP unit (none for usbc and none).
    std::shared_ptr<Tava> ddc_unit;
    /// The USB-C unit (none unless usbc).
    std::shared_ptr<UsbcTava> usbc_unit;
};

/// Builds the machine for `options`. Its program is `executable`, a real
/// executable of the host: the program finds what lies beside it there, and
/// starting it runs it again as a new process. The known folders are made
/// under `options.home`; the unit is plugged in.
DefaultMachine build(const Options& options, const std::filesystem::path& executable);

/// Makes the machine the process's own (machine, HID bus, clock); it is kept
/// for the rest of the process's life.
void install(DefaultMachine machine);

/// What the program's executable does before its first line: reads the
/// variables, builds the machine for the host's executable and installs it.
/// A variable it cannot understand ends the process with a message.
void install_from_environment();

}  // namespace emulator::default_machine
