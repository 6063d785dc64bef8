// The Windows monitor: enumeration, EDID lookup in the registry, the DDC/CI
// control, and the monitor operations.

#include "quorv_monitor/windows/mod.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "ddc/display.hpp"
#include "platform/dxva2.hpp"
#include "platform/gdi.hpp"
#include "platform/registry.hpp"
#include "platform/scoped_handle.hpp"
#include "platform/setupapi.hpp"
#include "platform/shcore.hpp"
#include "quorv_logger/log.hpp"
#include "quorv_monitor/util/edid_util.hpp"
#include "quorv_monitor/windows/ccd.hpp"
#include "util/text.hpp"

namespace quorv_monitor::windows {

namespace {

// Builds the Windows monitor list from DXGI outputs, pairs each output with the GDI records whose
// adapter device name matches, and fills in DPI values, an EDID read from monitor device registry
// keys, and a DDC/CI handle. enum_monitors_windows fills each WindowsMonitor, then calls
// fetch_edid, which walks the present monitor-class devices and lets EdidChoice pick an EDID. It
// then calls enum_control, which reads the edid_bytes that fetch_edid left, so this order is
// required. Once every output is built, the desktop rectangles are shifted into normalized
// rectangles. The WindowsMonitor methods answer from these stored fields, except the
// source-position methods and is_connected, which ask the system on each call.
constexpr std::string_view kLogTarget = "quorv_monitor::windows";

using namespace platform;

std::string upper(std::string s) {
    // Casting through unsigned char keeps std::toupper defined for bytes above 0x7F, which would
    // otherwise be negative chars.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

/// The device instance id a monitor's device interface path names:
/// \\?\DISPLAY#GSM5B08#5&1a2b&0&UID4352#{guid} is DISPLAY\GSM5B08\5&1A2B&0&UID4352
/// (upper case, as instance ids compare).
std::string instance_id_of_interface_path(std::string path) {
    // Removes the four-character "\\?\" prefix only when the path starts with it.
    if (path.rfind("\\\\?\\", 0) == 0) {
        path.erase(0, 4);
    }
    // The trailing "#{...}" interface class segment is cut only when the last '#' is directly
    // followed by '{'. A path without that segment keeps its last part.
    if (auto last = path.rfind('#');
        last != std::string::npos && last + 1 < path.size() && path[last + 1] == '{') {
        path.erase(last);
    }
    // This step runs after the cut, so only the separators inside the instance id become
    // backslashes.
    std::replace(path.begin(), path.end(), '#', '\\');
    return upper(std::move(path));
}

std::string device_instance_id(HDEVINFO list, SP_DEVINFO_DATA& device) {
    // The buffer is zeroed and its length is taken with strnlen, so a result that fills all 512
    // bytes without a terminator is still bounded.
    char buffer[512] = {};
    if (!SetupDiGetDeviceInstanceIdA(list, &device, buffer, sizeof(buffer), nullptr)) {
        // A failed query yields an empty id, which the walk then compares against the target's
        // instance id.
        return {};
    }
    return upper(std::string(buffer, strnlen(buffer, sizeof(buffer))));
}

/// The size of a GUID as a device property holds it.
constexpr DWORD kGuidBytes = 16;

GUID guid_from_bytes(const BYTE* b) {
    GUID g{};
    // Data1 to Data3 are assembled little-endian from the property bytes. b[3] is widened to
    // uint32_t before the 24-bit shift so that a byte of 0x80 or above is not shifted into the
    // sign bit of an int.
    g.Data1 = static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24);
    g.Data2 = static_cast<uint16_t>(b[4] | b[5] << 8);
    g.Data3 = static_cast<uint16_t>(b[6] | b[7] << 8);
    std::memcpy(g.Data4, b + 8, 8);
    return g;
}

/// A quotient as an unsigned integer: truncated toward zero, negative and
/// NaN values as 0, values beyond the range as its largest value.
uint64_t saturate(double v) {
    // Written as !(v > 0.0) so that NaN, for which every comparison is false, also takes this
    // branch along with zero and negative values.
    if (!(v > 0.0)) {
        return 0;
    }
    // 18446744073709551616.0 is 2^64. Converting a double at or above it to uint64_t is undefined,
    // so it is clamped first.
    if (v >= 18446744073709551616.0) {
        return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(v);
}

/// The largest registry value (and device property) read; a longer one is
/// not read.
constexpr size_t kMaxValueBytes = 1024;
/// The longest registry value name read, with its terminator.
constexpr size_t kMaxValueNameChars = 128;

/// What `fetch_edid` looks for: the maker of the monitor and its own device.
struct EdidTarget {
    // The maker id taken from the first GDI record's device id, compared with each EDID's vendor
    // id.
    std::string vendor_id;
    // Upper-cased instance id derived from the first GDI record's device interface path, compared
    // with each device's instance id.
    std::string own_instance;
};

std::optional<EdidTarget> edid_target(const WindowsMonitor& monitor) {
    if (monitor.gdi_info.empty()) {
        LOG_ERROR("Unable to acquire vendor_id, gdi_info is empty");
        return std::nullopt;
    }
    // Only the first GDI record is consulted, both for the maker and for the monitor's own device
    // path.
    auto vendor = gdi::vendor_from_device_id(monitor.gdi_info.front());
    if (!vendor) {
        LOG_ERROR("Skipping fetch_edid after error getting basic Vendor Info: {}",
                  vendor.error().message());
        return std::nullopt;
    }
    return EdidTarget{
        vendor->vendor_id,
        instance_id_of_interface_path(util::ansi_field(monitor.gdi_info.front().device.DeviceID))};
}

/// The first value of the key whose name holds "EDID" and whose bytes are
/// an EDID of the maker `vendor_id`.
std::optional<std::vector<uint8_t>> maker_edid_in(HKEY key, const std::string& vendor_id) {
    // Walks the values by index until the enumeration reports no more items. Each pass gets a
    // fresh 1024-byte buffer and name buffer, because RegEnumValueA overwrites the in/out lengths.
    for (DWORD v = 0;; ++v) {
        char name[kMaxValueNameChars] = {};
        DWORD name_length = sizeof(name);
        DWORD type = 0;
        std::vector<BYTE> data(kMaxValueBytes, 0);
        DWORD data_length = static_cast<DWORD>(data.size());
        LSTATUS status =
            RegEnumValueA(key, v, name, &name_length, nullptr, &type, data.data(), &data_length);
        // The end of the values with nothing matched returns none, so the caller offers nothing
        // from this device.
        if (status == static_cast<LSTATUS>(kErrorNoMoreItems)) {
            return std::nullopt;
        }
        // A more-data status means the value or its name did not fit the buffers. Such a value is
        // passed over below, because only a fully read value is parsed, but the walk continues.
        if (status != static_cast<LSTATUS>(kErrorSuccess) &&
            status != static_cast<LSTATUS>(kErrorMoreData)) {
            return std::nullopt;  // the key cannot be read further
        }
        std::string value_name =
            common::utf8_lossy(std::string_view(name, strnlen(name, sizeof(name))));
        // The name test is case-sensitive and matches "EDID" anywhere in the name.
        if (status == static_cast<LSTATUS>(kErrorSuccess) &&
            value_name.find("EDID") != std::string::npos) {
            // Trims the 1024-byte buffer to the length actually read. min guards against a
            // reported length larger than the buffer.
            data.resize(std::min<size_t>(data_length, data.size()));
            LOG_TRACE("edid bytes: [{}]", fmt::join(data, ", "));
            auto parsed = edid::EDID::from_bytes(data);
            if (!parsed) {
                LOG_ERROR("Failed to parse EDID: {}", parsed.error().name());
                // An unparsable EDID value does not end the walk. A later value of the same key
                // may still match.
                continue;
            }
            auto info = parsed->vendor_info();
            std::string product = util::edid_util::product_name(*parsed);
            // An EDID from another maker is skipped, so a device whose key holds several EDIDs
            // returns the first one of the target maker.
            if (info.vendor_id != vendor_id) {
                continue;
            }
            LOG_TRACE("Vendor IDs match");
            LOG_TRACE("Product name: {}", product);
            LOG_TRACE("Vendor ID: {}", info.vendor_id);
            LOG_TRACE("Product ID: 0x{:04x}", info.product_id);
            return data;
        }
        // Also logged for an EDID-named value that was too long to read, since only a fully read
        // value enters the branch above.
        LOG_DEBUG("Registry key is not for EDID: {}", value_name);
    }
}

/// The device's container id, or none (logged) when it has no readable one.
std::optional<GUID> container_id_of(HDEVINFO list, SP_DEVINFO_DATA& device) {
    DEVPROPTYPE property_type = 0;
    DWORD required = 0;
    std::vector<BYTE> buffer(kMaxValueBytes, 0);
    // The fixed 1024-byte buffer is enough for a GUID. A property that does not fit makes the call
    // fail and is reported as an error.
    if (!SetupDiGetDevicePropertyW(list, &device, &kDevpkeyDeviceContainerid, &property_type,
                                   buffer.data(), static_cast<DWORD>(buffer.size()), &required,
                                   0)) {
        LOG_ERROR("Failed to query ContainerId: {}", GetLastError());
        return std::nullopt;
    }
    // Anything other than exactly 16 bytes of GUID type is rejected before the bytes are decoded.
    if (property_type != kDevpropTypeGuid || required != kGuidBytes) {
        LOG_ERROR("Unexpected ContainerId format");
        return std::nullopt;
    }
    return guid_from_bytes(buffer.data());
}

/// The EDIDs of the maker's devices as the walk meets them. The EDID of the
/// monitor's own device wins; only when no device corresponds to the
/// monitor does the last device of the same maker stand in, so two monitors
/// of one maker keep their own EDIDs.
class EdidChoice {
public:
    void add(bool own_device, const std::vector<uint8_t>& edid, std::optional<GUID> container) {
        // Only the first own-device EDID is kept. Later matches for the same device do not replace
        // it.
        if (own_device && !own_) {
            own_ = Match{edid, container};
        }
        // Overwritten on every call, so the fallback is the EDID of the last matching device
        // walked.
        maker_edid_ = edid;
        if (container) {
            // A device without a readable container keeps the container found earlier.
            maker_container_ = container;
        }
    }

    // Rvalue-qualified because it moves the chosen EDID out. If nothing was added, the monitor's
    // edid_bytes and container_id are left as they were.
    void apply_to(WindowsMonitor& monitor) && {
        if (own_) {
            monitor.edid_bytes = std::move(own_->edid);
            monitor.container_id = own_->container;
        } else if (maker_edid_) {
            monitor.edid_bytes = std::move(maker_edid_);
            monitor.container_id = maker_container_;
        }
    }

private:
    struct Match {
        std::vector<uint8_t> edid;
        std::optional<GUID> container;
    };
    std::optional<Match> own_;
    std::optional<std::vector<uint8_t>> maker_edid_;
    std::optional<GUID> maker_container_;
};

/// Walks the device list, offering each device's EDID of the target's maker
/// to `choice`.
void walk_monitor_devices(HDEVINFO list, const EdidTarget& target, EdidChoice& choice) {
    // A device that cannot be listed is skipped and the walk goes on. A list
    // that fails at every further index would never report its end, so a
    // run of failures this long ends the walk; a present device list has no
    // such run of unreadable members.
    constexpr DWORD kMaxFailuresInARow = 16;
    DWORD failures_in_a_row = 0;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof(device);
        if (!SetupDiEnumDeviceInfo(list, index, &device)) {
            DWORD error = GetLastError();
            if (error == kErrorNoMoreItems) {
                return;
            }
            LOG_ERROR("Failed to enumerate monitor device {}: {}", index, error);
            if (++failures_in_a_row == kMaxFailuresInARow) {
                LOG_ERROR("Giving up on the monitor device list after {} failures in a row",
                          failures_in_a_row);
                return;
            }
            continue;
        }
        failures_in_a_row = 0;
        // Computed before the registry key is opened, so a device whose key cannot be opened is
        // skipped without affecting the failure count.
        const bool own_device = device_instance_id(list, device) == target.own_instance;
        ScopedRegistryKey key(
            SetupDiOpenDevRegKey(list, &device, kDicsFlagGlobal, 0, kDiregDev, kKeyRead));
        if (!key.valid()) {
            continue;
        }
        // The container id is queried only for devices that yielded a matching EDID.
        if (auto edid = maker_edid_in(key.get(), target.vendor_id)) {
            choice.add(own_device, *edid, container_id_of(list, device));
        }
    }
}

}  // namespace

// ---- fetch_edid -------------------------------------------------------

void fetch_edid(WindowsMonitor& monitor) {
    // Asks only for present devices of the monitor class. The scoped holder releases the list when
    // fetch_edid returns on any path.
    ScopedDeviceInfoList list(SetupDiGetClassDevsExA(&kGuidDevclassMonitor, nullptr, nullptr,
                                                     kDigcfPresent, nullptr, nullptr, nullptr));
    if (!list.valid()) {
        // Without a device list there is nothing to walk.
        LOG_ERROR("Failed to list monitor devices: {}", GetLastError());
        return;
    }
    // Needs at least one GDI record. A monitor with none keeps no EDID, and enum_control then
    // builds its display info from the device string alone.
    auto target = edid_target(monitor);
    if (!target) {
        return;
    }
    EdidChoice choice;
    walk_monitor_devices(list.get(), *target, choice);
    std::move(choice).apply_to(monitor);
}

// ---- enum_control -----------------------------------------------------

void enum_control(WindowsMonitor& monitor) {
    HMONITOR h = monitor.hmonitor();
    DWORD count = 0;
    if (!GetNumberOfPhysicalMonitorsFromHMONITOR(h, &count)) {
        // A failed count is treated as zero, which makes the fetch below skip the call.
        count = 0;
    }
    std::vector<PHYSICAL_MONITOR> physical(count);
    // Short-circuits so GetPhysicalMonitorsFromHMONITOR is never called with an empty array.
    bool fetched = count > 0 && GetPhysicalMonitorsFromHMONITOR(h, count, physical.data());
    if (count > 1) {
        LOG_WARN("Found more than 1 monitor on this handle, only using the first one");
    }
    if (!fetched) {
        // No handle was given out: nothing to control, nothing to destroy.
        LOG_WARN("enum_control() got no monitors, bailing early");
        return;
    }
    // Only the first physical monitor is used: the others go back at once.
    ScopedPhysicalMonitor handle(physical.front().hPhysicalMonitor);
    for (size_t i = 1; i < physical.size(); ++i) {
        // Each extra handle is placed in a temporary scoped holder and reset on the same line.
        ScopedPhysicalMonitor(physical[i].hPhysicalMonitor).reset();
    }
    if (monitor.gdi_info.empty()) {
        LOG_WARN("GDI info empty, bailing on enum_control()");
        return;
    }
    std::string id = util::ansi_field(monitor.gdi_info.front().device.DeviceString);
    ddc::DisplayInfo info;
    // A missing or empty EDID, or one that from_edid rejects, falls back to display info built
    // from the GDI device string only.
    if (monitor.edid_bytes && !monitor.edid_bytes->empty()) {
        auto with_edid = ddc::DisplayInfo::from_edid(ddc::Backend::WinApi, id, *monitor.edid_bytes);
        info =
            with_edid ? std::move(*with_edid) : ddc::DisplayInfo::from_id(ddc::Backend::WinApi, id);
    } else {
        info = ddc::DisplayInfo::from_id(ddc::Backend::WinApi, id);
    }
    monitor.control.reset();
    // detach hands the physical monitor handle to the Display, so the scoped holder no longer
    // releases it when this function returns.
    monitor.control.emplace(ddc::Display(handle.detach(), std::move(info)));
}

// ---- enum_monitors ----------------------------------------------------

namespace {
DpiAwareness awareness_of(PROCESS_DPI_AWARENESS value) {
    // Any awareness value outside the three listed maps to Unknown.
    switch (value) {
        case kProcessDpiUnaware:
            return DpiAwareness::Unaware;
        case kProcessSystemDpiAware:
            return DpiAwareness::System;
        case kProcessPerMonitorDpiAware:
            return DpiAwareness::PerMonitor;
    }
    return DpiAwareness::Unknown;
}
}  // namespace

std::string_view awareness_name(DpiAwareness awareness) {
    switch (awareness) {
        case DpiAwareness::Unaware:
            return "unaware";
        case DpiAwareness::System:
            return "system";
        case DpiAwareness::PerMonitor:
            return "per_monitor";
        case DpiAwareness::Unknown:
            break;
    }
    return "unknown";
}

[[nodiscard]] std::expected<std::vector<std::unique_ptr<Monitor>>, DisplayEnumError>
enum_monitors_windows() {
    LOG_TRACE("enum_monitors");
    PROCESS_DPI_AWARENESS awareness{};
    // Without the process awareness, logical resolutions cannot be chosen, so enumeration fails
    // before any output is read.
    if (failed(GetProcessDpiAwareness(nullptr, &awareness))) {
        LOG_WARN("GetProcessDpiAwareness failed");
        return std::unexpected(
            DisplayEnumError::enumeration_failure("GetProcessDpiAwareness failed"));
    }
    const DpiAwareness dpi_awareness = awareness_of(awareness);
    LOG_DEBUG("Process dpi awareness: {}", awareness_name(dpi_awareness));

    // GDI records are enumerated once and matched against every DXGI output below.
    auto gdi_records = gdi::enum_system_monitors_gdi();
    auto outputs = dxgi::enum_dxgi_monitors();
    if (!outputs) {
        return std::unexpected(outputs.error());
    }
    // Recorded on each monitor because System awareness scales logical_resolution only when there
    // is a single output.
    const bool multiple_outputs = outputs->size() > 1;

    std::vector<std::unique_ptr<WindowsMonitor>> monitors;
    for (auto& output : *outputs) {
        std::string name = dxgi::display_description(output);
        HMONITOR h = output.desc.Monitor;
        auto query = [&](MONITOR_DPI_TYPE type, DpiPair& pair, std::string_view failure,
                         std::string_view trace) {
            // The pair's current values are the starting values of x and y. If the call fails
            // without writing them, the pair keeps what it held.
            UINT x = pair.first;
            UINT y = pair.second;
            bool ok = succeeded(GetDpiForMonitor(h, type, &x, &y));
            pair = {x, y};
            if (!ok) {
                LOG_WARN("{}", failure);
                // Only the raw DPI may be missing; any other failure ends
                // the enumeration here.
                if (type != kMdtRawDpi) {
                    // Returns before the trace for a non-raw failure. A raw failure logs the trace
                    // and returns false, and the caller ignores that result.
                    return false;
                }
            }
            LOG_TRACE("{}({}, {})", trace, pair.first, pair.second);
            return ok;
        };
        auto monitor = std::make_unique<WindowsMonitor>();
        // The order is effective, angular, raw, then default. A failure of any query except raw
        // abandons the whole enumeration, including monitors already built.
        if (!query(kMdtEffectiveDpi, monitor->effective_dpi,
                   "GetDpiForMonitor failed to fetch effective dpi", "Effective DPI: ") ||
            !query(kMdtAngularDpi, monitor->angular_dpi,
                   "GetDpiForMonitor failed to fetch angular dpi", "Angular DPI: ")) {
            return std::unexpected(
                DisplayEnumError::enumeration_failure("GetDpiForMonitor failed"));
        }
        query(kMdtRawDpi, monitor->raw_dpi, "GetDpiForMonitor failed to fetch raw api",
              "Raw DPI: ");
        if (!query(kMdtDefault, monitor->default_dpi,
                   "GetDpiForMonitor failed to fetch default dpi", "Default DPI: ")) {
            return std::unexpected(
                DisplayEnumError::enumeration_failure("GetDpiForMonitor failed"));
        }
        for (const auto& record : gdi_records) {
            // Every record on the same adapter device name is kept, so a monitor can carry several
            // GDI records. The methods here use only the first one.
            if (util::ansi_field(record.adapter->device.DeviceName) == name) {
                auto copy = record;
                // Each matched copy is tagged with this output's HMONITOR, which hmonitor() later
                // hands to DDC/CI and GetMonitorInfoA.
                copy.hmonitor = h;
                LOG_TRACE("dxgi/gdi monitor match");
                monitor->gdi_info.push_back(std::move(copy));
            }
        }
        LOG_DEBUG("DXGI monitor ({}) has {} matching GDI monitors", name, monitor->gdi_info.size());
        monitor->dpi_awareness = dpi_awareness;
        monitor->dxgi_output = output;
        monitor->created = common::now();
        monitor->multiple_outputs = multiple_outputs;
        // Must come before enum_control, which reads the edid_bytes set here.
        fetch_edid(*monitor);
        enum_control(*monitor);
        monitors.push_back(std::move(monitor));
    }

    // Starting at 0 means only negative coordinates shift the layout. With outputs at left -1920
    // and 0, min_left is -1920 and they become 0 and 1920. With lefts of 100 and 2000, nothing
    // moves.
    LONG min_left = 0;
    LONG min_top = 0;
    for (const auto& m : monitors) {
        min_left = std::min(min_left, m->dxgi_output.desc.DesktopCoordinates.left);
        min_top = std::min(min_top, m->dxgi_output.desc.DesktopCoordinates.top);
    }
    std::vector<std::unique_ptr<Monitor>> out;
    for (auto& m : monitors) {
        const RECT& r = m->dxgi_output.desc.DesktopCoordinates;
        m->normalized_rect =
            RECT{r.left - min_left, r.top - min_top, r.right - min_left, r.bottom - min_top};
        out.push_back(std::move(m));
    }
    return out;
}

// ---- the monitor operations --------------------------------------------

uint32_t WindowsMonitor::index() const {
    return dxgi_output.index;
}

uint32_t WindowsMonitor::output_index() const {
    return dxgi_output.output_index;
}

std::string WindowsMonitor::display_description() const {
    return dxgi::display_description(dxgi_output);
}

// Parses the stored bytes on every call. A missing or unparsable EDID gives "Monitor N" with N
// taken from index().
std::string WindowsMonitor::product_name() const {
    if (!edid_bytes) {
        return fmt::format("Monitor {}", index());
    }
    auto parsed = edid::EDID::from_bytes(*edid_bytes);
    if (!parsed) {
        LOG_ERROR("Failed to parse EDID for product name: {}", parsed.error().name());
        return fmt::format("Monitor {}", index());
    }
    return util::edid_util::product_name(*parsed);
}

std::string WindowsMonitor::adapter_description() const {
    return dxgi::adapter_description(*dxgi_output.adapter);
}

namespace {
/// The DPI at which a desktop is not scaled.
constexpr double kDefaultDpi = 96.0;
/// Inches in a millimetre, as the pixel densities count them.
constexpr double kInchesPerMillimetre = 0.0393701;

double inches(uint64_t millimetres) {
    return static_cast<double>(millimetres) * kInchesPerMillimetre;
}

/// The first GDI record's mode, or none (after a warning) when the monitor
/// matched no GDI record.
const DEVMODEA* gdi_record_mode(const WindowsMonitor& m) {
    if (m.gdi_info.empty()) {
        LOG_WARN("No GDI record for monitor {}, its GDI mode reads as 0", m.index());
        return nullptr;
    }
    const DEVMODEA& mode = m.gdi_info.front().mode;
    // Called with the record's frequency each time a GDI mode is read.
    gdi::warn_hardware_default(mode.dmDisplayFrequency);
    return &mode;
}

/// The last DXGI mode, or none (after a warning) when the list is empty.
const DXGI_MODE_DESC1* last_mode(const WindowsMonitor& m) {
    if (m.dxgi_output.modes.empty()) {
        LOG_WARN("No display modes for monitor {}, its DXGI mode reads as 0", m.index());
        return nullptr;
    }
    // The last entry of the DXGI mode list is used as the monitor's mode.
    return &m.dxgi_output.modes.back();
}
}  // namespace

std::tuple<uint64_t, uint64_t, double> WindowsMonitor::gdi_mode() const {
    const DEVMODEA* mode = gdi_record_mode(*this);
    if (!mode) {
        return {0, 0, 0.0};
    }
    return {mode->dmPelsWidth, mode->dmPelsHeight, static_cast<double>(mode->dmDisplayFrequency)};
}

std::tuple<uint64_t, uint64_t, double> WindowsMonitor::dxgi_mode() const {
    const DXGI_MODE_DESC1* mode = last_mode(*this);
    if (!mode) {
        return {0, 0, 0.0};
    }
    double refresh = 0.0;
    if (mode->RefreshRate.Denominator == 0) {
        LOG_WARN("Display mode of monitor {} has no refresh denominator, its refresh reads as 0",
                 index());
    } else {
        // The numerator and denominator are divided as integers before the conversion to double,
        // so any fractional part is dropped.
        refresh = static_cast<double>(mode->RefreshRate.Numerator / mode->RefreshRate.Denominator);
    }
    return {mode->Width, mode->Height, refresh};
}

uint32_t WindowsMonitor::rotation() const {
    switch (dxgi_output.desc.Rotation) {
        case kDxgiModeRotationRotate90:
            return 90;
        case kDxgiModeRotationRotate180:
            return 180;
        case kDxgiModeRotationRotate270:
            return 270;
        // Identity, unspecified and any other rotation value all read as 0 degrees.
        default:
            return 0;
    }
}

std::pair<uint64_t, uint64_t> WindowsMonitor::physical_size() const {
    if (!edid_bytes) {
        return {0, 0};
    }
    auto parsed = edid::EDID::from_bytes(*edid_bytes);
    if (!parsed) {
        LOG_ERROR("Error parsing EDID for dimensions: {}", parsed.error().name());
        return {0, 0};
    }
    return util::edid_util::edid_dimensions(*parsed);
}

std::vector<uint8_t> WindowsMonitor::edid() const {
    // Returns an empty vector when fetch_edid stored no EDID.
    return edid_bytes.value_or(std::vector<uint8_t>{});
}

std::pair<uint64_t, uint64_t> WindowsMonitor::resolution() const {
    const DEVMODEA* mode = gdi_record_mode(*this);
    if (!mode) {
        return {0, 0};
    }
    return {mode->dmPelsWidth, mode->dmPelsHeight};
}

std::pair<uint64_t, uint64_t> WindowsMonitor::logical_resolution() const {
    const RECT& r = dxgi_output.desc.DesktopCoordinates;
    // The width and height come from the DXGI desktop rectangle, not from the GDI mode that
    // resolution() reports.
    auto w = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(r.right - r.left)));
    auto h = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(r.bottom - r.top)));
    auto scaled = [&] {
        // Only the horizontal effective DPI is used for both axes. At 144 DPI, s is 1.5, so a
        // 3840x2160 rectangle becomes 2560x1440.
        double s = effective_dpi.first / kDefaultDpi;
        return std::pair<uint64_t, uint64_t>{saturate(static_cast<double>(w) / s),
                                             saturate(static_cast<double>(h) / s)};
    };
    switch (dpi_awareness) {
        case DpiAwareness::PerMonitor:
            return scaled();
        case DpiAwareness::System:
            // With System awareness and several outputs the rectangle is returned as-is. With one
            // output it is scaled like PerMonitor.
            return multiple_outputs ? std::pair<uint64_t, uint64_t>{w, h} : scaled();
        case DpiAwareness::Unaware:
            return {w, h};
        case DpiAwareness::Unknown:
            break;
    }
    LOG_WARN(
        "DPI awareness: unknown; That's unexpected...defaulting logical_resolution to "
        "screen_dimensions");
    return {w, h};
}

