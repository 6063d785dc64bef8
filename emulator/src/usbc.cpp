// The unit's USB HID side: its interface on the HID bus, the reports it
// answers, its flash of 128-byte rows, the boot decision on reset, its
// monitor, the injected faults and the trace of every report.

#include "emulator/usbc.hpp"

#include <zlib.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "edid/edid.hpp"
#include "emulator/timeline.hpp"
#include "slot_record.hpp"

namespace emulator {

namespace {

// The first byte of every report picks its handler: E1 and E2 are output reports taken by
// output(), E5 and E8 are feature writes taken by send_feature(), and E0 and E9 are feature reads
// answered by get_feature().
constexpr uint8_t kCommandReport = 0xE1;
constexpr uint8_t kRowReport = 0xE2;
constexpr uint8_t kInfoReport = 0xE0;
constexpr uint8_t kEdidReport = 0xE5;
constexpr uint8_t kSlotWriteReport = 0xE8;
constexpr uint8_t kSlotReadReport = 0xE9;

constexpr size_t kCommandSize = 8;
// A row report is a 4-byte header (ID, the 0x46 marker, then the row number as two little-endian
// bytes) followed by exactly one flash row.
constexpr size_t kRowReportSize = 4 + kUsbcRowSize;
constexpr size_t kInfoSize = 64;
// One EDID page report is a 4-byte header plus 128 bytes, which is half of the 256-byte EDID; page
// 0 or page 1 picks the half.
constexpr size_t kEdidPageReportSize = 132;
// A slot report is a 4-byte header followed by the 64-byte slot record, so kSlotBytes is 64.
constexpr size_t kSlotReportSize = 68;
constexpr size_t kSlotBytes = kSlotReportSize - 4;
constexpr size_t kEdidSize = 256;

// boot() requires these four bytes at the start of an area's meta row before it reads the length
// and checksum fields there.
constexpr std::array<uint8_t, 4> kMetaMagic = {'k', 'v', 'r', 'm'};

/// One image area of the flash.
struct Area {
    // first and end bound the image rows as a half-open range; the meta row is checked on its own
    // in row_writable() and boot().
    uint16_t first;
    uint16_t end;  // not included
    uint16_t meta;
    RunningImage image;
    // index selects which fw_version entry boot() updates when this area's image boots.
    size_t index;  // into the versions
};
constexpr Area kArea1{kUsbcImage1FirstRow, kUsbcImage1EndRow, kUsbcImage1MetaRow,
                      RunningImage::Image1, 0};
constexpr Area kArea2{kUsbcImage2FirstRow, kUsbcImage2EndRow, kUsbcImage2MetaRow,
                      RunningImage::Image2, 1};

/// The areas the host may write: those of the images that are not running.
std::vector<Area> writable_areas(RunningImage running) {
    // With Image1 running only area 2 may be written, and with Image2 only area 1; any other
    // running value allows both, area 1 first, and boot() keeps that order.
    switch (running) {
        case RunningImage::Image1:
            return {kArea2};
        case RunningImage::Image2:
            return {kArea1};
        default:
            return {kArea1, kArea2};
    }
}

// Little-endian read of four bytes: bytes 01 02 03 04 give 0x04030201.
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Writes the low `bytes` bytes of v, least significant first; out must already hold at + bytes
// elements.
void put_le(std::vector<uint8_t>& out, size_t at, uint64_t v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Packs a version into 4 bytes: the low 16 bits of build little-endian, then revision, then major
// in the high nibble and minor in the low nibble. For example, major 1 and minor 2 give 0x12, and
// only the low 4 bits of each survive.
void put_version(std::vector<uint8_t>& out, size_t at, const Version& v) {
    put_le(out, at, v.build & 0xFFFF, 2);
    out[at + 2] = v.revision;
    out[at + 3] = static_cast<uint8_t>((v.major & 0x0F) << 4 | (v.minor & 0x0F));
}

// Each char becomes one wchar_t with the same value, so only single-byte text comes out as the
// same characters.
std::wstring widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

std::optional<std::wstring> widen(const std::optional<std::string>& ascii) {
    if (!ascii) {
        return std::nullopt;
    }
    return widen(*ascii);
}

// Fills the digits from the right, four hex digits in uppercase: 0x0C01 gives "0C01".
std::string hex4(uint16_t v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(4, '0');
    for (int i = 3; i >= 0; --i) {
        out[static_cast<size_t>(i)] = kDigits[v & 0xF];
        v = static_cast<uint16_t>(v >> 4);
    }
    return out;
}

}  // namespace

// Builds the unit's stock EDID through the edid library; the constructor pads or cuts whatever the
// config holds to 256 bytes.
std::vector<uint8_t> default_usbc_edid() {
    auto e = edid::EDID::new_default();
    e.set_name("Tava USBC");
    e.set_vendor_info(edid::VendorInfo{"KVR", 0x0C01, 0x00C0FFEE, 0, 2019});
    e.set_preferred_timing(1920, 1080, 600, 340, 60.0);
    return e.raw_bytes();
}

struct UsbcTava::Unit : std::enable_shared_from_this<UsbcTava::Unit> {
    explicit Unit(UsbcConfig c)
        : config(std::move(c)),
          running(config.running),
          fw_version(config.fw_version),
          flash(kUsbcRowCount * kUsbcRowSize, config.erased_value),
          written(kUsbcRowCount, false),
          display(config.power_on_display),
          edid(config.edid),
          return_delay(config.return_delay) {
        // The monitor and the E5 page writes both assume a 256-byte EDID, so a shorter config EDID
        // is padded with zeros and a longer one is cut.
        edid.resize(kEdidSize, 0);
        for (auto& s : slots) {
            s.fill(0);
        }
        // Slot 0 starts with the birth certificate: a length byte, 0xFF, the certificate bytes,
        // then a closing 0xFF. The record fits the 64-byte slot only when the certificate is at
        // most 61 bytes.
        auto& birth = slots[0];
        birth[0] = static_cast<uint8_t>(config.birth_certificate.size());
        birth[1] = 0xFF;
        std::copy(config.birth_certificate.begin(), config.birth_certificate.end(),
                  birth.begin() + 2);
        birth[2 + config.birth_certificate.size()] = 0xFF;
    }

