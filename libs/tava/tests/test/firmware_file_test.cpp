// Choosing the firmware file: the two folders of the simulated machine, the
// file names that count, the order among versions and among equal ones,
// and every log line on the way.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/debug.hpp"
#include "common/utf.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_logger/capture.hpp"
#include "tava/device/test/firmware_file.hpp"
#include "tava_fwmaker/maker.hpp"

namespace tava::device::test {
namespace {

namespace fs = std::filesystem;
using quorv_logger::Level;
using Kind = tava_fwmaker::Kind;

// Log target of every line the firmware search writes; the checks compare text and level under it.
constexpr std::string_view kTarget = "tava::device::test";

// File names never carry the git hash, so it is 0 here.
FirmwareVersion version(uint8_t major, uint8_t minor, uint8_t revision, uint32_t build) {
    return FirmwareVersion{major, minor, revision, build, 0};
}

// Each test gets a fresh simulated machine, whose folders stay empty until make() writes into
// them, and a capture of every log line.
class FirmwareSelection : public ::testing::Test {
protected:
    /// "resources/firmware" beside the executable.
    fs::path exe_dir() const {
        // Built from the simulated executable path, so changing that path moves this folder too.
        return machine->folders().executable_path().parent_path() / "resources" / "firmware";
    }
    /// "Quorvane/firmware" in the local application data.
    fs::path local_dir() const {
        // Dereferences the LocalAppData folder, so it is only usable while the machine still has
        // one.
        return *machine->folders().known_folder(platform::sim::KnownFolder::LocalAppData) /
               "Quorvane" / "firmware";
    }

    /// A firmware file made by the maker, under its own name.
    fs::path make(const fs::path& dir, Kind kind, tava_fwmaker::Version v) {
        // A failed write is recorded without stopping the test, which then gets an empty path.
        auto path = tava_fwmaker::write_firmware_file(dir, kind, v);
        EXPECT_TRUE(path) << (path ? "" : path.error().message());
        return path ? *path : fs::path();
    }
    /// A maker's HDMI file under another name.
    fs::path make_named(const fs::path& dir, const std::string& name) {
        fs::path made = make(dir / "made", Kind::Hdmi, {1, 0, 0, 0});
        fs::rename(made, dir / name);
        fs::remove(dir / "made");
        return dir / name;
    }

    platform::sim::ScopedMachine machine;
    quorv_logger::LogCapture logs;
};

TEST_F(FirmwareSelection, NewestVersionWinsComparedAsNumbers) {
    make(exe_dir(), Kind::Hdmi, {1, 2, 3, 4});
    fs::path newer = make(local_dir(), Kind::Hdmi, {1, 10, 0, 0});

    auto chosen = select_firmware_file(UnitType::Hdmi);
    ASSERT_TRUE(chosen) << chosen.error().message();
    EXPECT_EQ(*chosen, (FirmwareFile{newer, version(1, 10, 0, 0)}));

    auto found = find_firmware_files(UnitType::Hdmi);
    ASSERT_EQ(found.size(), 2u);
    // The search logs the pattern, each folder, each accepted name with its version text in
    // brackets, the sorted list and the final choice.
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget, "Searching for tava-hdmi-*.fw"));
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget, "Searching " + exe_dir().string()));
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget, "Searching " + local_dir().string()));
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget, "VALID(1_10_0_0): " + newer.string()));
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget,
                              "Found FW files: [FirmwareFile { path: \"" + newer.string() +
                                  "\", version: FirmwareVersion { major: 1, minor: 10, revision: "
                                  "0, build: 0, git_sha1: 0 } }, FirmwareFile { path: \"" +
                                  found[1].path.string() +
                                  "\", version: FirmwareVersion { major: 1, minor: 2, revision: "
                                  "3, build: 4, git_sha1: 0 } }]"));
    EXPECT_TRUE(
        logs.contains(Level::Info, kTarget, "Selected " + newer.string() + " fw file to use"));
}