RECT WindowsMonitor::desktop_rect() const {
    return dxgi_output.desc.DesktopCoordinates;
}

RECT WindowsMonitor::normalized_desktop_rect() const {
    return normalized_rect;
}

std::expected<std::pair<int32_t, int32_t>, DisplayEnumError> WindowsMonitor::source_position()
    const {
    // Reads the current active-path configuration on every call instead of using the stored
    // rectangle.
    auto config = ccd::load_display_configuration(ccd::QueryType::OnlyActivePaths);
    if (!config) {
        return std::unexpected(DisplayEnumError::generic_error(config.error().message()));
    }
    auto info = config->find_monitor(*this);
    if (!info) {
        LOG_WARN("Unable to find monitor in config, returning 0,0");
        // A monitor missing from the configuration is reported as a warning and a successful (0,
        // 0), not as an error.
        return std::pair<int32_t, int32_t>{0, 0};
    }
    const auto& pos = info->source_mode.sourceMode.position;
    return std::pair<int32_t, int32_t>{pos.x, pos.y};
}

std::expected<void, DisplayEnumError> WindowsMonitor::set_source_position(int32_t x,
                                                                          int32_t y) const {
    auto config = ccd::load_display_configuration(ccd::QueryType::OnlyActivePaths);
    if (!config) {
        return std::unexpected(DisplayEnumError::generic_error(config.error().message()));
    }
    auto info = config->find_monitor(*this);
    if (!info) {
        LOG_WARN("Unable to find monitor in config, position remains unchanged");
        // Nothing is applied when the monitor is missing, and the call still succeeds.
        return {};
    }
    info->source_mode.sourceMode.position = POINTL{x, y};
    // The changed source mode must be written back into the configuration before it is applied, or
    // the old position would be sent.
    config->set_source_mode(*info);
    auto applied = ccd::apply_display_configuration(
        *config, ccd::kApplyNoOptimization | ccd::kApplyWaitForEvent);
    if (!applied) {
        return std::unexpected(DisplayEnumError::apply_config_error(applied.error()));
    }
    return {};
}

