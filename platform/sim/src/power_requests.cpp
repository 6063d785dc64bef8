/*
 * Keeps the machine's live power requests by handle, along with a log of create, set, clear and
 * close calls, all under one mutex. create opens a handle in this family's handle table and stores
 * the request's state under it. change adds or removes one request type, and close takes the
 * handle back and forgets the request. Failed creates and changes are logged too, but a close only
 * when it succeeds. The getters return copies, and suspend and resume broadcast the power messages
 * to windows.
 */
#include "platform/sim/power_requests.hpp"

#include <memory>

#include "platform/sim/desktop.hpp"
#include "platform/window.hpp"

namespace platform::sim {

namespace {
constexpr std::string_view kPowerRequest = "power_request";

// Treats the request types as one contiguous range, from display required to execution required.
bool valid_type(POWER_REQUEST_TYPE type) {
    return type >= kPowerRequestDisplayRequired && type <= kPowerRequestExecutionRequired;
}
}  // namespace

std::map<HANDLE, PowerRequestState> PowerRequests::requests() const {
    std::lock_guard g(mutex_);
    return requests_;
}

std::vector<PowerCall> PowerRequests::calls() const {
    std::lock_guard g(mutex_);
    return calls_;
}

void PowerRequests::set_create_error(std::optional<DWORD> error) {
    std::lock_guard g(mutex_);
    create_error_ = error;
}

std::expected<HANDLE, DWORD> PowerRequests::create(PowerRequestState state,
                                                   std::optional<DWORD> invalid) {
    std::lock_guard g(mutex_);
    PowerCall call{PowerCall::Kind::Create, kInvalidHandleValue, std::nullopt, false};
    // An error found in the caller's parameters takes precedence over an error set for tests.
    // Either way, the failed create is logged with no handle.
    if (auto error = invalid ? invalid : create_error_) {
        calls_.push_back(call);
        return std::unexpected(*error);
    }
    // The handle table only needs an object to hold; the request's state is kept in requests_,
    // keyed by the handle.
    HANDLE h = handles_.open(std::string(kPowerRequest), std::make_shared<int>(0));
    requests_.emplace(h, std::move(state));
    call.request = h;
    call.succeeded = true;
    calls_.push_back(call);
    return h;
}

std::expected<void, DWORD> PowerRequests::change(HANDLE request, POWER_REQUEST_TYPE type,
                                                 bool set) {
    std::lock_guard g(mutex_);
    PowerCall call{set ? PowerCall::Kind::Set : PowerCall::Kind::Clear, request, type, false};
    auto it = requests_.find(request);
    if (it == requests_.end()) {
        calls_.push_back(call);
        return std::unexpected(kErrorInvalidHandle);
    }
    if (!valid_type(type)) {
        calls_.push_back(call);
        return std::unexpected(kErrorInvalidParameter);
    }
    if (set) {
        it->second.set_types.insert(type);
    } else {
        it->second.set_types.erase(type);
    }
    call.succeeded = true;
    calls_.push_back(call);
    return {};
}

bool PowerRequests::close(HANDLE request) {
    std::lock_guard g(mutex_);
    // Succeeds only for a handle opened with the power request kind; any other handle is left
    // untouched and reported as not closed here.
    if (!handles_.take(request, kPowerRequest)) {
        return false;
    }
    requests_.erase(request);
    calls_.push_back({PowerCall::Kind::Close, request, std::nullopt, true});
    return true;
}

void PowerRequests::suspend() {
    broadcast_message(kWmPowerbroadcast, kPbtApmsuspend, 0);
}

void PowerRequests::resume() {
    broadcast_message(kWmPowerbroadcast, kPbtApmresumeautomatic, 0);
}

}  // namespace platform::sim
