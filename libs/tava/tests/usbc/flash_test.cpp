// Writing firmware to the emulated USB-C unit: the row plan of each image,
// the reports of one row and of a whole update, progress, the file checks,
// failures part-way, and the unit booting what was written.

#include <gtest/gtest.h>

#include <fstream>

#include "common/file.hpp"
#include "tava/device/usbc/flash.hpp"
#include "tava_fwmaker/maker.hpp"
#include "test_support/scratch_dir.hpp"
#include "usbc_fixture.hpp"

namespace tava::device::usbc {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::kTarget;
using testing::Level;
using testing::UsbcTest;

// The version built into every test image. After reset the unit is expected to report it, with a
// trailing 0, for the slot that was written.
const tava_fwmaker::Version kNew{2, 5, 1, 321};

// Builds an emulator configuration that differs from the default only in which image the unit runs
// at start.
emulator::UsbcConfig running(emulator::RunningImage image) {
    emulator::UsbcConfig c;
    c.running = image;
    return c;
}

// The unit runs image 2 unless a subclass passes another image. `image` is the firmware file's
// content that each update test writes to disk.
class UsbcFlash : public UsbcTest {
protected:
    explicit UsbcFlash(emulator::RunningImage image = emulator::RunningImage::Image2)
        : UsbcTest(running(image)) {}

