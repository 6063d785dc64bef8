// Block operations: layout of block 0, descriptor slots, timings and the
// CVT reduced-blanking computation.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "edid/block.hpp"

namespace edid {
namespace {

// These non-finite values probe the refusal paths of the encoders and of the timing calculation.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Copies bytes [from, to) into a vector so that EXPECT_EQ can print both sides.
std::vector<uint8_t> slice(const uint8_t* p, size_t from, size_t to) {
    return std::vector<uint8_t>(p + from, p + to);
}

// A blank block 0 in a 128-byte buffer with its handle.
struct Block {
    std::array<uint8_t, 128> bytes{};
    edid_s handle;
    Block() { EXPECT_EQ(edid_init(&handle, bytes.data(), bytes.size()), 0); }
    // Descriptor slots are 18 bytes each, starting at byte 54: slot 0 is at 54 and slot 3 at 108.
    // Index 4 would reach bytes 126-127, so callers keep i below 4.
    uint8_t* slot(unsigned i) { return bytes.data() + 54 + 18 * i; }
    // Block 0 is consistent when byte 127 equals the checksum computed over bytes 0-126.
    bool checksum_holds() const { return edid_checksum(bytes.data()) == bytes[127]; }
};

// This is the 1024 x 768 timing at 56,060 kHz that edid_cvt_reduced_blanking produces for 400 x
// 300 mm at 60 Hz. Its totals are 1184 pixels by 790 lines.
DetailedTiming screen_a_timing() {
    DetailedTiming t;
    t.px_clk = 56060.0;
    // The fields run in this order: video, blank, porch, sync, size in mm, border.
    t.horz = {1024, 160, 48, 32, 400, 0};
    t.vert = {768, 22, 3, 4, 300, 0};
    t.features = 0x1A;
    return t;
}

// ---- init and load ----------------------------------------------------------

TEST(EdidBlockInit, AcceptsOnlyNonZeroMultiplesOf128) {
    struct Case {
        size_t size;
        int status;
    };
    // Zero and sizes that are not multiples of 128 fail. Sizes 128, 256 and 384 give one, two and
    // three blocks.
    for (const Case c : {Case{0, -1}, Case{100, -1}, Case{127, -1}, Case{129, -1}, Case{200, -1},
                         Case{128, 0}, Case{256, 0}, Case{384, 0}}) {
        // One spare byte keeps data() non-null even for size 0, so the size check alone causes the
        // refusal.
        std::vector<uint8_t> buf(c.size + 1, 0xAA);
        edid_s e;
        EXPECT_EQ(edid_init(&e, buf.data(), c.size), c.status) << c.size;
        if (c.status == 0) {
            EXPECT_EQ(e.raw, buf.data());
            EXPECT_EQ(e.num_blocks, c.size / 128);
        }
    }
    std::array<uint8_t, 128> buf{};
    // A null handle fails, and so does a null buffer.
    EXPECT_EQ(edid_init(nullptr, buf.data(), buf.size()), -1);
    edid_s e;
    EXPECT_EQ(edid_init(&e, nullptr, 128), -1);
}

TEST(EdidBlockInit, WritesTheBlankBlockAndZeroesTheRest) {
    // The 0xAA fill shows that init rewrites every byte, not only the bytes it sets to non-zero
    // values.
    std::vector<uint8_t> buf(256, 0xAA);
    edid_s e;
    ASSERT_EQ(edid_init(&e, buf.data(), buf.size()), 0);
    const std::vector<uint8_t> header = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    EXPECT_EQ(slice(buf.data(), 0, 8), header);
    EXPECT_EQ(slice(buf.data(), 8, 18), std::vector<uint8_t>(10, 0));
    // Version 1, revision 4, which the decoder reports as 1.4.
    EXPECT_EQ(buf[18], 1);
    EXPECT_EQ(buf[19], 4);
    EXPECT_EQ(slice(buf.data(), 20, 23), std::vector<uint8_t>(3, 0));
    EXPECT_EQ(buf[23], 120);
    EXPECT_EQ(buf[24], 0);
    EXPECT_EQ(slice(buf.data(), 25, 35), std::vector<uint8_t>(10, 0));
    EXPECT_EQ(slice(buf.data(), 35, 38), (std::vector<uint8_t>{0x00, 0x08, 0x00}));
    EXPECT_EQ(slice(buf.data(), 38, 54), std::vector<uint8_t>(16, 0x01));
    // A dummy descriptor is all zeros except for the tag byte 0x10 at offset 3.
    std::vector<uint8_t> dummy(18, 0);
    dummy[3] = 0x10;
    for (size_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(slice(buf.data(), 54 + 18 * slot, 72 + 18 * slot), dummy) << slot;
    }
    EXPECT_EQ(buf[126], 0);
    // The value 0x31 makes the sum of bytes 0-127 a multiple of 256.
    EXPECT_EQ(buf[127], 0x31);
    // Every block after block 0 is zeroed.
    EXPECT_EQ(slice(buf.data(), 128, 256), std::vector<uint8_t>(128, 0));
}

TEST(EdidBlockLoad, ChecksHeaderAndChecksumOnly) {
    Block blank;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        size_t size;
        int status;
    };
    // Load differs from init. It checks the 8-byte header and block 0's checksum but not the
    // version, and it takes any size of at least 128, rounding the block count down.
    const Case cases[] = {
        {"blank block", [](auto&) {}, 128, 0},
        {"too short", [](auto&) {}, 127, -1},
        {"empty", [](auto&) {}, 0, -1},
        {"header byte changed", [](auto& b) { b[7] = 0x01; }, 128, -1},
        {"data byte changed", [](auto& b) { b[40] ^= 0x01; }, 128, -1},
        {"checksum changed", [](auto& b) { b[127] ^= 0x80; }, 128, -1},
        {"unknown version, checksum fixed",
         [](auto& b) {
             b[18] = 9;
             b[19] = 7;
             // The checksum is recomputed so that only the version bytes differ from the blank
             // block.
             b[127] = edid_checksum(b.data());
         },
         128, 0},
        {"not a whole number of blocks", [](auto& b) { b.resize(200, 0x55); }, 200, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the blank block, so changes never accumulate.
        std::vector<uint8_t> buf(blank.bytes.begin(), blank.bytes.end());
        c.change(buf);
        edid_s e;
        EXPECT_EQ(edid_load(&e, buf.data(), c.size), c.status) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(e.raw, buf.data()) << c.what;
            EXPECT_EQ(e.num_blocks, c.size / 128) << c.what;
        }
    }
    EXPECT_EQ(edid_load(nullptr, blank.bytes.data(), 128), -1);
    edid_s e;
    EXPECT_EQ(edid_load(&e, nullptr, 128), -1);
}

TEST(EdidBlockChecksum, MakesTheBlockSumAMultipleOf256) {
    std::array<uint8_t, 128> block{};
    EXPECT_EQ(edid_checksum(block.data()), 0);
    block[0] = 1;
    // Setting byte 0 to 1 makes the sum 1, and a checksum of 255 brings it to 256.
    EXPECT_EQ(edid_checksum(block.data()), 255);
    block.fill(0xFF);  // byte 127 itself does not count
    const unsigned sum = 127u * 0xFF;
    // The sum 32385 is 129 mod 256, so the checksum is 127. The outer % 256 turns a sum already
    // divisible by 256 into 0 rather than 256.
    EXPECT_EQ(edid_checksum(block.data()), (256 - sum % 256) % 256);
}

// ---- chromaticity, input, size ----------------------------------------------

TEST(EdidBlockChromaticity, EncodesTenBitFractions) {
    struct Case {
        double x;
        uint16_t bits;
    };
    // The encoding is x times 1024, rounded to nearest and clamped to 0-1023. So 0.33 gives 337.92
    // and stores 338, while 1.0 gives 1024 and stores 1023. Negative values and NaN give 0.
    for (const Case c :
         {Case{0.64, 655}, Case{0.33, 338}, Case{0.30, 307}, Case{0.60, 614}, Case{0.15, 154},
          Case{0.06, 61}, Case{0.3127, 320}, Case{0.3290, 337}, Case{0.0, 0}, Case{0.5, 512},
          Case{1.0, 1023}, Case{2.0, 1023}, Case{-0.5, 0}, Case{kNaN, 0}}) {
        EXPECT_EQ(edid_encode_chromaticity(c.x), c.bits) << c.x;
    }
}

TEST(EdidBlockChromaticity, WritesLowBitsThenHighBytes) {
    Block b;
    b.bytes[25] = 0xFF;  // cleared before writing
    ASSERT_EQ(edid_set_chromaticity(&b.handle, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290),
              0);
    // Byte 25 packs the low two bits of red x, red y, green x and green y, from bit 7 down. The
    // values 655, 338, 307 and 614 end in bits 3, 2, 3 and 2, giving 0xEE. Byte 27 holds red x's
    // high eight bits: 655 >> 2 = 0xA3.
    EXPECT_EQ(slice(b.bytes.data(), 25, 35),
              (std::vector<uint8_t>{0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54}));
    EXPECT_TRUE(b.checksum_holds());
}

TEST(EdidBlockInput, OnlyFlagOneMarksDigital) {
    struct Case {
        int flag;
        uint8_t byte20;
    };
    // Only flag 1 yields 0xA5; flags 0, 2 and -1 leave byte 20 at zero.
    for (const Case c : {Case{1, 0xA5}, Case{0, 0x00}, Case{2, 0x00}, Case{-1, 0x00}}) {
        Block b;
        EXPECT_EQ(edid_set_digital_input(&b.handle, c.flag), 0);
        EXPECT_EQ(b.bytes[20], c.byte20) << c.flag;
        EXPECT_TRUE(b.checksum_holds());
    }
}

TEST(EdidBlockScreenSize, StoresWholeCentimetresIn8Bits) {
    struct Case {
        uint16_t w, h;
        uint8_t cw, ch;
    };
    // Millimetres are divided by 10 with truncation and kept mod 256. So 409 gives 40 and 9 gives
    // 0. Also, 2560 gives 256, stored as 0, and 65535 gives 6553, stored as 0x99.
    for (const Case c : {Case{400, 300, 0x28, 0x1E}, Case{409, 309, 40, 30}, Case{9, 0, 0, 0},
                         Case{2550, 2559, 255, 255}, Case{2560, 65535, 0, 0x99}}) {
        Block b;
        EXPECT_EQ(edid_set_screen_size(&b.handle, c.w, c.h), 0);
        EXPECT_EQ(b.bytes[21], c.cw) << c.w;
        EXPECT_EQ(b.bytes[22], c.ch) << c.h;
        EXPECT_TRUE(b.checksum_holds());
    }
}

// ---- vendor information -----------------------------------------------------

TEST(EdidBlockVendor, PacksLettersAndNumbers) {
    Block b;
    // Letters are five-bit codes with 'A' = 1, packed big-endian; K, V and R are 11, 22 and 18,
    // giving 0x2ED2. Product and serial are little-endian, and the year byte 30 is 2020 - 1990.
    ASSERT_EQ(edid_set_vendor_info(&b.handle, "KVR", 0x1234, 0xA1B2C3D4, 52, 2020), 0);
    EXPECT_EQ(slice(b.bytes.data(), 8, 18),
              (std::vector<uint8_t>{0x2E, 0xD2, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 52, 30}));
    EXPECT_TRUE(b.checksum_holds());

    char letters[3];
    uint16_t product;
    uint32_t serial;
    uint8_t week;
    uint16_t year;
    ASSERT_EQ(edid_get_vendor_info(&b.handle, letters, &product, &serial, &week, &year), 0);
    EXPECT_EQ(std::string(letters, 3), "KVR");
    EXPECT_EQ(product, 0x1234);
    EXPECT_EQ(serial, 0xA1B2C3D4u);
    EXPECT_EQ(week, 52);
    EXPECT_EQ(year, 2020);
}

TEST(EdidBlockVendor, YearByteIsYearSince1990ModuloTheByte) {
    struct Case {
        uint16_t year;
        uint8_t byte17;
        uint16_t read_back;
    };
    // The year is stored as (year - 1990) mod 256 and read back by adding 1990. So 2246 wraps to 0
    // and reads as 1990, while 1989 wraps to 255 and reads as 2245.
    for (const Case c : {Case{1990, 0, 1990}, Case{2019, 29, 2019}, Case{2020, 30, 2020},
                         Case{2245, 255, 2245}, Case{2246, 0, 1990}, Case{1989, 255, 2245}}) {
        Block b;
        ASSERT_EQ(edid_set_vendor_info(&b.handle, "AAA", 0, 0, 0, c.year), 0);
        EXPECT_EQ(b.bytes[17], c.byte17) << c.year;
        char letters[3];
        uint16_t product, year;
        uint32_t serial;
        uint8_t week;
        edid_get_vendor_info(&b.handle, letters, &product, &serial, &week, &year);
        EXPECT_EQ(year, c.read_back) << c.year;
    }
}

TEST(EdidBlockVendor, RefusesLettersOutsideAToZ) {
    // Lower case, '@', '[', digits, space and bytes above 0x7F are all refused, and the block is
    // left untouched.
    for (const char* letters : {"kVR", "K@R", "K[R", "KV1", "KV ", "ZZ\x80"}) {
        Block b;
        const auto before = b.bytes;
        EXPECT_EQ(edid_set_vendor_info(&b.handle, letters, 1, 2, 3, 2020), -1) << letters;
        EXPECT_EQ(b.bytes, before) << letters;
    }
    Block b;
    // Both ends of the A-Z range are accepted.
    EXPECT_EQ(edid_set_vendor_info(&b.handle, "AZZ", 1, 2, 3, 2020), 0);
}

TEST(EdidBlockVendor, ReadsCodesOutsideTheAlphabetAsTheirCharacters) {
    struct Case {
        uint8_t b8, b9;
        const char* letters;
    };
    // code 0 is '@'; codes 27-31 follow 'Z' in ASCII
    for (const Case c : {Case{0x00, 0x00, "@@@"}, Case{0x7F, 0xFF, "___"}, Case{0x04, 0x21, "AAA"},
                         Case{0x6B, 0x7B, "Z[["}}) {
        Block b;
        // The reader does not validate; it adds each five-bit code to '@' and ignores bit 15. So
        // 0x7FFF gives code 31 three times, which is "___", and 0x6B7B splits into 26, 27, 27,
        // which is "Z[[".
        b.bytes[8] = c.b8;
        b.bytes[9] = c.b9;
        char letters[3];
        uint16_t product, year;
        uint32_t serial;
        uint8_t week;
        ASSERT_EQ(edid_get_vendor_info(&b.handle, letters, &product, &serial, &week, &year), 0);
        EXPECT_EQ(std::string(letters, 3), c.letters);
    }
}

// ---- monitor name -----------------------------------------------------------

TEST(EdidBlockName, WritesTheNameDescriptor) {
    // A name descriptor has zero bytes 0-2, tag 0xFC at byte 3, a zero at byte 4, and 13 text
    // bytes. A shorter name ends in LF and is padded with spaces. Twelve characters plus LF fill
    // the field, 13 fill it with no LF, and a longer name is cut to 13.
    struct Case {
        const char* name;
        std::vector<uint8_t> text;  // bytes 5-17
    };
    const Case cases[] = {
        {"Screen A",
         {0x53, 0x63, 0x72, 0x65, 0x65, 0x6E, 0x20, 0x41, 0x0A, 0x20, 0x20, 0x20, 0x20}},
        {"", {0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},
        {"ABCDEFGHIJKL", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 0x0A}},
        {"ABCDEFGHIJKLM", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M'}},
        {"ABCDEFGHIJKLMNOPQRST", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M'}},
    };
    for (const Case& c : cases) {
        Block b;
        ASSERT_EQ(edid_set_monitor_name(&b.handle, 1, c.name), 0) << c.name;
        std::vector<uint8_t> expected = {0, 0, 0, 0xFC, 0};
        expected.insert(expected.end(), c.text.begin(), c.text.end());
        EXPECT_EQ(slice(b.slot(1), 0, 18), expected) << c.name;
        EXPECT_TRUE(b.checksum_holds());

        // The getter copies the 13 text bytes as stored, padding included, with no terminator.
        char name[13];
        ASSERT_EQ(edid_get_monitor_name(&b.handle, name), 0);
        EXPECT_EQ(std::vector<uint8_t>(name, name + 13), c.text) << c.name;
    }
}

TEST(EdidBlockName, WritesOnlyIntoDummyOrNameSlots) {
    struct Case {
        const char* what;
        unsigned slot;
        std::function<void(Block&)> prepare;
        int status;
    };
    // Writing is allowed only into a dummy slot or a slot already holding a name. Slot 4 and
    // beyond, timings, other descriptor tags and a non-zero prefix all return -4 and change
    // nothing.
    const Case cases[] = {
        {"dummy", 2, [](Block&) {}, 0},
        {"earlier name", 0, [](Block& b) { edid_set_monitor_name(&b.handle, 0, "Old name"); }, 0},
        {"slot 4", 4, [](Block&) {}, -4},
        {"large slot", 1000, [](Block&) {}, -4},
        {"timing", 0,
         [](Block& b) {
             const DetailedTiming t = screen_a_timing();
             edid_set_detailed_timing(&b.handle, 0, &t);
         },
         -4},
        {"serial descriptor", 3, [](Block& b) { b.slot(3)[3] = 0xFF; }, -4},
        {"name tag behind a non-zero prefix", 1,
         [](Block& b) {
             // A non-zero byte 2 makes the slot something other than a display descriptor, even
             // with 0xFC at byte 3.
             b.slot(1)[2] = 0x01;
             b.slot(1)[3] = 0xFC;
         },
         -4},
    };
    for (const Case& c : cases) {
        Block b;
        c.prepare(b);
        const auto before = b.bytes;
        EXPECT_EQ(edid_set_monitor_name(&b.handle, c.slot, "New"), c.status) << c.what;
        if (c.status != 0) {
            EXPECT_EQ(b.bytes, before) << c.what;
        } else {
            EXPECT_EQ(b.slot(c.slot)[3], 0xFC) << c.what;
        }
    }
}

TEST(EdidBlockName, ReadsTheFirstNameDescriptor) {
    Block b;
    char name[13];
    // With no name descriptor present, the getter returns -4.
    EXPECT_EQ(edid_get_monitor_name(&b.handle, name), -4);
    edid_set_monitor_name(&b.handle, 3, "Later");
    // Slots are searched from 0, so the name in slot 2 wins even though it was written after the
    // name in slot 3.
    edid_set_monitor_name(&b.handle, 2, "Earlier");
    ASSERT_EQ(edid_get_monitor_name(&b.handle, name), 0);
    EXPECT_EQ(std::string(name, 8), "Earlier\n");
}

// ---- detailed timings -------------------------------------------------------

TEST(EdidBlockTiming, WritesScreenATimingIntoSlotZero) {
    Block b;
    const DetailedTiming t = screen_a_timing();
    ASSERT_EQ(edid_set_detailed_timing(&b.handle, 0, &t), 0);
    // The clock 56060 / 10 = 5606 is 0x15E6, stored little-endian. Byte 4 holds the high nibbles
    // of horizontal video (4) and blank (0). Bytes 8-9 hold horizontal porch 48 and sync 32. Byte
    // 10 holds vertical porch 3 and sync 4 as nibbles. Bytes 12-14 hold the sizes 0x190 and 0x12C
    // split as low bytes plus a shared nibble byte.
    EXPECT_EQ(slice(b.bytes.data(), 54, 72),
              (std::vector<uint8_t>{0xE6, 0x15, 0x00, 0xA0, 0x40, 0x00, 0x16, 0x30, 0x30, 0x20,
                                    0x34, 0x00, 0x90, 0x2C, 0x11, 0x00, 0x00, 0x1A}));
    // Writing slot 0 sets bit 1 of byte 24, the preferred-timing flag.
    EXPECT_EQ(b.bytes[24], 0x02);
    EXPECT_TRUE(b.checksum_holds());

    DetailedTiming read;
    ASSERT_EQ(edid_get_detailed_timing(&b.handle, 0, &read), 0);
    DetailedTiming expected = t;
    // 56,060,000 / 935,360 is 59.93, so the read refresh is truncated, not rounded.
    expected.refresh = 59.0;  // 56,060,000 / 1184 / 790 in whole hertz
    EXPECT_EQ(read, expected);
}

TEST(EdidBlockTiming, OnlySlotZeroMarksThePreferredTiming) {
    Block b;
    const DetailedTiming t = screen_a_timing();
    ASSERT_EQ(edid_set_detailed_timing(&b.handle, 2, &t), 0);
    // Writing other slots leaves byte 24 alone. Writing slot 0 ORs in bit 1 and keeps the other
    // bits, so 0x05 becomes 0x07.
    EXPECT_EQ(b.bytes[24], 0x00);
    b.bytes[24] = 0x05;
    ASSERT_EQ(edid_set_detailed_timing(&b.handle, 0, &t), 0);
    EXPECT_EQ(b.bytes[24], 0x07);
}

TEST(EdidBlockTiming, FieldsSurviveAtTheirFullWidth) {
    struct Case {
        const char* what;
        MonitorTiming horz, vert;
        double px_clk;
    };
    // Video, blank and size are 12 bits on both axes. Horizontal porch and sync are 10 bits,
    // vertical porch and sync are 6 bits, and borders are 8 bits. The clock holds up to 65535
    // units of 10 kHz.
    const Case cases[] = {
        {"vertical porch 20, sync 18",
         {1024, 160, 48, 32, 400, 0},
         {768, 22, 20, 18, 300, 0},
         56060.0},
        {"every field at its widest",
         {4095, 4095, 1023, 1023, 4095, 255},
         {4095, 4095, 63, 63, 4095, 255},
         655350.0},
        {"smallest clock", {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, 10.0},
        {"bits 9-8 and 5-4 only",
         {256, 256, 768, 512, 256, 0},
         {256, 256, 48, 32, 256, 0},
         12340.0},
    };
    for (const Case& c : cases) {
        Block b;
        DetailedTiming t;
        t.px_clk = c.px_clk;
        t.horz = c.horz;
        t.vert = c.vert;
        t.features = 0x9E;
        ASSERT_EQ(edid_set_detailed_timing(&b.handle, 1, &t), 0) << c.what;
        DetailedTiming read;
        ASSERT_EQ(edid_get_detailed_timing(&b.handle, 1, &read), 0) << c.what;
        EXPECT_EQ(read.horz, c.horz) << c.what;
        EXPECT_EQ(read.vert, c.vert) << c.what;
        EXPECT_EQ(read.px_clk, c.px_clk) << c.what;
        EXPECT_EQ(read.features, 0x9E) << c.what;
    }
}

TEST(EdidBlockTiming, VerticalPorchAndSyncHighBitsGoToByte11) {
    Block b;
    DetailedTiming t = screen_a_timing();
    t.vert.porch = 20;
    t.vert.sync = 18;
    ASSERT_EQ(edid_set_detailed_timing(&b.handle, 0, &t), 0);
    // Porch 20 = 0x14 and sync 18 = 0x12 put their low nibbles, 4 and 2, in byte 10 as 0x42. Their
    // high bits, 1 and 1, go into bits 3-2 and 1-0 of byte 11, giving 0x05. The horizontal porch
    // and sync need no high bits here.
    EXPECT_EQ(b.slot(0)[10], 0x42);
    EXPECT_EQ(b.slot(0)[11], 0x05);
}

TEST(EdidBlockTiming, TruncatesThePixelClockTo10KhzUnits) {
    Block b;
    DetailedTiming t = screen_a_timing();
    t.px_clk = 56069.9;
    ASSERT_EQ(edid_set_detailed_timing(&b.handle, 0, &t), 0);
    // 56069.9 / 10 = 5606.99, which is truncated to 5606, giving the same bytes as 56060.
    EXPECT_EQ(b.slot(0)[0], 0xE6);
    EXPECT_EQ(b.slot(0)[1], 0x15);
}

TEST(EdidBlockTiming, WritesOnlyIntoDummyOrTimingSlots) {
    struct Case {
        const char* what;
        unsigned slot;
        std::function<void(Block&)> prepare;
        int status;
    };
    // A slot is writable when it holds a dummy or a timing with a non-zero clock. Name,
    // range-limit and all-zero descriptors are refused, and the block is left unchanged.
    const Case cases[] = {
        {"dummy", 3, [](Block&) {}, 0},
        {"earlier timing", 0,
         [](Block& b) {
             DetailedTiming t = screen_a_timing();
             t.horz.video = 640;
             edid_set_detailed_timing(&b.handle, 0, &t);
         },
         0},
        {"slot 4", 4, [](Block&) {}, -4},
        {"monitor name", 1, [](Block& b) { edid_set_monitor_name(&b.handle, 1, "Screen A"); }, -4},
        {"range limits descriptor", 2, [](Block& b) { b.slot(2)[3] = 0xFD; }, -4},
        {"all zero", 2, [](Block& b) { b.slot(2)[3] = 0x00; }, -4},
    };
    for (const Case& c : cases) {
        Block b;
        c.prepare(b);
        const auto before = b.bytes;
        const DetailedTiming t = screen_a_timing();
        EXPECT_EQ(edid_set_detailed_timing(&b.handle, c.slot, &t), c.status) << c.what;
        if (c.status != 0) {
            EXPECT_EQ(b.bytes, before) << c.what;
        } else {
            DetailedTiming read;
            ASSERT_EQ(edid_get_detailed_timing(&b.handle, c.slot, &read), 0);
            EXPECT_EQ(read.horz, t.horz) << c.what;
        }
    }
}

TEST(EdidBlockTiming, RefusesAPixelClockTheFieldCannotCarry) {
    // Below 10 kHz the clock truncates to zero units, and 655360 would need 65536 units. Negative
    // and non-finite values are refused too, and nothing is written.
    for (const double px_clk : {0.0, 9.99, -10.0, 655360.0, 1e12, kNaN, kInf, -kInf}) {
        Block b;
        const auto before = b.bytes;
        DetailedTiming t = screen_a_timing();
        t.px_clk = px_clk;
        EXPECT_EQ(edid_set_detailed_timing(&b.handle, 0, &t), -1) << px_clk;
        EXPECT_EQ(b.bytes, before) << px_clk;
    }
}

TEST(EdidBlockTiming, ReadsAnySlotWithANonZeroClock) {
    struct Case {
        const char* what;
        unsigned slot;
        uint8_t clock0, clock1;
        int status;
        double px_clk;
    };
    // The reader accepts any slot whose clock bytes are non-zero, whatever else the slot holds.
    // For example, 0x00 0x15 is 0x1500 = 5376 units, which is 53,760 kHz.
    for (const Case c :
         {Case{"clock 00 15", 1, 0x00, 0x15, 0, 53760.0},
          Case{"clock 01 00", 2, 0x01, 0x00, 0, 10.0}, Case{"clock 00 00", 1, 0x00, 0x00, -4, 0.0},
          Case{"slot 4", 4, 0x00, 0x15, -4, 0.0}}) {
        Block b;
        // slot(4) would point at bytes 126-127, outside the descriptor area.
        if (c.slot < 4) {
            b.slot(c.slot)[0] = c.clock0;
            b.slot(c.slot)[1] = c.clock1;
        }
        DetailedTiming read = screen_a_timing();  // overwritten either way
        read.refresh = 12.0;
        EXPECT_EQ(edid_get_detailed_timing(&b.handle, c.slot, &read), c.status) << c.what;
        EXPECT_EQ(read.px_clk, c.px_clk) << c.what;
        // On failure the output is reset to a default DetailedTiming, which clears even the
        // refresh of 12.
        if (c.status != 0) {
            EXPECT_EQ(read, DetailedTiming{}) << c.what;
        }
    }
}

TEST(EdidBlockTiming, ZeroTotalsReadAsZeroRefresh) {
    struct Case {
        const char* what;
        uint16_t h_video, h_blank, v_video, v_blank;
        double refresh;
    };
    // Refresh is the clock in Hz divided by horizontal total times vertical total. A zero total
    // reads as 0 instead of dividing, and a 1 x 1 total gives the clock in Hz.
    for (const Case c :
         {Case{"no horizontal total", 0, 0, 768, 22, 0.0},
          Case{"no vertical total", 1024, 160, 0, 0, 0.0}, Case{"neither", 0, 0, 0, 0, 0.0},
          Case{"one pixel, one line", 1, 0, 1, 0, 56060000.0}}) {
        Block b;
        DetailedTiming t = screen_a_timing();
        t.horz.video = c.h_video;
        t.horz.blank = c.h_blank;
        t.vert.video = c.v_video;
        t.vert.blank = c.v_blank;
        ASSERT_EQ(edid_set_detailed_timing(&b.handle, 0, &t), 0) << c.what;
        DetailedTiming read;
        ASSERT_EQ(edid_get_detailed_timing(&b.handle, 0, &read), 0) << c.what;
        EXPECT_EQ(read.refresh, c.refresh) << c.what;
        EXPECT_EQ(read.px_clk, 56060.0) << c.what;
    }
}

// ---- CVT reduced blanking ---------------------------------------------------

TEST(EdidBlockCvt, ComputesReducedBlankingTimings) {
    struct Case {
        uint16_t h, v, h_mm, v_mm;
        double refresh;
        uint16_t v_blank;
        double px_clk;
        double refresh_out;
    };
    // Horizontal blank, porch and sync are fixed at 160, 48 and 32, and vertical porch and sync at
    // 3 and 4; only the vertical blank varies. The clock is truncated to 10 kHz steps, but the
    // refresh uses the clock before that step: 56,064.9 kHz over 1184 x 790 gives 59.9394 Hz.
    for (const Case c : {Case{1024, 768, 400, 300, 60.0, 22, 56060.0, 59.9394},
                         Case{1280, 960, 400, 300, 60.0, 28, 85270.0, 59.9399},
                         Case{1920, 1080, 530, 300, 60.0, 31, 138510.0, 59.9397},
                         // few lines: the blanking is held at its minimum of 7
                         Case{640, 100, 0, 0, 60.0, 7, 5130.0, 59.9400}}) {
        const DetailedTiming t = edid_cvt_reduced_blanking(c.h, c.v, c.h_mm, c.v_mm, c.refresh);
        // The requested sizes in mm pass through unchanged, and borders stay 0.
        EXPECT_EQ(t.horz, (MonitorTiming{c.h, 160, 48, 32, c.h_mm, 0})) << c.h << "x" << c.v;
        EXPECT_EQ(t.vert, (MonitorTiming{c.v, c.v_blank, 3, 4, c.v_mm, 0})) << c.h << "x" << c.v;
        EXPECT_EQ(t.px_clk, c.px_clk) << c.h << "x" << c.v;
        EXPECT_NEAR(t.refresh, c.refresh_out, 0.0001) << c.h << "x" << c.v;
        // 0x1A matches the features of screen_a_timing.
        EXPECT_EQ(t.features, 0x1A);
    }
}

TEST(EdidBlockCvt, RefreshIsThePixelClockOverTheTotals) {
    const DetailedTiming t = edid_cvt_reduced_blanking(1024, 768, 400, 300, 60.0);
    // 1184 x 790 x 60 / 1000 = 56121.6 kHz, truncated, times 1000/1001
    const double hz = 56121.0 * 1000.0 * 0.999000999000999;
    EXPECT_DOUBLE_EQ(t.refresh, hz / 1184 / 790);
}

TEST(EdidBlockCvt, RefusesInputsWithoutATiming) {
    struct Case {
        const char* what;
        uint16_t h, v;
        double refresh;
    };
    // Every refusal returns an all-zero DetailedTiming. For the overflow cases, 65400 + 160 =
    // 65560 exceeds 65535, and 65530 lines plus at least 7 lines of blanking also exceed it.
    for (const Case c :
         {Case{"no active pixels", 0, 768, 60.0}, Case{"no active lines", 1024, 0, 60.0},
          Case{"zero refresh", 1024, 768, 0.0}, Case{"negative refresh", 1024, 768, -60.0},
          Case{"NaN refresh", 1024, 768, kNaN}, Case{"infinite refresh", 1024, 768, kInf},
          Case{"no room for the blanking", 1024, 768, 2200.0},
          Case{"horizontal total beyond 16 bits", 65400, 768, 60.0},
          Case{"vertical total beyond 16 bits", 1024, 65530, 60.0}}) {
        EXPECT_EQ(edid_cvt_reduced_blanking(c.h, c.v, 400, 300, c.refresh), DetailedTiming{})
            << c.what;
    }
}

TEST(EdidBlockCvt, LargeButValidInputsStayDefined) {
    // Very short line periods make the blanking quotient huge; it is kept as
    // 8 bits, and the result is a timing whose clock the descriptor refuses.
    const DetailedTiming t = edid_cvt_reduced_blanking(4095, 4095, 0, 0, 2173.0);
    // The clock exceeds 655350 kHz, the largest value the descriptor holds.
    EXPECT_GT(t.px_clk, 655350.0);
    Block b;
    EXPECT_EQ(edid_set_detailed_timing(&b.handle, 0, &t), -1);
}

// ---- absent handles ---------------------------------------------------------

TEST(EdidBlockHandle, AbsentOrEmptyHandlesAreNotValid) {
    // Each of the three handles is refused with -1 by every setter and getter, and the timing
    // getter still clears its output.
    const DetailedTiming t = screen_a_timing();
    edid_s empty;  // no buffer, no blocks
    std::array<uint8_t, 128> bytes{};
    edid_s no_blocks{bytes.data(), 0};
    for (edid_s* e : {static_cast<edid_s*>(nullptr), &empty, &no_blocks}) {
        char letters[3], name[13];
        uint16_t product, year;
        uint32_t serial;
        uint8_t week;
        DetailedTiming read = t;
        EXPECT_EQ(edid_set_chromaticity(e, 0, 0, 0, 0, 0, 0, 0, 0), -1);
        EXPECT_EQ(edid_set_digital_input(e, 1), -1);
        EXPECT_EQ(edid_set_screen_size(e, 400, 300), -1);
        EXPECT_EQ(edid_set_vendor_info(e, "KVR", 1, 2, 3, 2020), -1);
        EXPECT_EQ(edid_get_vendor_info(e, letters, &product, &serial, &week, &year), -1);
        EXPECT_EQ(edid_set_monitor_name(e, 1, "x"), -1);
        EXPECT_EQ(edid_get_monitor_name(e, name), -1);
        EXPECT_EQ(edid_set_detailed_timing(e, 0, &t), -1);
        EXPECT_EQ(edid_get_detailed_timing(e, 0, &read), -1);
        EXPECT_EQ(read, DetailedTiming{});
    }
    // The zero-block handle points at real memory, yet none of the calls wrote to it.
    EXPECT_EQ(bytes, (std::array<uint8_t, 128>{}));
}

}  // namespace
}  // namespace edid
