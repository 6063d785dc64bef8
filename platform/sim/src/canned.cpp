// Ready-made machines and the EDID values their registry keys hold.

#include "platform/sim/canned.hpp"

#include <algorithm>
#include <mutex>

#include "common/utf.hpp"
#include "platform/sim/table_endpoint.hpp"

namespace platform::sim {

// Builds a 128-byte EDID block: the fixed header, the packed vendor letters, product and serial
// low byte first, the size in centimetres, one detailed timing and an optional name descriptor.
// The checksum comes last because it covers every byte before it.
std::vector<uint8_t> make_edid(std::string_view vendor, uint16_t product, uint32_t serial,
                               std::string_view name, uint16_t width, uint16_t height,
                               uint16_t width_mm, uint16_t height_mm) {
    std::vector<uint8_t> b(128, 0);
    const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), b.begin());
    // Each vendor letter becomes a 5-bit code counting from A as 1, and positions past the end of
    // vendor give 0. The three codes pack into bytes 8 and 9: for "BOE" the codes 2, 15 and 5 give
    // 2<<2|15>>3 = 9 and (15&7)<<5|5 = 229.
    auto code = [&](size_t i) {
        return static_cast<uint8_t>(i < vendor.size() ? (vendor[i] - 'A' + 1) & 0x1F : 0);
    };
    b[8] = static_cast<uint8_t>(code(0) << 2 | code(1) >> 3);
    b[9] = static_cast<uint8_t>((code(1) & 7) << 5 | code(2));
    // Product goes low byte first; the serial fills bytes 12 to 15 the same way, so 1111 gives
    // 0x57, 0x04, 0, 0.
    b[10] = static_cast<uint8_t>(product);
    b[11] = static_cast<uint8_t>(product >> 8);
    for (int i = 0; i < 4; ++i) {
        b[12 + i] = static_cast<uint8_t>(serial >> (8 * i));
    }
    // Bytes 16 to 20, 23, 24, 36 and 38 to 53 are constants shared by every block built here; none
    // of them depends on the arguments.
    b[16] = 1;
    b[17] = 30;
    b[18] = 1;
    b[19] = 4;
    b[20] = 0xA5;
    // Whole centimetres, truncated: 597 mm gives 59 and 336 mm gives 33.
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
    // Pixel clock in 10 kHz units from the total frame size at 60 Hz, truncated: 1920x1080 gives
    // 2080*1110*60/10000 = 13852. The arithmetic is 32-bit, and only the low 16 bits are stored in
    // d[0] and d[1].
    uint32_t clock_10khz = (width + h_blank) * (height + v_blank) * 60 / 10000;
    uint8_t* d = &b[54];
    d[0] = static_cast<uint8_t>(clock_10khz);
    d[1] = static_cast<uint8_t>(clock_10khz >> 8);
    d[2] = static_cast<uint8_t>(width);
    d[3] = static_cast<uint8_t>(h_blank);
    // Byte 4 carries the high nibbles of the width and the horizontal blank, whose low bytes sit
    // in bytes 2 and 3: 1920 (0x780) gives d[2] = 0x80 and d[4] = 0x70, since 160 has no high
    // bits. Bytes 5 to 7 repeat this for the height.
    d[4] = static_cast<uint8_t>((width >> 8) << 4 | (h_blank >> 8));
    d[5] = static_cast<uint8_t>(height);
    d[6] = static_cast<uint8_t>(v_blank);
    d[7] = static_cast<uint8_t>((height >> 8) << 4 | (v_blank >> 8));
    d[8] = 48;
    d[9] = 32;
    d[10] = 0x34;
    // Image size in millimetres, split the same way: 344 gives d[12] = 88 and a high nibble of 1
    // in d[14].
    d[12] = static_cast<uint8_t>(width_mm);
    d[13] = static_cast<uint8_t>(height_mm);
    d[14] = static_cast<uint8_t>((width_mm >> 8) << 4 | (height_mm >> 8 & 0xF));
    d[17] = 0x1A;
    // Descriptor 1: the name; 2 and 3: dummies.
    for (int slot = 1; slot < 4; ++slot) {
        uint8_t* s = &b[54 + 18 * slot];
        // Slot 1 becomes a name descriptor only for a non-empty name; otherwise it gets tag 0x10
        // with the rest left zero, like slots 2 and 3.
        if (slot == 1 && !name.empty()) {
            s[3] = 0xFC;
            // Names are cut to 13 bytes, and a shorter one is followed by a line feed and space
            // padding. "LG ULTRAGEAR" (12 bytes) therefore ends with 0x0A in the last byte, while
            // a 13-byte name has no terminator.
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
    // The checksum makes all 128 bytes sum to 0 modulo 256. If the first 127 bytes sum to 0x137,
    // the remainder is 0x37 and byte 127 becomes 0xC9. The outer % 256 turns a remainder of 0 into
    // 0 rather than 256.
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i) {
        sum += b[i];
    }
    b[127] = static_cast<uint8_t>((256 - sum % 256) % 256);
    return b;
}

