// The typed EDID record: building, reading, refusals, copies and debug forms.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/debug.hpp"
#include "edid/edid.hpp"

namespace edid {
namespace {

// Copies bytes [from, to) of the record's raw_bytes. It needs from <= to <= raw_bytes().size(),
// and the casts give the iterator offsets a signed type.
std::vector<uint8_t> bytes_of(const EDID& e, size_t from, size_t to) {
    return std::vector<uint8_t>(e.raw_bytes().begin() + static_cast<long>(from),
                                e.raw_bytes().begin() + static_cast<long>(to));
}

// Block 0 of a fresh EDID, changed by `change` and given a valid checksum.
std::vector<uint8_t> block_with(const std::function<void(std::vector<uint8_t>&)>& change) {
    // Starts from the blank record, so every byte the change leaves alone keeps a known value.
    EDID blank;
    std::vector<uint8_t> b = bytes_of(blank, 0, 128);
    change(b);
    // Byte 127 is recomputed after the change so from_bytes takes the block. Tests that want a
    // refusal build their bytes without this helper.
    b[127] = edid_checksum(b.data());
    return b;
}

// The shared fixture: a name in descriptor slot 1, vendor KVR with product 500, serial 10000, week
// 0 and year 2020, and a 1024 x 768 timing with a 400 x 300 mm image in slot 0. Later tests
// compare against these values.
EDID screen_a() {
    EDID e = EDID::new_default();
    e.set_name("Screen A");
    e.set_vendor_info({"KVR", 500, 10000, 0, 2020});
    e.set_preferred_timing(1024, 768, 400, 300, 60.0);
    return e;
}

// ---- construction -----------------------------------------------------------

TEST(EdidRecord, NewIsABlankBlockAndAZeroBlock) {
    // A plain EDID is 256 bytes: a block 0 with its header and checksum, and a second block of
    // zeros. edid() hands out a pointer to the record's own bytes and a block count of 256 / 128 =
    // 2.
    EDID e;
    ASSERT_EQ(e.raw_bytes().size(), 256u);
    EXPECT_EQ(e.raw_bytes()[127], 0x31);
    EXPECT_EQ(e.raw_bytes()[126], 0);
    EXPECT_EQ(bytes_of(e, 128, 256), std::vector<uint8_t>(128, 0));
    // Only the first 128 bytes are passed, showing that block 0 alone is accepted and read back
    // byte for byte.
    auto loaded = EDID::from_bytes(bytes_of(e, 0, 128));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->raw_bytes(), bytes_of(e, 0, 128));
    const edid_s handle = e.edid();
    EXPECT_EQ(handle.raw, e.raw_bytes().data());
    EXPECT_EQ(handle.num_blocks, 2u);
}

TEST(EdidRecord, NewDefaultAddsSrgbAndDigitalInput) {
    // new_default differs from a blank record in bytes 20 and 25 to 34, and its checksum moves
    // with them from 0x31 to 0x58.
    const EDID e = EDID::new_default();
    EXPECT_EQ(bytes_of(e, 25, 35),
              (std::vector<uint8_t>{0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54}));
    EXPECT_EQ(e.raw_bytes()[20], 0xA5);
    EXPECT_EQ(e.raw_bytes()[127], 0x58);
    EXPECT_EQ(e.raw_bytes().size(), 256u);
}

TEST(EdidRecord, FromBytesRefusesWhatIsNoEdid) {
    const std::vector<uint8_t> good = bytes_of(EDID(), 0, 128);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        EdidError error;
    };
    std::vector<uint8_t> changed = good;
    // Flipping one bit in byte 60 leaves byte 127 stale, so this refusal comes from the checksum
    // rather than the header.
    changed[60] ^= 0x04;
    std::vector<uint8_t> bad_header = good;
    bad_header[0] = 0xFF;
    // Only the empty input is refused as WrongSize. 127 bytes, though short, come back as
    // NotValid, as do 256 zeros, whose header fails.
    const Case cases[] = {
        {"empty", {}, EdidError::Kind::WrongSize},
        {"127 bytes", std::vector<uint8_t>(good.begin(), good.end() - 1),
         EdidError::Kind::NotValid},
        {"one byte changed", changed, EdidError::Kind::NotValid},
        {"bad header", bad_header, EdidError::Kind::NotValid},
        {"zeros", std::vector<uint8_t>(256, 0), EdidError::Kind::NotValid},
    };
    for (const Case& c : cases) {
        auto result = EDID::from_bytes(c.bytes);
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
    }
}

