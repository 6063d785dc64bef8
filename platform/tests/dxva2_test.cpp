/*
 * Tests the simulated physical-monitor API. A display added with a list of DDC endpoints gives one
 * physical-monitor handle per endpoint, and VCP reads, writes and capability requests on a handle
 * reach only that handle's endpoint. The fixture's add builds such a display, open_one opens its
 * single handle, and live counts open handles of the physical-monitor kind in the machine's handle
 * tracker. The tests check the codes left for GetLastError and that refused calls never touch the
 * endpoint. They count endpoint accesses, and use an endpoint that blocks while another thread
 * changes the displays to show that a monitor answering does not lock those changes out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dxva2.hpp"
#include "platform/sim/machine.hpp"
#include "platform/sim/table_endpoint.hpp"
#include "platform/win_types.hpp"

namespace {

using namespace platform;
using platform::sim::TableEndpoint;

// The handle-tracker kind under which physical-monitor handles are counted as live and bad closes.
constexpr std::string_view kKind = "physical_monitor";

// Each test gets a fresh simulated machine, so the handle counts start at zero.
struct Dxva2 : testing::Test {
    sim::ScopedMachine machine;

    // The endpoints become the display's physical monitors in list order, and device_string
    // becomes their description.
    HMONITOR add(std::vector<std::shared_ptr<sim::DdcEndpoint>> physical,
                 std::string device_string = "Generic PnP Monitor") {
        sim::MonitorSetup msetup;
        msetup.device_string = std::move(device_string);
        msetup.physical = std::move(physical);
        return machine->displays().add_monitor(std::move(msetup));
    }
    // Asks for exactly one physical monitor. The check is EXPECT, not ASSERT, so on failure the
    // zeroed struct's null handle is returned.
    HANDLE open_one(HMONITOR m) {
        PHYSICAL_MONITOR pm{};
        EXPECT_TRUE(GetPhysicalMonitorsFromHMONITOR(m, 1, &pm));
        return pm.hPhysicalMonitor;
    }
    size_t live() const { return machine->handles().live(kKind); }
};

TEST_F(Dxva2, ListsEachPhysicalMonitorWithItsDescriptionAndTracksTheHandles) {
    auto a = std::make_shared<TableEndpoint>();
    auto b = std::make_shared<TableEndpoint>();
    // Two endpoints give two physical monitors with distinct handles, each holding one live
    // handle.
    auto m = add({a, b}, "Generic PnP Monitor");
    DWORD count = 0;
    ASSERT_TRUE(GetNumberOfPhysicalMonitorsFromHMONITOR(m, &count));
    EXPECT_EQ(count, 2u);
    std::vector<PHYSICAL_MONITOR> pms(count);
    ASSERT_TRUE(GetPhysicalMonitorsFromHMONITOR(m, count, pms.data()));
    EXPECT_NE(pms[0].hPhysicalMonitor, pms[1].hPhysicalMonitor);
    EXPECT_EQ(std::u16string(pms[0].szPhysicalMonitorDescription), u"Generic PnP Monitor");
    EXPECT_EQ(live(), 2u);

    // Each handle reaches its own endpoint.
    ASSERT_TRUE(SetVCPFeature(pms[1].hPhysicalMonitor, 0x10, 7));
    EXPECT_EQ(a->writes().size(), 0u);
    EXPECT_EQ(b->writes().size(), 1u);

    // Each destroy frees one live handle; neither counts as a bad close.
    EXPECT_TRUE(DestroyPhysicalMonitor(pms[0].hPhysicalMonitor));
    EXPECT_TRUE(DestroyPhysicalMonitor(pms[1].hPhysicalMonitor));
    EXPECT_EQ(live(), 0u);
    EXPECT_EQ(machine->handles().bad_closes(kKind), 0u);
}

// A 300-character description is cut to kPhysicalMonitorDescriptionSize - 1 characters, leaving
// room for the terminating NUL.
TEST_F(Dxva2, ALongDescriptionIsCutAndTerminated) {
    auto m = add({std::make_shared<TableEndpoint>()}, std::string(300, 'x'));
    PHYSICAL_MONITOR pm{};
    ASSERT_TRUE(GetPhysicalMonitorsFromHMONITOR(m, 1, &pm));
    EXPECT_EQ(std::u16string(pm.szPhysicalMonitorDescription).size(),
              kPhysicalMonitorDescriptionSize - 1);
    DestroyPhysicalMonitor(pm.hPhysicalMonitor);
}

TEST_F(Dxva2, ADisplayWithoutDdcHasNoPhysicalMonitors) {
    auto m = add({});
    // 5 is a marker value, so the check shows the call wrote 0 for a display with no endpoints;
    // asking for zero monitors with no array then succeeds.
    DWORD count = 5;
    ASSERT_TRUE(GetNumberOfPhysicalMonitorsFromHMONITOR(m, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(GetPhysicalMonitorsFromHMONITOR(m, 0, nullptr));
    EXPECT_EQ(live(), 0u);
}

// Each failing call must leave its own error code. The array count must equal the display's count,
// so with one endpoint both 0 and 2 are refused, and none of the failures opens a handle.
TEST_F(Dxva2, BadArgumentsFailWithTheirErrorCodes) {
    auto m = add({std::make_shared<TableEndpoint>()});
    // A handle value that add never returned.
    auto gone = reinterpret_cast<HMONITOR>(0x42);
    DWORD count = 0;
    PHYSICAL_MONITOR pm[2]{};
    DWORD cur = 0;
    struct Case {
        const char* name;
        std::function<BOOL()> call;
        DWORD error;
    };
    std::vector<Case> cases = {
        {"count of an unknown display",
         [&] { return GetNumberOfPhysicalMonitorsFromHMONITOR(gone, &count); },
         kErrorInvalidHandle},
        {"no count pointer", [&] { return GetNumberOfPhysicalMonitorsFromHMONITOR(m, nullptr); },
         kErrorInvalidParameter},
        {"monitors of an unknown display",
         [&] { return GetPhysicalMonitorsFromHMONITOR(gone, 1, pm); }, kErrorInvalidHandle},
        {"array too small", [&] { return GetPhysicalMonitorsFromHMONITOR(m, 0, pm); },
         kErrorInvalidParameter},
        {"array too large", [&] { return GetPhysicalMonitorsFromHMONITOR(m, 2, pm); },
         kErrorInvalidParameter},
        {"no array", [&] { return GetPhysicalMonitorsFromHMONITOR(m, 1, nullptr); },
         kErrorInvalidParameter},
        {"read on a handle never given out",
         [&] {
             return GetVCPFeatureAndVCPFeatureReply(reinterpret_cast<HANDLE>(0x99), 0x10, nullptr,
                                                    &cur, nullptr);
         },
         kErrorGraphicsInvalidPhysicalMonitorHandle},
        {"destroy of a null handle", [&] { return DestroyPhysicalMonitor(nullptr); },
         kErrorGraphicsInvalidPhysicalMonitorHandle},
    };
    for (const auto& c : cases) {
        // Clearing the last error first means a call that fails without setting a code cannot pass
        // on a code left by an earlier case.
        SetLastError(kErrorSuccess);
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    EXPECT_EQ(live(), 0u);
}

// After a destroy, every call on the handle is refused before the endpoint is touched, and
// destroying it again fails and counts as one bad close.
TEST_F(Dxva2, ADestroyedHandleIsRefusedAndADoubleDestroyIsCounted) {
    auto ep = std::make_shared<TableEndpoint>("(vcp(10))");
    ep->set_value(0x10, {.type = kMcSetParameter, .current = 1, .maximum = 2});
    HANDLE h = open_one(add({ep}));
    ASSERT_TRUE(DestroyPhysicalMonitor(h));
    size_t before = ep->accesses();

    DWORD cur = 0, len = 0;
    char buf[32];
    SetLastError(kErrorSuccess);
    EXPECT_FALSE(GetVCPFeatureAndVCPFeatureReply(h, 0x10, nullptr, &cur, nullptr));
    EXPECT_EQ(GetLastError(), kErrorGraphicsInvalidPhysicalMonitorHandle);
    EXPECT_FALSE(SetVCPFeature(h, 0x10, 1));
    EXPECT_EQ(GetLastError(), kErrorGraphicsInvalidPhysicalMonitorHandle);
    EXPECT_FALSE(GetCapabilitiesStringLength(h, &len));
    EXPECT_FALSE(CapabilitiesRequestAndCapabilitiesReply(h, buf, sizeof buf));
    EXPECT_EQ(ep->accesses(), before);  // never reached the monitor

    EXPECT_FALSE(DestroyPhysicalMonitor(h));
    EXPECT_EQ(GetLastError(), kErrorGraphicsInvalidPhysicalMonitorHandle);
    EXPECT_EQ(machine->handles().bad_closes(kKind), 1u);
}

// A read returns the type, the current value and the maximum, and any output pointer may be null.
// Endpoint errors come back through GetLastError, and each access counts, failed or not.
TEST_F(Dxva2, VcpReadGivesTypeAndValuesAndPassesEndpointErrorsThrough) {
    auto ep = std::make_shared<TableEndpoint>();
    ep->set_value(0x10, {.type = kMcSetParameter, .current = 300, .maximum = 400});
    ep->set_value(0x02, {.type = kMcMomentary, .current = 1, .maximum = 2});
    HANDLE h = open_one(add({ep}));
    MC_VCP_CODE_TYPE type = kMcMomentary;
    DWORD cur = 0, max = 0;
    ASSERT_TRUE(GetVCPFeatureAndVCPFeatureReply(h, 0x10, &type, &cur, &max));
    EXPECT_EQ(type, kMcSetParameter);
    EXPECT_EQ(cur, 300u);
    EXPECT_EQ(max, 400u);
    ASSERT_TRUE(GetVCPFeatureAndVCPFeatureReply(h, 0x02, &type, &cur, nullptr));
    EXPECT_EQ(type, kMcMomentary);

    EXPECT_FALSE(GetVCPFeatureAndVCPFeatureReply(h, 0x33, &type, &cur, &max));
    EXPECT_EQ(GetLastError(), TableEndpoint::kUnsupported);

    // The next two accesses fail, the read and then the write, whatever their code.
    ep->fail_next(2, kErrorGraphicsI2cErrorReceivingData);
    EXPECT_FALSE(GetVCPFeatureAndVCPFeatureReply(h, 0x10, &type, &cur, &max));
    EXPECT_EQ(GetLastError(), kErrorGraphicsI2cErrorReceivingData);
    EXPECT_FALSE(SetVCPFeature(h, 0x10, 5));
    EXPECT_EQ(GetLastError(), kErrorGraphicsI2cErrorReceivingData);
    EXPECT_TRUE(GetVCPFeatureAndVCPFeatureReply(h, 0x10, &type, &cur, &max));  // third is fine
    EXPECT_EQ(cur, 300u);  // the failed write stored nothing

    // Only code 0x10 fails from now on, so the read of 0x02 still works.
    ep->fail_code(0x10, kErrorGenFailure);
    EXPECT_FALSE(GetVCPFeatureAndVCPFeatureReply(h, 0x10, &type, &cur, &max));
    EXPECT_EQ(GetLastError(), kErrorGenFailure);
    EXPECT_TRUE(GetVCPFeatureAndVCPFeatureReply(h, 0x02, &type, &cur, &max));
    ep->clear_failures();
    EXPECT_TRUE(GetVCPFeatureAndVCPFeatureReply(h, 0x10, &type, &cur, &max));
    // The nine accesses are the reads above (the unsupported one, the injected failures and the
    // successes) plus the one failed write.
    EXPECT_EQ(ep->accesses(), 9u);  // failed accesses count too
    DestroyPhysicalMonitor(h);
}

// A write to a code never set is stored, and a read returns it.
TEST_F(Dxva2, WritesAreStoredAndReadBack) {
    auto ep = std::make_shared<TableEndpoint>();
    HANDLE h = open_one(add({ep}));
    ASSERT_TRUE(SetVCPFeature(h, 0xE1, 0x1234));
    MC_VCP_CODE_TYPE type{};
    DWORD cur = 0;
    ASSERT_TRUE(GetVCPFeatureAndVCPFeatureReply(h, 0xE1, &type, &cur, nullptr));
    EXPECT_EQ(cur, 0x1234u);
    DestroyPhysicalMonitor(h);
}

// The length counts the NUL, and a buffer one short of it is refused without being written.
// Counting the length query, the full read, the too-small read and the two refused requests gives
// 5 capability requests, so even the too-small call asked the endpoint.
TEST_F(Dxva2, CapabilityStringComesWithItsNulAndNeedsRoomForIt) {
    const std::string caps = "(prot(monitor)vcp(10 12)mccs_ver(2.1))";
    auto ep = std::make_shared<TableEndpoint>(caps);
    HANDLE h = open_one(add({ep}));
    DWORD len = 0;
    ASSERT_TRUE(GetCapabilitiesStringLength(h, &len));
    EXPECT_EQ(len, caps.size() + 1);
    std::vector<char> buf(len, 'x');
    ASSERT_TRUE(CapabilitiesRequestAndCapabilitiesReply(h, buf.data(), len));
    EXPECT_EQ(std::string(buf.data()), caps);

    std::vector<char> small(caps.size(), 'x');  // no room for the NUL
    EXPECT_FALSE(CapabilitiesRequestAndCapabilitiesReply(h, small.data(), small.size()));
    EXPECT_EQ(GetLastError(), kErrorInsufficientBuffer);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](char c) { return c == 'x'; }));

    ep->refuse_capabilities(kErrorGraphicsDdcciInvalidData);
    EXPECT_FALSE(GetCapabilitiesStringLength(h, &len));
    EXPECT_EQ(GetLastError(), kErrorGraphicsDdcciInvalidData);
    EXPECT_FALSE(CapabilitiesRequestAndCapabilitiesReply(h, buf.data(), len));
    EXPECT_EQ(GetLastError(), kErrorGraphicsDdcciInvalidData);
    EXPECT_EQ(ep->capability_requests(), 5u);
    DestroyPhysicalMonitor(h);
}

// Once the display is removed, its handle fails with monitor-no-longer-exists without touching the
// endpoint, but it can still be destroyed, which frees it.
TEST_F(Dxva2, AnUnpluggedDisplaysHandleFailsUntilDestroyed) {
    auto ep = std::make_shared<TableEndpoint>();
    ep->set_value(0x10, {});
    auto m = add({ep});
    HANDLE h = open_one(m);
    ASSERT_TRUE(machine->displays().remove_monitor(m));
    DWORD cur = 0;
    EXPECT_FALSE(GetVCPFeatureAndVCPFeatureReply(h, 0x10, nullptr, &cur, nullptr));
    EXPECT_EQ(GetLastError(), kErrorGraphicsMonitorNoLongerExists);
    EXPECT_EQ(ep->accesses(), 0u);
    EXPECT_TRUE(DestroyPhysicalMonitor(h));
    EXPECT_EQ(live(), 0u);
}

// A monitor that, while it answers, waits for another thread to change the
// machine: a hub announcing a second display, a unit whose reset detaches
// it. Whatever the provider holds while the monitor answers must not keep
// that thread out.
class WaitingEndpoint final : public sim::DdcEndpoint {
public:
    explicit WaitingEndpoint(std::function<void()> elsewhere) : elsewhere_(std::move(elsewhere)) {}
    // Joins the last helper thread, so none outlives the endpoint it refers to.
    ~WaitingEndpoint() override { join(); }

    /// Whether the last call's thread finished while the monitor waited.
    bool finished() const { return finished_; }
    void join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // Each answer first runs the other thread's change and waits for it, so the change happens
    // while the provider is in the middle of the call.
    [[nodiscard]] std::expected<VcpValue, DWORD> get_vcp(uint8_t) override {
        wait();
        return VcpValue{kMcSetParameter, 1, 2};
    }
    [[nodiscard]] std::expected<void, DWORD> set_vcp(uint8_t, uint32_t) override {
        wait();
        return {};
    }
    [[nodiscard]] std::expected<std::string, DWORD> capabilities() override {
        wait();
        return std::string("(vcp(10))");
    }

private:
    // Joins the previous thread first, because assigning a new thread to a std::thread that is
    // still joinable ends the program.
    void wait() {
        join();
        std::promise<void> done;
        auto f = done.get_future();
        // The promise is moved into the thread, and mutable lets the lambda call set_value on its
        // own copy.
        thread_ = std::thread([this, done = std::move(done)]() mutable {
            elsewhere_();
            done.set_value();
        });
        // Bounded so that a failure ends the test instead of hanging it.
        finished_ = f.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }

    std::function<void()> elsewhere_;
    std::thread thread_;
    bool finished_ = false;
};

// For each way of changing the displays, all four calls on a waiting endpoint must succeed while
// another thread finishes that change during the answer.
TEST_F(Dxva2, AMonitorAnsweringDoesNotKeepOtherThreadsFromTheDisplays) {
    // Captured by reference, so the edit case changes the display added in the current pass of the
    // loop.
    HMONITOR asked = nullptr;
    struct Case {
        const char* what;
        std::function<void()> elsewhere;
    };
    const std::vector<Case> cases = {
        {"plugs and unplugs a display",
         [&] { EXPECT_TRUE(machine->displays().unplug(machine->displays().plug({}))); }},
        {"adds and removes a display",
         [&] {
             EXPECT_TRUE(machine->displays().remove_monitor(machine->displays().add_monitor({})));
         }},
        {"edits the display being asked",
         [&] { machine->displays().edit_monitor(asked, [](auto& s) { s.refresh_hz += 1; }); }},
        {"reads the sources", [&] { EXPECT_FALSE(machine->displays().sources().empty()); }},
        {"sets a display switch",
         [&] { machine->displays().edit_switches([](auto& s) { s.set_config_error = 0; }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto ep = std::make_shared<WaitingEndpoint>(c.elsewhere);
        asked = add({ep});
        HANDLE h = open_one(asked);
        DWORD cur = 0, len = 0;
        char caps[16];
        const std::vector<std::pair<const char*, std::function<BOOL()>>> calls = {
            {"read",
             [&] { return GetVCPFeatureAndVCPFeatureReply(h, 0x10, nullptr, &cur, nullptr); }},
            {"write", [&] { return SetVCPFeature(h, 0x10, 1); }},
            {"capability length", [&] { return GetCapabilitiesStringLength(h, &len); }},
            {"capabilities",
             [&] { return CapabilitiesRequestAndCapabilitiesReply(h, caps, sizeof caps); }},
        };
        for (const auto& [name, call] : calls) {
            EXPECT_TRUE(call()) << name;
            // Joins before the check, so the other thread has ended before the next call starts
            // another.
            ep->join();
            ASSERT_TRUE(ep->finished()) << name << ": the other thread waited for the monitor";
        }
        // The handle and the display are removed in each pass, so no handle is left open at the
        // end.
        EXPECT_TRUE(DestroyPhysicalMonitor(h));
        EXPECT_TRUE(machine->displays().remove_monitor(asked));
    }
    EXPECT_EQ(live(), 0u);
}

}  // namespace