TEST_F(FirmwareSelection, EqualVersionsPreferTheExecutablesFolder) {
    fs::path shipped = make(exe_dir(), Kind::Usbc, {1, 2, 3, 4});
    make(local_dir(), Kind::Usbc, {1, 2, 3, 4});
    make(local_dir(), Kind::Usbc, {1, 2, 3, 3});

    auto chosen = select_firmware_file(UnitType::Usbc);
    ASSERT_TRUE(chosen);
    // On a tie the executable's folder wins: it is searched first and equal versions keep the
    // folder order, as found[1] confirms.
    EXPECT_EQ(chosen->path, shipped);
    auto found = find_firmware_files(UnitType::Usbc);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1].path, local_dir() / "tava-usbc-1_2_3_4.fw");
    EXPECT_EQ(found[2].version, version(1, 2, 3, 3));
}

TEST_F(FirmwareSelection, WhichNamesOfAFolderCount) {
    const fs::path dir = exe_dir();
    make(dir, Kind::Hdmi, {2, 0, 0, 7});
    make(dir, Kind::Mdp, {9, 0, 0, 0});  // another kind's file
    make_named(dir, "tava-hdmi-1_2_3.fw");
    make_named(dir, "tava-hdmi-1_2_x_4.fw");
    make_named(dir, "tava-hdmi.fw");  // the unversioned copy
    make_named(dir, "tava-hdmi-3_0_0_1.bin");
    make_named(dir, "tava-hdmi-ab");
    make_named(dir, "tava-hdmi-.fw");
    make_named(dir, "Tava-hdmi-8_0_0_0.fw");
    fs::create_directories(dir / "tava-hdmi-9_9_9_9.fw");          // a folder, not a file
    make(dir / "tava-hdmi-9_9_9_9.fw", Kind::Hdmi, {9, 9, 9, 8});  // not searched: no recursion

    // Reads one folder without recursion, keeping names that start with tava-hdmi- and whose
    // version parses.
    auto found = search_firmware_dir(dir, UnitType::Hdmi);
    ASSERT_TRUE(found);
    // In file-name order.
    EXPECT_EQ(*found, (std::vector<FirmwareFile>{
                          {dir / "tava-hdmi-1_2_3.fw", version(1, 2, 3, 0)},
                          {dir / "tava-hdmi-2_0_0_7.fw", version(2, 0, 0, 7)},
                          // "3_0_0_1.": the build field does not read
                          {dir / "tava-hdmi-3_0_0_1.bin", version(3, 0, 0, 0)},
                      }));

    // Counts the Debug line written for a rejected entry.
    auto skipped = [&](const std::string& name) {
        return logs.count(Level::Debug, kTarget, "Skipping " + (dir / name).string() + " fw file");
    };
    EXPECT_EQ(skipped("tava-mdp-9_0_0_0.fw"), 1u);
    EXPECT_EQ(skipped("tava-hdmi.fw"), 1u);
    EXPECT_EQ(skipped("tava-hdmi-ab"), 1u) << "too short to hold a version";
    EXPECT_EQ(skipped("Tava-hdmi-8_0_0_0.fw"), 1u) << "the prefix is case-sensitive";
    EXPECT_EQ(skipped("tava-hdmi-9_9_9_9.fw"), 1u) << "a folder named like a firmware file";
    // 1_2_x_4 passes the name check and is logged as VALID, then dropped when its version fails to
    // parse.
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget,
                              "VALID(1_2_x_4): " + (dir / "tava-hdmi-1_2_x_4.fw").string()));
    // The .bin file's version text ends in a dot and still reads as 3.0.0 with build 0, without a
    // warning.
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget,
                              "VALID(3_0_0_1.): " + (dir / "tava-hdmi-3_0_0_1.bin").string()));
    EXPECT_EQ(logs.count(Level::Warn, kTarget, "Failed to parse version of fw file"), 2u)
        << "1_2_x_4 and the empty version text";
}