TEST(EdidRecord, FromBytesKeepsTheVectorItWasGiven) {
    const EDID a = screen_a();
    // Sizes that are not a multiple of 128 are still taken. num_blocks is size / 128 by integer
    // division, so 200 bytes count as 1 block and 384 as 3, while the 0x77 padding stays in
    // raw_bytes.
    for (size_t size : {128u, 200u, 256u, 384u}) {
        std::vector<uint8_t> bytes = a.raw_bytes();
        bytes.resize(size, 0x77);
        auto e = EDID::from_bytes(bytes);
        ASSERT_TRUE(e.has_value()) << size;
        EXPECT_EQ(e->raw_bytes(), bytes) << size;
        EXPECT_EQ(e->edid().num_blocks, size / 128) << size;
        EXPECT_EQ(e->vendor_info(), (VendorInfo{"KVR", 500, 10000, 0, 2020})) << size;
    }
    // the version bytes are not examined
    auto odd = EDID::from_bytes(block_with([](auto& b) { b[18] = 2; }));
    EXPECT_TRUE(odd.has_value());
}

// ---- vendor information -----------------------------------------------------

TEST(EdidRecord, VendorInfoRoundTrips) {
    // The extremes: 0xFFFF and 0xFFFFFFFF fill the product and serial fields, and the years run
    // from 1990 (year byte 0) to 2245 (1990 + 255).
    const VendorInfo cases[] = {
        {"KVR", 500, 10000, 0, 2020},
        {"ABC", 0xFFFF, 0xFFFFFFFF, 255, 2245},
        {"ZZZ", 0, 0, 1, 1990},
    };
    for (const VendorInfo& info : cases) {
        EDID e;
        e.set_vendor_info(info);
        EXPECT_EQ(e.vendor_info(), info) << info.vendor_id;
        // Each setter keeps byte 127 equal to the checksum of block 0.
        EXPECT_EQ(edid_checksum(e.raw_bytes().data()), e.raw_bytes()[127]);
    }
}

TEST(EdidRecord, VendorInfoReadsTheBytes) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        VendorInfo expected;
    };
    // The year byte is an offset from 1990: 30 gives 2020 and 0 gives 1990. Two zero manufacturer
    // bytes read as "@@@".
    const Case cases[] = {
        {"year byte 30", [](auto& b) { b[17] = 30; }, {"@@@", 0, 0, 0, 2020}},
        {"manufacturer 00 00", [](auto&) {}, {"@@@", 0, 0, 0, 1990}},
        {"full record",
         [](auto& b) {
             // Bytes 8-9 hold three 5-bit letters, high byte first, with 1 meaning A. 0x2ED2
             // splits into 11, 22 and 18, that is K, V and R, and a zero letter reads as '@'.
             b[8] = 0x2E;
             b[9] = 0xD2;
             b[10] = 0xF4;
             // Product 0x01F4 = 500 and serial 0x00002710 = 10000 are stored low byte first. Byte
             // 16 is the week, and byte 17 the year offset, where 29 gives 2019.
             b[11] = 0x01;
             b[12] = 0x10;
             b[13] = 0x27;
             b[16] = 7;
             b[17] = 29;
         },
         {"KVR", 500, 10000, 7, 2019}},
    };
    for (const Case& c : cases) {
        auto e = EDID::from_bytes(block_with(c.change));
        ASSERT_TRUE(e.has_value()) << c.what;
        EXPECT_EQ(e->vendor_info(), c.expected) << c.what;
    }
}

