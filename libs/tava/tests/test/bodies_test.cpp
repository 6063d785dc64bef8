// One test at a time on the emulated units of both transports: the identity
// check, the birth certificate's date, the factory-data round trip and the
// genuineness check.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/clock.hpp"
#include "emulator/tava.hpp"
#include "emulator/usbc.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/hid_bus.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_logger/capture.hpp"
#include "tava/device/ddc/test.hpp"
#include "tava/device/usbc/test.hpp"
#include "tava_standin/loopback.hpp"
#include "test/run_keeping.hpp"
#include "test_support/expected.hpp"

namespace tava::device::test {
namespace {

using namespace std::chrono_literals;
using quorv_logger::Level;
using test_support::unwrap;
using Bytes = std::vector<uint8_t>;

// Log target the test bodies write under on both transports. lines() counts it together with the
// transport's own target, and the log checks below look here for the bodies' trace and error
// lines.
constexpr std::string_view kSharedTarget = "tava::device::test";

/// The Birth slot's payload: build 7, the timestamp, a MAC address.
Bytes birth_payload(double timestamp) {
    // The payload starts with the build, 7, as two bytes low byte first, then the timestamp's 8
    // bytes, then 6 more, 16 bytes in all. A record needs only the first 10, so cutting off the
    // MAC still parses, while cutting into the timestamp does not.
    Bytes out = {0x07, 0x00};
    uint64_t bits = 0;
    // Copies the double's bit pattern instead of converting its value, so NaN, the infinities and
    // fractions such as 86400.5 reach the unit exactly as given.
    std::memcpy(&bits, &timestamp, sizeof bits);
    // Low byte first: byte i is bits shifted right by 8·i, so 0.0 gives eight zero bytes.
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    out.insert(out.end(), {0x02, 0x11, 0x22, 0x33, 0x44, 0x55});
    return out;
}

/// One emulated unit of one transport, opened; `run` runs a test on the
/// opened device and keeps the device when the test gives it back.
class Unit {
public:
    // Virtual because Bodies holds a unique_ptr<Unit> and must destroy the derived unit together
    // with its emulator and device.
    virtual ~Unit() = default;
    // The error branch is the failure that ends the plan, which Bodies::run turns into a failed
    // check. Ordinary test failures come back inside the TestResult.
    [[nodiscard]] virtual std::expected<TestResult, TestError> run(const TestKind& kind) = 0;
    /// Stores `payload` in the unit's Birth slot.
    virtual void set_birth_payload(const Bytes& payload) = 0;
    /// Stores `payload` in a factory slot.
    virtual void set_slot_payload(uint8_t slot, const Bytes& payload) = 0;
    /// The next access to the unit fails.
    virtual void fail_next_access() = 0;
    /// The unit stores the slot records written to it as `fault` says.
    virtual void spoil_slot_writes(emulator::SlotFault fault) = 0;
    /// Accesses the unit has seen.
    virtual size_t traffic() const = 0;
    /// The log target of the transport's tests.
    virtual std::string_view target() const = 0;
};

// An emulated Tava plugged as a monitor, with a DdcDevice opened on it. The emulator is declared
// first, so it exists before the device opens and is destroyed after it.
class DdcUnit : public Unit {
public:
    // Plugs the emulator before opening, because open looks for a unit that is already present.
    // The serial comes through config_serial() because config has already been moved into unit_ by
    // then.
    explicit DdcUnit(emulator::TavaConfig config) : unit_(std::move(config)) {
        unit_.plug();
        device_.emplace(unwrap(ddc::DdcDevice::open(DeviceCandidate::Monitor{
                                   ProgressCallback(), config_serial(), config_serial()}),
                               "open the DDC unit"));
    }
    [[nodiscard]] std::expected<TestResult, TestError> run(const TestKind& kind) override {
        return run_keeping(device_, &ddc::test::run_test, kind);
    }
    void set_birth_payload(const Bytes& payload) override { set_slot_payload(0, payload); }
    // A DDC record is a length byte counting the whole record, then 0xFF, the payload and a
    // closing 0xFF. A 4-byte receipt becomes 7 bytes starting with 7, and a 16-byte birth payload
    // becomes 19 bytes starting with 19. An empty payload still leaves a 3-byte record, which the
    // DDC read reports as DataInvalid.
    void set_slot_payload(uint8_t slot, const Bytes& payload) override {
        Bytes record = {static_cast<uint8_t>(payload.size() + 3), 0xFF};
        record.insert(record.end(), payload.begin(), payload.end());
        record.push_back(0xFF);
        unit_.set_slot_record(slot, record);
    }
    // Refuses exactly one access, so the following run sees a healthy unit again.
    void fail_next_access() override { unit_.fail_access(1, emulator::kRefused); }
    void spoil_slot_writes(emulator::SlotFault fault) override { unit_.spoil_slot_writes(fault); }
    size_t traffic() const override { return unit_.trace().size(); }
    std::string_view target() const override { return "tava::device::ddc::test"; }

private:
    // Read from the emulator's own copy of the configuration.
    uint32_t config_serial() const { return unit_.config().presentation.serial; }
    emulator::Tava unit_;
    std::optional<ddc::DdcDevice> device_;
};

// A USB-C unit reached over the simulated HID bus, which must already be in scope when this is
// constructed.
class UsbcUnit : public Unit {
public:
    explicit UsbcUnit(emulator::UsbcConfig config) : unit_(std::move(config)) {
        unit_.plug();
        // EXPECT_EQ only records a wrong count and carries on; at(0) is what keeps an empty list
        // from being used.
        auto list = usbc::enumerate_usbc_devices();
        EXPECT_EQ(list.size(), 1u);
        device_.emplace(unwrap(usbc::UsbcDevice::open(*list.at(0).as_hid()), "open the unit"));
    }
    [[nodiscard]] std::expected<TestResult, TestError> run(const TestKind& kind) override {
        return run_keeping(device_, &usbc::test::run_test, kind);
    }
    void set_birth_payload(const Bytes& payload) override { set_slot_payload(0, payload); }
    // Unlike DDC, the length byte counts only the payload, and the record is zero-padded to a
    // fixed 64 bytes. A 16-byte birth payload gives 16, 0xFF, the 16 bytes, 0xFF and 45 zeros.
    void set_slot_payload(uint8_t slot, const Bytes& payload) override {
        Bytes record = {static_cast<uint8_t>(payload.size()), 0xFF};
        record.insert(record.end(), payload.begin(), payload.end());
        record.push_back(0xFF);
        record.resize(64, 0x00);
        unit_.set_slot_record(slot, record);
    }
    // One failed report, the USB-C counterpart of one refused DDC access.
    void fail_next_access() override { unit_.fail_report(1); }
    void spoil_slot_writes(emulator::SlotFault fault) override { unit_.spoil_slot_writes(fault); }
    size_t traffic() const override { return unit_.trace().size(); }
    std::string_view target() const override { return "tava::device::usbc::test"; }

private:
    emulator::UsbcTava unit_;
    std::optional<usbc::UsbcDevice> device_;
};

enum class Transport { Ddc, Usbc };

// Runs every TEST_P once per transport on a freshly opened unit. Members are destroyed in reverse
// order, so the unit and its emulator go before the log capture, HID bus, machine and virtual
// clock they were created under.
class Bodies : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        if (GetParam() == Transport::Ddc) {
            emulator::TavaConfig config;
            // The monitor's desktop rectangle: 1920 by 1080 at the origin.
            config.monitor.desktop = {0, 0, 1920, 1080};
            unit = std::make_unique<DdcUnit>(config);
        } else {
            unit = std::make_unique<UsbcUnit>(emulator::UsbcConfig{});
        }
        // Drops whatever opening the unit logged, so lines() and the log checks see only the test
        // runs.
        logs.clear();
    }
    /// The test's result; a failure that ends the plan fails the check.
    TestResult run(const TestKind& kind) { return unwrap(unit->run(kind), "the test"); }
    /// Log lines of the test bodies and the transport's tests.
    size_t lines(Level level) const {
        // A record adds 1 through the bool-to-integer sum when its level matches and its target is
        // either the shared one or the transport's.
        size_t n = 0;
        for (const auto& r : logs.records()) {
            n += r.level == level && (r.target == kSharedTarget || r.target == unit->target());
        }
        return n;
    }

    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    platform::sim::ScopedHidBus bus;
    quorv_logger::LogCapture logs;
    std::unique_ptr<Unit> unit;
};