namespace {
// Each call makes a fresh endpoint, so monitors never share a table or access counts. Its table
// starts empty, so reads of any code fail until a test sets values.
std::shared_ptr<DdcEndpoint> ordinary_ddc() {
    return std::make_shared<TableEndpoint>("(prot(monitor)type(lcd)vcp(10 12)mccs_ver(2.2))");
}
}  // namespace

RegistryValue edid_value(std::vector<uint8_t> edid) {
    return RegistryValue{"EDID", 3, std::move(edid)};
}

// Sixteen bytes counting up from seed and wrapping past 255: seed 0x20 gives 0x20 to 0x2F. The
// canned machines use seeds 0x10 apart, so their ids do not overlap.
DeviceProperty container_id(uint8_t seed) {
    DeviceProperty p{0xD, std::vector<uint8_t>(16)};
    for (size_t i = 0; i < 16; ++i) {
        p.data[i] = static_cast<uint8_t>(seed + i);
    }
    return p;
}

// One internal panel with a DDC endpoint and no desktop rectangle set here; its handle is the only
// element returned.
std::vector<HMONITOR> laptop_panel(Machine& m) {
    MonitorSetup s;
    s.hardware_id = "BOE0A1B";
    s.internal = true;
    s.effective_dpi = {144, 144};
    s.angular_dpi = {141, 141};
    s.raw_dpi = {141, 141};
    s.registry = {edid_value(make_edid("BOE", 0x0A1B, 0, "", 1920, 1080, 344, 194))};
    s.container_id = container_id(0x10);
    s.physical.push_back(ordinary_ddc());
    return {m.displays().add_monitor(std::move(s))};
}

// The right monitor sits at the origin and the left one ends at x = 0, so the two touch. Handles
// come back in the order added: right, then left.
std::vector<HMONITOR> two_monitors_negative_x(Machine& m) {
    MonitorSetup right;
    right.hardware_id = "GSM5B08";
    right.desktop = {0, 0, 2560, 1440};
    right.registry = {
        edid_value(make_edid("GSM", 0x5B08, 1111, "LG ULTRAGEAR", 2560, 1440, 597, 336))};
    right.container_id = container_id(0x20);
    right.physical.push_back(ordinary_ddc());
    MonitorSetup left;
    left.hardware_id = "ACR0766";
    left.desktop = {-1920, 0, 0, 1080};
    left.registry = {
        edid_value(make_edid("ACR", 0x0766, 2222, "Acer KA240Y", 1920, 1080, 527, 296))};
    left.container_id = container_id(0x30);
    left.physical.push_back(ordinary_ddc());
    auto a = m.displays().add_monitor(std::move(right));
    auto b = m.displays().add_monitor(std::move(left));
    return {a, b};
}

