// The USB-C transport: the process-wide HID library object, listing and
// opening units, reopening after a reset, the commands, EDID pages and the
// factory slots.

#include "tava/device/usbc/mod.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/clock.hpp"
#include "common/debug.hpp"
#include "common/hex.hpp"
#include "common/utf.hpp"
#include "edid/edid.hpp"
#include "platform/hid.hpp"
#include "quorv_logger/log.hpp"
#include "tava/device/factory_slot.hpp"

namespace tava::device::usbc {

namespace hid = platform::hid;

namespace {

constexpr std::string_view kLogTarget = "tava::device::usbc";

constexpr int kReopenAttempts = 30;
constexpr auto kReopenPause = std::chrono::seconds{1};
constexpr size_t kMaxSlotPayload = 61;
constexpr uint8_t kMaxSlot = 3;

// ---- text conversions ---------------------------------------------------------

// The HID library's wide strings as UTF-8 (UTF-16 where wchar_t has 16 bits,
// UTF-32 where it has 32); code points that are not valid become U+FFFD.
std::string narrow(std::wstring_view text) {
    if constexpr (sizeof(wchar_t) == 2) {
        std::u16string u(text.begin(), text.end());
        return common::utf16_to_utf8(u);
    } else {
        std::string out;
        for (wchar_t w : text) {
            auto c = static_cast<char32_t>(w);
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
                c = 0xFFFD;
            }
            common::append_utf8(out, c);
        }
        return out;
    }
}

std::wstring widen(std::string_view utf8) {
    std::u16string u = common::utf8_to_utf16(utf8);
    if constexpr (sizeof(wchar_t) == 2) {
        return std::wstring(u.begin(), u.end());
    } else {
        std::wstring out;
        for (size_t i = 0; i < u.size(); ++i) {
            char32_t c = u[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
                u[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
                ++i;
            }
            out += static_cast<wchar_t>(c);
        }
        return out;
    }
}

std::optional<std::string> narrow_opt(const std::optional<std::wstring>& text) {
    if (!text) {
        return std::nullopt;
    }
    return narrow(*text);
}

HidError error_of(const wchar_t* text) {
    if (text == nullptr) {
        return HidError::from_text(std::nullopt);
    }
    return HidError::from_text(narrow(text));
}

/// The HID library's last error outside any device (open, enumeration).
HidError library_error() {
    return error_of(hid::hid_error(nullptr));
}

HidDeviceRecord record_of(const hid::hid_device_info& d) {
    HidDeviceRecord r;
    r.path = d.path;
    r.vendor_id = d.vendor_id;
    r.product_id = d.product_id;
    r.serial_number = narrow_opt(d.serial_number);
    r.release_number = d.release_number;
    r.manufacturer_string = narrow_opt(d.manufacturer_string);
    r.product_string = narrow_opt(d.product_string);
    r.usage_page = d.usage_page;
    r.usage = d.usage;
    r.interface_number = d.interface_number;
    return r;
}

TavaDeviceError usbc_hid_error(HidError e) {
    return TavaDeviceError::usbc_error(UsbcDeviceError::hid_error(std::move(e)));
}

// ---- the HID library object ---------------------------------------------------

/// The process-wide HID library object: made on first use (hid_init and a
/// first listing of every HID device), never released. Its mutex orders
/// every refresh of the list and every open.
struct HidLibrary {
    std::mutex mutex;
    bool created = false;
    std::vector<HidDeviceRecord> devices;

    /// Lists every HID device anew. An empty listing is an empty list.
    void refresh() {
        devices.clear();
        hid::hid_device_info* list = hid::hid_enumerate(0, 0);
        for (auto* d = list; d != nullptr; d = d->next) {
            devices.push_back(record_of(*d));
        }
        hid::hid_free_enumeration(list);
    }
};

HidLibrary& library() {
    static auto* lib = new HidLibrary();  // lives to the end of the process
    return *lib;
}

/// Locks the HID library object, creating it first when this is its first
/// use. `created` stays false when the library could not be initialised;
/// the next use tries again.
std::unique_lock<std::mutex> acquire_library() {
    HidLibrary& lib = library();
    std::unique_lock lock(lib.mutex);
    if (!lib.created) {
        if (hid::hid_init() != 0) {
            LOG_ERROR("Failed to initialise the HID library: {}",
                      common::debug_string(library_error()));
            return lock;
        }
        lib.created = true;
        lib.refresh();
    }
    return lock;
}

bool has_serial(const HidDeviceRecord& record) {
    return record.serial_number && !record.serial_number->empty();
}

/// The same interface of a unit: its number, usage page and usage.
bool same_interface(const HidDeviceRecord& a, const HidDeviceRecord& b) {
    return a.interface_number == b.interface_number && a.usage_page == b.usage_page &&
           a.usage == b.usage;
}

/// Where the unit of `record` may be listed now, other than at its own
/// path: the listed interfaces of its vendor id with its serial number (any
/// of them for a unit without one, which only its Tava id tells apart), the
/// same interface first, in listing order. `own_listed`, when given, tells
/// whether its own path is still listed.
std::vector<HidDeviceRecord> elsewhere(const HidDeviceRecord& record, bool* own_listed = nullptr) {
    auto lock = acquire_library();
    HidLibrary& lib = library();
    if (!lib.created) {
        return {};
    }
    lib.refresh();
    std::vector<HidDeviceRecord> same;
    std::vector<HidDeviceRecord> other;
    for (const auto& d : lib.devices) {
        if (d.path == record.path) {
            if (own_listed != nullptr) {
                *own_listed = true;
            }
            continue;
        }
        if (d.vendor_id != record.vendor_id ||
            (has_serial(record) && d.serial_number != record.serial_number)) {
            continue;
        }
        (same_interface(d, record) ? same : other).push_back(d);
    }
    same.insert(same.end(), other.begin(), other.end());
    return same;
}

}  // namespace

void relocate(DeviceCandidate::Hid& candidate) {
    HidDeviceRecord& record = candidate.device;
    bool own_listed = false;
    auto found = elsewhere(record, &own_listed);
    if (own_listed) {
        return;
    }
    // A unit without a serial number comes back without one, on the
    // interface it was listed with; no identity was read to tell it from
    // another such unit, so the first listed is taken for it.
    auto it = std::find_if(found.begin(), found.end(), [&](const HidDeviceRecord& d) {
        return has_serial(record) || (!has_serial(d) && same_interface(d, record));
    });
    if (it == found.end()) {
        return;
    }
    LOG_DEBUG("Device path changed: {} -> {}", record.path, it->path);
    record = std::move(*it);
}

namespace {

/// Opens the unit whose Tava id is `tava_id` and whose record was `record`:
/// at its own path, else wherever else it may be listed now (`elsewhere`).
/// A unit with another id is closed again. When none is the unit, the error
/// is the fault this try met: that of the first listed interface that could
/// not be opened or read (its own path only while it is listed), else
/// `CommunicationError` when only other units answered, else that of its
/// own path (nothing of it is listed).
[[nodiscard]] std::expected<UsbcDevice, TavaDeviceError> open_identified(
    const HidDeviceRecord& record, const ProgressCallback& progress, unsigned __int128 tava_id) {
    std::optional<TavaDeviceError> own_error;
    std::optional<TavaDeviceError> listed_error;
    bool another_answered = false;
    // Opens `r`: the unit, or none with the fault noted in `error`.
    auto open_if_it = [&](const HidDeviceRecord& r,
                          std::optional<TavaDeviceError>& error) -> std::optional<UsbcDevice> {
        auto opened = UsbcDevice::open(DeviceCandidate::Hid{r, progress});
        if (!opened) {
            error = error.value_or(std::move(opened.error().error));
            return std::nullopt;
        }
        if (opened->device_info().tava_id != tava_id) {
            LOG_DEBUG("Another Tava at {}: tava_id {}", r.path,
                      common::hex_prefixed(opened->device_info().tava_id, 16));
            another_answered = true;
            return std::nullopt;
        }
        return std::move(*opened);
    };
    if (auto found = open_if_it(record, own_error)) {
        return std::move(*found);
    }
    bool own_listed = false;
    for (const auto& r : elsewhere(record, &own_listed)) {
        if (auto found = open_if_it(r, listed_error)) {
            LOG_DEBUG("Device path changed: {} -> {}", record.path, r.path);
            return std::move(*found);
        }
    }
    if (own_error && own_listed) {
        return std::unexpected(std::move(*own_error));
    }
    if (listed_error) {
        return std::unexpected(std::move(*listed_error));
    }
    if (another_answered) {
        return std::unexpected(TavaDeviceError(TavaDeviceError::CommunicationError{}));
    }
    return std::unexpected(std::move(*own_error));
}

}  // namespace

// ---- reports ------------------------------------------------------------------

namespace report {

namespace {
Command command(uint8_t code, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0) {
    return Command{0xE1, code, a, b, c, d, 0, 0};
}
uint8_t lo(uint16_t v) {
    return static_cast<uint8_t>(v & 0xFF);
}
uint8_t hi(uint16_t v) {
    return static_cast<uint8_t>(v >> 8);
}
}  // namespace

Command reset() {
    return command(0x01, 0x52);
}

Command flash_mode(bool on) {
    return command(0x02, on ? 0x50 : 0x00);
}

Command select_row(uint16_t row) {
    return command(0x03, lo(row), hi(row));
}

Command display_mode(DisplayMode mode) {
    uint8_t letter = 0x41;  // "A"
    switch (mode) {
        case DisplayMode::Disable:
            letter = 0x42;
            break;  // "B"
        case DisplayMode::Enable:
            letter = 0x41;
            break;  // "A"
        case DisplayMode::Reattach:
            letter = 0x52;
            break;  // "R"
    }
    return command(0x07, letter);
}

Command led(LedMode mode) {
    switch (mode) {
        case LedMode::On:
            return command(0x08, 0x01, 0xFF, 0x00, 0x01);
        case LedMode::Flash:
            return command(0x08, 0x01, 0x14, 0x00, 0x0A);
        case LedMode::Off:
            break;
    }
    return command(0x08);
}

Command select_slot(uint8_t slot) {
    return command(0x0A, slot);
}

std::vector<uint8_t> row_data(uint16_t row, std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out(4 + bytes.size());
    out[0] = 0xE2;
    out[1] = 0x46;
    out[2] = lo(row);
    out[3] = hi(row);
    std::copy(bytes.begin(), bytes.end(), out.begin() + 4);
    return out;
}

std::array<uint8_t, kDeviceInfoSize> device_info_request() {
    std::array<uint8_t, kDeviceInfoSize> out{};
    out[0] = 0xE0;
    return out;
}

std::array<uint8_t, kEdidPageSize> edid_page(uint16_t page, std::span<const uint8_t, 128> bytes) {
    std::array<uint8_t, kEdidPageSize> out{0xE5, 0x45, lo(page), hi(page)};
    std::copy(bytes.begin(), bytes.end(), out.begin() + 4);
    return out;
}

std::array<uint8_t, kSlotSize> slot_write(uint8_t slot, std::span<const uint8_t> payload) {
    std::array<uint8_t, kSlotSize> out{0xE8, 0x44, slot, 0x00};
    size_t n = std::min(payload.size(), kMaxSlotPayload);
    out[4] = static_cast<uint8_t>(n);
    out[5] = 0xFF;
    std::copy_n(payload.begin(), n, out.begin() + 6);
    out[6 + n] = 0xFF;
    return out;
}

std::array<uint8_t, kSlotSize> slot_read_request() {
    std::array<uint8_t, kSlotSize> out{};
    out[0] = 0xE9;
    out[1] = 0x64;
    return out;
}

}  // namespace report

// ---- listing ------------------------------------------------------------------

std::vector<DeviceCandidate> enumerate_usbc_devices() {
    LOG_TRACE("Checking available USBC devices");
    auto lock = acquire_library();
    LOG_TRACE("acquired hidapi, querying");
    HidLibrary& lib = library();
    std::vector<DeviceCandidate> out;
    if (!lib.created) {
        return out;
    }
    lib.refresh();
    for (const auto& d : lib.devices) {
        if (d.vendor_id == kVendorId) {
            out.push_back(DeviceCandidate::hid(d));
        }
    }
    return out;
}

// ---- handle -------------------------------------------------------------------

HidHandle& HidHandle::operator=(HidHandle&& o) noexcept {
    if (this != &o) {
        reset();
        dev_ = o.dev_;
        o.dev_ = nullptr;
    }
    return *this;
}

void HidHandle::reset() {
    if (dev_ != nullptr) {
        hid::hid_close(dev_);
        dev_ = nullptr;
    }
}

// ---- opening ------------------------------------------------------------------

std::expected<UsbcDevice, UsbcOpenError> UsbcDevice::open(DeviceCandidate::Hid candidate) {
    LOG_TRACE("opening device");
    auto lock = acquire_library();
    auto fail = [&](TavaDeviceError e) {
        return std::unexpected(UsbcOpenError{std::move(candidate), std::move(e)});
    };
    if (!library().created) {
        return fail(usbc_hid_error(library_error()));
    }

    const HidDeviceRecord& rec = candidate.device;
    hid::hid_device* raw = nullptr;
    if (!rec.path.empty()) {
        raw = hid::hid_open_path(rec.path.c_str());
    } else {
        std::optional<std::wstring> serial;
        if (rec.serial_number) {
            serial = widen(*rec.serial_number);
        }
        raw = hid::hid_open(rec.vendor_id, rec.product_id, serial ? serial->c_str() : nullptr);
    }
    if (raw == nullptr) {
        return fail(usbc_hid_error(library_error()));
    }
    HidHandle handle(raw);

    LOG_TRACE("fetch_device_info");
    auto buffer = report::device_info_request();
    int count = hid::hid_get_feature_report(handle.get(), buffer.data(), buffer.size());
    if (count < 0) {
        HidError e = error_of(hid::hid_error(handle.get()));
        handle.reset();
        return fail(usbc_hid_error(std::move(e)));
    }
    // Only the bytes the unit sent are read: a short reply cannot give a
    // record of made-up numbers.
    size_t received = std::min(static_cast<size_t>(count), buffer.size());
    auto info = DeviceInfo::from_usbc_bytes(std::span<const uint8_t>(buffer).first(received));
    if (!info) {
        LOG_ERROR("Error converting device info: {}", info.error().message());
        handle.reset();
        return fail(TavaDeviceError::usbc_error(UsbcDeviceError::FailedToReadDeviceInfo{}));
    }
    return UsbcDevice(candidate.device, std::move(handle), *info, std::move(candidate.progress));
}

std::expected<UsbcDevice, TavaDeviceError> UsbcDevice::reopen() && {
    const HidDeviceRecord record = std::move(record_);
    const ProgressCallback progress = std::move(progress_);
    // Another unit may share the serial number: only this unit's id counts.
    const unsigned __int128 tava_id = info_.tava_id;
    handle_.reset();
    common::sleep_for(kReopenPause);
    std::optional<TavaDeviceError> last;
    for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
        auto opened = open_identified(record, progress, tava_id);
        if (opened) {
            return std::move(*opened);
        }
        LOG_WARN("Try {}: Timeout waiting for device reset: {}", attempt,
                 common::debug_string(opened.error()));
        last = std::move(opened.error());
        if (attempt + 1 < kReopenAttempts) {
            common::sleep_for(kReopenPause);
        }
    }
    LOG_ERROR("Retry threshold exceeded during reopening of Tava USB-C, last error: {}",
              last->message());
    return std::unexpected(TavaDeviceError(TavaDeviceError::CommunicationError{}));
}