// Names the instances Ddc and Usbc, so a failing test shows which transport it ran on.
INSTANTIATE_TEST_SUITE_P(BothTransports, Bodies, ::testing::Values(Transport::Ddc, Transport::Usbc),
                         [](const auto& info) {
                             return info.param == Transport::Ddc ? "Ddc" : "Usbc";
                         });

const TestKind kIdentity = TestKind::Identity{IdentityCheck::Latest};
const TestKind kBirth = TestKind::BirthCertificate{};
// The data test round-trips through factory slot Unused2.
const TestKind kData = TestKind::DataTest{FactorySlot::Unused2};

// The details differ by transport only in the last field: the DDC emulator's default reports a
// value there, where USB-C reports 0.
TEST_P(Bodies, IdentityReportsTheRunningVersionUnderTheKindsOwnLabel) {
    auto r = run(kIdentity);
    EXPECT_EQ(r.info, kIdentity.label()) << "numbered 1; the runner renumbers";
    EXPECT_EQ(r.result, TestOutcome(TestOutcome::Success{}));
    EXPECT_EQ(r.result_details, GetParam() == Transport::Ddc ? "Firmware 1.4.1 (100) 1a2b3c4d"
                                                             : "Firmware 1.4.1 (100) 0");
}

TEST_P(Bodies, BirthCertificateDates) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr const char* kInvalid = nullptr;
    struct Case {
        double timestamp;
        const char* details;  // null: an invalid timestamp
    };
    // Timestamps count seconds from 2001-01-01 00:00:00 UTC, as 0.0 shows. Fractions are cut
    // toward zero: 86400.5 lands exactly one day on, and -1.5 one second back at 23:59:59. NaN
    // reads as 0. Anything outside years 1 to 9999 is invalid, including values too large for a
    // 64-bit count of seconds and both infinities.
    const Case cases[] = {
        {700000000.0, "Date: 2023-03-08 20:26:40 UTC"},
        {0.0, "Date: 2001-01-01 00:00:00 UTC"},
        {86400.5, "Date: 2001-01-02 00:00:00 UTC"},
        {-1.5, "Date: 2000-12-31 23:59:59 UTC"},
        {std::nan(""), "Date: 2001-01-01 00:00:00 UTC"},
        // The calendar's ends: 9999-12-31 23:59:59 and 0001-01-01 00:00:00.
        {252423993599.0, "Date: 9999-12-31 23:59:59 UTC"},
        {252423993600.0, kInvalid},
        {-63113904000.0, "Date: 0001-01-01 00:00:00 UTC"},
        {-63113904001.0, kInvalid},
        // Beyond what 64 bits of seconds hold, and beyond any number.
        {9.3e18, kInvalid},
        {-9.3e18, kInvalid},
        {1e300, kInvalid},
        {kInf, kInvalid},
        {-kInf, kInvalid},
    };
    // Every case reuses the one opened unit and overwrites slot 0 before each run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timestamp);
        unit->set_birth_payload(birth_payload(c.timestamp));
        auto r = run(kBirth);
        // Durations come from the virtual clock, so at least 50 ms shows that the test's wait is
        // included in the duration it reports.
        EXPECT_GE(r.duration, 50ms) << "the wait counts";
        if (c.details) {
            EXPECT_EQ(r.result, TestOutcome(TestOutcome::Success{}));
            EXPECT_EQ(r.result_details, c.details);
        } else {
            // The failure's error carries the run's own duration, so comparing against r.duration
            // keeps the check independent of the exact time.
            EXPECT_EQ(r.result, TestOutcome::failure(
                                    TestError{TestErrorKind::InvalidTestResult{},
                                              "Invalid birth certificate timestamp", r.duration}));
            EXPECT_EQ(r.result_details, "Invalid birth certificate timestamp");
        }
    }
}

