#pragma once
// The simulated Windows machine behind the seam's Linux providers. One
// process-wide Machine holds what the program can see of the computer, as
// one object per family, each with its own lock: displays and their DDC/CI
// endpoints, registry, COM and WMI, handles, folders, programs, power,
// network, random source. No caller takes a family's lock by hand. Tests
// install a fresh one with ScopedMachine and build it in a few lines.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "platform/display_types.hpp"
#include "platform/power.hpp"
#include "platform/shell.hpp"
#include "platform/sim/com_wmi.hpp"
#include "platform/sim/displays.hpp"
#include "platform/sim/folders.hpp"
#include "platform/sim/handles.hpp"
#include "platform/sim/network.hpp"
#include "platform/sim/power_requests.hpp"
#include "platform/sim/programs.hpp"
#include "platform/sim/random_source.hpp"
#include "platform/sim/registry_hive.hpp"
#include "platform/win_types.hpp"

namespace platform::sim {

class Machine {
public:
    /// An empty machine whose folders live under a fresh temporary root.
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    /// The installed machine (an empty one is made on first use).
    static std::shared_ptr<Machine> current();
    /// Installs `m` and returns the machine it replaces.
    static std::shared_ptr<Machine> install(std::shared_ptr<Machine> m);

    // ---- displays, adapters and display switches ---------------------
    Displays& displays() { return displays_; }
    const Displays& displays() const { return displays_; }

    // ---- network -------------------------------------------------------
    Network& network() { return network_; }
    const Network& network() const { return network_; }

    // ---- registry (HKEY_LOCAL_MACHINE) -------------------------------
    RegistryHive& registry() { return registry_; }
    const RegistryHive& registry() const { return registry_; }

    // ---- COM and WMI ---------------------------------------------------
    Com& com() { return com_; }
    const Com& com() const { return com_; }

    // ---- handles -----------------------------------------------------
    HandleTable& handles() { return handles_; }
    const HandleTable& handles() const { return handles_; }

    // ---- known folders and files -------------------------------------
    Folders& folders() { return folders_; }
    const Folders& folders() const { return folders_; }

    // ---- processes and programs ----------------------------------------
    Programs& programs() { return programs_; }
    const Programs& programs() const { return programs_; }

    // ---- power ---------------------------------------------------------
    PowerRequests& power() { return power_; }
    const PowerRequests& power() const { return power_; }

    // ---- randomness --------------------------------------------------
    RandomSource& random() { return random_; }
    const RandomSource& random() const { return random_; }

private:
    Com com_;
    Displays displays_;
    Folders folders_;
    HandleTable handles_;
    Network network_;
    PowerRequests power_{handles_};
    Programs programs_;
    RegistryHive registry_;
    RandomSource random_;
};

/// Installs a fresh Machine for a test's scope and puts the previous one back.
class ScopedMachine {
public:
    ScopedMachine()
        : machine_(std::make_shared<Machine>()), previous_(Machine::install(machine_)) {}
    ~ScopedMachine() { Machine::install(previous_); }
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;

    Machine& operator*() const { return *machine_; }
    Machine* operator->() const { return machine_.get(); }
    std::shared_ptr<Machine> get() const { return machine_; }

private:
    std::shared_ptr<Machine> machine_;
    std::shared_ptr<Machine> previous_;
};

}  // namespace platform::sim
