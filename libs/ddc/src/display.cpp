/*
 * Ties a monitor's identity to its physical-monitor handle and runs DDC/CI reads and writes
 * through the platform's dxva2-style calls. DisplayInfo is built either from an id alone or from
 * an EDID, whose vendor fields and name it copies. Display owns the handle. Its VCP calls turn
 * failed OS calls into DdcErrors that carry the last OS error code. update_capabilities fetches
 * and parses the capability string once, then stores the MCCS version and feature database in
 * info_.
 */
#include "ddc/display.hpp"

#include <utility>

#include "ddc/caps.hpp"
#include "edid/edid.hpp"
#include "platform/dxva2.hpp"

namespace ddc {

namespace {

// Must be called right after the failing platform call, before anything else can overwrite the
// thread's last error.
DdcError last_os_error() {
    return DdcError::from_os(platform::GetLastError());
}

}  // namespace

DisplayInfo DisplayInfo::from_id(Backend backend, std::string id) {
    DisplayInfo info;
    info.backend = backend;
    info.id = std::move(id);
    return info;
}

std::expected<DisplayInfo, DdcError> DisplayInfo::from_edid(Backend backend, std::string id,
                                                            std::vector<uint8_t> edid) {
    // A parse failure keeps only the EDID parser's message, inside a DdcError with no OS code.
    auto parsed = edid::EDID::from_bytes(edid);
    if (!parsed) {
        return std::unexpected(DdcError::other("EDID: " + parsed.error().message()));
    }
    DisplayInfo info = from_id(backend, std::move(id));
    edid::VendorInfo vendor = parsed->vendor_info();
    info.manufacturer_id = vendor.vendor_id;
    info.model_id = vendor.product_id;
    info.serial = vendor.serial;
    info.manufacture_week = vendor.week;
    info.manufacture_year = vendor.year;
    // model_name stays empty when the EDID has no name.
    if (auto name = parsed->name()) {
        info.model_name = *name;
    }
    info.edid_data = std::move(edid);
    return info;
}

void DisplayInfo::debug_fmt(common::DebugFormatter& f) const {
    f.debug_struct("DisplayInfo")
        .field("backend", common::RawName{"WinApi"})
        .field("id", id)
        .field("manufacturer_id", manufacturer_id)
        .field("model_id", model_id)
        .field("serial", serial)
        .field("model_name", model_name)
        .field("manufacture_week", manufacture_week)
        .field("manufacture_year", manufacture_year)
        .field("edid_data", edid_data)
        .field("mccs_version", mccs_version)
        .field("mccs_database", mccs_database)
        .finish();
}

Display::Display(platform::HANDLE handle, DisplayInfo info)
    : handle_(handle), info_(std::move(info)) {}

Display& Display::operator=(Display&& other) noexcept {
    // Without this check a self-move would move members onto themselves. With it, the self-move
    // changes nothing and keeps the handle.
    if (this != &other) {
        handle_ = std::move(other.handle_);
        info_ = std::move(other.info_);
    }
    return *this;
}

std::expected<VcpValue, DdcError> Display::get_vcp_feature(uint8_t code) {
    // The starting type is replaced by whatever the call reports.
    platform::MC_VCP_CODE_TYPE type = platform::kMcSetParameter;
    platform::DWORD current = 0;
    platform::DWORD maximum = 0;
    // The two DWORDs are cut into their low 16 bits, high byte then low. A current of 300 (0x012C)
    // gives sh 0x01 and sl 0x2C, and a maximum of 0x1234 gives mh 0x12 and ml 0x34.
    if (!platform::GetVCPFeatureAndVCPFeatureReply(handle_.get(), code, &type, &current,
                                                   &maximum)) {
        return std::unexpected(last_os_error());
    }
    // DDC/CI's type byte is the other way round from Windows' enumeration.
    return VcpValue{
        .ty = static_cast<uint8_t>(type == platform::kMcMomentary ? 1 : 0),
        .mh = static_cast<uint8_t>(maximum >> 8),
        .ml = static_cast<uint8_t>(maximum),
        .sh = static_cast<uint8_t>(current >> 8),
        .sl = static_cast<uint8_t>(current),
    };
}

std::expected<void, DdcError> Display::set_vcp_feature(uint8_t code, uint16_t value) {
    if (!platform::SetVCPFeature(handle_.get(), code, value)) {
        return std::unexpected(last_os_error());
    }
    return {};
}

std::expected<void, DdcError> Display::update_capabilities() {
    // A database that already exists means an earlier call succeeded, so the monitor is not asked
    // again. A failed call leaves none, so the next call retries.
    if (info_.mccs_database) {
        return {};
    }
    platform::DWORD length = 0;
    if (!platform::GetCapabilitiesStringLength(handle_.get(), &length)) {
        return std::unexpected(last_os_error());
    }
    if (length == 0) {
        return std::unexpected(DdcError::other("Invalid capability string: empty"));
    }
    // The string is sized to the length the monitor reported, and the reply is written straight
    // into it.
    std::string buffer(length, '\0');
    if (!platform::CapabilitiesRequestAndCapabilitiesReply(handle_.get(), buffer.data(), length)) {
        return std::unexpected(last_os_error());
    }
    // The reply ends with a NUL (monitors sometimes pad with more).
    buffer.resize(buffer.find('\0') == std::string::npos ? buffer.size() : buffer.find('\0'));
    // When parsing fails, info_ is not touched, so neither the version nor the database gets set.
    auto caps = Capabilities::parse(buffer);
    if (!caps) {
        return std::unexpected(caps.error());
    }
    // Both are set only after a successful parse.
    info_.mccs_version = caps->mccs_version();
    info_.mccs_database = FeatureDatabase::from_capabilities(*caps);
    return {};
}

}  // namespace ddc
