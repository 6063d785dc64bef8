#pragma once
// The emulated Tava on DDC/CI: an HDMI or mDP unit that presents itself to
// the simulated machine as a monitor (manufacturer "KVR") and answers the
// Tava's VCP codes behind that monitor's physical-monitor handle.
//
// What the unit holds: its identity (unit kind, silicon id, Tava id, the
// bootloader's and both images' versions, the running image), a flash of
// 1024 pages of 64 bytes (pages 0-31 boot, 32-511 image 1, 512-991 image 2),
// four factory slots, the selected slot with its working copy, the display
// mode, and what its monitor presents (name, product code, serial, screen)
// together with the values staged for the next time it attaches.
//
// VCP codes it answers:
//   0xE0 read   probe: 0x0511
//   0xE1 read   device information, 56 bytes (multi-packet)
//   0xE2 write  display mode: mode << 8 | 0x64 (Reattach re-attaches the monitor)
//   0xE4 write  screen mode, 10 bytes (multi-packet), staged
//   0xE5 write  one flash page: page number (big-endian) + 64 bytes (multi-packet)
//   0xE6 write  1: erase the image that is not running
//   0xE7 write  1: reset
//   0xE8 read/write  record of the selected slot (multi-packet)
//   0xE9 write  select slot 0-3 (its stored record becomes the working copy)
//   0xEA write  0: store the working copy into the selected slot
//   0xEB write  serial, 4 bytes big-endian (multi-packet), staged
//   0xEC write  page number of a blank page: the page is left erased
//   0xEF write  product name, 1-13 bytes (multi-packet), staged
//   0xF0 write  product id, 4 bytes big-endian (multi-packet), staged
//   0x02 0x10 0x52 0xC8 0xC9 0xDF: standard MCCS codes, read only, each one
//   answered from `TavaConfig::standard_vcp` or refused when absent.
//
// Multi-packet transfers, as the unit sees them (one 16-bit word per access,
// all on the same code):
//   read:  length word n, then n/2 data words (high byte first), then the
//          checksum word X << 8 | 0x6A, X being the XOR of the bytes sent.
//          A record of odd length is sent with one trailing 0x00 byte and an
//          even length word, since the host's reader has no odd form (a slot
//          record's reader ignores bytes after its closing sentinel).
//   write: length word n, then n/2 data words, then the closing word:
//          X << 8 | 0x6A for even n, (last byte) << 8 | X for odd n.
//          A length the code does not take, or a closing word that does not
//          match, is refused (a failed VCP write) and the transfer dropped.
//   An access on another code (or in the other direction) while a transfer
//   is in progress drops that transfer and is then handled on its own.
//
// Firmware: pages are accepted only inside the image that is not running.
// On reset the unit boots that image when every page the host writes for it
// (the first 479 of its 480 pages: the last page, 511 or 991, is reserved)
// was written or blanked since the last erase, and the image is intact:
// meta words 0-7 (the first 32 bytes, little-endian) plus the CRC-32 of the
// image's bytes 32 up to its length (the u32 at image offset 218) add up to 0
// modulo 2^32 (an image reaching into the reserved page is checked with that
// page as erased). It then reports the versions of that image's info block
// (major, minor, revision at offsets 196-198, build u32 at 199; git_sha1 0).
// Otherwise it stays on the image it ran. A reset also forgets the selected
// slot and its working copy and sets the display mode back to Enable.
//
// Reset and Reattach: the unit's monitor leaves the machine at once and
// comes back after `TavaConfig::return_delay` of virtual time (see
// emulator/timeline.hpp) with the staged presentation; handles of the old
// monitor stay dead. The staged product id becomes the EDID product code
// (its low 16 bits). Errors the host sees are Windows error codes:
// kRefused for what the unit turns down, kNotSupported for codes it does not
// have, kGone while its monitor is away.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "platform/sim/machine.hpp"
#include "platform/win_types.hpp"