TEST_P(Bodies, AnUnreadableBirthCertificateFailsWithTheDeviceErrorAndKeepsTheUnit) {
    // A record needs 10 bytes (the MAC address may be missing). An empty
    // slot never reaches the record: the slot read itself refuses it.
    const auto empty_slot = GetParam() == Transport::Ddc ? TavaDeviceError::Kind::DataInvalid
                                                         : TavaDeviceError::Kind::DataNotFound;
    struct Case {
        const char* name;
        size_t bytes;
        std::optional<TavaDeviceError::Kind> error;
        const char* details;
    };
    // Ten bytes parse, nine fail in parsing with PacketError, and an empty slot fails earlier, at
    // fetching, with a transport-dependent kind.
    const Case cases[] = {
        {"10 bytes", 10, std::nullopt, "Date: 2001-01-01 00:00:00 UTC"},
        {"9 bytes", 9, TavaDeviceError::Kind::PacketError, "Failed to parse birth certificate"},
        {"an empty slot", 0, empty_slot, "Failed to fetch birth certificate slot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes payload = birth_payload(0.0);
        // birth_payload is 16 bytes. Resizing keeps the build and timestamp at 10, cuts one
        // timestamp byte at 9, and at 0 leaves only the record's framing.
        payload.resize(c.bytes);
        unit->set_birth_payload(payload);
        auto r = run(kBirth);
        EXPECT_EQ(r.result_details, c.details);
        if (!c.error) {
            EXPECT_EQ(r.result.kind(), TestOutcome::Kind::Success);
            continue;
        }
        // ASSERT rather than EXPECT, because the next line dereferences error(), which a success
        // does not have.
        ASSERT_EQ(r.result.kind(), TestOutcome::Kind::Failure);
        const TestError& e = *r.result.error();
        // Stops before dereferencing when the failure is not a device error.
        ASSERT_NE(e.kind.device(), nullptr);
        EXPECT_EQ(e.kind.device()->kind(), *c.error);
        EXPECT_EQ(e.details, c.details);
    }

    // A refused access reports the same details as an empty slot: both fail at fetching the slot,
    // before any parsing.
    unit->fail_next_access();
    auto r = run(kBirth);
    ASSERT_EQ(r.result.kind(), TestOutcome::Kind::Failure);
    EXPECT_NE(r.result.error()->kind.device(), nullptr);
    EXPECT_EQ(r.result_details, "Failed to fetch birth certificate slot");

    // After three failed runs on the same device, identity must still succeed on it.
    EXPECT_EQ(run(kIdentity).result.kind(), TestOutcome::Kind::Success) << "the unit stays";
}

/// "[00, 01, ...]" of the data test's bytes 0 to `last`, the last one
/// given as `last_byte`.
std::string data_list(int last, int last_byte) {
    std::string out = "[";
    for (int i = 0; i <= last; ++i) {
        out += fmt::format("{}{:02x}", i ? ", " : "", i == last ? last_byte : i);
    }
    return out + "]";
}

TEST_P(Bodies, FactoryDataMustComeBackAsWritten) {
    // The 61 bytes 0x00 to 0x3c that the data test is expected to write on every run.
    const std::string written = data_list(60, 60);
    struct Case {
        const char* name;
        emulator::SlotFault fault;
        std::string read;  // the list read back
    };
    // ChangeLastByte turns 0x3c into 0x3c ^ 0xFF = 0xc3, and DropLastByte leaves 60 bytes ending
    // at 0x3b.
    const Case cases[] = {
        {"as written", emulator::SlotFault::None, written},
        {"one byte fewer", emulator::SlotFault::DropLastByte, data_list(59, 59)},
        {"another last byte", emulator::SlotFault::ChangeLastByte, data_list(60, 60 ^ 0xFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared each round, so a line from an earlier case cannot satisfy this case's contains
        // checks.
        logs.clear();
        unit->spoil_slot_writes(c.fault);
        auto r = run(kData);
        EXPECT_GE(r.duration, 50ms);
        // Both trace lines appear even on a mismatch, so the written and read lists can be
        // compared in the log.
        EXPECT_TRUE(logs.contains(Level::Trace, kSharedTarget, "Wrote data: " + written));
        EXPECT_TRUE(logs.contains(Level::Trace, kSharedTarget, "Read data: " + c.read));
        if (c.fault == emulator::SlotFault::None) {
            EXPECT_EQ(r.result, TestOutcome(TestOutcome::Success{}));
            EXPECT_EQ(r.result_details, "Data matches");
            continue;
        }
        // The failure text carries both lists, and result_details repeats it.
        const std::string details = "Data mismatch. Written: " + written + " Read: " + c.read;
        EXPECT_EQ(r.result, TestOutcome::failure(TestError{TestErrorKind::InvalidTestResult{},
                                                           details, r.duration}));
        EXPECT_EQ(r.result_details, details);
    }
}

TEST_P(Bodies, AFailedSlotWriteEndsTheDataTestBeforeAnyRead) {
    // The slot write is the data test's first access, so this makes the write fail.
    unit->fail_next_access();
    auto r = run(kData);
    ASSERT_EQ(r.result.kind(), TestOutcome::Kind::Failure);
    EXPECT_NE(r.result.error()->kind.device(), nullptr);
    EXPECT_EQ(r.result_details, "Error setting factory slot");
    // Exactly one error line across the shared and the transport target.
    EXPECT_EQ(lines(Level::Error), 1u);
    const auto texts = logs.texts(kSharedTarget);
    // No Wrote or Read trace at all, showing that the test stopped before reading anything back.
    for (const auto& t : texts) {
        EXPECT_FALSE(t.starts_with("Wrote data") || t.starts_with("Read data")) << t;
    }
}

// ---- the genuineness check, against the stand-in of the validation service --------

const TestKind kGenuine = TestKind::VerifyGenuine{};

/// The hardware id each emulated unit is sent under: its tava_id in
/// upper-case hexadecimal, 45 digits (USB-C units fill the low 64 bits).
std::string hardware_id(Transport t) {
    // Both forms are 45 digits: 13 zeros plus 32 hex digits for DDC, 29 zeros plus 16 for USB-C.
    return t == Transport::Ddc ? std::string(13, '0') + "0123456789ABCDEF1122334455667788"
                               : std::string(29, '0') + "1122334455667788";
}

TEST_P(Bodies, AGenuineUnitIsSentWithItsHardwareIdAndReceipt) {
    // Gives the simulated machine the network whose MAC address appears in the request body.
    platform::sim::typical_network(*machine);
    tava_standin::LoopbackServices services;
    // Slot 3 holds the receipt that is sent as tava_device.receipt, here rc-7.
    unit->set_slot_payload(3, {'r', 'c', '-', '7'});
    auto r = run(kGenuine);
    EXPECT_EQ(r.result, TestOutcome(TestOutcome::Success{}));
    EXPECT_EQ(r.result_details, "Genuine Tava");
    auto received = services->received();
    ASSERT_EQ(received.size(), 1u);
    // The body is compared as one exact string, so the key order and every field's text matter.
    EXPECT_EQ(received[0].body,
              R"({"computer":{"hardware_uuid":"N/A","mac_address":"0A:1B:2C:3D:4E:5F",)"
              R"("serial_number":"TBD"},"tava_device":{"hardware_id":")" +
                  hardware_id(GetParam()) + R"(","receipt":"rc-7"}})");
    EXPECT_TRUE(logs.contains(Level::Trace, kSharedTarget, "test_verify_genuine"));
    // The same parameters appear in the log in debug form, with the receipt present as Some.
    EXPECT_TRUE(logs.contains(
        Level::Trace, kSharedTarget,
        R"(Brume Parameters: Parameters { computer: ComputerParameters { hardware_uuid: "N/A", )"
        R"(mac_address: "0A:1B:2C:3D:4E:5F", serial_number: "TBD" }, tava_device: )"
        R"(TavaParameters { hardware_id: ")" +
            hardware_id(GetParam()) + R"(", receipt: Some("rc-7") } })"));
}

