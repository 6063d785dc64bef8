/*
 * Runs ddc::Display and DisplayInfo against a simulated machine whose physical monitor answers
 * from a TableEndpoint. The Fixture adds a monitor, opens its physical-monitor handle, and counts
 * live handles and bad closes, so handle ownership can be checked. The tests cover VCP reads and
 * writes, OS error codes in failures, capability caching and retries, a monitor removed while
 * open, and building DisplayInfo from an EDID.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ddc/display.hpp"
#include "edid/edid.hpp"
#include "platform/dxva2.hpp"
#include "platform/sim/machine.hpp"
#include "platform/sim/table_endpoint.hpp"

namespace {

using platform::sim::TableEndpoint;

// Four VCP codes, 10, 12, 60 and E1; only 60 has values. E1 is in the manufacturer range and so
// has no name.
constexpr std::string_view kCaps = "(prot(monitor)vcp(10 12 60(01 03) E1)mccs_ver(2.2))";

/// A machine with one display whose physical monitor answers from a table,
/// and the physical-monitor handle of that display.
struct Fixture {
    // Each Fixture has its own simulated machine, so handle counts start at zero in every test.
    platform::sim::ScopedMachine machine;
    std::shared_ptr<TableEndpoint> endpoint = std::make_shared<TableEndpoint>(std::string(kCaps));

    // Each call adds another monitor, so every handle returned is a new live handle.
    platform::HANDLE open_handle() {
        platform::sim::MonitorSetup msetup;
        msetup.physical = {endpoint};
        auto hmonitor = machine->displays().add_monitor(std::move(msetup));
        platform::PHYSICAL_MONITOR pm{};
        EXPECT_TRUE(platform::GetPhysicalMonitorsFromHMONITOR(hmonitor, 1, &pm));
        return pm.hPhysicalMonitor;
    }
    ddc::Display display() {
        return ddc::Display(open_handle(),
                            ddc::DisplayInfo::from_id(ddc::Backend::WinApi, "Generic PnP Monitor"));
    }
    // live counts handles still open; bad_closes counts closes of handles that were not open, such
    // as a second close.
    size_t live() const { return machine->handles().live("physical_monitor"); }
    size_t bad_closes() const { return machine->handles().bad_closes("physical_monitor"); }
};

// Checks that a moved-from Display holds no handle and that move assignment releases the target's
// old handle. It also checks that a self-move keeps the handle and that every handle is closed
// exactly once by the end.
TEST(Display, DestroysItsHandleExactlyOnceThroughMovesAndAssignment) {
    Fixture f;
    {
        ddc::Display a = f.display();
        EXPECT_EQ(f.live(), 1u);
        ddc::Display b = std::move(a);
        EXPECT_EQ(a.handle(), nullptr);
        EXPECT_EQ(f.live(), 1u);
        ddc::Display c = f.display();
        EXPECT_EQ(f.live(), 2u);
        platform::HANDLE kept = c.handle();
        b = std::move(c);  // b's old handle goes now
        EXPECT_EQ(f.live(), 1u);
        EXPECT_EQ(b.handle(), kept);
        b = std::move(b);  // self-move keeps the handle
        EXPECT_EQ(f.live(), 1u);
    }
    EXPECT_EQ(f.live(), 0u);
    EXPECT_EQ(f.bad_closes(), 0u);
}

// The table's type and 16-bit values are checked against the bytes and the turned-round type that
// get_vcp_feature produces.
TEST(Display, VcpReadSplitsValuesIntoBytesAndTurnsTheTypeAround) {
    Fixture f;
    f.endpoint->set_value(0x10,
                          {.type = platform::kMcSetParameter, .current = 300, .maximum = 0x1234});
    f.endpoint->set_value(0x02, {.type = platform::kMcMomentary, .current = 1, .maximum = 2});
    auto d = f.display();
    auto lum = d.get_vcp_feature(0x10);
    ASSERT_TRUE(lum);
    // 300 is 0x012C, which gives sh 0x01 and sl 0x2C. The maximum 0x1234 gives mh 0x12 and ml
    // 0x34.
    EXPECT_EQ(*lum, (ddc::VcpValue{.ty = 0, .mh = 0x12, .ml = 0x34, .sh = 0x01, .sl = 0x2C}));
    EXPECT_EQ(lum->value(), 300);
    EXPECT_EQ(lum->maximum(), 0x1234);
    auto ncv = d.get_vcp_feature(0x02);
    ASSERT_TRUE(ncv);
    EXPECT_EQ(ncv->ty, 1);
}

// writes() records every code and value pair that reached the endpoint, in order.
TEST(Display, VcpWriteReachesTheMonitor) {
    Fixture f;
    auto d = f.display();
    ASSERT_TRUE(d.set_vcp_feature(0xE5, 0xBEEF));
    EXPECT_EQ(f.endpoint->writes(), (std::vector<std::pair<uint8_t, uint32_t>>{{0xE5, 0xBEEF}}));
}

// A one-shot failure, a failure tied to one code, and a code the table does not hold must all come
// back with the OS code that the endpoint set.
TEST(Display, FailuresCarryTheWindowsErrorCode) {
    Fixture f;
    f.endpoint->set_value(0x10, {});
    auto d = f.display();
    f.endpoint->fail_next(1, platform::kErrorGraphicsI2cErrorReceivingData);
    auto read = d.get_vcp_feature(0x10);
    ASSERT_FALSE(read);
    ASSERT_TRUE(read.error().io_error());
    EXPECT_EQ(read.error().io_error()->os_code(), platform::kErrorGraphicsI2cErrorReceivingData);

    f.endpoint->fail_code(0xE0, platform::kErrorGraphicsI2cErrorTransmittingData);
    auto write = d.set_vcp_feature(0xE0, 1);
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().io_error()->os_code(),
              platform::kErrorGraphicsI2cErrorTransmittingData);

    auto unsupported = d.get_vcp_feature(0x12);
    ASSERT_FALSE(unsupported);
    EXPECT_EQ(unsupported.error().io_error()->os_code(), TableEndpoint::kUnsupported);
}

// The second call must return before touching the endpoint, which would now refuse. The unchanged
// access count proves no I/O happened.
TEST(Display, CapabilitiesAreReadOnceAfterASuccess) {
    Fixture f;
    auto d = f.display();
    EXPECT_FALSE(d.info().mccs_database);
    ASSERT_TRUE(d.update_capabilities());
    size_t after_first = f.endpoint->accesses();
    EXPECT_GT(after_first, 0u);
    EXPECT_EQ(d.info().mccs_version, (ddc::MccsVersion{2, 2}));
    ASSERT_TRUE(d.info().mccs_database);
    // Four entries, one per listed code, including the unnamed E1.
    EXPECT_EQ(d.info().mccs_database->size(), 4u);
    EXPECT_EQ(d.info().mccs_database->get(0x60)->values, (std::vector<uint8_t>{0x01, 0x03}));

    f.endpoint->refuse_capabilities();  // would fail if asked again
    ASSERT_TRUE(d.update_capabilities());
    EXPECT_EQ(f.endpoint->accesses(), after_first);
}

// An OS refusal and then a parse failure each leave no database. A third call with a good string
// must ask the monitor again and succeed.
TEST(Display, AFailedCapabilityReadIsRetriedAndLeavesNoDatabase) {
    Fixture f;
    auto d = f.display();
    f.endpoint->refuse_capabilities(platform::kErrorGraphicsDdcciInvalidData);
    auto refused = d.update_capabilities();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().io_error()->os_code(), platform::kErrorGraphicsDdcciInvalidData);
    EXPECT_FALSE(d.info().mccs_database);

    f.endpoint->set_capabilities("(vcp(10 12)");  // unbalanced
    auto garbled = d.update_capabilities();
    ASSERT_FALSE(garbled);
    EXPECT_FALSE(garbled.error().io_error());
    EXPECT_FALSE(d.info().mccs_database);
    // The version stays unset because update_capabilities assigns it only after the string parses.
    EXPECT_FALSE(d.info().mccs_version);

    f.endpoint->set_capabilities(std::string(kCaps));
    size_t before = f.endpoint->capability_requests();
    ASSERT_TRUE(d.update_capabilities());
    EXPECT_GT(f.endpoint->capability_requests(), before);
    EXPECT_TRUE(d.info().mccs_database);
}

// After the monitor is removed, calls on the open handle fail with the no-longer-exists code.
// Destroying the Display must still close that handle once.
TEST(Display, ADisplayThatWentAwayFailsItsCallsButIsStillDestroyed) {
    Fixture f;
    platform::sim::MonitorSetup msetup;
    msetup.physical = {f.endpoint};
    auto hmonitor = f.machine->displays().add_monitor(std::move(msetup));
    platform::PHYSICAL_MONITOR pm{};
    ASSERT_TRUE(platform::GetPhysicalMonitorsFromHMONITOR(hmonitor, 1, &pm));
    {
        ddc::Display d(pm.hPhysicalMonitor, ddc::DisplayInfo::from_id(ddc::Backend::WinApi, "x"));
        f.machine->displays().remove_monitor(hmonitor);
        auto read = d.get_vcp_feature(0x10);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().io_error()->os_code(),
                  platform::kErrorGraphicsMonitorNoLongerExists);
    }
    EXPECT_EQ(f.live(), 0u);
    EXPECT_EQ(f.bad_closes(), 0u);
}

// Builds an EDID with known vendor fields and a name, then checks that each one lands in
// DisplayInfo and that the raw bytes are kept.
TEST(DisplayInfo, TakesTheIdentityFromTheEdid) {
    auto e = edid::EDID::new_default();
    e.set_vendor_info(
        {.vendor_id = "KVR", .product_id = 0x1234, .serial = 77, .week = 5, .year = 2021});
    e.set_name("Tava HDMI");
    auto info =
        ddc::DisplayInfo::from_edid(ddc::Backend::WinApi, "Generic PnP Monitor", e.raw_bytes());
    ASSERT_TRUE(info) << info.error().message();
    EXPECT_EQ(info->id, "Generic PnP Monitor");
    EXPECT_EQ(info->manufacturer_id, "KVR");
    EXPECT_EQ(info->model_id, 0x1234);
    EXPECT_EQ(info->serial, 77u);
    EXPECT_EQ(info->manufacture_week, 5);
    EXPECT_EQ(info->manufacture_year, 2021);
    EXPECT_EQ(info->model_name, "Tava HDMI");
    EXPECT_EQ(info->edid_data, e.raw_bytes());
    EXPECT_FALSE(info->mccs_database);
}

// The EDID parser rejects both a 128-byte all-zero block and an empty vector, and neither error
// carries an OS code. from_id leaves every EDID-derived field empty.
TEST(DisplayInfo, RefusesAnEdidItsParserRejects) {
    std::vector<uint8_t> bad(128, 0x00);
    auto info = ddc::DisplayInfo::from_edid(ddc::Backend::WinApi, "x", bad);
    ASSERT_FALSE(info);
    EXPECT_FALSE(info.error().io_error());
    EXPECT_FALSE(ddc::DisplayInfo::from_edid(ddc::Backend::WinApi, "x", {}));

    auto plain = ddc::DisplayInfo::from_id(ddc::Backend::WinApi, "Generic PnP Monitor");
    EXPECT_EQ(plain.id, "Generic PnP Monitor");
    EXPECT_FALSE(plain.manufacturer_id);
    EXPECT_TRUE(plain.edid_data.empty());
}

}  // namespace
