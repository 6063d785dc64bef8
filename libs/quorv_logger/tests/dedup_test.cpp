// Suppression of repeated records: the decisions, the lines they give in the
// log file and on the console, and records from many threads at once.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <thread>

#include "common/debug.hpp"
#include "log_test_util.hpp"
#include "quorv_logger/app_logger.hpp"
#include "quorv_logger/dedup.hpp"

namespace {

// The expected lines show this text as the target of this file's LOG_* records, and the module
// entries below use it to let those records in.
constexpr std::string_view kLogTarget = "quorv_logger::tests";

using quorv_logger::DedupAction;
using quorv_logger::Level;
using quorv_logger::LevelFilter;
using quorv_logger::RecordDeduper;
using quorv_logger::testing::LoggerTest;

// File and line are optional so that the cases can tell an absent file from an empty one.
struct In {
    std::optional<std::string_view> file;
    std::optional<uint32_t> line;
    std::string_view message;
};

// With the default set-up, five copies pass and the fifth is marked as the last of the leeway;
// later copies are skipped, and the first different record carries the number of copies skipped.
TEST(RecordDeduper, DecisionsForRunsOfRecords) {
    const In a{"a.cpp", 10, "same"};
    const In b{"a.cpp", 11, "other"};
    const auto allow = DedupAction::allow();
    const auto last = DedupAction::allow_last_of_leeway();
    const auto skip = DedupAction::skip();
    struct Case {
        const char* name;
        std::vector<In> records;
        std::vector<DedupAction> actions;
    };
    // The run key is the file, line and message taken together, and only consecutive equal records
    // form a run: alternating lines never repeat, a nullopt file equals another nullopt file but
    // not "", and the first record of an empty message with no file or line still opens a new run.
    const Case cases[] = {
        {"seven identical, then a different one",
         {a, a, a, a, a, a, a, b},
         {allow, allow, allow, allow, last, skip, skip, DedupAction::allow_after_skipped(2)}},
        {"exactly five, then a different one",
         {a, a, a, a, a, b},
         {allow, allow, allow, allow, last, allow}},
        {"same message from two lines, alternating",
         {a, {"a.cpp", 12, "same"}, a, {"a.cpp", 12, "same"}, a, {"a.cpp", 12, "same"}, a},
         {allow, allow, allow, allow, allow, allow, allow}},
        {"same message from two lines, each in a run",
         {a, a, a, a, a, a, {"a.cpp", 12, "same"}},
         {allow, allow, allow, allow, last, skip, DedupAction::allow_after_skipped(1)}},
        {"same line and message from two files",
         {a, {"b.cpp", 10, "same"}, a, {"b.cpp", 10, "same"}, a, {"b.cpp", 10, "same"}},
         {allow, allow, allow, allow, allow, allow}},
        {"absent file and line equal each other",
         {{std::nullopt, std::nullopt, "m"},
          {std::nullopt, std::nullopt, "m"},
          {std::nullopt, std::nullopt, "m"},
          {std::nullopt, std::nullopt, "m"},
          {std::nullopt, std::nullopt, "m"},
          {std::nullopt, std::nullopt, "m"},
          {"f", std::nullopt, "m"}},
         {allow, allow, allow, allow, last, skip, DedupAction::allow_after_skipped(1)}},
        {"absent file differs from a present one",
         {{std::nullopt, 1, "m"},
          {"", 1, "m"},
          {std::nullopt, 1, "m"},
          {"", 1, "m"},
          {std::nullopt, 1, "m"},
          {"", 1, "m"}},
         {allow, allow, allow, allow, allow, allow}},
        {"a new run counts from the start again",
         {a, a, a, a, a, a, b, b, b, b, b, b, b, a},
         {allow, allow, allow, allow, last, skip, DedupAction::allow_after_skipped(1), allow, allow,
          allow, last, skip, skip, DedupAction::allow_after_skipped(2)}},
        {"an empty first message is a new record",
         {{std::nullopt, std::nullopt, ""},
          {std::nullopt, std::nullopt, ""},
          {std::nullopt, std::nullopt, ""},
          {std::nullopt, std::nullopt, ""},
          {std::nullopt, std::nullopt, ""}},
         {allow, allow, allow, allow, last}},
    };
    for (const auto& c : cases) {
        // Each case starts with a fresh deduper so that no run carries over from the previous
        // case.
        RecordDeduper deduper;
        std::vector<DedupAction> actions;
        for (const auto& r : c.records) {
            actions.push_back(deduper.decide(r.file, r.line, r.message));
        }
        // The actions are compared as debug strings so that a failure shows both whole sequences
        // in readable form.
        EXPECT_EQ(common::debug_string(actions), common::debug_string(c.actions)) << c.name;
    }
}

TEST(RecordDeduper, OtherLeewayAndLongRuns) {
    // With a leeway of 1, two copies pass, and the second is marked as the last.
    RecordDeduper deduper(1);
    EXPECT_EQ(deduper.decide("f", 1, "m"), DedupAction::allow());
    EXPECT_EQ(deduper.decide("f", 1, "m"), DedupAction::allow_last_of_leeway());
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(deduper.decide("f", 1, "m"), DedupAction::skip());
    }
    // 1 allowed, 1 last and 1000 skipped make 1002 decisions, and repeat_count reports 1001, the
    // copies after the first.
    EXPECT_EQ(deduper.repeat_count(), 1001u);
    // The skipped count is only the 1000 records that were dropped, and the new record resets
    // repeat_count to 0.
    EXPECT_EQ(deduper.decide("f", 2, "m"), DedupAction::allow_after_skipped(1000));
    EXPECT_EQ(deduper.repeat_count(), 0u);
    EXPECT_EQ(common::debug_string(DedupAction::allow_after_skipped(3)), "AllowAfterSkipped(3)");
    EXPECT_EQ(quorv_logger::skipped_text(2), "last record was skipped 2 times");
}