namespace emulator {

inline constexpr size_t kPageSize = 64;
inline constexpr size_t kPageCount = 1024;
inline constexpr uint16_t kImage1FirstPage = 32;
inline constexpr uint16_t kImage2FirstPage = 512;
inline constexpr uint16_t kImagePages = 480;
/// Pages of an image that the host writes (the last page is reserved).
inline constexpr uint16_t kImagePagesWritten = 479;
inline constexpr size_t kImageBytes = size_t{kImagePages} * kPageSize;

inline constexpr platform::DWORD kRefused = platform::kErrorGraphicsDdcciInvalidData;
inline constexpr platform::DWORD kNotSupported = platform::kErrorGraphicsDdcciVcpNotSupported;
inline constexpr platform::DWORD kGone = platform::kErrorGraphicsMonitorNoLongerExists;

/// The unit byte of the device information.
enum class UnitKind : uint8_t { MiniDisplayPort = 2, Hdmi = 3 };
/// The image byte of the device information. `Invalid` is a byte that
/// names no image (a unit whose image does not start).
enum class RunningImage : uint8_t { Bootloader = 0, Image1 = 1, Image2 = 2, Invalid = 3 };
/// How the unit stores the slot records written to it: as written, without
/// the payload's last byte (the record framed one byte shorter), or with
/// that byte inverted.
enum class SlotFault : uint8_t { None, DropLastByte, ChangeLastByte };
enum class DisplayMode : uint8_t { Disable = 0, Enable = 1, Reattach = 2 };

struct Version {
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t revision = 0;
    uint32_t build = 0;
    uint32_t git_sha1 = 0;
    bool operator==(const Version&) const = default;
};

struct Screen {
    uint16_t width_mm = 0;
    uint16_t height_mm = 0;
    uint16_t width_px = 0;
    uint16_t height_px = 0;
    uint16_t refresh_hz = 0;
    bool operator==(const Screen&) const = default;
};

/// What the unit's monitor shows the machine in its EDID.
struct Presentation {
    std::string name = "Tava Kelp";
    uint16_t product_code = 0x0A01;
    uint32_t serial = 0x00C0FFEE;
    uint8_t week = 12;
    uint16_t year = 2024;
    std::optional<Screen> screen;
    bool operator==(const Presentation&) const = default;
};

/// Values written by the host that take effect the next time the monitor
/// attaches (after a reset or a Reattach).
struct Staged {
    std::optional<Screen> screen;
    std::optional<uint32_t> serial;
    std::optional<std::string> name;
    std::optional<uint32_t> product_id;
    bool operator==(const Staged&) const = default;
};

struct TavaConfig {
    UnitKind kind = UnitKind::Hdmi;
    uint32_t silicon_id = 0x5A17C0DE;
    unsigned __int128 tava_id =
        (static_cast<unsigned __int128>(0x0123456789ABCDEFull) << 64) | 0x1122334455667788ull;
    Version bootloader_version{1, 0, 2, 7, 0x0b00f001};
    /// Index 0 for image 1, index 1 for image 2.
    std::array<Version, 2> fw_version{Version{1, 4, 1, 100, 0x1a2b3c4d},
                                      Version{1, 4, 0, 90, 0x0badcafe}};
    RunningImage running = RunningImage::Image1;
    uint8_t erased_value = 0xFF;
    /// When set, the unit takes encrypted firmware: every page written with
    /// 0xE5 is decrypted (AES-128-CBC without padding, the initialisation
    /// vector being the page number big-endian and 14 zero bytes) before it
    /// is stored. Blank pages (0xEC) are left erased either way.
    std::optional<std::array<uint8_t, 16>> firmware_key;
    Presentation presentation;
    /// The payload of the Birth slot (a birth certificate: build 42, born
    /// 700000000 s after 2001-01-01, MAC 02:11:22:33:44:55).
    std::array<uint8_t, 16> birth_certificate{0x2A, 0x00, 0x00, 0x00, 0x00, 0x80, 0x93, 0xDC,
                                              0xC4, 0x41, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    uint16_t probe_answer = 0x0511;
    /// The rest of the monitor as the machine lists it (adapter, desktop,
    /// DPI, ...). Each attachment fills in its DDC/CI endpoint, the EDID
    /// (registry value "EDID", block 0), the hardware id ("KVR" and the
    /// product code) and, when a screen is presented, the desktop size and
    /// refresh rate of that screen.
    platform::sim::MonitorSetup monitor;
    /// Virtual time from a reset or a Reattach until the monitor is back.
    common::Clock::duration return_delay = std::chrono::milliseconds{2500};
    /// None: the capability request is refused.
    std::optional<std::string> capabilities =
        "(prot(monitor)type(lcd)model(Tava)cmds(01 02 03 07 0C F3)"
        "vcp(02 10 52 C8 C9 DF E0 E1 E2 E4 E5 E6 E7 E8 E9 EA EB EC EF F0)mccs_ver(2.2))";
    /// The standard codes the unit answers, with their replies.
    std::map<uint8_t, platform::sim::DdcEndpoint::VcpValue> standard_vcp{
        {0x02, {0, 0x01, 0xFF}},     {0x10, {1, 50, 100}},        {0x52, {0, 0x00, 0xFF}},
        {0xC8, {0, 0x0005, 0xFFFF}}, {0xC9, {0, 0x0104, 0xFFFF}}, {0xDF, {0, 0x0202, 0xFFFF}},
    };
};

enum class Direction : uint8_t { Read, Write };

/// One VCP access as the unit's endpoint saw it.
struct VcpAccess {
    /// Virtual time of the access.
    common::Clock::duration time;
    uint8_t code;
    Direction direction;
    /// The value written, or the value read (0 when the read failed).
    uint32_t value;
    /// kErrorSuccess or the error the host got.
    platform::DWORD result;
    bool operator==(const VcpAccess&) const = default;
};

/// "12.5ms read 0xe1 = 0x0038 ok" (for test failure messages).
std::ostream& operator<<(std::ostream& os, const VcpAccess& access);

class Tava {
public:
    explicit Tava(TavaConfig config = {});
    /// Unplugs the unit.
    ~Tava();
    Tava(const Tava&) = delete;
    Tava& operator=(const Tava&) = delete;

