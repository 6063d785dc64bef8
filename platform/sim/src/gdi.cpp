// GDI display devices, display settings and monitor information, answered
// from the simulated machine.

#include <algorithm>
#include <cstring>
#include <string>

#include "common/utf.hpp"
#include "platform/gdi.hpp"
#include "platform/sim/machine.hpp"

namespace platform {

namespace {

// Zero-fills the whole buffer and copies at most N-1 bytes, so the result is always NUL-terminated
// and long text is cut; e.g. N=32 with a 40-character source keeps the first 31.
template <size_t N>
void copy_field(char (&dst)[N], std::string_view src) {
    std::memset(dst, 0, N);
    std::memcpy(dst, src.data(), std::min(src.size(), N - 1));
}

// Exact, case-sensitive match on gdi_name; the pointer aims into the caller's vector and lives
// only as long as it (here the snapshot).
const sim::DisplaySource* find_source(const std::vector<sim::DisplaySource>& sources,
                                      std::string_view name) {
    for (const auto& s : sources) {
        if (s.gdi_name == name) {
            return &s;
        }
    }
    return nullptr;
}

}  // namespace

// A null device enumerates display sources by index; a named device enumerates that source's
// monitors by index. One snapshot serves the whole call, so every field comes from the same
// display setup.
BOOL EnumDisplayDevicesA(const char* device, DWORD index, DISPLAY_DEVICEA* out, DWORD flags) {
    auto displays = sim::Machine::current()->displays().snapshot();
    // cb must equal the struct size exactly; it is saved before the memset and written back
    // afterwards.
    if (!out || out->cb != sizeof(DISPLAY_DEVICEA)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    const auto& sources = displays.sources();
    const auto& adapters = displays.adapters();
    DWORD cb = out->cb;
    if (device == nullptr) {
        // Running past the last source returns 0 without setting a last error, which marks the end
        // of the enumeration.
        if (index >= sources.size()) {
            return 0;
        }
        const auto& src = sources[index];
        std::memset(out, 0, sizeof(*out));
        out->cb = cb;
        copy_field(out->DeviceName, src.gdi_name);
        copy_field(out->DeviceString,
                   adapters[src.adapter < adapters.size() ? src.adapter : 0].description);
        // Attached when the source has at least one active monitor; only index 0 is marked
        // primary.
        out->StateFlags = (src.active_monitors.empty() ? 0 : kDisplayDeviceAttachedToDesktop) |
                          (index == 0 ? kDisplayDevicePrimaryDevice : 0);
        copy_field(out->DeviceID, "PCI\\VEN_1414&DEV_008C&SUBSYS_00000000&REV_00");
        // The key ends in the index padded to three digits: 1000+index with its first character
        // dropped, e.g. index 7 gives "1007" then "007".
        copy_field(out->DeviceKey,
                   "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\"
                   "{5b3f0d4e-1c2a-4b7e-9e1d-3a6f2c9b8d71}\\" +
                       std::to_string(1000 + index).substr(1));
        return 1;
    }
    const auto* src = find_source(sources, device);
    // An unknown source name or a monitor index past the end returns 0 with no last error.
    if (!src || index >= src->monitors.size()) {
        return 0;
    }
    HMONITOR h = src->monitors[index];
    const auto* msetup = displays.monitor(h);
    std::memset(out, 0, sizeof(*out));
    out->cb = cb;
    // E.g. monitor index 0 of a source gets that source's name followed by "\Monitor0".
    copy_field(out->DeviceName, src->gdi_name + "\\Monitor" + std::to_string(index));
    copy_field(out->DeviceString, msetup->device_string);
    out->StateFlags = msetup->state_flags;
    // With this flag, DeviceID carries the monitor's interface path from the snapshot instead of
    // the hardware-id string.
    if (flags & kEddGetDeviceInterfaceName) {
        copy_field(out->DeviceID, displays.interface_path(h));
    } else {
        copy_field(out->DeviceID, "MONITOR\\" + msetup->hardware_id +
                                      "\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001");
    }
    copy_field(out->DeviceKey,
               "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Class\\"
               "{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001");
    return 1;
}

BOOL EnumDisplaySettingsA(const char* device_name, DWORD mode_index, DEVMODEA* mode) {
    auto displays = sim::Machine::current()->displays().snapshot();
    if (!mode || !device_name) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    const auto& sources = displays.sources();
    const auto* src = find_source(sources, device_name);
    if (!src || src->monitors.empty()) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    // The first active monitor speaks for the source, falling back to its first monitor when none
    // is active.
    HMONITOR h =
        src->active_monitors.empty() ? src->monitors.front() : src->active_monitors.front();
    const auto* msetup = displays.monitor(h);
    // Lets a scenario make settings queries for this monitor fail as a general failure.
    if (msetup->gdi_settings_fail) {
        SetLastError(kErrorGenFailure);
        return 0;
    }
    uint32_t w = 0, hgt = 0, hz = 0;
    // Current and registry settings both report the desktop rectangle's size; e.g. left 1920 and
    // right 3840 give a width of 1920.
    if (mode_index == kEnumCurrentSettings || mode_index == kEnumRegistrySettings) {
        w = static_cast<uint32_t>(msetup->desktop.right - msetup->desktop.left);
        hgt = static_cast<uint32_t>(msetup->desktop.bottom - msetup->desktop.top);
        hz = msetup->refresh_hz;
    } else if (mode_index < msetup->modes.size()) {
        const auto& dm = msetup->modes[mode_index];
        w = dm.width;
        hgt = dm.height;
        // Integer division truncates, e.g. 59940/1000 gives 59; a zero denominator yields 0
        // instead of dividing.
        hz = dm.refresh_denominator ? dm.refresh_numerator / dm.refresh_denominator : 0;
    } else {
        // An index past the mode list ends an enumeration with ERROR_NO_MORE_ITEMS.
        SetLastError(kErrorNoMoreItems);
        return 0;
    }
    // Only these fields and dmFields are written; every other DEVMODE member keeps whatever the
    // caller left there.
    mode->dmPelsWidth = w;
    mode->dmPelsHeight = hgt;
    mode->dmDisplayFrequency = hz;
    mode->dmBitsPerPel = msetup->bits_per_pixel;
    mode->dmPosition = POINTL{msetup->desktop.left, msetup->desktop.top};
    mode->dmFields = 0x001C0000 | 0x00400000 | 0x20;  // size, bpp, frequency, position
    return 1;
}

namespace {
BOOL monitor_info(HMONITOR monitor, MONITORINFO* info, bool wide) {
    // cbSize may be the plain MONITORINFO or the Ex size matching the A or W entry point; any
    // other size is rejected.
    const DWORD ex = wide ? sizeof(MONITORINFOEXW) : sizeof(MONITORINFOEXA);
    if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != ex)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    auto msetup = sim::Machine::current()->displays().monitor(monitor);
    // An unknown handle, or a monitor whose state_flags lack bit 0x1, is reported as an invalid
    // handle.
    if (!msetup || !(msetup->state_flags & 0x1)) {
        SetLastError(kErrorInvalidHandle);
        return 0;
    }
    info->rcMonitor = msetup->desktop;
    // The work area equals the full monitor rectangle; nothing is taken off for a taskbar.
    info->rcWork = msetup->desktop;
    info->dwFlags =
        msetup->desktop.left == 0 && msetup->desktop.top == 0 ? kMonitorinfofPrimary : 0;
    // The device name is filled only when the caller passed the Ex size.
    if (info->cbSize == ex) {
        if (wide) {
            auto& dev = static_cast<MONITORINFOEXW*>(info)->szDevice;
            std::fill(std::begin(dev), std::end(dev), u'\0');
            // A set wide name wins; otherwise the UTF-8 gdi_name is converted. The buffer is
            // cleared first and at most kCchdevicename-1 units are copied, so it stays terminated.
            auto name = msetup->wide_gdi_name.empty() ? common::utf8_to_utf16(msetup->gdi_name)
                                                      : msetup->wide_gdi_name;
            std::copy_n(name.begin(), std::min<size_t>(name.size(), kCchdevicename - 1), dev);
        } else {
            copy_field(static_cast<MONITORINFOEXA*>(info)->szDevice, msetup->gdi_name);
        }
    }
    return 1;
}
}  // namespace

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
    return monitor_info(monitor, info, false);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    return monitor_info(monitor, info, true);
}

}  // namespace platform
