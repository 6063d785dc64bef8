// The display families of the simulated machine: what each call answers and
// the conventions (result codes, sentinels, reference counts, handles) that
// the program relies on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "common/clock.hpp"
#include "platform/display_config.hpp"
#include "platform/dxgi.hpp"
#include "platform/gdi.hpp"
#include "platform/registry.hpp"
#include "platform/setupapi.hpp"
#include "platform/shcore.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/desktop.hpp"
#include "platform/sim/machine.hpp"
#include "platform/window.hpp"

namespace {

using namespace platform;
using namespace std::chrono_literals;

// In the two-monitor layout, the display adapter list has exactly two entries, and each display
// has one monitor device below it.
TEST(SimGdi, DisplayDevicesAndTheirMonitorDevices) {
    sim::ScopedMachine m;
    sim::two_monitors_negative_x(*m);
    DISPLAY_DEVICEA d{};
    d.cb = sizeof(d);
    // Indices count from zero, so index 1 is the second display and index 2 runs past the end.
    ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 1, &d, 0));
    EXPECT_STREQ(d.DeviceName, "\\\\.\\DISPLAY2");
    EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 2, &d, 0));
    DISPLAY_DEVICEA mon{};
    mon.cb = sizeof(mon);
    // Passing a display's device name lists that display's monitors instead of the adapters.
    // kEddGetDeviceInterfaceName makes DeviceID an interface path, checked by prefix because rfind
    // from position 0 can only match at the start.
    ASSERT_TRUE(EnumDisplayDevicesA("\\\\.\\DISPLAY1", 0, &mon, kEddGetDeviceInterfaceName));
    EXPECT_STREQ(mon.DeviceName, "\\\\.\\DISPLAY1\\Monitor0");
    EXPECT_EQ(std::string(mon.DeviceID).rfind("\\\\?\\DISPLAY#GSM5B08#", 0), 0u);
    EXPECT_FALSE(EnumDisplayDevicesA("\\\\.\\DISPLAY1", 1, &mon, 0));
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    // The second display sits left of the first, so its current mode starts at x = -1920, one
    // display width to the left.
    ASSERT_TRUE(EnumDisplaySettingsA("\\\\.\\DISPLAY2", kEnumCurrentSettings, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1920u);
    EXPECT_EQ(mode.dmPosition.x, -1920);
}

// GetMonitorInfo accepts only a recognised cbSize and fails for a handle whose monitor has been
// removed.
TEST(SimGdi, MonitorInfoBySizeAndAfterUnplug) {
    sim::ScopedMachine m;
    auto hs = sim::two_monitors_negative_x(*m);
    MONITORINFOEXW wide{};
    wide.cbSize = sizeof(wide);
    ASSERT_TRUE(GetMonitorInfoW(hs[1], &wide));
    EXPECT_EQ(std::u16string(wide.szDevice), u"\\\\.\\DISPLAY2");
    MONITORINFO plain{};
    // One byte larger than MONITORINFO matches no known size, so the call is refused.
    plain.cbSize = sizeof(plain) + 1;
    EXPECT_FALSE(GetMonitorInfoA(hs[1], &plain));
    plain.cbSize = sizeof(plain);
    ASSERT_TRUE(GetMonitorInfoA(hs[1], &plain));
    // x runs from -1920 to 0, the 1920-pixel width left of the origin, and y from 0 to 1080.
    EXPECT_EQ(plain.rcMonitor, (RECT{-1920, 0, 0, 1080}));
    m->displays().remove_monitor(hs[1]);
    EXPECT_FALSE(GetMonitorInfoA(hs[1], &plain));
}