    mutable std::mutex mutex;
    const UsbcConfig config;  // the interface's record is read without the lock

    // Starts from the config; only reset() changes it afterwards, through boot() or the
    // boot_after_reset override.
    RunningImage running;
    std::array<Version, 2> fw_version;
    std::vector<uint8_t> flash;
    /// Rows stored since the last reset.
    std::vector<bool> written;
    std::array<std::array<uint8_t, kSlotBytes>, 4> slots{};
    std::optional<uint8_t> selected_slot;
    // row_data() stores bytes only while this is on; reset() turns it off.
    bool flash_mode = false;
    // Set by command 0x03; row_data() stores a row only if it matches this.
    std::optional<uint16_t> selected_row;
    DisplayMode display;
    std::optional<UsbcLed> led;
    std::vector<uint8_t> edid;
    size_t resets = 0;

    // Attachment.
    std::weak_ptr<platform::sim::HidBus> bus;
    std::weak_ptr<platform::sim::Machine> machine;
    std::optional<std::string> path;
    std::optional<platform::HMONITOR> hmonitor;
    /// Bumped whenever the unit joins or leaves the bus; an endpoint answers
    /// only while its generation is current.
    uint64_t generation = 0;
    // Starts true so that no scheduled return brings the unit onto a bus before plug() has cleared
    // it.
    bool unplugged_for_good = true;
    std::optional<common::Clock::duration> return_delay;

    // Faults and trace.
    uint64_t reports = 0;
    // One-shot failures: handle() erases a number when it is used.
    std::set<uint64_t> failing_reports;
    std::optional<size_t> short_reply;
    // An output report longer than this is answered with this byte count and is not acted on.
    std::optional<size_t> short_write;
    std::optional<uint64_t> unplug_at_report;
    std::optional<uint64_t> pull_at_report;
    // How long the unit stays away after the pull_at_report fault fires.
    common::Clock::duration pulled_for{};
    std::optional<RunningImage> boot_after_reset;
    SlotFault slot_fault = SlotFault::None;
    std::vector<HidReport> trace;
    // Set by refuse() and given back through the endpoint's last_error().
    std::wstring last_error;

