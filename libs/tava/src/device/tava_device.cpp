/*
 * Opens a Tava unit over whichever transport its candidate names and answers identity queries the
 * same way for both. `open` opens a HID candidate as a USB-C device and any other candidate as a
 * DDC monitor device. On failure it hands the candidate back inside the error. Later queries pass
 * straight to a DDC device; a USB-C device answers from its cached device info.
 */
#include "tava/device/tava_device.hpp"

#include "quorv_logger/log.hpp"

namespace tava::device {

std::expected<TavaDevice, TavaOpenError> TavaDevice::open(DeviceCandidate candidate) {
    if (auto* hid = candidate.as_hid()) {
        auto opened = usbc::UsbcDevice::open(std::move(*hid));
        if (!opened) {
            // The failed candidate is wrapped back into a `DeviceCandidate`, so the caller gets it
            // again along with the transport's error.
            return std::unexpected(
                TavaOpenError{DeviceCandidate(std::move(opened.error().candidate)),
                              std::move(opened.error().error)});
        }
        return TavaDevice(std::move(*opened));
    }
    // Any candidate that is not HID is taken to be a monitor and opened over DDC.
    auto opened = ddc::DdcDevice::open(std::move(*candidate.as_monitor()));
    if (!opened) {
        return std::unexpected(TavaOpenError{DeviceCandidate(std::move(opened.error().candidate)),
                                             std::move(opened.error().error)});
    }
    return TavaDevice(std::move(*opened));
}

UnitType TavaDevice::unit_type() const {
    // Any kind other than `Usbc` is reported as an HDMI unit.
    return kind() == Kind::Usbc ? UnitType::Usbc : UnitType::Hdmi;
}

std::expected<FirmwareVersion, TavaDeviceError> TavaDevice::firmware_version() const {
    if (const auto* ddc = as_ddc()) {
        return ddc->firmware_version();
    }
    constexpr std::string_view kLogTarget = "tava::device::usbc";
    LOG_TRACE("firmware_version");
    // The USB-C version comes from the cached device info rather than from a new request.
    const auto& info = as_usbc()->device_info();
    // The running image picks the slot: Image1 reads `fw_versions[0]` and Image2 reads
    // `fw_versions[1]`. Any other image has no application version and is reported as a
    // communication error.
    switch (info.active_image) {
        case ActiveImage::Image1:
            return info.fw_versions[0];
        case ActiveImage::Image2:
            return info.fw_versions[1];
        default:
            return std::unexpected(TavaDeviceError::CommunicationError{});
    }
}

DeviceInfo TavaDevice::device_info() const {
    if (const auto* ddc = as_ddc()) {
        return ddc->device_info();
    }
    return as_usbc()->device_info();
}

}  // namespace tava::device
