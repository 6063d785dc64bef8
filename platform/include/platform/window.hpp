#pragma once
// The window-message family (user32, comctl32, kernel32): a window class and
// a window of one thread, that thread's message loop, timers, and window
// subclassing. Windows announce display, device and power changes to every
// top-level window with the notifications below.

#include "platform/win_types.hpp"

namespace platform {

struct HWND__;
using HWND = HWND__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = uint16_t;
using UINT_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using SUBCLASSPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, UINT_PTR id_subclass,
                                 DWORD_PTR ref_data);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char16_t* lpszMenuName;
    const char16_t* lpszClassName;
    HICON hIconSm;
};
static_assert(sizeof(WNDCLASSEXW) == 80);

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

inline constexpr UINT kWmNull = 0x0000;
inline constexpr UINT kWmCreate = 0x0001;
inline constexpr UINT kWmDestroy = 0x0002;
inline constexpr UINT kWmQuit = 0x0012;
inline constexpr UINT kWmDisplaychange = 0x007E;
inline constexpr UINT kWmTimer = 0x0113;
inline constexpr UINT kWmPowerbroadcast = 0x0218;
inline constexpr UINT kWmDevicechange = 0x0219;

inline constexpr WPARAM kPbtApmsuspend = 0x4;
inline constexpr WPARAM kPbtApmresumeautomatic = 0x12;
inline constexpr WPARAM kPbtPowersettingchange = 0x8013;
inline constexpr WPARAM kDbtDevnodesChanged = 0x0007;

inline constexpr DWORD kWsOverlappedwindow = 0x00CF0000;
inline constexpr DWORD kErrorClassAlreadyExists = 1410;
inline constexpr DWORD kErrorInvalidWindowHandle = 1400;

/// The predefined arrow cursor (MAKEINTRESOURCE(32512)).
inline const char16_t* const kIdcArrow = reinterpret_cast<const char16_t*>(uintptr_t{32512});

/// `module_name` null: the program's own module.
HINSTANCE GetModuleHandleW(const char16_t* module_name);
HCURSOR LoadCursorW(HINSTANCE instance, const char16_t* cursor_name);
/// The class atom, or 0 (kErrorClassAlreadyExists as the last error when
/// the process already registered a class of that name).
ATOM RegisterClassExW(const WNDCLASSEXW* window_class);
/// Sends kWmCreate to the window procedure before returning; null on
/// failure (an unknown class, or kWmCreate answered with -1).
HWND CreateWindowExW(DWORD ex_style, const char16_t* class_name, const char16_t* window_name,
                     DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
/// Waits for the next message of the calling thread's windows (`window`
/// null) or of its queue. Posted messages come first; a timer that has
/// elapsed gives one kWmTimer when nothing else is waiting. Returns 0 for
/// kWmQuit, -1 for an invalid window, non-zero otherwise.
BOOL GetMessageW(MSG* msg, HWND window, UINT filter_min, UINT filter_max);
BOOL TranslateMessage(const MSG* msg);
/// Calls the window's subclasses (most recently installed first) and then
/// its window procedure.
LRESULT DispatchMessageW(const MSG* msg);
/// Posts to a window's thread, or with `window` null to the calling thread.
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
/// Creates or restarts timer `id` of `window`, elapsing every
/// `elapse_ms` milliseconds of the process clock. Returns `id`, or 0.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse_ms, TIMERPROC timer_func);
BOOL KillTimer(HWND window, UINT_PTR id);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

/// Installs (or, for the same procedure and id, updates the reference data
/// of) a subclass of a window of the calling thread.
BOOL SetWindowSubclass(HWND window, SUBCLASSPROC subclass_proc, UINT_PTR id_subclass,
                       DWORD_PTR ref_data);
BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC subclass_proc, UINT_PTR id_subclass);
/// From inside a subclass procedure: the next subclass, or the window
/// procedure after the last one.
LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace platform
