// The level filter, the two line formats, the palette and the default
// application name.

#include <gtest/gtest.h>

#include "log_test_util.hpp"
#include "quorv_logger/app_logger.hpp"

namespace {

using quorv_logger::Level;
using quorv_logger::LevelFilter;
using quorv_logger::LevelRules;
using quorv_logger::Record;
using quorv_logger::testing::local_time;

// Default Warn with more verbose entries for a few modules.
LevelRules program_levels() {
    LevelRules levels;
    levels.default_level = LevelFilter::Warn;
    levels.modules = {{"tava", LevelFilter::Debug},
                      {"tava_setup", LevelFilter::Debug},
                      {"quorv_monitor", LevelFilter::Info},
                      {"tava_test_gui", LevelFilter::Debug}};
    return levels;
}

TEST(LevelRules, ProgramLevelsByTarget) {
    struct Case {
        std::string_view target;
        Level level;
        bool passes;
    };
    // An entry covers its own name and targets below it after "::"; a target that merely starts
    // with the same letters gets the default, and "" gets the default too.
    const Case cases[] = {
        {"tava", Level::Debug, true},
        {"tava::device::ddc", Level::Debug, true},
        {"tava::device::ddc", Level::Trace, false},
        {"tava_test_gui::tava_manager::device", Level::Debug, true},
        {"tava_test_gui", Level::Trace, false},
        {"tava_setup", Level::Debug, true},
        // "tava" covers neither "tava_genuine" nor "tavax": they get the default.
        {"tava_genuine::brume", Level::Info, false},
        {"tava_genuine::brume", Level::Warn, true},
        {"tavax", Level::Debug, false},
        {"quorv_monitor::listener", Level::Info, true},
        {"quorv_monitor::listener", Level::Debug, false},
        // The logger's own INFO lines are below the default.
        {"quorv_logger", Level::Info, false},
        {"quorv_logger", Level::Warn, true},
        {"edid", Level::Error, true},
        {"", Level::Warn, true},
        {"", Level::Info, false},
    };
    auto levels = program_levels();
    for (const auto& c : cases) {
        EXPECT_EQ(levels.enabled(c.level, c.target), c.passes)
            << c.target << " at " << quorv_logger::level_text(c.level);
    }
    // The maximum is the most verbose of the default and all the entries, here Debug.
    EXPECT_EQ(levels.max_level(), LevelFilter::Debug);
}

TEST(LevelRules, MostSpecificEntryWins) {
    LevelRules levels;
    levels.default_level = LevelFilter::Info;
    levels.modules = {{"tava", LevelFilter::Trace},
                      {"tava::device", LevelFilter::Off},
                      {"tava::device::ddc", LevelFilter::Error}};
    struct Case {
        std::string_view target;
        LevelFilter level;
    };
    // The longest matching entry wins: "tava::device::ddcx" is not below "tava::device::ddc", so
    // it gets Off from "tava::device", and "tava::device_x" gets Trace from "tava".
    const Case cases[] = {
        {"tava", LevelFilter::Trace},
        {"tava::firmware", LevelFilter::Trace},
        {"tava::device", LevelFilter::Off},
        {"tava::device::usbc", LevelFilter::Off},
        {"tava::device::ddc", LevelFilter::Error},
        {"tava::device::ddc::vcp", LevelFilter::Error},
        {"tava::device_x", LevelFilter::Trace},
        {"tava::device::ddcx", LevelFilter::Off},
        {"other", LevelFilter::Info},
        // A target that only starts with the module's text is not below it.
        {"tava:", LevelFilter::Info},
        {"tava:device", LevelFilter::Info},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(levels.level_for(c.target), c.level) << c.target;
    }
    // Off blocks even Error.
    EXPECT_FALSE(levels.enabled(Level::Error, "tava::device::usbc"));
    EXPECT_TRUE(levels.enabled(Level::Error, "tava::device::ddc"));
    EXPECT_FALSE(levels.enabled(Level::Warn, "tava::device::ddc"));
}

TEST(LevelRules, MaxLevelCoversEveryEntry) {
    LevelRules off{LevelFilter::Off, {}};
    EXPECT_EQ(off.max_level(), LevelFilter::Off);
    EXPECT_FALSE(off.enabled(Level::Error, "x"));
    LevelRules levels{LevelFilter::Warn, {{"a::b", LevelFilter::Trace}}};
    // One Trace entry raises the maximum above the Warn default.
    EXPECT_EQ(levels.max_level(), LevelFilter::Trace);
}

TEST(LineFormats, FileAndConsoleLines) {
    // The 42 ms appear only on the console line as .042; the file line stops at seconds.
    auto at = local_time(2021, 10, 8, 14, 3, 55) + std::chrono::milliseconds(42);
    struct Case {
        Record record;
        std::string file_line;
        std::string console_line;
    };
    // The cases show that an absent file prints "<unnamed>" and an absent line prints 0; the
    // message is copied as it is, with "{}" not treated as a format and the newline not escaped;
    // and the largest uint32_t value is printed in full.
    const Case cases[] = {
        {{Level::Info, "tava_test_gui::tava_manager::device", "src/tava_manager/device.rs", 88,
          "Device available"},
         "[2021-10-08][14:03:55][tava_test_gui::tava_manager::device][INFO] "
         "src/tava_manager/device.rs:88: Device available",
         "[14:03:55.042][tava_test_gui::tava_manager::device][\x1b[38;5;2mINFO\x1b[0m] "
         "src/tava_manager/device.rs:88: Device available"},
        {{Level::Error, "edid", std::nullopt, std::nullopt, "no file"},
         "[2021-10-08][14:03:55][edid][ERROR] <unnamed>:0: no file",
         "[14:03:55.042][edid][\x1b[38;5;1mERROR\x1b[0m] <unnamed>:0: no file"},
        {{Level::Warn, "a", "f.cpp", std::nullopt, ""},
         "[2021-10-08][14:03:55][a][WARN] f.cpp:0: ",
         "[14:03:55.042][a][\x1b[38;5;208mWARN\x1b[0m] f.cpp:0: "},
        {{Level::Debug, "a::b", std::nullopt, 7, "x {} y"},
         "[2021-10-08][14:03:55][a::b][DEBUG] <unnamed>:7: x {} y",
         "[14:03:55.042][a::b][\x1b[38;5;5mDEBUG\x1b[0m] <unnamed>:7: x {} y"},
        {{Level::Trace, "t", "g.cpp", 4294967295u, "multi\nline"},
         "[2021-10-08][14:03:55][t][TRACE] g.cpp:4294967295: multi\nline",
         "[14:03:55.042][t][\x1b[38;5;6mTRACE\x1b[0m] g.cpp:4294967295: multi\nline"},
    };
    for (const auto& c : cases) {
        std::string file;
        quorv_logger::file_log_format(file, at, c.record);
        EXPECT_EQ(file, c.file_line);
        std::string console;
        quorv_logger::console_log_format(console, at, c.record);
        EXPECT_EQ(console, c.console_line);
    }
}

TEST(LineFormats, AppendToTheOutputAndPadTheTime) {
    auto at = local_time(2022, 1, 2, 3, 4, 5) + std::chrono::milliseconds(7);
    // Both formats append to what is already in the string rather than replacing it.
    std::string out = "before|";
    Record r{Level::Info, "t", "f", 1, "m"};
    quorv_logger::file_log_format(out, at, r);
    EXPECT_EQ(out, "before|[2022-01-02][03:04:05][t][INFO] f:1: m");
    out.clear();
    auto palette = quorv_logger::Palette::parse("9;10;11;12;13");
    ASSERT_TRUE(palette);
    // 7.999 ms still shows as 007, so parts below a millisecond are dropped, not rounded; the
    // palette's third number, 11, colours INFO.
    quorv_logger::console_log_format(out, at + std::chrono::microseconds(999), r, *palette);
    EXPECT_EQ(out, "[03:04:05.007][t][\x1b[38;5;11mINFO\x1b[0m] f:1: m");
}

TEST(Palette, ParsesFiveColourNumbers) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    // Valid text is exactly five numbers from 0 to 255 joined by ';', with no spaces, empty fields
    // or trailing separator.
    const Case cases[] = {
        {"1;208;2;5;6", true},   {"0;0;0;0;255", true},
        {"1;208;2;5", false},    {"1;208;2;5;6;7", false},
        {"1;256;2;5;6", false},  {"1;x;2;5;6", false},
        {"1;;2;5;6", false},     {"", false},
        {"1;208;2;5;6;", false}, {" 1;2;3;4;5", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quorv_logger::Palette::parse(c.text).has_value(), c.valid) << c.text;
    }
    quorv_logger::Palette def;
    // The default palette's numbers follow the order Error, Warn, Info, Debug, Trace, the same
    // order parse reads them in.
    EXPECT_EQ(def.colour(Level::Error), 1);
    EXPECT_EQ(def.colour(Level::Warn), 208);
    EXPECT_EQ(def.colour(Level::Info), 2);
    EXPECT_EQ(def.colour(Level::Debug), 5);
    EXPECT_EQ(def.colour(Level::Trace), 6);
    EXPECT_EQ(def.start(Level::Warn), "\x1b[38;5;208m");
}

TEST(DefaultAppName, FromTheExecutableOrFallback) {
    struct Case {
        std::optional<std::filesystem::path> executable;
        std::string name;
    };
    // The name is the file name with only its last extension removed; no executable, an empty file
    // name and the last case's non-ASCII name all give "QuorvApp".
    const Case cases[] = {
        {std::nullopt, "QuorvApp"},
        {std::filesystem::path("/opt/app/tava-updater.exe"), "tava-updater"},
        {std::filesystem::path("tool"), "tool"},
        {std::filesystem::path("/opt/app/my.tool.exe"), "my.tool"},
        {std::filesystem::path("/opt/app/"), "QuorvApp"},
        {std::filesystem::path("/opt/app/\xff\xfe.exe"), "QuorvApp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quorv_logger::default_app_name(c.executable), c.name)
            << (c.executable ? c.executable->string() : "none");
    }
}

}  // namespace
