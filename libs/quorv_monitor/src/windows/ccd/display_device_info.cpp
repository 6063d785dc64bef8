// One monitor's part of a display-configuration snapshot, and the GDI names
// of display sources.

#include <array>

#include "quorv_monitor/windows/ccd.hpp"
#include "util/text.hpp"

namespace quorv_monitor::windows::ccd {

using namespace platform;

// Edits only this copy; DisplayConfiguration::set_source_mode copies it into the snapshot, and
// apply_display_configuration sends it to Windows.
void MonitorConfigurationInfo::set_source_size(uint32_t width, uint32_t height) {
    source_mode.sourceMode.width = width;
    source_mode.sourceMode.height = height;
}

void MonitorConfigurationInfo::debug_fmt(common::DebugFormatter& f) const {
    // The target size shown is the active size of the video signal, beside the source's size and
    // desktop position.
    const auto& size = target_mode.targetMode.targetVideoSignalInfo.activeSize;
    f.debug_struct("MonitorConfigurationInfo")
        .field("name", name)
        .field("target_size", std::array<uint32_t, 2>{size.cx, size.cy})
        .field("source_width", source_mode.sourceMode.width)
        .field("source_height", source_mode.sourceMode.height)
        .field("source_position_x", source_mode.sourceMode.position.x)
        .field("source_position_y", source_mode.sourceMode.position.y)
        .finish();
}

// GDI device name of the path's source, asked by its adapter id and source id; none when Windows
// refuses or the name is not valid UTF-16.
std::optional<std::string> source_device_name(const DISPLAYCONFIG_PATH_INFO& path) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME request{};
    request.header.type = kDisplayconfigDeviceInfoGetSourceName;
    request.header.size = sizeof(request);
    request.header.adapterId = path.sourceInfo.adapterId;
    request.header.id = path.sourceInfo.id;
    if (DisplayConfigGetDeviceInfo(&request.header) != 0) {
        return std::nullopt;
    }
    // Fixed 32-character field, cut at its first NUL.
    std::u16string_view name(request.viewGdiDeviceName, 32);
    return util::utf16_strict(name.substr(0, name.find(u'\0')));
}

}  // namespace quorv_monitor::windows::ccd
