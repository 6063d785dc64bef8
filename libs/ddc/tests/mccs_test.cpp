/*
 * Checks the ddc feature-name lookup against a table of codes, the feature database built from a
 * parsed capabilities string, and the printing and ordering of MccsVersion. The parameterised
 * suite runs one case per Named entry; codes expected to have no name carry std::nullopt.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ddc/caps.hpp"
#include "ddc/mccs.hpp"

namespace {

// One table row: a VCP code and the name feature_name should return for it, or nullopt when there
// is none.
struct Named {
    uint8_t code;
    std::optional<std::string_view> name;
};

class FeatureName : public testing::TestWithParam<Named> {};

TEST_P(FeatureName, IsTheStandardName) {
    EXPECT_EQ(ddc::feature_name(GetParam().code), GetParam().name);
}

// The name generator turns each code into a test name with two upper-case hex digits, so 0xC8 runs
// as CodeC8.
INSTANTIATE_TEST_SUITE_P(
    Table, FeatureName,
    testing::Values(Named{0x02, "New Control Value"}, Named{0x10, "Luminance"},
                    Named{0x12, "Contrast"}, Named{0x52, "Active Control"},
                    Named{0x60, "Input Select"}, Named{0xC8, "Display Controller Type"},
                    Named{0xC9, "Display Firmware Level"}, Named{0xD6, "Power Mode"},
                    Named{0xDF, "VCP Version"},
                    // Reserved codes and the manufacturer range.
                    Named{0x00, std::nullopt}, Named{0x07, std::nullopt}, Named{0xE0, std::nullopt},
                    Named{0xE1, std::nullopt}, Named{0xFF, std::nullopt}),
    [](const auto& info) { return fmt::format("Code{:02X}", info.param.code); });

TEST(FeatureDatabase, HoldsTheListedCodesOnlyWithNamesAndValues) {
    // The vcp list holds five codes, 10, 14, 07, E1 and F0; 14 carries the value list 05 08.
    auto caps = ddc::Capabilities::parse("(vcp(10 14(05 08) 07 E1 F0)mccs_ver(2.2))");
    ASSERT_TRUE(caps);
    auto db = ddc::FeatureDatabase::from_capabilities(*caps);
    // One entry per listed code, whether or not the code has a standard name; F0 is counted here
    // though not read below.
    EXPECT_EQ(db.size(), 5u);
    ASSERT_NE(db.get(0x10), nullptr);
    EXPECT_EQ(db.get(0x10)->name, "Luminance");
    ASSERT_NE(db.get(0x14), nullptr);
    EXPECT_EQ(db.get(0x14)->values, (std::vector<uint8_t>{0x05, 0x08}));
    // Listed but without a standard name: an undefined code and vendor codes.
    ASSERT_NE(db.get(0x07), nullptr);
    EXPECT_FALSE(db.get(0x07)->name);
    ASSERT_NE(db.get(0xE1), nullptr);
    EXPECT_FALSE(db.get(0xE1)->name);
    // Standard but not listed by this monitor.
    EXPECT_EQ(db.get(0x12), nullptr);
    EXPECT_EQ(db.get(0xE2), nullptr);
}

TEST(MccsVersion, PrintsAndOrders) {
    EXPECT_EQ((ddc::MccsVersion{2, 1}).to_string(), "2.1");
    EXPECT_LT((ddc::MccsVersion{2, 2}), (ddc::MccsVersion{3, 0}));
}

}  // namespace