// ---- commands -----------------------------------------------------------------

HidError UsbcDevice::last_error() const {
    return error_of(hid::hid_error(handle_.get()));
}

std::expected<size_t, HidError> UsbcDevice::hid_write(std::span<const uint8_t> report) {
    int n = hid::hid_write(handle_.get(), report.data(), report.size());
    if (n < 0) {
        return std::unexpected(last_error());
    }
    return static_cast<size_t>(n);
}

std::expected<void, HidError> UsbcDevice::write_command(std::span<const uint8_t> report) {
    auto n = hid_write(report);
    if (!n) {
        return std::unexpected(std::move(n.error()));
    }
    return {};
}

std::expected<UsbcDevice, TavaDeviceError> UsbcDevice::sw_reset() && {
    LOG_INFO("Resetting device");
    auto written = write_command(report::reset());
    if (!written) {
        handle_.reset();
        return std::unexpected(usbc_hid_error(std::move(written.error())));
    }
    return std::move(*this).reopen();
}

std::expected<UsbcDevice, TavaDeviceError> UsbcDevice::set_display(DisplayMode mode) && {
    auto written = write_command(report::display_mode(mode));
    if (!written) {
        LOG_ERROR("Error setting display: {}", common::debug_string(written.error()));
    } else {
        LOG_INFO("Successfully set display");
    }
    auto reopened = std::move(*this).reopen();
    if (!written) {
        return std::unexpected(usbc_hid_error(std::move(written.error())));
    }
    return reopened;
}

