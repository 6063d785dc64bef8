// The parts of the test bodies that do not touch a device.

#include "device/test/bodies.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/utf.hpp"
#include "tava_genuine/brume.hpp"

namespace tava::device::test::bodies {

namespace {

// Lines logged from these helpers go under the target that both transports' bodies share.
constexpr std::string_view kLogTarget = kSharedTarget;

/// Seconds from 1970-01-01 to 2001-01-01, the birth certificate's epoch.
constexpr int64_t kBirthEpochOffset = 978307200;
constexpr int64_t kSecondsPerDay = 86400;

// A calendar date whose month runs 1 to 12 and whose day runs 1 to 31.
struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

/// The proleptic Gregorian date of a day counted from 1970-01-01 (any day
/// that a 64-bit count of seconds can reach).
CivilDate civil_from_days(int64_t days) {
    // Shifts the count so that day 0 is 0000-03-01, 719468 days before 1970-01-01. This puts each
    // leap day at the end of its year. Worked example: days = 0 gives z = 719468, era 4, doe
    // 135080, yoe 369, doy 306, mp 10, which yields 1970-01-01.
    const int64_t z = days + 719468;
    // Splits the count into 400-year eras of 146097 days. Subtracting 146096 first makes the
    // division floor for negative z.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Year of era, 0 to 399, after removing the leap days that fall every 4, 100 and 400 years
    // inside the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index counted from March = 0, using 153 days for each 5-month run.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    // Indices 0 to 9 map to March through December, and 10 and 11 map to January and February.
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next civil year, because the shifted year starts in
    // March.
    const int64_t year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

/// Seconds since the birth epoch as a whole number: truncated toward zero,
/// not-a-number as 0, a finite value beyond the range at the nearest bound.
/// None for an infinite value.
std::optional<int64_t> whole_seconds(double secs) {
    // NaN becomes 0, the epoch itself, so it still formats as a date.
    if (std::isnan(secs)) {
        return 0;
    }
    if (std::isinf(secs)) {
        return std::nullopt;
    }
    // 2^63 is exactly representable as a double. Any truncated value at or above it would overflow
    // the cast, so it clamps to the maximum; -2^63 itself converts exactly.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    const double t = std::trunc(secs);
    if (t >= kTwoTo63) {
        return std::numeric_limits<int64_t>::max();
    }
    if (t < -kTwoTo63) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(t);
}

/// "2021-10-15 14:13:20 UTC"; none when the date falls outside the years
/// 1 to 9999 or the timestamp is infinite.
std::optional<std::string> birth_date_text(double secs) {
    auto since_2001 = whole_seconds(secs);
    if (!since_2001) {
        return std::nullopt;
    }
    int64_t unix_secs = 0;
    // The offset is positive, so only a large positive sum can overflow; it clamps to the maximum
    // and is later rejected as beyond year 9999.
    if (__builtin_add_overflow(*since_2001, kBirthEpochOffset, &unix_secs)) {
        unix_secs = std::numeric_limits<int64_t>::max();  // only a positive sum overflows
    }
    // C++ division truncates toward zero, so a negative remainder is moved into the previous day.
    // For example, -1 s gives day -1 at 86399 s, which is 1969-12-31 23:59:59.
    int64_t days = unix_secs / kSecondsPerDay;
    int64_t of_day = unix_secs % kSecondsPerDay;
    if (of_day < 0) {
        of_day += kSecondsPerDay;
        --days;
    }
    const CivilDate date = civil_from_days(days);
    // Limiting the year to 1 to 9999 keeps `{:04}` at exactly four digits. Example: secs = 0 gives
    // unix 978307200, day 11323, which is "2001-01-01 00:00:00 UTC".
    if (date.year < 1 || date.year > 9999) {
        return std::nullopt;
    }
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", date.year, date.month, date.day,
                       of_day / 3600, of_day / 60 % 60, of_day % 60);
}

bool version_passes(const FirmwareVersion& v) {
    // Every bound is inclusive, so 10.50.50 passes while 11.0.0 and 10.51.0 fail.
    return v.major <= 10 && v.minor <= 50 && v.revision <= 50;
}

}  // namespace

// ---- errors and results ----------------------------------------------------------

TestError test_error(TestErrorKind kind, std::string details, Duration duration) {
    return TestError{std::move(kind), std::move(details), duration};
}

TestError device_test_error(TavaDeviceError error, std::string details, Duration duration) {
    return TestError{TestErrorKind::device_error(std::move(error)), std::move(details), duration};
}

TestError unimplemented() {
    // A skipped test reports a zero running time.
    return test_error(TestErrorKind::Skipped{}, "unimplemented", Duration{0});
}

Duration since(common::Clock::time_point start) {
    return std::chrono::duration_cast<Duration>(common::now() - start);
}

TestResult result_of(TestLabel label, BodyOutcome outcome) {
    TestResult result;
    result.info = std::move(label);
    // A passing body's details and duration go into the result unchanged.
    if (outcome) {
        result.result = TestOutcome::Success{};
        result.duration = outcome->duration;
        result.result_details = std::move(outcome->details);
        return result;
    }
    TestError& error = outcome.error();
    result.duration = error.duration;
    // The details are copied, not moved, because the whole error is moved into the failure
    // afterwards.
    result.result_details = error.details;
    // A `Skipped` error becomes a skipped result rather than a failure.
    if (error.kind.kind() == TestErrorKind::Kind::Skipped) {
        result.result = TestOutcome::Skipped{};
    } else {
        result.result = TestOutcome::failure(std::move(error));
    }
    return result;
}

TestError fatal(std::string_view target, TestError error) {
    // Only logs; the error is returned unchanged for the caller to give up the unit.
    QLOG(quorv_logger::Level::Error, target, "Test failure, can't continue testing: {}",
         error.message());
    return error;
}

// ---- pieces of the bodies --------------------------------------------------------

[[nodiscard]] BodyOutcome identity_outcome(
    const std::expected<FirmwareVersion, TavaDeviceError>& version,
    common::Clock::time_point start) {
    if (!version) {
        // A device error here carries empty details.
        return std::unexpected(device_test_error(version.error(), "", since(start)));
    }
    if (!version_passes(*version)) {
        LOG_ERROR("Failed firmware version validation: received {}", version->to_string());
        return std::unexpected(test_error(TestErrorKind::InvalidFirmware{},
                                          "Failed firmware version validation", since(start)));
    }
    return Passed{"Firmware " + version->to_string(), since(start)};
}

[[nodiscard]] BodyOutcome birth_certificate_outcome(
    std::expected<std::vector<uint8_t>, TavaDeviceError> payload, common::Clock::time_point start) {
    if (!payload) {
        return std::unexpected(device_test_error(
            std::move(payload.error()), "Failed to fetch birth certificate slot", since(start)));
    }
    // Parse errors are reported as device errors, the same as failed fetches.
    auto record = birth_certificate::BirthCertificate::from_bytes(*payload);
    if (!record) {
        return std::unexpected(device_test_error(
            std::move(record.error()), "Failed to parse birth certificate", since(start)));
    }
    LOG_TRACE("birth_certificate: {}", common::debug_string(*record));
    common::sleep_for(std::chrono::milliseconds(50));
    auto date = birth_date_text(record->timestamp_secs);
    // A timestamp that is infinite or falls outside years 1 to 9999 fails the test instead of
    // printing a wrong date.
    if (!date) {
        return std::unexpected(test_error(TestErrorKind::InvalidTestResult{},
                                          "Invalid birth certificate timestamp", since(start)));
    }
    return Passed{"Date: " + *date, since(start)};
}

std::vector<uint8_t> data_test_payload() {
    std::vector<uint8_t> data(61);
    // Each byte holds its own index, so a shifted or truncated read-back shows up in the
    // comparison.
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i);
    }
    return data;
}

