#pragma once
// The handles the simulated machine's seam has given out, by kind, so tests
// can assert that none leaks and none is closed twice.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/win_types.hpp"

namespace platform::sim {

/// Handles given out by the seam, by kind ("physical_monitor", "hkey", ...).
/// Safe to use from any thread.
class HandleTable {
public:
    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    HANDLE open(std::string kind, std::shared_ptr<void> object);
    /// The object behind a live handle of this kind, or null.
    std::shared_ptr<void> get(HANDLE h, std::string_view kind) const;
    /// False (and counted as a bad close) for a handle that is not live.
    bool close(HANDLE h, std::string_view kind);
    /// Closes a live handle of this kind and returns its object; null (and
    /// not counted as a bad close) when there is none.
    std::shared_ptr<void> take(HANDLE h, std::string_view kind);
    size_t live(std::string_view kind) const;
    size_t bad_closes(std::string_view kind) const;

private:
    struct Entry {
        std::string kind;
        std::shared_ptr<void> object;
    };
    mutable std::mutex mutex_;
    std::map<uintptr_t, Entry> live_;
    std::map<std::string, size_t, std::less<>> bad_closes_;
    uintptr_t next_ = 0x1000;
};

}  // namespace platform::sim
