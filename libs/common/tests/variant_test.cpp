#include "common/variant.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace {

// A value in the shape of the program's errors: the kinds are records in a
// variant, the `Kind` enum and the names come from it.
class Sample {
public:
    struct Plain {
        static constexpr std::string_view kName = "Plain";
    };
    /// Shown under another name than its record's.
    struct Io {
        static constexpr std::string_view kName = "FileError";
        int code = 0;
    };
    struct Text {
        static constexpr std::string_view kName = "Text";
        std::string text;
    };
    using Variant = std::variant<Plain, Io, Text>;
    enum class Kind : uint8_t {
        Plain = common::index_of<Plain, Variant>,
        FileError = common::index_of<Io, Variant>,
        Text = common::index_of<Text, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    Sample(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    std::string_view name() const { return common::kind_name(variant_); }

private:
    Variant variant_;
};

static_assert(common::index_of<Sample::Plain, Sample::Variant> == 0);
static_assert(common::index_of<Sample::Io, Sample::Variant> == 1);
static_assert(common::index_of<Sample::Text, Sample::Variant> == 2);
// A position exists only for a type the variant holds exactly once.
static_assert(!common::UniqueAlternativeOf<int, Sample::Variant>);
static_assert(!common::UniqueAlternativeOf<int, std::variant<int, long, int>>);
static_assert(common::index_of<long, std::variant<int, long, int>> == 1);
// The constructor takes the records themselves, not what converts to one.
static_assert(std::is_constructible_v<Sample, Sample::Text>);
static_assert(std::is_constructible_v<Sample, const Sample::Io&>);
static_assert(!std::is_constructible_v<Sample, Sample::Variant>);
static_assert(!std::is_constructible_v<Sample, std::string>);
// A record's own name is there at compile time.
static_assert(common::kind_name(Sample::Io{}) == "FileError");

TEST(VariantKinds, KindAndNameFollowTheHeldRecord) {
    struct Case {
        Sample value;
        Sample::Kind kind;
        std::string_view name;
    };
    const Case cases[] = {
        {Sample::Plain{}, Sample::Kind::Plain, "Plain"},
        {Sample::Io{5}, Sample::Kind::FileError, "FileError"},
        {Sample::Text{"x"}, Sample::Kind::Text, "Text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.kind(), c.kind) << c.name;
        EXPECT_EQ(c.value.name(), c.name);
    }
}

TEST(VariantKinds, NameOfAPlainVariant) {
    std::variant<Sample::Plain, Sample::Io> v = Sample::Io{};
    EXPECT_EQ(common::kind_name(v), "FileError");
    v = Sample::Plain{};
    EXPECT_EQ(common::kind_name(v), "Plain");
}

}  // namespace
