#pragma once
// The DDC/CI control of one monitor: its DDC/CI display (the physical-monitor
// handle, owned, and what the DDC/CI library knows of the monitor) and the
// switch that keeps capability reads and MCCS description logs off.

#include <cstdint>
#include <expected>

#include "common/debug.hpp"
#include "ddc/display.hpp"
#include "ddc/error.hpp"

namespace quorv_monitor {

/// The reply of a VCP read as DDC/CI defines it: the DDC/CI library's own.
using VcpReply = ddc::VcpValue;

class MonitorControl {
public:
    /// A control over `display`, with `skip_capabilities` set.
    explicit MonitorControl(ddc::Display display) : display_(std::move(display)) {}
    MonitorControl(MonitorControl&&) noexcept = default;
    MonitorControl& operator=(MonitorControl&&) noexcept = default;

    /// While true, `probe_capabilities` does nothing and succeeds, and the
    /// VCP operations log no MCCS description. Callers that want the probe
    /// clear it first.
    bool skip_capabilities = true;

    const ddc::Display& display() const { return display_; }

    /// One VCP read of `code`, after its MCCS description log.
    [[nodiscard]] std::expected<VcpReply, ddc::DdcError> get_vcp_feature(uint8_t code);
    /// One VCP write of `value` to `code`, after its MCCS description log.
    [[nodiscard]] std::expected<void, ddc::DdcError> set_vcp_feature(uint8_t code, uint16_t value);
    /// The library's capability read (once per display), unless skipped.
    [[nodiscard]] std::expected<void, ddc::DdcError> probe_capabilities();
    /// Logs the MCCS name of `code` from the monitor's feature database.
    void log_vcp_feature_description(uint8_t code) const;

private:
    ddc::Display display_;
};

}  // namespace quorv_monitor
