#pragma once
// COM on the calling thread (ole32): joining an apartment, leaving it, and
// making an object of a registered class. Each successful CoInitializeEx
// (kSOk or kSFalse) is balanced by one CoUninitialize on the same thread; a
// call that fails (kRpcEChangedMode: the thread is in an apartment of the
// other model) is not.

#include "platform/unknwn.hpp"

namespace platform {

using CLSID = GUID;
using IID = GUID;

/// The thread was already in an apartment of this model (still counted).
inline constexpr HRESULT kSFalse = 1;
/// The thread is in an apartment of the other model.
inline constexpr HRESULT kRpcEChangedMode = static_cast<HRESULT>(0x80010106);
/// CoCreateInstance on a thread that is in no apartment.
inline constexpr HRESULT kCoENotinitialized = static_cast<HRESULT>(0x800401F0);
/// CoCreateInstance of a class that is not registered.
inline constexpr HRESULT kRegdbEClassnotreg = static_cast<HRESULT>(0x80040154);

// COINIT
inline constexpr DWORD kCoinitMultithreaded = 0x0;
inline constexpr DWORD kCoinitApartmentthreaded = 0x2;

// CLSCTX
inline constexpr DWORD kClsctxInprocServer = 0x1;

/// Joins the calling thread to an apartment of the model `co_init`
/// (`reserved` null): kSOk the first time, kSFalse when it already is in one
/// of that model, kRpcEChangedMode when it is in one of the other model.
HRESULT CoInitializeEx(void* reserved, DWORD co_init);
/// Undoes one successful CoInitializeEx of the calling thread.
void CoUninitialize();
/// A new object of class `clsid` (no aggregation: `outer` null) with the
/// interface `riid` in `*object`, or null in `*object` and the error.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD cls_context, const IID& riid,
                         void** object);

}  // namespace platform