// ---- EDID ---------------------------------------------------------------------

std::expected<void, TavaDeviceError> UsbcDevice::write_edid_pages(std::span<const uint8_t> edid) {
    if (edid.size() != 128 && edid.size() != 256) {
        return std::unexpected(TavaDeviceError::usbc_error(UsbcDeviceError::InvalidEDID{}));
    }
    const uint16_t pages = static_cast<uint16_t>(edid.size() / 128);
    for (uint16_t page = 0; page < pages; ++page) {
        LOG_TRACE("Writing page {}", page);
        auto rep = report::edid_page(page, edid.subspan(size_t{page} * 128).first<128>());
        int n = hid::hid_send_feature_report(handle_.get(), rep.data(), rep.size());
        if (n < 0 || static_cast<size_t>(n) != rep.size()) {
            return std::unexpected(TavaDeviceError(TavaDeviceError::CommunicationError{}));
        }
    }
    return {};
}

std::expected<void, TavaDeviceError> UsbcDevice::write_edid(const SimpleScreen& screen,
                                                            uint32_t serial,
                                                            uint16_t product_code) {
    auto e = edid::EDID::new_default();
    e.set_name("Tava USBC");
    e.set_vendor_info(edid::VendorInfo{"KVR", product_code, serial, 0, 2019});
    e.set_preferred_timing(screen.width_px, screen.height_px, screen.width_mm, screen.height_mm,
                           static_cast<double>(screen.refresh_hz));
    return write_edid_pages(e.raw_bytes());
}

