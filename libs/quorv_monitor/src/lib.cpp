/*
 * Entry points over the Windows enumeration: listing monitors, filtering them by EDID manufacturer
 * id, and reading the identity of raw EDID bytes.
 */
#include "quorv_monitor/lib.hpp"

#include "quorv_logger/log.hpp"
#include "quorv_monitor/windows/mod.hpp"

namespace quorv_monitor {

namespace {
constexpr std::string_view kLogTarget = "quorv_monitor";
}

[[nodiscard]] std::expected<std::vector<std::unique_ptr<Monitor>>, DisplayEnumError>
enum_monitors() {
    return windows::enum_monitors_windows();
}

edid::VendorInfo vendor_info(const std::vector<uint8_t>& edid_bytes) {
    auto parsed = edid::EDID::from_bytes(edid_bytes);
    if (!parsed) {
        LOG_ERROR("Failure to parse EDID: {}, using default VendorInfo", parsed.error().name());
        return {};
    }
    return parsed->vendor_info();
}

[[nodiscard]] std::expected<std::vector<std::unique_ptr<Monitor>>, DisplayEnumError>
enum_monitors_with_vendor(std::string vendor_id) {
    // Enumerates every monitor and filters afterwards; an enumeration error is passed on
    // unchanged, and monitors that do not match are destroyed with the temporary list.
    auto monitors = enum_monitors();
    if (!monitors) {
        return std::unexpected(monitors.error());
    }
    std::vector<std::unique_ptr<Monitor>> out;
    for (auto& m : *monitors) {
        // Each monitor's own vendor_info decides the match, and the whole id must be equal.
        if (m->vendor_info().vendor_id == vendor_id) {
            out.push_back(std::move(m));
        }
    }
    return out;
}

}  // namespace quorv_monitor