// A name that is not valid UTF-8 is logged as text, each invalid sequence
// replaced (U+FFFD), in the skipped, the valid and the selected lines.
TEST_F(FirmwareSelection, NamesThatAreNotUtf8AreLoggedWithReplacements) {
    const fs::path dir = exe_dir();
    make_named(dir, "\xff-other.fw");
    make_named(dir, "tava-hdmi-1_2_3_4\xfe.fw");
    // Logged paths join the folder and the name with a slash.
    const std::string replaced_dir = dir.string() + "/";

    // The invalid byte does not stop selection, and the file beginning with \xff lacks the prefix,
    // so it is skipped.
    auto selected = select_firmware_file(UnitType::Hdmi);
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->path, dir / "tava-hdmi-1_2_3_4\xfe.fw");
    EXPECT_EQ(selected->version, version(1, 2, 3, 0));  // "4\uFFFD" does not read as a build

    EXPECT_TRUE(logs.contains(Level::Debug, kTarget,
                              "Skipping " + replaced_dir + "\uFFFD-other.fw fw file"));
    EXPECT_TRUE(
        logs.contains(Level::Trace, kTarget,
                      "VALID(1_2_3_4\uFFFD): " + replaced_dir + "tava-hdmi-1_2_3_4\uFFFD.fw"));
    EXPECT_TRUE(
        logs.contains(Level::Info, kTarget,
                      "Selected " + replaced_dir + "tava-hdmi-1_2_3_4\uFFFD.fw fw file to use"));
    // No captured line, from any target, may contain invalid UTF-8.
    for (const auto& record : logs.records()) {
        EXPECT_TRUE(common::is_valid_utf8(record.text)) << record.text;
    }
}

// HDMI and mini DisplayPort files share the executable's folder, so only the prefix keeps them
// apart; the USB-C file shows the local folder is searched for every type.
TEST_F(FirmwareSelection, EachUnitTypeTakesOnlyItsOwnFiles) {
    fs::path hdmi = make(exe_dir(), Kind::Hdmi, {1, 0, 0, 0});
    fs::path mdp = make(exe_dir(), Kind::Mdp, {1, 0, 0, 0});
    fs::path usbc = make(local_dir(), Kind::Usbc, {1, 0, 0, 0});
    struct Case {
        UnitType type;
        fs::path file;
    } cases[] = {{UnitType::Hdmi, hdmi}, {UnitType::MiniDisplayPort, mdp}, {UnitType::Usbc, usbc}};
    // Exactly one match per type.
    for (const auto& c : cases) {
        auto found = find_firmware_files(c.type);
        ASSERT_EQ(found.size(), 1u) << to_string(c.type);
        EXPECT_EQ(found[0].path, c.file);
    }
}

TEST_F(FirmwareSelection, EqualVersionsInAFolderGoByFileNameWhateverTheListingOrder) {
    // Equal versions: "1_2_3" and "1_2_3_0.b" both read 1.2.3 build 0, and the
    // endings ".FW" and ".fw" are cut. By UTF-16 code units, '.' < '_' and
    // 'F' < 'f'.
    const std::vector<std::string> in_name_order = {"tava-hdmi-1_2_3.fw", "tava-hdmi-1_2_3_0.FW",
                                                    "tava-hdmi-1_2_3_0.bin",
                                                    "tava-hdmi-1_2_3_0.fw"};
    // Forward, reversed and mixed creation orders, each in its own subfolder so that the rounds
    // never see each other's files.
    const std::vector<std::vector<size_t>> creation_orders = {
        {0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}};
    for (size_t round = 0; round < creation_orders.size(); ++round) {
        const fs::path dir = exe_dir() / std::to_string(round);
        for (size_t i : creation_orders[round]) {
            make_named(dir, in_name_order[i]);
        }
        auto found = search_firmware_dir(dir, UnitType::Hdmi);
        ASSERT_TRUE(found);
        std::vector<std::string> names;
        for (const auto& f : *found) {
            EXPECT_EQ(f.version, version(1, 2, 3, 0));
            names.push_back(f.path.filename().string());
        }
        // Every round gives file-name order, so the result does not depend on the order in which
        // the folder lists its entries.
        EXPECT_EQ(names, in_name_order) << "round " << round;
    }
}