// The lines of the records that the de-duplication adds.
const std::regex kRepeatedLine(
    R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[quorv_logger\]\[WARN\] libs/quorv_logger/src/dedup\.cpp:\d+: last record has been repeated consecutive times, following duplicates will be skipped\.\.\.)");

// The doubled braces are fmt's escape, so the regex gets the literal quantifier {4}; n is the
// expected skipped count.
std::regex skipped_line(size_t n) {
    return std::regex(fmt::format(
        R"(\[\d{{4}}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[quorv_logger\]\[INFO\] libs/quorv_logger/src/dedup\.cpp:\d+: last record was skipped {} times)",
        n));
}

class DedupOutput : public LoggerTest {};

TEST_F(DedupOutput, SevenIdenticalRecordsThenADifferentOne) {
    auto logger = make_logger();
    // Lets this file's target through at every level, so all the LOG_* records below reach the
    // de-duplication.
    logger.module(std::string(kLogTarget), LevelFilter::Trace);
    ASSERT_TRUE(logger.start());
    // __LINE__ + 1 is the line of the lambda's LOG_ERROR, the source location that every one of
    // the seven records carries.
    const uint32_t same_line = __LINE__ + 1;
    // Calling one lambda keeps file, line and message identical for all seven records, which is
    // what makes them a single run.
    auto same = [] { LOG_ERROR("Failed to read {}", "VCP 0xE0"); };
    for (int i = 0; i < 7; ++i)
        same();
    const uint32_t other_line = __LINE__ + 1;
    LOG_INFO("Device available");
    logger.shutdown();

    const std::string stamp = file_stamp();
    const std::string same_text =
        fmt::format("{}[quorv_logger::tests][ERROR] {}:{}: Failed to read VCP 0xE0", stamp,
                    __FILE__, same_line);
    auto lines = live_lines();
    // 8 lines are the 5 copies, the repeat warning, the skipped line for 7 − 5 = 2 records, and
    // the different record.
    ASSERT_EQ(lines.size(), 8u) << fmt::format("{}", fmt::join(lines, "\n"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lines[i], same_text) << i;
    EXPECT_TRUE(std::regex_match(lines[5], kRepeatedLine)) << lines[5];
    EXPECT_TRUE(std::regex_match(lines[6], skipped_line(2))) << lines[6];
    EXPECT_EQ(lines[7], fmt::format("{}[quorv_logger::tests][INFO] {}:{}: Device available", stamp,
                                    __FILE__, other_line));

    // The console shows the same records in its own format.
    auto console = console_lines();
    // The first three console lines come before the records, matching the 3u extra lines counted
    // in the thread test.
    std::vector<std::string> records(console.begin() + 3, console.end());
    ASSERT_EQ(records.size(), 8u);
    // The expected console time is the test clock's system_now at seconds precision, followed by
    // .000 milliseconds.
    const std::string console_same = fmt::format(
        "[{}.000][quorv_logger::tests][\x1b[38;5;1mERROR\x1b[0m] {}:{}: Failed to read VCP 0xE0",
        quorv_logger::testing::local_stamp(clock_->system_now(), "%H:%M:%S"), __FILE__, same_line);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(records[i], console_same) << i;
    // The extra lines carry target quorv_logger and use palette colours 208 for WARN and 2 for
    // INFO, the defaults checked in the palette test.
    EXPECT_NE(records[5].find("[quorv_logger][\x1b[38;5;208mWARN\x1b[0m] "), std::string::npos);
    EXPECT_NE(records[5].find(quorv_logger::kRepeatedText), std::string::npos);
    EXPECT_NE(records[6].find("[quorv_logger][\x1b[38;5;2mINFO\x1b[0m] "), std::string::npos);
    EXPECT_NE(records[6].find("last record was skipped 2 times"), std::string::npos);
    EXPECT_NE(records[7].find("Device available"), std::string::npos);
}

TEST_F(DedupOutput, ExactlyFiveThenADifferentOneHasNoSkippedLine) {
    auto logger = make_logger();
    logger.module(std::string(kLogTarget), LevelFilter::Trace);
    ASSERT_TRUE(logger.start());
    auto same = [] { LOG_WARN("again"); };
    for (int i = 0; i < 5; ++i)
        same();
    LOG_WARN("different");
    logger.shutdown();
    auto lines = live_lines();
    // 7 lines are the 5 copies, the warning and the different record; no skipped line appears
    // because nothing was skipped.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(std::regex_match(lines[5], kRepeatedLine)) << lines[5];
    EXPECT_TRUE(lines[6].ends_with(": different")) << lines[6];
}

TEST_F(DedupOutput, LevelAndTargetAreNotCompared) {
    // Level and target change from record to record while file, line and message stay the same, so
    // all seven records form one run.
    auto logger = make_logger(LevelFilter::Trace);
    // The logger's own lines stay out; the more specific entry lets the
    // test's records in.
    logger.module("quorv_logger", LevelFilter::Warn);
    logger.module(std::string(kLogTarget), LevelFilter::Trace);
    ASSERT_TRUE(logger.start());
    const Level levels[] = {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace};
    // __LINE__ + 2 is the QLOG line inside the loop.
    const uint32_t qlog_line = __LINE__ + 2;
    for (int i = 0; i < 7; ++i) {
        // i % 5 walks through the levels and odd i picks "a::one": record 0 is ERROR on b::two,
        // record 1 is WARN on a::one, and record 4 is TRACE on b::two.
        QLOG(levels[i % 5], i % 2 ? "a::one" : "b::two", "shared text");
    }
    quorv_logger::log(Level::Error, "x", nullptr, 0, "done");
    logger.shutdown();
    auto lines = live_lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], fmt::format("{}[b::two][ERROR] {}:{}: shared text", file_stamp(), __FILE__,
                                    qlog_line));
    EXPECT_EQ(lines[1], fmt::format("{}[a::one][WARN] {}:{}: shared text", file_stamp(), __FILE__,
                                    qlog_line));
    EXPECT_TRUE(lines[4].find("[b::two][TRACE]") != std::string::npos) << lines[4];
    EXPECT_TRUE(std::regex_match(lines[5], kRepeatedLine));
    EXPECT_TRUE(std::regex_match(lines[6], skipped_line(2)));
    // A record without file and line.
    EXPECT_EQ(lines[7], file_stamp() + "[x][ERROR] <unnamed>:0: done");
}

