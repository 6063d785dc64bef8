/*
 * Hands out opaque handles, each an integer id tagged with a kind string and holding shared
 * ownership of an object. get, close and take succeed only when both id and kind match, so a
 * handle of one kind never resolves as another. Failed closes are counted per kind, and live()
 * counts open handles of a kind, letting tests spot leaks and double or mistyped closes. One mutex
 * guards both maps.
 */
#include "platform/sim/handles.hpp"

namespace platform::sim {

HANDLE HandleTable::open(std::string kind, std::shared_ptr<void> object) {
    std::lock_guard g(mutex_);
    uintptr_t id = next_;
    // Ids advance by 4 and are never handed out twice, so a closed handle cannot come back to life
    // under a later open.
    next_ += 4;
    live_.emplace(id, Entry{std::move(kind), std::move(object)});
    return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<void> HandleTable::get(HANDLE h, std::string_view kind) const {
    std::lock_guard g(mutex_);
    auto it = live_.find(reinterpret_cast<uintptr_t>(h));
    // A handle of another kind looks exactly like an unknown one.
    if (it == live_.end() || it->second.kind != kind) {
        return nullptr;
    }
    return it->second.object;
}

bool HandleTable::close(HANDLE h, std::string_view kind) {
    std::lock_guard g(mutex_);
    auto it = live_.find(reinterpret_cast<uintptr_t>(h));
    if (it == live_.end() || it->second.kind != kind) {
        // The failure is counted under the kind the caller asked for, even when the id is live
        // under a different kind.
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

std::shared_ptr<void> HandleTable::take(HANDLE h, std::string_view kind) {
    std::lock_guard g(mutex_);
    auto it = live_.find(reinterpret_cast<uintptr_t>(h));
    // Unlike close, a failed take is not counted as a bad close.
    if (it == live_.end() || it->second.kind != kind) {
        return nullptr;
    }
    auto object = std::move(it->second.object);
    live_.erase(it);
    return object;
}

size_t HandleTable::live(std::string_view kind) const {
    std::lock_guard g(mutex_);
    size_t n = 0;
    for (const auto& [id, e] : live_) {
        n += e.kind == kind;
    }
    return n;
}

size_t HandleTable::bad_closes(std::string_view kind) const {
    std::lock_guard g(mutex_);
    auto it = bad_closes_.find(kind);
    return it == bad_closes_.end() ? 0 : it->second;
}

}  // namespace platform::sim
