// The emulated USB-C unit's life: reset with the boot decision, leaving the
// bus and coming back under a new path on virtual time, and its monitor.

#include <gtest/gtest.h>

#include "common/clock.hpp"
#include "edid/edid.hpp"
#include "emulator/timeline.hpp"
#include "emulator/usbc.hpp"
#include "platform/sim/hid_bus.hpp"
#include "platform/sim/machine.hpp"
#include "usbc_host.hpp"

namespace emulator {
namespace {

using namespace std::chrono_literals;
using testing::HidHost;
using testing::kImage1Area;
using testing::kImage2Area;
using testing::make_usbc_image;
using testing::UsbcArea;
using testing::write_area;
using Bytes = std::vector<uint8_t>;

// The version written into image 2's meta row. Its build, 567, is 0x0237, which is why the device
// information later shows 37 02.
const Version kNew{2, 3, 4, 567, 0};

class EmulatorUsbcUnit : public ::testing::Test {
protected:
    /// Sleeps as the updater does until the unit is back, at most `limit`.
    bool wait_back(common::Clock::duration limit = 60s) {
        // Polls every 100 ms of virtual time; sleep_for moves the virtual clock, so no real time
        // passes. The result is therefore only accurate to 100 ms, and the exact 2500 ms checks
        // below land on that grid.
        auto until = common::now() + limit;
        while (!tava.path() && common::now() < until) {
            common::sleep_for(100ms);
        }
        return tava.path().has_value();
    }

    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    platform::sim::ScopedHidBus bus;
    UsbcTava tava;
};

// A full update: write image 2's area and meta row while image 1 runs, reset, then write image 1's
// area from the new image and reset again.
TEST_F(EmulatorUsbcUnit, WrittenImageBootsOnResetUnderANewPathAndReportsItsMetaVersion) {
    std::string old_path = tava.plug();
    auto image = make_usbc_image(kNew);
    {
        HidHost host(old_path);
        ASSERT_TRUE(write_area(host, kImage2Area, image));
        // Row 600 must hold the image's bytes from offset 600 * 128.
        EXPECT_EQ(tava.row(600), Bytes(image.begin() + 600 * 128, image.begin() + 601 * 128));
        auto reset_at = common::now();
        // Reset is command 0x01 with 'R'. The unit leaves the bus at once, before the next report.
        ASSERT_EQ(host.command(0x01, 0x52), 8);
        EXPECT_FALSE(tava.path());
        EXPECT_EQ(platform::hid::hid_enumerate(kUsbcVendorId, 0), nullptr);
        EXPECT_EQ(host.command(0x02, 0x50), -1) << "the old handle is dead";

        ASSERT_TRUE(wait_back());
        // The unit is back exactly 2.5 s after the reset.
        EXPECT_EQ(common::now() - reset_at, 2500ms);
        EXPECT_EQ(host.command(0x02, 0x50), -1) << "and stays dead";
    }
    ASSERT_NE(*tava.path(), old_path);
    auto* list = platform::hid::hid_enumerate(kUsbcVendorId, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->serial_number, std::optional<std::wstring>(L"0123456789ABCDEF"));
    platform::hid::hid_free_enumeration(list);

    // The reset boots the freshly written image 2, and fw_version(1) now reports the version taken
    // from its meta row.
    EXPECT_EQ(tava.running_image(), RunningImage::Image2);
    EXPECT_EQ(tava.fw_version(1), kNew);
    EXPECT_EQ(tava.resets(), 1u);
    HidHost host(*tava.path());
    auto [n, info] = host.get(64, {0xE0});
    ASSERT_EQ(n, 64);
    EXPECT_EQ(info[4], 2);
    // Offset 28 holds image 2's version: build 567 little-endian, revision 4, then 0x23 for major
    // 2 and minor 3.
    EXPECT_EQ(Bytes(info.begin() + 28, info.begin() + 32), (Bytes{0x37, 0x02, 4, 0x23}));
    EXPECT_TRUE(tava.rows_written().empty()) << "a reset starts a new count";

    // Running image 2 now: image 1's area is the one to write.
    Bytes row(128, 0);
    EXPECT_EQ(host.command(0x02, 0x50), 8);
    EXPECT_EQ(host.command(0x03, 0x00, 0x02), 8);
    // Image 2 is running now, so its first row, 512, is refused even with flash mode on and the
    // row selected.
    EXPECT_EQ(host.row(512, row.data()), -1);
    Version newer{3, 0, 0, 1, 0};
    // Seed 7 gives image 1 different row contents from the first image.
    ASSERT_TRUE(write_area(host, kImage1Area, make_usbc_image(newer, 7)));
    ASSERT_EQ(host.command(0x01, 0x52), 8);
    ASSERT_TRUE(wait_back());
    EXPECT_EQ(tava.running_image(), RunningImage::Image1);
    EXPECT_EQ(tava.fw_version(0), newer);
    // Image 2's version is unchanged by the write to image 1.
    EXPECT_EQ(tava.fw_version(1), kNew);
}

// Names one boot case: `spoil` edits the image or lists rows to leave unwritten, and `boots` says
// whether image 2 must boot afterwards.
struct BootCase {
    const char* name;
    /// Changes the image (or which rows go out) before the writing.
    std::function<void(Bytes& image, std::vector<uint16_t>& skipped)> spoil;
    bool boots;
};
void PrintTo(const BootCase& c, std::ostream* os) {
    *os << c.name;
}

class EmulatorUsbcBoot : public EmulatorUsbcUnit, public ::testing::WithParamInterface<BootCase> {};

// The unit writes image 2's rows and then its meta row, leaving out any row the case skips, and
// resets. If the image does not boot, image 1 stays running and image 2 keeps its configured
// default version.
TEST_P(EmulatorUsbcBoot, DecidesTheImageOnReset) {
    HidHost host(tava.plug());
    auto image = make_usbc_image(kNew);
    std::vector<uint16_t> skipped;
    GetParam().spoil(image, skipped);
    for (uint16_t r = kImage2Area.first; r < kImage2Area.end; ++r) {
        if (std::find(skipped.begin(), skipped.end(), r) == skipped.end()) {
            ASSERT_TRUE(host.write_row(r, image.data() + size_t{r} * 128));
        }
    }
    if (std::find(skipped.begin(), skipped.end(), kImage2Area.meta) == skipped.end()) {
        ASSERT_TRUE(
            host.write_row(kImage2Area.meta, image.data() + size_t{kImage2Area.meta} * 128));
    }
    ASSERT_EQ(host.command(0x01, 0x52), 8);
    ASSERT_TRUE(wait_back());
    EXPECT_EQ(tava.running_image(), GetParam().boots ? RunningImage::Image2 : RunningImage::Image1);
    EXPECT_EQ(tava.fw_version(1), GetParam().boots ? kNew : UsbcConfig{}.fw_version[1]);
}

// The byte offset of image 2's meta row inside the flash image.
const size_t kMeta = size_t{kImage2Area.meta} * 128;

// Meta row fields: the magic starts at offset 0, the CRC at 12 and the length at 16. Area 2 spans
// rows 512 to 1016, 505 rows or 64640 bytes, so a length of 64641 claims one byte past it. Every
// case but Complete must leave image 1 running.
INSTANTIATE_TEST_SUITE_P(
    Rows, EmulatorUsbcBoot,
    ::testing::Values(
        BootCase{"Complete", [](Bytes&, std::vector<uint16_t>&) {}, true},
        BootCase{"RowMissing", [](Bytes&, std::vector<uint16_t>& s) { s.push_back(700); }, false},
        BootCase{"LastRowMissing", [](Bytes&, std::vector<uint16_t>& s) { s.push_back(1016); },
                 false},
        BootCase{"MetaRowMissing", [](Bytes&, std::vector<uint16_t>& s) { s.push_back(1022); },
                 false},
        BootCase{"AreaByteChanged", [](Bytes& i, std::vector<uint16_t>&) { i[600 * 128 + 5] ^= 1; },
                 false},
        BootCase{"WrongMagic", [](Bytes& i, std::vector<uint16_t>&) { i[kMeta] = 'x'; }, false},
        BootCase{"WrongCrc", [](Bytes& i, std::vector<uint16_t>&) { i[kMeta + 12] ^= 1; }, false},
        BootCase{"LengthBeyondTheArea",
                 [](Bytes& i, std::vector<uint16_t>&) {
                     testing::put_le32(i, kMeta + 16, (1017 - 512) * 128 + 1);
                 },
                 false},
        BootCase{"ZeroLength",
                 [](Bytes& i, std::vector<uint16_t>&) { testing::put_le32(i, kMeta + 16, 0); },
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmulatorUsbcUnit, ToldWhatToBootItComesUpThereWhateverWasWritten) {
    // boot_after_reset chooses what comes up after the next reset, even though a valid image 2 was
    // written. Byte 4 of the device information then shows that image's enum value.
    for (auto image : {RunningImage::Bootloader, RunningImage::Invalid}) {
        SCOPED_TRACE(static_cast<int>(image));
        UsbcTava unit;
        HidHost host(unit.plug());
        ASSERT_TRUE(write_area(host, kImage2Area, make_usbc_image(kNew)));
        unit.boot_after_reset(image);
        ASSERT_EQ(host.command(0x01, 0x52), 8);
        // 3 s is more than the 2.5 s the unit needs to return after a reset.
        common::sleep_for(3s);
        ASSERT_TRUE(unit.path());
        EXPECT_EQ(unit.running_image(), image);
        HidHost back(*unit.path());
        auto [n, info] = back.get(64, {0xE0});
        ASSERT_EQ(n, 64);
        EXPECT_EQ(info[4], static_cast<uint8_t>(image)) << "the image byte";
    }
}

TEST_F(EmulatorUsbcUnit, ComesBackLateOrNever) {
    HidHost host(tava.plug());
    // With a 10 s return the unit is still gone at 9 s and back at 10 s. With nullopt it never
    // returns, even after 120 s, yet that reset is still counted.
    tava.return_after_reset(10s);
    ASSERT_EQ(host.command(0x01, 0x52), 8);
    common::sleep_for(9s);
    EXPECT_FALSE(tava.path());
    common::sleep_for(1s);
    EXPECT_TRUE(tava.path());

    HidHost again(*tava.path());
    tava.return_after_reset(std::nullopt);
    ASSERT_EQ(again.command(0x01, 0x52), 8);
    common::sleep_for(120s);
    EXPECT_FALSE(tava.path());
    EXPECT_EQ(tava.resets(), 2u);
}

TEST_F(EmulatorUsbcUnit, TimeMovedByHandNeedsAPoll) {
    HidHost host(tava.plug());
    ASSERT_EQ(host.command(0x01, 0x52), 8);
    // Moving the clock by hand does not bring the unit back. Only poll() acts on the time that has
    // passed, whereas sleep_for in the other tests moves time and the unit together.
    clock->advance(3s);
    EXPECT_FALSE(tava.path());
    tava.poll();
    EXPECT_TRUE(tava.path());
}

TEST_F(EmulatorUsbcUnit, UnpluggedWhileAwayDoesNotComeBack) {
    HidHost host(tava.plug());
    ASSERT_EQ(host.command(0x01, 0x52), 8);
    // Unplugging while the unit is away cancels its return.
    tava.unplug();
    common::sleep_for(10s);
    EXPECT_FALSE(tava.path());
}

/// The EDID the unit's monitor shows, from its registry key.
Bytes monitor_edid(platform::sim::Machine& m, platform::HMONITOR h) {
    // Gives the first registry value of the monitor's setup, or an empty result if the monitor is
    // gone or has no registry values.
    auto msetup = m.displays().monitor(h);
    if (!msetup || msetup->registry.empty()) {
        return {};
    }
    return msetup->registry[0].data;
}

// An EDID with vendor KVR and product 0x1234. The serial makes it differ from the unit's default
// EDID, and the hardware id later reads KVR1234.
Bytes screen_edid(uint32_t serial) {
    auto e = edid::EDID::new_default();
    e.set_name("Tava USBC");
    e.set_vendor_info(edid::VendorInfo{"KVR", 0x1234, serial, 0, 2019});
    e.set_preferred_timing(1024, 768, 400, 300, 60.0);
    return e.raw_bytes();
}

void send_edid(HidHost& host, const Bytes& edid) {
    // Sends the EDID's first 256 bytes as pages 0 and 1, each a 4-byte header plus 128 bytes.
    for (uint8_t page = 0; page < 2; ++page) {
        Bytes r{0xE5, 0x45, page, 0};
        r.insert(r.end(), edid.begin() + page * 128, edid.begin() + (page + 1) * 128);
        ASSERT_EQ(host.send(r), 132);
    }
}

TEST_F(EmulatorUsbcUnit, DisplayShowsAKvrMonitorWithTheEdidLastWritten) {
    HidHost host(tava.plug());
    // At power-on the display is off, so no monitor exists.
    EXPECT_FALSE(tava.monitor()) << "the display is off at power-on";
    EXPECT_TRUE(machine->displays().monitors().empty());

    // Before any write the configured EDID is shown.
    ASSERT_EQ(host.command(0x07, 'A'), 8);
    ASSERT_TRUE(tava.monitor());
    EXPECT_EQ(monitor_edid(*machine, *tava.monitor()), default_usbc_edid());
    EXPECT_EQ(machine->displays().monitor(*tava.monitor())->hardware_id, "KVR0C01");
    EXPECT_EQ(machine->displays().monitor(*tava.monitor())->registry[0].name, "EDID");

    // Pages written while attached show at the next attachment.
    auto a = screen_edid(10000);
    // Pages written while a monitor is attached do not change it. A second 'A' keeps the same
    // monitor, so it still shows the old EDID.
    send_edid(host, a);
    auto first = *tava.monitor();
    EXPECT_EQ(monitor_edid(*machine, first), default_usbc_edid());
    ASSERT_EQ(host.command(0x07, 'A'), 8);
    EXPECT_EQ(tava.monitor(), first) << "Enable keeps an attached monitor";

    // 'R' replaces the monitor under a new handle that shows the written EDID. The old monitor is
    // gone and exactly one remains.
    ASSERT_EQ(host.command(0x07, 'R'), 8);
    ASSERT_TRUE(tava.monitor());
    EXPECT_NE(*tava.monitor(), first);
    EXPECT_FALSE(machine->displays().monitor(first));
    EXPECT_EQ(monitor_edid(*machine, *tava.monitor()), a);
    EXPECT_EQ(machine->displays().monitor(*tava.monitor())->hardware_id, "KVR1234");
    ASSERT_EQ(machine->displays().monitors().size(), 1u);

    // 'B' detaches the monitor.
    ASSERT_EQ(host.command(0x07, 'B'), 8);
    EXPECT_FALSE(tava.monitor());
    EXPECT_TRUE(machine->displays().monitors().empty());

    // A reset takes the monitor away, and the unit comes back with its
    // display off.
    ASSERT_EQ(host.command(0x07, 'A'), 8);
    ASSERT_TRUE(tava.monitor());
    // The reset removes the monitor at once. The unit returns with its display disabled, but the
    // written EDID is kept.
    ASSERT_EQ(host.command(0x01, 0x52), 8);
    EXPECT_FALSE(tava.monitor());
    ASSERT_TRUE(wait_back());
    EXPECT_FALSE(tava.monitor());
    EXPECT_EQ(tava.display_mode(), DisplayMode::Disable);
    EXPECT_EQ(tava.edid(), a) << "the written EDID outlives the reset";
}

// After a reset, flash mode, the selected row and the selected slot are all cleared.
TEST_F(EmulatorUsbcUnit, ResetClearsFlashModeAndSelections) {
    HidHost host(tava.plug());
    ASSERT_EQ(host.command(0x02, 0x50), 8);
    ASSERT_EQ(host.command(0x03, 0x00, 0x02), 8);
    ASSERT_EQ(host.command(0x0A, 1), 8);
    ASSERT_EQ(host.command(0x01, 0x52), 8);
    ASSERT_TRUE(wait_back());
    EXPECT_FALSE(tava.flash_mode());
    EXPECT_FALSE(tava.selected_row());
    EXPECT_FALSE(tava.selected_slot());
}

TEST_F(EmulatorUsbcUnit, UnitWithItsDisplayOnAtPowerOnAttachesWhenPlugged) {
    UsbcConfig c;
    // With the display enabled at power-on, plugging in attaches a monitor straight away, and
    // unplugging removes it.
    c.power_on_display = DisplayMode::Enable;
    UsbcTava unit(c);
    unit.plug();
    ASSERT_TRUE(unit.monitor());
    EXPECT_EQ(machine->displays().monitors().size(), 1u);
    unit.unplug();
    EXPECT_TRUE(machine->displays().monitors().empty());
}

}  // namespace
}  // namespace emulator
