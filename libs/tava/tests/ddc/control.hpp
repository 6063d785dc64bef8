#pragma once
// The DDC/CI control of a simulated display's first physical monitor, as the
// monitor enumeration would build it.

#include <memory>

#include "ddc/display.hpp"
#include "platform/dxva2.hpp"
#include "quorv_monitor/monitor_control.hpp"

namespace tava::testing {

inline std::unique_ptr<quorv_monitor::MonitorControl> open_control(platform::HMONITOR monitor) {
    platform::PHYSICAL_MONITOR physical{};
    if (!platform::GetPhysicalMonitorsFromHMONITOR(monitor, 1, &physical)) {
        return nullptr;
    }
    return std::make_unique<quorv_monitor::MonitorControl>(
        ddc::Display(physical.hPhysicalMonitor,
                     ddc::DisplayInfo::from_id(ddc::Backend::WinApi, "Generic PnP Monitor")));
}

}  // namespace tava::testing
