#pragma once
// The simulated machine's power family: the live power requests with their
// reasons and the types they are set for, a record of every call (so tests
// can see when the program held the system awake), and the suspend and
// resume transitions.

#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/power.hpp"
#include "platform/sim/handles.hpp"
#include "platform/win_types.hpp"

namespace platform::sim {

/// One live power request: the reason it was made with and the request
/// types it is set for.
struct PowerRequestState {
    /// The simple reason string (UTF-8); empty for a detailed reason.
    std::string reason;
    std::set<POWER_REQUEST_TYPE> set_types;
};

/// One call of the power-request family (CloseHandle of a power request
/// included), in the order the machine received them.
struct PowerCall {
    enum class Kind { Create, Set, Clear, Close };
    Kind kind = Kind::Create;
    /// The request (the new one for Create; kInvalidHandleValue when that
    /// failed).
    HANDLE request = nullptr;
    /// The request type of Set and Clear.
    std::optional<POWER_REQUEST_TYPE> type;
    bool succeeded = false;
    bool operator==(const PowerCall&) const = default;
};

class PowerRequests {
public:
    explicit PowerRequests(HandleTable& handles) : handles_(handles) {}
    PowerRequests(const PowerRequests&) = delete;
    PowerRequests& operator=(const PowerRequests&) = delete;

    /// The live power requests by handle.
    std::map<HANDLE, PowerRequestState> requests() const;
    /// Every call of the power-request family, in order.
    std::vector<PowerCall> calls() const;
    /// PowerCreateRequest fails with this last error while set.
    void set_create_error(std::optional<DWORD> error);

    /// PowerCreateRequest: a new request with `state`, or the last error
    /// (`invalid` is the caller's own refusal of its arguments). The call
    /// is recorded either way.
    [[nodiscard]] std::expected<HANDLE, DWORD> create(PowerRequestState state,
                                                      std::optional<DWORD> invalid);
    /// PowerSetRequest (`set`) and PowerClearRequest; the last error when
    /// the request is not live or the type is not one of the four.
    [[nodiscard]] std::expected<void, DWORD> change(HANDLE request, POWER_REQUEST_TYPE type,
                                                    bool set);
    /// Closes `request` when it is a live power request; false for any other
    /// handle.
    bool close(HANDLE request);

    /// Power transitions: kWmPowerbroadcast with kPbtApmsuspend or
    /// kPbtApmresumeautomatic to every top-level window.
    void suspend();
    void resume();

private:
    HandleTable& handles_;
    mutable std::mutex mutex_;
    std::map<HANDLE, PowerRequestState> requests_;
    std::vector<PowerCall> calls_;
    std::optional<DWORD> create_error_;
};

}  // namespace platform::sim