TEST_F(DedupOutput, FilteredRecordsTakeNoPartInTheRuns) {
    // At Warn the Debug copies are filtered before the deduper sees them, so they neither break
    // the run nor count in it.
    auto logger = make_logger(LevelFilter::Warn);
    ASSERT_TRUE(logger.start());
    auto same = [](Level level) { QLOG(level, "t", "m"); };
    // Five kept copies with filtered ones between them: still one run of five.
    for (int i = 0; i < 5; ++i) {
        same(Level::Warn);
        same(Level::Debug);
    }
    // Same QLOG line and message, so this ERROR is the sixth copy of the run and is skipped; with
    // no later record before shutdown no skipped line is written, which leaves 6 lines.
    same(Level::Error);
    logger.shutdown();
    auto lines = live_lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(std::regex_match(lines[5], kRepeatedLine));
}

// Several threads log at once: every line whole, nothing lost, each thread's
// records in its own order.
TEST_F(DedupOutput, ManyThreadsDistinctRecords) {
    auto logger = make_logger(LevelFilter::Trace);
    // The logger's own lines stay out; the more specific entry lets the
    // test's records in.
    logger.module("quorv_logger", LevelFilter::Warn);
    logger.module(std::string(kLogTarget), LevelFilter::Trace);
    ASSERT_TRUE(logger.start());
    constexpr int kThreads = 6;
    constexpr int kRecords = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value so each thread logs its own index.
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i) {
                // Thread and index make every message distinct, so nothing is de-duplicated, and
                // the run of x characters varies the line length from 0 to 49.
                LOG_DEBUG("thread {} record {} {}", t, i,
                          std::string(static_cast<size_t>(i % 50), 'x'));
            }
        });
    }
    for (auto& th : threads)
        th.join();
    logger.shutdown();

    const std::regex line_re(
        R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[quorv_logger::tests\]\[DEBUG\] \S+:\d+: thread (\d+) record (\d+) (x*))");
    auto lines = live_lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kRecords));
    std::map<int, int> next;
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, line_re)) << line;
        int t = std::stoi(m[1]);
        int i = std::stoi(m[2]);
        // A missing map entry starts at 0, so each thread's records must appear as 0, 1, 2 and so
        // on in order, however the threads interleave.
        EXPECT_EQ(i, next[t]++) << line;
        EXPECT_EQ(m[3].length(), i % 50);
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kRecords);
    // The console got every record too, each on a line of its own.
    EXPECT_EQ(console_lines().size(), 3u + kThreads * kRecords);
}