std::pair<double, double> WindowsMonitor::scale_factor() const {
    auto [lw, lh] = logical_resolution();
    auto [gw, gh] = resolution();
    // GDI mode pixels over logical pixels. A 3840-wide mode with a logical width of 2560 gives
    // 1.5.
    return {static_cast<double>(gw) / static_cast<double>(lw),
            static_cast<double>(gh) / static_cast<double>(lh)};
}

std::pair<double, double> WindowsMonitor::pixel_density() const {
    auto [lw, lh] = logical_resolution();
    auto [mw, mh] = physical_size();
    // Logical pixels per inch of the EDID size. 2560 pixels over 600 mm (about 23.6 in) gives
    // about 108.
    return {static_cast<double>(lw) / inches(mw), static_cast<double>(lh) / inches(mh)};
}

std::pair<double, double> WindowsMonitor::native_pixel_density() const {
    const DXGI_MODE_DESC1* mode = last_mode(*this);
    // Uses the last DXGI mode, or 0 when the output listed none.
    double w = mode ? mode->Width : 0.0;
    double h = mode ? mode->Height : 0.0;
    auto [mw, mh] = physical_size();
    return {w / inches(mw), h / inches(mh)};
}

std::chrono::nanoseconds WindowsMonitor::age() const {
    return common::now() - created;
}

std::string WindowsMonitor::summary() const {
    auto [lw, lh] = logical_resolution();
    return fmt::format("{}. {} [{}x{}] ({})", index(), product_name(), lw, lh,
                       adapter_description());
}

edid::VendorInfo WindowsMonitor::vendor_info() const {
    return quorv_monitor::vendor_info(edid());
}

MonitorControl* WindowsMonitor::ddc_control() {
    if (!control) {
        LOG_WARN("Monitor {} has no DDC/CI control", index());
        return nullptr;
    }
    // The pointer refers into the optional member, so it stays valid only while this monitor lives
    // and its control is not reset.
    return &*control;
}

bool WindowsMonitor::is_connected() const {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // A nonzero result from GetMonitorInfoA for the stored HMONITOR counts as connected. The tests
    // show it turning false after an unplug.
    return GetMonitorInfoA(hmonitor(), &info) != 0;
}

}  // namespace quorv_monitor::windows
