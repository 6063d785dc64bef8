#pragma once
// An opened HDMI or mDP Tava: the unit's monitor, found by its EDID serial,
// together with the identity read from it over DDC/CI. The device is owned
// by one thread (the device-manager thread); operations that reset the unit
// or switch its display output take it by value and give back the device
// opened anew once the unit's monitor is back.
//
// Also here: the filter that tells a Tava monitor from any other display.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "quorv_monitor/lib.hpp"
#include "tava/device/candidate.hpp"
#include "tava/device/error.hpp"
#include "tava/device/info.hpp"
#include "tava/device/progress.hpp"
#include "tava/device/types.hpp"

namespace tava::device::ddc {

/// The EDID manufacturer id of a Tava monitor.
inline constexpr std::string_view kTavaVendorId = "KVR";
/// The EDID monitor names of a DDC Tava, compared exactly.
inline constexpr std::string_view kTavaKelpName = "Tava Kelp";
inline constexpr std::string_view kTavaDisplayName = "Tava Display";

/// Firmware pages of 64 bytes; the unit's flash layout as the firmware
/// writer sees it: pages 0-31 boot, 32-511 image 1, 512-991 image 2.
inline constexpr size_t kPageSize = 64;
inline constexpr uint16_t kImage1FirstPage = 32;
inline constexpr uint16_t kImage2FirstPage = 512;
inline constexpr size_t kImagePages = 480;
/// Pages written per update: the last page of the area is not written.
inline constexpr size_t kPagesWritten = 479;
/// The zero bytes in front of image 1 in the image buffer (pages 0-31).
inline constexpr size_t kBootAreaBytes = size_t{kImage1FirstPage} * kPageSize;
/// The bytes of one image area.
inline constexpr size_t kImageAreaBytes = kImagePages * kPageSize;

/// A factory-slot payload holds at most this many bytes.
inline constexpr size_t kMaxSlotPayload = 61;

/// The attempts of a re-acquisition, 1 s apart.
inline constexpr int kReacquireAttempts = 30;

/// Whether the monitor's EDID name is one of the two Tava names.
bool is_tava_monitor_name(const quorv_monitor::Monitor& monitor);

/// A `Monitor` candidate for every Tava monitor among `monitors` ("KVR" and
/// a Tava name), in input order; every monitor is released afterwards.
std::vector<DeviceCandidate> tava_monitor_candidates(
    std::vector<std::unique_ptr<quorv_monitor::Monitor>> monitors);

class DdcDevice;

/// A failed open: the candidate handed back with the reason.
struct DdcOpenError {
    DeviceCandidate::Monitor candidate;
    TavaDeviceError error;

    /// The reason's text.
    std::string message() const { return error.message(); }
};

class DdcDevice {
public:
    DdcDevice(DdcDevice&&) noexcept = default;
    DdcDevice& operator=(DdcDevice&&) noexcept = default;
    DdcDevice(const DdcDevice&) = delete;
    DdcDevice& operator=(const DdcDevice&) = delete;

    /// Finds the candidate's monitor among the "KVR" monitors (by its serial
    /// or its alternate serial; the last match wins), probes the unit and
    /// reads its identity.
    [[nodiscard]] static std::expected<DdcDevice, DdcOpenError> open(
        DeviceCandidate::Monitor candidate);

    /// The version of the running image, from the identity read at open.
    FirmwareVersion firmware_version() const;

    /// Switches the unit's display output and opens the unit anew.
    [[nodiscard]] std::expected<DdcDevice, TavaDeviceError> set_display(DisplayMode mode) &&;

    /// Sends the screen mode, the serial (unless 0), the product name and
    /// the product id. The unit presents them from its next reset or display
    /// change on; a serial the unit accepted becomes the one the device is
    /// found by from then on.
    [[nodiscard]] std::expected<void, TavaDeviceError> set_simple_screen(const SimpleScreen& screen,
                                                                         uint32_t serial,
                                                                         uint32_t product_id);

    /// Stores a payload of at most 61 bytes in a factory slot.
    [[nodiscard]] std::expected<void, TavaDeviceError> set_factory_slot(
        FactorySlot slot, std::span<const uint8_t> payload);
    /// The payload stored in a factory slot.
    [[nodiscard]] std::expected<std::vector<uint8_t>, TavaDeviceError> factory_slot(
        FactorySlot slot);

    /// Resets the unit and opens it anew once it is back.
    [[nodiscard]] std::expected<DdcDevice, TavaDeviceError> sw_reset() &&;

    /// Writes the firmware file at `path` into the image that is not
    /// running, page by page, reporting progress through the device's
    /// callback. The unit keeps running its image until it is reset. The
    /// file is loaded and checked before anything is erased. Gives the
    /// version the written file holds (major, minor, revision, build).
    [[nodiscard]] std::expected<std::array<uint32_t, 4>, TavaDeviceError> firmware_update(
        const std::filesystem::path& path);

    /// The identity read at open.
    const DeviceInfo& device_info() const { return device_info_; }
    /// The EDID serial the unit's monitor is found by.
    uint32_t serial() const { return serial_; }
    /// The low 32 bits of the unit's Tava id.
    uint32_t alt_serial() const { return alt_serial_; }
    const ProgressCallback& progress() const { return progress_; }
    /// The unit's monitor.
    const quorv_monitor::Monitor& monitor() const { return *monitor_; }

private:
    friend std::expected<DdcDevice, TavaDeviceError> reacquire_ddc_device(DdcDevice device);

    /// Probes the unit behind `monitor` and reads its identity; the
    /// candidate gives the serial and the progress callback.
    [[nodiscard]] static std::expected<DdcDevice, DdcOpenError> open_monitor(
        std::unique_ptr<quorv_monitor::Monitor> monitor, DeviceCandidate::Monitor candidate);
    /// Opens the unit whose Tava id is `tava_id` among every monitor that
    /// matches the candidate, the last listed first; the others are
    /// released.
    [[nodiscard]] static std::expected<DdcDevice, DdcOpenError> open_identified(
        DeviceCandidate::Monitor candidate, unsigned __int128 tava_id);

    DdcDevice(uint32_t serial, std::unique_ptr<quorv_monitor::Monitor> monitor, DeviceInfo info,
              ProgressCallback progress)
        : serial_(serial),
          monitor_(std::move(monitor)),
          device_info_(info),
          progress_(std::move(progress)),
          alt_serial_(static_cast<uint32_t>(info.tava_id)) {}

    /// The monitor's DDC/CI control, or `CommunicationError`.
    [[nodiscard]] std::expected<quorv_monitor::MonitorControl*, TavaDeviceError> control();
    [[nodiscard]] std::expected<void, TavaDeviceError> write_flash(uint16_t page,
                                                                   std::span<const uint8_t> bytes);

    uint32_t serial_;
    std::unique_ptr<quorv_monitor::Monitor> monitor_;
    DeviceInfo device_info_;
    ProgressCallback progress_;
    uint32_t alt_serial_;
};

/// Releases the unit's monitor and finds the unit again after a reset or a
/// display change: 30 attempts, 1 s apart, the first 1 s after the start,
/// switching a cloned desktop to "extend" before each. Each attempt tries
/// every monitor with the serial, the last listed first, and takes the one
/// whose Tava id is this unit's; the others are other units and are
/// released. `CommunicationError` when the unit is not back by then.
[[nodiscard]] std::expected<DdcDevice, TavaDeviceError> reacquire_ddc_device(DdcDevice device);

}  // namespace tava::device::ddc