TEST(EdidRecord, SetVendorInfoRefusesBadLettersAndLeavesTheBlock) {
    // Every id here is refused: too short, lower case, a digit, a space, a non-ASCII letter, and
    // "@@@", which reads back from zero bytes but cannot be written. A refusal leaves every byte
    // as it was.
    for (const char* id : {"", "K", "KV", "kvr", "K1R", "K R", "\xC3\x84VR", "@@@"}) {
        EDID e = screen_a();
        const std::vector<uint8_t> before = e.raw_bytes();
        e.set_vendor_info({id, 1, 2, 3, 2001});
        EXPECT_EQ(e.raw_bytes(), before) << id;
    }
    EDID e;
    e.set_vendor_info({"KVRX", 1, 2, 3, 2001});  // the first three letters count
    EXPECT_EQ(e.vendor_info(), (VendorInfo{"KVR", 1, 2, 3, 2001}));
}

TEST(EdidRecord, VendorInfoDefaultAndDebugForm) {
    // A default VendorInfo is empty and all zeros, so it can be told apart from what screen_a
    // reads back.
    const VendorInfo none;
    EXPECT_EQ(none, (VendorInfo{"", 0, 0, 0, 0}));
    EXPECT_EQ(common::debug_string(none),
              R"(VendorInfo { vendor_id: "", product_id: 0, serial: 0, week: 0, year: 0 })");
    EXPECT_EQ(
        common::debug_string(screen_a().vendor_info()),
        R"(VendorInfo { vendor_id: "KVR", product_id: 500, serial: 10000, week: 0, year: 2020 })");
    EXPECT_NE(screen_a().vendor_info(), none);
}

// ---- monitor name -----------------------------------------------------------

TEST(EdidRecord, NameGoesIntoSlotOne) {
    EDID e;
    e.set_name("Screen A");
    // Slot 1 starts at byte 72. Three zero bytes and tag 0xFC make it a name descriptor, and the
    // 13 text bytes from byte 77 hold the name, one line feed, then spaces: 8 + 1 + 4 = 13.
    EXPECT_EQ(bytes_of(e, 72, 90),
              (std::vector<uint8_t>{0, 0, 0, 0xFC, 0, 0x53, 0x63, 0x72, 0x65, 0x65, 0x6E, 0x20,
                                    0x41, 0x0A, 0x20, 0x20, 0x20, 0x20}));
    EXPECT_EQ(e.name(), "Screen A");

    // A 13-letter name fills the text whole, leaving no room for the line feed.
    e.set_name("ThirteenChars");
    const std::string thirteen = "ThirteenChars";
    EXPECT_EQ(bytes_of(e, 77, 90), std::vector<uint8_t>(thirteen.begin(), thirteen.end()));
    EXPECT_EQ(e.raw_bytes()[89], 's');  // no line feed
    EXPECT_EQ(e.name(), "ThirteenChars");

    // Longer names are cut to their first 13 characters.
    e.set_name("A name longer than thirteen");
    EXPECT_EQ(e.name(), "A name longer");
}

TEST(EdidRecord, NameIsNoExistWithoutANameDescriptor) {
    // Neither a blank nor a default record has a name descriptor, so name() reports NoExist.
    EXPECT_EQ(EDID().name(), std::unexpected(EdidError(EdidError::Kind::NoExist)));
    EXPECT_EQ(EDID::new_default().name().error(), EdidError::Kind::NoExist);
}