// Identical records from several threads form one run: five copies, one
// warning, and the count of all the others.
TEST_F(DedupOutput, ManyThreadsOneRun) {
    auto logger = make_logger(LevelFilter::Trace);
    // The logger's own lines stay out; the more specific entry lets the
    // test's records in.
    logger.module("quorv_logger", LevelFilter::Warn);
    logger.module(std::string(kLogTarget), LevelFilter::Trace);
    ASSERT_TRUE(logger.start());
    constexpr int kThreads = 4;
    constexpr int kRecords = 250;
    // Every thread calls this one lambda, so all their records share file, line and message and
    // join one run across threads.
    auto same = [] { LOG_TRACE("polling"); };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRecords; ++i)
                same();
        });
    }
    for (auto& th : threads)
        th.join();
    LOG_TRACE("stopped");
    logger.shutdown();
    auto lines = live_lines();
    ASSERT_EQ(lines.size(), 8u);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(lines[i].ends_with(": polling")) << lines[i];
    EXPECT_TRUE(std::regex_match(lines[5], kRepeatedLine));
    // 4 × 250 = 1000 copies: 5 are written and 995 are counted as skipped on the line that
    // "stopped" brings out.
    EXPECT_TRUE(std::regex_match(lines[6], skipped_line(kThreads * kRecords - 5))) << lines[6];
    EXPECT_TRUE(lines[7].ends_with(": stopped"));
}

}  // namespace
