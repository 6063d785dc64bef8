// The diagnostics job's body: the archive is written for this program's
// identity (its own folder, its own file name), and `done` is called once
// whether or not the archive could be written.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sim/machine.hpp"
#include "tava_test_gui/diagnostics.hpp"
#include "test_support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(DiagnosticReport, WritesTheProgramsArchiveAndSaysWhenDone) {
    struct Case {
        const char* what;
        bool data_folder_blocked;
    };
    for (const Case c : {Case{"written", false}, Case{"a file in the way", true}}) {
        SCOPED_TRACE(c.what);
        platform::sim::ScopedMachine machine;
        const fs::path program =
            *machine->folders().known_folder(platform::sim::KnownFolder::LocalAppData) /
            "quorvane" / "tava-updater";
        fs::create_directories(program);
        if (c.data_folder_blocked) {
            test_support::write_text(program / "data", "a file in the way");
        }
        int done = 0;
        tava_test_gui::ReportResult result =
            tava_test_gui::write_diagnostic_report([&done] { ++done; });
        EXPECT_EQ(done, 1);
        if (c.data_folder_blocked) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().name(), "IO");
            continue;
        }
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_TRUE(fs::is_regular_file(*result));
        EXPECT_EQ(result->parent_path().parent_path(), program / "data" / "reports");
        EXPECT_TRUE(result->filename().string().starts_with("tava-updater_")) << result->filename();
        EXPECT_EQ(result->extension(), ".zip");
    }
}

}  // namespace
