// A device found but not opened yet.

#include "tava/device/candidate.hpp"

namespace tava::device {

const ProgressCallback& DeviceCandidate::progress() const {
    return std::visit([](const auto& v) -> const ProgressCallback& { return v.progress; },
                      variant_);
}

void DeviceCandidate::set_progress(ProgressCallback progress) {
    std::visit([&](auto& v) { v.progress = std::move(progress); }, variant_);
}

}  // namespace tava::device
