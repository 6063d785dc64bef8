#pragma once
// The list of present, unopened units that a device manager keeps: shared
// between the manager and its display-event callback, which replaces the
// whole list on the listener thread while the device-manager thread copies
// its first entry. The lock is held only for the swap or the copy.

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "tava/device/candidate.hpp"

namespace tava::device {

class CandidateList {
public:
    CandidateList() = default;
    explicit CandidateList(std::vector<DeviceCandidate> candidates)
        : candidates_(std::move(candidates)) {}
    CandidateList(const CandidateList&) = delete;
    CandidateList& operator=(const CandidateList&) = delete;

    /// Puts `candidates` in place; the old entries are released after the
    /// lock is given up.
    void replace(std::vector<DeviceCandidate> candidates) {
        {
            std::lock_guard g(mutex_);
            candidates_.swap(candidates);
        }
    }
    /// A copy of the first entry (sharing its progress callback), or none.
    std::optional<DeviceCandidate> first() const {
        std::lock_guard g(mutex_);
        if (candidates_.empty()) {
            return std::nullopt;
        }
        return candidates_.front();
    }
    /// A copy of every entry.
    std::vector<DeviceCandidate> snapshot() const {
        std::lock_guard g(mutex_);
        return candidates_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<DeviceCandidate> candidates_;
};

}  // namespace tava::device
