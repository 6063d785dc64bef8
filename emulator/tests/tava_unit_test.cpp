// The emulated unit's model: firmware pages, the boot decision on reset,
// leaving and coming back on virtual time, the presented EDID.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <thread>

#include "common/clock.hpp"
#include "edid/edid.hpp"
#include "emulator/tava.hpp"
#include "emulator/timeline.hpp"
#include "host.hpp"
#include "platform/dxva2.hpp"

namespace emulator {
namespace {

using namespace std::chrono_literals;
using testing::Host;
using testing::make_image;
using testing::write_image;

const Version kNew{2, 1, 0, 321, 0};

// Every test gets a fresh virtual clock, a simulated machine, one default unit and a host. Members
// are built in declaration order, so the clock exists before the unit and is destroyed after it.
class EmulatorUnit : public ::testing::Test {
protected:
    void SetUp() override {
        // The unit must be plugged before its endpoint is read. host.ep is replaced again after
        // every return, because handles from before a reset answer kGone.
        tava.plug(machine.get());
        host.ep = tava.endpoint();
    }
    /// Sleeps (as the updater does) until the unit is back, at most `limit`.
    bool wait_back(common::Clock::duration limit = 10s) {
        // Polls every 100ms of clock time until the unit has a monitor again or `limit` has
        // passed.
        auto until = common::now() + limit;
        while (!tava.monitor() && common::now() < until) {
            common::sleep_for(100ms);
        }
        // Checked again after the loop, since the loop also ends on the time limit. Only a unit
        // that is back hands its new endpoint to the host.
        if (tava.monitor()) {
            host.ep = tava.endpoint();
            return true;
        }
        return false;
    }
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    Tava tava;
    Host host;
};

TEST_F(EmulatorUnit, WrittenImageBootsOnResetAndReportsItsInfoBlockVersion) {
    // The image carries kNew, and write_image puts it into image 2's area, which starts at
    // kImage2FirstPage.
    auto image = make_image(kNew);
    ASSERT_TRUE(write_image(host, kImage2FirstPage, image));
    // The blank page went as 0xEC and is left erased; the others hold the image.
    EXPECT_EQ(tava.page(kImage2FirstPage + 7), std::vector<uint8_t>(kPageSize, 0xFF));
    // Page n of the area holds image bytes n*64 up to n*64+63, so page 1 holds bytes 64 to 127.
    EXPECT_EQ(tava.page(kImage2FirstPage + 1),
              std::vector<uint8_t>(image.begin() + 64, image.begin() + 128));
    // The monitor and endpoint from before the reset are kept to show that both are gone
    // afterwards.
    auto old_monitor = *tava.monitor();
    auto old_endpoint = tava.endpoint();

    auto reset_at = common::now();
    // Writing 1 to 0xE7 takes the unit away at once: it has no monitor, the machine no longer
    // knows the old one, and the old endpoint answers kGone.
    ASSERT_TRUE(host.set(0xE7, 1));
    EXPECT_FALSE(tava.monitor());
    EXPECT_FALSE(machine->displays().monitor(old_monitor));
    EXPECT_EQ(old_endpoint->get_vcp(0xE0).error(), kGone);

    // The unit returns after 2500ms of virtual time under a new monitor, and the reset chose image
    // 2.
    ASSERT_TRUE(wait_back());
    EXPECT_EQ(common::now() - reset_at, 2500ms);
    EXPECT_NE(*tava.monitor(), old_monitor);
    EXPECT_EQ(old_endpoint->get_vcp(0xE0).error(), kGone) << "old handles stay dead";
    EXPECT_EQ(tava.running_image(), RunningImage::Image2);
    EXPECT_EQ(tava.fw_version(1), kNew);
    // fw_version(1) is image 2 and fw_version(0) is image 1; image 1 keeps the fixture's default
    // version.
    EXPECT_EQ(tava.fw_version(0), (Version{1, 4, 1, 100, 0x1a2b3c4d}));
    auto info = host.read_multi(0xE1);
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)[0], 2);
    // Bytes 27 to 37 are image 2's record. The fifth Version field comes first as four
    // little-endian bytes (here 0). Then come the first three fields as one byte each (2, 1, 0).
    // Then 321 = 0x0141 follows as 0x41, 0x01, and two zero bytes close the record.
    EXPECT_EQ(std::vector<uint8_t>(info->begin() + 27, info->begin() + 38),
              (std::vector<uint8_t>{0, 0, 0, 0, 2, 1, 0, 0x41, 0x01, 0, 0}));
    EXPECT_EQ(tava.resets(), 1u);

