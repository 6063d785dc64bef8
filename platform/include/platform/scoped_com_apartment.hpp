#pragma once
// The calling thread in a COM apartment for the life of an owner: it calls
// CoInitializeEx when it is made and remembers whether that succeeded. Only
// a successful call (kSOk, or kSFalse when the thread already was in an
// apartment of that model) is undone, once, with CoUninitialize when the
// owner goes; a failed one (kRpcEChangedMode) is not. The owner moves and
// never copies; a move hands the duty over and leaves the source with none.
// An apartment belongs to one thread: the owner stays on the thread that
// made it.

#include <utility>

#include "platform/combaseapi.hpp"

namespace platform {

class ScopedComApartment {
public:
    /// Joins the calling thread to an apartment of the model `co_init`
    /// (kCoinitMultithreaded, kCoinitApartmentthreaded).
    explicit ScopedComApartment(DWORD co_init)
        : result_(CoInitializeEx(nullptr, co_init)), joined_(succeeded(result_)) {}
    ScopedComApartment(ScopedComApartment&& other) noexcept
        : result_(other.result_), joined_(std::exchange(other.joined_, false)) {}
    /// Leaves the apartment joined before taking over the other's duty.
    ScopedComApartment& operator=(ScopedComApartment&& other) noexcept {
        if (this != &other) {
            leave();
            result_ = other.result_;
            joined_ = std::exchange(other.joined_, false);
        }
        return *this;
    }
    ScopedComApartment(const ScopedComApartment&) = delete;
    ScopedComApartment& operator=(const ScopedComApartment&) = delete;
    ~ScopedComApartment() { leave(); }

    /// What CoInitializeEx returned.
    HRESULT result() const { return result_; }
    /// Whether this owner still has a successful CoInitializeEx to undo.
    bool joined() const { return joined_; }

private:
    void leave() {
        if (std::exchange(joined_, false)) {
            CoUninitialize();
        }
    }

    HRESULT result_;
    bool joined_;
};

}  // namespace platform