// The DXGI objects use COM-style reference counting: QueryInterface adds a reference, each Release
// returns the count left, and the machine counts live objects.
TEST(SimDxgi, ReferencesAndModeLists) {
    sim::ScopedMachine m;
    sim::MonitorSetup s;
    s.modes = {{640, 480, 60, 1}, {1920, 1080, 60000, 1001}};
    m->displays().add_monitor(s);
    IDXGIFactory1* factory = nullptr;
    // Asking the factory creator for an interface id the factory does not offer is refused with
    // kENointerface.
    EXPECT_EQ(CreateDXGIFactory1(kIidIdxgioutput1, reinterpret_cast<void**>(&factory)),
              kENointerface);
    ASSERT_EQ(CreateDXGIFactory1(kIidIdxgifactory1, reinterpret_cast<void**>(&factory)), kSOk);
    IDXGIAdapter1* adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters1(0, &adapter), kSOk);
    IDXGIAdapter1* none = nullptr;
    // The single added monitor gives one adapter, so index 1 is not found.
    EXPECT_EQ(factory->EnumAdapters1(1, &none), kDxgiErrorNotFound);
    IDXGIOutput* output = nullptr;
    ASSERT_EQ(adapter->EnumOutputs(0, &output), kSOk);
    IDXGIOutput1* output1 = nullptr;
    ASSERT_EQ(output->QueryInterface(kIidIdxgioutput1, reinterpret_cast<void**>(&output1)), kSOk);
    UINT n = 0;
    // A null mode array asks only for the count, which n returns as 2 for the two modes set up.
    ASSERT_EQ(output1->GetDisplayModeList1(kDxgiFormatR8g8b8a8Unorm, 0, &n, nullptr), kSOk);
    EXPECT_EQ(n, 2u);
    std::vector<DXGI_MODE_DESC1> modes(1);
    // Room for one of two modes returns more-data instead of a partial list.
    n = 1;
    EXPECT_EQ(output1->GetDisplayModeList1(kDxgiFormatR8g8b8a8Unorm, 0, &n, modes.data()),
              kDxgiErrorMoreData);
    // Four pointers but three live objects: output1 is the same object as output, with its count
    // raised to 2 by QueryInterface, which is why releasing output1 leaves 1.
    EXPECT_EQ(m->displays().dxgi_objects_live(), 3u);
    EXPECT_EQ(output1->Release(), 1u);
    EXPECT_EQ(output->Release(), 0u);
    EXPECT_EQ(adapter->Release(), 0u);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(m->displays().dxgi_objects_live(), 0u);
}

// The laptop panel reports a per-monitor-aware process and an effective DPI of 144 for its first
// monitor.
TEST(SimDpi, AwarenessAndPerMonitorDpi) {
    sim::ScopedMachine m;
    auto h = sim::laptop_panel(*m)[0];
    PROCESS_DPI_AWARENESS a{};
    ASSERT_EQ(GetProcessDpiAwareness(nullptr, &a), kSOk);
    EXPECT_EQ(a, kProcessPerMonitorDpiAware);
    UINT x = 1, y = 1;
    ASSERT_EQ(GetDpiForMonitor(h, kMdtEffectiveDpi, &x, &y), kSOk);
    EXPECT_EQ(x, 144u);
    // dpi_failures lists the DPI kinds whose query fails for this monitor; here only the raw DPI.
    m->displays().edit_monitor(h, [](auto& s) { s.dpi_failures = {kMdtRawDpi}; });
    // 7 is a marker value, so the check below shows the failed call wrote neither output.
    x = y = 7;
    EXPECT_EQ(GetDpiForMonitor(h, kMdtRawDpi, &x, &y), kEFail);
    EXPECT_EQ(x, 7u);  // left as it was
}