TEST_F(FirmwareSelection, NoFolderMeansTwoWarningsAndNoFirmware) {
    // Neither folder exists on a fresh machine.
    auto chosen = select_firmware_file(UnitType::Hdmi);
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error().kind(), common::IoErrorKind::NotFound);
    EXPECT_EQ(chosen.error().message(), "No firmware found");
    // The OS error appears in its debug form, code 2. Each folder's failure is logged and the
    // search moves on to the next folder.
    const std::string missing =
        "Os { code: 2, kind: NotFound, message: \"The system cannot find the file specified.\" }";
    // The complete, ordered list of lines: nothing else is logged along the way.
    EXPECT_EQ(logs.texts(kTarget), (std::vector<std::string>{
                                       "Searching for tava-hdmi-*.fw",
                                       "Searching " + exe_dir().string(),
                                       "Failed to find FW files alongside exe: " + missing,
                                       "Searching " + local_dir().string(),
                                       "Failed to find FW files in local data dir: " + missing,
                                       "Found FW files: []",
                                   }));
}

TEST_F(FirmwareSelection, UnknownUnitSearchesNothing) {
    make(exe_dir(), Kind::Hdmi, {1, 0, 0, 0});
    // Clears the maker's lines, so the check below shows that the unknown type logs nothing.
    logs.clear();
    auto chosen = select_firmware_file(UnitType::Unknown);
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error().kind(), common::IoErrorKind::NotFound);
    EXPECT_EQ(chosen.error().message(), "No firmware found, unknown tava unit");
    EXPECT_TRUE(logs.records().empty());

    // The single-folder search and the listing of all folders also refuse the unknown type, even
    // with a matching HDMI file present.
    auto searched = search_firmware_dir(exe_dir(), UnitType::Unknown);
    ASSERT_FALSE(searched);
    EXPECT_EQ(searched.error().message(), "No firmware found, unknown tava unit");
    EXPECT_TRUE(find_firmware_files(UnitType::Unknown).empty());
}

TEST_F(FirmwareSelection, FoldersWithoutABaseBecomeRelativePaths) {
    // With the executable path and LocalAppData both unavailable, each folder falls back to its
    // relative tail alone.
    machine->folders().set_module_file_name_error(platform::kErrorAccessDenied);
    machine->folders().set_known_folder(platform::sim::KnownFolder::LocalAppData, std::nullopt);
    EXPECT_TRUE(find_firmware_files(UnitType::Hdmi).empty());
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget,
                              "Searching " + (fs::path("resources") / "firmware").string()));
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget,
                              "Searching " + (fs::path("Quorvane") / "firmware").string()));
}

TEST_F(FirmwareSelection, AnExecutablePathLongerThanTheFirstBufferIsReadWhole) {
    // Six 100-character folder names push the executable path past 520 characters.
    fs::path deep = machine->folders().root();
    for (int i = 0; i < 6; ++i) {
        deep /= std::string(100, static_cast<char>('a' + i));
    }
    machine->folders().set_executable_path(deep / "tava_test_gui.exe");
    // Guards the premise: the test means nothing unless the path is that long.
    ASSERT_GT(machine->folders().executable_path().string().size(), 520u);
    fs::path file = make(exe_dir(), Kind::Hdmi, {1, 0, 0, 0});
    auto chosen = select_firmware_file(UnitType::Hdmi);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->path, file);
}

TEST(FirmwareFileFromEntry, AnUnreadableEntryIsLoggedAndSkipped) {
    quorv_logger::LogCapture logs;
    // An entry whose read fails with OS error 5 yields no file and one Error line. The second
    // argument is the name prefix.
    auto none =
        firmware_file_from_entry(std::unexpected(common::IoError::from_os(5)), "tava-hdmi-");
    EXPECT_FALSE(none);
    EXPECT_EQ(logs.texts(kTarget),
              std::vector<std::string>{"Error reading fw path: Os { code: 5, kind: "
                                       "PermissionDenied, message: \"Access is denied.\" }"});
    EXPECT_EQ(logs.records().at(0).level, Level::Error);
}