TEST(EdidRecord, NameTrimsTrailingBlanksAndStopsAtNul) {
    struct Case {
        const char* what;
        std::vector<uint8_t> text;  // 13 bytes
        std::string name;
    };
    // name() also finds a name in slot 2. It cuts at the first NUL, drops trailing spaces, line
    // feeds and carriage returns, keeps leading and inner spaces, and replaces invalid UTF-8 with
    // U+FFFD.
    const Case cases[] = {
        {"line feed and spaces",
         {'A', 'B', '\n', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
         "AB"},
        {"carriage return",
         {'A', 'B', '\r', '\n', ' ', '\r', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
         "AB"},
        {"leading and inner spaces kept",
         {' ', 'A', ' ', 'B', '\n', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
         " A B"},
        {"NUL ends the name",
         {'A', 'B', 0, 'C', 'D', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
         "AB"},
        {"all blanks", {' ', '\n', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, ""},
        {"invalid UTF-8 replaced",
         {'A', 0xFF, 'B', '\n', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
         "A\xEF\xBF\xBD"
         "B"},
        {"UTF-8 kept",
         {0xC3, 0xA9, 'c', 'r', 'a', 'n', '\n', ' ', ' ', ' ', ' ', ' ', ' '},
         "\xC3\xA9"
         "cran"},
    };
    for (const Case& c : cases) {
        // Slot 2 begins at byte 90, with its tag at +3 and its text at +5.
        auto e = EDID::from_bytes(block_with([&](auto& b) {
            b[90 + 3] = 0xFC;  // slot 2
            std::copy(c.text.begin(), c.text.end(), b.begin() + 90 + 5);
        }));
        ASSERT_TRUE(e.has_value()) << c.what;
        EXPECT_EQ(e->name(), c.name) << c.what;
    }
}

TEST(EdidRecord, SetNameLeavesAnotherDescriptorInSlotOne) {
    // Tag 0xFF in slot 1 marks a descriptor other than a name, which set_name must not overwrite.
    auto e = EDID::from_bytes(block_with([](auto& b) { b[72 + 3] = 0xFF; }));
    ASSERT_TRUE(e.has_value());
    const std::vector<uint8_t> before = e->raw_bytes();
    e->set_name("Screen A");
    EXPECT_EQ(e->raw_bytes(), before);
}

// ---- preferred timing -------------------------------------------------------

TEST(EdidRecord, ScreenATiming) {
    // Bytes 54-55 hold the pixel clock in 10 kHz units, low byte first: 0x15E6 = 5606, read back
    // as 56060 kHz. Bytes 21-22 get the image size in centimetres, so 400 and 300 mm give 0x28 =
    // 40 and 0x1E = 30.
    EDID e;
    e.set_preferred_timing(1024, 768, 400, 300, 60.0);
    EXPECT_EQ(bytes_of(e, 54, 72),
              (std::vector<uint8_t>{0xE6, 0x15, 0x00, 0xA0, 0x40, 0x00, 0x16, 0x30, 0x30, 0x20,
                                    0x34, 0x00, 0x90, 0x2C, 0x11, 0x00, 0x00, 0x1A}));
    EXPECT_EQ(e.raw_bytes()[24], 0x02);
    EXPECT_EQ(bytes_of(e, 21, 23), (std::vector<uint8_t>{0x28, 0x1E}));
    EXPECT_EQ(edid_checksum(e.raw_bytes().data()), e.raw_bytes()[127]);

    auto t = e.detailed_timing(0);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->horz, (MonitorTiming{1024, 160, 48, 32, 400, 0}));
    EXPECT_EQ(t->vert, (MonitorTiming{768, 22, 3, 4, 300, 0}));
    EXPECT_EQ(t->px_clk, 56060.0);
    // The totals are 1024 + 160 = 1184 by 768 + 22 = 790, so 56,060,000 / 935,360 is about 59.93
    // Hz. The record reports 59.0, so the fraction is dropped.
    EXPECT_EQ(t->refresh, 59.0);
    EXPECT_EQ(t->features, 0x1A);
}

TEST(EdidRecord, SetPreferredTimingRefusalsLeaveTheBlock) {
    struct Case {
        const char* what;
        uint16_t h, v;
        double refresh;
    };
    // Each refusal leaves every byte untouched: zero sizes, a zero, negative or NaN refresh, and a
    // clock outside what two bytes in 10 kHz units can hold (10 kHz to 655.35 MHz). 4095 x 4095 at
    // 240 Hz needs over 4 GHz, and 1 x 1 at 0.001 Hz needs far under 10 kHz.
    for (const Case c :
         {Case{"no active pixels", 0, 768, 60.0}, Case{"no active lines", 1024, 0, 60.0},
          Case{"zero refresh", 1024, 768, 0.0}, Case{"negative refresh", 1024, 768, -1.0},
          Case{"NaN refresh", 1024, 768, std::nan("")},
          Case{"clock beyond the descriptor", 4095, 4095, 240.0},
          Case{"clock below 10 kHz", 1, 1, 0.001}}) {
        EDID e = EDID::new_default();
        const std::vector<uint8_t> before = e.raw_bytes();
        e.set_preferred_timing(c.h, c.v, 400, 300, c.refresh);
        EXPECT_EQ(e.raw_bytes(), before) << c.what;
        // new_default has no timing in slot 0, so NoExist shows that nothing was written.
        EXPECT_EQ(e.detailed_timing(0).error(), EdidError::Kind::NoExist) << c.what;
    }
}

TEST(EdidRecord, SetPreferredTimingLeavesTheScreenSizeWhenSlotZeroIsTaken) {
    // With a name in slot 0 the timing has nowhere to go, and the screen size in bytes 21-22 stays
    // as it was too.
    auto e = EDID::from_bytes(block_with([](auto& b) {
        b[54 + 3] = 0xFC;  // a name in slot 0
        b[54 + 5] = 'X';
    }));
    ASSERT_TRUE(e.has_value());
    const std::vector<uint8_t> before = e->raw_bytes();
    e->set_preferred_timing(1024, 768, 400, 300, 60.0);
    EXPECT_EQ(e->raw_bytes(), before);
}

TEST(EdidRecord, SetPreferredTimingReplacesAnEarlierOne) {
    EDID e = screen_a();
    // A second call overwrites slot 0 and the screen size (410 and 310 mm give 41 and 31) and
    // leaves the name in slot 1 alone.
    e.set_preferred_timing(1280, 960, 410, 310, 60.0);
    auto t = e.detailed_timing(0);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->horz.video, 1280);
    EXPECT_EQ(t->vert.video, 960);
    EXPECT_EQ(t->px_clk, 85270.0);
    EXPECT_EQ(bytes_of(e, 21, 23), (std::vector<uint8_t>{41, 31}));
    EXPECT_EQ(e.name(), "Screen A");
}

TEST(EdidRecord, DetailedTimingOfEmptyOrMissingSlots) {
    const EDID e = screen_a();
    // Slots 1 to 3 of screen_a hold no timing, and 4 and above lie outside block 0's descriptors.
    for (const uint8_t slot : {1, 2, 3, 4, 5, 255}) {
        EXPECT_EQ(e.detailed_timing(slot).error(), EdidError::Kind::NoExist) << int(slot);
    }
    auto odd = EDID::from_bytes(block_with([](auto& b) {
        // A non-zero clock alone makes slot 2 a timing. With every other field zero the totals are
        // zero, and refresh comes back as 0.
        b[90] = 0x00;
        b[91] = 0x15;  // 5376 x 10 kHz in slot 2
    }));
    ASSERT_TRUE(odd.has_value());
    auto t = odd->detailed_timing(2);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->px_clk, 53760.0);
    EXPECT_EQ(t->refresh, 0.0);  // zero totals
}

// ---- copies and moves -------------------------------------------------------

TEST(EdidRecord, CopiesAndMovesAreIndependent) {
    EDID original = screen_a();
    // Copies must own their bytes: edid().raw points into the copy's own buffer, never the
    // original's.
    EDID copy = original;
    copy.set_name("Screen B");
    EXPECT_EQ(original.name(), "Screen A");
    EXPECT_EQ(copy.name(), "Screen B");
    EXPECT_EQ(copy.edid().raw, copy.raw_bytes().data());
    EXPECT_NE(copy.edid().raw, original.edid().raw);

    EDID assigned;
    assigned = copy;
    assigned.set_vendor_info({"ABC", 1, 2, 3, 2000});
    EXPECT_EQ(copy.vendor_info().vendor_id, "KVR");
    EXPECT_EQ(assigned.edid().raw, assigned.raw_bytes().data());

    EDID moved = std::move(copy);
    EXPECT_EQ(moved.name(), "Screen B");
    EXPECT_EQ(moved.edid().raw, moved.raw_bytes().data());
    moved.set_preferred_timing(1280, 960, 400, 300, 60.0);
    EXPECT_EQ(moved.detailed_timing(0)->horz.video, 1280);

    std::vector<EDID> many;
    for (int i = 0; i < 20; ++i) {  // reallocations move the records around
        many.push_back(original);
    }
    // After the vector has moved its elements, each handle still points at its own record's bytes.
    for (EDID& e : many) {
        EXPECT_EQ(e.edid().raw, e.raw_bytes().data());
        EXPECT_EQ(e.detailed_timing(0)->horz.video, 1024);
    }
}

// ---- errors and debug forms -------------------------------------------------

TEST(EdidRecord, ErrorsMapFromStatusCodes) {
    struct Case {
        int status;
        EdidError::Kind kind;
        const char* name;
    };
    // Codes -1 to -5 map one to one, and anything else, such as -6 or 7, falls back to NotValid.
    // The message is the kind's name.
    for (const Case c : {Case{-1, EdidError::Kind::NotValid, "NotValid"},
                         Case{-2, EdidError::Kind::UnknownVersion, "UnknownVersion"},
                         Case{-3, EdidError::Kind::WrongSize, "WrongSize"},
                         Case{-4, EdidError::Kind::NoExist, "NoExist"},
                         Case{-5, EdidError::Kind::NoMemory, "NoMemory"},
                         Case{-6, EdidError::Kind::NotValid, "NotValid"},
                         Case{7, EdidError::Kind::NotValid, "NotValid"}}) {
        const EdidError e = EdidError::from_status(c.status);
        EXPECT_EQ(e.kind(), c.kind) << c.status;
        EXPECT_EQ(e.name(), c.name);
        EXPECT_EQ(e.message(), c.name);
        EXPECT_EQ(common::debug_string(e), c.name);
    }
    EXPECT_EQ(EdidError(EdidError::Kind::InvalidString).name(), "InvalidString");
    // The kinds are numbered from InvalidString at 0 to NoMemory at 5.
    EXPECT_EQ(static_cast<int>(EdidError::Kind::InvalidString), 0);
    EXPECT_EQ(static_cast<int>(EdidError::Kind::NoMemory), 5);
}

TEST(EdidRecord, DebugFormOfTheRecord) {
    const EDID e;
    // The expected text lists every raw byte in decimal and the buffer address in hex with a 0x
    // prefix.
    std::string bytes;
    for (size_t i = 0; i < e.raw_bytes().size(); ++i) {
        bytes += (i ? ", " : "") + std::to_string(e.raw_bytes()[i]);
    }
    const std::string address =
        fmt::format("{:#x}", reinterpret_cast<uintptr_t>(e.raw_bytes().data()));
    EXPECT_EQ(common::debug_string(e), "EDID { edid: edid_s { raw: " + address +
                                           ", num_blocks: 2 }, raw_bytes: [" + bytes + "] }");
    EXPECT_TRUE(common::debug_string(e).starts_with("EDID { edid: edid_s { raw: 0x"));
    EXPECT_NE(common::debug_string(e).find("raw_bytes: [0, 255, 255, 255, 255, 255, 255, 0, 0,"),
              std::string::npos);
    // The pretty form puts each field on its own line, indented four spaces per level.
    const std::string pretty = common::debug_pretty(e);
    EXPECT_TRUE(pretty.starts_with("EDID {\n    edid: edid_s {\n        raw: 0x")) << pretty;
}

TEST(EdidRecord, DebugFormOfTimings) {
    // The doubles show as 59.0 and 56060.0, and features as the decimal 26, which is 0x1A.
    const auto t = screen_a().detailed_timing(0);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(common::debug_string(*t),
              "DetailedTiming { refresh: 59.0, px_clk: 56060.0, horz: MonitorTiming { video: "
              "1024, blank: 160, porch: 48, sync: 32, img_size: 400, border: 0 }, vert: "
              "MonitorTiming { video: 768, blank: 22, porch: 3, sync: 4, img_size: 300, border: "
              "0 }, features: 26 }");
}

}  // namespace
}  // namespace edid