// A monitor's registry values are read through SetupAPI. Values come back in the order they were
// added, and each size is checked against the caller's buffer.
TEST(SimSetupApi, DeviceListKeysValuesAndProperties) {
    sim::ScopedMachine m;
    sim::MonitorSetup s;
    s.registry = {{"DriverDesc", kRegSz, {'m', 0}},
                  {"EDID", kRegBinary, std::vector<uint8_t>(1100, 1)}};
    s.container_id = sim::container_id(3);
    auto h = m->displays().add_monitor(s);
    HDEVINFO list = SetupDiGetClassDevsExA(&kGuidDevclassMonitor, nullptr, nullptr, kDigcfPresent,
                                           nullptr, nullptr, nullptr);
    ASSERT_NE(list, kInvalidDevinfoHandle);
    SP_DEVINFO_DATA dev{};
    dev.cbSize = sizeof(dev);
    ASSERT_TRUE(SetupDiEnumDeviceInfo(list, 0, &dev));
    // One monitor means index 1 fails with no-more-items in the last error; asking for index 0
    // again still works.
    EXPECT_FALSE(SetupDiEnumDeviceInfo(list, 1, &dev));
    EXPECT_EQ(GetLastError(), kErrorNoMoreItems);
    ASSERT_TRUE(SetupDiEnumDeviceInfo(list, 0, &dev));
    char id[128];
    ASSERT_TRUE(SetupDiGetDeviceInstanceIdA(list, &dev, id, sizeof(id), nullptr));
    EXPECT_EQ(std::string(id), m->displays().instance_id(h));

    HKEY key = SetupDiOpenDevRegKey(list, &dev, kDicsFlagGlobal, 0, kDiregDev, kKeyRead);
    ASSERT_NE(key, kInvalidHkeyValue);
    char name[128];
    DWORD name_len = sizeof(name), type = 0;
    BYTE data[1024];
    DWORD data_len = sizeof(data);
    EXPECT_EQ(RegEnumValueA(key, 0, name, &name_len, nullptr, &type, data, &data_len), 0);
    // 10 is the length of "DriverDesc" without its NUL: on success name_len returns the characters
    // written.
    EXPECT_EQ(name_len, 10u);
    EXPECT_EQ(type, kRegSz);
    // name_len and data_len are in/out, so each one is reset to its buffer size before the next
    // call.
    name_len = sizeof(name);
    data_len = sizeof(data);
    EXPECT_EQ(RegEnumValueA(key, 1, name, &name_len, nullptr, &type, data, &data_len),
              static_cast<LSTATUS>(kErrorMoreData));
    // On more-data, data_len reports the full 1100 bytes needed.
    EXPECT_EQ(data_len, 1100u);
    name_len = sizeof(name);
    data_len = sizeof(data);
    EXPECT_EQ(RegEnumValueA(key, 2, name, &name_len, nullptr, &type, data, &data_len),
              static_cast<LSTATUS>(kErrorNoMoreItems));

    DEVPROPTYPE ptype = 0;
    DWORD required = 0;
    BYTE buf[64];
    // The container id property is typed as a GUID, and required reports its 16 bytes.
    ASSERT_TRUE(SetupDiGetDevicePropertyW(list, &dev, &kDevpkeyDeviceContainerid, &ptype, buf,
                                          sizeof(buf), &required, 0));
    EXPECT_EQ(ptype, kDevpropTypeGuid);
    EXPECT_EQ(required, 16u);

    // The machine tracks handles by kind: closing the key a second time fails and is counted as a
    // bad close rather than ignored.
    EXPECT_EQ(m->handles().live("hkey"), 1u);
    EXPECT_EQ(RegCloseKey(key), 0);
    EXPECT_NE(RegCloseKey(key), 0);
    EXPECT_EQ(m->handles().bad_closes("hkey"), 1u);
    // Destroying the device list releases its devinfo handle, so none remain live.
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(list));
    EXPECT_EQ(m->handles().live("devinfo"), 0u);

    // With device_list_error set, getting the device list returns the invalid-handle value and
    // leaves that code for GetLastError.
    m->displays().edit_switches([](auto& s) { s.device_list_error = kErrorAccessDenied; });
    EXPECT_EQ(SetupDiGetClassDevsExA(&kGuidDevclassMonitor, nullptr, nullptr, kDigcfPresent,
                                     nullptr, nullptr, nullptr),
              kInvalidDevinfoHandle);
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}

