// Writing firmware over DDC/CI into the emulated unit: which pages go out
// and how, the progress values, the log records, and the files and units
// that are refused before anything is erased.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "ddc_device/rig.hpp"
#include "tava/device/ddc/mod.hpp"
#include "tava_fwmaker/maker.hpp"
#include "test_support/expected.hpp"

namespace tava::device::ddc {
namespace {

using namespace std::chrono_literals;
using testing::Level;
using testing::monitor_candidate;
using testing::writes_to;

// Log target of the DDC device code; every log assertion below filters records by it, so records
// from other targets never count.
constexpr std::string_view kTarget = "tava::device::ddc";

// Fixture that creates a new emulated unit each time `open_unit` runs and gathers every progress
// value the update reports.
class FirmwareUpdate : public testing::MachineTest {
protected:
    /// Plugs a unit running `running` and opens it with a callback that
    /// records every progress value.
    DdcDevice open_unit(emulator::RunningImage running) {
        auto config = testing::unit_config();
        config.running = running;
        // emplace replaces any unit from an earlier loop iteration, so each case starts from fresh
        // flash running the chosen image.
        unit.emplace(config);
        unit->plug(machine.get());
        auto candidate = monitor_candidate();
        // Values are pushed under `mutex`; the tests read `progress` only after `firmware_update`
        // has returned.
        candidate.progress = ProgressCallback([this](float p) {
            std::lock_guard g(mutex);
            progress.push_back(p);
        });
        auto opened = test_support::unwrap(DdcDevice::open(candidate), "opening the unit");
        // Clearing after open leaves only the update's VCP exchanges in the trace, so
        // `trace.front()` and `writes_to` see no traffic from opening the unit.
        unit->clear_trace();
        return opened;
    }

    std::filesystem::path image_set_file(const std::vector<uint8_t>& bytes) {
        return testing::write_file(firmware_dir(), "tava-hdmi-1_5_0_7.fw", bytes);
    }

    static tava_fwmaker::ImageSetOptions options() {
        tava_fwmaker::ImageSetOptions s;
        s.version = {1, 5, 0, 7};
        return s;
    }

