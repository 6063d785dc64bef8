#pragma once
// What `run_test` does on either transport: the frame around every test
// body (label, timing, how a body's outcome becomes a result, which failures
// give the unit up) and the bodies of every test kind: identity, birth
// certificate, factory data, genuineness, firmware update, reset, LED,
// EDID and screen, the screen checks, display switch and display reset.
// A transport supplies its device operations as an `Ops` type:
//
//   struct Ops {
//       using Device = ...;                          // moved through run_test
//       static constexpr std::string_view kTarget;   // the transport's test module
//       static constexpr bool kHidUnit;              // runs the LED, EDID-page and
//                                                    // no-display tests
//       static constexpr uint32_t kFlushFlags;       // apply flags of the display reset
//       static std::expected<void, TavaDeviceError> present_screen(
//           Device&, const SimpleScreen&, uint32_t serial, uint32_t product_id);
//       // writes a firmware file; gives the version the unit reports once
//       // it runs it
//       static std::expected<ExpectedVersion, TavaDeviceError> write_firmware(
//           Device&, const FirmwareFile&);
//       static uint32_t screen_serial(const Device&, uint32_t plan_serial);
//       static UnitMonitor unit_monitor(const Device&);
//   };
//
// and the device's own `device_info`, `firmware_version`, `factory_slot(slot)`,
// `set_factory_slot(slot, bytes)`, `sw_reset() &&` and
// `set_display(mode) &&` (a HID unit also
// `hid_write(report)` and `write_edid_pages(bytes)`).

#include <array>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "common/debug.hpp"
#include "quorv_logger/log.hpp"
#include "quorv_monitor/lib.hpp"
#include "quorv_monitor/windows/ccd.hpp"
#include "tava/device/birth_certificate.hpp"
#include "tava/device/info.hpp"
#include "tava/device/managers.hpp"
#include "tava/device/test/firmware_file.hpp"
#include "tava/device/test/mod.hpp"
#include "tava/device/test/verify_screen.hpp"

