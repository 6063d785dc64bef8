#include "tava_test_gui/power_request.hpp"

#include <string>
#include <string_view>

#include "platform/power.hpp"
#include "platform/scoped_handle.hpp"

namespace tava_test_gui {

namespace {

constexpr std::u16string_view kAwakeReason =
    u"The Tava test suite needs the system to stay on to complete testing.";

constexpr platform::POWER_REQUEST_TYPE kTypes[] = {platform::kPowerRequestSystemRequired,
                                                   platform::kPowerRequestDisplayRequired};

}  // namespace

struct PowerRequest::Request {
    platform::ScopedHandle handle;
};

PowerRequest::PowerRequest() {
    std::u16string reason(kAwakeReason);
    platform::REASON_CONTEXT context{};
    context.Version = platform::kPowerRequestContextVersion;
    context.Flags = platform::kPowerRequestContextSimpleString;
    context.Reason.SimpleReasonString = reason.data();
    // The calls' results are ignored: a refused request leaves a value that
    // is no handle, which the owner never closes.
    request_ =
        std::make_unique<Request>(platform::ScopedHandle(platform::PowerCreateRequest(&context)));
    for (auto type : kTypes) {
        (void)platform::PowerSetRequest(request_->handle.get(), type);
    }
}

PowerRequest::~PowerRequest() {
    for (auto type : kTypes) {
        (void)platform::PowerClearRequest(request_->handle.get(), type);
    }
    // The owner closes the handle as it goes.
}

}  // namespace tava_test_gui
