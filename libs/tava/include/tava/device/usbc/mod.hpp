#pragma once
// The USB-C transport: a Tava unit as a USB HID device (vendor id 0x304C),
// reached through the HID library (platform/hid.hpp). 8-byte output reports
// with id 0xE1 carry commands, 132-byte output reports with id 0xE2 carry
// flash rows, and feature reports carry the device information (0xE0), EDID
// pages (0xE5) and the factory slots (0xE8 to write, 0xE9 to read).
//
// One HID library object serves the process: created on first use
// (hid_init and a first listing of every HID device), kept behind a mutex
// that is held while the device list is refreshed and for the whole of an
// open, and never released.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "tava/device/candidate.hpp"
#include "tava/device/error.hpp"
#include "tava/device/hid_record.hpp"
#include "tava/device/info.hpp"
#include "tava/device/progress.hpp"
#include "tava/device/types.hpp"

namespace platform::hid {
struct hid_device;
}

namespace tava::device::usbc {

inline constexpr uint16_t kVendorId = 0x304C;

/// The reports of the unit, byte for byte (row and page numbers low byte
/// first).
namespace report {
inline constexpr size_t kCommandSize = 8;
inline constexpr size_t kRowDataSize = 132;
inline constexpr size_t kDeviceInfoSize = 64;
inline constexpr size_t kEdidPageSize = 132;
inline constexpr size_t kSlotSize = 68;

using Command = std::array<uint8_t, kCommandSize>;

/// E1 01 52 00 00 00 00 00.
Command reset();
/// E1 02 50 ... (on) or E1 02 00 ... (off).
Command flash_mode(bool on);
/// E1 03, row low, row high, 00 00 00 00.
Command select_row(uint16_t row);
/// E1 07, "B" (Disable), "A" (Enable) or "R" (Reattach), 00 ...
Command display_mode(DisplayMode mode);
/// E1 08, a, b, 00, c, 00 00: On 01 FF / 01, Flash 01 14 / 0A, Off all 00.
Command led(LedMode mode);
/// E1 0A, slot, 00 ...
Command select_slot(uint8_t slot);
/// E2 46, row low, row high, then the row's bytes.
std::vector<uint8_t> row_data(uint16_t row, std::span<const uint8_t> bytes);
/// E0 and 63 zero bytes; the reply comes back in the same buffer.
std::array<uint8_t, kDeviceInfoSize> device_info_request();
/// E5 45, page low, page high, then 128 EDID bytes.
std::array<uint8_t, kEdidPageSize> edid_page(uint16_t page, std::span<const uint8_t, 128> bytes);
/// E8 44, slot, 00, then the plain slot record (length, FF, payload, FF) and
/// zeros up to 68 bytes. The payload must be at most 61 bytes.
std::array<uint8_t, kSlotSize> slot_write(uint8_t slot, std::span<const uint8_t> payload);
/// E9 64 and 66 zero bytes.
std::array<uint8_t, kSlotSize> slot_read_request();
}  // namespace report

/// Every present HID interface with vendor id 0x304C, in listing order, each
/// as a `Hid` candidate with its own default progress callback.
std::vector<DeviceCandidate> enumerate_usbc_devices();

/// When the candidate's path is no longer listed (a unit that was unplugged
/// and plugged in again gets a new one), its record under the new path: the
/// first listed interface of its vendor id with its serial number, the same
/// interface first. A candidate without a serial number takes the first
/// listed interface of its vendor id that has none either and is the same
/// interface (number, usage page and usage). A candidate with nothing
/// matching is left as it is.
void relocate(DeviceCandidate::Hid& candidate);

/// An open HID device handle, closed with hid_close when dropped.
class HidHandle {
public:
    HidHandle() = default;
    explicit HidHandle(platform::hid::hid_device* dev) : dev_(dev) {}
    ~HidHandle() { reset(); }
    HidHandle(HidHandle&& o) noexcept : dev_(o.dev_) { o.dev_ = nullptr; }
    HidHandle& operator=(HidHandle&& o) noexcept;
    HidHandle(const HidHandle&) = delete;
    HidHandle& operator=(const HidHandle&) = delete;

    platform::hid::hid_device* get() const { return dev_; }
    explicit operator bool() const { return dev_ != nullptr; }
    void reset();

private:
    platform::hid::hid_device* dev_ = nullptr;
};

class UsbcDevice;

/// A failed open: the candidate handed back with the reason.
struct UsbcOpenError {
    DeviceCandidate::Hid candidate;
    TavaDeviceError error;

