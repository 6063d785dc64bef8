// The program's plan (Identity, FirmwareUpdate, Identity) from an opened
// unit to its last callback, on both transports, with the firmware maker's
// files in the executable's firmware folder: the update that works, and the
// ways a unit, a file or a folder can stop it. Both runners must tell the
// same story, so every case is one table for both.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e_rig.hpp"
#include "emulator/timeline.hpp"
#include "emulator/usbc.hpp"
#include "tava/device/ddc/test.hpp"
#include "tava/device/types.hpp"
#include "tava/device/usbc/test.hpp"
#include "test_support/expected.hpp"
#include "test_support/scratch_dir.hpp"

namespace e2e {
namespace {

using tava::device::DeviceCandidate;
using tava::device::ProgressCallback;
using tava::device::test::TestErrorKind;
using tava::device::test::TestMode;
using tava::device::test::TestOutcome;
using tava::device::test::TestProgress;
using tava::device::test::TestProgressCallback;
using tava::device::test::TestResult;
using test_support::unwrap;

/// Progress values, from whichever thread reports them.
struct ProgressLog {
    std::mutex mutex;
    std::vector<float> values;
    /// Called (outside the lock) when the progress reaches 100.
    std::function<void()> on_written;
    ProgressCallback callback() {
        return ProgressCallback([this](float p) {
            {
                std::lock_guard g(mutex);
                values.push_back(p);
            }
            if (p == 100.0F && on_written) {
                on_written();
            }
        });
    }
    float last() {
        std::lock_guard g(mutex);
        return values.empty() ? -1.0F : values.back();
    }
};

/// Unplugs `unit` now and plugs it in again (with `plug`) `away` later, in
/// virtual time; nothing happens to a unit gone by then.
template <typename Unit, typename Plug>
void unplug_until(const std::weak_ptr<Unit>& unit, common::Clock::duration away, Plug plug) {
    if (auto u = unit.lock()) {
        u->unplug();
    }
    emulator::schedule_at(common::now() + away, [unit, plug] {
        if (auto u = unit.lock()) {
            plug(*u);
        }
    });
}

/// One emulated unit of one transport, with what the flows need of it.
class UnitRig {
public:
    virtual ~UnitRig() = default;
    /// Opens the unit and runs the plan of `mode` on it.
    virtual void run(TestMode mode, const TestProgressCallback& callback) = 0;
    /// Puts a maker's file of the unit's kind holding `version` into `dir`,
    /// named by that version or, where `named` gives one, by that version
    /// text ("1_5_0_8"); `bad`: one the unit cannot boot.
    void put_firmware(const std::filesystem::path& dir, tava_fwmaker::Version version, bool bad,
                      std::string_view named = {}) {
        const std::vector<uint8_t> bytes = firmware_bytes(version, bad);
        ASSERT_FALSE(bytes.empty());
        const std::string name =
            named.empty() ? tava_fwmaker::file_name(kind(), version)
                          : fmt::format("tava-{}-{}.fw", tava_fwmaker::kind_text(kind()), named);
        test_support::write_bytes(dir / name, bytes);
    }
    /// The unit refuses a write in the middle of the firmware.
    virtual void refuse_firmware_write() = 0;
    virtual void never_return_after_reset() = 0;
    /// The unit comes back from its reset on `image`, whatever was written.
    virtual void boot_after_reset(emulator::RunningImage image) = 0;
    /// Plugs in a second unit that shares the unit's serial (EDID or HID),
    /// with another Tava id (or, `same_tava_id`, the unit's own), running
    /// `image`; the plan still runs on the first. `back_after_unit`: the
    /// twin is unplugged when the unit's firmware is written and plugged in
    /// again 200 ms after the unit is back from its reset, so that from then
    /// on it is listed after the unit.
    virtual void add_twin(emulator::RunningImage image, bool back_after_unit,
                          bool same_tava_id = false) = 0;
    /// The second unit's image and its resets.
    virtual emulator::RunningImage twin_image() const = 0;
    virtual size_t twin_resets() const = 0;
    virtual emulator::RunningImage running_image() const = 0;
    virtual emulator::Version running_version() const = 0;
    virtual size_t resets() const = 0;
    /// The version text of the unit as it starts.
    virtual std::string first_version_text() const = 0;
    /// The version text of the older firmware in the unit's image 2 as it
    /// starts.
    virtual std::string second_image_version_text() const = 0;
    /// The Identity's line for the unit as it starts, once it runs neither
    /// image: a DDC unit names image 1's version, a USB-C unit has none.
    virtual std::string identity_off_image() const = 0;
    virtual std::string_view target() const = 0;