namespace tava::device::test::bodies {

/// The target of the log lines that both transports' bodies share.
inline constexpr std::string_view kSharedTarget = "tava::device::test";

/// What a body gives when it passes: the result's details and its running
/// time.
using Passed = TestPassed;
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
[[nodiscard]] BodyOutcome identity_outcome(
    const std::expected<FirmwareVersion, TavaDeviceError>& version,
    common::Clock::time_point start);

/// The birth certificate's outcome from the slot's payload; waits 50 ms
/// before the date is formed.
[[nodiscard]] BodyOutcome birth_certificate_outcome(
    std::expected<std::vector<uint8_t>, TavaDeviceError> payload, common::Clock::time_point start);

/// The factory-data test's payload: 61 bytes 0, 1, ... 60.
std::vector<uint8_t> data_test_payload();
/// "[00, 01, 3c]".
std::string hex_list(std::span<const uint8_t> bytes);

/// The genuineness check once the unit's receipt is read: its hardware id
/// and receipt with the computer's parameters, sent to the device-validation
/// service.
[[nodiscard]] BodyOutcome verify_genuine_outcome(unsigned __int128 tava_id,
                                                 std::span<const uint8_t> receipt,
                                                 common::Clock::time_point start);

/// Whether `image` is one of the two firmware images (not the bootloader,
/// not an invalid image).
bool is_application_image(ActiveImage image);
/// The text of the image a unit runs after an update it did not take: the
/// running version of an application image, else the image's name.
std::string running_text(const std::expected<FirmwareVersion, TavaDeviceError>& version,
                         ActiveImage image);

/// The 8-byte LED output report of `mode`.
std::array<uint8_t, 8> led_report(LedMode mode);
/// The HID error of an output report that went out only in part.
HidError partial_write_error(size_t written, size_t size);

/// The unit's monitor as a body sees it: the device's own (not owned), or
/// one the body found and owns; null when none was found.
struct UnitMonitor {
    std::unique_ptr<quorv_monitor::Monitor> owned;
    const quorv_monitor::Monitor* monitor = nullptr;
};

/// The search for a unit's monitor of the no-display and display-reset
/// tests.
inline constexpr auto kUnitMonitorSearch = std::chrono::seconds(2);
inline constexpr auto kStableScreenWait = std::chrono::seconds(10);
inline constexpr auto kDisplaySettleWait = std::chrono::seconds(3);

// ---- the bodies ------------------------------------------------------------------

template <class Ops>
[[nodiscard]] BodyOutcome test_identity(const typename Ops::Device& device) {
    const auto start = common::now();
    return identity_outcome(device.firmware_version(), start);
}

template <class Ops>
[[nodiscard]] BodyOutcome test_birth_certificate(typename Ops::Device& device) {
    QLOG(quorv_logger::Level::Trace, kSharedTarget, "test_birth_certificate");
    const auto start = common::now();
    return birth_certificate_outcome(device.factory_slot(FactorySlot::Birth), start);
}

template <class Ops>
[[nodiscard]] BodyOutcome test_data(typename Ops::Device& device, FactorySlot slot) {
    using quorv_logger::Level;
    QLOG(Level::Trace, kSharedTarget, "test_data");
    const auto start = common::now();
    const std::vector<uint8_t> written = data_test_payload();
    if (auto w = device.set_factory_slot(slot, written); !w) {
        QLOG(Level::Error, kSharedTarget, "Error setting factory data: {}", w.error().message());
        return std::unexpected(
            device_test_error(std::move(w.error()), "Error setting factory slot", since(start)));
    }
    common::sleep_for(std::chrono::milliseconds(50));
    QLOG(Level::Trace, kSharedTarget, "Wrote data: {}", hex_list(written));
    auto read = device.factory_slot(slot);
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
[[nodiscard]] BodyOutcome test_verify_genuine(typename Ops::Device& device) {
    QLOG(quorv_logger::Level::Trace, kSharedTarget, "test_verify_genuine");
    const auto start = common::now();
    auto receipt = device.factory_slot(FactorySlot::Receipt);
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
/// resets the unit. An error here gives the unit up. The update took only
/// when the unit comes back on the other application image running the
/// version written, as far as its identity can say it; a unit back on the
/// image it ran before, on an image with another version (older firmware
/// it fell back on, or another unit that nothing tells apart from it), in
/// its bootloader or on an invalid image is a failure that keeps it.
template <class Ops>
[[nodiscard]] RunTestResult<Ops> test_firmware_update(typename Ops::Device device,
                                                      TestLabel label) {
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
    auto written = Ops::write_firmware(device, *file);
    if (!written) {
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
    const std::expected<FirmwareVersion, TavaDeviceError> running = reset->firmware_version();
    const bool applied = is_application_image(now_running) && now_running != before.active_image &&
                         running.has_value() && written->is_run_by(*running);
    if (!applied) {
        outcome = std::unexpected(
            test_error(TestErrorKind::InvalidFirmware{},
                       "Firmware update not applied: running " + running_text(running, now_running),
                       since(start)));
    }
    return std::pair{std::move(*reset), result_of(std::move(label), std::move(outcome))};
}

template <class Ops>
[[nodiscard]] BodyOutcome test_no_display() {
    QLOG(quorv_logger::Level::Trace, Ops::kTarget, "test_no_display");
    const auto start = common::now();
    auto found = find_tava_monitor(std::nullopt, kUnitMonitorSearch);
    if (!found) {
        return Passed{"No Tava monitor found, as expected", since(start)};
    }
    return std::unexpected(test_error(
        TestErrorKind::InvalidTestResult{},
        "Unexpected Tava monitor found: " + (*found)->display_description(), since(start)));
}

template <class Ops>
[[nodiscard]] BodyOutcome test_set_led(typename Ops::Device& device, LedMode mode) {
    QLOG(quorv_logger::Level::Trace, Ops::kTarget, "test_set_led");
    const auto start = common::now();
    const std::string mode_name(name(mode));
    const auto report = led_report(mode);
    auto written = device.hid_write(report);
    if (written && *written == report.size()) {
        return Passed{"LED set successfully: " + mode_name, since(start)};
    }
    // A report the HID layer took only in part did not reach the unit whole.
    HidError error =
        written ? partial_write_error(*written, report.size()) : std::move(written.error());
    return std::unexpected(
        device_test_error(TavaDeviceError::usbc_error(UsbcDeviceError::hid_error(std::move(error))),
                          "Failed to set LED mode: " + mode_name, since(start)));
}

template <class Ops>
[[nodiscard]] BodyOutcome test_write_edid(typename Ops::Device& device,
                                          const ScreenConfig& config) {
    QLOG(quorv_logger::Level::Trace, kSharedTarget, "test_write_edid");
    const auto start = common::now();
    std::expected<void, TavaDeviceError> written;
    {
        const std::vector<uint8_t> bytes = config.edid.raw_bytes();
        written = device.write_edid_pages(bytes);
    }
    if (!written) {
        return std::unexpected(
            device_test_error(std::move(written.error()), "Failed to write EDID", since(start)));
    }
    return Passed{"", since(start)};
}

template <class Ops>
[[nodiscard]] BodyOutcome test_set_simple_screen(typename Ops::Device& device,
                                                 const ScreenConfig& config) {
    QLOG(quorv_logger::Level::Trace, kSharedTarget, "test_set_simple_screen");
    const auto start = common::now();
    if (auto done = Ops::present_screen(device, config.screen, 0, config.product_id); !done) {
        return std::unexpected(device_test_error(std::move(done.error()),
                                                 "Failed to set simple screen", since(start)));
    }
    return Passed{"", since(start)};
}

template <class Ops>
[[nodiscard]] BodyOutcome test_verify_screen_of(const typename Ops::Device& device,
                                                const ScreenConfig& config, uint32_t plan_serial) {
    return test_verify_screen(config, Ops::screen_serial(device, plan_serial));
}

template <class Ops>
[[nodiscard]] BodyOutcome test_verify_stable_screen(const typename Ops::Device& device,
                                                    const ScreenConfig& config,
                                                    uint32_t plan_serial) {
    const uint32_t serial = Ops::screen_serial(device, plan_serial);
    const auto start = common::now();
    common::sleep_for(kStableScreenWait);
    BodyOutcome outcome = test_verify_screen(config, serial);
    if (outcome) {
        outcome->duration = since(start);
    } else {
        outcome.error().duration = since(start);
    }
    return outcome;
}

/// Resets the unit; the re-acquired unit comes back with the result. A
/// failed reset gives the unit up.
template <class Ops>
[[nodiscard]] RunTestResult<Ops> test_soft_reset(typename Ops::Device device, TestLabel label) {
    QLOG(quorv_logger::Level::Trace, Ops::kTarget, "test_soft_reset");
    const auto start = common::now();
    auto reset = std::move(device).sw_reset();
    if (!reset) {
        release(std::move(device));
        QLOG(quorv_logger::Level::Error, Ops::kTarget, "Failed to reset, can't continue testing");
        return std::unexpected(
            device_test_error(std::move(reset.error()), "Failed to reset", since(start)));
    }
    return std::pair{std::move(*reset),
                     result_of(std::move(label), Passed{"Successful reset", since(start)})};
}

/// Switches the unit's display output and waits for it to settle; the
/// re-acquired unit comes back with the result. A failed switch gives the
/// unit up.
template <class Ops>
[[nodiscard]] RunTestResult<Ops> test_set_display(typename Ops::Device device, DisplayMode mode,
                                                  TestLabel label) {
    QLOG(quorv_logger::Level::Trace, Ops::kTarget, "test_set_display");
    const auto start = common::now();
    auto switched = std::move(device).set_display(mode);
    if (!switched) {
        release(std::move(device));
        QLOG(quorv_logger::Level::Error, Ops::kTarget,
             "Failed to set_display, can't continue testing");
        return std::unexpected(
            device_test_error(std::move(switched.error()), "Failed to set display", since(start)));
    }
    common::sleep_for(kDisplaySettleWait);
    return std::pair{std::move(*switched),
                     result_of(std::move(label), Passed{"Display set", since(start)})};
}

/// Sets the source mode of the unit's monitor in `configuration` to the
/// screen's size and applies it.
template <class Ops>
[[nodiscard]] BodyOutcome flush_display(
    const typename Ops::Device& device,
    quorv_monitor::windows::ccd::DisplayConfiguration& configuration, const ScreenConfig& config,
    common::Clock::time_point start) {
    using quorv_logger::Level;
    // Declared before the monitor's entry, which refers to the monitor.
    const UnitMonitor unit = Ops::unit_monitor(device);
    if (unit.monitor == nullptr) {
        return Passed{"Could not match a usb tava to the display configuration. Skipping",
                      since(start)};
    }
    auto entry = configuration.find_monitor(*unit.monitor);
    if (!entry) {
        return std::unexpected(test_error(TestErrorKind::Skipped{},
                                          "Failed to fetch monitor configuration from tava device",
                                          since(start)));
    }
    const uint16_t width = config.screen.width_px;
    const uint16_t height = config.screen.height_px;
    QLOG(Level::Info, Ops::kTarget, "Found tava monitor configuration: {}",
         common::debug_string(*entry));
    QLOG(Level::Info, Ops::kTarget,
         "Update display configuration with provided screen dimensions: ({}, {})", width, height);
    entry->set_source_size(width, height);
    configuration.set_source_mode(*entry);
    auto applied =
        quorv_monitor::windows::ccd::apply_display_configuration(configuration, Ops::kFlushFlags);
    if (!applied) {
        return std::unexpected(test_error(
            TestErrorKind::Skipped{},
            "Failed to reset display: " + common::debug_string(applied.error()), since(start)));
    }
    return Passed{"Display configuration reset successfully", since(start)};
}

/// Resets the source mode of the unit's monitor to the screen's size. A
/// configuration that cannot be read gives the unit up.
template <class Ops>
[[nodiscard]] RunTestResult<Ops> test_flush_display(typename Ops::Device device,
                                                    const ScreenConfig& config, TestLabel label) {
    namespace ccd = quorv_monitor::windows::ccd;
    const auto start = common::now();
    auto configuration = ccd::load_display_configuration(ccd::QueryType::DatabaseCurrent);
    if (!configuration) {
        release(std::move(device));
        return std::unexpected(test_error(
            TestErrorKind::Skipped{},
            "Failed to fetch current display configuration: " + configuration.error().message(),
            since(start)));
    }
    BodyOutcome outcome = flush_display<Ops>(device, *configuration, config, start);
    return std::pair{std::move(device), result_of(std::move(label), std::move(outcome))};
}

// ---- the frame ----------------------------------------------------------------------

/// Runs the body of `kind` on `device`: the device comes back with the
/// test's result, or, after a failure that ends the plan, only the error.
template <class Ops>
[[nodiscard]] RunTestResult<Ops> run_test(typename Ops::Device device, const TestKind& kind) {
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
        case Tag::NoDisplay:
            if constexpr (Ops::kHidUnit) {
                return done(test_no_display<Ops>());
            } else {
                return done(std::unexpected(unimplemented()));
            }
        case Tag::SetLed:
            if constexpr (Ops::kHidUnit) {
                return done(test_set_led<Ops>(device, kind.get_if<TestKind::SetLed>()->mode));
            } else {
                return done(std::unexpected(unimplemented()));
            }
        case Tag::WriteEdid:
            if constexpr (Ops::kHidUnit) {
                return done(
                    test_write_edid<Ops>(device, kind.get_if<TestKind::WriteEdid>()->config));
            } else {
                return done(std::unexpected(unimplemented()));
            }
        case Tag::SoftReset:
            return test_soft_reset<Ops>(std::move(device), std::move(label));
        case Tag::SetSimpleScreen:
            return done(test_set_simple_screen<Ops>(
                device, kind.get_if<TestKind::SetSimpleScreen>()->config));
        case Tag::VerifyScreen: {
            const auto* k = kind.get_if<TestKind::VerifyScreen>();
            return done(test_verify_screen_of<Ops>(device, k->config, k->serial));
        }
        case Tag::VerifyStableScreen: {
            const auto* k = kind.get_if<TestKind::VerifyStableScreen>();
            return done(test_verify_stable_screen<Ops>(device, k->config, k->serial));
        }
        case Tag::SetDisplay:
            return test_set_display<Ops>(
                std::move(device), kind.get_if<TestKind::SetDisplay>()->mode, std::move(label));
        case Tag::FlushDisplay:
            return test_flush_display<Ops>(
                std::move(device), kind.get_if<TestKind::FlushDisplay>()->config, std::move(label));
    }
    return done(std::unexpected(unimplemented()));
}

}  // namespace tava::device::test::bodies