    /// The reason's text.
    std::string message() const { return error.message(); }
};

/// An opened USB-C unit, owned by one thread at a time.
class UsbcDevice {
public:
    UsbcDevice(UsbcDevice&&) noexcept = default;
    UsbcDevice& operator=(UsbcDevice&&) noexcept = default;

    /// Opens the candidate's path and reads the device information.
    [[nodiscard]] static std::expected<UsbcDevice, UsbcOpenError> open(
        DeviceCandidate::Hid candidate);

    /// Closes the handle and opens the unit anew once it is back: 30 tries,
    /// 1 s apart, the first 1 s after the close. The unit is the one with its
    /// Tava id: at its old path, or, as a USB device that re-enumerates gets
    /// a new one, among the units listed with its vendor id and serial
    /// number (all of them for a unit without a serial number); a unit with
    /// another id is closed again and does not count.
    [[nodiscard]] std::expected<UsbcDevice, TavaDeviceError> reopen() &&;
    /// Sends the reset report and reopens the unit.
    [[nodiscard]] std::expected<UsbcDevice, TavaDeviceError> sw_reset() &&;
    /// Sends the display-mode report and reopens the unit. A failed report
    /// is the result (`UsbcError` with the HID error) after the reopen.
    [[nodiscard]] std::expected<UsbcDevice, TavaDeviceError> set_display(DisplayMode mode) &&;

    /// Sends an EDID of 128 bytes (one page) or 256 bytes (two pages); any
    /// other length is `UsbcError` (`InvalidEDID`). A failed or short send is
    /// `CommunicationError`.
    [[nodiscard]] std::expected<void, TavaDeviceError> write_edid_pages(
        std::span<const uint8_t> edid);
    /// Builds the EDID the unit presents for `screen` ("KVR", the given
    /// product code and serial, name "Tava USBC", year 2019) and sends its
    /// 256 bytes.
    [[nodiscard]] std::expected<void, TavaDeviceError> write_edid(const SimpleScreen& screen,
                                                                  uint32_t serial,
                                                                  uint16_t product_code);

    /// Writes a payload of at most 61 bytes into a factory slot. A slot
    /// value above 3 (made by a cast) is `ValueOutOfRange`.
    [[nodiscard]] std::expected<void, TavaDeviceError> set_factory_slot(
        FactorySlot slot, std::span<const uint8_t> payload);
    /// Reads the payload of a factory slot; a slot value above 3 is
    /// `ValueOutOfRange`.
    [[nodiscard]] std::expected<std::vector<uint8_t>, TavaDeviceError> factory_slot(
        FactorySlot slot);

    /// Writes the area of the image that is not running, then its meta row,
    /// from a raw flash image file (131072 bytes at most, and at least up to
    /// the end of the last row written), reporting progress through the
    /// device's callback. The unit is not reset.
    [[nodiscard]] std::expected<void, TavaDeviceError> firmware_update(
        const std::filesystem::path& path);
    /// Sends one row: flash mode on, select row, the row's data (4 + `count`
    /// bytes, `count` at most the bytes given), flash mode off. A failure of
    /// any of the first three reports fails the row, and so does a data
    /// report the library took only in part; a failed flash-mode-off is
    /// logged only.
    [[nodiscard]] std::expected<void, HidError> write_row(uint16_t row,
                                                          std::span<const uint8_t> bytes,
                                                          size_t count = 128);

    /// Writes an output report (its id first) on the unit's handle, as
    /// hid_write does; gives the bytes written.
    [[nodiscard]] std::expected<size_t, HidError> hid_write(std::span<const uint8_t> report);

    /// The version of the running image, from the device information read
    /// at open; `CommunicationError` when the unit runs neither image.
    [[nodiscard]] std::expected<FirmwareVersion, TavaDeviceError> firmware_version() const;
    /// The device information read at open.
    const DeviceInfo& device_info() const { return info_; }
    /// The HID record the unit was opened from.
    const HidDeviceRecord& record() const { return record_; }
    const ProgressCallback& progress() const { return progress_; }

private:
    UsbcDevice(HidDeviceRecord record, HidHandle handle, DeviceInfo info, ProgressCallback progress)
        : record_(std::move(record)),
          handle_(std::move(handle)),
          info_(info),
          progress_(std::move(progress)) {}

    /// The HID library's error for the last failure on this device.
    HidError last_error() const;
    [[nodiscard]] std::expected<void, HidError> write_command(std::span<const uint8_t> report);

    HidDeviceRecord record_;
    HidHandle handle_;
    DeviceInfo info_;
    ProgressCallback progress_;
};

}  // namespace tava::device::usbc