    ProgressLog progress;

private:
    virtual tava_fwmaker::Kind kind() const = 0;
    /// The bytes of a maker's file holding `version`.
    virtual std::vector<uint8_t> firmware_bytes(tava_fwmaker::Version version, bool bad) const = 0;
};

/// The version text of `v` as the unit's identity gives it.
std::string version_text(const emulator::Version& v) {
    return tava::device::FirmwareVersion{v.major, v.minor, v.revision, v.build, v.git_sha1}
        .to_string();
}

class DdcRig : public UnitRig {
public:
    /// `second_image`: what the unit's image 2 holds, where not the older
    /// firmware it holds by default.
    DdcRig(std::shared_ptr<platform::sim::Machine> machine,
           std::optional<emulator::Version> second_image)
        : machine_(std::move(machine)), unit_(unit_holding(second_image)) {
        second_image_ = unit_.fw_version(1);
        unit_.plug(machine_);
    }
    void run(TestMode mode, const TestProgressCallback& callback) override {
        auto device = unwrap(tava::device::ddc::DdcDevice::open(
                                 DeviceCandidate::Monitor{progress.callback(), kSerial, kSerial}),
                             "open the DDC unit");
        tava::device::ddc::test::run_tests(std::move(device), mode, callback);
    }
    void refuse_firmware_write() override { unit_.refuse_write(0xE5, 100); }
    void never_return_after_reset() override { unit_.return_after_reset(std::nullopt); }
    void boot_after_reset(emulator::RunningImage image) override { unit_.boot_after_reset(image); }
    void add_twin(emulator::RunningImage image, bool back_after_unit, bool same_tava_id) override {
        auto config = hdmi_unit();
        if (!same_tava_id) {
            config.tava_id = 0x7777;
        }
        config.running = image;
        config.monitor.desktop = {3840, 0, 5760, 1080};
        twin_ = std::make_shared<emulator::Tava>(config);
        twin_->plug(machine_);
        // Of two monitors with one serial the later one is opened: the unit
        // is plugged in again after the twin.
        unit_.plug(machine_);
        if (back_after_unit) {
            // The unit is reset 1 s after its firmware is written and is
            // away 2.5 s.
            progress.on_written = [twin = std::weak_ptr(twin_), machine = machine_] {
                unplug_until(twin, 1s + 2700ms, [machine](emulator::Tava& t) { t.plug(machine); });
            };
        }
    }
    emulator::RunningImage twin_image() const override { return twin_->running_image(); }
    size_t twin_resets() const override { return twin_->resets(); }
    emulator::RunningImage running_image() const override { return unit_.running_image(); }
    emulator::Version running_version() const override {
        return unit_.fw_version(unit_.running_image() == emulator::RunningImage::Image2 ? 1 : 0);
    }
    size_t resets() const override { return unit_.resets(); }
    std::string first_version_text() const override { return "1.4.1 (100) 1a2b3c4d"; }
    std::string second_image_version_text() const override { return version_text(second_image_); }
    std::string identity_off_image() const override {
        return "Success: Firmware " + first_version_text();
    }
    std::string_view target() const override { return "tava::device::ddc::test"; }

private:
    static emulator::TavaConfig unit_holding(std::optional<emulator::Version> second_image) {
        auto config = hdmi_unit();
        if (second_image) {
            config.fw_version[1] = *second_image;
        }
        return config;
    }
    tava_fwmaker::Kind kind() const override { return tava_fwmaker::Kind::Hdmi; }
    std::vector<uint8_t> firmware_bytes(tava_fwmaker::Version version, bool bad) const override {
        // A bad file is a container under another key: every page reaches
        // the unit, and decrypted with the unit's key the image does not
        // check out.
        tava::firmware::AesKey key = tava_fwmaker::kTestKey;
        if (bad) {
            key[0] ^= 0x5A;
        }
        tava_fwmaker::ImageSetOptions options;
        options.version = version;
        return tava_fwmaker::make_container(options, key).value_or(std::vector<uint8_t>{});
    }