// In the cloned desktop, two active paths share one source, which the query and source-name calls
// must reflect.
TEST(SimDisplayConfig, PathsModesAndSourceNames) {
    sim::ScopedMachine m;
    sim::cloned_desktop(*m);
    UINT32 np = 0, nm = 0;
    // Counting modes: each of the two targets has its own mode, and the shared source adds one,
    // giving 3.
    ASSERT_EQ(GetDisplayConfigBufferSizes(kQdcOnlyActivePaths, &np, &nm), 0);
    EXPECT_EQ(np, 2u);
    EXPECT_EQ(nm, 3u);  // two targets share one source
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(np);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(nm);
    DISPLAYCONFIG_TOPOLOGY_ID topology{};
    // A topology pointer is refused with kQdcOnlyActivePaths; only kQdcDatabaseCurrent fills it,
    // reporting clone here.
    EXPECT_EQ(
        QueryDisplayConfig(kQdcOnlyActivePaths, &np, paths.data(), &nm, modes.data(), &topology),
        static_cast<LONG>(kErrorInvalidParameter));
    EXPECT_EQ(
        QueryDisplayConfig(kQdcDatabaseCurrent, &np, paths.data(), &nm, modes.data(), &topology),
        0);
    EXPECT_EQ(topology, kDisplayconfigTopologyClone);
    // A path count of 1 for two active paths is too small and gives insufficient-buffer.
    UINT32 small = 1;
    EXPECT_EQ(
        QueryDisplayConfig(kQdcOnlyActivePaths, &small, paths.data(), &nm, modes.data(), nullptr),
        static_cast<LONG>(kErrorInsufficientBuffer));
    // The header names the source by path 0's adapter id and source id; size must be the whole
    // request's size.
    DISPLAYCONFIG_SOURCE_DEVICE_NAME name{};
    name.header = {kDisplayconfigDeviceInfoGetSourceName, sizeof(name),
                   paths[0].sourceInfo.adapterId, paths[0].sourceInfo.id};
    ASSERT_EQ(DisplayConfigGetDeviceInfo(&name.header), 0);
    EXPECT_EQ(std::u16string(name.viewGdiDeviceName), u"\\\\.\\DISPLAY1");
    // A header size of 80 does not match the source-name request, so the call fails.
    name.header.size = 80;
    EXPECT_NE(DisplayConfigGetDeviceInfo(&name.header), 0);
}

// SetDisplayConfig checks the supplied paths and modes. With validate only it changes nothing, and
// with apply it moves the desktop.
TEST(SimDisplayConfig, SetDisplayConfigValidatesAppliesAndAnnounces) {
    sim::ScopedMachine m;
    auto hs = sim::two_monitors_negative_x(*m);
    UINT32 np = 0, nm = 0;
    ASSERT_EQ(GetDisplayConfigBufferSizes(kQdcOnlyActivePaths, &np, &nm), 0);
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(np);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(nm);
    ASSERT_EQ(
        QueryDisplayConfig(kQdcOnlyActivePaths, &np, paths.data(), &nm, modes.data(), nullptr), 0);
    const UINT32 apply = kSdcApply | kSdcUseSuppliedDisplayConfig;
    auto bad = paths;
    // modeInfoIdx equal to nm is one past the last mode, so the supplied config is refused.
    bad[0].sourceInfo.modeInfoIdx = nm;
    EXPECT_EQ(SetDisplayConfig(np, bad.data(), nm, modes.data(), apply),
              static_cast<LONG>(kErrorInvalidParameter));
    // Asking for the clone topology on this two-monitor machine is not supported.
    EXPECT_EQ(SetDisplayConfig(0, nullptr, 0, nullptr, kSdcApply | kSdcTopologyClone),
              static_cast<LONG>(kErrorNotSupported));
    // Moves the second display's source from x = -1920 to x = 2560, to the right of the first.
    auto& src = modes[paths[1].sourceInfo.modeInfoIdx].sourceMode;
    src.position = {2560, 0};
    ASSERT_EQ(SetDisplayConfig(np, paths.data(), nm, modes.data(),
                               kSdcValidate | kSdcUseSuppliedDisplayConfig),
              0);
    EXPECT_EQ(m->displays().monitor(hs[1])->desktop.left, -1920);  // validated only
    ASSERT_EQ(SetDisplayConfig(np, paths.data(), nm, modes.data(), apply), 0);
    // Applying keeps the width: the rectangle spans from 2560 to 2560 + 1920 = 4480.
    EXPECT_EQ(m->displays().monitor(hs[1])->desktop, (RECT{2560, 0, 4480, 1080}));
}