    // ---- called with `mutex` held (before the machine's displays) -------

    platform::hid::hid_device_info info() const {
        // Describes the HID interface. join_bus() builds it afresh for each endpoint, and that
        // endpoint keeps its own copy.
        platform::hid::hid_device_info d;
        d.vendor_id = kUsbcVendorId;
        d.product_id = config.product_id;
        d.serial_number = widen(config.serial_number);
        d.release_number = config.release_number;
        d.manufacturer_string = widen(config.manufacturer);
        d.product_string = widen(config.product);
        d.usage_page = config.usage_page;
        d.usage = config.usage;
        d.interface_number = config.interface_number;
        return d;
    }

    // The 64-byte E0 reply: byte 4 is the running image, bytes 8 to 11 the silicon id, 12 the
    // bootloader version, 20 and 28 the two image versions, and bytes 44 to 51 the tava id. All
    // other bytes are zero.
    std::vector<uint8_t> device_info_bytes() const {
        std::vector<uint8_t> out(kInfoSize, 0);
        out[0] = kInfoReport;
        out[4] = static_cast<uint8_t>(running);
        put_le(out, 8, config.silicon_id, 4);
        put_version(out, 12, config.bootloader_version);
        put_version(out, 20, fw_version[0]);
        put_version(out, 28, fw_version[1]);
        put_le(out, 44, config.tava_id, 8);
        return out;
    }

    void join_bus();
    void leave_bus();
    void attach_monitor();
    void detach_monitor();
    void go_away();
    /// Joins the bus again `delay` from now, unless it rejoined or was
    /// unplugged for good meanwhile.
    void come_back_after(common::Clock::duration delay);
    void reset();
    void boot();
    bool row_writable(uint16_t row) const;

    // Records why the report failed and gives -1, which the HID calls pass back as their result.
    int refuse(const wchar_t* why) {
        last_error = why;
        return -1;
    }
    int output(std::span<const uint8_t> report);
    int command(std::span<const uint8_t> report);
    int row_data(std::span<const uint8_t> report);
    int send_feature(std::span<const uint8_t> report);
    int get_feature(std::span<uint8_t> buffer);
    /// Bookkeeping around one report: the injected failure, the trace, the
    /// unplug fault.
    template <class F>
    int handle(ReportKind kind, std::span<const uint8_t> bytes, F&& body);
};

namespace {

/// The endpoint of one stay of the unit on the bus.
class Endpoint final : public platform::sim::HidEndpoint {
public:
    // Each endpoint belongs to one stay on the bus and holds the generation of that stay.
    Endpoint(std::weak_ptr<UsbcTava::Unit> unit, uint64_t generation,
             platform::hid::hid_device_info info)
        : unit_(std::move(unit)), generation_(generation), info_(std::move(info)) {}

    platform::hid::hid_device_info info() const override { return info_; }

    // Every HID operation takes the same path: call() locks the unit and checks the generation,
    // handle() does the fault and trace bookkeeping, and then the report handler runs.
    int write(std::span<const uint8_t> report) override {
        return call([&](UsbcTava::Unit& u) {
            return u.handle(ReportKind::Output, report, [&] { return u.output(report); });
        });
    }
    int send_feature_report(std::span<const uint8_t> report) override {
        return call([&](UsbcTava::Unit& u) {
            return u.handle(ReportKind::SendFeature, report,
                            [&] { return u.send_feature(report); });
        });
    }
    // The same span is traced after get_feature() has filled it, so the trace shows the whole
    // buffer with the reply copied in.
    int get_feature_report(std::span<uint8_t> buffer) override {
        return call([&](UsbcTava::Unit& u) {
            return u.handle(ReportKind::GetFeature, buffer, [&] { return u.get_feature(buffer); });
        });
    }
    // Once the unit is gone there is no unit to ask, so this answers with a fixed text.
    std::wstring last_error() const override {
        auto u = unit_.lock();
        if (!u) {
            return L"No such device";
        }
        std::lock_guard g(u->mutex);
        return u->last_error;
    }

private:
    template <class F>
    int call(F&& f);

