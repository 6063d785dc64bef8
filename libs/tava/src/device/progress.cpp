// The progress callback of a firmware update and its default body.

#include "tava/device/progress.hpp"

#include <string_view>

#include "quorv_logger/log.hpp"

namespace tava::device {

namespace {

constexpr std::string_view kLogTarget = "tava::device";

}  // namespace

void log_progress(float percent) {
    LOG_INFO("Firmware update progress: {:.1f}%", percent);
}

ProgressCallback::ProgressCallback() : body_(std::make_shared<const Function>(log_progress)) {}

ProgressCallback::ProgressCallback(Function body)
    : body_(std::make_shared<const Function>(body ? std::move(body) : Function(log_progress))) {}

}  // namespace tava::device
