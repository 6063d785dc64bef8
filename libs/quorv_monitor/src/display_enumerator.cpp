#include "quorv_monitor/display_enumerator.hpp"

#include <mutex>
#include <optional>
#include <vector>

#include "windows/enumerator_thread.hpp"

namespace quorv_monitor {

namespace {

using namespace std::chrono_literals;
namespace et = windows::enumerator_thread;

struct Registry {
    std::mutex mutex;
    std::vector<std::optional<std::shared_ptr<DisplayCallback>>> entries;
};

Registry& display_callback_registry() {
    static Registry* r = new Registry;  // used by the never-joined listener's subscribers
    return *r;
}

}  // namespace

std::string_view display_event_name(DisplayEvent event) {
    switch (event) {
        case DisplayEvent::Resume:
            return "Resume";
        case DisplayEvent::Sleep:
            return "Sleep";
        case DisplayEvent::MonitorConfigurationChanged:
            return "MonitorConfigurationChanged";
        case DisplayEvent::DeviceConfigurationChanged:
            return "DeviceConfigurationChanged";
        case DisplayEvent::DisplayConfigurationLookup:
            return "DisplayConfigurationLookup";
    }
    return "Unknown";
}

DisplayCallbackHandle register_display_callback(DisplayCallback callback) {
    auto& reg = display_callback_registry();
    std::lock_guard g(reg.mutex);
    size_t id = reg.entries.size();
    auto shared = std::make_shared<DisplayCallback>(std::move(callback));
    et::add_display_enum_callback(static_cast<uint32_t>(id), shared);
    reg.entries.emplace_back(std::move(shared));
    return DisplayCallbackHandle(id);
}

DisplayCallbackHandle::DisplayCallbackHandle(DisplayCallbackHandle&& other) noexcept
    : id_(other.id_), live_(other.live_) {
    other.live_ = false;
}

DisplayCallbackHandle& DisplayCallbackHandle::operator=(DisplayCallbackHandle&& other) noexcept {
    if (this != &other) {
        release();
        id_ = other.id_;
        live_ = other.live_;
        other.live_ = false;
    }
    return *this;
}

DisplayCallbackHandle::~DisplayCallbackHandle() {
    release();
}

void DisplayCallbackHandle::release() {
    if (!live_) {
        return;
    }
    live_ = false;
    auto& reg = display_callback_registry();
    std::lock_guard g(reg.mutex);
    et::remove_display_enum_callback(static_cast<uint32_t>(id_));
    if (id_ < reg.entries.size()) {
        reg.entries[id_].reset();
    }
}

std::shared_ptr<DisplayChangeFlag> display_change_flag() {
    struct Slot {
        std::shared_ptr<DisplayChangeFlag> flag;
        DisplayCallbackHandle handle;
    };
    static Slot* slot = [] {
        auto flag = std::make_shared<DisplayChangeFlag>();
        auto handle = register_display_callback([flag](DisplayEvent) { flag->swap(false); });
        common::sleep_for(500ms);
        return new Slot{flag, std::move(handle)};
    }();
    return slot->flag;
}

}  // namespace quorv_monitor
