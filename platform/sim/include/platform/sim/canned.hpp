#pragma once
// Ready-made machines for tests, each built into a (usually fresh) Machine:
// their monitors come with EDID values in their registry keys, container
// ids, and ordinary monitors with a table DDC/CI endpoint each.

#include <cstdint>
#include <memory>
#include <string>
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

// ---- registry and WMI -------------------------------------------------------

/// A string value: `text` as UTF-16 with its NUL, of type `type` (kRegSz,
/// kRegExpandSz; a kRegMultiSz value gets the list's second NUL too).
RegistryValue reg_sz(std::string name, std::string_view text, DWORD type = 1);
/// A kRegDword value.
RegistryValue reg_dword(std::string name, uint32_t value);

/// The key that names the Windows version, under HKEY_LOCAL_MACHINE.
inline constexpr std::string_view kCurrentVersionKey =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
/// That key as Windows 10 Pro 22H2 (build 19045) holds it: ProductName
/// "Windows 10 Pro", ReleaseId "2009", CurrentBuild "19045" and the values
/// beside them.
void windows10_registry(Machine& m);

/// The schemas of Win32_Processor, Win32_ComputerSystem and
/// Win32_VideoController (the properties the program reads and a few
/// more), without rows.
void wmi_schema(Machine& m);
/// A workstation: two processor packages of 8 cores and 16 logical
/// processors ("Intel(R) Xeon(R) Silver 4110 CPU @ 2.10GHz" with trailing
/// blanks, architecture 9), "Dell Inc." "Precision 7820 Tower" with
/// 68447973376 bytes, an adapter of 4 GiB or more (adapterRam 4293918720,
/// online) and an offline one of 1 GiB.
void workstation_wmi(Machine& m);
/// A laptop: one package of 8 cores and 16 logical processors ("AMD Ryzen 7
/// 5800U with Radeon Graphics" with trailing blanks), "LENOVO" "20YG003FUS"
/// with 16541884416 bytes, one online adapter of 512 MiB.
void laptop_wmi(Machine& m);
/// A remote session on a virtual machine: one package of 4 cores and 8
/// logical processors, a computer system without manufacturer, model or
/// memory, and a remote display adapter whose adapterRam is null beside a
/// Hyper-V adapter of 64 MiB.
void remote_session_wmi(Machine& m);

}  // namespace platform::sim