// ---- factory slots ------------------------------------------------------------

std::expected<void, TavaDeviceError> UsbcDevice::set_factory_slot(
    FactorySlot slot_kind, std::span<const uint8_t> payload) {
    const auto slot = static_cast<uint8_t>(slot_kind);
    if (slot > kMaxSlot) {
        return std::unexpected(TavaDeviceError::usbc_error(UsbcDeviceError::ValueOutOfRange{}));
    }
    if (payload.size() > kMaxSlotPayload) {
        fmt::print("Data too large for factory slot: {} > {}\n", payload.size(), kMaxSlotPayload);
        std::fflush(stdout);
        return std::unexpected(TavaDeviceError(TavaDeviceError::DataTooLarge{}));
    }
    auto rep = report::slot_write(slot, payload);
    if (hid::hid_send_feature_report(handle_.get(), rep.data(), rep.size()) < 0) {
        return std::unexpected(usbc_hid_error(last_error()));
    }
    return {};
}

std::expected<FirmwareVersion, TavaDeviceError> UsbcDevice::firmware_version() const {
    LOG_TRACE("firmware_version");
    switch (info_.active_image) {
        case ActiveImage::Image1:
            return info_.fw_versions[0];
        case ActiveImage::Image2:
            return info_.fw_versions[1];
        default:
            return std::unexpected(TavaDeviceError::CommunicationError{});
    }
}