    // Running image 2 now: image 1 is the one to write, image 2 is refused.
    EXPECT_EQ(host.set(0xEC, kImage2FirstPage).error(), kRefused);
    Version newer{2, 2, 0, 400, 0};
    // With image 2 running, image 1's area is the writable one, and the next reset boots it.
    ASSERT_TRUE(write_image(host, kImage1FirstPage, make_image(newer)));
    ASSERT_TRUE(host.set(0xE7, 1));
    ASSERT_TRUE(wait_back());
    EXPECT_EQ(tava.running_image(), RunningImage::Image1);
    EXPECT_EQ(tava.fw_version(0), newer);
}

// One boot scenario. act prepares the unit before the reset, what names the case in failure
// messages, and expected is the image running once the unit is back.
struct BootCase {
    const char* what;
    std::function<void(Tava&, Host&)> act;
    RunningImage expected;
};

class EmulatorBoot : public EmulatorUnit, public ::testing::WithParamInterface<BootCase> {};

// Runs the scenario, resets with 0xE7 = 1 and waits for the return. The info block's first byte is
// the RunningImage value as a byte, so it must agree with running_image().
TEST_P(EmulatorBoot, DecidesTheImageOnReset) {
    GetParam().act(tava, host);
    ASSERT_TRUE(host.set(0xE7, 1));
    ASSERT_TRUE(wait_back());
    EXPECT_EQ(tava.running_image(), GetParam().expected) << GetParam().what;
    auto info = host.read_multi(0xE1);
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)[0], static_cast<uint8_t>(GetParam().expected)) << "the image byte";
    // When the reset falls back to image 1, the rejected image leaves image 2's reported version
    // at the fixture default.
    if (GetParam().expected == RunningImage::Image1) {
        EXPECT_EQ(tava.fw_version(1), (Version{1, 4, 0, 90, 0x0badcafe})) << "versions unchanged";
    }
}

