#pragma once
// The emulated Tava on USB-C: a USB HID device (vendor id 0x304C) on the
// simulated machine's HID bus, speaking the unit's reports byte for byte.
// When its display is enabled it also shows up in the machine as a "KVR"
// monitor presenting the EDID last written to it.
//
// What the unit holds: its identity (silicon id, the low 64 bits of its Tava
// id, the bootloader's and both images' versions, the running image), a
// flash of 1024 rows of 128 bytes, four factory slots, the selected slot,
// the flash-mode switch and the selected row, the display mode, the LED and
// the EDID pages written by the host.
//
// Output reports (hid_write), 8 bytes with id 0xE1 unless stated:
//   E1 01 52           reset
//   E1 02 50 / E1 02 00  flash mode on / off
//   E1 03 lo hi        select row
//   E1 07 B|A|R        display Disable / Enable / Reattach
//   E1 08 a b 00 c     LED: On 01 FF 01, Flash 01 14 0A, Off 00 00 00
//   E1 0A s            select slot s (0-3) for reading
//   E2 46 lo hi + 128 bytes (132 in all)  row data
// Feature reports:
//   get  E0, 64 bytes: device information (report id at 0, image byte at 4,
//        silicon id at 8, the bootloader's and images' versions at 12, 20
//        and 28 in the 4-byte form: build u16, revision, major << 4 | minor;
//        the Tava id's low 64 bits at 44; little-endian)
//   send E5 45 lo hi + 128 bytes (132): EDID page 0 or 1
//   send E8 44 s 00 + 64 bytes (68): the slot record of slot s (plain style:
//        length, FF, payload, FF), stored as the 64 bytes given
//   get  E9, 68 bytes: E9 44 s 00 + the record of the selected slot
// Any other report, length or value is refused (the call gives -1). A call
// gives the bytes it transferred, the report id included.
//
// Flash: row data is stored only while flash mode is on and the row is the
// one selected (otherwise the report goes through and nothing is stored).
// Rows that an update never writes (0-47, 510, 511, 1017-1021) and the rows
// of the running image (its area and its meta row) are refused. Areas:
// image 1 rows 48-509 with meta row 1023, image 2 rows 512-1016 with meta
// row 1022; a unit in its bootloader takes both.
//
// Reset: the unit leaves the HID bus at once (open handles fail from then
// on) and comes back after `UsbcConfig::return_delay` of virtual time (see
// emulator/timeline.hpp) under a new path, with the same serial number. It
// boots the other image when every row of that image's area and its meta
// row were written since the last reset and the meta row checks out (the
// firmware maker's convention for raw USB-C images: "kvrm", major, minor,
// revision, 0, build u32, CRC-32 of the area's first `length` bytes u32,
// `length` u32, all little-endian); it then reports the meta row's version
// for that image. Otherwise it stays on the image it ran. After a reset the
// display is back at its power-on mode, flash mode is off and no row or
// slot is selected.
//
// Display: Enable attaches a monitor to the machine (when none is attached)
// presenting the EDID last written (or the configured one before any write);
// Reattach detaches it and attaches a new one; Disable detaches it. The
// monitor's hardware id is "KVR" and the EDID's product code in four
// upper-case hexadecimal digits; its registry key holds the EDID under the
// value name "EDID".

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "emulator/tava.hpp"
#include "platform/sim/hid_bus.hpp"
#include "platform/sim/machine.hpp"

namespace emulator {

inline constexpr uint16_t kUsbcVendorId = 0x304C;
inline constexpr size_t kUsbcRowSize = 128;
inline constexpr size_t kUsbcRowCount = 1024;
inline constexpr uint16_t kUsbcImage1FirstRow = 48;
inline constexpr uint16_t kUsbcImage1EndRow = 510;  // not included
inline constexpr uint16_t kUsbcImage1MetaRow = 1023;
inline constexpr uint16_t kUsbcImage2FirstRow = 512;
inline constexpr uint16_t kUsbcImage2EndRow = 1017;  // not included
inline constexpr uint16_t kUsbcImage2MetaRow = 1022;

enum class UsbcLed : uint8_t { On, Flash, Off };

/// The unit's EDID before the host writes one: "KVR", product code 0x0C01,
/// serial 0x00C0FFEE, name "Tava USBC", 1920 x 1080 at 60 Hz.
std::vector<uint8_t> default_usbc_edid();

struct UsbcConfig {
    // ---- the HID interface ----------------------------------------------
    uint16_t product_id = 0x0C01;
    /// None: the interface has no serial number.
    std::optional<std::string> serial_number = "0123456789ABCDEF";
    uint16_t release_number = 0x0100;
    std::optional<std::string> manufacturer = "Tava";
    std::optional<std::string> product = "Tava USB-C";
    uint16_t usage_page = 0xFF00;
    uint16_t usage = 0x0001;
    int interface_number = 0;

