// Power requests on the simulated machine: the machine keeps every live
// request with its reason and the types it is set for, and records each call
// so tests can see when the program held the system awake.

#include "platform/power.hpp"

#include <memory>
#include <mutex>
#include <string>

#include "common/utf.hpp"
#include "platform/sim/machine.hpp"
#include "power_request.hpp"

namespace platform {

namespace sim {
namespace {

constexpr std::string_view kPowerRequest = "power_request";

bool valid_type(POWER_REQUEST_TYPE type) {
    return type >= kPowerRequestDisplayRequired && type <= kPowerRequestExecutionRequired;
}

// Set or Clear: the request must be live and the type one of the four.
BOOL change(HANDLE request, POWER_REQUEST_TYPE type, PowerCall::Kind kind) {
    auto machine = Machine::current();
    std::lock_guard lock(machine->mutex());
    PowerCall call{kind, request, type, false};
    auto it = machine->power_requests.find(request);
    if (it == machine->power_requests.end()) {
        machine->power_calls.push_back(call);
        SetLastError(kErrorInvalidHandle);
        return 0;
    }
    if (!valid_type(type)) {
        machine->power_calls.push_back(call);
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    if (kind == PowerCall::Kind::Set) {
        it->second.set_types.insert(type);
    } else {
        it->second.set_types.erase(type);
    }
    call.succeeded = true;
    machine->power_calls.push_back(call);
    return 1;
}

}  // namespace

bool close_power_request(Machine& machine, HANDLE request) {
    if (!machine.handles().get(request, kPowerRequest)) {
        return false;
    }
    machine.handles().close(request, kPowerRequest);
    machine.power_requests.erase(request);
    machine.power_calls.push_back({PowerCall::Kind::Close, request, std::nullopt, true});
    return true;
}

}  // namespace sim

HANDLE PowerCreateRequest(REASON_CONTEXT* context) {
    auto machine = sim::Machine::current();
    std::lock_guard lock(machine->mutex());
    sim::PowerCall call{sim::PowerCall::Kind::Create, kInvalidHandleValue, std::nullopt, false};
    DWORD error = kErrorSuccess;
    if (context == nullptr || context->Version != kPowerRequestContextVersion ||
        (context->Flags != kPowerRequestContextSimpleString &&
         context->Flags != kPowerRequestContextDetailedString) ||
        (context->Flags == kPowerRequestContextSimpleString &&
         context->Reason.SimpleReasonString == nullptr)) {
        error = kErrorInvalidParameter;
    } else if (machine->power_create_error) {
        error = *machine->power_create_error;
    }
    if (error != kErrorSuccess) {
        machine->power_calls.push_back(call);
        SetLastError(error);
        return kInvalidHandleValue;
    }
    sim::PowerRequestState state;
    if (context->Flags == kPowerRequestContextSimpleString) {
        state.reason = common::utf16_to_utf8(context->Reason.SimpleReasonString);
    }
    HANDLE h = machine->handles().open(std::string(sim::kPowerRequest), std::make_shared<int>(0));
    machine->power_requests.emplace(h, std::move(state));
    call.request = h;
    call.succeeded = true;
    machine->power_calls.push_back(call);
    return h;
}

BOOL PowerSetRequest(HANDLE request, POWER_REQUEST_TYPE type) {
    return sim::change(request, type, sim::PowerCall::Kind::Set);
}

BOOL PowerClearRequest(HANDLE request, POWER_REQUEST_TYPE type) {
    return sim::change(request, type, sim::PowerCall::Kind::Clear);
}

}  // namespace platform