    std::weak_ptr<UsbcTava::Unit> unit_;
    uint64_t generation_;
    platform::hid::hid_device_info info_;
};

template <class F>
int Endpoint::call(F&& f) {
    auto u = unit_.lock();
    if (!u) {
        return -1;
    }
    std::lock_guard lock(u->mutex);
    if (u->generation != generation_ || !u->path) {
        u->last_error = L"No such device";
        return -1;
    }
    return f(*u);
}

}  // namespace

// ---- reports --------------------------------------------------------------------

template <class F>
int UsbcTava::Unit::handle(ReportKind kind, std::span<const uint8_t> bytes, F&& body) {
    // The number is taken before any check, so refused and failed reports still use up numbers and
    // appear in the trace.
    ++reports;
    const uint64_t number = reports;
    const auto time = common::now().time_since_epoch();
    int result = 0;
    if (failing_reports.erase(number) > 0) {
        result = refuse(L"Emulated report failure");
    } else if (pull_at_report && number >= *pull_at_report) {
        pull_at_report.reset();
        go_away();
        come_back_after(pulled_for);
        result = refuse(L"No such device");
    } else if (kind == ReportKind::Output && short_write && bytes.size() > *short_write) {
        result = static_cast<int>(*short_write);
    } else {
        result = body();
    }
    // The time was read before handling; every report is traced with its result, including refused
    // ones.
    trace.push_back({time, kind, std::vector<uint8_t>(bytes.begin(), bytes.end()), result});
    // The unplug fault fires after the report has been handled, so that report keeps its own
    // result. Setting unplugged_for_good stops any scheduled return.
    if (unplug_at_report && number >= *unplug_at_report) {
        unplug_at_report.reset();
        unplugged_for_good = true;
        go_away();
    }
    return result;
}

int UsbcTava::Unit::output(std::span<const uint8_t> report) {
    if (report.empty()) {
        return refuse(L"Empty report");
    }
    switch (report[0]) {
        case kCommandReport:
            return command(report);
        case kRowReport:
            return row_data(report);
        default:
            return refuse(L"Unknown output report");
    }
}

// A command must be exactly 8 bytes. Byte 1 picks the command, and an argument that is not
// accepted falls through to "Command refused"; on success the whole 8 is returned.
int UsbcTava::Unit::command(std::span<const uint8_t> r) {
    if (r.size() != kCommandSize) {
        return refuse(L"Wrong command report length");
    }
    const int ok = static_cast<int>(r.size());
    switch (r[1]) {
        case 0x01:  // reset
            // Reset acts only when byte 2 is the 0x52 guard byte.
            if (r[2] != 0x52) {
                break;
            }
            reset();
            return ok;
        case 0x02:  // flash mode
            // 0x50 turns flash mode on and 0x00 turns it off; any other value is refused.
            if (r[2] != 0x50 && r[2] != 0x00) {
                break;
            }
            flash_mode = r[2] == 0x50;
            return ok;
        case 0x03: {  // select row
            // Little-endian: r[2]=0x10 and r[3]=0x01 select row 0x0110, which is 272. Only the
            // range is checked here; whether the row may be written is checked in row_data().
            auto row = static_cast<uint16_t>(r[2] | r[3] << 8);
            if (row >= kUsbcRowCount) {
                break;
            }
            selected_row = row;
            return ok;
        }
        case 0x07: {  // display mode
            // 'B' removes the monitor. 'A' adds one only if none is present. 'R' always removes
            // the monitor and plugs a new one, which gets a new HMONITOR.
            if (r[2] == 'B') {
                display = DisplayMode::Disable;
                detach_monitor();
            } else if (r[2] == 'A') {
                display = DisplayMode::Enable;
                if (!hmonitor) {
                    attach_monitor();
                }
            } else if (r[2] == 'R') {
                display = DisplayMode::Reattach;
                detach_monitor();
                attach_monitor();
            } else {
                break;
            }
            return ok;
        }
        case 0x08: {  // LED
            // Only these three exact byte patterns are accepted; any other pattern is refused and
            // the LED state stays as it was.
            std::array<uint8_t, 4> abc{r[2], r[3], r[4], r[5]};
            if (abc == std::array<uint8_t, 4>{0x01, 0xFF, 0x00, 0x01}) {
                led = UsbcLed::On;
            } else if (abc == std::array<uint8_t, 4>{0x01, 0x14, 0x00, 0x0A}) {
                led = UsbcLed::Flash;
            } else if (abc == std::array<uint8_t, 4>{0, 0, 0, 0}) {
                led = UsbcLed::Off;
            } else {
                break;
            }
            return ok;
        }
        case 0x0A:  // select slot
            // Accepts slot 0 to 3; the slot chosen here is the one the E9 read returns.
            if (r[2] >= slots.size()) {
                break;
            }
            selected_slot = r[2];
            return ok;
        default:
            break;
    }
    return refuse(L"Command refused");
}

bool UsbcTava::Unit::row_writable(uint16_t row) const {
    for (const Area& a : writable_areas(running)) {
        // A row is writable if it lies in the row range or is the meta row of an area that is not
        // running.
        if ((row >= a.first && row < a.end) || row == a.meta) {
            return true;
        }
    }
    return false;
}

int UsbcTava::Unit::row_data(std::span<const uint8_t> r) {
    // Byte 1 must be the 0x46 marker, and the length must be exactly the header plus one row.
    if (r.size() != kRowReportSize || r[1] != 0x46) {
        return refuse(L"Wrong row report");
    }
    auto row = static_cast<uint16_t>(r[2] | r[3] << 8);
    if (row >= kUsbcRowCount || !row_writable(row)) {
        return refuse(L"Row not writable");
    }
    // With flash mode off or a different row selected, the report still succeeds with its full
    // length, but the flash and the written flags stay as they were.
    if (flash_mode && selected_row == row) {
        std::copy(r.begin() + 4, r.end(), flash.begin() + size_t{row} * kUsbcRowSize);
        written[row] = true;
    }
    return static_cast<int>(r.size());
}

int UsbcTava::Unit::send_feature(std::span<const uint8_t> r) {
    if (r.empty()) {
        return refuse(L"Empty report");
    }
    // Page 0 fills EDID bytes 0 to 127 and page 1 fills bytes 128 to 255. The monitor already
    // plugged keeps its EDID; the next attach_monitor() uses the new one.
    if (r[0] == kEdidReport && r.size() == kEdidPageReportSize && r[1] == 0x45) {
        auto page = static_cast<uint16_t>(r[2] | r[3] << 8);
        if (page > 1) {
            return refuse(L"EDID page out of range");
        }
        std::copy(r.begin() + 4, r.end(), edid.begin() + size_t{page} * 128);
        return static_cast<int>(r.size());
    }
    // The slot written is named by byte 2 of the report, not by the selected slot.
    if (r[0] == kSlotWriteReport && r.size() == kSlotReportSize && r[1] == 0x44) {
        if (r[2] >= slots.size()) {
            return refuse(L"Slot out of range");
        }
        // The record goes through the configured slot fault, then is padded with zeros or cut to
        // 64 bytes before it replaces the slot.
        auto record =
            spoil_slot_record(std::vector<uint8_t>(r.begin() + 4, r.end()), slot_fault, false);
        record.resize(kSlotBytes, 0x00);
        std::copy(record.begin(), record.end(), slots[r[2]].begin());
        return static_cast<int>(r.size());
    }
    return refuse(L"Feature report refused");
}

int UsbcTava::Unit::get_feature(std::span<uint8_t> buffer) {
    if (buffer.empty()) {
        return refuse(L"Empty buffer");
    }
    std::vector<uint8_t> reply;
    // Byte 0 of the caller's buffer names the report wanted, as in HID feature reads.
    if (buffer[0] == kInfoReport) {
        reply = device_info_bytes();
    } else if (buffer[0] == kSlotReadReport) {
        if (!selected_slot) {
            return refuse(L"No slot selected");
        }
        // The reply is a 4-byte header followed by the 64-byte record, 68 bytes in all.
        reply = {kSlotReadReport, 0x44, *selected_slot, 0x00};
        const auto& s = slots[*selected_slot];
        reply.insert(reply.end(), s.begin(), s.end());
    } else {
        return refuse(L"Feature report refused");
    }
    // The copy is capped by the buffer and by the short_reply fault. A 32-byte buffer, a 68-byte
    // reply and short_reply 10 give 10 bytes.
    size_t n = std::min(buffer.size(), reply.size());
    if (short_reply) {
        n = std::min(n, *short_reply);
    }
    std::copy_n(reply.begin(), n, buffer.begin());
    return static_cast<int>(n);
}

// ---- bus, machine and reset -----------------------------------------------------

void UsbcTava::Unit::join_bus() {
    // With the bus gone this does nothing, and the generation is left unchanged.
    auto b = bus.lock();
    if (!b) {
        return;
    }
    // The bump comes first so that only the endpoint made here matches the current generation.
    ++generation;
    auto endpoint = std::make_shared<Endpoint>(weak_from_this(), generation, info());
    path = b->plug(std::move(endpoint));
}

void UsbcTava::Unit::leave_bus() {
    // Bumped even when the unit is not on a bus, which also voids any return that
    // come_back_after() has already scheduled.
    ++generation;
    if (path) {
        if (auto b = bus.lock()) {
            b->unplug(*path);
        }
        path.reset();
    }
}

void UsbcTava::Unit::attach_monitor() {
    auto m = machine.lock();
    if (!m) {
        return;
    }
    platform::sim::MonitorSetup msetup;
    // The hardware id is "KVR" followed by EDID bytes 10 and 11 read little-endian: 0x01, 0x0C
    // gives "KVR0C01".
    msetup.hardware_id = "KVR" + hex4(static_cast<uint16_t>(edid[10] | edid[11] << 8));
    msetup.registry = {platform::sim::RegistryValue{"EDID", 3, edid}};
    hmonitor = m->displays().plug(std::move(msetup));
}

void UsbcTava::Unit::detach_monitor() {
    if (!hmonitor) {
        return;
    }
    if (auto m = machine.lock()) {
        m->displays().unplug(*hmonitor);
    }
    hmonitor.reset();
}

void UsbcTava::Unit::go_away() {
    leave_bus();
    detach_monitor();
}

void UsbcTava::Unit::boot() {
    // Only the areas that are not running are tried, in writable_areas() order. The first that
    // passes every check becomes the running image; if none passes, running stays as it was.
    auto candidates = writable_areas(running);
    for (const Area& a : candidates) {
        // Every image row and the meta row must have been stored since the last reset; rows filled
        // with load_flash() do not count.
        bool complete =
            written[a.meta] && std::all_of(written.begin() + a.first, written.begin() + a.end,
                                           [](bool w) { return w; });
        if (!complete) {
            continue;
        }
        const uint8_t* meta = flash.data() + size_t{a.meta} * kUsbcRowSize;
        if (!std::equal(kMetaMagic.begin(), kMetaMagic.end(), meta)) {
            continue;
        }
        const size_t area_bytes = static_cast<size_t>(a.end - a.first) * kUsbcRowSize;
        // The meta row holds the image length at offset 16 and a CRC-32 of that many bytes at
        // offset 12. For example, a length of 1000 checks only the first 1000 bytes of the area.
        const uint32_t length = le32(meta + 16);
        if (length == 0 || length > area_bytes) {
            continue;
        }
        const uint8_t* area = flash.data() + size_t{a.first} * kUsbcRowSize;
        // Seeded with zlib's initial value, so this is the standard CRC-32 of the image bytes.
        auto crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), area, length));
        if (crc != le32(meta + 12)) {
            continue;
        }
        running = a.image;
        // The version of the booted image is taken from meta bytes 4 to 6 and the word at offset
        // 8.
        fw_version[a.index] = Version{meta[4], meta[5], meta[6], le32(meta + 8), 0};
        return;
    }
}

