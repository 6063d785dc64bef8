// Our built EDIDs as an independent reader sees them: each is decoded by the
// edid-decode program, which must find nothing wrong with it beyond the one
// known note, and must read back the identity, name and preferred timing we
// wrote.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "edid/edid.hpp"
#include "test_support/peer.hpp"
#include "test_support/scratch_dir.hpp"

namespace edid {
namespace {

constexpr const char* kDecoder = "edid-decode";

// The two test screens: a default EDID with name, vendor and a preferred
// timing of 400 x 300 mm at 60 Hz.
EDID test_screen(const char* name, uint32_t serial, uint16_t product, uint16_t width,
                 uint16_t height) {
    EDID e = EDID::new_default();
    e.set_name(name);
    e.set_vendor_info({"KVR", product, serial, 0, 2020});
    e.set_preferred_timing(width, height, 400, 300, 60.0);
    return e;
}

// The EDID a USB-C unit is given for a screen mode.
EDID usbc_screen(uint16_t product, uint32_t serial, uint16_t width_px, uint16_t height_px,
                 uint16_t width_mm, uint16_t height_mm, double refresh) {
    EDID e = EDID::new_default();
    e.set_name("Tava USBC");
    e.set_vendor_info({"KVR", product, serial, 0, 2019});
    e.set_preferred_timing(width_px, height_px, width_mm, height_mm, refresh);
    return e;
}

struct Decoded {
    std::string text;
    std::set<std::string> failures;
    bool has_warnings = false;
};

// Runs the decoder with its conformity checks on `bytes` and collects the
// messages of its "Failures:" section (the indented lines under each block's
// heading).
Decoded decode(const std::vector<uint8_t>& bytes) {
    test_support::ScratchDir dir("edid_peer");
    test_support::write_bytes(dir / "edid.bin", bytes);
    Decoded out;
    // The decoder's exit status tells only whether it found failures, which
    // the caller reads from the text.
    out.text =
        test_support::run_peer({std::string(kDecoder), "-c", (dir / "edid.bin").string()}).output;

    std::istringstream lines(out.text);
    std::string line;
    bool in_failures = false;
    while (std::getline(lines, line)) {
        if (line == "Failures:") {
            in_failures = true;
        } else if (line == "Warnings:") {
            out.has_warnings = true;
            in_failures = false;
        } else if (line.starts_with("EDID conformity:")) {
            in_failures = false;
        } else if (in_failures && line.starts_with("    ")) {
            out.failures.insert(line.substr(line.find_first_not_of(' ')));
        } else if (in_failures && line.starts_with("  ")) {
            out.failures.insert(line.substr(2));
        }
    }
    return out;
}

bool contains_line_with(const std::string& text, const std::vector<std::string>& parts) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        bool all = true;
        for (const std::string& p : parts) {
            all = all && line.find(p) != std::string::npos;
        }
        if (all) {
            return true;
        }
    }
    return false;
}

TEST(EdidDecodePeer, BuiltEdidsDecodeCleanly) {
    ASSERT_TRUE(test_support::peer_available(kDecoder))
        << kDecoder << " is missing; scripts/install-deps.sh installs it";

    struct Case {
        const char* what;
        EDID edid;
        std::string manufacturer, model, serial, made_in, name, mode, clock, size;
    };
    const Case cases[] = {
        {"Screen A", test_screen("Screen A", 10000, 500, 1024, 768), "KVR", "500", "10000", "2020",
         "Screen A", "1024x768", "56.060000 MHz", "(400 mm x 300 mm)"},
        {"Screen B", test_screen("Screen B", 20000, 1300, 1280, 960), "KVR", "1300", "20000",
         "2020", "Screen B", "1280x960", "85.270000 MHz", "(400 mm x 300 mm)"},
        {"Tava USBC", usbc_screen(0x1234, 305419896, 1920, 1080, 530, 300, 60.0), "KVR", "4660",
         "305419896", "2019", "Tava USBC", "1920x1080", "138.510000 MHz", "(530 mm x 300 mm)"},
    };
    // Byte 24 does not announce sRGB as the default colour space although the
    // primaries are sRGB's; the decoder notes that and nothing else.
    const std::set<std::string> known = {
        "Basic Display Parameters & Features: The chromaticities match sRGB, but sRGB is not "
        "signaled.",
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.edid.raw_bytes().size(), 256u) << c.what;
        // Block 0 is the EDID; the zero block behind it is not announced by
        // the extension count, so a reader stops after block 0.
        const std::vector<uint8_t> block0(c.edid.raw_bytes().begin(),
                                          c.edid.raw_bytes().begin() + 128);
        const Decoded d = decode(block0);
        SCOPED_TRACE(d.text);
        EXPECT_NE(d.text.find("EDID Structure Version & Revision: 1.4"), std::string::npos)
            << c.what;
        EXPECT_EQ(d.failures, known) << c.what;
        EXPECT_FALSE(d.has_warnings) << c.what;
        EXPECT_TRUE(contains_line_with(d.text, {"Manufacturer: " + c.manufacturer})) << c.what;
        EXPECT_TRUE(contains_line_with(d.text, {"Model: " + c.model})) << c.what;
        EXPECT_TRUE(contains_line_with(d.text, {"Serial Number: " + c.serial})) << c.what;
        EXPECT_TRUE(contains_line_with(d.text, {"Made in: " + c.made_in})) << c.what;
        EXPECT_TRUE(contains_line_with(d.text, {"Display Product Name: '" + c.name + "'"}))
            << c.what;
        EXPECT_TRUE(contains_line_with(d.text, {"DTD 1:", c.mode, c.clock, c.size})) << c.what;
        EXPECT_TRUE(contains_line_with(d.text, {"First detailed timing includes the native"}))
            << c.what;
        EXPECT_TRUE(contains_line_with(d.text, {"Checksum: 0x"})) << c.what;
        EXPECT_EQ(d.text.find("(should be"), std::string::npos) << c.what;  // checksum holds
    }
}

}  // namespace
}  // namespace edid
