#pragma once
// Owners of what COM hands out: an interface reference, a BSTR, a VARIANT,
// and the calling thread's membership of a COM apartment.

#include <expected>
#include <string_view>
#include <utility>

#include "platform/combaseapi.hpp"
#include "platform/oleauto.hpp"
#include "quorv_sysinfo/os/windows/wmi.hpp"

namespace quorv_sysinfo::os::windows {

/// One reference to a COM interface, released when it goes.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* p) : p_(p) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { reset(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    /// For a call that hands out a reference: the old one is released first.
    T** put() {
        reset();
        return &p_;
    }
    T* release() { return std::exchange(p_, nullptr); }
    void reset() {
        if (auto* p = std::exchange(p_, nullptr)) {
            p->Release();
        }
    }

private:
    T* p_ = nullptr;
};

/// A BSTR of our own, freed when it goes.
class Bstr {
public:
    explicit Bstr(std::u16string_view text)
        : s_(platform::SysAllocStringLen(text.data(), static_cast<platform::UINT>(text.size()))) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { platform::SysFreeString(s_); }
    platform::BSTR get() const { return s_; }

private:
    platform::BSTR s_;
};

/// A VARIANT that a call fills, cleared when it goes.
class Variant {
public:
    Variant() { platform::VariantInit(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { platform::VariantClear(&v_); }
    platform::VARIANT* put() {
        platform::VariantClear(&v_);
        return &v_;
    }
    const platform::VARIANT& get() const { return v_; }

private:
    platform::VARIANT v_;
};

/// The calling thread in the multithreaded apartment for this object's
/// life. Only a successful CoInitializeEx (kSOk, or kSFalse when the thread
/// already was in that apartment) is undone, once, when the object goes; a
/// failed one (kRpcEChangedMode) gives no object, so nothing is undone.
class ComApartment {
public:
    [[nodiscard]] static std::expected<ComApartment, wmi::WmiError> enter_multithreaded() {
        platform::HRESULT hr = platform::CoInitializeEx(nullptr, platform::kCoinitMultithreaded);
        if (platform::failed(hr)) {
            return std::unexpected(wmi::WmiError(wmi::WmiError::HResult{"CoInitializeEx", hr}));
        }
        return ComApartment();
    }
    ComApartment(ComApartment&& other) noexcept : owns_(std::exchange(other.owns_, false)) {}
    ComApartment& operator=(ComApartment&&) = delete;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (owns_) {
            platform::CoUninitialize();
        }
    }

private:
    ComApartment() = default;
    bool owns_ = true;
};

}  // namespace quorv_sysinfo::os::windows