// Cases that write an image put it at page 512, image 2's first page; pages 512 to 990 are 479
// pages of 64 bytes.
INSTANTIATE_TEST_SUITE_P(
    Emulator, EmulatorBoot,
    ::testing::Values(
        BootCase{"complete image",
                 [](Tava&, Host& h) { ASSERT_TRUE(write_image(h, 512, make_image(kNew))); },
                 RunningImage::Image2},
        BootCase{"image of one page less than the area allows",
                 [](Tava&, Host& h) {
                     // 478*64+10 = 30602 bytes fill 478 full pages and 10 bytes of a 479th page,
                     // and the image is still accepted.
                     ASSERT_TRUE(write_image(h, 512, make_image(kNew, 478 * 64 + 10)));
                 },
                 RunningImage::Image2},
        BootCase{"nothing written", [](Tava&, Host&) {}, RunningImage::Image1},
        BootCase{"one page missing",
                 [](Tava& t, Host& h) {
                     // A complete image is written first. The 0xE6 = 1 erase below must discard
                     // it, or the reset would still find it.
                     ASSERT_TRUE(write_image(h, 512, make_image(kNew)));
                     // Erase again and write everything but page 700.
                     auto img = make_image(kNew);
                     // Sized to kImagePages pages so every page offset the loop reads lies inside
                     // the buffer.
                     img.resize(kImagePages * kPageSize);
                     ASSERT_TRUE(h.set(0xE6, 1));
                     // Covers pages 512 to 990 but skips 700. Page 519, image page 7, goes as a
                     // blank page through 0xEC, and the rest go through write_page.
                     for (uint16_t p = 512; p < 991; ++p) {
                         if (p == 700) {
                             continue;
                         }
                         const uint8_t* b = img.data() + (p - 512) * kPageSize;
                         ASSERT_TRUE(p == 519 ? h.set(0xEC, p) : h.write_page(p, b));
                     }
                     (void)t;
                 },
                 RunningImage::Image1},
        BootCase{"written without an erase",
                 [](Tava& t, Host& h) {
                     // Boots image 2 first. The 3s sleep lets the 2500ms return pass, and the host
                     // then takes the new endpoint.
                     ASSERT_TRUE(write_image(h, 512, make_image(kNew)));
                     ASSERT_TRUE(h.set(0xE7, 1));  // boots image 2 ...
                     ASSERT_TRUE(t.running_image() == RunningImage::Image2);
                     common::sleep_for(3s);
                     h.ep = t.endpoint();
                     // ... then image 1's pages without the erase.
                     auto img = make_image(kNew);
                     // Pages 32 to 510 are written without the 0xE6 erase, and after the test's
                     // reset the unit still runs image 2.
                     for (uint16_t p = 32; p < 511; ++p) {
                         ASSERT_TRUE(h.write_page(p, img.data() + (p - 32) * kPageSize));
                     }
                 },
                 RunningImage::Image2},
        BootCase{"integrity word off by one",
                 [](Tava&, Host& h) {
                     auto img = make_image(kNew);
                     // Flips only the lowest bit of byte 28, which is enough to make the reset
                     // fall back to image 1.
                     img[28] ^= 1;
                     ASSERT_TRUE(write_image(h, 512, img));
                 },
                 RunningImage::Image1},
        BootCase{"one content byte changed",
                 [](Tava&, Host& h) {
                     auto img = make_image(kNew);
                     // Flips the top bit of byte 5000, which lies in page 78 (5000 / 64).
                     img[5000] ^= 0x80;
                     ASSERT_TRUE(write_image(h, 512, img));
                 },
                 RunningImage::Image1},
        BootCase{
            "length reaching into the reserved page",
            [](Tava&, Host& h) { ASSERT_TRUE(write_image(h, 512, make_image(kNew, 480 * 64))); },
            RunningImage::Image1},
        BootCase{"all-zero page sent as blank is left erased (0xFF)",
                 [](Tava&, Host& h) {
                     // The image's blank page is all 0x00. Sent as blank, that page stays at the
                     // erased value 0xFF, so flash no longer matches the image.
                     ASSERT_TRUE(write_image(h, 512, make_image(kNew, 479 * 64, 9, 0x00)));
                 },
                 RunningImage::Image1},
        BootCase{"complete image, told to come up in its bootloader",
                 [](Tava& t, Host& h) {
                     ASSERT_TRUE(write_image(h, 512, make_image(kNew)));
                     // boot_after_reset overrides the decision, so the unit comes back in the
                     // given state although image 2 is valid.
                     t.boot_after_reset(RunningImage::Bootloader);
                 },
                 RunningImage::Bootloader},
        BootCase{"complete image, told to come up on an invalid image",
                 [](Tava& t, Host& h) {
                     ASSERT_TRUE(write_image(h, 512, make_image(kNew)));
                     t.boot_after_reset(RunningImage::Invalid);
                 },
                 RunningImage::Invalid}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// With erased_value 0x00 an unwritten page reads all zero, as page 600 shows.
TEST_F(EmulatorUnit, ErasedValueIsConfigurable) {
    TavaConfig c;
    c.erased_value = 0x00;
    Tava zero(c);
    zero.plug(machine.get());
    Host h{zero.endpoint()};
    EXPECT_EQ(zero.page(600), std::vector<uint8_t>(kPageSize, 0x00));
    // With flash erased to zero, an all-zero blank page is what the image holds.
    ASSERT_TRUE(write_image(h, 512, make_image(kNew, 479 * 64, 9, 0x00)));
    ASSERT_TRUE(h.set(0xE7, 1));
    // Sleeps instead of calling wait_back, which only watches the fixture's unit; 3s covers the
    // 2500ms return.
    common::sleep_for(3s);
    EXPECT_EQ(zero.running_image(), RunningImage::Image2);
}

TEST_F(EmulatorUnit, UnitWithAKeyDecryptsEachPageWithItsOwnVector) {
    const std::array<uint8_t, 16> key{'k', 'v', 'r', '-', 'e', 'm', 'u', 'l',
                                      'a', 't', 'o', 'r', '-', 'k', 'e', 'y'};
    TavaConfig c;
    c.firmware_key = key;
    Tava unit(c);
    unit.plug(machine.get());
    Host h{unit.endpoint()};
    auto image = make_image(kNew, 479 * 64, std::nullopt);
    ASSERT_TRUE(h.set(0xE6, 1));
    // After the 0xE6 erase above, every page is sent encrypted as data through write_page, none as
    // blank.
    for (uint16_t i = 0; i < kImagePagesWritten; ++i) {
        uint16_t page = kImage2FirstPage + i;
        // The IV is the page number, big-endian, in its first two bytes, and the other fourteen
        // bytes are zero. For example, page 515 gives 0x02, 0x03, 0, ... 0.
        std::array<uint8_t, 16> iv{static_cast<uint8_t>(page >> 8), static_cast<uint8_t>(page)};
        std::array<uint8_t, kPageSize + 16> cipher{};
        int n = 0;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv.data()), 1);
        // Padding is off: 64 bytes are exactly four AES blocks, so the output is 64 bytes with no
        // extra block.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        ASSERT_EQ(EVP_EncryptUpdate(ctx, cipher.data(), &n, image.data() + i * kPageSize, 64), 1);
        EVP_CIPHER_CTX_free(ctx);
        ASSERT_TRUE(h.write_page(page, cipher.data()));
    }
    // Flash holds the plaintext, so the unit decrypts each page when it is written.
    EXPECT_EQ(unit.page(kImage2FirstPage + 3),
              std::vector<uint8_t>(image.begin() + 3 * 64, image.begin() + 4 * 64));
    ASSERT_TRUE(h.set(0xE7, 1));
    common::sleep_for(3s);
    EXPECT_EQ(unit.running_image(), RunningImage::Image2);
    EXPECT_EQ(unit.fw_version(1), kNew);

    // Plain pages mean nothing to it: decrypted, they fail the image check.
    h.ep = unit.endpoint();
    // Plain pages written to image 1 are decrypted into other bytes and fail the image check, so
    // the unit stays on image 2.
    ASSERT_TRUE(write_image(h, kImage1FirstPage, make_image(Version{3, 0, 0, 1, 0})));
    ASSERT_TRUE(h.set(0xE7, 1));
    common::sleep_for(3s);
    EXPECT_EQ(unit.running_image(), RunningImage::Image2);
}