void UsbcTava::Unit::reset() {
    // The unit leaves the bus and drops its monitor first. boot() must then run before `written`
    // is cleared, because it reads those flags.
    go_away();
    if (boot_after_reset) {
        running = *boot_after_reset;
    } else {
        boot();
    }
    std::fill(written.begin(), written.end(), false);
    flash_mode = false;
    selected_row.reset();
    selected_slot.reset();
    display = config.power_on_display;
    ++resets;
    // The unit stays away when no return delay is set or when it was unplugged for good.
    if (!return_delay || unplugged_for_good) {
        return;
    }
    come_back_after(*return_delay);
}

void UsbcTava::Unit::come_back_after(common::Clock::duration delay) {
    std::weak_ptr<Unit> self = weak_from_this();
    // Captures the generation after the caller's go_away(). The callback runs when poll() runs the
    // due events.
    const uint64_t gen = generation;
    schedule_at(common::now() + delay, [self, gen] {
        auto unit = self.lock();
        if (!unit) {
            return;
        }
        std::lock_guard lock(unit->mutex);
        // Any join or leave after scheduling bumps the generation, so this return is skipped. It
        // is also skipped if the unit is already on a bus or has been unplugged for good.
        if (unit->generation != gen || unit->path || unit->unplugged_for_good) {
            return;
        }
        unit->join_bus();
        if (unit->display != DisplayMode::Disable) {
            unit->attach_monitor();
        }
    });
}

