/*
 * Wraps a DDC/CI display: each VCP read or write first logs the feature's MCCS name, and
 * skip_capabilities turns both that log and the capability probe into no-ops.
 */
#include "quorv_monitor/monitor_control.hpp"

#include "quorv_logger/log.hpp"

namespace quorv_monitor {

namespace {
constexpr std::string_view kLogTarget = "quorv_monitor::monitor";
}  // namespace

std::expected<VcpReply, ddc::DdcError> MonitorControl::get_vcp_feature(uint8_t code) {
    // The log comes before the transfer, so it is written even when the read fails.
    log_vcp_feature_description(code);
    return display_.get_vcp_feature(code);
}

std::expected<void, ddc::DdcError> MonitorControl::set_vcp_feature(uint8_t code, uint16_t value) {
    log_vcp_feature_description(code);
    return display_.set_vcp_feature(code, value);
}

std::expected<void, ddc::DdcError> MonitorControl::probe_capabilities() {
    if (skip_capabilities) {
        return {};
    }
    return display_.update_capabilities();
}

void MonitorControl::log_vcp_feature_description(uint8_t code) const {
    if (skip_capabilities) {
        return;
    }
    const auto& db = display_.info().mccs_database;
    // No feature database, or no entry for the code, gives null and a warning; unnamed codes from
    // kFirstManufacturerCode up trace as vendor codes, and lower unnamed ones warn.
    const ddc::FeatureDescriptor* feature = db ? db->get(code) : nullptr;
    if (feature == nullptr) {
        LOG_WARN("Could not get vcp feature description");
    } else if (feature->name) {
        LOG_TRACE("Command: {}: 0x{:x}", *feature->name, code);
    } else if (code >= ddc::kFirstManufacturerCode) {
        LOG_TRACE("Command: Vendor: 0x{:x}", code);
    } else {
        LOG_WARN("Command: Unknown 0x{:x}", code);
    }
}

}  // namespace quorv_monitor
