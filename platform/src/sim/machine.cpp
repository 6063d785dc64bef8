/*
 * Holds the state of one simulated machine: a typed handle table, a private directory tree under
 * the temp directory with its known folders, a set of monitors, and a random source. The Machine
 * fields are guarded by `mutex_`. One process-wide Machine sits in an atomic slot; current()
 * creates it lazily, and install() swaps in another one and returns the old one.
 */
#include "platform/sim/machine.hpp"

#include <atomic>
#include <cstdlib>

#include <unistd.h>

namespace platform::sim {

// Handles are successive ids 4 apart, each tagged with the kind of object it holds.
HANDLE HandleTable::open(std::string kind, std::shared_ptr<void> object) {
    uintptr_t id = next_;
    next_ += 4;
    live_.emplace(id, Entry{std::move(kind), std::move(object)});
    return reinterpret_cast<HANDLE>(id);
}

// A handle that is unknown, or of another kind, gives null.
std::shared_ptr<void> HandleTable::get(HANDLE h, std::string_view kind) const {
    auto it = live_.find(reinterpret_cast<uintptr_t>(h));
    if (it == live_.end() || it->second.kind != kind) {
        return nullptr;
    }
    return it->second.object;
}

bool HandleTable::close(HANDLE h, std::string_view kind) {
    auto it = live_.find(reinterpret_cast<uintptr_t>(h));
    // A close of an unknown handle, or with the wrong kind, is counted against the given kind and
    // leaves any open handle in place.
    if (it == live_.end() || it->second.kind != kind) {
        auto b = bad_closes_.find(kind);
        if (b == bad_closes_.end()) {
            bad_closes_.emplace(std::string(kind), 1);
        } else {
            ++b->second;
        }
        return false;
    }
    live_.erase(it);
    return true;
}

size_t HandleTable::live(std::string_view kind) const {
    size_t n = 0;
    for (const auto& [id, e] : live_) {
        // Counts the open handles of that kind only.
        n += e.kind == kind;
    }
    return n;
}

size_t HandleTable::bad_closes(std::string_view kind) const {
    auto it = bad_closes_.find(kind);
    return it == bad_closes_.end() ? 0 : it->second;
}

namespace {
std::filesystem::path make_root() {
    static std::atomic<unsigned> counter{0};
    // The process id and a counter in the name give each Machine in each process its own
    // directory.
    auto base = std::filesystem::temp_directory_path() /
                ("tava-sim-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(base);
    return base;
}
}  // namespace

Machine::Machine() : root_(make_root()) {
    auto profile = root_ / "Users" / "tava";
    folders_[KnownFolder::Profile] = profile;
    folders_[KnownFolder::LocalAppData] = profile / "AppData" / "Local";
    folders_[KnownFolder::RoamingAppData] = profile / "AppData" / "Roaming";
    // Every folder set just above is created at once, so the paths exist from the start.
    for (const auto& [k, p] : folders_) {
        std::filesystem::create_directories(*p);
    }
}

Machine::~Machine() {
    if (owns_root_) {
        // Failures are collected in `ec` and ignored, so the destructor never throws.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
}

namespace {
std::atomic<std::shared_ptr<Machine>>& slot() {
    static std::atomic<std::shared_ptr<Machine>> s;
    return s;
}
}  // namespace

std::shared_ptr<Machine> Machine::current() {
    auto m = slot().load();
    if (!m) {
        auto fresh = std::make_shared<Machine>();
        std::shared_ptr<Machine> expected;
        // If another thread stored a Machine first, `expected` now holds it and is returned; the
        // fresh one is then dropped.
        if (slot().compare_exchange_strong(expected, fresh)) {
            return fresh;
        }
        return expected;
    }
    return m;
}

std::shared_ptr<Machine> Machine::install(std::shared_ptr<Machine> m) {
    // Calls to current() after this one return `m`.
    return slot().exchange(std::move(m));
}

HMONITOR Machine::add_monitor(MonitorSpec spec) {
    std::lock_guard g(mutex_);
    uintptr_t id = next_monitor_++;
    monitors_.emplace(id, std::move(spec));
    return reinterpret_cast<HMONITOR>(id);
}

bool Machine::remove_monitor(HMONITOR monitor) {
    std::lock_guard g(mutex_);
    return monitors_.erase(reinterpret_cast<uintptr_t>(monitor)) > 0;
}

MonitorSpec* Machine::monitor(HMONITOR monitor) {
    std::lock_guard g(mutex_);
    auto it = monitors_.find(reinterpret_cast<uintptr_t>(monitor));
    // The pointer leads into the map and stays valid until remove_monitor erases that monitor.
    return it == monitors_.end() ? nullptr : &it->second;
}

std::vector<HMONITOR> Machine::monitors() const {
    std::lock_guard g(mutex_);
    std::vector<HMONITOR> out;
    for (const auto& [id, spec] : monitors_) {
        out.push_back(reinterpret_cast<HMONITOR>(id));
    }
    return out;
}

std::optional<std::filesystem::path> Machine::known_folder(KnownFolder which) const {
    std::lock_guard g(mutex_);
    auto it = folders_.find(which);
    // A folder that was set to no value gives nullopt, just like one that was never set.
    return it == folders_.end() ? std::nullopt : it->second;
}

void Machine::set_known_folder(KnownFolder which, std::optional<std::filesystem::path> path) {
    std::lock_guard g(mutex_);
    folders_[which] = std::move(path);
}

void Machine::random_bytes(std::span<uint8_t> out) {
    std::lock_guard g(mutex_);
    for (auto& b : out) {
        // Each byte is the low 8 bits of one draw.
        b = static_cast<uint8_t>(rng_());
    }
}

}  // namespace platform::sim
