// A device found but not opened yet.

#include "tava/device/candidate.hpp"

namespace tava::device {

const ProgressCallback& DeviceCandidate::progress() const {
    return hid_ ? hid_->progress : monitor_->progress;
}

void DeviceCandidate::set_progress(ProgressCallback progress) {
    (hid_ ? hid_->progress : monitor_->progress) = std::move(progress);
}

}  // namespace tava::device