std::string hex_list(std::span<const uint8_t> bytes) {
    std::string out = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        // Each byte is two lowercase hex digits; an empty span gives "[]".
        out += fmt::format("{:02x}", bytes[i]);
    }
    out += "]";
    return out;
}

[[nodiscard]] BodyOutcome verify_genuine_outcome(unsigned __int128 tava_id,
                                                 std::span<const uint8_t> receipt,
                                                 common::Clock::time_point start) {
    namespace brume = tava_genuine::brume;
    std::string digits;
    // Builds uppercase hex digits, most significant first, four bits at a time. An id of 0 gives
    // no digits, so the hardware id becomes all zeros.
    for (unsigned __int128 v = tava_id; v != 0; v >>= 4) {
        digits.insert(digits.begin(), "0123456789ABCDEF"[static_cast<unsigned>(v & 0xF)]);
    }
    // Left-pads the digits to 45 characters. A 128-bit id has at most 32 hex digits, so the
    // padding count stays positive; for example 0x1A becomes 43 zeros followed by "1A".
    std::string hardware_id = std::string(45 - digits.size(), '0') + digits;
    std::string_view receipt_text(reinterpret_cast<const char*>(receipt.data()), receipt.size());
    // A receipt that is not valid UTF-8 is sent as empty text rather than being rejected here.
    if (!common::is_valid_utf8(receipt_text)) {
        receipt_text = {};
    }
    // Every brume error, from gathering or from validation, becomes an `InvalidTestResult` that
    // carries the brume message.
    auto failed = [&](const brume::BrumeError& e) {
        return std::unexpected(test_error(TestErrorKind::InvalidTestResult{},
                                          "Failed to verify Tava: " + e.message(), since(start)));
    };
    // The computer's parameters are gathered first; if that fails, validation is never attempted.
    auto computer = brume::ComputerParameters::gather();
    if (!computer) {
        return failed(computer.error());
    }
    brume::Parameters parameters{
        std::move(*computer),
        brume::TavaParameters{std::move(hardware_id), std::string(receipt_text)}};
    LOG_TRACE("Brume Parameters: {}", common::debug_string(parameters));
    if (auto valid = brume::validate(std::move(parameters)); !valid) {
        return failed(valid.error());
    }
    return Passed{"Genuine Tava", since(start)};
}

std::array<uint8_t, 8> led_report(LedMode mode) {
    // `On` and `Flash` get their own reports; `Off` and any other value fall through to the report
    // below.
    switch (mode) {
        case LedMode::On:
            return {0xE1, 0x08, 0x01, 0xFF, 0x00, 0x01, 0x00, 0x00};
        case LedMode::Flash:
            return {0xE1, 0x08, 0x01, 0x14, 0x00, 0x0A, 0x00, 0x00};
        case LedMode::Off:
            break;
    }
    return {0xE1, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

HidError partial_write_error(size_t written, size_t size) {
    return HidError::partial_write(written, size);
}

bool is_application_image(ActiveImage image) {
    // The bootloader and an invalid image both count as false.
    return image == ActiveImage::Image1 || image == ActiveImage::Image2;
}

std::string running_text(const std::expected<FirmwareVersion, TavaDeviceError>& version,
                         ActiveImage image) {
    // A DDC unit names image 1's version also when it runs neither image.
    if (version && is_application_image(image)) {
        return version->to_string();
    }
    return std::string(to_string(image));
}

}  // namespace tava::device::test::bodies