TEST_P(Bodies, ARefusedOrUnreachableValidationFailsTheTestAndKeepsTheUnit) {
    platform::sim::typical_network(*machine);
    int port = 0;
    {
        tava_standin::LoopbackServices services;
        port = services->port();
        // A 401 with an empty body must read as the server calling the unit invalid.
        services->set_behaviour(tava_standin::Behaviour::answer(401, ""));
        unit->set_slot_payload(3, {'o', 'k', 0xC3});  // not UTF-8: sent as an empty receipt
        auto r = run(kGenuine);
        ASSERT_EQ(r.result.kind(), TestOutcome::Kind::Failure);
        EXPECT_EQ(r.result.error()->kind.kind(), TestErrorKind::Kind::InvalidTestResult);
        EXPECT_EQ(r.result_details, "Failed to verify Tava: Tava reported invalid from server");
        ASSERT_EQ(services->received().size(), 1u);
        EXPECT_TRUE(services->received()[0].body.ends_with(R"("receipt":""}})"));
    }
    // Points the validation service at the now-closed port, so the next request reaches no server.
    // The guard keeps this setting in force for the rest of the test.
    tava_deployment::Settings gone = *tava_deployment::current();
    gone.validation_service.base_url = "https://127.0.0.1:" + std::to_string(port);
    tava_deployment::ScopedSettings guard(gone);
    auto r = run(kGenuine);
    EXPECT_EQ(r.result_details, "Failed to verify Tava: Error communicating with Brume API")
        << "an offline machine does not call the unit invalid";
    // Neither the refusal nor the unreachable server cost the device.
    EXPECT_EQ(run(kIdentity).result, TestOutcome(TestOutcome::Success{}));
}

