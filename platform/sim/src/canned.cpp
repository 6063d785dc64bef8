// Ready-made machines and the EDID values their registry keys hold.

#include "platform/sim/canned.hpp"

#include <algorithm>
#include <mutex>

#include "platform/sim/table_endpoint.hpp"

namespace platform::sim {

std::vector<uint8_t> make_edid(std::string_view vendor, uint16_t product, uint32_t serial,
                               std::string_view name, uint16_t width, uint16_t height,
                               uint16_t width_mm, uint16_t height_mm) {
    std::vector<uint8_t> b(128, 0);
    const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), b.begin());
    auto code = [&](size_t i) {
        return static_cast<uint8_t>(i < vendor.size() ? (vendor[i] - 'A' + 1) & 0x1F : 0);
    };
    b[8] = static_cast<uint8_t>(code(0) << 2 | code(1) >> 3);
    b[9] = static_cast<uint8_t>((code(1) & 7) << 5 | code(2));
    b[10] = static_cast<uint8_t>(product);
    b[11] = static_cast<uint8_t>(product >> 8);
    for (int i = 0; i < 4; ++i) {
        b[12 + i] = static_cast<uint8_t>(serial >> (8 * i));
    }
    b[16] = 1;
    b[17] = 30;
    b[18] = 1;
    b[19] = 4;
    b[20] = 0xA5;
    b[21] = static_cast<uint8_t>(width_mm / 10);
    b[22] = static_cast<uint8_t>(height_mm / 10);
    b[23] = 120;
    b[24] = 0x02;
    b[36] = 0x08;
    for (int i = 38; i < 54; ++i) {
        b[i] = 1;
    }
    // Descriptor 0: the detailed timing (reduced blanking at 60 Hz).
    uint32_t h_blank = 160, v_blank = 30;
    uint32_t clock_10khz = (width + h_blank) * (height + v_blank) * 60 / 10000;
    uint8_t* d = &b[54];
    d[0] = static_cast<uint8_t>(clock_10khz);
    d[1] = static_cast<uint8_t>(clock_10khz >> 8);
    d[2] = static_cast<uint8_t>(width);
    d[3] = static_cast<uint8_t>(h_blank);
    d[4] = static_cast<uint8_t>((width >> 8) << 4 | (h_blank >> 8));
    d[5] = static_cast<uint8_t>(height);
    d[6] = static_cast<uint8_t>(v_blank);
    d[7] = static_cast<uint8_t>((height >> 8) << 4 | (v_blank >> 8));
    d[8] = 48;
    d[9] = 32;
    d[10] = 0x34;
    d[12] = static_cast<uint8_t>(width_mm);
    d[13] = static_cast<uint8_t>(height_mm);
    d[14] = static_cast<uint8_t>((width_mm >> 8) << 4 | (height_mm >> 8 & 0xF));
    d[17] = 0x1A;
    // Descriptor 1: the name; 2 and 3: dummies.
    for (int slot = 1; slot < 4; ++slot) {
        uint8_t* s = &b[54 + 18 * slot];
        if (slot == 1 && !name.empty()) {
            s[3] = 0xFC;
            size_t n = std::min<size_t>(name.size(), 13);
            std::fill(s + 5, s + 18, 0x20);
            std::copy_n(name.begin(), n, s + 5);
            if (n < 13) {
                s[5 + n] = 0x0A;
            }
        } else {
            s[3] = 0x10;
        }
    }
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i) {
        sum += b[i];
    }
    b[127] = static_cast<uint8_t>((256 - sum % 256) % 256);
    return b;
}

namespace {
std::shared_ptr<DdcEndpoint> ordinary_ddc() {
    return std::make_shared<TableEndpoint>("(prot(monitor)type(lcd)vcp(10 12)mccs_ver(2.2))");
}
}  // namespace

RegistryValue edid_value(std::vector<uint8_t> edid) {
    return RegistryValue{"EDID", 3, std::move(edid)};
}

DeviceProperty container_id(uint8_t seed) {
    DeviceProperty p{0xD, std::vector<uint8_t>(16)};
    for (size_t i = 0; i < 16; ++i) {
        p.data[i] = static_cast<uint8_t>(seed + i);
    }
    return p;
}