// ---- UsbcTava -----------------------------------------------------------------

UsbcTava::UsbcTava(UsbcConfig config) : unit_(std::make_shared<Unit>(std::move(config))) {}

// Leaving the bus and the monitor here stops old endpoints from answering after the UsbcTava is
// gone.
UsbcTava::~UsbcTava() {
    unplug();
}

std::string UsbcTava::plug(std::shared_ptr<platform::sim::HidBus> bus,
                           std::shared_ptr<platform::sim::Machine> machine) {
    // Leaves any earlier bus and monitor first, under its own lock, and only then takes the lock
    // to plug into the new pair.
    unplug();
    std::lock_guard g(unit_->mutex);
    unit_->bus = bus;
    unit_->machine = machine;
    unit_->unplugged_for_good = false;
    unit_->join_bus();
    if (unit_->display != DisplayMode::Disable) {
        unit_->attach_monitor();
    }
    // Gives an empty string when the unit got no path.
    return unit_->path.value_or(std::string());
}

void UsbcTava::unplug() {
    std::lock_guard lock(unit_->mutex);
    // Setting this first makes any return already scheduled do nothing.
    unit_->unplugged_for_good = true;
    unit_->go_away();
}

std::optional<std::string> UsbcTava::path() const {
    std::lock_guard g(unit_->mutex);
    return unit_->path;
}