    // Optional because the unit can only be built once the running image is known, inside
    // `open_unit`.
    std::optional<emulator::Tava> unit;
    std::mutex mutex;
    std::vector<float> progress;
};

// The update writes to the area the unit is not running from: running image 1 puts it at page 512,
// running image 2 at page 32. Each area is 480 pages of 64 bytes, of which 479 are written. File
// offsets equal flash offsets, so page 512 is `set[32768..32831]`.
TEST_F(FirmwareUpdate, WritesThe479PagesOfTheAlternateImage) {
    struct Case {
        emulator::RunningImage running;
        // First flash page of the area that receives the update.
        uint16_t first;
        // Page 8 of the area and its next-to-last page, 478: 512+8=520 and 512+478=990, or 32+8=40
        // and 32+478=510. Page 479 is never written at all.
        std::vector<uint32_t> blank;  // page 8 of the image is zero, its last two 0xFF
    };
    const auto set = tava_fwmaker::make_image_set(options());
    const auto path = image_set_file(set);
    for (const auto& c : {Case{emulator::RunningImage::Image1, 512, {520, 990}},
                          Case{emulator::RunningImage::Image2, 32, {40, 510}}}) {
        SCOPED_TRACE(c.first);
        // Both cases share one log capture; without clearing, the count of 479 page records would
        // include the first case's records too.
        logs.clear();
        auto device = open_unit(c.running);
        // Snapshot taken before the update, so the running image's area can be compared byte for
        // byte afterwards.
        const auto running_before = unit->flash();

        ASSERT_TRUE(device.firmware_update(path));

        auto trace = unit->trace();
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.front().code, 0xE6) << "the alternate image is erased first";
        // Exactly one accepted write to 0xE6, with value 1.
        EXPECT_EQ(writes_to(*unit, 0xE6), std::vector<uint32_t>{1});
        // Each blank page is sent to 0xEC by its page number, in ascending order, in place of its
        // data.
        EXPECT_EQ(writes_to(*unit, 0xEC), c.blank);
        for (uint16_t p = c.first; p < c.first + 479; ++p) {
            auto expected = std::vector<uint8_t>(set.begin() + p * 64, set.begin() + (p + 1) * 64);
            const bool blank = std::find(c.blank.begin(), c.blank.end(), p) != c.blank.end();
            if (blank) {
                // A blank page is erased and not written, so it reads back as 0xFF even where the
                // file holds zeros.
                expected.assign(64, 0xFF);  // left erased
            }
            ASSERT_EQ(unit->page(p), expected) << "page " << p;
        }
        EXPECT_EQ(unit->page(c.first + 479), std::vector<uint8_t>(64, 0xFF))
            << "the last page of the area is not written";
        // The other area: 32 when writing at 512, and the reverse. The span checked is 480 pages,
        // 30720 bytes.
        const uint16_t running_first = c.first == 512 ? 32 : 512;
        auto after = unit->flash();
        EXPECT_TRUE(std::equal(after.begin() + running_first * 64,
                               after.begin() + (running_first + 480) * 64,
                               running_before.begin() + running_first * 64))
            << "the running image is not touched";

        // One "write_flash" record per page in the range, blank pages included, giving 479.
        size_t page_records = 0;
        for (const auto& t : logs.texts(kTarget)) {
            page_records += t == "write_flash";
        }
        EXPECT_EQ(page_records, 479u);
        EXPECT_TRUE(logs.contains(Level::Debug, kTarget, "Number of pages to write: 479"));
        // Only the first blank page's record is checked: page 520 or 40.
        EXPECT_TRUE(logs.contains(Level::Debug, kTarget,
                                  fmt::format("Page empty: {}; erase only", c.blank[0])));
        EXPECT_TRUE(logs.contains(Level::Debug, kTarget, "firmware is encrypted: false"));
        EXPECT_TRUE(logs.contains(Level::Info, kTarget, "firmware version: [1, 5, 0, 7]"));
        EXPECT_TRUE(logs.contains(Level::Info, kTarget, "Starting firmware update"));
        // `trace.back().time` is the time of the last VCP exchange; the update returns exactly
        // 1000 ms of virtual time after it.
        EXPECT_EQ(elapsed() - std::chrono::duration_cast<testing::Ms>(trace.back().time), 1000ms)
            << "the update ends with a 1 s pause";
    }
}

// The returned version comes from the file's contents, and not from the fixed file name that says
// 1.5.0.7.
TEST_F(FirmwareUpdate, GivesTheVersionTheWrittenFileHoldsNotTheOneItsNameGives) {
    // Both formats, under a name that gives another version
    // ("tava-hdmi-1_5_0_7.fw").
    auto holds = options();
    // 70000 is above 65535, so a fourth part cut to 16 bits would not compare equal.
    holds.version = {1, 6, 2, 70000};
    auto container = tava_fwmaker::make_container(holds);
    ASSERT_TRUE(container);
    const std::pair<const char*, std::vector<uint8_t>> files[] = {
        {"an image set", tava_fwmaker::make_image_set(holds)},
        {"a container", *container},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // Each format gets a fresh unit, and its bytes overwrite the same file path.
        auto device = open_unit(emulator::RunningImage::Image1);
        auto written = device.firmware_update(image_set_file(bytes));
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, (std::array<uint32_t, 4>{1, 6, 2, 70000}));
    }
}

// After the page with index i (counting from 0), the update reports i/479*100: 0 after the first
// page and about 99.79 after the 479th, then a final 100, giving 480 values. The expected values
// are computed in the same float order so that exact equality holds.
TEST_F(FirmwareUpdate, ReportsProgressAfterEveryPageAndFinallyAHundred) {
    auto device = open_unit(emulator::RunningImage::Image1);
    ASSERT_TRUE(device.firmware_update(image_set_file(tava_fwmaker::make_image_set(options()))));
    std::vector<float> expected;
    for (int i = 0; i < 479; ++i) {
        expected.push_back(static_cast<float>(i) / 479.0F * 100.0F);
    }
    expected.push_back(100.0F);
    EXPECT_EQ(progress, expected);
    // duration_cast truncates, so the logged figure is whole minutes rounded down.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(clock->elapsed());
    EXPECT_TRUE(logs.contains(Level::Info, kTarget,
                              fmt::format("Firmware update took {} minutes", minutes.count())));
}

// Pages 600 to 602 lie in image 2's area (512 to 991). Page 600 is 63 bytes of 0xFF and one 0x00,
// page 601 is one 0xFF and 63 bytes of 0x00, and page 602 is all 0xFF. Only page 602 counts as
// blank, so 0xEC receives 520, 602 and 990, and page 600 is written with its exact bytes.
TEST_F(FirmwareUpdate, OnlyAllZeroOrAllOnesPagesAreBlank) {
    auto set = tava_fwmaker::make_image_set(options());
    // Flash pages 600 and 601 of image 2: 63 bytes 0xFF and one 0x00, and
    // the reverse; page 602 all 0xFF.
    const size_t p600 = 600 * 64;
    std::fill_n(set.begin() + p600, 64, 0xFF);
    set[p600 + 63] = 0x00;
    std::fill_n(set.begin() + p600 + 64, 64, 0x00);
    set[p600 + 64] = 0xFF;
    std::fill_n(set.begin() + p600 + 128, 64, 0xFF);
    auto device = open_unit(emulator::RunningImage::Image1);
    ASSERT_TRUE(device.firmware_update(image_set_file(set)));
    EXPECT_EQ(writes_to(*unit, 0xEC), (std::vector<uint32_t>{520, 602, 990}));
    EXPECT_EQ(unit->page(600), std::vector<uint8_t>(set.begin() + p600, set.begin() + p600 + 64));
}

