#pragma once
// Ready-made machines for tests, each built into a (usually fresh) Machine:
// their monitors come with EDID values in their registry keys, container
// ids, and ordinary monitors with a table DDC/CI endpoint each.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/sim/machine.hpp"

namespace platform::sim {

/// A 128-byte EDID 1.4 base block: the manufacturer id (three letters A-Z),
/// product code, serial, a detailed timing of `width` x `height` pixels at
/// 60 Hz whose image size is `width_mm` x `height_mm`, and the monitor name
/// (none when empty). Week 1 of 2020.
std::vector<uint8_t> make_edid(std::string_view vendor, uint16_t product, uint32_t serial,
                               std::string_view name, uint16_t width, uint16_t height,
                               uint16_t width_mm, uint16_t height_mm);
/// The registry value "EDID" (kRegBinary) holding `edid`.
RegistryValue edid_value(std::vector<uint8_t> edid);
/// A kDevpropTypeGuid container id property of 16 bytes made from `seed`.
DeviceProperty container_id(uint8_t seed);

/// One internal 1920 x 1080 laptop panel at 144 DPI ("BOE", internal).
std::vector<HMONITOR> laptop_panel(Machine& m);
/// Two external monitors: \\.\DISPLAY1 at (0, 0) 2560 x 1440 ("GSM") and
/// \\.\DISPLAY2 at (-1920, 0) 1920 x 1080 ("ACR"), left of it.
std::vector<HMONITOR> two_monitors_negative_x(Machine& m);
/// An ordinary monitor at (0, 0) and the HDMI Tava ("KVR") at (1920, 0)
/// whose DDC/CI endpoint is `tava` (none: no DDC/CI).
std::vector<HMONITOR> monitor_and_tava(Machine& m, std::shared_ptr<DdcEndpoint> tava);
/// The network adapters of a typical desktop, in listing order: the loopback
/// interface (no physical address), a Wi-Fi adapter whose address is all
/// zero (switched off), then an Ethernet adapter with 0A:1B:2C:3D:4E:5F.
void typical_network(Machine& m);
/// Two monitors showing one source (\\.\DISPLAY1): a cloned desktop.
std::vector<HMONITOR> cloned_desktop(Machine& m);

}  // namespace platform::sim