std::vector<HMONITOR> laptop_panel(Machine& m) {
    MonitorSpec s;
    s.hardware_id = "BOE0A1B";
    s.internal = true;
    s.effective_dpi = {144, 144};
    s.angular_dpi = {141, 141};
    s.raw_dpi = {141, 141};
    s.registry = {edid_value(make_edid("BOE", 0x0A1B, 0, "", 1920, 1080, 344, 194))};
    s.container_id = container_id(0x10);
    s.physical.push_back(ordinary_ddc());
    return {m.add_monitor(std::move(s))};
}

std::vector<HMONITOR> two_monitors_negative_x(Machine& m) {
    MonitorSpec right;
    right.hardware_id = "GSM5B08";
    right.desktop = {0, 0, 2560, 1440};
    right.registry = {
        edid_value(make_edid("GSM", 0x5B08, 1111, "LG ULTRAGEAR", 2560, 1440, 597, 336))};
    right.container_id = container_id(0x20);
    right.physical.push_back(ordinary_ddc());
    MonitorSpec left;
    left.hardware_id = "ACR0766";
    left.desktop = {-1920, 0, 0, 1080};
    left.registry = {
        edid_value(make_edid("ACR", 0x0766, 2222, "Acer KA240Y", 1920, 1080, 527, 296))};
    left.container_id = container_id(0x30);
    left.physical.push_back(ordinary_ddc());
    auto a = m.add_monitor(std::move(right));
    auto b = m.add_monitor(std::move(left));
    return {a, b};
}

std::vector<HMONITOR> monitor_and_tava(Machine& m, std::shared_ptr<DdcEndpoint> tava) {
    MonitorSpec office;
    office.hardware_id = "GSM5B08";
    office.registry = {edid_value(make_edid("GSM", 0x5B08, 1111, "LG FHD", 1920, 1080, 509, 286))};
    office.container_id = container_id(0x40);
    office.physical.push_back(ordinary_ddc());
    MonitorSpec t;
    t.hardware_id = "KVR0001";
    t.desktop = {1920, 0, 3840, 1080};
    t.registry = {edid_value(make_edid("KVR", 0x0001, 0x00C0FFEE, "Tava", 1920, 1080, 400, 300))};
    t.container_id = container_id(0x50);
    if (tava) {
        t.physical.push_back(std::move(tava));
    }
    auto a = m.add_monitor(std::move(office));
    auto b = m.add_monitor(std::move(t));
    return {a, b};
}

std::vector<HMONITOR> cloned_desktop(Machine& m) {
    MonitorSpec a;
    a.hardware_id = "GSM5B08";
    a.gdi_name = "\\\\.\\DISPLAY1";
    a.registry = {edid_value(make_edid("GSM", 0x5B08, 1111, "LG FHD", 1920, 1080, 509, 286))};
    MonitorSpec b;
    b.hardware_id = "ACR0766";
    b.gdi_name = "\\\\.\\DISPLAY1";
    b.registry = {edid_value(make_edid("ACR", 0x0766, 2222, "Acer KA240Y", 1920, 1080, 527, 296))};
    auto x = m.add_monitor(std::move(a));
    auto y = m.add_monitor(std::move(b));
    return {x, y};
}

void typical_network(Machine& m) {
    std::lock_guard lock(m.mutex());
    m.network_adapters = {
        NetworkAdapterSpec{"{6A0C6D52-0000-0000-0000-000000000001}",
                           "Software Loopback Interface 1",
                           "Loopback Pseudo-Interface 1",
                           {},
                           24},
        NetworkAdapterSpec{"{6A0C6D52-0000-0000-0000-000000000002}",
                           "Simulated Wireless Adapter",
                           "Wi-Fi",
                           {0, 0, 0, 0, 0, 0},
                           71},
        NetworkAdapterSpec{"{6A0C6D52-0000-0000-0000-000000000003}",
                           "Simulated Ethernet Adapter",
                           "Ethernet",
                           {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F},
                           6},
    };
}

}  // namespace platform::sim
