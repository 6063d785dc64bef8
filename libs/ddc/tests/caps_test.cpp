/*
 * Checks Capabilities::parse against a typical monitor string, a table of accepted variants, and a
 * table of strings it must refuse. Each accepted case compares the parsed codes in map order and
 * the optional version. Each refused case checks for an error that has no OS code and carries the
 * "Invalid capability string" prefix. Two further tests pin down an exact error offset and show
 * that deep nesting is handled without recursion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddc/caps.hpp"
#include "ddc/mccs.hpp"

namespace {

using ddc::Capabilities;
using ddc::MccsVersion;

// Mirrors a real monitor's layout, with groups the parser must skip (prot, type, model, cmds,
// mswhql, asset_eep) around vcp and mccs_ver.
constexpr std::string_view kTypical =
    "(prot(monitor)type(lcd)model(X)cmds(01 02 03 0C E3 F3)vcp(02 04 05 08 10 12 14(05 08 0B) "
    "16 18 1A 52 60(01 03 11) AC AE B2 B6 C6 C8 C9 D6(01 04) DF)mswhql(1)asset_eep(40)"
    "mccs_ver(2.1))";

TEST(Capabilities, ParsesTheVcpGroupWithValueListsAndTheVersion) {
    auto caps = Capabilities::parse(kTypical);
    ASSERT_TRUE(caps) << caps.error().message();
    const auto& vcp = caps->vcp_features();
    std::vector<uint8_t> codes;
    for (const auto& [code, values] : vcp) {
        codes.push_back(code);
    }
    // The codes come out in ascending order because vcp_features is iterated as an ordered map.
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x02, 0x04, 0x05, 0x08, 0x10, 0x12, 0x14,
                                           0x16, 0x18, 0x1A, 0x52, 0x60, 0xAC, 0xAE,
                                           0xB2, 0xB6, 0xC6, 0xC8, 0xC9, 0xD6, 0xDF}));
    EXPECT_EQ(vcp.at(0x14), (std::vector<uint8_t>{0x05, 0x08, 0x0B}));
    EXPECT_EQ(vcp.at(0x60), (std::vector<uint8_t>{0x01, 0x03, 0x11}));
    EXPECT_EQ(vcp.at(0xD6), (std::vector<uint8_t>{0x01, 0x04}));
    EXPECT_TRUE(vcp.at(0x10).empty());
    // cmds lists E3 and F3, which are commands, not VCP codes.
    EXPECT_FALSE(vcp.contains(0xE3));
    EXPECT_EQ(caps->mccs_version(), (MccsVersion{2, 1}));
}

// One accepted input with the codes expected in ascending order and the version, or none when the
// string has no mccs_ver group.
struct Accepted {
    const char* name;
    std::string_view text;
    std::vector<uint8_t> codes;
    std::optional<MccsVersion> version;
};

class CapabilitiesAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(CapabilitiesAccepted, Parses) {
    const auto& p = GetParam();
    auto caps = Capabilities::parse(p.text);
    ASSERT_TRUE(caps) << caps.error().message();
    std::vector<uint8_t> codes;
    for (const auto& [code, values] : caps->vcp_features()) {
        codes.push_back(code);
    }
    EXPECT_EQ(codes, p.codes);
    EXPECT_EQ(caps->mccs_version(), p.version);
}

// "02.01" shows that leading zeros are accepted. "(vcp(10)vcp(12))" shows that two vcp groups
// merge. vcpname is a different keyword from vcp, so its F0 entry is skipped.
INSTANTIATE_TEST_SUITE_P(
    Table, CapabilitiesAccepted,
    testing::Values(
        Accepted{"NoVersion", "(vcp(10 12))", {0x10, 0x12}, std::nullopt},
        Accepted{"NoOuterParentheses", "vcp(10)mccs_ver(3.0)", {0x10}, MccsVersion{3, 0}},
        Accepted{"SpacesAndLineEnds",
                 " ( vcp ( 10\r\n12 ) mccs_ver( 2.2 ) ) \n",
                 {0x10, 0x12},
                 MccsVersion{2, 2}},
        Accepted{"CodesWithoutSpaces", "(vcp(021012))", {0x02, 0x10, 0x12}, std::nullopt},
        Accepted{"LowerCaseHexAndKeywordCase",
                 "(VCP(df e1) MCCS_VER(02.01))",
                 {0xDF, 0xE1},
                 MccsVersion{2, 1}},
        Accepted{"TwoVcpGroupsMerge", "(vcp(10)vcp(12))", {0x10, 0x12}, std::nullopt},
        Accepted{"TextGroupsWithNestedParentheses",
                 "(model(A (rev 2))vcpname(F0(Tava Data))vcp(F0))",
                 {0xF0},
                 std::nullopt},
        Accepted{"EmptyVcpGroup", "(vcp())", {}, std::nullopt},
        Accepted{"NoGroupsAtAll", "()", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    std::string_view text;
};

class CapabilitiesRefused : public testing::TestWithParam<Refused> {};

// Each refused text must fail inside the parser, with no OS error code, and the message must keep
// the common prefix.
TEST_P(CapabilitiesRefused, IsAnErrorWithoutOsCode) {
    auto caps = Capabilities::parse(GetParam().text);
    ASSERT_FALSE(caps);
    EXPECT_FALSE(caps.error().io_error());
    EXPECT_NE(caps.error().message().find("Invalid capability string"), std::string::npos)
        << caps.error().message();
}

// GroupSwallowsTheNextOne: the vcp body runs to the last ')' and takes in "mccs_ver(2.1)", so
// parse_vcp fails on 'm'. SecondValueListForACode fails because the code is cleared after its
// first list. Binary puts a control byte inside vcp, which is refused there.
INSTANTIATE_TEST_SUITE_P(
    Table, CapabilitiesRefused,
    testing::Values(
        Refused{"Empty", ""}, Refused{"OnlySpaces", "  \n"},
        Refused{"MissingOuterClose", "(vcp(10)"}, Refused{"UnclosedGroup", "(vcp(10 12)"},
        Refused{"UnclosedGroupNoOuter", "vcp(10"}, Refused{"StrayClose", "vcp(10))"},
        Refused{"GroupSwallowsTheNextOne", "(vcp(14(05 08) mccs_ver(2.1))"},
        Refused{"NestedValueList", "(vcp(14(05(01))))"}, Refused{"OddHexDigits", "(vcp(102))"},
        Refused{"BadHexDigit", "(vcp(1G))"}, Refused{"BadValueByte", "(vcp(14(0Z)))"},
        Refused{"ValueListWithoutCode", "(vcp((01)))"},
        Refused{"SecondValueListForACode", "(vcp(14(01)(02)))"},
        Refused{"GarbageAfterEnd", "(vcp(10))xyz"},
        Refused{"GarbageBetweenGroups", "(vcp(10)!mccs_ver(2.1))"},
        Refused{"KeywordWithoutContents", "(prot vcp(10))"}, Refused{"BadVersion", "(mccs_ver(2))"},
        Refused{"VersionTooLarge", "(mccs_ver(256.1))"},
        Refused{"VersionWithText", "(mccs_ver(2.1a))"},
        Refused{"Binary", std::string_view("(vcp(10\x01))", 10)}),
    [](const auto& info) { return std::string(info.param.name); });

// The body starts at offset 5, and the run "1" starts at local position 3, since 'G' is not hex,
// so the odd run is reported at 5 + 3 = 8.
TEST(Capabilities, ErrorsNameTheOffset) {
    auto caps = Capabilities::parse("(vcp(10 1G))");
    ASSERT_FALSE(caps);
    EXPECT_EQ(caps.error().message(),
              "Invalid capability string: odd number of hexadecimal digits at offset 8");
}

// One hundred thousand levels inside a skipped model group only raise and lower the depth counter.
// The vcp group after them is still parsed.
TEST(Capabilities, DeeplyNestedTextIsSkippedWithoutRecursion) {
    std::string text =
        "(model(" + std::string(100000, '(') + std::string(100000, ')') + ")vcp(10))";
    auto caps = Capabilities::parse(text);
    ASSERT_TRUE(caps) << caps.error().message();
    EXPECT_TRUE(caps->vcp_features().contains(0x10));
}

}  // namespace