TEST_F(FirmwareUpdate, RefusalsLeaveTheUnitUntouched) {
    auto good = tava_fwmaker::make_image_set(options());
    auto big = options();
    // Image 2 one page longer than its area.
    big.image2_size = tava_fwmaker::kImage2Size + 64;
    auto too_big = tava_fwmaker::make_image_set(big);
    // Image 1 one page short of its area: image 2 would start a page early.
    auto short_image1 = good;
    // Removes the last page of image 1, whose area starts at byte 2048 (page 32) and spans 30720
    // bytes (480 pages). Everything after it moves 64 bytes earlier.
    short_image1.erase(short_image1.begin() + 2048 + 30720 - 64,
                       short_image1.begin() + 2048 + 30720);
    // 30720-64 = 30656 = 0x77C0, the new length of image 1.
    const uint32_t len = 30720 - 64;
    for (int i = 0; i < 4; ++i) {
        // Stores the length little-endian at byte 218 of image 1: C0 77 00 00.
        short_image1[2048 + 218 + i] = static_cast<uint8_t>(len >> (8 * i));
    }
    // Applied to the shortened image after its length field changed, so the only thing left to
    // refuse is the short area.
    tava_fwmaker::set_integrity(std::span(short_image1).subspan(2048, len));

    struct Case {
        const char* name;
        emulator::RunningImage running;
        // none: the path is never written, so the file does not exist.
        std::optional<std::vector<uint8_t>> file;  // none: no such file
        // Whether an "Error loading firmware file: " record is expected. The bootloader case has
        // no file either, yet it expects none, because the unit is refused before the file is
        // read.
        bool load_error;
    };
    for (const auto& c :
         {Case{"unit in its bootloader", emulator::RunningImage::Bootloader, std::nullopt, false},
          Case{"missing file", emulator::RunningImage::Image1, std::nullopt, true},
          Case{"not a firmware file", emulator::RunningImage::Image1,
               std::vector<uint8_t>(100, 0x42), true},
          Case{"image 2 larger than its area", emulator::RunningImage::Image1, too_big, false},
          Case{"image 1 short of its area", emulator::RunningImage::Image2, short_image1, false}}) {
        SCOPED_TRACE(c.name);
        logs.clear();
        // Written only when the case supplies bytes; otherwise missing.fw stays absent.
        std::filesystem::path path = firmware_dir() / "missing.fw";
        if (c.file) {
            path = image_set_file(*c.file);
        }
        auto device = open_unit(c.running);
        auto r = device.firmware_update(path);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), TavaDeviceError::Kind::FirmwareUpdateError);
        // Refusals happen before any VCP exchange, not even the erase.
        EXPECT_TRUE(unit->trace().empty()) << "nothing is erased or written";
        auto texts = logs.texts(kTarget);
        EXPECT_EQ(std::any_of(texts.begin(), texts.end(),
                              [](const std::string& t) {
                                  return t.starts_with("Error loading firmware file: ");
                              }),
                  c.load_error);
        // `progress` is never cleared between cases, so this holds across all five together.
        EXPECT_TRUE(progress.empty());
    }
}

TEST_F(FirmwareUpdate, AFailedEraseEndsTheUpdate) {
    auto device = open_unit(emulator::RunningImage::Image1);
    // Refusing the erase write makes the update fail with CommunicationError, not
    // FirmwareUpdateError, and no page write to 0xE5 is taken.
    unit->refuse_write(0xE6);
    auto r = device.firmware_update(image_set_file(tava_fwmaker::make_image_set(options())));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), TavaDeviceError::Kind::CommunicationError);
    EXPECT_TRUE(writes_to(*unit, 0xE5).empty());
    EXPECT_TRUE(progress.empty());
}

TEST_F(FirmwareUpdate, AFailedPageEndsTheUpdateWithoutItsProgress) {
    auto device = open_unit(emulator::RunningImage::Image1);
    // The first page goes through, so its 0.0 is reported. The second page fails, so its progress
    // value is never sent.
    unit->refuse_write(0xE5, 36);  // the length word of the second page (35 words a page)
    auto r = device.firmware_update(image_set_file(tava_fwmaker::make_image_set(options())));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), TavaDeviceError::Kind::CommunicationError);
    EXPECT_EQ(progress, std::vector<float>{0.0F}) << "only the first page was reported";
}

}  // namespace
}  // namespace tava::device::ddc
