#pragma once
// What `run_test` does on either transport: the frame around every test
// body (label, timing, how a body's outcome becomes a result, which failures
// give the unit up) and the bodies of the identity, birth-certificate,
// factory-data and firmware-update tests. A transport supplies its device
// operations as an `Ops` type:
//
//   struct Ops {
//       using Device = ...;                    // moved through run_test
//       static constexpr std::string_view kTarget;  // the transport's test module
//       static std::expected<FirmwareVersion, TavaDeviceError> running_version(const Device&);
//       static std::expected<std::vector<uint8_t>, TavaDeviceError> read_slot(Device&,
//       FactorySlot); static std::expected<void, TavaDeviceError> write_slot(Device&, FactorySlot,
//                                                              std::span<const uint8_t>);
//   };
//
// and the device's own `device_info`, `firmware_update(path)` and
// `sw_reset() &&`.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "common/debug.hpp"
#include "quorv_logger/log.hpp"
#include "tava/device/birth_certificate.hpp"
#include "tava/device/info.hpp"
#include "tava/device/test/firmware_file.hpp"
#include "tava/device/test/mod.hpp"

namespace tava::device::test::bodies {

/// The target of the log lines that both transports' bodies share.
inline constexpr std::string_view kSharedTarget = "tava::device::test";

/// What a body gives when it passes: the result's details and its running
/// time.
struct Passed {
    std::string details;
    Duration duration{0};
};
/// A body's outcome; an error here leaves the unit with the runner.
using BodyOutcome = std::expected<Passed, TestError>;

// ---- errors and results (every TestError of the bodies is made here) ----------

TestError test_error(TestErrorKind kind, std::string details, Duration duration);
/// A failed device operation.
TestError device_test_error(TavaDeviceError error, std::string details, Duration duration);
/// A kind this build does not run: skipped at once, "unimplemented".
TestError unimplemented();

/// The time since `start`.
Duration since(common::Clock::time_point start);

/// The test's result from its label and its body's outcome: `Success` with
/// the body's details, `Skipped` for a skipped error, else `Failure`.
TestResult result_of(TestLabel label, BodyOutcome outcome);

/// Writes the ERROR line of a failure that ends the plan and gives the error.
TestError fatal(std::string_view target, TestError error);

// ---- pieces of the bodies ------------------------------------------------------

/// Identity passes for major <= 10, minor <= 50, revision <= 50.
BodyOutcome identity_outcome(const std::expected<FirmwareVersion, TavaDeviceError>& version,
                             common::Clock::time_point start);

/// The birth certificate's outcome from the slot's payload; waits 50 ms
/// before the date is formed.
BodyOutcome birth_certificate_outcome(std::expected<std::vector<uint8_t>, TavaDeviceError> payload,
                                      common::Clock::time_point start);

/// The factory-data test's payload: 61 bytes 0, 1, ... 60.
std::vector<uint8_t> data_test_payload();
/// "[00, 01, 3c]".
std::string hex_list(std::span<const uint8_t> bytes);

/// The genuineness check once the unit's receipt is read: its hardware id
/// and receipt with the computer's parameters, sent to the device-validation
/// service.
BodyOutcome verify_genuine_outcome(unsigned __int128 tava_id, std::span<const uint8_t> receipt,
                                   common::Clock::time_point start);

/// The text of the image a unit runs after an update it did not take: the
/// running version, or the image's name when no version can be had.
std::string running_text(const std::expected<FirmwareVersion, TavaDeviceError>& version,
                         ActiveImage image);

// ---- the bodies ------------------------------------------------------------------

template <class Ops>
BodyOutcome test_identity(const typename Ops::Device& device) {
    const auto start = common::now();
    return identity_outcome(Ops::running_version(device), start);
}

template <class Ops>
BodyOutcome test_birth_certificate(typename Ops::Device& device) {
    QLOG(quorv_logger::Level::Trace, kSharedTarget, "test_birth_certificate");
    const auto start = common::now();
    return birth_certificate_outcome(Ops::read_slot(device, FactorySlot::Birth), start);
}

template <class Ops>
BodyOutcome test_data(typename Ops::Device& device, FactorySlot slot) {
    using quorv_logger::Level;
    QLOG(Level::Trace, kSharedTarget, "test_data");
    const auto start = common::now();
    const std::vector<uint8_t> written = data_test_payload();
    if (auto w = Ops::write_slot(device, slot, written); !w) {
        QLOG(Level::Error, kSharedTarget, "Error setting factory data: {}", w.error().message());
        return std::unexpected(
            device_test_error(std::move(w.error()), "Error setting factory slot", since(start)));
    }
    common::sleep_for(std::chrono::milliseconds(50));
    QLOG(Level::Trace, kSharedTarget, "Wrote data: {}", hex_list(written));
    auto read = Ops::read_slot(device, slot);
    if (!read) {
        QLOG(Level::Error, kSharedTarget, "Error reading factory slot: {}", read.error().message());
        return std::unexpected(
            device_test_error(std::move(read.error()), "Error reading factory slot", since(start)));
    }
    QLOG(Level::Trace, kSharedTarget, "Read data: {}", hex_list(*read));
    if (*read == written) {
        return Passed{"Data matches", since(start)};
    }
    return std::unexpected(
        test_error(TestErrorKind::InvalidTestResult{},
                   "Data mismatch. Written: " + hex_list(written) + " Read: " + hex_list(*read),
                   since(start)));
}

template <class Ops>
BodyOutcome test_verify_genuine(typename Ops::Device& device) {
    QLOG(quorv_logger::Level::Trace, kSharedTarget, "test_verify_genuine");
    const auto start = common::now();
    auto receipt = Ops::read_slot(device, FactorySlot::Receipt);
    if (!receipt) {
        return std::unexpected(
            device_test_error(std::move(receipt.error()), "Failed to fetch receipt", since(start)));
    }
    return verify_genuine_outcome(device.device_info().tava_id, *receipt, start);
}

/// A unit that went with a failed step is released here, before the error
/// is reported.
template <class Device>
void release(Device&& device) {
    [[maybe_unused]] Device gone = std::move(device);
}

template <class Ops>
using RunTestResult = std::expected<std::pair<typename Ops::Device, TestResult>, TestError>;

/// Selects the unit's firmware file, writes it into the alternate image and
/// resets the unit. An error here gives the unit up; a unit that comes back
/// on the image it ran before the write is a failure that keeps it.
template <class Ops>
RunTestResult<Ops> test_firmware_update(typename Ops::Device device, TestLabel label) {
    QLOG(quorv_logger::Level::Trace, Ops::kTarget, "test_firmware_update");
    const auto start = common::now();
    const DeviceInfo before = device.device_info();
    auto file = select_firmware_file(before.unit_type);
    if (!file) {
        release(std::move(device));
        return std::unexpected(test_error(TestErrorKind::MissingSupportFile{},
                                          "FW file not found: " + file.error().message(),
                                          since(start)));
    }
    if (auto written = device.firmware_update(file->path); !written) {
        release(std::move(device));
        return std::unexpected(
            device_test_error(std::move(written.error()), "Update failed", since(start)));
    }
    auto reset = std::move(device).sw_reset();
    if (!reset) {
        return std::unexpected(
            device_test_error(std::move(reset.error()), "Failed to SW reset", since(start)));
    }
    BodyOutcome outcome = Passed{"Firmware update success", since(start)};
    const ActiveImage now_running = reset->device_info().active_image;
    if (now_running == before.active_image) {
        outcome =
            std::unexpected(test_error(TestErrorKind::InvalidFirmware{},
                                       "Firmware update not applied: running " +
                                           running_text(Ops::running_version(*reset), now_running),
                                       since(start)));
    }
    return std::pair{std::move(*reset), result_of(std::move(label), std::move(outcome))};
}

// ---- the frame ----------------------------------------------------------------------

/// Runs the body of `kind` on `device`: the device comes back with the
/// test's result, or, after a failure that ends the plan, only the error.
template <class Ops>
RunTestResult<Ops> run_test(typename Ops::Device device, const TestKind& kind) {
    using Tag = TestKind::Tag;
    TestLabel label = kind.label();
    auto done = [&](BodyOutcome outcome) -> RunTestResult<Ops> {
        return std::pair{std::move(device), result_of(std::move(label), std::move(outcome))};
    };
    switch (kind.tag()) {
        case Tag::Identity:
            return done(test_identity<Ops>(device));
        case Tag::BirthCertificate:
            return done(test_birth_certificate<Ops>(device));
        case Tag::DataTest:
            return done(test_data<Ops>(device, kind.get_if<TestKind::DataTest>()->slot));
        case Tag::VerifyGenuine:
            return done(test_verify_genuine<Ops>(device));
        case Tag::FirmwareUpdate: {
            auto updated = test_firmware_update<Ops>(std::move(device), std::move(label));
            if (!updated) {
                return std::unexpected(fatal(Ops::kTarget, std::move(updated.error())));
            }
            return updated;
        }
        // Not run by this build yet: the reset, LED, screen and display tests
        // need their own bodies.
        case Tag::NoDisplay:
        case Tag::SoftReset:
        case Tag::SetLed:
        case Tag::WriteEdid:
        case Tag::SetSimpleScreen:
        case Tag::VerifyScreen:
        case Tag::VerifyStableScreen:
        case Tag::SetDisplay:
        case Tag::FlushDisplay:
            return done(std::unexpected(unimplemented()));
    }
    return done(std::unexpected(unimplemented()));
}

}  // namespace tava::device::test::bodies