TEST_P(Bodies, AnUnreadableReceiptFailsWithTheDeviceErrorBeforeAnyRequest) {
    platform::sim::typical_network(*machine);
    tava_standin::LoopbackServices services;
    // Reading the receipt is the first access, so it fails before any request is built.
    unit->fail_next_access();
    auto r = run(kGenuine);
    ASSERT_EQ(r.result.kind(), TestOutcome::Kind::Failure);
    EXPECT_EQ(r.result.error()->kind.kind(), TestErrorKind::Kind::DeviceError);
    EXPECT_EQ(r.result_details, "Failed to fetch receipt");
    EXPECT_TRUE(services->received().empty());
}

// ---- the version check, on DDC (the USB-C wire form holds minor versions
// up to 15 only) --------------------------------------------------------------

TEST(IdentityCheck, VersionsWithinTheLimitsPass) {
    // Only a clock and a machine are set up here, because the DDC unit is opened without the HID
    // bus.
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    struct Case {
        emulator::Version version;
        bool passes;
    };
    // The limits are 10 for major and 50 for minor and revision. Build 9 in the first case shows
    // the build is not held to them, and exceeding any one field by one fails.
    for (auto c : {Case{{10, 50, 50, 9, 0}, true}, Case{{0, 0, 0, 0, 0}, true},
                   Case{{11, 0, 0, 0, 0}, false}, Case{{10, 51, 0, 0, 0}, false},
                   Case{{10, 50, 51, 0, 0}, false}}) {
        SCOPED_TRACE(fmt::format("{}.{}.{}", c.version.major, c.version.minor, c.version.revision));
        emulator::TavaConfig config;
        // Replaces the first firmware version entry in the emulator's configuration.
        config.fw_version[0] = c.version;
        DdcUnit unit(config);
        // Started after the unit opens, so the count covers only the identity run.
        quorv_logger::LogCapture logs;
        auto r = unwrap(unit.run(kIdentity), "identity");
        const std::string text = fmt::format("{}.{}.{} ({}) 0", c.version.major, c.version.minor,
                                             c.version.revision, c.version.build);
        if (c.passes) {
            EXPECT_EQ(r.result, TestOutcome(TestOutcome::Success{}));
            EXPECT_EQ(r.result_details, "Firmware " + text);
        } else {
            // The error text omits the version; only the Error log line names it, and only once.
            EXPECT_EQ(r.result, TestOutcome::failure(TestError{TestErrorKind::InvalidFirmware{},
                                                               "Failed firmware version validation",
                                                               r.duration}));
            EXPECT_EQ(logs.count(Level::Error, kSharedTarget,
                                 "Failed firmware version validation: received " + text),
                      1u);
        }
    }
}

TEST(IdentityCheck, AUsbcUnitInItsBootloaderHasNoRunningVersion) {
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    platform::sim::ScopedHidBus bus;
    emulator::UsbcConfig config;
    // The unit runs its bootloader, so it has no running firmware to report.
    config.running = emulator::RunningImage::Bootloader;
    UsbcUnit unit(config);
    auto r = unwrap(unit.run(kIdentity), "identity");
    // Fails as a device communication error, with empty details both in the error and in the
    // result.
    EXPECT_EQ(r.result, TestOutcome::failure(TestError{
                            TestErrorKind::device_error(TavaDeviceError::CommunicationError{}), "",
                            r.duration}));
    EXPECT_EQ(r.result_details, "");
}

}  // namespace
}  // namespace tava::device::test
