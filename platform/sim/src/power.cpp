// Power requests on the simulated machine: the machine's power family keeps
// every live request with its reason and the types it is set for, and
// records each call so tests can see when the program held the system awake.

#include "platform/power.hpp"

#include <optional>
#include <string>

#include "common/utf.hpp"
#include "platform/sim/machine.hpp"

namespace platform {

HANDLE PowerCreateRequest(REASON_CONTEXT* context) {
    std::optional<DWORD> invalid;
    sim::PowerRequestState state;
    if (context == nullptr || context->Version != kPowerRequestContextVersion ||
        (context->Flags != kPowerRequestContextSimpleString &&
         context->Flags != kPowerRequestContextDetailedString) ||
        (context->Flags == kPowerRequestContextSimpleString &&
         context->Reason.SimpleReasonString == nullptr)) {
        invalid = kErrorInvalidParameter;
    } else if (context->Flags == kPowerRequestContextSimpleString) {
        state.reason = common::utf16_to_utf8(context->Reason.SimpleReasonString);
    }
    auto made = sim::Machine::current()->power().create(std::move(state), invalid);
    if (!made) {
        SetLastError(made.error());
        return kInvalidHandleValue;
    }
    return *made;
}

BOOL PowerSetRequest(HANDLE request, POWER_REQUEST_TYPE type) {
    auto changed = sim::Machine::current()->power().change(request, type, true);
    if (!changed) {
        SetLastError(changed.error());
        return 0;
    }
    return 1;
}

BOOL PowerClearRequest(HANDLE request, POWER_REQUEST_TYPE type) {
    auto changed = sim::Machine::current()->power().change(request, type, false);
    if (!changed) {
        SetLastError(changed.error());
        return 0;
    }
    return 1;
}

}  // namespace platform
