// Writing firmware to a USB-C unit: the flash layout, one row at a time, and
// the whole update from a raw flash image file.

#include "tava/device/usbc/flash.hpp"

#include <chrono>
#include <vector>

#include "common/clock.hpp"
#include "common/debug.hpp"
#include "common/file.hpp"
#include "platform/hid.hpp"
#include "quorv_logger/log.hpp"
#include "tava/device/usbc/mod.hpp"

namespace tava::device::usbc {

namespace flash {

std::optional<RowPlan> row_plan(ActiveImage running) {
    switch (running) {
        case ActiveImage::Image1:
            return RowPlan{512, 1017, 1022};
        case ActiveImage::Image2:
            return RowPlan{48, 510, 1023};
        default:
            return std::nullopt;
    }
}

}  // namespace flash

namespace {

constexpr std::string_view kLogTarget = "tava::device::usbc";
constexpr std::string_view kFlashTarget = "tava::device::usbc::flash";

}  // namespace

std::expected<void, HidError> UsbcDevice::write_row(uint16_t row, std::span<const uint8_t> bytes,
                                                    size_t count) {
    // Flash mode on and the row's selection must both have reached the unit:
    // without them it does not store the row, and an update that went on
    // would report rows as written that are not.
    if (auto r = write_command(report::flash_mode(true)); !r) {
        LOG_ERROR("Error setting flash mode: {}", common::debug_string(r.error()));
        return r;
    }
    if (auto r = write_command(report::select_row(row)); !r) {
        LOG_ERROR("Error setting flash row: {}", common::debug_string(r.error()));
        return r;
    }
    // A row the unit took only in part is not stored: the row failed.
    auto data = report::row_data(row, bytes.first(std::min(count, bytes.size())));
    auto sent = hid_write(data);
    if (!sent) {
        return std::unexpected(std::move(sent.error()));
    }
    if (*sent < data.size()) {
        return std::unexpected(HidError::partial_write(*sent, data.size()));
    }
    if (auto r = write_command(report::flash_mode(false)); !r) {
        LOG_ERROR("Error setting flash mode: {}", common::debug_string(r.error()));
    }
    return {};
}

std::expected<void, TavaDeviceError> UsbcDevice::firmware_update(
    const std::filesystem::path& path) {
    LOG_TRACE("firmware_update");
    auto plan = flash::row_plan(info_.active_image);
    if (!plan) {
        return std::unexpected(TavaDeviceError(TavaDeviceError::FirmwareUpdateError{}));
    }

    // The whole file is checked before the first report: a file larger than
    // the flash is not a raw flash image (and is refused by its size,
    // unread), and one that ends before the last row to write cannot supply
    // it. Only a regular file is read; a pipe is never waited on.
    auto read = common::read_regular_file(path, flash::kTotalSize);
    if (!read) {
        if (read.error().stage == common::ReadStage::TooLarge) {
            LOG_ERROR("Firmware file is larger than the flash: more than {} bytes",
                      flash::kTotalSize);
            return std::unexpected(TavaDeviceError(TavaDeviceError::FirmwareUpdateError{}));
        }
        return std::unexpected(TavaDeviceError::packet_error(std::move(read.error().error)));
    }
    std::vector<uint8_t> fw = std::move(*read);
    fw.reserve(flash::kTotalSize);
    if (fw.size() < plan->bytes_needed()) {
        LOG_ERROR("Firmware file too short: {} bytes, the rows to write need {} bytes", fw.size(),
                  plan->bytes_needed());
        return std::unexpected(TavaDeviceError(TavaDeviceError::FirmwareUpdateError{}));
    }

    constexpr size_t row_size = flash::kRowSize;
    QLOG(quorv_logger::Level::Trace, kFlashTarget, "total size: {} bytes", flash::kTotalSize);
    LOG_TRACE("fw vector length: {}", fw.size());
    LOG_TRACE("fw vector capacity: {}", fw.capacity());
    LOG_TRACE("write_fw");
    LOG_TRACE("fw length: {}", fw.size());
    LOG_TRACE("fw capacity: {}", fw.capacity());
    LOG_TRACE("row_size: {}", row_size);
    LOG_TRACE("starting row: {} => byte: {}", plan->first_row, plan->first_row * row_size);
    LOG_TRACE("ending row: {} => byte: {}", plan->end_row, plan->end_row * row_size);
    LOG_TRACE("meta row: {} => byte: {}", plan->meta_row, plan->meta_row * row_size);

    const uint16_t rows = plan->row_count();
    LOG_INFO("Starting firmware update");
    LOG_DEBUG("Number of rows to write: {}", rows);
    const auto start = common::now();

    auto file_row = [&](uint16_t r) {
        return std::span<const uint8_t>(fw).subspan(size_t{r} * row_size, row_size);
    };
    for (uint16_t i = 0; i < rows; ++i) {
        const auto r = static_cast<uint16_t>(plan->first_row + i);
        if (auto w = write_row(r, file_row(r), row_size); !w) {
            return std::unexpected(
                TavaDeviceError::usbc_error(UsbcDeviceError::hid_error(std::move(w.error()))));
        }
        progress_(static_cast<float>(i) / static_cast<float>(rows) * 100.0F);
    }

    auto meta = file_row(plan->meta_row);
    LOG_TRACE("meta data row: {}", common::debug_string(meta));
    if (auto w = write_row(plan->meta_row, meta, row_size); !w) {
        return std::unexpected(
            TavaDeviceError::usbc_error(UsbcDeviceError::hid_error(std::move(w.error()))));
    }
    progress_(100.0F);

    const auto took = std::chrono::duration_cast<std::chrono::seconds>(common::now() - start);
    LOG_INFO("Firmware update took {} seconds", took.count());
    return {};
}

}  // namespace tava::device::usbc