std::optional<platform::HMONITOR> UsbcTava::monitor() const {
    std::lock_guard g(unit_->mutex);
    return unit_->hmonitor;
}

void UsbcTava::poll() {
    // Runs the events that are due, including the scheduled returns of the unit.
    run_due_events();
}

RunningImage UsbcTava::running_image() const {
    std::lock_guard g(unit_->mutex);
    return unit_->running;
}

Version UsbcTava::fw_version(size_t index) const {
    std::lock_guard g(unit_->mutex);
    // at() throws for any index other than 0 or 1.
    return unit_->fw_version.at(index);
}

std::vector<uint8_t> UsbcTava::device_info_bytes() const {
    std::lock_guard g(unit_->mutex);
    return unit_->device_info_bytes();
}

std::vector<uint8_t> UsbcTava::flash() const {
    std::lock_guard g(unit_->mutex);
    return unit_->flash;
}

std::vector<uint8_t> UsbcTava::row(uint16_t row) const {
    std::lock_guard g(unit_->mutex);
    // Copies the 128 bytes of one row.
    auto begin = unit_->flash.begin() + static_cast<ptrdiff_t>(size_t{row} * kUsbcRowSize);
    return {begin, begin + kUsbcRowSize};
}

void UsbcTava::load_flash(size_t offset, std::span<const uint8_t> bytes) {
    std::lock_guard g(unit_->mutex);
    // Writes the flash directly: no written flags are set, and no report is counted or traced.
    std::copy(bytes.begin(), bytes.end(), unit_->flash.begin() + static_cast<ptrdiff_t>(offset));
}

// Lists, in ascending order, the rows stored by reports since the last reset.
std::vector<uint16_t> UsbcTava::rows_written() const {
    std::lock_guard g(unit_->mutex);
    std::vector<uint16_t> out;
    for (size_t r = 0; r < unit_->written.size(); ++r) {
        if (unit_->written[r]) {
            out.push_back(static_cast<uint16_t>(r));
        }
    }
    return out;
}

