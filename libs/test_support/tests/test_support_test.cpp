/*
 * Checks the shared test helpers. The expected matchers and unwrap must name the error through a
 * ProbeError's debug form. ScratchDir objects must get distinct folders that vanish with them.
 * run_peer must pass arguments unexpanded and tell exit codes, signals and missing programs apart.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <string>

#include "common/debug.hpp"
#include "test_support/expected.hpp"
#include "test_support/peer.hpp"
#include "test_support/scratch_dir.hpp"

namespace {

using test_support::IsErrorWith;
using test_support::IsOk;

struct ProbeError {
    int code;
    // For code 7 its debug form reads "ProbeError { code: 7 }", as the checks below expect.
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("ProbeError").field("code", code).finish();
    }
};

// Returns only the listener's explanation text, not whether the match succeeded.
template <class M, class V>
std::string explain(const M& matcher, const V& value) {
    ::testing::StringMatchResultListener listener;
    ::testing::ExplainMatchResult(matcher, value, &listener);
    return listener.str();
}

TEST(ExpectedMatchers, SayWhichErrorTheResultHeld) {
    std::expected<int, ProbeError> failed = std::unexpected(ProbeError{7});
    std::expected<int, ProbeError> ok = 3;

    EXPECT_THAT(ok, IsOk());
    EXPECT_THAT(failed, ::testing::Not(IsOk()));
    EXPECT_EQ(explain(IsOk(), failed), "holds the error ProbeError { code: 7 }");

    EXPECT_THAT(failed, IsErrorWith(::testing::Field(&ProbeError::code, 7)));
    // Holds for a value because IsErrorWith fails before its inner matcher is asked.
    EXPECT_THAT(ok, ::testing::Not(IsErrorWith(::testing::_)));
    EXPECT_EQ(explain(IsErrorWith(::testing::_), ok), "holds a value");
}

TEST(Unwrap, GivesTheValueOrEndsTheTestNamingTheError) {
    EXPECT_EQ(test_support::unwrap(std::expected<int, ProbeError>(5)), 5);
    try {
        (void)test_support::unwrap(std::expected<int, ProbeError>(std::unexpected(ProbeError{2})),
                                   "opening the unit");
        // Reached only if unwrap returned instead of throwing.
        ADD_FAILURE() << "no failure raised";
    } catch (const test_support::UnwrapFailure& e) {
        EXPECT_STREQ(e.what(), "opening the unit failed: ProbeError { code: 2 }");
    }
}

TEST(ScratchDir, IsFreshPerObjectAndGoesWithIt) {
    std::filesystem::path kept;
    {
        test_support::ScratchDir a("probe");
        // Same prefix, same test, same process: only the counter tells the two names apart.
        test_support::ScratchDir b("probe");
        EXPECT_NE(a.path(), b.path());
        EXPECT_TRUE(std::filesystem::is_directory(a.path()));
        test_support::write_text(a / "f.txt", "text");
        EXPECT_EQ(test_support::read_text(a / "f.txt"), "text");
        kept = a.path();
    }
    // The folder and the file in it are gone once a's destructor has run.
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(RunPeer, CapturesOutputAndExitStatusWithoutAShell) {
    struct Case {
        std::vector<std::string> argv;
        std::optional<int> exit_code;
        std::string output;
    };
    const Case cases[] = {
        {{"sh", "-c", "echo out; echo err >&2; exit 3"}, 3, "out\nerr\n"},
        // The argument reaches the program as it is: no shell expands it.
        {{"printf", "%s", "$HOME; *"}, 0, "$HOME; *"},
        {{"sh", "-c", "kill -9 $$"}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto r = test_support::run_peer(c.argv);
        // The last argument labels a failing case.
        EXPECT_EQ(r.exit_code, c.exit_code) << c.argv.back();
        EXPECT_EQ(r.output, c.output) << c.argv.back();
    }
    // A missing program yields no exit code, so succeeded() is false.
    EXPECT_FALSE(test_support::run_peer({"tava-no-such-program"}).succeeded());
    EXPECT_TRUE(test_support::peer_available("sh"));
    EXPECT_FALSE(test_support::peer_available("tava-no-such-program"));
}

}  // namespace