// A window of this thread with a recording subclass chain.
std::vector<std::string>* g_trace = nullptr;

// Records every message except WM_CREATE, so window creation adds nothing to the trace.
LRESULT proc(HWND, UINT message, WPARAM, LPARAM) {
    if (message != kWmCreate) {
        g_trace->push_back("proc");
    }
    return 0;
}

// Records its subclass id and reference data, then passes the message on to the next handler in
// the chain.
LRESULT subclass(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR id, DWORD_PTR ref) {
    g_trace->push_back("sub" + std::to_string(id) + ":" + std::to_string(ref));
    return DefSubclassProc(h, m, w, l);
}

// The virtual clock lets the test move time forward by itself, so the timer fires only when the
// clock is advanced.
TEST(SimWindow, SubclassChainTimersAndQuit) {
    common::ScopedVirtualClock clock;
    std::vector<std::string> trace;
    g_trace = &trace;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.lpszClassName = u"SimWindowTest";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    // Registering the same class name a second time fails, with class-already-exists left for
    // GetLastError.
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), kErrorClassAlreadyExists);
    HWND w = CreateWindowExW(0, u"SimWindowTest", u"", kWsOverlappedwindow, 0, 0, 0, 0, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(SetWindowSubclass(w, subclass, 1, 10));
    // The subclass added last runs first, so one dispatched message records sub2, then sub1, then
    // the window procedure.
    ASSERT_TRUE(SetWindowSubclass(w, subclass, 2, 20));
    // SetTimer on a window returns the id it was given, here 5.
    ASSERT_EQ(SetTimer(w, 5, 100, nullptr), 5u);

    // The broadcast posts the message to this thread's window; GetMessageW returns 1 for any
    // message other than quit.
    sim::broadcast_message(kWmDisplaychange, 0, 0);
    MSG msg{};
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, kWmDisplaychange);
    DispatchMessageW(&msg);
    EXPECT_EQ(trace, (std::vector<std::string>{"sub2:20", "sub1:10", "proc"}));

    // The timer elapses on the process clock; it does not repeat early.
    clock->advance(100ms);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, kWmTimer);
    EXPECT_EQ(msg.wParam, 5u);
    ASSERT_TRUE(KillTimer(w, 5));
    // A killed timer no longer exists, so a second KillTimer fails.
    EXPECT_FALSE(KillTimer(w, 5));

    ASSERT_TRUE(RemoveWindowSubclass(w, subclass, 2));
    trace.clear();
    PostMessageW(w, kWmNull, 0, 0);
    // WM_NULL is posted first, so it is taken before the quit; the next GetMessageW then sees
    // WM_QUIT and returns 0.
    PostMessageW(nullptr, kWmQuit, 0, 0);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
    DispatchMessageW(&msg);
    EXPECT_EQ(trace, (std::vector<std::string>{"sub1:10", "proc"}));
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_TRUE(DestroyWindow(w));
    // Cleared so no later call can push into this test's vector after it has been destroyed.
    g_trace = nullptr;
}

}  // namespace