TEST(ExpectedVersion, OfAFileNameTheBuildCountsOnlyWhereTheNameGivesOne) {
    // What a unit runs after its update against a file known only by its
    // name, as a USB-C flash image is: the version the selection read from
    // that name, cut to what the unit's identity holds. The git hash is
    // never in a name.
    struct Case {
        const char* name;
        UnitType unit_type;
        FirmwareVersion named;  // as the selection read it
        FirmwareVersion running;
        bool runs;
    };
    // v1507 carries a git hash to show that the hash never affects the result.
    const FirmwareVersion v1507{1, 5, 0, 7, 0xC0FFEE};
    // A readable fourth field makes the build count. Three fields, or an unreadable build as in
    // 7.b, accept any build, while 1_5_0_0 spells out build 0 and so demands it. USB-C cuts major
    // and minor to 4 bits and the build to 16: 70000 becomes 4464, minor 18 becomes 2 and major 17
    // becomes 1.
    const Case cases[] = {
        {"tava-hdmi-1_5_0_7.fw", UnitType::Hdmi, version(1, 5, 0, 7), v1507, true},
        {"tava-hdmi-1_5_0_8.fw", UnitType::Hdmi, version(1, 5, 0, 8), v1507, false},
        {"tava-hdmi-1_5_1_7.fw", UnitType::Hdmi, version(1, 5, 1, 7), v1507, false},
        {"tava-hdmi-1_6_0_7.fw", UnitType::Hdmi, version(1, 6, 0, 7), v1507, false},
        {"tava-hdmi-2_5_0_7.fw", UnitType::Hdmi, version(2, 5, 0, 7), v1507, false},
        {"tava-hdmi-1_5_0_0.fw", UnitType::Hdmi, version(1, 5, 0, 0), v1507, false},
        {"tava-hdmi-1_5_0_0.fw", UnitType::Hdmi, version(1, 5, 0, 0), version(1, 5, 0, 0), true},
        {"tava-hdmi-1_5_0.fw", UnitType::Hdmi, version(1, 5, 0, 0), v1507, true},
        {"tava-usbc-1_5_0_7.bin", UnitType::Usbc, version(1, 5, 0, 0), v1507, true},  // "7.b"
        {"tava-mdp-1_5_0_7_extra.fw", UnitType::MiniDisplayPort, version(1, 5, 0, 7), v1507, true},
        {"tava-mdp-1_5_0_6_extra.fw", UnitType::MiniDisplayPort, version(1, 5, 0, 6), v1507, false},
        {"tava-usbc-1_5_0_7.fw", UnitType::Usbc, version(1, 5, 0, 7), version(1, 4, 0, 90), false},
        // A name without the unit's prefix, whose version cannot be read
        // from it again: held to the build it was selected with.
        {"renamed.fw", UnitType::Hdmi, version(1, 5, 0, 3), v1507, false},
        {"renamed.fw", UnitType::Hdmi, version(1, 5, 0, 7), v1507, true},
        // A USB-C unit says back major and minor in four bits, the build in
        // sixteen.
        {"tava-usbc-1_5_0_70000.fw", UnitType::Usbc, version(1, 5, 0, 70000),
         version(1, 5, 0, 4464), true},
        {"tava-usbc-1_5_0_70000.fw", UnitType::Usbc, version(1, 5, 0, 70000),
         version(1, 5, 0, 4465), false},
        {"tava-usbc-1_18_0_7.fw", UnitType::Usbc, version(1, 18, 0, 7), version(1, 2, 0, 7), true},
        {"tava-usbc-17_5_0_7.fw", UnitType::Usbc, version(17, 5, 0, 7), version(1, 5, 0, 7), true},
        {"tava-usbc-1_18_0_7.fw", UnitType::Usbc, version(1, 18, 0, 7), version(1, 3, 0, 7), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the file name and the version read from it count; the /fw folder plays no part.
        const FirmwareFile file{fs::path("/fw") / c.name, c.named};
        EXPECT_EQ(ExpectedVersion::of_file_name(file, c.unit_type).is_run_by(c.running), c.runs);
    }
}

TEST(ExpectedVersion, OfAnImageIsWhatTheUnitsIdentityCanSayOfIt) {
    // The version a firmware file holds (its header's revision is 16 bits
    // wide) against what the unit's identity says back: every field, cut to
    // its width there, the build always; the git hash never.
    struct Case {
        const char* name;
        std::array<uint32_t, 4> held;
        IdentityForm form;
        FirmwareVersion running;
        bool runs;
    };
    // DDC keeps the build's 32 bits but cuts the revision to 8, so 300 becomes 44. USB-C cuts the
    // build to 16 bits, so 70000 becomes 4464 and 0xFFFFFFFF becomes 0xFFFF. It cuts major and
    // minor to 4 bits, so 18 becomes 2 and 17 becomes 1. DDC does not cut the minor, so 18 against
    // 2 fails. Unlike a name's, an image's build of 0 is compared.
    const Case cases[] = {
        {"the same version", {1, 5, 0, 7}, IdentityForm::Ddc, {1, 5, 0, 7, 0xC0FFEE}, true},
        {"another build", {1, 5, 0, 7}, IdentityForm::Ddc, version(1, 5, 0, 3), false},
        {"a build of 0", {1, 5, 0, 0}, IdentityForm::Ddc, version(1, 5, 0, 7), false},
        {"another revision", {1, 5, 1, 7}, IdentityForm::Ddc, version(1, 5, 0, 7), false},
        {"another minor", {1, 6, 0, 7}, IdentityForm::Ddc, version(1, 5, 0, 7), false},
        {"another major", {2, 5, 0, 7}, IdentityForm::Ddc, version(1, 5, 0, 7), false},
        {"a 32-bit build, DDC", {1, 5, 0, 70000}, IdentityForm::Ddc, version(1, 5, 0, 70000), true},
        {"a 32-bit build cut short, DDC",
         {1, 5, 0, 70000},
         IdentityForm::Ddc,
         version(1, 5, 0, 4464),
         false},
        {"a 32-bit build, USB-C",
         {1, 5, 0, 70000},
         IdentityForm::Usbc,
         version(1, 5, 0, 4464),
         true},
        {"the highest build, USB-C",
         {1, 5, 0, 0xFFFFFFFF},
         IdentityForm::Usbc,
         version(1, 5, 0, 0xFFFF),
         true},
        {"a revision past 8 bits, DDC",
         {1, 5, 300, 7},
         IdentityForm::Ddc,
         version(1, 5, 44, 7),
         true},
        {"a minor past 4 bits, USB-C",
         {1, 18, 0, 7},
         IdentityForm::Usbc,
         version(1, 2, 0, 7),
         true},
        {"a minor past 4 bits, DDC", {1, 18, 0, 7}, IdentityForm::Ddc, version(1, 2, 0, 7), false},
        {"a major past 4 bits, USB-C",
         {17, 5, 0, 7},
         IdentityForm::Usbc,
         version(1, 5, 0, 7),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpectedVersion::of_image(c.held, c.form).is_run_by(c.running), c.runs);
    }
}

TEST(FirmwareFileDebug, PathQuotedThenVersion) {
    // The path is quoted and the version nested, the same form the Found FW files log line uses.
    FirmwareFile file{fs::path("/fw") / "tava-hdmi-1_2_3_4.fw", version(1, 2, 3, 4)};
    EXPECT_EQ(common::debug_string(file),
              "FirmwareFile { path: \"/fw/tava-hdmi-1_2_3_4.fw\", version: FirmwareVersion { "
              "major: 1, minor: 2, revision: 3, build: 4, git_sha1: 0 } }");
}

}  // namespace
}  // namespace tava::device::test
