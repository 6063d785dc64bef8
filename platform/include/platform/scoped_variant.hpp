#pragma once
// The owner of one VARIANT: what it holds (a BSTR, a reference) is freed
// once, with VariantClear, when the owner goes. It moves and never copies; a
// move hands the value over and leaves the source empty (kVtEmpty).

#include "platform/oleauto.hpp"

namespace platform {

class ScopedVariant {
public:
    ScopedVariant() { VariantInit(&v_); }
    ScopedVariant(ScopedVariant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
    /// Clears the value held before taking over the other's.
    ScopedVariant& operator=(ScopedVariant&& other) noexcept {
        if (this != &other) {
            reset();
            v_ = other.v_;
            VariantInit(&other.v_);
        }
        return *this;
    }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    ~ScopedVariant() { reset(); }

    const VARIANT& get() const { return v_; }

    /// Clears the value held: it is kVtEmpty after.
    void reset() { (void)VariantClear(&v_); }
    /// Where a call that fills a VARIANT writes it; the value held before is
    /// cleared first.
    VARIANT* put() {
        reset();
        return &v_;
    }

private:
    VARIANT v_{};
};

}  // namespace platform
