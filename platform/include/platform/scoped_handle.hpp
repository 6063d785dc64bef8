#pragma once
// Owners of the handles the seam's calls give out. One owner holds one
// handle and gives it back once, with the call of its family, when it goes.
// Owners move and never copy: a move hands the handle over and leaves the
// source empty. Code above the seam keeps every handle in one of these and
// calls no close function itself.

#include <utility>

#include "platform/dxva2.hpp"
#include "platform/process.hpp"
#include "platform/registry.hpp"
#include "platform/setupapi.hpp"
#include "platform/shell.hpp"

namespace platform {

/// Owns one handle of the kind that `Traits` describes:
///   using Handle = ...;            the handle type
///   static Handle null_value();    what an empty owner holds
///   static bool is_valid(Handle);  false for every value that is no handle
///                                  (the sentinels of failed calls too)
///   static void close(Handle);     gives a valid handle back
/// An owner may be given a value that is no handle (a failed call's
/// result): it holds nothing then, and closes nothing.
template <class Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.detach()) {}
    /// Closes the handle held before taking over the other's.
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset(other.detach());
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Handle get() const { return handle_; }
    bool valid() const { return Traits::is_valid(handle_); }
    explicit operator bool() const { return valid(); }

    /// Closes the handle held (unless it is `handle` itself) and holds
    /// `handle`.
    void reset(Handle handle = Traits::null_value()) {
        Handle old = std::exchange(handle_, handle);
        if (old != handle && Traits::is_valid(old)) {
            Traits::close(old);
        }
    }
    /// Where a call that hands a handle out writes it; the handle held
    /// before is closed first.
    Handle* put() {
        reset();
        return &handle_;
    }
    /// Gives the handle up without closing it; the owner is empty after.
    [[nodiscard]] Handle detach() { return std::exchange(handle_, Traits::null_value()); }

private:
    Handle handle_ = Traits::null_value();
};

/// Kernel objects, closed with CloseHandle: processes, threads, pipe ends,
/// power requests and files. A failed call gives null or kInvalidHandleValue.
struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle null_value() { return nullptr; }
    static bool is_valid(Handle h) { return h != nullptr && h != kInvalidHandleValue; }
    // A failure to close leaves nothing to do: the handle is given up either way.
    static void close(Handle h) { (void)CloseHandle(h); }
};
using ScopedHandle = UniqueHandle<KernelHandleTraits>;

/// Registry keys, closed with RegCloseKey: keys opened by path and devices'
/// hardware keys (kInvalidHkeyValue when that fails). A predefined key such
/// as kHkeyLocalMachine is never put in an owner.
struct RegistryKeyTraits {
    using Handle = HKEY;
    static Handle null_value() { return nullptr; }
    static bool is_valid(Handle h) { return h != nullptr && h != kInvalidHkeyValue; }
    static void close(Handle h) { (void)RegCloseKey(h); }
};
using ScopedRegistryKey = UniqueHandle<RegistryKeyTraits>;

/// Device lists, destroyed with SetupDiDestroyDeviceInfoList
/// (kInvalidDevinfoHandle when listing fails).
struct DeviceInfoListTraits {
    using Handle = HDEVINFO;
    static Handle null_value() { return nullptr; }
    static bool is_valid(Handle h) { return h != nullptr && h != kInvalidDevinfoHandle; }
    static void close(Handle h) { (void)SetupDiDestroyDeviceInfoList(h); }
};
using ScopedDeviceInfoList = UniqueHandle<DeviceInfoListTraits>;

/// Physical-monitor handles, destroyed with DestroyPhysicalMonitor.
struct PhysicalMonitorTraits {
    using Handle = HANDLE;
    static Handle null_value() { return nullptr; }
    static bool is_valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { (void)DestroyPhysicalMonitor(h); }
};
using ScopedPhysicalMonitor = UniqueHandle<PhysicalMonitorTraits>;

/// Memory a call allocated for its caller (the path of SHGetKnownFolderPath),
/// freed with CoTaskMemFree.
template <class T>
struct CoTaskMemTraits {
    using Handle = T*;
    static Handle null_value() { return nullptr; }
    static bool is_valid(Handle p) { return p != nullptr; }
    static void close(Handle p) { CoTaskMemFree(p); }
};
template <class T>
using ScopedCoMem = UniqueHandle<CoTaskMemTraits<T>>;

}  // namespace platform