std::vector<uint8_t> UsbcTava::slot_record(uint8_t slot) const {
    std::lock_guard g(unit_->mutex);
    const auto& s = unit_->slots.at(slot);
    return {s.begin(), s.end()};
}

// Clears the slot, then copies at most 64 bytes; the slot fault is not applied here.
void UsbcTava::set_slot_record(uint8_t slot, std::vector<uint8_t> record) {
    std::lock_guard g(unit_->mutex);
    auto& s = unit_->slots.at(slot);
    s.fill(0);
    std::copy_n(record.begin(), std::min(record.size(), s.size()), s.begin());
}

std::optional<uint8_t> UsbcTava::selected_slot() const {
    std::lock_guard g(unit_->mutex);
    return unit_->selected_slot;
}

bool UsbcTava::flash_mode() const {
    std::lock_guard g(unit_->mutex);
    return unit_->flash_mode;
}

std::optional<uint16_t> UsbcTava::selected_row() const {
    std::lock_guard g(unit_->mutex);
    return unit_->selected_row;
}

DisplayMode UsbcTava::display_mode() const {
    std::lock_guard g(unit_->mutex);
    return unit_->display;
}

std::optional<UsbcLed> UsbcTava::led() const {
    std::lock_guard g(unit_->mutex);
    return unit_->led;
}

std::vector<uint8_t> UsbcTava::edid() const {
    std::lock_guard g(unit_->mutex);
    return unit_->edid;
}

size_t UsbcTava::resets() const {
    std::lock_guard g(unit_->mutex);
    return unit_->resets;
}

void UsbcTava::fail_report(size_t nth) {
    std::lock_guard g(unit_->mutex);
    // nth counts from the reports handled so far: 1 fails the next report. With 0 the number has
    // already passed, so it never fires.
    unit_->failing_reports.insert(unit_->reports + nth);
}

void UsbcTava::short_write(std::optional<size_t> bytes) {
    std::lock_guard g(unit_->mutex);
    unit_->short_write = bytes;
}

void UsbcTava::short_reply(std::optional<size_t> bytes) {
    std::lock_guard g(unit_->mutex);
    unit_->short_reply = bytes;
}

// 0 unplugs at once and for good. Any other value unplugs after the nth report from now has been
// handled.
void UsbcTava::unplug_after(size_t reports) {
    std::lock_guard lock(unit_->mutex);
    if (reports == 0) {
        unit_->unplugged_for_good = true;
        unit_->go_away();
        return;
    }
    unit_->unplug_at_report = unit_->reports + reports;
}

void UsbcTava::pull_at_report(size_t nth, common::Clock::duration away) {
    std::lock_guard g(unit_->mutex);
    // Because handle() compares with >=, an nth of 0 fires on the next report.
    unit_->pull_at_report = unit_->reports + nth;
    unit_->pulled_for = away;
}

void UsbcTava::boot_after_reset(std::optional<RunningImage> image) {
    std::lock_guard g(unit_->mutex);
    unit_->boot_after_reset = image;
}

void UsbcTava::spoil_slot_writes(SlotFault fault) {
    std::lock_guard g(unit_->mutex);
    unit_->slot_fault = fault;
}

// With nullopt, a reset leaves the unit off the bus until plug() is called.
void UsbcTava::return_after_reset(std::optional<common::Clock::duration> delay) {
    std::lock_guard g(unit_->mutex);
    unit_->return_delay = delay;
}

// Restores the return delay from the config. The trace and any return already scheduled are left
// as they are.
void UsbcTava::clear_faults() {
    std::lock_guard g(unit_->mutex);
    unit_->failing_reports.clear();
    unit_->short_reply.reset();
    unit_->short_write.reset();
    unit_->unplug_at_report.reset();
    unit_->pull_at_report.reset();
    unit_->boot_after_reset.reset();
    unit_->slot_fault = SlotFault::None;
    unit_->return_delay = unit_->config.return_delay;
}

// Gives a copy, so reports that come later do not change it.
std::vector<HidReport> UsbcTava::trace() const {
    std::lock_guard g(unit_->mutex);
    return unit_->trace;
}

void UsbcTava::clear_trace() {
    std::lock_guard g(unit_->mutex);
    unit_->trace.clear();
}

}  // namespace emulator
