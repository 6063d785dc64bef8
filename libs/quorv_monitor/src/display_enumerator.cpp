/*
 * Keeps the display-event and monitor-list subscriptions: each register call wraps the callback in
 * a shared pointer, hands it to its listener under a fresh id and returns a handle that
 * unsubscribes on release or destruction. The registries and the shared change flag are created on
 * first use and never destroyed.
 */
#include "quorv_monitor/display_enumerator.hpp"

#include <mutex>
#include <utility>
#include <vector>

#include "windows/enumerator_thread.hpp"

namespace quorv_monitor {

namespace et = windows::enumerator_thread;

namespace detail {

/// The subscriptions of one listener: a list of callbacks behind a mutex. A
/// callback's id is its index; a removed callback leaves an empty entry, so
/// ids are never reused. The lock is taken before the listener's own.
class CallbackRegistry {
public:
    explicit CallbackRegistry(et::Listener& listener) : listener_(listener) {}

    DisplayCallbackHandle add(std::shared_ptr<const void> callback) {
        std::lock_guard g(mutex_);
        // The id is the next index of the list; entries are only reset, never erased, so a later
        // add cannot get the id of a removed callback.
        size_t id = entries_.size();
        et::add_display_enum_callback(listener_, static_cast<uint32_t>(id), callback);
        entries_.push_back(std::move(callback));
        return DisplayCallbackHandle(this, id);
    }

    void remove(size_t id) {
        std::lock_guard g(mutex_);
        et::remove_display_enum_callback(listener_, static_cast<uint32_t>(id));
        // An id past the end still reaches the listener's removal; the guard only keeps the
        // indexing in range.
        if (id < entries_.size()) {
            entries_[id].reset();
        }
    }

private:
    et::Listener& listener_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<const void>> entries_;
};

}  // namespace detail

namespace {

using namespace std::chrono_literals;

// Both live as long as the never-joined listener threads' subscribers.
detail::CallbackRegistry& display_callback_registry() {
    // Allocated once, under the language's one-time static initialization, and never deleted, so
    // no destructor runs at process exit.
    static auto* r = new detail::CallbackRegistry(et::display_event_listener());
    return *r;
}

detail::CallbackRegistry& monitor_list_callback_registry() {
    static auto* r = new detail::CallbackRegistry(et::monitor_list_listener());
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
    // Reached only for a value outside the listed enumerators.
    return "Unknown";
}

DisplayCallbackHandle register_display_callback(DisplayCallback callback) {
    return display_callback_registry().add(std::make_shared<DisplayCallback>(std::move(callback)));
}

DisplayCallbackHandle register_monitor_list_callback(MonitorListCallback callback) {
    return monitor_list_callback_registry().add(
        std::make_shared<MonitorListCallback>(std::move(callback)));
}

DisplayCallbackHandle::DisplayCallbackHandle(DisplayCallbackHandle&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)), id_(other.id_) {}

DisplayCallbackHandle& DisplayCallbackHandle::operator=(DisplayCallbackHandle&& other) noexcept {
    if (this != &other) {
        // Drops this handle's own subscription before taking over the other's; the other is left
        // empty so its destructor removes nothing.
        release();
        registry_ = std::exchange(other.registry_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

DisplayCallbackHandle::~DisplayCallbackHandle() {
    release();
}

void DisplayCallbackHandle::release() {
    // Clearing the registry pointer first makes a second release, or the destructor after an
    // explicit release, do nothing.
    if (auto* registry = std::exchange(registry_, nullptr)) {
        registry->remove(id_);
    }
}

std::shared_ptr<DisplayChangeFlag> display_change_flag() {
    struct Slot {
        std::shared_ptr<DisplayChangeFlag> flag;
        DisplayCallbackHandle handle;
    };
    static Slot* slot = [] {
        auto flag = std::make_shared<DisplayChangeFlag>();
        // Each display event calls swap(false) on the flag; the handle lives in the never-freed
        // slot, so this subscription lasts for the whole process.
        auto handle = register_display_callback([flag](DisplayEvent) { flag->swap(false); });
        // Only the first call sleeps 500 ms, inside the one-time initialization; later calls
        // return the same flag at once.
        common::sleep_for(500ms);
        return new Slot{flag, std::move(handle)};
    }();
    return slot->flag;
}

}  // namespace quorv_monitor