// A null tava adds the second monitor with no physical DDC endpoint; otherwise that endpoint is
// moved in. The second monitor starts at x = 1920, just past a 1920-wide first monitor whose
// desktop is not set here.
std::vector<HMONITOR> monitor_and_tava(Machine& m, std::shared_ptr<DdcEndpoint> tava) {
    MonitorSetup office;
    office.hardware_id = "GSM5B08";
    office.registry = {edid_value(make_edid("GSM", 0x5B08, 1111, "LG FHD", 1920, 1080, 509, 286))};
    office.container_id = container_id(0x40);
    office.physical.push_back(ordinary_ddc());
    MonitorSetup t;
    t.hardware_id = "KVR0001";
    t.desktop = {1920, 0, 3840, 1080};
    t.registry = {edid_value(make_edid("KVR", 0x0001, 0x00C0FFEE, "Tava", 1920, 1080, 400, 300))};
    t.container_id = container_id(0x50);
    if (tava) {
        t.physical.push_back(std::move(tava));
    }
    auto a = m.displays().add_monitor(std::move(office));
    auto b = m.displays().add_monitor(std::move(t));
    return {a, b};
}

// Both setups carry the same GDI name and no DDC endpoint, and their handles return in the order
// added.
std::vector<HMONITOR> cloned_desktop(Machine& m) {
    MonitorSetup a;
    a.hardware_id = "GSM5B08";
    a.gdi_name = "\\\\.\\DISPLAY1";
    a.registry = {edid_value(make_edid("GSM", 0x5B08, 1111, "LG FHD", 1920, 1080, 509, 286))};
    MonitorSetup b;
    b.hardware_id = "ACR0766";
    b.gdi_name = "\\\\.\\DISPLAY1";
    b.registry = {edid_value(make_edid("ACR", 0x0766, 2222, "Acer KA240Y", 1920, 1080, 527, 296))};
    auto x = m.displays().add_monitor(std::move(a));
    auto y = m.displays().add_monitor(std::move(b));
    return {x, y};
}

// Encodes text as UTF-16 little-endian with its terminating zero unit, plus a second zero unit for
// type 7: "1" becomes 31 00 00 00, or six bytes as type 7.
RegistryValue reg_sz(std::string name, std::string_view text, DWORD type) {
    std::u16string wide = common::utf8_to_utf16(text);
    wide.push_back(u'\0');
    if (type == 7) {  // kRegMultiSz: the list ends with an empty string
        wide.push_back(u'\0');
    }
    RegistryValue v{std::move(name), type, {}};
    for (char16_t c : wide) {
        v.data.push_back(static_cast<uint8_t>(c));
        v.data.push_back(static_cast<uint8_t>(c >> 8));
    }
    return v;
}

// Stores a little-endian 32-bit value: 3693 (0x0E6D) gives 6D 0E 00 00.
RegistryValue reg_dword(std::string name, uint32_t value) {
    RegistryValue v{std::move(name), 4, {}};
    for (int i = 0; i < 4; ++i) {
        v.data.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return v;
}

// Writes two keys, each call passing its key's full value list; the strings use reg_sz's default
// type.
void windows10_registry(Machine& m) {
    m.registry().set_key(std::string(kCurrentVersionKey),
                         {
                             reg_sz("SystemRoot", "C:\\WINDOWS"),
                             reg_sz("BaseBuildRevisionNumber", "1"),
                             reg_sz("BuildBranch", "vb_release"),
                             reg_sz("BuildLab", "19041.vb_release.191206-1406"),
                             reg_sz("CompositionEditionID", "Enterprise"),
                             reg_sz("CurrentBuild", "19045"),
                             reg_sz("CurrentBuildNumber", "19045"),
                             reg_dword("CurrentMajorVersionNumber", 10),
                             reg_dword("CurrentMinorVersionNumber", 0),
                             reg_sz("CurrentType", "Multiprocessor Free"),
                             reg_sz("CurrentVersion", "6.3"),
                             reg_sz("DisplayVersion", "22H2"),
                             reg_sz("EditionID", "Professional"),
                             reg_sz("InstallationType", "Client"),
                             reg_sz("PathName", "C:\\Windows"),
                             reg_sz("ProductName", "Windows 10 Pro"),
                             reg_sz("ReleaseId", "2009"),
                             reg_sz("SoftwareType", "System"),
                             reg_dword("UBR", 3693),
                             reg_sz("RegisteredOwner", "tava"),
                         });
    m.registry().set_key("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                         {
                             reg_sz("Shell", "explorer.exe"),
                         });
}