TEST_F(EmulatorUnit, SeamAccessesOnAnotherThreadRaceResetsWithoutDeadlock) {
    // The seam calls the unit from one thread while the unit's return, on the
    // sleeping thread, takes the unit and then plugs into the machine's
    // displays.
    std::atomic<bool> stop{false};
    std::atomic<size_t> answered{0};
    std::thread reader([&] {
        while (!stop) {
            // The monitor can vanish between calls during a reset, so a missing monitor or a
            // failed lookup is skipped rather than failed.
            auto monitor = tava.monitor();
            platform::PHYSICAL_MONITOR pm{};
            if (!monitor || !platform::GetPhysicalMonitorsFromHMONITOR(*monitor, 1, &pm)) {
                continue;
            }
            platform::MC_VCP_CODE_TYPE type{};
            platform::DWORD current = 0, maximum = 0;
            // Reads can fail while the unit leaves. Only reads that succeed are checked against
            // the default probe answer.
            if (platform::GetVCPFeatureAndVCPFeatureReply(pm.hPhysicalMonitor, 0xE0, &type,
                                                          &current, &maximum)) {
                EXPECT_EQ(current, 0x0511u);
                ++answered;
            }
            // Each handle is destroyed, so the live count checked after the join must be zero.
            platform::DestroyPhysicalMonitor(pm.hPhysicalMonitor);
        }
    });
    // Twenty resets run on this thread, each with a fresh endpoint, while the reader keeps calling
    // in.
    for (int i = 0; i < 20; ++i) {
        host.ep = tava.endpoint();
        ASSERT_TRUE(host.set(0xE7, 1));
        ASSERT_TRUE(wait_back());
    }
    stop = true;
    reader.join();
    EXPECT_EQ(tava.resets(), 20u);
    EXPECT_EQ(machine->handles().live("physical_monitor"), 0u);
}

