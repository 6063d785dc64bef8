/*
 * Drives a Tava unit over DDC/CI. It picks Tava monitors out of a monitor listing, opens one by
 * serial (and, when reopening, by its Tava id), and carries out the unit's operations as VCP
 * writes and reads through the tavavcp helpers. Each operation gets the monitor's control through
 * `control()`, which fails once the monitor has been released. The operations after which the unit
 * is reopened (display mode, reset) consume the device and pass it to `reacquire_ddc_device`. That
 * function releases the device, restores an extended topology if the displays came back cloned,
 * and reopens the same unit by serial and id. `firmware_update` lays both images into a
 * flash-shaped buffer, erases the alternate area and writes it page by page, reporting progress
 * through the stored callback.
 */
#include "tava/device/ddc/mod.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "common/clock.hpp"
#include "common/debug.hpp"
#include "common/hex.hpp"
#include "quorv_logger/log.hpp"
#include "quorv_monitor/windows/ccd.hpp"
#include "tava/device/ddc/tavavcp.hpp"
#include "tava/device/factory_slot.hpp"
#include "tava/firmware/firmware.hpp"

namespace tava::device::ddc {

namespace {

constexpr std::string_view kLogTarget = "tava::device::ddc";

using namespace std::chrono_literals;
namespace ccd = quorv_monitor::windows::ccd;
namespace vcp = tava::device::ddc::tavavcp;

// VCP codes of the unit's operations.
constexpr uint8_t kDisplayModeCode = 0xE2;
constexpr uint8_t kScreenModeCode = 0xE4;
constexpr uint8_t kFirmwarePageCode = 0xE5;
constexpr uint8_t kEraseCode = 0xE6;
constexpr uint8_t kResetCode = 0xE7;
constexpr uint8_t kSlotRecordCode = 0xE8;
constexpr uint8_t kSlotSelectCode = 0xE9;
constexpr uint8_t kSlotStoreCode = 0xEA;
constexpr uint8_t kSerialCode = 0xEB;
constexpr uint8_t kBlankPageCode = 0xEC;
constexpr uint8_t kProductNameCode = 0xEF;
constexpr uint8_t kProductIdCode = 0xF0;

/// The product name every screen setting sends.
constexpr std::string_view kProductName = "Tava Display";

/// No optimisation, allow changes, wait for the display event.
constexpr uint32_t kExtendFlags =
    ccd::kApplyNoOptimization | ccd::kApplyAllowChanges | ccd::kApplyWaitForEvent;

/// Flash that was never written reads as 0xFF; the image buffer is padded
/// with it up to the end of the last page written.
constexpr uint8_t kErasedByte = 0xFF;

// Appends the high byte first: 0x1234 becomes 0x12, 0x34.
void push_be16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Appends the four bytes from the most significant down: 0x01020304 becomes 01 02 03 04.
void push_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

std::vector<uint8_t> be32(uint32_t v) {
    std::vector<uint8_t> out;
    push_be32(out, v);
    return out;
}

/// A page that the unit only needs to leave erased: all 0x00 or all 0xFF.
bool is_blank_page(std::span<const uint8_t> page) {
    // Reads the first byte, so the page must not be empty. A page of 0x00 bytes ending in one 0xFF
    // fails the all-equal test and is written in full.
    const uint8_t first = page.front();
    return (first == 0x00 || first == 0xFF) &&
           std::all_of(page.begin(), page.end(), [first](uint8_t b) { return b == first; });
}

}  // namespace

// ---- the Tava monitor filter ---------------------------------------------------

bool is_tava_monitor_name(const quorv_monitor::Monitor& monitor) {
    // Matches the product name exactly against either known Tava name. A monitor with the Tava
    // vendor id but another name is not a candidate.
    if (monitor.product_name() == kTavaKelpName) {
        return true;
    }
    return monitor.product_name() == kTavaDisplayName;
}

std::vector<DeviceCandidate> tava_monitor_candidates(
    std::vector<std::unique_ptr<quorv_monitor::Monitor>> monitors) {
    std::vector<DeviceCandidate> candidates;
    // Filters by vendor id first, so only Tava-vendor monitors are logged, then by product name.
    // The listing is consumed and every monitor is released on return, so the candidates keep only
    // serials.
    for (const auto& monitor : monitors) {
        if (monitor->vendor_info().vendor_id != kTavaVendorId) {
            continue;
        }
        LOG_DEBUG("{}", monitor->summary());
        if (!is_tava_monitor_name(*monitor)) {
            continue;
        }
        const uint32_t serial = monitor->vendor_info().serial;
        const uint32_t alt_serial = monitor->vendor_info().serial;
        candidates.push_back(DeviceCandidate::monitor(serial, alt_serial));
    }
    return candidates;
}

// ---- opening ---------------------------------------------------------------------

namespace {

/// The "KVR" monitors whose serial is the candidate's serial or its
/// alternate serial, in listing order; every other monitor is released.
/// `LostMonitor` when the listing fails or none matches.
[[nodiscard]] std::expected<std::vector<std::unique_ptr<quorv_monitor::Monitor>>, TavaDeviceError>
matching_monitors(const DeviceCandidate::Monitor& candidate) {
    // The listing is asked for the Tava vendor only. A listing failure is reported as
    // `LostMonitor`, the same as an empty match, and its cause is only logged.
    auto listed = quorv_monitor::enum_monitors_with_vendor(std::string(kTavaVendorId));
    if (!listed) {
        LOG_ERROR("Error enumerating quorv monitors: {}", common::debug_string(listed.error()));
        return std::unexpected(TavaDeviceError::LostMonitor{});
    }
    for (const auto& monitor : *listed) {
        LOG_DEBUG("{}", monitor->summary());
    }
    LOG_INFO("Tava device serial: {} || {}", candidate.serial, candidate.alt_serial);

    std::vector<std::unique_ptr<quorv_monitor::Monitor>> matches;
    // Monitors are moved out in listing order, so `matches` keeps that order; the entries left
    // behind in the listing are null.
    for (auto& monitor : *listed) {
        const uint32_t serial = monitor->vendor_info().serial;
        if (serial == candidate.serial || serial == candidate.alt_serial) {
            matches.push_back(std::move(monitor));
        }
    }
    // Releases every monitor that did not match before returning.
    listed->clear();
    if (matches.empty()) {
        LOG_WARN("Lost monitor reference while attempting to open device");
        return std::unexpected(TavaDeviceError::LostMonitor{});
    }
    return matches;
}

}  // namespace

std::expected<DdcDevice, DdcOpenError> DdcDevice::open(DeviceCandidate::Monitor candidate) {
    auto matches = matching_monitors(candidate);
    if (!matches) {
        return std::unexpected(DdcOpenError{std::move(candidate), std::move(matches.error())});
    }
    // Takes the last matching monitor. The earlier matches are released by the clear before the
    // probe, so only one monitor is held while opening.
    auto found = std::move(matches->back());  // the last match wins
    matches->clear();
    return open_monitor(std::move(found), std::move(candidate));
}

std::expected<DdcDevice, DdcOpenError> DdcDevice::open_monitor(
    std::unique_ptr<quorv_monitor::Monitor> monitor, DeviceCandidate::Monitor candidate) {
    // Every failure here returns the candidate inside `DdcOpenError`, so a caller can retry
    // without losing the serials or the progress callback.
    auto* control = monitor->ddc_control();
    if (!control) {
        TavaDeviceError error = TavaDeviceError::probe_error(
            ::ddc::DdcError::other("The monitor has no DDC/CI control"));
        LOG_ERROR("{}", error.message());
        return std::unexpected(DdcOpenError{std::move(candidate), std::move(error)});
    }
    // A probe read that fails stops the open. The device info read after it must succeed and have
    // its exact size.
    if (auto probed = vcp::probe(*control); !probed) {
        LOG_ERROR("{}", probed.error().message());
        return std::unexpected(DdcOpenError{std::move(candidate), std::move(probed.error())});
    }
    auto info = vcp::fetch_device_info(*control);
    if (!info) {
        LOG_ERROR("{}", info.error().message());
        return std::unexpected(DdcOpenError{std::move(candidate), std::move(info.error())});
    }
    // The candidate's progress callback moves into the device, so after a successful open the
    // candidate no longer holds it.
    return DdcDevice(candidate.serial, std::move(monitor), *info, std::move(candidate.progress));
}

// Another unit may present the same serial, listed before or after this one
// (the listing follows the adapters, not the order the units came back in),
// so every match is tried. When none is the unit, the error is the fault
// this try met: that of the first monitor tried that could not be probed or
// read, else `CommunicationError` when only other units answered (and
// `LostMonitor` when no monitor has the serial).
std::expected<DdcDevice, DdcOpenError> DdcDevice::open_identified(
    DeviceCandidate::Monitor candidate, unsigned __int128 tava_id) {
    auto matches = matching_monitors(candidate);
    if (!matches) {
        return std::unexpected(DdcOpenError{std::move(candidate), std::move(matches.error())});
    }
    const uint32_t serial = candidate.serial;
    const uint32_t alt_serial = candidate.alt_serial;
    std::optional<TavaDeviceError> first_error;
    while (!matches->empty()) {
        // Tries from the back, so the first monitor tried is the same one `open` would take.
        auto monitor = std::move(matches->back());
        matches->pop_back();
        // The candidate is moved in and taken back from the error on failure, so one candidate
        // stays alive across tries.
        auto opened = open_monitor(std::move(monitor), std::move(candidate));
        if (!opened) {
            candidate = std::move(opened.error().candidate);
            // `value_or` keeps an error already stored, so later failures never replace the first.
            first_error = first_error.value_or(std::move(opened.error().error));
            continue;
        }
        // Only the 128-bit Tava id decides; a matching serial alone is not enough.
        if (opened->device_info_.tava_id == tava_id) {
            return std::move(*opened);
        }
        // Not this unit: released here.
        LOG_DEBUG("Found another Tava with the serial: tava_id {}",
                  common::hex_prefixed(opened->device_info_.tava_id, 32));
        // A successful open moved the progress callback into the device. The candidate is
        // therefore rebuilt from the device's callback and the saved serials before the device is
        // dropped at the end of this pass.
        candidate = DeviceCandidate::Monitor{std::move(opened->progress_), serial, alt_serial};
    }
    // No monitor failed: every one that answered was another unit.
    TavaDeviceError error = first_error ? std::move(*first_error)
                                        : TavaDeviceError(TavaDeviceError::CommunicationError{});
    return std::unexpected(DdcOpenError{std::move(candidate), std::move(error)});
}

[[nodiscard]] std::expected<DdcDevice, TavaDeviceError> reacquire_ddc_device(DdcDevice device) {
    // Copies the progress callback and serials out before the device is given up, since the reopen
    // needs them.
    DeviceCandidate::Monitor candidate{device.progress_, device.serial_, device.alt_serial_};
    // Another unit may present the same serial: only this unit's id counts.
    const unsigned __int128 tava_id = device.device_info_.tava_id;
    {
        // The scope destroys the device, releasing its monitor before the one-second wait and the
        // reopen.
        DdcDevice released = std::move(device);  // the monitor and the identity go here
    }

    common::sleep_for(1s);
    int tries = 0;
    while (true) {
        // A failure to read the display configuration is only logged; the open is still tried on
        // this pass.
        auto config = ccd::load_display_configuration(ccd::QueryType::DatabaseCurrent);
        if (!config) {
            LOG_ERROR("Error trying to set last extend: {}", config.error().message());
        } else if (config->is_cloned()) {
            ccd::apply_extend_topology(kExtendFlags);
            common::sleep_for(500ms);
        }

        // On failure the candidate is recovered from the error, so the next try keeps the
        // callback.
        auto opened = DdcDevice::open_identified(std::move(candidate), tava_id);
        if (opened) {
            return std::move(*opened);
        }
        LOG_WARN("Try {}: Timeout waiting for device reset: {}", tries,
                 common::debug_string(opened.error().error));
        candidate = std::move(opened.error().candidate);
        ++tries;
        // Gives up with `CommunicationError` after `kReacquireAttempts` failed opens, whatever the
        // last open's error was. Every failed try but the last waits one more second.
        if (tries >= kReacquireAttempts) {
            LOG_ERROR("Max retries exceeded, unable to re-acquire Tava with serials: {}, {}",
                      candidate.serial, candidate.alt_serial);
            return std::unexpected(TavaDeviceError::CommunicationError{});
        }
        common::sleep_for(1s);
    }
}

// ---- operations -------------------------------------------------------------------

std::expected<quorv_monitor::MonitorControl*, TavaDeviceError> DdcDevice::control() {
    // A device that has been moved from has a null `monitor_`, and this reports
    // `CommunicationError` instead of dereferencing it.
    auto* control = monitor_ ? monitor_->ddc_control() : nullptr;
    if (!control) {
        LOG_ERROR("The Tava monitor has no DDC/CI control");
        return std::unexpected(TavaDeviceError::CommunicationError{});
    }
    return control;
}

FirmwareVersion DdcDevice::firmware_version() const {
    LOG_TRACE("firmware_version");
    LOG_TRACE("active image: {}", device_info_.active_image);
    // Uses index 1 only for image 2; image 1 and any other value read the first entry.
    const size_t select = device_info_.active_image == ActiveImage::Image2 ? 1 : 0;
    LOG_TRACE("fw_select: {}", select);
    return device_info_.fw_versions[select];
}

std::expected<DdcDevice, TavaDeviceError> DdcDevice::set_display(DisplayMode mode) && {
    LOG_TRACE("set_display");
    // The mode goes in the high byte and 0x64 in the low byte: mode 2 gives 0x0264.
    const auto value = static_cast<uint16_t>(static_cast<uint16_t>(mode) << 8 | 0x64);
    auto control = this->control();
    auto written = control ? vcp::set_vcp_single_packet(**control, kDisplayModeCode, value)
                           : std::expected<void, TavaDeviceError>(std::unexpected(control.error()));
    // On a failed write the device is released here and only the error is returned, so the caller
    // loses the device either way. On success it is reopened.
    if (!written) {
        DdcDevice released = std::move(*this);
        return std::unexpected(written.error());
    }
    return reacquire_ddc_device(std::move(*this));
}

std::expected<void, TavaDeviceError> DdcDevice::set_simple_screen(const SimpleScreen& screen,
                                                                  uint32_t serial,
                                                                  uint32_t product_id) {
    LOG_TRACE("set_simple_screen");
    auto control = this->control();
    if (!control) {
        return std::unexpected(control.error());
    }
    std::vector<uint8_t> mode;
    // The five values, as big-endian 16-bit words, make a 10-byte record: a width of 0x0120 mm
    // starts it with 0x01, 0x20.
    for (uint16_t v : {screen.width_mm, screen.height_mm, screen.width_px, screen.height_px,
                       screen.refresh_hz}) {
        push_be16(mode, v);
    }
    // Each later write runs only after the earlier ones succeed. A failure returns at once and
    // leaves the earlier settings written on the unit.
    if (auto r = vcp::set_vcp_api_multi_packet(**control, kScreenModeCode, std::move(mode)); !r) {
        return r;
    }

    // A serial of zero skips the serial write and leaves `serial_` as it was.
    if (serial != 0) {
        LOG_TRACE("set_serial");
        LOG_TRACE("serial: {}", serial);
        if (auto r = vcp::set_vcp_api_multi_packet(**control, kSerialCode, be32(serial)); !r) {
            return r;
        }
        // Only a serial the unit took is the one its monitor will present.
        serial_ = serial;
    }

    LOG_TRACE("set_product_name");
    LOG_TRACE("name: {}", kProductName);
    LOG_TRACE("name.len(): {}", kProductName.size());
    if (auto r = vcp::set_vcp_api_multi_packet(
            **control, kProductNameCode,
            std::vector<uint8_t>(kProductName.begin(), kProductName.end()));
        !r) {
        return r;
    }

    LOG_TRACE("set_product_id");
    LOG_TRACE("pid: {}", product_id);
    return vcp::set_vcp_api_multi_packet(**control, kProductIdCode, be32(product_id));
}

std::expected<void, TavaDeviceError> DdcDevice::set_factory_slot(FactorySlot slot,
                                                                 std::span<const uint8_t> payload) {
    const auto number = static_cast<uint8_t>(slot);
    LOG_TRACE("set_factory_slot");
    LOG_TRACE("slot: {}", number);
    LOG_TRACE("slot as u16: {}", static_cast<uint16_t>(number));
    LOG_TRACE("data: {}", common::to_hex(payload));
    LOG_TRACE("data length: {}", payload.size());
    // The size check comes before any write, so an oversized payload leaves the unit's selected
    // slot unchanged.
    if (payload.size() > kMaxSlotPayload) {
        LOG_ERROR("Data too large for factory slot: {} > {}", payload.size(), kMaxSlotPayload);
        return std::unexpected(TavaDeviceError::DataTooLarge{});
    }
    auto control = this->control();
    if (!control) {
        return std::unexpected(control.error());
    }
    // The slot is selected first; the record write and the store both act on whichever slot is
    // selected.
    if (auto r = vcp::set_vcp_single_packet(**control, kSlotSelectCode, number); !r) {
        return r;
    }

    std::vector<uint8_t> record;
    record.reserve(payload.size() + 3);
    // The leading byte counts the whole record. A 5-byte payload gives a length byte of 8 and an
    // 8-byte record: length, 0xFF, five bytes, 0xFF.
    record.push_back(static_cast<uint8_t>(payload.size() + 3));
    record.push_back(0xFF);
    record.insert(record.end(), payload.begin(), payload.end());
    record.push_back(0xFF);
    LOG_TRACE("buffer: {}", common::to_hex(record));
    LOG_TRACE("buffer length: {}", record.size());
    if (auto r = vcp::set_vcp_api_multi_packet(**control, kSlotRecordCode, std::move(record)); !r) {
        return r;
    }

    LOG_DEBUG("Attempting to save factory slot cache for slot {}", number);
    if (auto r = vcp::set_vcp_single_packet(**control, kSlotStoreCode, 0); !r) {
        return r;
    }
    // Waits 400 ms after the store before returning, so no next command follows it sooner.
    common::sleep_for(400ms);
    return {};
}

std::expected<std::vector<uint8_t>, TavaDeviceError> DdcDevice::factory_slot(FactorySlot slot) {
    const auto number = static_cast<uint8_t>(slot);
    LOG_TRACE("factory_slot");
    LOG_TRACE("slot: {}", number);
    auto control = this->control();
    if (!control) {
        return std::unexpected(control.error());
    }
    if (auto r = vcp::set_vcp_single_packet(**control, kSlotSelectCode, number); !r) {
        return std::unexpected(r.error());
    }
    // Waits 25 ms after selecting the slot before the multi-packet read.
    common::sleep_for(25ms);

    auto bytes = vcp::get_vcp_api_multi_packet(**control, kSlotRecordCode);
    // Every read failure, including a checksum mismatch, becomes `CommunicationError` here; the
    // detail is only logged.
    if (!bytes) {
        LOG_WARN("Could not fetch vcp feature: {}", bytes.error().message());
        return std::unexpected(TavaDeviceError::CommunicationError{});
    }
    std::expected<std::vector<uint8_t>, TavaDeviceError> result;
    // A parse failure becomes `DataInvalid`. On success the result is a new vector built from the
    // parsed payload's bytes.
    auto payload = factory_slot::parse_factory_slot(*bytes, true);
    if (!payload) {
        LOG_ERROR("Error processing factory slot data: {}", common::debug_string(payload.error()));
        result = std::unexpected(TavaDeviceError::DataInvalid{});
        LOG_TRACE("factory data: {}", common::debug_string(result.error()));
    } else {
        result = std::vector<uint8_t>(payload->begin(), payload->end());
        LOG_TRACE("factory data: {}", common::to_hex(*result));
    }
    return result;
}

std::expected<DdcDevice, TavaDeviceError> DdcDevice::sw_reset() && {
    LOG_TRACE("sw_reset");
    // Failures to write the reset are only logged. The unit is reopened in every case, and the
    // reopen's outcome is the result.
    auto* control = monitor_ ? monitor_->ddc_control() : nullptr;
    if (!control) {
        LOG_WARN("Writing reset packet: {}", "The monitor has no DDC/CI control");
    } else if (auto r = control->set_vcp_feature(kResetCode, 1); !r) {
        LOG_WARN("Writing reset packet: {}", r.error().message());
    }
    return reacquire_ddc_device(std::move(*this));
}

// ---- firmware --------------------------------------------------------------------

std::expected<void, TavaDeviceError> DdcDevice::write_flash(uint16_t page,
                                                            std::span<const uint8_t> bytes) {
    LOG_TRACE("write_flash");
    LOG_TRACE("input length: {}", bytes.size());
    LOG_TRACE("page: {}", page);
    std::vector<uint8_t> packet;
    // The packet is the page number as a big-endian 16-bit word followed by the page's bytes: page
    // 0x0102 starts with 0x01, 0x02.
    packet.reserve(2 + bytes.size());
    push_be16(packet, page);
    packet.insert(packet.end(), bytes.begin(), bytes.end());
    LOG_TRACE("buffer: {}", common::debug_string(packet));
    LOG_TRACE("buffer.len(): {}", packet.size());

    auto control = this->control();
    if (!control) {
        return std::unexpected(control.error());
    }
    // A blank page sends only its page number under the blank-page code, not its bytes.
    if (is_blank_page(bytes)) {
        LOG_DEBUG("Page empty: {}; erase only", page);
        return vcp::set_vcp_single_packet(**control, kBlankPageCode, page);
    }
    return vcp::set_vcp_api_multi_packet(**control, kFirmwarePageCode, std::move(packet));
}

std::expected<std::array<uint32_t, 4>, TavaDeviceError> DdcDevice::firmware_update(
    const std::filesystem::path& path) {
    LOG_TRACE("firmware_update");
    LOG_TRACE("active_image");
    uint16_t first_page = 0;
    // The update always targets the image that is not running: with image 1 active it writes from
    // image 2's first page, and the other way round. An unknown active image stops before the file
    // is even loaded.
    switch (device_info_.active_image) {
        case ActiveImage::Image1:
            first_page = kImage2FirstPage;
            break;
        case ActiveImage::Image2:
            first_page = kImage1FirstPage;
            break;
        default:
            return std::unexpected(TavaDeviceError::FirmwareUpdateError{});
    }
    // `end_page` is exclusive: `kPagesWritten` pages are written starting at `first_page`.
    const size_t end_page = first_page + kPagesWritten;

    auto firmware = tava::firmware::load_firmware_file(path);
    if (!firmware) {
        LOG_ERROR("Error loading firmware file: {}", firmware.error().message());
        return std::unexpected(TavaDeviceError::FirmwareUpdateError{});
    }
    LOG_DEBUG("firmware is encrypted: {}", (*firmware)->is_encrypted());
    const auto version = (*firmware)->version();
    LOG_INFO("firmware version: [{}, {}, {}, {}]", version[0], version[1], version[2], version[3]);

    // Image 1 fills its area exactly, so that image 2 starts on the first
    // page of its own; image 2 must not run past its area. Anything else
    // would put bytes into the wrong pages, so it is refused before the
    // unit's alternate image is erased.
    auto image1 = (*firmware)->image1_bytes();
    auto image2 = (*firmware)->image2_bytes();
    if (image1.size() != kImageAreaBytes || image2.size() > kImageAreaBytes) {
        LOG_ERROR(
            "Firmware images do not fit the unit's flash: image 1 has {} bytes (expected {}), "
            "image 2 has {} bytes (at most {})",
            image1.size(), kImageAreaBytes, image2.size(), kImageAreaBytes);
        return std::unexpected(TavaDeviceError::FirmwareUpdateError{});
    }
    std::vector<uint8_t> buffer;
    buffer.reserve(kBootAreaBytes + 2 * kImageAreaBytes);
    // The buffer mirrors flash from page 0: the boot area as zeros, then image 1, then image 2,
    // then 0xFF to the end of image 2's area. A byte's buffer offset is therefore its flash
    // address.
    buffer.resize(kBootAreaBytes, 0x00);
    buffer.insert(buffer.end(), image1.begin(), image1.end());
    buffer.insert(buffer.end(), image2.begin(), image2.end());
    buffer.resize(kBootAreaBytes + 2 * kImageAreaBytes, kErasedByte);
    // The image copies are dropped once they are laid into the buffer.
    image1 = {};
    image2 = {};
    LOG_TRACE("write_vcp_fw");
    LOG_TRACE("fw length: {}", buffer.size());
    LOG_TRACE("fw capacity: {}", buffer.capacity());
    LOG_TRACE("Attempting to erase alternate image firmware");

    auto control = this->control();
    if (!control) {
        return std::unexpected(control.error());
    }
    // The erase comes only after the file has been loaded and its sizes checked, so a refused file
    // never erases the alternate image.
    if (auto r = vcp::set_vcp_single_packet(**control, kEraseCode, 1); !r) {
        return std::unexpected(std::move(r.error()));
    }

    LOG_INFO("Starting firmware update");
    LOG_DEBUG("Number of pages to write: {}", end_page - first_page);
    const auto start = common::now();
    for (size_t page = first_page, i = 0; page < end_page; ++page, ++i) {
        // Page p takes bytes p × kPageSize up to (p + 1) × kPageSize of the buffer, so the boot
        // area and the running image's pages are skipped by offset.
        auto bytes = std::span<const uint8_t>(buffer).subspan(page * kPageSize, kPageSize);
        // Stops at the first failed page and returns its error. Pages already written stay
        // written, and no further progress is reported.
        if (auto r = write_flash(static_cast<uint16_t>(page), bytes); !r) {
            return std::unexpected(std::move(r.error()));
        }
        // Progress counts the pages done before this one. With 1000 pages, index 499 reports 49.9,
        // so the loop never reaches 100; that is reported once after it.
        progress_(static_cast<float>(i) / static_cast<float>(kPagesWritten) * 100.0F);
    }
    progress_(100.0F);
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(common::now() - start);
    // Minutes are whole and truncated: 119 seconds are logged as 1.
    LOG_INFO("Firmware update took {} minutes", elapsed.count() / 60);

    // Frees the buffer and the loaded file, then waits a second before returning the file's
    // version.
    buffer = {};
    firmware->reset();
    common::sleep_for(1s);
    return version;
}

}  // namespace tava::device::ddc