    std::shared_ptr<platform::sim::Machine> machine_;
    emulator::Tava unit_;
    emulator::Version second_image_;
    std::shared_ptr<emulator::Tava> twin_;
};

class UsbcRig : public UnitRig {
public:
    /// `second_image`: as for the DDC unit.
    explicit UsbcRig(std::optional<emulator::Version> second_image)
        : unit_(unit_holding(second_image)) {
        second_image_ = unit_.fw_version(1);
        unit_.plug();
    }
    void run(TestMode mode, const TestProgressCallback& callback) override {
        auto list = tava::device::usbc::enumerate_usbc_devices();
        ASSERT_EQ(list.size(), twin_ ? 2u : 1u);
        auto candidate = *list[0].as_hid();
        for (const auto& c : list) {
            if (c.as_hid()->device.path == unit_.path()) {
                candidate = *c.as_hid();
            }
        }
        candidate.progress = progress.callback();
        auto device = unwrap(tava::device::usbc::UsbcDevice::open(std::move(candidate)),
                             "open the USB-C unit");
        tava::device::usbc::test::run_tests(std::move(device), mode, callback);
    }
    void refuse_firmware_write() override { unit_.fail_report(200); }
    void never_return_after_reset() override { unit_.return_after_reset(std::nullopt); }
    void boot_after_reset(emulator::RunningImage image) override { unit_.boot_after_reset(image); }
    void add_twin(emulator::RunningImage image, bool back_after_unit, bool same_tava_id) override {
        emulator::UsbcConfig config;
        if (!same_tava_id) {
            config.tava_id = 0x7777;
        }
        config.running = image;
        twin_ = std::make_shared<emulator::UsbcTava>(config);
        twin_->plug();
        if (back_after_unit) {
            // The unit is reset as soon as its firmware is written and is
            // away 2.5 s.
            progress.on_written = [twin = std::weak_ptr(twin_)] {
                unplug_until(twin, 2700ms, [](emulator::UsbcTava& t) { t.plug(); });
            };
        }
    }
    emulator::RunningImage twin_image() const override { return twin_->running_image(); }
    size_t twin_resets() const override { return twin_->resets(); }
    emulator::RunningImage running_image() const override { return unit_.running_image(); }
    emulator::Version running_version() const override {
        return unit_.fw_version(unit_.running_image() == emulator::RunningImage::Image2 ? 1 : 0);
    }
    size_t resets() const override { return unit_.resets(); }
    std::string first_version_text() const override { return "1.4.1 (100) 0"; }
    std::string second_image_version_text() const override { return version_text(second_image_); }
    std::string identity_off_image() const override { return "Failure(DeviceError): "; }
    std::string_view target() const override { return "tava::device::usbc::test"; }

private:
    static emulator::UsbcConfig unit_holding(std::optional<emulator::Version> second_image) {
        emulator::UsbcConfig config;
        if (second_image) {
            config.fw_version[1] = *second_image;
        }
        return config;
    }
    tava_fwmaker::Kind kind() const override { return tava_fwmaker::Kind::Usbc; }
    std::vector<uint8_t> firmware_bytes(tava_fwmaker::Version version, bool bad) const override {
        auto image = tava_fwmaker::make_usbc_image({version});
        if (bad) {  // one byte of image 2's area changed after its meta row was made
            image[600 * tava_fwmaker::kUsbcRowSize] ^= 0x01;
        }
        return image;
    }

    emulator::UsbcTava unit_;
    emulator::Version second_image_;
    std::shared_ptr<emulator::UsbcTava> twin_;
};

enum class Transport { Ddc, Usbc };

class UpdatePlan : public Flow, public ::testing::WithParamInterface<Transport> {
protected:
    void SetUp() override {
        if (GetParam() == Transport::Ddc) {
            rig = std::make_unique<DdcRig>(machine.get(), second_image);
        } else {
            rig = std::make_unique<UsbcRig>(second_image);
        }
    }
    std::filesystem::path firmware_dir() const {
        return machine->folders().executable_path().parent_path() / "resources" / "firmware";
    }
    /// A table's next row starts with a fresh unit (whose image 2 holds
    /// `image2`, where given), no firmware file and nothing recorded.
    void start_afresh(std::optional<emulator::Version> image2 = std::nullopt) {
        std::filesystem::remove_all(firmware_dir());
        rig.reset();
        second_image = image2;
        SetUp();
        records.clear();
        logs.clear();
    }
    /// Runs plan 5; the records it reported, as lines.
    std::vector<std::string> run() {
        const auto start = clock->now();
        rig->run(TestMode::Mode5, [&](TestProgress p) { records.push_back(std::move(p)); });
        run_time = clock->now() - start;
        std::vector<std::string> lines;
        for (const auto& r : records) {
            lines.push_back(progress_line(r));
        }
        return lines;
    }
    /// The update test's final result.
    const TestResult& update_result() const { return *records.at(3).state.result(); }
    std::vector<std::string> plan(const std::string& identity, const std::string& update,
                                  const std::string& second_identity) const {
        return {"start 0 Identity",        "final 0 Success: Firmware " + identity,
                "start 1 Firmware Update", "final 1 " + update,
                "start 2 Identity",        "final 2 " + second_identity};
    }
    std::string fatal_line() const {
        for (const auto& r : logs.records()) {
            if (r.level == Level::Error && r.target == rig->target() &&
                r.text.starts_with("Test failure, can't continue testing: ")) {
                return r.text;
            }
        }
        return {};
    }