    // Writes the bytes under the simulated machine's root folder and returns the path. The stream
    // is a temporary, so it is flushed and closed before the path is used.
    std::filesystem::path write_file(const Bytes& bytes, const std::string& name = "usbc.fw") {
        auto p = machine->folders().root() / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    Bytes image = tava_fwmaker::make_usbc_image({kNew, 3});
};

// Builds the expected 132-byte data report: two fixed header bytes, the row number low byte first,
// then 128 bytes taken from byte row*128 of the image. The image must therefore hold at least
// (row+1)*128 bytes.
Bytes row_report(uint16_t row, const Bytes& image) {
    Bytes r(132);
    r[0] = 0xE2;
    r[1] = 0x46;
    r[2] = static_cast<uint8_t>(row);
    r[3] = static_cast<uint8_t>(row >> 8);
    std::copy_n(image.begin() + row * 128, 128, r.begin() + 4);
    return r;
}

// A plan is first row, end row one past the last, and meta row. So 1017-512 gives 505 rows and
// 510-48 gives 462. The bytes needed run to the end of the meta row: (1022+1)*128 for image 1 and
// (1023+1)*128 = 131072, the whole flash, for image 2.
TEST(UsbcFlashLayout, RowPlanOfEachImage) {
    EXPECT_EQ(flash::row_plan(ActiveImage::Image1), (flash::RowPlan{512, 1017, 1022}));
    EXPECT_EQ(flash::row_plan(ActiveImage::Image2), (flash::RowPlan{48, 510, 1023}));
    EXPECT_EQ(flash::row_plan(ActiveImage::Bootloader), std::nullopt);
    EXPECT_EQ(flash::row_plan(ActiveImage::Invalid), std::nullopt);
    EXPECT_EQ(flash::row_plan(ActiveImage::Image1)->row_count(), 505);
    EXPECT_EQ(flash::row_plan(ActiveImage::Image2)->row_count(), 462);
    EXPECT_EQ(flash::row_plan(ActiveImage::Image1)->bytes_needed(), 1023u * 128);
    EXPECT_EQ(flash::row_plan(ActiveImage::Image2)->bytes_needed(), 131072u);
    EXPECT_EQ(flash::kTotalSize, 131072u);
}

// ---- one row ---------------------------------------------------------------------

struct RowFailure {
    const char* name;
    size_t failing_report;  // 1 flash on, 2 select, 3 data, 4 flash off
    // A failure of the last report still leaves the row stored, so write_row can succeed even when
    // a report fails.
    bool row_ok;
    // The prefix of the line logged under kTarget, or empty where the failure is only returned.
    std::string logged;
    // Counts the failing report too; reports after a failure are not sent.
    size_t reports_sent;
    /// Of a report longer than a command, the bytes the unit takes.
    std::optional<size_t> taken = std::nullopt;
    std::string error = "Emulated report failure";
};
void PrintTo(const RowFailure& c, std::ostream* os) {
    *os << c.name;
}

class UsbcRow : public UsbcFlash, public ::testing::WithParamInterface<RowFailure> {};

TEST_P(UsbcRow, FailsWhenTheRowCannotHaveBeenStored) {
    auto dev = open();
    // Cleared after open, so only the row's own reports and log lines are counted.
    unit.clear_trace();
    logs.clear();
    Bytes row(128, 0xA5);
    // Reports count from 1 after clear_trace. The value 99 lies past the four reports of one row,
    // so nothing fails.
    unit.fail_report(GetParam().failing_report);
    unit.short_write(GetParam().taken);
    auto r = dev.write_row(48, row, 128);
    EXPECT_EQ(r.has_value(), GetParam().row_ok);
    if (!r) {
        EXPECT_EQ(r.error(), HidError(GetParam().error));
    }
    EXPECT_EQ(unit.trace().size(), GetParam().reports_sent);
    EXPECT_EQ(unit.rows_written(),
              GetParam().row_ok ? std::vector<uint16_t>{48} : std::vector<uint16_t>{});
    std::vector<std::string> expected_logs;
    if (!GetParam().logged.empty()) {
        expected_logs.push_back(GetParam().logged +
                                ": HidError { message: \"Emulated report failure\" }");
    }
    EXPECT_EQ(logs.texts(kTarget), expected_logs);
}

// A failed data report is returned without a log line of its own. A data report taken in part (131
// of 132 bytes) fails the row although no report is refused, and stops it after three reports. A
// failed flash-mode-off report is logged, yet the row counts as written.
INSTANTIATE_TEST_SUITE_P(
    Reports, UsbcRow,
    ::testing::Values(RowFailure{"None", 99, true, "", 4},
                      RowFailure{"FlashModeOn", 1, false, "Error setting flash mode", 1},
                      RowFailure{"SelectRow", 2, false, "Error setting flash row", 2},
                      RowFailure{"RowData", 3, false, "", 3},
                      RowFailure{"RowDataTakenInPart", 99, false, "", 3, 131,
                                 "Partial write: 131 of 132 bytes"},
                      RowFailure{"FlashModeOff", 4, true, "Error setting flash mode", 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbcFlash, RowGoesOutAsFourReports) {
    auto dev = open();
    unit.clear_trace();
    Bytes row(128);
    for (size_t i = 0; i < row.size(); ++i) {
        row[i] = static_cast<uint8_t>(i);
    }
    // 0x01FD is row 509. Its select report carries the number low byte first, as FD then 01.
    ASSERT_TRUE(dev.write_row(0x01FD, row, 128));
    auto sent = reports();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], (Bytes{0xE1, 0x02, 0x50, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sent[1], (Bytes{0xE1, 0x03, 0xFD, 0x01, 0, 0, 0, 0}));
    // row_report reads from a whole image, so the row is placed at byte 509*128 = 65152 of an
    // otherwise zero, flash-sized buffer.
    EXPECT_EQ(sent[2], row_report(0x01FD, [&] {
                  Bytes img(131072);
                  std::copy(row.begin(), row.end(), img.begin() + 0x01FD * 128);
                  return img;
              }()));
    EXPECT_EQ(sent[3], (Bytes{0xE1, 0x02, 0x00, 0, 0, 0, 0, 0}));
    EXPECT_EQ(unit.row(0x01FD), row);
}

// ---- whole update ------------------------------------------------------------------

struct UpdateCase {
    emulator::RunningImage running;
    // First and last are the image rows written, both inclusive; rows is last-first+1.
    uint16_t first;
    uint16_t last;
    uint16_t meta;
    uint16_t rows;
};
void PrintTo(const UpdateCase& c, std::ostream* os) {
    *os << c.first << "-" << c.last;
}

class UsbcUpdate : public UsbcFlash, public ::testing::WithParamInterface<UpdateCase> {
protected:
    // Each case's unit starts on that case's running image.
    UsbcUpdate() : UsbcFlash(GetParam().running) {}
};

// The update writes the image that is not running. Running image 1 writes rows 512 to 1016;
// running image 2 writes rows 48 to 509.
TEST_P(UsbcUpdate, WritesTheOtherImageRowByRowThenItsMetaRowAndTheUnitBootsIt) {
    const UpdateCase& c = GetParam();
    auto path = write_file(image);
    auto dev = open();
    unit.clear_trace();
    logs.clear();
    auto start = common::now();
    ASSERT_TRUE(dev.firmware_update(path));
    // Under the virtual clock, time moves only when code waits. An unchanged now therefore shows
    // the update never sleeps.
    EXPECT_EQ(common::now(), start) << "no waits of its own";

    auto sent = reports();
    // Every image row, then the meta row, goes out as the same four reports. For image 2 that is
    // 463*4 = 1852 reports.
    ASSERT_EQ(sent.size(), (c.rows + 1u) * 4u);
    EXPECT_EQ(sent[0], (Bytes{0xE1, 0x02, 0x50, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sent[1], (Bytes{0xE1, 0x03, static_cast<uint8_t>(c.first),
                              static_cast<uint8_t>(c.first >> 8), 0, 0, 0, 0}));
    EXPECT_EQ(sent[2], row_report(c.first, image));
    EXPECT_EQ(sent[3], (Bytes{0xE1, 0x02, 0x00, 0, 0, 0, 0, 0}));
    // The data report sits third in each group of four. So size-2 is the meta row's data, and
    // size-6 is the last image row's.
    EXPECT_EQ(sent[sent.size() - 6], row_report(c.last, image));
    EXPECT_EQ(sent[sent.size() - 2], row_report(c.meta, image));
    // Group i/4 below rows carries row first+i/4; the final group carries the meta row.
    for (size_t i = 0; i < sent.size(); i += 4) {
        EXPECT_EQ(
            sent[i + 2],
            row_report(static_cast<uint16_t>(i / 4 < c.rows ? c.first + i / 4 : c.meta), image))
            << "report " << i + 2;
    }

    auto values = progress->get();
    ASSERT_EQ(values.size(), c.rows + 1u);
    // One value comes per image row, i/rows*100 (row 1 of 462 gives about 0.216), then 100 after
    // the meta row.
    for (uint16_t i = 0; i < c.rows; ++i) {
        EXPECT_EQ(values[i], static_cast<float>(i) / static_cast<float>(c.rows) * 100.0F);
    }
    EXPECT_EQ(values.back(), 100.0F);

    // The log states the end row as one past the last, 510 for image 2, matching the plan's end
    // row.
    const uint16_t end = static_cast<uint16_t>(c.last + 1);
    std::vector<std::string> expected_trace = {
        "firmware_update",
        "fw vector length: 131072",
        "fw vector capacity: 131072",
        "write_fw",
        "fw length: 131072",
        "fw capacity: 131072",
        "row_size: 128",
        "starting row: " + std::to_string(c.first) + " => byte: " + std::to_string(c.first * 128),
        "ending row: " + std::to_string(end) + " => byte: " + std::to_string(end * 128),
        "meta row: " + std::to_string(c.meta) + " => byte: " + std::to_string(c.meta * 128),
        "Starting firmware update",
        "Number of rows to write: " + std::to_string(c.rows),
    };
    auto texts = logs.texts(kTarget);
    ASSERT_GE(texts.size(), expected_trace.size() + 2);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 12), expected_trace);
    // The thirteenth line starts with the meta row's first byte in decimal; the rest of that line
    // is not checked.
    EXPECT_TRUE(
        texts[12].starts_with("meta data row: [" + std::to_string(image[c.meta * 128]) + ", "));
    EXPECT_EQ(texts.back(), "Firmware update took 0 seconds");
    EXPECT_EQ(logs.texts("tava::device::usbc::flash"),
              std::vector<std::string>{"total size: 131072 bytes"});
    EXPECT_TRUE(logs.contains(Level::Info, kTarget, "Starting firmware update"));
    EXPECT_TRUE(
        logs.contains(Level::Debug, kTarget, "Number of rows to write: " + std::to_string(c.rows)));

    // The device's cached information is as it was; the reset brings the
    // new image up.
    EXPECT_EQ(dev.device_info().active_image, c.running == emulator::RunningImage::Image1
                                                  ? ActiveImage::Image1
                                                  : ActiveImage::Image2);
    // sw_reset consumes the handle and yields a new device whose information is read afresh.
    auto reset = std::move(dev).sw_reset();
    ASSERT_TRUE(reset) << reset.error().message();
    const bool was_image1 = c.running == emulator::RunningImage::Image1;
    EXPECT_EQ(reset->device_info().active_image,
              was_image1 ? ActiveImage::Image2 : ActiveImage::Image1);
    // Index 1 is checked when image 2 was written and index 0 when image 1 was, so the version
    // read is the written slot's.
    EXPECT_EQ(reset->device_info().fw_versions[was_image1 ? 1 : 0],
              (FirmwareVersion{2, 5, 1, 321, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Images, UsbcUpdate,
    ::testing::Values(UpdateCase{emulator::RunningImage::Image1, 512, 1016, 1022, 505},
                      UpdateCase{emulator::RunningImage::Image2, 48, 509, 1023, 462}),
    [](const auto& info) {
        // The cases are named by running image, because the first-last range that PrintTo prints
        // contains a '-', which gtest does not allow in test names.
        return info.param.running == emulator::RunningImage::Image1 ? std::string("RunningImage1")
                                                                    : std::string("RunningImage2");
    });

class UsbcBootloader : public UsbcFlash {
protected:
    UsbcBootloader() : UsbcFlash(emulator::RunningImage::Bootloader) {}
};

TEST_F(UsbcBootloader, UnitInItsBootloaderIsNotUpdatedAndTheFileNotRead) {
    auto dev = open();
    unit.clear_trace();
    // The bootloader has no row plan, so the update is refused before the path is opened. A
    // missing file therefore yields FirmwareUpdateError rather than an I/O error.
    auto r = dev.firmware_update(machine->folders().root() / "missing.fw");
    EXPECT_EQ(r.error(), TavaDeviceError(TavaDeviceError::FirmwareUpdateError{}));
    EXPECT_TRUE(unit.trace().empty());
    EXPECT_TRUE(progress->get().empty());
}

struct FileCase {
    const char* name;
    /// The file's size, or none for no file at all.
    std::optional<size_t> size;
    bool directory;
    TavaDeviceError error;
    /// A FIFO in the file's place, which is never waited on.
    bool fifo = false;
};
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class UsbcFile : public UsbcFlash, public ::testing::WithParamInterface<FileCase> {};

TEST_P(UsbcFile, IsRefusedBeforeTheFirstReport) {
    const FileCase& c = GetParam();
    auto path = machine->folders().root() / "file.fw";
    // A directory, a FIFO, or the image cut or padded with 0xEE to the given size; with no size
    // and neither flag, nothing is created.
    if (c.directory) {
        std::filesystem::create_directory(path);
    } else if (c.fifo) {
        test_support::make_fifo(path);
    } else if (c.size) {
        Bytes bytes = image;
        bytes.resize(*c.size, 0xEE);
        path = write_file(bytes, "file.fw");
    }
    auto dev = open();
    unit.clear_trace();
    // Every case is refused before any report is sent or any progress value given.
    auto r = dev.firmware_update(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error) << r.error().message();
    EXPECT_TRUE(unit.trace().empty());
    EXPECT_TRUE(progress->get().empty());
}

const TavaDeviceError kUpdateError(TavaDeviceError::FirmwareUpdateError{});

// The running image 2 plan needs exactly 131072 bytes, so one byte more or fewer, ending before
// the meta row, ending inside the image or an empty file all give the same error. Only missing,
// directory and FIFO come back as I/O errors.
INSTANTIATE_TEST_SUITE_P(
    Files, UsbcFile,
    ::testing::Values(FileCase{"Missing", std::nullopt, false,
                               TavaDeviceError::packet_error(common::IoError::from_os(2))},
                      FileCase{"Directory", std::nullopt, true,
                               TavaDeviceError::packet_error(common::IoError::from_os(5))},
                      FileCase{"Fifo", std::nullopt, false,
                               TavaDeviceError::packet_error(common::not_a_regular_file()), true},
                      FileCase{"LargerThanTheFlash", 131073, false, kUpdateError},
                      // Running image 2, the meta row is the last row of the flash.
                      FileCase{"EndsInTheMetaRow", 131071, false, kUpdateError},
                      FileCase{"EndsBeforeTheMetaRow", 1023 * 128, false, kUpdateError},
                      FileCase{"EndsInsideTheImage", 300 * 128, false, kUpdateError},
                      FileCase{"Empty", 0, false, kUpdateError}),
    [](const auto& info) { return std::string(info.param.name); });

class UsbcImage1File : public UsbcFlash {
protected:
    UsbcImage1File() : UsbcFlash(emulator::RunningImage::Image1) {}
};

TEST_F(UsbcImage1File, FileEndingWithTheMetaRowItNeedsIsEnough) {
    Bytes bytes = image;
    // Image 1's meta row is 1022, so 1023*128 = 130944 bytes suffice and the image's last row is
    // never read. One byte less leaves the meta row short.
    bytes.resize(1023 * 128);
    auto path = write_file(bytes);
    auto dev = open();
    ASSERT_TRUE(dev.firmware_update(path));
    bytes.resize(1023 * 128 - 1);
    path = write_file(bytes, "short.fw");
    EXPECT_EQ(dev.firmware_update(path).error(), kUpdateError);
}

TEST_F(UsbcFlash, FailedRowDataEndsTheUpdateWithoutClosingTheRow) {
    auto path = write_file(image);
    auto dev = open();
    unit.clear_trace();
    // Rows 48 and 49 take reports 1 to 8. Row 50's flash-on, select and data are reports 9, 10 and
    // 11.
    unit.fail_report(11);  // the data report of the third row
    auto r = dev.firmware_update(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), TavaDeviceError::usbc_error(
                             UsbcDeviceError::hid_error(HidError("Emulated report failure"))));
    // Progress is given after each whole row, so rows 48 and 49 give 0 and 1/462*100.
    EXPECT_EQ(progress->get(), (std::vector<float>{0.0F, 1.0F / 462.0F * 100.0F}));
    auto sent = reports();
    ASSERT_EQ(sent.size(), 11u) << "no flash-mode-off after the failed data report";
    EXPECT_EQ(sent.back(), row_report(50, image));
    EXPECT_EQ(unit.rows_written(), (std::vector<uint16_t>{48, 49}));
}

TEST_F(UsbcFlash, ARowTakenInPartEndsTheUpdate) {
    auto path = write_file(image);
    auto dev = open();
    unit.clear_trace();
    // Row 48's data, the third report, is cut short, so no row completes.
    unit.short_write(100);  // the row data reports; the commands go whole
    auto r = dev.firmware_update(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), TavaDeviceError::usbc_error(UsbcDeviceError::hid_error(
                             HidError("Partial write: 100 of 132 bytes"))));
    EXPECT_TRUE(progress->get().empty()) << "not one row counts as written";
    EXPECT_EQ(reports().size(), 3u) << "no flash-mode-off after the row taken in part";
}

TEST_F(UsbcFlash, FailedRowSelectionFailsTheUpdateInsteadOfSkippingTheRow) {
    auto path = write_file(image);
    auto dev = open();
    unit.clear_trace();
    // Row 48 takes reports 1 to 4; row 49's flash-on is 5 and its select is 6.
    unit.fail_report(6);  // the selection of the second row
    auto r = dev.firmware_update(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), TavaDeviceError::Kind::UsbcError);
    EXPECT_EQ(progress->get(), std::vector<float>{0.0F});
    EXPECT_EQ(unit.rows_written(), std::vector<uint16_t>{48});
    EXPECT_EQ(
        logs.count(Level::Error, kTarget,
                   "Error setting flash row: HidError { message: \"Emulated report failure\" }"),
        1u);
}

TEST_F(UsbcFlash, UnitUnpluggedMidUpdateKeepsTheRowsWrittenBefore) {
    auto path = write_file(image);
    auto dev = open();
    unit.clear_trace();
    // 40 reports are ten whole rows of four; the 41st report fails because the device is gone.
    unit.unplug_after(40);  // ten rows
    auto r = dev.firmware_update(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              TavaDeviceError::usbc_error(UsbcDeviceError::hid_error(HidError("No such device"))));
    EXPECT_EQ(unit.rows_written().size(), 10u);
    EXPECT_EQ(progress->get().size(), 10u);
}

TEST_F(UsbcFlash, ResetWithoutTheMetaRowKeepsTheRunningImage) {
    auto path = write_file(image);
    auto dev = open();
    // The meta row is the last report: the unit leaves before it.
    unit.unplug_after((462 + 1) * 4 - 2);
    ASSERT_FALSE(dev.firmware_update(path));
    unit.plug();
    // The earlier handle belongs to the unplugged unit, so a new one is opened from a fresh
    // enumeration.
    auto again = UsbcDevice::open(candidate());
    ASSERT_TRUE(again);
    auto reset = std::move(*again).sw_reset();
    ASSERT_TRUE(reset);
    // With no meta row written, the unit boots image 2, the one it was already running.
    EXPECT_EQ(reset->device_info().active_image, ActiveImage::Image2);
}

}  // namespace
}  // namespace tava::device::usbc