    // ---- the machine ---------------------------------------------------
    /// Attaches the unit's monitor to `machine` (replacing an earlier
    /// attachment) and returns its monitor handle.
    platform::HMONITOR plug(
        std::shared_ptr<platform::sim::Machine> machine = platform::sim::Machine::current());
    /// Detaches the monitor for good (no return is pending afterwards).
    void unplug();
    /// The monitor while it is attached.
    std::optional<platform::HMONITOR> monitor() const;
    /// The DDC/CI endpoint of the current attachment (null while away).
    std::shared_ptr<platform::sim::DdcEndpoint> endpoint() const;
    /// The EDID the monitor presents, as the EDID builder makes it (256
    /// bytes: block 0 and an empty second block), from `presentation`.
    std::vector<uint8_t> edid() const;
    /// Applies a pending return that is due (for tests that advance virtual
    /// time by hand instead of sleeping).
    void poll();

    // ---- state ---------------------------------------------------------
    /// The unit as it stands: its configuration with the running image, the
    /// versions and the presentation as they are now.
    TavaConfig config() const;
    UnitKind kind() const;
    RunningImage running_image() const;
    Version fw_version(size_t index) const;
    /// The 56-byte device information block as 0xE1 sends it.
    std::vector<uint8_t> device_info_bytes() const;
    std::vector<uint8_t> flash() const;
    std::vector<uint8_t> page(uint16_t page) const;
    /// Test set-up: writes bytes into the flash at a byte offset.
    void load_flash(size_t offset, std::span<const uint8_t> bytes);
    /// The stored record of a slot, as framed on the wire.
    std::vector<uint8_t> slot_record(uint8_t slot) const;
    void set_slot_record(uint8_t slot, std::vector<uint8_t> record);
    std::optional<uint8_t> selected_slot() const;
    DisplayMode display_mode() const;
    Presentation presentation() const;
    Staged staged() const;
    /// Resets (and re-attachments) so far.
    size_t resets() const;

    // ---- faults (each holds until changed or `clear_faults`) -----------
    /// The `nth` VCP access from now (1: the next) fails with `error` without
    /// reaching the unit.
    void fail_access(size_t nth, platform::DWORD error);
    /// Read transfers close with a wrong checksum word.
    void corrupt_read_checksum(bool on = true);
    /// Read transfers announce this length (and send that many bytes: the
    /// payload cut short or followed by zeros, with a checksum that matches).
    void announce_read_length(std::optional<uint16_t> length);
    /// After `accesses` more VCP accesses the unit stops answering and its
    /// monitor leaves the machine (as if unplugged).
    void unplug_after(size_t accesses);
    /// Return after a reset or Reattach: after `delay`, or never.
    void return_after_reset(std::optional<common::Clock::duration> delay);
    /// The unit refuses the `nth` write to `code` from now (0: every one).
    void refuse_write(uint8_t code, size_t nth = 0);
    /// Every reset from now brings the unit up on `image`, whatever was
    /// written (Bootloader: it stays in its bootloader; Invalid: it reports
    /// an image byte that names no image); none: the boot decision above.
    void boot_after_reset(std::optional<RunningImage> image);
    /// Slot records stored from now (0xEA) are spoilt as `fault` says.
    void spoil_slot_writes(SlotFault fault);
    void clear_faults();

    // ---- trace -----------------------------------------------------------
    std::vector<VcpAccess> trace() const;
    void clear_trace();

    struct Unit;

private:
    std::shared_ptr<Unit> unit_;
};

}  // namespace emulator
