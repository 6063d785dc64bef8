// The device layer's errors: every variant's name, display text and debug
// form, with the wrapped lower-layer errors.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "common/debug.hpp"
#include "common/io_error.hpp"
#include "ddc/error.hpp"
#include "tava/device/error.hpp"

namespace tava::device {
namespace {

using Kind = TavaDeviceError::Kind;

// Gives an UnexpectedEof error with a custom message, the same one the packet-error cases compare
// against.
common::IoError eof() {
    return common::IoError::custom(common::IoErrorKind::UnexpectedEof,
                                   "failed to fill whole buffer");
}

// Checks each variant's kind, name, display text and debug text. It also checks that the Kind
// values run 0, 1, 2… in table order, so the table must stay in enum order; a new variant needs
// its case at its matching position.
TEST(DeviceError, EveryVariantNameTextAndDebugForm) {
    struct Case {
        TavaDeviceError error;
        Kind kind;
        const char* name;
        std::string display;
        std::string debug;
    };
    // A variant that wraps another error nests that error's debug text in parentheses and appends
    // its display text after a colon.
    const Case cases[] = {
        {TavaDeviceError::InitError{}, Kind::InitError, "InitError", "Device initialization error",
         "InitError"},
        {TavaDeviceError::probe_error(ddc::DdcError::other("no physical monitor")),
         Kind::ProbeError, "ProbeError", "Device probe error: no physical monitor",
         "ProbeError(Other(\"no physical monitor\"))"},
        {TavaDeviceError::CommunicationError{}, Kind::CommunicationError, "CommunicationError",
         "Communication error", "CommunicationError"},
        {TavaDeviceError::packet_error(eof()), Kind::PacketError, "PacketError",
         "Packet error reading or parsing data: failed to fill whole buffer",
         "PacketError(Custom { kind: UnexpectedEof, error: \"failed to fill whole buffer\" })"},
        {TavaDeviceError::FirmwareUpdateError{}, Kind::FirmwareUpdateError, "FirmwareUpdateError",
         "Firmware update error", "FirmwareUpdateError"},
        {TavaDeviceError::InvalidEDID{}, Kind::InvalidEDID, "InvalidEDID",
         "EDID does not exist or is invalid", "InvalidEDID"},
        {TavaDeviceError::usbc_error(UsbcDeviceError::ValueOutOfRange{}), Kind::UsbcError,
         "UsbcError", "Tava USB-C error: Value is out of range", "UsbcError(ValueOutOfRange)"},
        {TavaDeviceError::DataNotFound{}, Kind::DataNotFound, "DataNotFound",
         "Storage slot data not found", "DataNotFound"},
        {TavaDeviceError::DataTooLarge{}, Kind::DataTooLarge, "DataTooLarge",
         "Storage slot data is too large", "DataTooLarge"},
        {TavaDeviceError::DataInvalid{}, Kind::DataInvalid, "DataInvalid",
         "Storage slot data is invalid", "DataInvalid"},
        {TavaDeviceError::LostMonitor{}, Kind::LostMonitor, "LostMonitor", "Lost monitor reference",
         "LostMonitor"},
    };
    // Incremented once per case, so the eleven kinds must have the values 0 to 10.
    uint8_t expected_value = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind) << c.name;
        EXPECT_EQ(static_cast<uint8_t>(c.kind), expected_value++) << c.name;
        EXPECT_EQ(c.error.name(), c.name);
        EXPECT_EQ(c.error.message(), c.display) << c.name;
        EXPECT_EQ(common::debug_string(c.error), c.debug) << c.name;
    }
}

// `from_os` keeps the OS code, and its message ends with "(os error N)". The probe variant exposes
// only `ddc_error`; the io and USB-C accessors give null.
TEST(DeviceError, ProbeErrorCarriesTheWindowsError) {
    const auto ddc = ddc::DdcError::from_os(121);
    const auto e = TavaDeviceError::probe_error(ddc);
    ASSERT_NE(e.ddc_error(), nullptr);
    EXPECT_EQ(*e.ddc_error(), ddc);
    EXPECT_EQ(e.message(), "Device probe error: " + ddc.message());
    EXPECT_NE(ddc.message().find("(os error 121)"), std::string::npos);
    EXPECT_EQ(common::debug_string(e), "ProbeError(" + common::debug_string(ddc) + ")");
    EXPECT_EQ(e.io_error(), nullptr);
    EXPECT_EQ(e.usbc(), nullptr);
}

