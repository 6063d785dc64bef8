#pragma once
// The owner of one BSTR: freed once, with SysFreeString, when the owner goes.
// It moves and never copies; a move hands the string over and leaves the
// source empty.

#include <string_view>
#include <utility>

#include "platform/oleauto.hpp"

namespace platform {

class ScopedBstr {
public:
    ScopedBstr() = default;
    /// A new BSTR holding `text` (null when memory runs out).
    explicit ScopedBstr(std::u16string_view text)
        : s_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ScopedBstr(ScopedBstr&& other) noexcept : s_(other.detach()) {}
    /// Frees the string held before taking over the other's.
    ScopedBstr& operator=(ScopedBstr&& other) noexcept {
        if (this != &other) {
            reset(other.detach());
        }
        return *this;
    }
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    ~ScopedBstr() { reset(); }

    BSTR get() const { return s_; }

    /// Frees the string held (unless it is `s` itself) and holds `s`.
    void reset(BSTR s = nullptr) {
        BSTR old = std::exchange(s_, s);
        if (old != s) {
            SysFreeString(old);
        }
    }
    /// Where a call that hands a BSTR out writes it; the string held before
    /// is freed first.
    BSTR* put() {
        reset();
        return &s_;
    }
    /// Gives the string up without freeing it; the owner is empty after.
    [[nodiscard]] BSTR detach() { return std::exchange(s_, nullptr); }

private:
    BSTR s_ = nullptr;
};

}  // namespace platform
