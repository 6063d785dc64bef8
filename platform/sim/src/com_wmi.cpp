/*
 * Converts unsigned numbers to the WMI value forms the simulated classes hold. It also keeps the
 * machine's COM state behind one mutex: each thread's apartment nesting, a count of unmatched
 * uninitialize calls, the WMI class table and an injected connect error.
 */
#include "platform/sim/com_wmi.hpp"

#include "platform/combaseapi.hpp"

namespace platform::sim {

WmiValue wmi_u16(uint16_t value) {
    return static_cast<int32_t>(value);
}

// Values above INT32_MAX wrap to negative: 4293918720 is held as -1048576.
WmiValue wmi_u32(uint32_t value) {
    return static_cast<int32_t>(value);
}

// 64-bit values are kept as decimal text.
WmiValue wmi_u64(uint64_t value) {
    return std::to_string(value);
}

// The first call on a thread fixes the model at depth 1 and returns S_OK. Repeat calls with that
// model nest and return S_FALSE, while a different model fails and leaves the depth alone.
HRESULT Com::initialize(DWORD model) {
    std::lock_guard g(mutex_);
    auto& apartment = apartments_[std::this_thread::get_id()];
    if (apartment.depth == 0) {
        apartment = Apartment{model, 1};
        return kSOk;
    }
    if (apartment.model != model) {
        return kRpcEChangedMode;
    }
    ++apartment.depth;
    return kSFalse;
}

void Com::uninitialize() {
    std::lock_guard g(mutex_);
    auto it = apartments_.find(std::this_thread::get_id());
    if (it == apartments_.end() || it->second.depth == 0) {
        ++unbalanced_uninitializes_;
        return;
    }
    // Erasing the entry at zero lets the thread start again with a different model.
    if (--it->second.depth == 0) {
        apartments_.erase(it);
    }
}

size_t Com::depth(std::thread::id thread) const {
    std::lock_guard g(mutex_);
    auto it = apartments_.find(thread);
    return it == apartments_.end() ? 0 : it->second.depth;
}

size_t Com::unbalanced_uninitializes() const {
    std::lock_guard g(mutex_);
    return unbalanced_uninitializes_;
}

void Com::edit_class(const std::string& name, const std::function<void(WmiClass&)>& edit) {
    std::lock_guard g(mutex_);
    edit(classes_[name]);
}

void Com::edit_classes(const std::function<void(const std::string&, WmiClass&)>& edit) {
    std::lock_guard g(mutex_);
    for (auto& [name, cls] : classes_) {
        edit(name, cls);
    }
}

std::optional<WmiClass> Com::find_class(const std::string& name) const {
    std::lock_guard g(mutex_);
    auto it = classes_.find(name);
    return it == classes_.end() ? std::nullopt : std::optional<WmiClass>(it->second);
}

void Com::set_connect_error(HRESULT error) {
    std::lock_guard g(mutex_);
    connect_error_ = error;
}

HRESULT Com::connect_error() const {
    std::lock_guard g(mutex_);
    return connect_error_;
}

}  // namespace platform::sim