    std::optional<emulator::Version> second_image;
    std::unique_ptr<UnitRig> rig;
    std::vector<TestProgress> records;
    common::Clock::duration run_time{};
};

INSTANTIATE_TEST_SUITE_P(BothTransports, UpdatePlan,
                         ::testing::Values(Transport::Ddc, Transport::Usbc), [](const auto& info) {
                             return info.param == Transport::Ddc ? "Ddc" : "Usbc";
                         });

constexpr std::string_view kSkippedLine = "Skipped: Skipped due to previous failure";

TEST_P(UpdatePlan, TheUnitRunsTheNewFirmwareAfterTheUpdate) {
    // The unit runs the image written, and says so as far as its identity
    // carries a version: a USB-C unit's holds major and minor in four bits,
    // the build in sixteen. An HDMI or mDP file holds its own version,
    // whatever its name gives; a USB-C flash image holds none that the
    // program reads, so there the name is what the unit must run.
    struct Case {
        const char* name;
        tava_fwmaker::Version held;  // the version the file's image holds
        const char* named;           // the name's version text; none: `held`
        const char* ddc_running;     // the second Identity's version; none: no such row
        const char* usbc_running;
    };
    const Case cases[] = {
        {"a file named by the version it holds",
         {1, 5, 0, 7},
         nullptr,
         "1.5.0 (7) 0",
         "1.5.0 (7) 0"},
        {"a file whose name gives no build", {1, 5, 0, 7}, "1_5_0", "1.5.0 (7) 0", "1.5.0 (7) 0"},
        {"a file whose name gives another build than its image holds",
         {1, 5, 0, 7},
         "1_5_0_8",
         "1.5.0 (7) 0",
         nullptr},
        {"a build beyond sixteen bits",
         {1, 5, 0, 70000},
         nullptr,
         "1.5.0 (70000) 0",
         "1.5.0 (4464) 0"},
        {"a minor beyond four bits", {1, 18, 0, 7}, nullptr, "1.18.0 (7) 0", "1.2.0 (7) 0"},
    };
    for (const auto& c : cases) {
        const char* running = GetParam() == Transport::Ddc ? c.ddc_running : c.usbc_running;
        if (running == nullptr) {
            continue;
        }
        SCOPED_TRACE(c.name);
        start_afresh();
        rig->put_firmware(firmware_dir(), c.held, false, c.named ? c.named : "");
        rig->put_firmware(firmware_dir(), {1, 2, 0, 0}, false);

        EXPECT_EQ(run(), plan(rig->first_version_text(), "Success: Firmware update success",
                              std::string("Success: Firmware ") + running));
        EXPECT_EQ(rig->running_image(), emulator::RunningImage::Image2);
        EXPECT_EQ(rig->running_version(), (emulator::Version{c.held.major, c.held.minor,
                                                             c.held.revision, c.held.build, 0}));
        EXPECT_EQ(rig->resets(), 1u);
        EXPECT_EQ(rig->progress.last(), 100.0F);
        // The update's time includes the write and the unit's 2.5 s away.
        EXPECT_GE(update_result().duration, 2500ms);
        EXPECT_LE(update_result().duration, run_time);
        EXPECT_EQ(fatal_line(), "");
    }
}

TEST_P(UpdatePlan, AnUpdateTheUnitDidNotTakeFailsAndThePlanGoesOn) {
    // Only a unit that comes back on the other application image, running
    // the version of the file written, took the update; in every other case
    // it keeps the unit for the plan's next test.
    enum class Running { Before, SecondImage, Written, Invalid, Bootloader };
    struct Case {
        const char* name;
        void (*arrange)(UnitRig&, const std::filesystem::path&);
        emulator::RunningImage image;                  // the unit's image afterwards
        Running running;                               // what the verdict names
        Ms at_least = 2500ms;                          // the update's time: the unit is away 2.5 s
        std::optional<Transport> only = std::nullopt;  // a row of one transport
        std::optional<emulator::Version> image2_holds =
            std::nullopt;  // where not the older firmware
    };
    const Case cases[] = {
        {"an image the unit cannot boot",
         [](UnitRig& rig, const std::filesystem::path& dir) {
             rig.put_firmware(dir, {1, 5, 0, 7}, true);
         },
         emulator::RunningImage::Image1, Running::Before},
        {"back in its bootloader",
         [](UnitRig& rig, const std::filesystem::path& dir) {
             rig.put_firmware(dir, {1, 5, 0, 7}, false);
             rig.boot_after_reset(emulator::RunningImage::Bootloader);
         },
         emulator::RunningImage::Bootloader, Running::Bootloader},
        {"back on an invalid image",
         [](UnitRig& rig, const std::filesystem::path& dir) {
             rig.put_firmware(dir, {1, 5, 0, 7}, false);
             rig.boot_after_reset(emulator::RunningImage::Invalid);
         },
         emulator::RunningImage::Invalid, Running::Invalid},
        // The file did not take, and the unit fell back on its other image,
        // which holds older firmware: a downgrade, not an update.
        {"back on its other image, which holds older firmware",
         [](UnitRig& rig, const std::filesystem::path& dir) {
             rig.put_firmware(dir, {1, 5, 0, 7}, false);
             rig.boot_after_reset(emulator::RunningImage::Image2);
         },
         emulator::RunningImage::Image2, Running::SecondImage},
        // A unit that nothing tells apart from the updated one (its serial
        // and its Tava id) answers while the updated unit is away.
        {"another unit with its serial and its Tava id, on its other image",
         [](UnitRig& rig, const std::filesystem::path& dir) {
             rig.add_twin(emulator::RunningImage::Image2, /*back_after_unit=*/false,
                          /*same_tava_id=*/true);
             rig.put_firmware(dir, {1, 5, 0, 7}, false);
         },
         emulator::RunningImage::Image2, Running::SecondImage, 1s},  // the other unit at once
        // The file did not take, and the unit fell back on its other image,
        // which holds an older build of the release the file's name gives.
        // An HDMI file holds its build, whatever its name leaves out; a
        // USB-C flash image holds none that the program reads, so there the
        // name is all that tells.
        {"a name without a build, back on its other image, an older build of that release",
         [](UnitRig& rig, const std::filesystem::path& dir) {
             rig.put_firmware(dir, {1, 5, 0, 7}, false, "1_5_0");
             rig.boot_after_reset(emulator::RunningImage::Image2);
         },
         emulator::RunningImage::Image2, Running::SecondImage, 2500ms, Transport::Ddc,
         emulator::Version{1, 5, 0, 3, 0x0badcafe}},
        // The unit took the file, but on USB-C the name is all the program
        // has of the version it holds.
        {"a name that gives another build than the USB-C image holds",
         [](UnitRig& rig, const std::filesystem::path& dir) {
             rig.put_firmware(dir, {1, 5, 0, 7}, false, "1_5_0_8");
         },
         emulator::RunningImage::Image2, Running::Written, 2500ms, Transport::Usbc},
    };
    for (const auto& c : cases) {
        if (c.only && *c.only != GetParam()) {
            continue;
        }
        SCOPED_TRACE(c.name);
        start_afresh(c.image2_holds);
        c.arrange(*rig, firmware_dir());

        const std::string before = rig->first_version_text();
        std::string running;
        std::string second_identity;
        switch (c.running) {
            case Running::Before:
                running = before;
                second_identity = "Success: Firmware " + before;
                break;
            case Running::SecondImage:
                running = rig->second_image_version_text();
                second_identity = "Success: Firmware " + running;
                break;
            case Running::Written:
                running = "1.5.0 (7) 0";
                second_identity = "Success: Firmware " + running;
                break;
            case Running::Invalid:
                running = "Invalid";
                second_identity = rig->identity_off_image();
                break;
            case Running::Bootloader:
                running = "Bootloader";
                second_identity = rig->identity_off_image();
                break;
        }
        EXPECT_EQ(run(),
                  plan(before,
                       "Failure(InvalidFirmware): Firmware update not applied: running " + running,
                       second_identity));
        EXPECT_EQ(rig->running_image(), c.image);
        EXPECT_EQ(rig->resets(), 1u);
        EXPECT_GE(update_result().duration, c.at_least);
        EXPECT_EQ(fatal_line(), "") << "not a failure that ends the plan";
    }
}

TEST_P(UpdatePlan, TheUnitFoundAgainAfterItsResetIsTheOneUpdatedNotAnotherWithItsSerial) {
    // While the updated unit is away the other one answers to its serial;
    // its image must not make the verdict. Once the unit is back it is
    // found whatever the order in which the two are listed.
    struct Case {
        const char* name;
        emulator::RunningImage twin;
        bool back_after_unit;
    };
    const Case cases[] = {
        {"the other unit on image 1", emulator::RunningImage::Image1, false},
        {"the other unit on image 2", emulator::RunningImage::Image2, false},
        {"the other unit listed after the unit once it is back", emulator::RunningImage::Image1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh();
        rig->add_twin(c.twin, c.back_after_unit);
        rig->put_firmware(firmware_dir(), {1, 5, 0, 7}, false);

        EXPECT_EQ(run(), plan(rig->first_version_text(), "Success: Firmware update success",
                              "Success: Firmware 1.5.0 (7) 0"));
        EXPECT_EQ(rig->running_image(), emulator::RunningImage::Image2);
        EXPECT_EQ(rig->twin_image(), c.twin);
        EXPECT_EQ(rig->twin_resets(), 0u);
        EXPECT_GE(update_result().duration, 2500ms) << "found only once it was back";
        EXPECT_EQ(fatal_line(), "");
    }
}

TEST_P(UpdatePlan, FailuresThatEndThePlan) {
    struct Case {
        const char* name;
        void (*arrange)(UnitRig&, const std::filesystem::path&);
        std::string update_line;
        std::string display_prefix;  // of the error in the fatal line
        Ms at_least;
        size_t resets;
        emulator::RunningImage image;  // the unit's image afterwards
    };
    const Case cases[] = {
        {"no firmware file", [](UnitRig&, const std::filesystem::path&) {},
         "Failure(MissingSupportFile): FW file not found: No firmware found",
         "Support file missing Details: FW file not found: No firmware found Duration: ", 0ms, 0,
         emulator::RunningImage::Image1},
        {"a refused write",
         [](UnitRig& rig, const std::filesystem::path& dir) {
             rig.put_firmware(dir, {1, 5, 0, 7}, false);
             rig.refuse_firmware_write();
         },
         "Failure(DeviceError): Update failed", "Device error: ", 0ms, 0,
         emulator::RunningImage::Image1},
        {"a reset that never comes back",
         [](UnitRig& rig, const std::filesystem::path& dir) {
             rig.put_firmware(dir, {1, 5, 0, 7}, false);
             rig.never_return_after_reset();
         },
         "Failure(DeviceError): Failed to SW reset", "Device error: ", 30s, 1,
         emulator::RunningImage::Image2},  // booted the new image, but never came back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh();
        c.arrange(*rig, firmware_dir());

        EXPECT_EQ(run(), plan(rig->first_version_text(), c.update_line, std::string(kSkippedLine)));
        const TestResult& update = update_result();
        EXPECT_GE(update.duration, c.at_least);
        EXPECT_EQ(update.duration, update.result.error()->duration);
        EXPECT_TRUE(
            fatal_line().starts_with("Test failure, can't continue testing: " + c.display_prefix))
            << fatal_line();
        EXPECT_TRUE(fatal_line().ends_with(" Details: " + update.result_details + " Duration: " +
                                           std::to_string(update.duration / 1ms) + "ms"))
            << fatal_line();
        EXPECT_EQ(rig->running_image(), c.image);
        EXPECT_EQ(rig->resets(), c.resets);
        const auto& skipped = *records.at(5).state.result();
        EXPECT_EQ(skipped.duration, 0ns);
        EXPECT_EQ(skipped.info.number, 2);
    }
}

}  // namespace
}  // namespace e2e
