#pragma once
// The simulated Windows machine behind the seam's Linux providers. One
// process-wide Machine holds what the program can see of the computer:
// displays with their DDC/CI endpoints, the known folders, the random source
// and every handle the seam has given out (so tests can assert that none
// leaks and none is closed twice). Tests install a fresh one with
// ScopedMachine and build it in a few lines.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/win_types.hpp"

namespace platform::sim {

/// What answers DDC/CI behind one physical-monitor handle: an ordinary
/// monitor's table, or the emulated Tava. Errors are Windows error codes.
class DdcEndpoint {
public:
    struct VcpValue {
        uint8_t type = 0;  // MC_VCP_CODE_TYPE: 0 momentary, 1 set parameter
        uint32_t current = 0;
        uint32_t maximum = 0;
    };
    virtual ~DdcEndpoint() = default;
    virtual std::expected<VcpValue, DWORD> get_vcp(uint8_t code) = 0;
    virtual std::expected<void, DWORD> set_vcp(uint8_t code, uint32_t value) = 0;
    /// The capability string without its terminating NUL.
    virtual std::expected<std::string, DWORD> capabilities() = 0;
};

/// One display of the machine. Families of the seam add the fields they
/// answer from.
struct MonitorSpec {
    /// The monitor device's DeviceString ("Generic PnP Monitor").
    std::string device_string = "Generic PnP Monitor";
    /// One endpoint per physical monitor of the display (usually one; none
    /// when the display has no DDC/CI).
    std::vector<std::shared_ptr<DdcEndpoint>> physical;
};

enum class KnownFolder { LocalAppData, RoamingAppData, Profile };

/// Handles given out by the seam, by kind ("physical_monitor", "hkey", ...).
class HandleTable {
public:
    HANDLE open(std::string kind, std::shared_ptr<void> object);
    /// The object behind a live handle of this kind, or null.
    std::shared_ptr<void> get(HANDLE h, std::string_view kind) const;
    /// False (and counted as a bad close) for a handle that is not live.
    bool close(HANDLE h, std::string_view kind);
    size_t live(std::string_view kind) const;
    size_t bad_closes(std::string_view kind) const;

private:
    struct Entry {
        std::string kind;
        std::shared_ptr<void> object;
    };
    std::map<uintptr_t, Entry> live_;
    std::map<std::string, size_t, std::less<>> bad_closes_;
    uintptr_t next_ = 0x1000;
};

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

    /// Every member below is guarded by this lock; the seam's providers hold
    /// it for the length of one call.
    std::recursive_mutex& mutex() const { return mutex_; }

    // ---- displays ----------------------------------------------------
    HMONITOR add_monitor(MonitorSpec spec);
    bool remove_monitor(HMONITOR monitor);
    /// Null when the display is not (or no longer) attached.
    MonitorSpec* monitor(HMONITOR monitor);
    std::vector<HMONITOR> monitors() const;

    // ---- handles -----------------------------------------------------
    HandleTable& handles() { return handles_; }
    const HandleTable& handles() const { return handles_; }

    // ---- known folders and files -------------------------------------
    /// The root under which the machine's folders live.
    const std::filesystem::path& root() const { return root_; }
    /// The folder, or none when the machine is set up to refuse it.
    std::optional<std::filesystem::path> known_folder(KnownFolder which) const;
    void set_known_folder(KnownFolder which, std::optional<std::filesystem::path> path);

    // ---- randomness --------------------------------------------------
    /// Bytes from the machine's random source (deterministic for a seed).
    void random_bytes(std::span<uint8_t> out);
    void seed_random(uint64_t seed) { rng_.seed(seed); }
    /// Makes the random source fail (BCryptGenRandom's error) while set.
    void set_random_failure(std::optional<int32_t> status) { random_failure_ = status; }
    std::optional<int32_t> random_failure() const { return random_failure_; }

private:
    mutable std::recursive_mutex mutex_;
    std::map<uintptr_t, MonitorSpec> monitors_;
    uintptr_t next_monitor_ = 0x10001;
    HandleTable handles_;
    std::filesystem::path root_;
    bool owns_root_ = true;
    std::map<KnownFolder, std::optional<std::filesystem::path>> folders_;
    std::mt19937_64 rng_{0x7a7a};
    std::optional<int32_t> random_failure_;
};

/// Installs a fresh Machine for a test's scope and puts the previous one back.
class ScopedMachine {
public:
    ScopedMachine() : machine_(std::make_shared<Machine>()), previous_(Machine::install(machine_)) {}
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
