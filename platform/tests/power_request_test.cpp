/*
 * Checks the simulated power-request calls. PowerCreateRequest turns a simple reason string into a
 * request that the machine keeps under its handle. PowerSetRequest and PowerClearRequest add and
 * remove request types, and CloseHandle removes the request. The machine logs every call with its
 * kind, handle, type and outcome, so a test can compare the whole sequence afterwards, and it
 * counts live handles by kind. Failures show as the invalid-handle sentinel or a zero return, with
 * the reason left in GetLastError.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/power.hpp"
#include "platform/process.hpp"
#include "platform/sim/machine.hpp"

namespace {

using platform::HANDLE;
using platform::sim::PowerCall;

// Builds a context of the current version that carries a plain reason string. The context only
// points at the text, so the caller's string must outlive the create call that reads it.
platform::REASON_CONTEXT simple_reason(char16_t* text) {
    platform::REASON_CONTEXT context{};
    context.Version = platform::kPowerRequestContextVersion;
    context.Flags = platform::kPowerRequestContextSimpleString;
    context.Reason.SimpleReasonString = text;
    return context;
}

TEST(PowerRequest, LivesFromCreateToCloseWithItsReasonAndTypes) {
    platform::sim::ScopedMachine m;
    std::u16string text = u"Keeping on \u2022 now";
    auto context = simple_reason(text.data());
    HANDLE h = platform::PowerCreateRequest(&context);
    ASSERT_NE(h, platform::kInvalidHandleValue);
    ASSERT_EQ(m->power().requests().size(), 1U);
    // The reason is kept as a narrow string equal to the UTF-16 text, so the character beyond
    // ASCII must survive the conversion.
    EXPECT_EQ(m->power().requests().at(h).reason, "Keeping on \u2022 now");
    EXPECT_TRUE(m->power().requests().at(h).set_types.empty());

    EXPECT_NE(platform::PowerSetRequest(h, platform::kPowerRequestSystemRequired), 0);
    EXPECT_NE(platform::PowerSetRequest(h, platform::kPowerRequestDisplayRequired), 0);
    // set_types is a set, so order does not matter: system then display compares equal to the
    // display-then-system set written here.
    EXPECT_EQ(
        m->power().requests().at(h).set_types,
        (std::set{platform::kPowerRequestDisplayRequired, platform::kPowerRequestSystemRequired}));
    EXPECT_NE(platform::PowerClearRequest(h, platform::kPowerRequestSystemRequired), 0);
    EXPECT_EQ(m->power().requests().at(h).set_types,
              (std::set{platform::kPowerRequestDisplayRequired}));
    EXPECT_EQ(m->handles().live("power_request"), 1U);

    EXPECT_NE(platform::CloseHandle(h), 0);
    EXPECT_TRUE(m->power().requests().empty());
    EXPECT_EQ(m->handles().live("power_request"), 0U);

    // The log holds one entry per call, in call order; Create and Close carry no type, and every
    // entry here succeeded.
    std::vector<PowerCall> expected = {
        {PowerCall::Kind::Create, h, std::nullopt, true},
        {PowerCall::Kind::Set, h, platform::kPowerRequestSystemRequired, true},
        {PowerCall::Kind::Set, h, platform::kPowerRequestDisplayRequired, true},
        {PowerCall::Kind::Clear, h, platform::kPowerRequestSystemRequired, true},
        {PowerCall::Kind::Close, h, std::nullopt, true},
    };
    EXPECT_EQ(m->power().calls(), expected);

    // Closed: the handle is gone for every call.
    EXPECT_EQ(platform::PowerSetRequest(h, platform::kPowerRequestSystemRequired), 0);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidHandle);
    EXPECT_EQ(platform::CloseHandle(h), 0);
}

TEST(PowerRequest, CreateFailsWithTheInvalidHandleSentinel) {
    platform::sim::ScopedMachine m;
    std::u16string text = u"why";
    struct Case {
        const char* what;
        platform::REASON_CONTEXT context;
        bool null_context;
        std::optional<platform::DWORD> machine_error;
        platform::DWORD error;
    };
    auto good = simple_reason(text.data());
    auto bad_version = good;
    bad_version.Version = 1;
    auto no_flags = good;
    no_flags.Flags = 0;
    auto null_text = simple_reason(nullptr);
    std::vector<Case> cases = {
        {"null context", good, true, std::nullopt, platform::kErrorInvalidParameter},
        {"version 1", bad_version, false, std::nullopt, platform::kErrorInvalidParameter},
        {"no reason kind", no_flags, false, std::nullopt, platform::kErrorInvalidParameter},
        {"null reason text", null_text, false, std::nullopt, platform::kErrorInvalidParameter},
        {"machine refuses", good, false, platform::kErrorAccessDenied,
         platform::kErrorAccessDenied},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set on each pass, so only the last case makes the machine refuse; the earlier cases pass
        // nullopt and fail on their own bad input.
        m->power().set_create_error(c.machine_error);
        HANDLE h = platform::PowerCreateRequest(c.null_context ? nullptr : &c.context);
        EXPECT_EQ(h, platform::kInvalidHandleValue);
        EXPECT_EQ(platform::GetLastError(), c.error);
        EXPECT_TRUE(m->power().requests().empty());
        // Refused creates are still logged, and the last entry is the one this pass made, so it
        // must show failure.
        ASSERT_FALSE(m->power().calls().empty());
        EXPECT_FALSE(m->power().calls().back().succeeded);
    }
    EXPECT_EQ(m->handles().live("power_request"), 0U);
}

TEST(PowerRequest, AnUnknownTypeIsRefused) {
    platform::sim::ScopedMachine m;
    std::u16string text = u"why";
    auto context = simple_reason(text.data());
    HANDLE h = platform::PowerCreateRequest(&context);
    // Type 4 is outside the types the simulation accepts; the call fails and leaves the request's
    // types as they were.
    EXPECT_EQ(platform::PowerSetRequest(h, static_cast<platform::POWER_REQUEST_TYPE>(4)), 0);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
    EXPECT_TRUE(m->power().requests().at(h).set_types.empty());
    EXPECT_NE(platform::CloseHandle(h), 0);
}

}  // namespace