namespace {
// Type codes stored with each property declaration below.
constexpr int32_t kString = 8, kUint16 = 18, kUint32 = 19, kUint64 = 21, kDatetime = 101;
}  // namespace

namespace {
// Each helper replaces one member of the named class and leaves the other alone, so schema and
// rows can be set in either order. edit_class creates a class that does not exist yet.
void set_properties(Machine& m, const std::string& name, std::vector<WmiProperty> properties) {
    m.com().edit_class(name, [&](WmiClass& c) { c.properties = std::move(properties); });
}

void set_rows(Machine& m, const std::string& name, std::vector<WmiRow> rows) {
    m.com().edit_class(name, [&](WmiClass& c) { c.rows = std::move(rows); });
}
}  // namespace

// Declares the properties of three classes; each *_wmi builder calls it before filling rows.
void wmi_schema(Machine& m) {
    set_properties(m, "Win32_Processor",
                   {
                       {"Name", kString},
                       {"Manufacturer", kString},
                       {"Architecture", kUint16},
                       {"NumberOfCores", kUint32},
                       {"NumberOfLogicalProcessors", kUint32},
                       {"MaxClockSpeed", kUint32},
                       {"ProcessorId", kString},
                   });
    set_properties(m, "Win32_ComputerSystem",
                   {
                       {"Manufacturer", kString},
                       {"Model", kString},
                       {"TotalPhysicalMemory", kUint64},
                       {"NumberOfLogicalProcessors", kUint32},
                       {"NumberOfProcessors", kUint32},
                       {"SystemFamily", kString},
                       {"SystemType", kString},
                       {"Name", kString},
                   });
    set_properties(m, "Win32_VideoController",
                   {
                       {"Name", kString},
                       {"DriverVersion", kString},
                       {"DriverDate", kDatetime},
                       {"Availability", kUint16},
                       {"AdapterRAM", kUint32},
                       {"VideoProcessor", kString},
                   });
}

namespace {

// Architecture, clock speed and processor id are the same for every row; only the name, the maker
// and the counts vary.
WmiRow processor(std::string name, std::string maker, uint16_t cores, uint16_t logical) {
    return WmiRow{{"Name", std::move(name)},
                  {"Manufacturer", std::move(maker)},
                  {"Architecture", wmi_u16(9)},
                  {"NumberOfCores", wmi_u32(cores)},
                  {"NumberOfLogicalProcessors", wmi_u32(logical)},
                  {"MaxClockSpeed", wmi_u32(2100)},
                  {"ProcessorId", std::string("BFEBFBFF00050654")}};
}

// The name fills both Name and VideoProcessor, which is why it is copied rather than moved into
// the first.
WmiRow adapter(std::string name, uint16_t availability, WmiValue ram) {
    return WmiRow{{"Name", name},
                  {"DriverVersion", std::string("31.0.15.2225")},
                  {"DriverDate", std::string("20221117000000.000000-000")},
                  {"Availability", wmi_u16(availability)},
                  {"AdapterRAM", std::move(ram)},
                  {"VideoProcessor", name}};
}

}  // namespace