TEST_F(EmulatorUnit, BootloaderUnitAcceptsNoImageWrites) {
    TavaConfig c;
    c.running = RunningImage::Bootloader;
    Tava boot(c);
    boot.plug(machine.get());
    Host h{boot.endpoint()};
    EXPECT_EQ(h.set(0xE6, 1).error(), kRefused);
    EXPECT_EQ(h.set(0xEC, 40).error(), kRefused);
    EXPECT_EQ(h.set(0xEC, 600).error(), kRefused);
}

// Selects slot 1 and writes a working copy without committing, then resets. Afterwards no slot is
// selected, 0xEA has nothing to commit, and slot 1 still holds the empty three-byte record.
TEST_F(EmulatorUnit, ResetForgetsTheSelectedSlotAndTheWorkingCopy) {
    ASSERT_TRUE(host.set(0xE9, 1));
    ASSERT_TRUE(host.write_multi(0xE8, {4, 0xFF, 9, 0xFF}));
    ASSERT_TRUE(host.set(0xE7, 1));
    ASSERT_TRUE(wait_back());
    EXPECT_FALSE(tava.selected_slot());
    EXPECT_EQ(host.set(0xEA, 0).error(), kRefused);
    EXPECT_EQ(tava.slot_record(1), (std::vector<uint8_t>{3, 0xFF, 0xFF}));
}

TEST_F(EmulatorUnit, ComesBackWithTheStagedPresentationInItsEdid) {
    auto first = edid::EDID::from_bytes(tava.edid());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->vendor_info().vendor_id, "KVR");
    EXPECT_EQ(first->vendor_info().serial, 0x00C0FFEEu);
    EXPECT_EQ(first->name(), "Tava Kelp");

    // The screen bytes are big-endian 16-bit words: 0x0190 = 400, 0x012C = 300, 0x0400 = 1024,
    // 0x0300 = 768 and 0x003C = 60.
    ASSERT_TRUE(host.write_multi(0xE4, {0x01, 0x90, 0x01, 0x2C, 0x04, 0x00, 0x03, 0x00, 0, 60}));
    // The serial 0x00003039 = 12345 and the product id 0x00001234 reappear in the EDID's vendor
    // info below.
    ASSERT_TRUE(host.write_multi(0xEB, {0x00, 0x00, 0x30, 0x39}));
    ASSERT_TRUE(
        host.write_multi(0xEF, {'T', 'a', 'v', 'a', ' ', 'D', 'i', 's', 'p', 'l', 'a', 'y'}));
    ASSERT_TRUE(host.write_multi(0xF0, {0x00, 0x00, 0x12, 0x34}));
    EXPECT_EQ(first->vendor_info().serial, 0x00C0FFEEu);

    ASSERT_TRUE(host.set(0xE2, 0x0264));  // Reattach
    // Reattach leaves at once like a reset. The unit comes back on the same image with the staged
    // values applied and the staged set emptied.
    EXPECT_FALSE(tava.monitor());
    ASSERT_TRUE(wait_back());
    EXPECT_EQ(tava.running_image(), RunningImage::Image1);
    auto now = edid::EDID::from_bytes(tava.edid());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->vendor_info(), (edid::VendorInfo{"KVR", 0x1234, 12345, 12, 2024}));
    EXPECT_EQ(now->name(), "Tava Display");
    auto timing = now->detailed_timing(0);
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->horz.video, 1024);
    EXPECT_EQ(timing->vert.img_size, 300);
    EXPECT_EQ(tava.staged(), Staged{});

    // The machine lists the monitor with that EDID and the screen's size.
    auto msetup = machine->displays().monitor(*tava.monitor());
    ASSERT_TRUE(msetup);
    // The hardware id is the vendor id followed by the product id in hex.
    EXPECT_EQ(msetup->hardware_id, "KVR1234");
    ASSERT_EQ(msetup->registry.size(), 1u);
    EXPECT_EQ(msetup->registry[0].name, "EDID");
    auto bytes = tava.edid();
    // The machine's EDID registry value holds only the first 128 bytes.
    bytes.resize(128);
    EXPECT_EQ(msetup->registry[0].data, bytes);
    // The desktop takes the staged 1024x768 screen at 60Hz.
    EXPECT_EQ(msetup->desktop.right - msetup->desktop.left, 1024);
    EXPECT_EQ(msetup->desktop.bottom - msetup->desktop.top, 768);
    EXPECT_EQ(msetup->refresh_hz, 60u);
}

