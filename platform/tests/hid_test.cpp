/*
 * Tests the hid calls in two modes: once with the bus's real devices turned on, and otherwise
 * against FakeDevice endpoints plugged into a ScopedHidBus. FakeDevice records every write and
 * accepted feature report, can be told to refuse feature sends, and answers feature report 0xE0 by
 * filling each byte with its own index. The tests go through hid_init, then enumerate or open,
 * then call, checking the bus counters for live enumerations and open handles. Those counters must
 * fall back to zero after hid_free_enumeration and hid_close. Unplugging a device turns every call
 * on its open handle into a failure.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/hid.hpp"
#include "platform/sim/hid_bus.hpp"

namespace {

using namespace platform::hid;

// A device that records what it is sent and answers feature report 0xE0 with
// a fixed 64-byte report.
class FakeDevice : public platform::sim::HidEndpoint {
public:
    explicit FakeDevice(unsigned short vid, std::wstring serial)
        : vid_(vid), serial_(std::move(serial)) {}
    // The fixed product id 0x0001 is what hid_open is given below, alongside the vendor id and
    // serial.
    hid_device_info info() const override {
        hid_device_info i;
        i.vendor_id = vid_;
        i.product_id = 0x0001;
        i.serial_number = serial_;
        i.product_string = L"Fake";
        i.interface_number = 0;
        return i;
    }
    int write(std::span<const uint8_t> r) override {
        writes.emplace_back(r.begin(), r.end());
        return static_cast<int>(r.size());
    }
    // With fail_features set, it returns -1 before recording, so a refused report never appears in
    // features.
    int send_feature_report(std::span<const uint8_t> r) override {
        if (fail_features)
            return -1;
        features.emplace_back(r.begin(), r.end());
        return static_cast<int>(r.size());
    }
    // Reports other than 0xE0, or an empty buffer, fail with -1. Otherwise buf[0] keeps the id and
    // each later byte i becomes i, up to 64 bytes. A 65-byte buffer therefore gives 64, with
    // buf[63] equal to 63.
    int get_feature_report(std::span<uint8_t> buf) override {
        if (buf.empty() || buf[0] != 0xE0)
            return -1;
        size_t n = std::min<size_t>(buf.size(), 64);
        for (size_t i = 1; i < n; ++i)
            buf[i] = static_cast<uint8_t>(i);
        return static_cast<int>(n);
    }
    // This text is what hid_error returns for an open handle on this device.
    std::wstring last_error() const override { return L"refused"; }

    std::vector<std::vector<uint8_t>> writes, features;
    bool fail_features = false;

private:
    unsigned short vid_;
    std::wstring serial_;
};

TEST(HidSeam, RealHidapiInitialisesAndEnumeratesWithoutError) {
    // Turns the current bus over to the real host devices. Any list, even an empty one, is
    // accepted, as long as every entry has a path.
    platform::sim::HidBus::current()->set_real_devices(true);
    ASSERT_EQ(hid_init(), 0);
    hid_device_info* list = hid_enumerate(0, 0);  // an empty list is fine here
    for (auto* d = list; d != nullptr; d = d->next) {
        EXPECT_FALSE(d->path.empty());
    }
    hid_free_enumeration(list);
    EXPECT_EQ(hid_exit(), 0);
}

TEST(HidSeam, EmulatedDevicesAreListedFilteredAndOpened) {
    platform::sim::ScopedHidBus bus;
    auto unit = std::make_shared<FakeDevice>(0x304C, L"A1");
    auto other = std::make_shared<FakeDevice>(0x1234, L"B2");
    auto unit_path = bus->plug(unit);
    bus->plug(other);
    ASSERT_EQ(hid_init(), 0);

    // Filtering by vendor lists only unit. live_hid_enumerations counts lists not yet freed, going
    // from 1 to 0 across the free.
    hid_device_info* list = hid_enumerate(0x304C, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->path, unit_path);
    EXPECT_EQ(list->serial_number, L"A1");
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(platform::sim::live_hid_enumerations(), 1u);
    hid_free_enumeration(list);
    EXPECT_EQ(platform::sim::live_hid_enumerations(), 0u);
    EXPECT_EQ(hid_enumerate(0x9999, 0), nullptr);

    hid_device* dev = hid_open(0x304C, 0x0001, L"A1");
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(bus->open_handles(), 1u);
    const unsigned char out[3] = {0xE1, 0x01, 0x02};
    EXPECT_EQ(hid_write(dev, out, sizeof out), 3);
    EXPECT_EQ(unit->writes.at(0), std::vector<uint8_t>(out, out + 3));

    // The first byte carries the report id and the rest start at zero.
    unsigned char in[65] = {0xE0};
    EXPECT_EQ(hid_get_feature_report(dev, in, sizeof in), 64);  // the id byte counts
    EXPECT_EQ(in[0], 0xE0);
    EXPECT_EQ(in[63], 63);

    unit->fail_features = true;
    EXPECT_EQ(hid_send_feature_report(dev, out, sizeof out), -1);
    ASSERT_NE(hid_error(dev), nullptr);
    EXPECT_EQ(std::wstring(hid_error(dev)), L"refused");
    hid_close(dev);
    EXPECT_EQ(bus->open_handles(), 0u);
    // A wrong serial opens nothing, and hid_error without a device still returns a message.
    EXPECT_EQ(hid_open(0x304C, 0x0001, L"nope"), nullptr);
    EXPECT_NE(hid_error(nullptr), nullptr);
}

TEST(HidSeam, UnpluggedDeviceFailsEveryCallOnItsOpenHandle) {
    platform::sim::ScopedHidBus bus;
    auto unit = std::make_shared<FakeDevice>(0x304C, L"A1");
    auto path = bus->plug(unit);
    hid_device* dev = hid_open_path(path.c_str());
    ASSERT_NE(dev, nullptr);
    // After unplugging, a write fails with "No such device" without reaching the device. The path
    // can no longer be opened, and enumeration finds nothing.
    EXPECT_TRUE(bus->unplug(path));
    const unsigned char out[2] = {0xE1, 0x00};
    EXPECT_EQ(hid_write(dev, out, 2), -1);
    EXPECT_EQ(std::wstring(hid_error(dev)), L"No such device");
    EXPECT_TRUE(unit->writes.empty());
    hid_close(dev);
    EXPECT_EQ(hid_open_path(path.c_str()), nullptr);  // gone from the list too
    EXPECT_EQ(hid_enumerate(0, 0), nullptr);
}

}  // namespace
