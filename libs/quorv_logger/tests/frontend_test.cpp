/*
 * Checks the logging macros against a LogCapture: records carry level, target, formatted text,
 * file and line; with no logger installed the arguments are never evaluated; a nested capture
 * hands records back to the outer one when it ends; and records from concurrent threads all
 * arrive.
 */
#include <gtest/gtest.h>

#include <thread>

#include "quorv_logger/capture.hpp"
#include "quorv_logger/log.hpp"

namespace {

constexpr std::string_view kLogTarget = "quorv_logger::tests";

TEST(LogFrontEnd, RecordsCarryTargetLevelFileAndLine) {
    quorv_logger::LogCapture capture;
    LOG_INFO("Firmware update progress: {:.1f}%", 5.0f);
    // Must stay right after the LOG_INFO call, since the record's line is expected to be exactly
    // the one above.
    int line = __LINE__ - 1;
    QLOG(quorv_logger::Level::Warn, "tava::device::ddc", "Command: Unknown {}", "0xa");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, quorv_logger::Level::Info);
    EXPECT_EQ(records[0].target, "quorv_logger::tests");
    EXPECT_EQ(records[0].text, "Firmware update progress: 5.0%");
    EXPECT_EQ(records[0].file, "libs/quorv_logger/tests/frontend_test.cpp");
    EXPECT_EQ(records[0].line, static_cast<uint32_t>(line));
    EXPECT_TRUE(
        capture.contains(quorv_logger::Level::Warn, "tava::device::ddc", "Command: Unknown 0xa"));
}

TEST(LogFrontEnd, NothingInstalledDropsRecordsWithoutFormatting) {
    quorv_logger::uninstall();
    bool formatted = false;
    auto side_effect = [&] {
        formatted = true;
        return 1;
    };
    // side_effect only runs if the arguments get formatted, so formatted staying false shows the
    // record was dropped first.
    LOG_ERROR("{}", side_effect());
    EXPECT_FALSE(formatted);
    EXPECT_FALSE(quorv_logger::enabled(quorv_logger::Level::Error, "x"));
}

TEST(LogFrontEnd, CaptureRestoresThePreviousLogger) {
    quorv_logger::LogCapture outer;
    {
        quorv_logger::LogCapture inner;
        LOG_DEBUG("inner");
        EXPECT_EQ(inner.texts(), std::vector<std::string>{"inner"});
    }
    LOG_DEBUG("outer");
    // The outer capture sees only "outer", because the inner capture took "inner" while it lived.
    EXPECT_EQ(outer.texts(), std::vector<std::string>{"outer"});
}

TEST(LogFrontEnd, RecordsFromManyThreadsAllArrive) {
    quorv_logger::LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i)
                LOG_TRACE("r {}", i);
        });
    }
    for (auto& t : threads)
        t.join();
    // 4 threads times 250 records each.
    EXPECT_EQ(capture.records().size(), 1000u);
}

}  // namespace