TEST(DeviceError, WrappedErrorsAreReachableAndCompared) {
    const auto packet = TavaDeviceError::packet_error(eof());
    ASSERT_NE(packet.io_error(), nullptr);
    EXPECT_EQ(packet.io_error()->kind(), common::IoErrorKind::UnexpectedEof);
    // Two separately built packet errors with the same custom kind and message compare equal.
    EXPECT_EQ(packet, TavaDeviceError::packet_error(eof()));
    // Same kind but no custom message: not equal, so equality compares more than the IoError kind.
    EXPECT_NE(packet, TavaDeviceError::packet_error(
                          common::IoError::from_kind(common::IoErrorKind::UnexpectedEof)));
    EXPECT_NE(packet, TavaDeviceError(TavaDeviceError::CommunicationError{}));

    // A HID error reached through two wrapping layers keeps its own message.
    const auto usbc = TavaDeviceError::usbc_error(UsbcDeviceError::hid_error(HidError("gone")));
    ASSERT_NE(usbc.usbc(), nullptr);
    ASSERT_NE(usbc.usbc()->hid(), nullptr);
    EXPECT_EQ(usbc.usbc()->hid()->message(), "gone");
}

// Each USB-C variant, alone and wrapped: the wrapper adds the "Tava USB-C error: " prefix to the
// display text and wraps the debug text in "UsbcError(...)".
TEST(DeviceUsbcError, EveryVariantNameTextAndDebugForm) {
    struct Case {
        UsbcDeviceError error;
        const char* name;
        std::string display;
        std::string debug;
    };
    const Case cases[] = {
        {UsbcDeviceError::hid_error(HidError("Broken pipe")), "HidError", "HID error: Broken pipe",
         "HidError(HidError { message: \"Broken pipe\" })"},
        {UsbcDeviceError::InvalidEDID{}, "InvalidEDID", "EDID provided is invalid", "InvalidEDID"},
        {UsbcDeviceError::ValueOutOfRange{}, "ValueOutOfRange", "Value is out of range",
         "ValueOutOfRange"},
        {UsbcDeviceError::FailedToReadDeviceInfo{}, "FailedToReadDeviceInfo",
         "Error reading device info", "FailedToReadDeviceInfo"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.name(), c.name);
        EXPECT_EQ(c.error.message(), c.display);
        EXPECT_EQ(common::debug_string(c.error), c.debug);
        const auto wrapped = TavaDeviceError::usbc_error(c.error);
        EXPECT_EQ(wrapped.message(), "Tava USB-C error: " + c.display);
        EXPECT_EQ(common::debug_string(wrapped), "UsbcError(" + c.debug + ")");
    }
}

// With no library text, the fixed non-empty `kNoMessage` is used, so the "HID error: " text is
// never left bare.
TEST(DeviceUsbcError, HidErrorWithoutLibraryTextUsesTheFixedText) {
    const auto none = HidError::from_text(std::nullopt);
    EXPECT_EQ(none.message(), HidError::kNoMessage);
    EXPECT_FALSE(none.message().empty());
    EXPECT_EQ(HidError::from_text("Device not found").message(), "Device not found");
    EXPECT_EQ(UsbcDeviceError::hid_error(none).message(),
              "HID error: " + std::string(HidError::kNoMessage));
}

// A kind that wraps a lower-layer error is made only with that error: neither
// the kind's value nor its record without the error builds one.
static_assert(!std::is_constructible_v<TavaDeviceError, Kind>);
// Same rule for USB-C errors: a kind value alone does not build one.
static_assert(!std::is_constructible_v<UsbcDeviceError, UsbcDeviceError::Kind>);
// There is no default variant.
static_assert(!std::is_default_constructible_v<TavaDeviceError>);
// A record that wraps nothing builds the error directly.
static_assert(std::is_constructible_v<TavaDeviceError, TavaDeviceError::DataNotFound>);
// The records of the wrapping variants cannot be built empty; use `probe_error`, `packet_error`
// and `hid_error`.
static_assert(!std::is_constructible_v<TavaDeviceError::ProbeError>);
static_assert(!std::is_constructible_v<TavaDeviceError::PacketError>);
static_assert(!std::is_constructible_v<UsbcDeviceError::HidError>);
// Only `usbc_error` builds a USB-C variant; passing a USB-C record straight to the constructor
// does not compile.
static_assert(!std::is_constructible_v<TavaDeviceError, UsbcDeviceError::InvalidEDID>,
              "a USB-C error is wrapped with usbc_error, not converted");

}  // namespace
}  // namespace tava::device
