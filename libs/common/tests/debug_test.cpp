/*
 * Checks the compact and pretty text that debug_string and debug_pretty produce. A type takes part
 * either through a debug_fmt member or a free debug_fmt overload, and builds its text with
 * debug_struct or debug_tuple, chained field calls and a closing finish. The cases cover nested
 * records, variants, optionals, byte vectors, empty containers and records, and the exact forms of
 * floats, integers, escaped strings and durations.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "common/debug.hpp"

namespace {

struct Inner {
    int x;
    std::string name;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("Inner").field("x", x).field("name", name).finish();
    }
};

struct Outer {
    Inner inner;
    std::vector<uint8_t> bytes;
    std::optional<double> maybe;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("Outer")
            .field("inner", inner)
            .field("bytes", bytes)
            .field("maybe", maybe)
            .finish();
    }
};

enum class Kind { Plain, Wrapped };
struct Event {
    Kind kind;
    int payload;
};
// A free overload lets a type with no member take part. Plain writes raw text, while Wrapped goes
// through the tuple builder to give "Wrapped(3)".
void debug_fmt(common::DebugFormatter& f, const Event& e) {
    if (e.kind == Kind::Plain) {
        f.write("Plain");
    } else {
        f.debug_tuple("Wrapped").field(e.payload).finish();
    }
}

// A record with no fields prints only its name, in both forms.
struct Empty {
    void debug_fmt(common::DebugFormatter& f) const { f.debug_struct("Empty").finish(); }
};

TEST(DebugForm, CompactFormsOfRecordsVariantsAndContainers) {
    // The name holds a quote and a newline to check escaping; the empty optional prints None.
    Outer o{{7, "a\"b\n"}, {1, 2, 255}, std::nullopt};
    EXPECT_EQ(
        common::debug_string(o),
        "Outer { inner: Inner { x: 7, name: \"a\\\"b\\n\" }, bytes: [1, 2, 255], maybe: None }");
    EXPECT_EQ(common::debug_string(Event{Kind::Plain, 0}), "Plain");
    EXPECT_EQ(common::debug_string(Event{Kind::Wrapped, 3}), "Wrapped(3)");
    EXPECT_EQ(common::debug_string(std::optional<int>(5)), "Some(5)");
    EXPECT_EQ(common::debug_string(std::vector<int>{}), "[]");
    EXPECT_EQ(common::debug_string(Empty{}), "Empty");
}

TEST(DebugForm, PrettyFormIndentsByFourWithTrailingCommas) {
    // Each field goes on its own line, indented four more per level, with a comma even after the
    // last one. An optional's Some expands the same way.
    Outer o{{7, "n"}, {1}, 2.5};
    EXPECT_EQ(common::debug_pretty(o),
              "Outer {\n"
              "    inner: Inner {\n"
              "        x: 7,\n"
              "        name: \"n\",\n"
              "    },\n"
              "    bytes: [\n"
              "        1,\n"
              "    ],\n"
              "    maybe: Some(\n"
              "        2.5,\n"
              "    ),\n"
              "}");
    EXPECT_EQ(common::debug_pretty(std::vector<int>{}), "[]");
    EXPECT_EQ(common::debug_pretty(Empty{}), "Empty");
}

TEST(DebugForm, Scalars) {
    struct Case {
        std::string got;
        std::string want;
    };
    const Case cases[] = {
        {common::debug_string(1.0), "1.0"},
        {common::debug_string(59.0), "59.0"},
        {common::debug_string(59.939), "59.939"},
        {common::debug_string(-0.5f), "-0.5"},
        {common::debug_f32(42.5F), "42.5"},
        {common::debug_f32(100.0F), "100.0"},
        {common::debug_f32(0.1F), "0.1"},
        {common::debug_f32(-0.0F), "-0.0"},
        {common::debug_f32(1e-5F), "1e-5"},
        {common::debug_f32(3e20F), "3e20"},
        {common::debug_f32(std::numeric_limits<float>::quiet_NaN()), "NaN"},
        {common::debug_f32(-std::numeric_limits<float>::infinity()), "-inf"},
        {common::debug_string(1e20), "1e20"},
        {common::debug_string(1.5e-7), "1.5e-7"},
        {common::debug_string(0.0), "0.0"},
        {common::debug_string(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {common::debug_string(std::numeric_limits<double>::infinity()), "inf"},
        {common::debug_string(true), "true"},
        {common::debug_string(uint8_t{200}), "200"},
        {common::debug_string(int64_t{-3}), "-3"},
        {common::debug_string(~static_cast<unsigned __int128>(0)),
         "340282366920938463463374607431768211455"},
        {common::debug_string(std::string("tab\there\\ \x01 \xC3\xA9")),
         "\"tab\\there\\\\ \\u{1} \xC3\xA9\""},
        {common::debug_string(std::chrono::milliseconds(2)), "2ms"},
        {common::debug_string(std::chrono::milliseconds(1500)), "1.5s"},
        {common::debug_string(std::chrono::microseconds(1250)), "1.25ms"},
        {common::debug_string(std::chrono::nanoseconds(7)), "7ns"},
        {common::debug_string(std::chrono::seconds(0)), "0ns"},
    };
    // EXPECT_EQ goes on after a mismatch, so every failing pair is reported.
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
}

}  // namespace