    // ---- identity -------------------------------------------------------
    uint32_t silicon_id = 0x5A17C0DE;
    uint64_t tava_id = 0x1122334455667788ull;
    /// The 4-byte wire form carries major and minor in four bits each and
    /// build in sixteen.
    Version bootloader_version{1, 0, 2, 7, 0};
    /// Index 0 for image 1, index 1 for image 2.
    std::array<Version, 2> fw_version{Version{1, 4, 1, 100, 0}, Version{1, 4, 0, 90, 0}};
    RunningImage running = RunningImage::Image1;
    uint8_t erased_value = 0xFF;
    /// The payload of the Birth slot (build 42, born 700000000 s after
    /// 2001-01-01, MAC 02:11:22:33:44:55); the other slots start empty.
    std::array<uint8_t, 16> birth_certificate{0x2A, 0x00, 0x00, 0x00, 0x00, 0x80, 0x93, 0xDC,
                                              0xC4, 0x41, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

    // ---- display --------------------------------------------------------
    /// The display mode at power-on and after every reset.
    DisplayMode power_on_display = DisplayMode::Disable;
    /// What the monitor presents until the host writes EDID pages.
    std::vector<uint8_t> edid = default_usbc_edid();

    /// Virtual time from a reset until the unit is back on the bus.
    common::Clock::duration return_delay = std::chrono::milliseconds{2500};
};

enum class ReportKind : uint8_t { Output, SendFeature, GetFeature };

/// One report as the unit's HID interface saw it.
struct HidReport {
    /// Virtual time of the call.
    common::Clock::duration time;
    ReportKind kind;
    /// Output and sent feature reports: the bytes given. Feature gets: the
    /// buffer as handed back (request bytes where the reply did not reach).
    std::vector<uint8_t> bytes;
    /// What the call gave: bytes transferred, or -1.
    int result;
    bool operator==(const HidReport&) const = default;
};

class UsbcTava {
public:
    explicit UsbcTava(UsbcConfig config = {});
    /// Unplugs the unit.
    ~UsbcTava();
    UsbcTava(const UsbcTava&) = delete;
    UsbcTava& operator=(const UsbcTava&) = delete;

    // ---- the machine ---------------------------------------------------
    /// Plugs the unit into `bus` (its monitor, while the display is enabled,
    /// goes to `machine`), replacing an earlier attachment; gives its path.
    std::string plug(
        std::shared_ptr<platform::sim::HidBus> bus = platform::sim::HidBus::current(),
        std::shared_ptr<platform::sim::Machine> machine = platform::sim::Machine::current());
    /// Takes the unit off the bus and its monitor off the machine for good
    /// (no return is pending afterwards).
    void unplug();
    /// The unit's HID path while it is on the bus.
    std::optional<std::string> path() const;
    /// The unit's monitor while it is attached.
    std::optional<platform::HMONITOR> monitor() const;
    /// Applies a pending return that is due (for tests that advance virtual
    /// time by hand instead of sleeping).
    void poll();

    // ---- state ---------------------------------------------------------
    RunningImage running_image() const;
    Version fw_version(size_t index) const;
    /// The 64-byte device-information report as 0xE0 gives it.
    std::vector<uint8_t> device_info_bytes() const;
    std::vector<uint8_t> flash() const;
    std::vector<uint8_t> row(uint16_t row) const;
    /// Test set-up: writes bytes into the flash at a byte offset.
    void load_flash(size_t offset, std::span<const uint8_t> bytes);
    /// Rows stored since the last reset, in row order.
    std::vector<uint16_t> rows_written() const;
    /// The 64 stored bytes of a slot (the record and what follows it).
    std::vector<uint8_t> slot_record(uint8_t slot) const;
    void set_slot_record(uint8_t slot, std::vector<uint8_t> record);
    std::optional<uint8_t> selected_slot() const;
    bool flash_mode() const;
    std::optional<uint16_t> selected_row() const;
    DisplayMode display_mode() const;
    std::optional<UsbcLed> led() const;
    /// The EDID the monitor presents at its next attachment (256 bytes).
    std::vector<uint8_t> edid() const;
    /// Resets so far.
    size_t resets() const;

    // ---- faults (each holds until changed or `clear_faults`) -----------
    /// The `nth` report from now (1: the next) fails without reaching the
    /// unit.
    void fail_report(size_t nth);
    /// Feature gets give back only this many bytes (0: an empty reply); none
    /// restores whole replies.
    void short_reply(std::optional<size_t> bytes);
    /// Output reports longer than this many bytes are taken only in part:
    /// the call gives this count and the unit acts on none of them; none
    /// restores whole writes.
    void short_write(std::optional<size_t> bytes);
    /// After `reports` more reports the unit leaves the bus and the machine
    /// for good, as if unplugged.
    void unplug_after(size_t reports);
    /// The `nth` report from now (1: the next) finds the cable pulled: the
    /// unit leaves the bus and the machine and that report fails; it is
    /// plugged in again `away` later under a new path, with everything it
    /// held as it was.
    void pull_at_report(size_t nth, common::Clock::duration away);
    /// Return after a reset: after `delay`, or never.
    void return_after_reset(std::optional<common::Clock::duration> delay);
    /// Every reset from now brings the unit up on `image`, whatever was
    /// written (Bootloader: it stays in its bootloader; Invalid: it reports
    /// an image byte that names no image); none: the boot decision above.
    void boot_after_reset(std::optional<RunningImage> image);
    /// Slot records stored from now (E8 44) are spoilt as `fault` says.
    void spoil_slot_writes(SlotFault fault);
    void clear_faults();

    // ---- trace -----------------------------------------------------------
    std::vector<HidReport> trace() const;
    void clear_trace();

    struct Unit;

private:
    std::shared_ptr<Unit> unit_;
};

}  // namespace emulator