TEST_F(EmulatorUnit, ReturnDelayLateAndNever) {
    // Returns 10s after the reset: the unit is still gone at 9s and back at 10s.
    tava.return_after_reset(10s);
    ASSERT_TRUE(host.set(0xE7, 1));
    common::sleep_for(9s);
    EXPECT_FALSE(tava.monitor());
    common::sleep_for(1s);
    EXPECT_TRUE(tava.monitor());

    // nullopt means the unit never returns, so even after 600s no monitor is listed. The host
    // needs the current endpoint first, because the earlier return replaced it.
    tava.return_after_reset(std::nullopt);
    host.ep = tava.endpoint();
    ASSERT_TRUE(host.set(0xE7, 1));
    common::sleep_for(600s);
    EXPECT_FALSE(tava.monitor());
    EXPECT_TRUE(machine->displays().monitors().empty());
}

TEST_F(EmulatorUnit, TimeMovedByHandNeedsAPoll) {
    ASSERT_TRUE(host.set(0xE7, 1));
    // Moving the clock directly runs none of the unit's scheduled work, unlike sleep_for, so the
    // return due at 2500ms waits for poll().
    clock->advance(3s);
    EXPECT_FALSE(tava.monitor());
    tava.poll();
    EXPECT_TRUE(tava.monitor());
}

TEST(EmulatorTimeline, RunsEventsInOrderInsideSleepsAndThenStepsAside) {
    common::ScopedVirtualClock clock;
    auto virtual_clock = common::clock();
    std::vector<int> ran;
    schedule_at(common::now() + 2s, [&] { ran.push_back(2); });
    schedule_at(common::now() + 1s, [&] { ran.push_back(1); });
    // Scheduling installs another process clock for as long as events are pending.
    EXPECT_NE(common::clock(), virtual_clock);
    EXPECT_EQ(pending_events(), 2u);
    common::sleep_for(500ms);
    // At 500ms neither event is due yet.
    EXPECT_TRUE(ran.empty());
    common::sleep_for(5s);
    // Both events run during the 5s sleep in time order, though they were scheduled in reverse.
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(common::clock(), virtual_clock) << "no events left: the process clock is back";
    EXPECT_EQ(pending_events(), 0u);
}

TEST(EmulatorTimeline, EventsDieWithTheClockTheyWereScheduledOn) {
    bool ran = false;
    {
        common::ScopedVirtualClock clock;
        // This event belongs to the inner clock and is dropped with it at the end of the block, so
        // the next clock's 5s sleep does not run it.
        schedule_at(common::now() + 1s, [&] { ran = true; });
    }
    common::ScopedVirtualClock next;
    common::sleep_for(5s);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace emulator