// Two identical processor rows match NumberOfProcessors 2, and the trailing spaces of the name are
// kept. The first adapter's RAM, 4293918720, passes through wmi_u32 and is held as -1048576.
void workstation_wmi(Machine& m) {
    wmi_schema(m);
    const std::string xeon = "Intel(R) Xeon(R) Silver 4110 CPU @ 2.10GHz   ";
    set_rows(m, "Win32_Processor",
             {processor(xeon, "GenuineIntel", 8, 16), processor(xeon, "GenuineIntel", 8, 16)});
    set_rows(m, "Win32_ComputerSystem",
             {WmiRow{
                 {"Manufacturer", std::string("Dell Inc.")},
                 {"Model", std::string("Precision 7820 Tower")},
                 {"TotalPhysicalMemory", wmi_u64(68447973376)},
                 {"NumberOfLogicalProcessors", wmi_u32(32)},
                 {"NumberOfProcessors", wmi_u32(2)},
                 {"SystemFamily", std::string("Precision")},
                 {"SystemType", std::string("x64-based PC")},
                 {"Name", std::string("WS-0417")},
             }});
    set_rows(m, "Win32_VideoController",
             {
                 adapter("NVIDIA Quadro P4000", 3, wmi_u32(4293918720u)),
                 adapter("Intel(R) UHD Graphics 630", 8, wmi_u32(1073741824u)),
             });
}

// One processor row and one adapter, with totals that match that single processor.
void laptop_wmi(Machine& m) {
    wmi_schema(m);
    set_rows(m, "Win32_Processor",
             {processor("AMD Ryzen 7 5800U with Radeon Graphics         ", "AuthenticAMD", 8, 16)});
    set_rows(m, "Win32_ComputerSystem",
             {WmiRow{
                 {"Manufacturer", std::string("LENOVO")},
                 {"Model", std::string("20YG003FUS")},
                 {"TotalPhysicalMemory", wmi_u64(16541884416)},
                 {"NumberOfLogicalProcessors", wmi_u32(16)},
                 {"NumberOfProcessors", wmi_u32(1)},
                 {"SystemFamily", std::string("ThinkPad T14 Gen 2a")},
                 {"SystemType", std::string("x64-based PC")},
                 {"Name", std::string("LAPTOP-7Q2K")},
             }});
    set_rows(m, "Win32_VideoController",
             {
                 adapter("AMD Radeon(TM) Graphics", 3, wmi_u32(536870912u)),
             });
}

// The computer-system row leaves out Manufacturer, Model, TotalPhysicalMemory and SystemFamily
// even though the schema declares them. The second adapter's RAM is a default-constructed WmiValue
// instead of a number.
void remote_session_wmi(Machine& m) {
    wmi_schema(m);
    set_rows(m, "Win32_Processor",
             {processor("Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz", "GenuineIntel", 4, 8)});
    set_rows(m, "Win32_ComputerSystem",
             {WmiRow{
                 {"NumberOfLogicalProcessors", wmi_u32(8)},
                 {"NumberOfProcessors", wmi_u32(1)},
                 {"SystemType", std::string("x64-based PC")},
                 {"Name", std::string("VM-BUILD-3")},
             }});
    set_rows(m, "Win32_VideoController",
             {
                 adapter("Microsoft Hyper-V Video", 3, wmi_u32(67108864u)),
                 adapter("Microsoft Remote Display Adapter", 3, WmiValue{}),
             });
}

// Three adapters in a fixed order: one with an empty address, one with an all-zero six-byte
// address and one with a distinct address. The final field differs for each.
void typical_network(Machine& m) {
    m.network().set_adapters({
        NetworkAdapterSetup{"{6A0C6D52-0000-0000-0000-000000000001}",
                            "Software Loopback Interface 1",
                            "Loopback Pseudo-Interface 1",
                            {},
                            24},
        NetworkAdapterSetup{"{6A0C6D52-0000-0000-0000-000000000002}",
                            "Simulated Wireless Adapter",
                            "Wi-Fi",
                            {0, 0, 0, 0, 0, 0},
                            71},
        NetworkAdapterSetup{"{6A0C6D52-0000-0000-0000-000000000003}",
                            "Simulated Ethernet Adapter",
                            "Ethernet",
                            {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F},
                            6},
    });
}

}  // namespace platform::sim
