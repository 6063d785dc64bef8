// Block operations on EDID 1.4 block 0.

#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "edid/block.hpp"

namespace edid {

namespace {

// The fixed eight-byte pattern every EDID starts with; edid_init writes it and
// header_and_checksum_hold compares against it.
constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// The four 18-byte descriptors fill bytes 54 to 125, so slot 3 ends just before byte 126 and the
// checksum in byte 127.
constexpr size_t kDescriptorBase = 54;
constexpr size_t kDescriptorSize = 18;
// Display-descriptor tags, found in byte 3 of a descriptor whose first three bytes are zero.
constexpr uint8_t kTagDummy = 0x10;
constexpr uint8_t kTagMonitorName = 0xFC;
// The text field of a name descriptor is bytes 5 to 17.
constexpr size_t kNameLength = 13;
/// The last byte of a block holds its checksum.
constexpr size_t kChecksumIndex = kBlockSize - 1;
/// Hertz in a kilohertz.
constexpr double kHzPerKhz = 1000.0;
/// The unit of the descriptor's pixel clock field, in hertz (10 kHz).
constexpr double kPixelClockUnitHz = 10000.0;

// Checks only that there is a handle, a buffer and at least one block; the buffer's real length is
// not known here.
bool usable(const edid_s* edid) {
    return edid != nullptr && edid->raw != nullptr && edid->num_blocks >= 1;
}

// Does no bounds check, so callers refuse a slot of 4 or more first. Slot 2, for example, starts
// at byte 54 + 36 = 90.
uint8_t* descriptor(const edid_s* edid, unsigned slot) {
    return edid->raw + kDescriptorBase + kDescriptorSize * slot;
}

// A timing descriptor has a non-zero pixel clock in bytes 0-1, so three zero bytes mark a display
// descriptor instead.
bool zero_prefix(const uint8_t* d) {
    return d[0] == 0 && d[1] == 0 && d[2] == 0;
}
bool is_dummy(const uint8_t* d) {
    return zero_prefix(d) && d[3] == kTagDummy;
}

void write_dummy(uint8_t* d) {
    std::memset(d, 0, kDescriptorSize);
    d[3] = kTagDummy;
}

void update_checksum(edid_s* edid) {
    edid->raw[kChecksumIndex] = edid_checksum(edid->raw);
}

// Used both on a freshly written block and to vet bytes handed to edid_load.
bool header_and_checksum_hold(const uint8_t* block) {
    return std::memcmp(block, kHeader, sizeof(kHeader)) == 0 &&
           edid_checksum(block) == block[kChecksumIndex];
}

}  // namespace

// Prints the buffer address in hex rather than the bytes it points at.
void edid_s::debug_fmt(common::DebugFormatter& f) const {
    std::string address = fmt::format("{:#x}", reinterpret_cast<uintptr_t>(raw));
    f.debug_struct("edid_s")
        .field("raw", common::RawName{address})
        .field("num_blocks", num_blocks)
        .finish();
}

// Adds bytes 0 to 126 and returns what brings the total to the next multiple of 256: a sum of 499
// leaves 243, so the result is 13. The outer modulo turns a sum already divisible by 256 into 0
// rather than 256.
uint8_t edid_checksum(const uint8_t* block) {
    unsigned sum = 0;
    for (size_t i = 0; i < kChecksumIndex; ++i) {
        sum += block[i];
    }
    return static_cast<uint8_t>((256 - sum % 256) % 256);
}

int edid_init(edid_s* edid, uint8_t* buf, size_t size) {
    // Checked before the buffer is touched, so a refused call leaves both the buffer and the
    // handle as they were.
    if (edid == nullptr || buf == nullptr || size == 0 || size % kBlockSize != 0) {
        return kStatusNotValid;
    }
    std::memset(buf, 0, size);
    edid->raw = buf;
    edid->num_blocks = size / kBlockSize;

    // Fields not written below keep the zeros from the memset.
    std::memcpy(buf, kHeader, sizeof(kHeader));
    buf[18] = 1;     // version
    buf[19] = 4;     // revision
    buf[23] = 120;   // gamma 2.2
    buf[36] = 0x08;  // established timing: 1024 x 768 at 60 Hz
    // Bytes 38-53 are eight two-byte standard timing entries; 0x01 0x01 marks each as unused.
    for (size_t i = 38; i < 54; ++i) {
        buf[i] = 0x01;  // no standard timing
    }
    for (unsigned slot = 0; slot < kDescriptorCount; ++slot) {
        write_dummy(descriptor(edid, slot));
    }
    buf[126] = 0;
    // The checksum goes last, once every other byte of block 0 is final.
    update_checksum(edid);
    return header_and_checksum_hold(buf) ? kStatusOk : kStatusNotValid;
}

// A size that is not a multiple of 128 is accepted; num_blocks rounds down, so 300 bytes give 2
// blocks.
int edid_load(edid_s* edid, uint8_t* buf, size_t size) {
    if (edid == nullptr || buf == nullptr || size < kBlockSize || !header_and_checksum_hold(buf)) {
        return kStatusNotValid;
    }
    edid->raw = buf;
    edid->num_blocks = size / kBlockSize;
    return kStatusOk;
}

// Builds the 10-bit fraction greedily from 1/2 down to 1/1024, setting each bit whose weight still
// fits; the 0.0005 slack lets a value a hair under a boundary take the bit. For 0.64, bits 9, 7,
// 3, 2, 1 and 0 are set, giving 655 (655/1024 ≈ 0.6396). An input of 1.0 or more gives 1023, and
// an input at or below zero gives 0.
uint16_t edid_encode_chromaticity(double x) {
    uint16_t bits = 0;
    double accumulated = 0.0;
    double weight = 0.5;
    for (int bit = 9; bit >= 0; --bit) {
        if (x + 0.0005 > accumulated + weight) {
            bits = static_cast<uint16_t>(bits | (1u << bit));
            accumulated += weight;
        }
        weight /= 2.0;
    }
    return bits;
}

int edid_set_chromaticity(edid_s* edid, double red_x, double red_y, double green_x, double green_y,
                          double blue_x, double blue_y, double white_x, double white_y) {
    if (!usable(edid)) {
        return kStatusNotValid;
    }
    const uint16_t v[8] = {
        edid_encode_chromaticity(red_x),   edid_encode_chromaticity(red_y),
        edid_encode_chromaticity(green_x), edid_encode_chromaticity(green_y),
        edid_encode_chromaticity(blue_x),  edid_encode_chromaticity(blue_y),
        edid_encode_chromaticity(white_x), edid_encode_chromaticity(white_y),
    };
    uint8_t* raw = edid->raw;
    // Bytes 25-26 are cleared first because the loop below only ORs bits into them.
    std::memset(raw + 25, 0, 10);
    // Byte 25 gets the low two bits of red x, red y, green x and green y, from bits 7-6 down to
    // 1-0; byte 26 does the same for blue and white. With red x at 655, its low bits 11 land in
    // bits 7-6 of byte 25.
    for (int i = 0; i < 4; ++i) {
        const int shift = 6 - 2 * i;
        raw[25] = static_cast<uint8_t>(raw[25] | ((v[i] & 0x03) << shift));
        raw[26] = static_cast<uint8_t>(raw[26] | ((v[4 + i] & 0x03) << shift));
    }
    // Bytes 27-34 take the high eight bits in the same order, red x first; 655 >> 2 puts 163 in
    // byte 27.
    for (int i = 0; i < 8; ++i) {
        raw[27 + i] = static_cast<uint8_t>(v[i] >> 2);
    }
    update_checksum(edid);
    return kStatusOk;
}

int edid_set_digital_input(edid_s* edid, int digital) {
    if (!usable(edid)) {
        return kStatusNotValid;
    }
    // Any other value returns success without touching the block or its checksum.
    if (digital == 1) {
        edid->raw[20] = 0xA5;  // digital, 8 bits per primary colour, DisplayPort
        update_checksum(edid);
    }
    return kStatusOk;
}

int edid_set_screen_size(edid_s* edid, uint16_t width_mm, uint16_t height_mm) {
    if (!usable(edid)) {
        return kStatusNotValid;
    }
    // Truncating division, so 527 mm gives 52 cm. From 2560 mm up the quotient passes 255 and the
    // cast keeps it modulo 256, so 2600 mm gives 4.
    edid->raw[21] = static_cast<uint8_t>(width_mm / 10);
    edid->raw[22] = static_cast<uint8_t>(height_mm / 10);
    update_checksum(edid);
    return kStatusOk;
}

int edid_set_vendor_info(edid_s* edid, const char* letters, uint16_t product, uint32_t serial,
                         uint8_t week, uint16_t year) {
    if (!usable(edid) || letters == nullptr) {
        return kStatusNotValid;
    }
    unsigned code[3];
    // All three letters are checked before any byte is written, so a refusal at the third letter
    // still leaves the block unchanged.
    for (int i = 0; i < 3; ++i) {
        if (letters[i] < 'A' || letters[i] > 'Z') {
            return kStatusNotValid;
        }
        // Subtracting 64 maps A to 1 and Z to 26, a 5-bit code.
        code[i] = static_cast<unsigned>(letters[i] - 64);
    }
    uint8_t* raw = edid->raw;
    // The three codes pack big-endian into bytes 8-9 as bits 14-10, 9-5 and 4-0, with bit 15 left
    // zero: ABC (1, 2, 3) gives byte 8 = 4 and byte 9 = 67. Product and serial follow, least
    // significant byte first.
    raw[8] = static_cast<uint8_t>(code[0] << 2 | code[1] >> 3);
    raw[9] = static_cast<uint8_t>((code[1] & 7) << 5 | code[2]);
    raw[10] = static_cast<uint8_t>(product & 0xFF);
    raw[11] = static_cast<uint8_t>(product >> 8);
    for (int i = 0; i < 4; ++i) {
        raw[12 + i] = static_cast<uint8_t>(serial >> (8 * i));
    }
    raw[16] = week;
    // Stored as years after 1990 in one byte. A year before 1990 wraps through the unsigned
    // subtraction, one year early giving 255, and an offset of 256 or more also wraps.
    raw[17] = static_cast<uint8_t>((year - 1990u) & 0xFF);
    update_checksum(edid);
    return kStatusOk;
}

int edid_get_vendor_info(const edid_s* edid, char* letters, uint16_t* product, uint32_t* serial,
                         uint8_t* week, uint16_t* year) {
    if (!usable(edid) || letters == nullptr || product == nullptr || serial == nullptr ||
        week == nullptr || year == nullptr) {
        return kStatusNotValid;
    }
    const uint8_t* raw = edid->raw;
    // Reverses the packing in edid_set_vendor_info, with bit 15 masked off. A code of 0 reads back
    // as '@', and no terminating NUL is written after the three letters.
    const unsigned packed = static_cast<unsigned>(raw[8]) << 8 | raw[9];
    letters[0] = static_cast<char>(((packed >> 10) & 0x1F) + 64);
    letters[1] = static_cast<char>(((packed >> 5) & 0x1F) + 64);
    letters[2] = static_cast<char>((packed & 0x1F) + 64);
    *product = static_cast<uint16_t>(raw[10] | raw[11] << 8);
    *serial = static_cast<uint32_t>(raw[12]) | static_cast<uint32_t>(raw[13]) << 8 |
              static_cast<uint32_t>(raw[14]) << 16 | static_cast<uint32_t>(raw[15]) << 24;
    *week = raw[16];
    *year = static_cast<uint16_t>(raw[17] + 1990);
    return kStatusOk;
}

int edid_set_monitor_name(edid_s* edid, unsigned slot, const char* name) {
    if (!usable(edid) || name == nullptr) {
        return kStatusNotValid;
    }
    if (slot >= kDescriptorCount) {
        return kStatusNoExist;
    }
    uint8_t* d = descriptor(edid, slot);
    // Only a dummy or an earlier name may be overwritten, so a timing or any other display
    // descriptor in the slot survives.
    if (!zero_prefix(d) || (d[3] != kTagDummy && d[3] != kTagMonitorName)) {
        return kStatusNoExist;
    }
    size_t length = 0;
    // Stops at the NUL or at 13 characters, whichever comes first; a longer name is cut to its
    // first 13.
    while (length < kNameLength && name[length] != '\0') {
        ++length;
    }
    // Clearing the whole descriptor also zeroes bytes 0-2 and byte 4, as a display descriptor
    // needs.
    std::memset(d, 0, kDescriptorSize);
    d[3] = kTagMonitorName;
    std::memcpy(d + 5, name, length);
    // A short name ends with a line feed and is padded with spaces: ABC puts 0x0A in byte 8 and
    // nine spaces in bytes 9-17. A full 13-character name has neither.
    if (length < kNameLength) {
        d[5 + length] = 0x0A;
        std::memset(d + 6 + length, 0x20, kNameLength - length - 1);
    }
    update_checksum(edid);
    return kStatusOk;
}

int edid_get_monitor_name(const edid_s* edid, char* name) {
    if (!usable(edid) || name == nullptr) {
        return kStatusNotValid;
    }
    for (unsigned slot = 0; slot < kDescriptorCount; ++slot) {
        const uint8_t* d = descriptor(edid, slot);
        if (zero_prefix(d) && d[3] == kTagMonitorName) {
            // The first name slot wins. Its 13 bytes are copied as stored, line feed and padding
            // included, and `name` is not NUL-terminated here.
            std::memcpy(name, d + 5, kNameLength);
            return kStatusOk;
        }
    }
    return kStatusNoExist;
}

int edid_set_detailed_timing(edid_s* edid, unsigned slot, const DetailedTiming* timing) {
    if (!usable(edid) || timing == nullptr) {
        return kStatusNotValid;
    }
    if (slot >= kDescriptorCount) {
        return kStatusNoExist;
    }
    uint8_t* d = descriptor(edid, slot);
    // Non-zero leading bytes mean a timing is already there, and a dummy counts as free; a monitor
    // name or any other display descriptor is refused.
    const bool holds_timing = !zero_prefix(d) && d[3] != kTagDummy;
    if (!is_dummy(d) && !holds_timing) {
        return kStatusNoExist;
    }
    // The clock field is 16 bits of 10 kHz; zero would turn the slot into a
    // display descriptor. Compare in doubles so NaN and huge values are
    // refused before any conversion.
    const double clock = timing->px_clk / 10.0;
    if (!(clock >= 1.0 && clock < 65536.0)) {
        return kStatusNotValid;
    }
    // The cast truncates to 10-kHz units: 148500 kHz becomes 14850, stored low byte first as 0x02,
    // 0x3A, and 148505 kHz is stored the same way.
    const auto px = static_cast<uint16_t>(clock);
    const MonitorTiming& h = timing->horz;
    const MonitorTiming& v = timing->vert;

    // Only slot 0 sets this feature bit in byte 24, which lies outside the descriptor cleared
    // next.
    if (slot == 0) {
        edid->raw[24] = static_cast<uint8_t>(edid->raw[24] | 0x02);  // preferred is native
    }
    std::memset(d, 0, kDescriptorSize);
    d[0] = static_cast<uint8_t>(px & 0xFF);
    d[1] = static_cast<uint8_t>(px >> 8);
    d[2] = static_cast<uint8_t>(h.video & 0xFF);
    d[3] = static_cast<uint8_t>(h.blank & 0xFF);
    // Active and blanking sizes are 12 bits: the low byte goes in its own byte and the high nibble
    // into byte 4 (horizontal) or byte 7 (vertical). Any higher bits are dropped.
    d[4] = static_cast<uint8_t>(((h.video >> 8) & 0x0F) << 4 | ((h.blank >> 8) & 0x0F));
    d[5] = static_cast<uint8_t>(v.video & 0xFF);
    d[6] = static_cast<uint8_t>(v.blank & 0xFF);
    d[7] = static_cast<uint8_t>(((v.video >> 8) & 0x0F) << 4 | ((v.blank >> 8) & 0x0F));
    d[8] = static_cast<uint8_t>(h.porch & 0xFF);
    d[9] = static_cast<uint8_t>(h.sync & 0xFF);
    // Vertical porch and sync are 6 bits: their low nibbles share byte 10, and their top two bits
    // go into byte 11 next to the top two bits of the 10-bit horizontal porch and sync.
    d[10] = static_cast<uint8_t>((v.porch & 0x0F) << 4 | (v.sync & 0x0F));
    d[11] = static_cast<uint8_t>(((h.porch >> 8) & 0x03) << 6 | ((h.sync >> 8) & 0x03) << 4 |
                                 ((v.porch >> 4) & 0x03) << 2 | ((v.sync >> 4) & 0x03));
    d[12] = static_cast<uint8_t>(h.img_size & 0xFF);
    d[13] = static_cast<uint8_t>(v.img_size & 0xFF);
    // Image sizes are 12 bits, with their high nibbles sharing byte 14.
    d[14] = static_cast<uint8_t>(((h.img_size >> 8) & 0x0F) << 4 | ((v.img_size >> 8) & 0x0F));
    d[15] = h.border;
    d[16] = v.border;
    d[17] = timing->features;
    update_checksum(edid);
    return kStatusOk;
}

int edid_get_detailed_timing(const edid_s* edid, unsigned slot, DetailedTiming* timing) {
    // A null output is refused first. Otherwise it is zeroed before the remaining checks, so every
    // later failure leaves an all-zero timing.
    if (timing == nullptr) {
        return kStatusNotValid;
    }
    *timing = DetailedTiming{};
    if (!usable(edid)) {
        return kStatusNotValid;
    }
    if (slot >= kDescriptorCount) {
        return kStatusNoExist;
    }
    const uint8_t* d = descriptor(edid, slot);
    // A zero clock marks a display descriptor (name, dummy or other), which carries no timing.
    if (d[0] == 0 && d[1] == 0) {
        return kStatusNoExist;
    }
    const uint32_t clock = static_cast<uint32_t>(d[0] | d[1] << 8);
    MonitorTiming& h = timing->horz;
    MonitorTiming& v = timing->vert;
    h.video = static_cast<uint16_t>(d[2] | (d[4] >> 4) << 8);
    h.blank = static_cast<uint16_t>(d[3] | (d[4] & 0x0F) << 8);
    v.video = static_cast<uint16_t>(d[5] | (d[7] >> 4) << 8);
    v.blank = static_cast<uint16_t>(d[6] | (d[7] & 0x0F) << 8);
    h.porch = static_cast<uint16_t>(d[8] | ((d[11] >> 6) & 0x03) << 8);
    h.sync = static_cast<uint16_t>(d[9] | ((d[11] >> 4) & 0x03) << 8);
    // The vertical fields undo the 6-bit split: the low nibble comes from byte 10 and the top two
    // bits from byte 11, shifted by 4.
    v.porch = static_cast<uint16_t>((d[10] >> 4) | ((d[11] >> 2) & 0x03) << 4);
    v.sync = static_cast<uint16_t>((d[10] & 0x0F) | (d[11] & 0x03) << 4);
    h.img_size = static_cast<uint16_t>(d[12] | (d[14] >> 4) << 8);
    v.img_size = static_cast<uint16_t>(d[13] | (d[14] & 0x0F) << 8);
    h.border = d[15];
    v.border = d[16];
    timing->features = d[17];
    // The stored 10-kHz units are scaled back to kilohertz, so 14850 reads as 148500.
    timing->px_clk = static_cast<double>(clock) * 10.0;

    // Whole hertz, as unsigned integer divisions; a zero total has no
    // meaningful rate and reads as 0 rather than dividing by zero.
    const uint32_t h_total = static_cast<uint32_t>(h.video) + h.blank;
    const uint32_t v_total = static_cast<uint32_t>(v.video) + v.blank;
    if (h_total != 0 && v_total != 0) {
        // clock * 10000 is at most 65535 * 10000, which fits in 32 bits. For 14850 with totals
        // 2200 and 1125: 148500000 / 2200 = 67500, and / 1125 = 60. Each division truncates, so a
        // fractional rate loses its fraction.
        timing->refresh = static_cast<double>(clock * 10000u / h_total / v_total);
    }
    return kStatusOk;
}

DetailedTiming edid_cvt_reduced_blanking(uint16_t h_active, uint16_t v_active, uint16_t h_mm,
                                         uint16_t v_mm, double refresh) {
    // Fixed reduced-blanking values: 160 pixels of horizontal blanking with porch and sync inside
    // it, and a vertical blank of at least 0.46 ms and at least 7 lines.
    constexpr uint16_t kHBlank = 160;
    constexpr uint16_t kHPorch = 48;
    constexpr uint16_t kHSync = 32;
    constexpr uint16_t kVPorch = 3;
    constexpr uint16_t kVSync = 4;
    constexpr double kMinVBlank = 0.00046;  // seconds
    constexpr uint8_t kMinVBlankLines = 7;

    if (h_active == 0 || v_active == 0 || !(refresh > 0.0) || !std::isfinite(refresh)) {
        return DetailedTiming{};
    }
    // The time per line once the minimum blanking is taken out of one frame. At 1080 lines and 60
    // Hz this is (1/60 - 0.00046) / 1080 ≈ 15.006 µs.
    const double line_period = (1.0 / refresh - kMinVBlank) / v_active;
    if (!(line_period > 0.0)) {
        return DetailedTiming{};  // no room left for the minimum blanking
    }
    // Integer part plus one, kept as 8 bits; fmod keeps this defined for
    // quotients wider than any integer type.
    const double lines = std::fmod(std::trunc(kMinVBlank / line_period) + 1.0, 256.0);
    // 0.00046 s over 15.006 µs is 30.65; truncating and adding one gives 31 blank lines. For a
    // count of 256 or more, fmod leaves only its remainder modulo 256.
    uint8_t v_blank = static_cast<uint8_t>(lines);
    // Fewer than seven lines is raised to seven.
    if (v_blank <= kMinVBlankLines) {
        v_blank = kMinVBlankLines;
    }
    // Totals beyond 16 bits would wrap to nonsense (even to zero).
    const unsigned h_sum = static_cast<unsigned>(h_active) + kHBlank;
    const unsigned v_sum = static_cast<unsigned>(v_active) + v_blank;
    if (h_sum > 0xFFFF || v_sum > 0xFFFF) {
        return DetailedTiming{};
    }
    const auto h_total = static_cast<uint16_t>(h_sum);
    const auto v_total = static_cast<uint16_t>(v_sum);

    // For 1920 x 1080 at 60 Hz the totals are 2080 and 1111, so 2080 * 1111 * 60 / 1000 = 138652.8
    // kHz.
    const double khz = static_cast<double>(h_total) * v_total * refresh / kHzPerKhz;
    if (!(khz < 4294967296.0)) {
        return DetailedTiming{};
    }
    // The kilohertz are truncated to whole units, turned back into hertz and divided by 1.001, so
    // 138652000 Hz becomes about 138513486 Hz.
    const double hz =
        static_cast<double>(static_cast<uint32_t>(khz)) * kHzPerKhz * 0.999000999000999;

    DetailedTiming t;
    // Rounded down to the 10-kHz step the descriptor stores, so edid_set_detailed_timing can write
    // the timing unchanged: 138510 kHz in the example.
    t.px_clk = std::trunc(hz / kPixelClockUnitHz) * kPixelClockUnitHz / kHzPerKhz;
    // Computed from the unrounded clock rather than from px_clk, giving about 59.94 Hz in the
    // example.
    t.refresh = hz / h_total / v_total;
    t.horz = MonitorTiming{h_active, kHBlank, kHPorch, kHSync, h_mm, 0};
    t.vert = MonitorTiming{v_active, v_blank, kVPorch, kVSync, v_mm, 0};
    t.features = 0x1A;  // digital separate sync, vsync negative, hsync positive
    return t;
}

}  // namespace edid
