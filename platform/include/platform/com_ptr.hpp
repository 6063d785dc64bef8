#pragma once
// The owner of one reference to a COM interface (DXGI, WMI): released once
// when the owner goes. It moves and never copies; a move hands the reference
// over and leaves the source empty.

#include <cstddef>
#include <utility>

#include "platform/unknwn.hpp"

namespace platform {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}  // NOLINT: empty, as a null pointer converts
    ComPtr(ComPtr&& other) noexcept : p_(other.detach()) {}
    /// Releases the reference held before taking over the other's.
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = other.detach();
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { reset(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    /// Releases the reference held; the count the object has left (0 when
    /// none was held).
    ULONG reset() {
        T* p = std::exchange(p_, nullptr);
        return p != nullptr ? p->Release() : 0;
    }
    /// Takes over a reference the caller holds, without adding one; the
    /// reference held before is released.
    void attach(T* p) {
        reset();
        p_ = p;
    }
    /// Gives the reference up without releasing it; the owner is empty after.
    [[nodiscard]] T* detach() { return std::exchange(p_, nullptr); }
    /// Where a call that hands a reference out writes it; the reference
    /// held before is released first.
    T** put() {
        reset();
        return &p_;
    }
    /// put() for calls that take the interface they make as void**
    /// (CreateDXGIFactory1, CoCreateInstance, QueryInterface).
    void** put_void() { return reinterpret_cast<void**>(put()); }

private:
    T* p_ = nullptr;
};

}  // namespace platform
