#pragma once
// What the USB-C transport's tests share: a machine with an emulated USB-C
// unit on a HID bus of its own, virtual time, captured log records, a
// candidate whose progress callback records what it is given, and a plain
// HID endpoint for what the emulator does not play.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "common/clock.hpp"
#include "emulator/usbc.hpp"
#include "platform/sim/hid_bus.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_logger/capture.hpp"
#include "tava/device/usbc/mod.hpp"
#include "test_support/expected.hpp"

namespace tava::device::usbc::testing {

using Bytes = std::vector<uint8_t>;
using quorv_logger::Level;

inline constexpr std::string_view kTarget = "tava::device::usbc";

/// Progress values, in order, from any thread.
struct ProgressLog {
    std::mutex mutex;
    std::vector<float> values;
    std::vector<float> get() {
        std::lock_guard g(mutex);
        return values;
    }
};

class UsbcTest : public ::testing::Test {
protected:
    explicit UsbcTest(emulator::UsbcConfig config = {}) : unit(std::move(config)) {}

    void SetUp() override { unit.plug(); }

    /// The emulated unit's candidate, with a progress callback that records.
    DeviceCandidate::Hid candidate() {
        auto list = enumerate_usbc_devices();
        EXPECT_EQ(list.size(), 1u);
        auto hid = *list.at(0).as_hid();
        auto log = progress;
        hid.progress = ProgressCallback([log](float p) {
            std::lock_guard g(log->mutex);
            log->values.push_back(p);
        });
        return hid;
    }
    UsbcDevice open() {
        return test_support::unwrap(UsbcDevice::open(candidate()), "opening the unit");
    }
    /// The reports the unit saw, as bytes.
    std::vector<Bytes> reports() const {
        std::vector<Bytes> out;
        for (const auto& r : unit.trace()) {
            out.push_back(r.bytes);
        }
        return out;
    }

    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    platform::sim::ScopedHidBus bus;
    quorv_logger::LogCapture logs;
    std::shared_ptr<ProgressLog> progress = std::make_shared<ProgressLog>();
    emulator::UsbcTava unit;
};

/// A HID interface with a fixed record that answers every report with the
/// configured count, recording what it is sent; feature gets copy `reply`
/// (when set) into the caller's buffer.
class StubEndpoint : public platform::sim::HidEndpoint {
public:
    explicit StubEndpoint(uint16_t vendor_id, int interface_number = 0)
        : vendor_id_(vendor_id), interface_number_(interface_number) {}
    platform::hid::hid_device_info info() const override {
        platform::hid::hid_device_info d;
        d.vendor_id = vendor_id_;
        d.product_id = 0x0001;
        d.serial_number = L"S-\u00e9";
        d.product_string = L"Stub";
        d.interface_number = interface_number_;
        return d;
    }
    int write(std::span<const uint8_t> r) override {
        sent.emplace_back(r.begin(), r.end());
        return count ? *count : static_cast<int>(r.size());
    }
    int send_feature_report(std::span<const uint8_t> r) override {
        sent.emplace_back(r.begin(), r.end());
        return count ? *count : static_cast<int>(r.size());
    }
    int get_feature_report(std::span<uint8_t> buf) override {
        if (!reply.empty()) {
            std::copy_n(reply.begin(), std::min(reply.size(), buf.size()), buf.begin());
        }
        return count ? *count : static_cast<int>(buf.size());
    }

    std::vector<Bytes> sent;
    std::optional<int> count;
    Bytes reply;

private:
    uint16_t vendor_id_;
    int interface_number_;
};

}  // namespace tava::device::usbc::testing