std::expected<std::vector<uint8_t>, TavaDeviceError> UsbcDevice::factory_slot(
    FactorySlot slot_kind) {
    const auto slot = static_cast<uint8_t>(slot_kind);
    if (slot > kMaxSlot) {
        return std::unexpected(TavaDeviceError::usbc_error(UsbcDeviceError::ValueOutOfRange{}));
    }
    if (auto w = write_command(report::select_slot(slot)); !w) {
        return std::unexpected(usbc_hid_error(std::move(w.error())));
    }
    LOG_TRACE("Factory read slot {} ({}) set", name(slot_kind), slot);

    auto buffer = report::slot_read_request();
    int count = hid::hid_get_feature_report(handle_.get(), buffer.data(), buffer.size());
    if (count < 0) {
        return std::unexpected(usbc_hid_error(last_error()));
    }
    // Some HID library builds count one byte more than the report holds, so
    // a whole 68-byte reply may be counted 69: the reply's length is the
    // count less one, and only a reply longer than the report is refused.
    // The record lies in bytes 4 up to the count, within the report.
    const auto count_given = static_cast<size_t>(count);
    const size_t length = count_given == 0 ? 0 : count_given - 1;
    if (length > report::kSlotSize) {
        LOG_ERROR("Data length too long. Length is {} but expected {}. buffer: {}", length,
                  report::kSlotSize, common::debug_string(buffer));
        return std::unexpected(TavaDeviceError(TavaDeviceError::DataInvalid{}));
    }
    if (count_given < 4) {
        LOG_ERROR("Data length too short. Length is {} but expected at least {}. buffer: {}",
                  count_given, 4, common::debug_string(buffer));
        return std::unexpected(TavaDeviceError(TavaDeviceError::DataInvalid{}));
    }
    const size_t end = std::min(count_given, report::kSlotSize);
    auto record = std::span<const uint8_t>(buffer).subspan(4, end - 4);
    auto payload = factory_slot::parse_factory_slot(record, false);
    if (!payload) {
        LOG_ERROR("Error processing factory slot data: {}", common::debug_string(payload.error()));
        return std::unexpected(TavaDeviceError(TavaDeviceError::DataNotFound{}));
    }
    return std::vector<uint8_t>(payload->begin(), payload->end());
}

}  // namespace tava::device::usbc
