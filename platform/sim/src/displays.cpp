/*
 * Keeps the simulated machine's monitors and adapters under one mutex. It answers questions about
 * them live through Displays, or through a DisplaySnapshot that is copied whole under that mutex.
 * Monitors sit in a map keyed by a counter, and the counter's value is handed out as the HMONITOR,
 * so a handle stays valid while other monitors come and go. Sources are not stored: each call
 * rebuilds them by grouping monitors on the number in their GDI name. Calls that change the layout
 * broadcast their change messages only after the lock has been released.
 */
#include "platform/sim/displays.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/sim/desktop.hpp"
#include "platform/window.hpp"

namespace platform::sim {

namespace {

// The doubled backslashes are C++ escapes, so the GDI names this matches look like \\.\DISPLAY3.
constexpr std::string_view kDisplayPrefix = "\\\\.\\DISPLAY";

/// The display number of a GDI name ("\\.\DISPLAY3" gives 3), or 0.
uint32_t display_number(std::string_view name) {
    // A name without the prefix, a name with any non-digit after it, and a bare prefix with no
    // digits all give 0, so 0 also means "no number".
    if (name.substr(0, kDisplayPrefix.size()) != kDisplayPrefix) {
        return 0;
    }
    uint32_t n = 0;
    for (char c : name.substr(kDisplayPrefix.size())) {
        if (c < '0' || c > '9') {
            return 0;
        }
        // Nothing limits the number of digits, so a very long digit run wraps modulo 2^32.
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    return n;
}

using MonitorMap = std::map<uintptr_t, MonitorSetup>;

// The HMONITOR is only the map key cast to a pointer type. An unknown handle gives null. The
// caller must hold the lock or own the map.
const MonitorSetup* find(const MonitorMap& monitors, HMONITOR monitor) {
    auto it = monitors.find(reinterpret_cast<uintptr_t>(monitor));
    return it == monitors.end() ? nullptr : &it->second;
}

std::string instance_id_of(const MonitorSetup& msetup) {
    // For example, hardware_id "ABC1234" and suffix "X&UID4351" give DISPLAY\ABC1234\X&UID4351.
    return "DISPLAY\\" + msetup.hardware_id + "\\" + msetup.instance_suffix;
}

std::string interface_path_of(const MonitorSetup& msetup) {
    // An explicit interface_path wins. Otherwise the same two parts are joined with '#' under a
    // fixed prefix and a fixed class suffix.
    if (!msetup.interface_path.empty()) {
        return msetup.interface_path;
    }
    return "\\\\?\\DISPLAY#" + msetup.hardware_id + "#" + msetup.instance_suffix +
           "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
}

// The map is ordered by id and ids only grow, so handles come out in the order the monitors were
// added.
std::vector<HMONITOR> handles_of(const MonitorMap& monitors) {
    std::vector<HMONITOR> out;
    for (const auto& [id, msetup] : monitors) {
        out.push_back(reinterpret_cast<HMONITOR>(id));
    }
    return out;
}

// Monitors whose GDI names share a number form one source. The first monitor seen, which has the
// lowest id, sets the source's name and adapter. \\.\DISPLAY3 gives source_id 2, and every
// unnumbered name falls into one group with source_id 0.
std::vector<DisplaySource> sources_of(const MonitorMap& monitors) {
    std::map<uint32_t, DisplaySource> by_number;
    for (const auto& [id, msetup] : monitors) {
        uint32_t n = display_number(msetup.gdi_name);
        auto& src = by_number[n];
        if (src.monitors.empty()) {
            src.gdi_name = msetup.gdi_name;
            src.adapter = msetup.adapter;
            src.source_id = n == 0 ? 0 : n - 1;
        }
        auto h = reinterpret_cast<HMONITOR>(id);
        src.monitors.push_back(h);
        // Only monitors with bit 0x1 set enter active_monitors, so a source can list monitors and
        // still have no active one.
        if (msetup.state_flags & 0x1) {
            src.active_monitors.push_back(h);
        }
    }
    std::vector<DisplaySource> out;
    // Output is ordered by display number, with the unnumbered group (key 0) first.
    for (auto& [n, src] : by_number) {
        out.push_back(std::move(src));
    }
    return out;
}

// With no adapters added, a snapshot still shows one default-constructed adapter, so index 0
// always exists there.
std::vector<AdapterSetup> adapters_or_default(const std::vector<AdapterSetup>& adapters) {
    if (adapters.empty()) {
        return {AdapterSetup{}};
    }
    return adapters;
}

void announce_display_change() {
    broadcast_message(kWmDisplaychange, 32, 0);
}

// Device change first, then display change.
void announce_device_and_display_change() {
    broadcast_message(kWmDevicechange, kDbtDevnodesChanged, 0);
    announce_display_change();
}

}  // namespace

// ---- DisplaySnapshot -------------------------------------------------------

const MonitorSetup* DisplaySnapshot::monitor(HMONITOR monitor) const {
    // The snapshot accessors take no lock because they read a private copy.
    return find(monitors_, monitor);
}

std::vector<HMONITOR> DisplaySnapshot::monitors() const {
    return handles_of(monitors_);
}

std::string DisplaySnapshot::instance_id(HMONITOR monitor) const {
    const auto* msetup = find(monitors_, monitor);
    return msetup ? instance_id_of(*msetup) : std::string();
}

std::string DisplaySnapshot::interface_path(HMONITOR monitor) const {
    const auto* msetup = find(monitors_, monitor);
    return msetup ? interface_path_of(*msetup) : std::string();
}

// ---- Displays: monitors ------------------------------------------------------

HMONITOR Displays::add_monitor(MonitorSetup msetup) {
    std::lock_guard g(mutex_);
    // Ids come from next_monitor_ and are never reused.
    uintptr_t id = next_monitor_++;
    if (msetup.gdi_name.empty()) {
        msetup.gdi_name = fmt::format("{}{}", kDisplayPrefix, next_display_++);
    } else {
        // A given name pushes the automatic counter past its number. With next_display_ at 2,
        // adding \\.\DISPLAY5 makes it 6, so later automatic names cannot collide with it.
        next_display_ = std::max(next_display_, display_number(msetup.gdi_name) + 1);
    }
    if (msetup.instance_suffix.empty()) {
        // Automatic suffixes count from UID4351: the first becomes UID4351 and the next UID4352.
        msetup.instance_suffix = fmt::format("5&1a2b3c4d&0&UID{}", 4351 + next_instance_++);
    }
    // Without modes, the desktop rectangle becomes the only mode at 60/1 refresh. For example,
    // {0,0,1920,1080} gives 1920x1080.
    if (msetup.modes.empty()) {
        msetup.modes.push_back(
            DisplayMode{static_cast<uint32_t>(msetup.desktop.right - msetup.desktop.left),
                        static_cast<uint32_t>(msetup.desktop.bottom - msetup.desktop.top), 60, 1});
    }
    monitors_.emplace(id, std::move(msetup));
    return reinterpret_cast<HMONITOR>(id);
}

bool Displays::remove_monitor(HMONITOR monitor) {
    // The display (and its endpoints) goes once the lock is released.
    MonitorMap::node_type gone;
    // gone is declared before the guard, so it is destroyed after the guard, once the mutex is
    // unlocked.
    std::lock_guard g(mutex_);
    gone = monitors_.extract(reinterpret_cast<uintptr_t>(monitor));
    return !gone.empty();
}

HMONITOR Displays::plug(MonitorSetup msetup) {
    // add_monitor has already released the lock when the messages go out.
    HMONITOR h = add_monitor(std::move(msetup));
    announce_device_and_display_change();
    return h;
}

bool Displays::unplug(HMONITOR monitor) {
    // An unknown handle sends no messages.
    if (!remove_monitor(monitor)) {
        return false;
    }
    announce_device_and_display_change();
    return true;
}

std::optional<MonitorSetup> Displays::monitor(HMONITOR monitor) const {
    std::lock_guard g(mutex_);
    const auto* msetup = find(monitors_, monitor);
    if (msetup == nullptr) {
        return std::nullopt;
    }
    // This returns a copy, so callers can keep it after the lock is released.
    return *msetup;
}

bool Displays::edit_monitor(HMONITOR monitor, const std::function<void(MonitorSetup&)>& edit) {
    std::lock_guard g(mutex_);
    auto it = monitors_.find(reinterpret_cast<uintptr_t>(monitor));
    if (it == monitors_.end()) {
        return false;
    }
    // edit runs with the lock held, and no change message is sent for it.
    edit(it->second);
    return true;
}

// nullopt means the monitor is unknown, while an empty vector means a known monitor with no
// endpoints. The shared pointers are copied out so callers can use the endpoints without the lock.
std::optional<std::vector<std::shared_ptr<DdcEndpoint>>> Displays::endpoints(
    HMONITOR monitor) const {
    std::lock_guard g(mutex_);
    const auto* msetup = find(monitors_, monitor);
    if (msetup == nullptr) {
        return std::nullopt;
    }
    return msetup->physical;
}

std::vector<HMONITOR> Displays::monitors() const {
    std::lock_guard g(mutex_);
    return handles_of(monitors_);
}

std::string Displays::instance_id(HMONITOR monitor) const {
    std::lock_guard g(mutex_);
    const auto* msetup = find(monitors_, monitor);
    return msetup ? instance_id_of(*msetup) : std::string();
}

std::vector<DisplaySource> Displays::sources() const {
    std::lock_guard g(mutex_);
    return sources_of(monitors_);
}

HMONITOR Displays::source_monitor(const DisplaySource& source) {
    // Static and lock-free: it only reads the given source.
    return source.active_monitors.empty() ? nullptr : source.active_monitors.front();
}

// ---- Displays: adapters ------------------------------------------------------

uint32_t Displays::add_adapter(AdapterSetup asetup) {
    std::lock_guard g(mutex_);
    adapters_.push_back(std::move(asetup));
    // The return value is the adapter's position; adapters are not removed here, so positions stay
    // valid.
    return static_cast<uint32_t>(adapters_.size() - 1);
}

// ---- Displays: desktop layout ------------------------------------------------

bool Displays::apply_source_layout(const std::vector<std::pair<uint32_t, RECT>>& source_rects) {
    bool changed = false;
    {
        std::lock_guard g(mutex_);
        for (const auto& [source_id, rect] : source_rects) {
            for (auto& [id, msetup] : monitors_) {
                if (display_number(msetup.gdi_name) == source_id + 1 &&
                    (msetup.state_flags & 0x1) && !(msetup.desktop == rect)) {
                    msetup.desktop = rect;
                    changed = true;
                }
            }
        }
    }
    if (changed) {
        announce_display_change();
    }
    return changed;
}

bool Displays::extend_desktop() {
    bool changed = false;
    {
        std::lock_guard g(mutex_);
        // The first pass finds the rightmost edge of all active monitors.
        LONG right = 0;
        for (const auto& [id, msetup] : monitors_) {
            if (msetup.state_flags & 0x1) {
                right = std::max(right, msetup.desktop.right);
            }
        }
        std::map<std::string, int> seen;
        for (auto& [id, msetup] : monitors_) {
            // Inactive monitors are skipped and not counted. The first active monitor of each name
            // stays put.
            if (!(msetup.state_flags & 0x1) || seen[msetup.gdi_name]++ == 0) {
                continue;
            }
            // A second monitor on a source: give it a source of its own.
            LONG w = msetup.desktop.right - msetup.desktop.left;
            LONG h = msetup.desktop.bottom - msetup.desktop.top;
            msetup.gdi_name = fmt::format("{}{}", kDisplayPrefix, next_display_++);
            msetup.desktop = RECT{right, 0, right + w, h};
            right += w;
            changed = true;
        }
    }
    if (changed) {
        announce_display_change();
    }
    return changed;
}

// ---- Displays: switches --------------------------------------------------------

DisplaySwitches Displays::switches() const {
    std::lock_guard g(mutex_);
    return switches_;
}

void Displays::edit_switches(const std::function<void(DisplaySwitches&)>& edit) {
    std::lock_guard g(mutex_);
    edit(switches_);
}

// Flags are logged in call order, so tests can read them through set_config_calls until
// clear_set_config_calls empties the log.
void Displays::record_set_config(UINT32 flags) {
    std::lock_guard g(mutex_);
    set_config_calls_.push_back(flags);
}

std::vector<UINT32> Displays::set_config_calls() const {
    std::lock_guard g(mutex_);
    return set_config_calls_;
}

void Displays::clear_set_config_calls() {
    std::lock_guard g(mutex_);
    set_config_calls_.clear();
}

// ---- Displays: one provider call ---------------------------------------------

DisplaySnapshot Displays::snapshot() const {
    DisplaySnapshot s;
    // All four parts are taken under one lock, so sources always match monitors.
    std::lock_guard g(mutex_);
    s.monitors_ = monitors_;
    s.sources_ = sources_of(monitors_);
    s.adapters_ = adapters_or_default(adapters_);
    s.switches_ = switches_;
    return s;
}

// ---- Displays: DXGI ------------------------------------------------------------

size_t Displays::dxgi_objects_live() const {
    // The counter is atomic and separate from the mutex. It holds objects created minus objects
    // destroyed.
    return dxgi_live_.load();
}

void Displays::dxgi_object_created() {
    ++dxgi_live_;
}

void Displays::dxgi_object_destroyed() {
    --dxgi_live_;
}

}  // namespace platform::sim
