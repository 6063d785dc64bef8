#include "platform/sim/machine.hpp"

#include <fmt/format.h>

#include "file_handles.hpp"
#include "platform/sim/desktop.hpp"
#include "platform/window.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform::sim {

// CloseHandle hands the machine's handles (every one that is no file
// handle) to the machine's closer.
Machine::Machine() {
    set_machine_handle_closer(&close_machine_handle);
}

Machine::~Machine() = default;

namespace {
// Never destroyed: threads that are never joined (the display listeners)
// may read the machine until the process is gone. Only the installed
// machine's temporary folders are removed at exit.
std::atomic<std::shared_ptr<Machine>>& slot() {
    static auto* s = [] {
        auto* made = new std::atomic<std::shared_ptr<Machine>>;
        std::atexit([] {
            if (auto m = slot().load()) {
                m->folders().remove_root();
            }
        });
        return made;
    }();
    return *s;
}
}  // namespace

std::shared_ptr<Machine> Machine::current() {
    auto m = slot().load();
    if (!m) {
        auto fresh = std::make_shared<Machine>();
        std::shared_ptr<Machine> expected;
        if (slot().compare_exchange_strong(expected, fresh)) {
            return fresh;
        }
        return expected;
    }
    return m;
}

std::shared_ptr<Machine> Machine::install(std::shared_ptr<Machine> m) {
    return slot().exchange(std::move(m));
}

namespace {
constexpr std::string_view kDisplayPrefix = "\\\\.\\DISPLAY";

/// The display number of a GDI name ("\\.\DISPLAY3" gives 3), or 0.
uint32_t display_number(std::string_view name) {
    if (name.substr(0, kDisplayPrefix.size()) != kDisplayPrefix) {
        return 0;
    }
    uint32_t n = 0;
    for (char c : name.substr(kDisplayPrefix.size())) {
        if (c < '0' || c > '9') {
            return 0;
        }
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    return n;
}
}  // namespace

HMONITOR Machine::add_monitor(MonitorSetup msetup) {
    std::lock_guard g(mutex_);
    uintptr_t id = next_monitor_++;
    if (msetup.gdi_name.empty()) {
        msetup.gdi_name = fmt::format("{}{}", kDisplayPrefix, next_display_++);
    } else {
        next_display_ = std::max(next_display_, display_number(msetup.gdi_name) + 1);
    }
    if (msetup.instance_suffix.empty()) {
        msetup.instance_suffix = fmt::format("5&1a2b3c4d&0&UID{}", 4351 + next_instance_++);
    }
    if (msetup.modes.empty()) {
        msetup.modes.push_back(
            DisplayMode{static_cast<uint32_t>(msetup.desktop.right - msetup.desktop.left),
                        static_cast<uint32_t>(msetup.desktop.bottom - msetup.desktop.top), 60, 1});
    }
    monitors_.emplace(id, std::move(msetup));
    return reinterpret_cast<HMONITOR>(id);
}

std::string Machine::instance_id(HMONITOR monitor) const {
    std::lock_guard g(mutex_);
    auto it = monitors_.find(reinterpret_cast<uintptr_t>(monitor));
    if (it == monitors_.end()) {
        return {};
    }
    return "DISPLAY\\" + it->second.hardware_id + "\\" + it->second.instance_suffix;
}

std::string Machine::interface_path(HMONITOR monitor) const {
    std::lock_guard g(mutex_);
    auto it = monitors_.find(reinterpret_cast<uintptr_t>(monitor));
    if (it == monitors_.end()) {
        return {};
    }
    if (!it->second.interface_path.empty()) {
        return it->second.interface_path;
    }
    return "\\\\?\\DISPLAY#" + it->second.hardware_id + "#" + it->second.instance_suffix +
           "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
}

std::vector<DisplaySource> Machine::sources() const {
    std::lock_guard g(mutex_);
    std::map<uint32_t, DisplaySource> by_number;
    for (const auto& [id, msetup] : monitors_) {
        uint32_t n = display_number(msetup.gdi_name);
        auto& src = by_number[n];
        if (src.monitors.empty()) {
            src.gdi_name = msetup.gdi_name;
            src.adapter = msetup.adapter;
            src.source_id = n == 0 ? 0 : n - 1;
        }
        auto h = reinterpret_cast<HMONITOR>(id);
        src.monitors.push_back(h);
        if (msetup.state_flags & 0x1) {
            src.active_monitors.push_back(h);
        }
    }
    std::vector<DisplaySource> out;
    for (auto& [n, src] : by_number) {
        out.push_back(std::move(src));
    }
    return out;
}

HMONITOR Machine::source_monitor(const DisplaySource& source) const {
    return source.active_monitors.empty() ? nullptr : source.active_monitors.front();
}

uint32_t Machine::add_adapter(AdapterSetup msetup) {
    std::lock_guard g(mutex_);
    adapters_.push_back(std::move(msetup));
    return static_cast<uint32_t>(adapters_.size() - 1);
}

std::vector<AdapterSetup> Machine::adapters() const {
    std::lock_guard g(mutex_);
    if (adapters_.empty()) {
        return {AdapterSetup{}};
    }
    return adapters_;
}

size_t Machine::dxgi_objects_live() const {
    return dxgi_live_.load();
}
void Machine::dxgi_object_created() {
    ++dxgi_live_;
}
void Machine::dxgi_object_destroyed() {
    --dxgi_live_;
}

HMONITOR Machine::plug(MonitorSetup msetup) {
    HMONITOR h = add_monitor(std::move(msetup));
    broadcast_message(kWmDevicechange, kDbtDevnodesChanged, 0);
    broadcast_message(kWmDisplaychange, 32, 0);
    return h;
}

bool Machine::unplug(HMONITOR monitor) {
    if (!remove_monitor(monitor)) {
        return false;
    }
    broadcast_message(kWmDevicechange, kDbtDevnodesChanged, 0);
    broadcast_message(kWmDisplaychange, 32, 0);
    return true;
}

bool Machine::apply_source_layout(const std::vector<std::pair<uint32_t, RECT>>& source_rects) {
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
        broadcast_message(kWmDisplaychange, 32, 0);
    }
    return changed;
}

bool Machine::extend_desktop() {
    bool changed = false;
    {
        std::lock_guard g(mutex_);
        LONG right = 0;
        for (const auto& [id, msetup] : monitors_) {
            if (msetup.state_flags & 0x1) {
                right = std::max(right, msetup.desktop.right);
            }
        }
        std::map<std::string, int> seen;
        for (auto& [id, msetup] : monitors_) {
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
        broadcast_message(kWmDisplaychange, 32, 0);
    }
    return changed;
}

bool Machine::remove_monitor(HMONITOR monitor) {
    std::lock_guard g(mutex_);
    return monitors_.erase(reinterpret_cast<uintptr_t>(monitor)) > 0;
}

MonitorSetup* Machine::monitor(HMONITOR monitor) {
    std::lock_guard g(mutex_);
    auto it = monitors_.find(reinterpret_cast<uintptr_t>(monitor));
    return it == monitors_.end() ? nullptr : &it->second;
}

std::vector<HMONITOR> Machine::monitors() const {
    std::lock_guard g(mutex_);
    std::vector<HMONITOR> out;
    for (const auto& [id, msetup] : monitors_) {
        out.push_back(reinterpret_cast<HMONITOR>(id));
    }
    return out;
}

}  // namespace platform::sim
