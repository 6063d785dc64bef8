/*
 * Checks the JSON and debug forms of the system-information records. Records convert to
 * nlohmann::ordered_json, so the dumped field order is fixed. Non-finite DPI axes turn into null,
 * VCP opcode maps become objects keyed by decimal code, and enumerations serialize as their names.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "common/debug.hpp"
#include "quorv_sysinfo/records.hpp"

namespace {

using quorv_sysinfo::Architecture;
using quorv_sysinfo::GpuState;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Dumps through ordered_json, so the compact text keeps the record's member order and can be
// compared as one string.
template <class T>
std::string json_of_record(const T& v) {
    nlohmann::ordered_json j = v;
    return j.dump();
}

// Fills every field but dpi, which each case sets, so only the density changes.
quorv_sysinfo::MonitorInfo sample_monitor() {
    quorv_sysinfo::MonitorInfo m;
    m.name = "Desk";
    m.resolution = {2560, 1440};
    m.adapter_name = "Contoso Graphics 7";
    m.vendor_info = {"KVR", 0x1234, 305419896, 42, 2021};
    return m;
}

// Each axis is judged alone: infinity or NaN becomes null while a finite partner keeps its number,
// and 1e-7 prints in exponent form as "1e-07".
TEST(MachineRecordJson, DensitiesWithNonFiniteAxes) {
    struct Case {
        double h, v;
        std::string_view json;
    } cases[] = {
        {96.0, 96.0, "[96.0,96.0]"},   {108.79, 108.5, "[108.79,108.5]"},
        {kInf, kInf, "[null,null]"},   {kInf, 96.0, "[null,96.0]"},
        {91.25, kNaN, "[91.25,null]"}, {-kInf, kNaN, "[null,null]"},
        {0.1, 1e-7, "[0.1,1e-07]"},
    };
    for (const auto& c : cases) {
        auto m = sample_monitor();
        m.dpi = {c.h, c.v};
        auto j = nlohmann::ordered_json(m);
        EXPECT_EQ(j["dpi"].dump(), c.json) << c.h << " " << c.v;
        // Parsing the dumped text again shows it is valid JSON that still holds two entries.
        EXPECT_EQ(nlohmann::ordered_json::parse(j["dpi"].dump()).size(), 2u);
    }
}

// Opcode 0xC8 appears under "200" and 0x10 under "16"; false results are kept as entries, not
// dropped.
TEST(MachineRecordJson, VcpCodesAreDecimalKeys) {
    quorv_sysinfo::VcpInfo v;
    v.opcode_successes = {{0x02, true}, {0xC8, true}, {0x10, false}};
    auto j = nlohmann::ordered_json(v);
    EXPECT_EQ(j["opcode_successes"]["2"], true);
    EXPECT_EQ(j["opcode_successes"]["200"], true);
    EXPECT_EQ(j["opcode_successes"]["16"], false);
    EXPECT_EQ(j["opcode_successes"].size(), 3u);
    EXPECT_EQ(json_of_record(quorv_sysinfo::VcpInfo{}),
              R"({"capabilities_success":false,"opcode_successes":{}})");
}

// A default monitor fixes the key order and the zero or empty value of every nested field.
TEST(MachineRecordJson, DefaultVendorInfoAndEnumerations) {
    quorv_sysinfo::MonitorInfo m;
    EXPECT_EQ(json_of_record(m),
              R"({"name":"","resolution":[0,0],"dpi":[0.0,0.0],"adapter_name":"",)"
              R"("vendor_info":{"vendor_id":"","product_id":0,"serial":0,"week":0,"year":0},)"
              R"("vcp_info":{"capabilities_success":false,"opcode_successes":{}}})");
    struct Case {
        Architecture a;
        std::string_view name;
    } archs[] = {{Architecture::Unknown, "Unknown"},
                 {Architecture::X86, "X86"},
                 {Architecture::X86_64, "X86_64"},
                 {Architecture::Arm, "Arm"},
                 {Architecture::Arm64, "Arm64"}};
    // Each architecture must have the same name in JSON and in debug text.
    for (const auto& c : archs) {
        EXPECT_EQ(nlohmann::ordered_json(c.a), c.name);
        EXPECT_EQ(common::debug_string(c.a), c.name);
    }
    EXPECT_EQ(nlohmann::ordered_json(GpuState::Offline), "Offline");
    EXPECT_EQ(json_of_record(quorv_sysinfo::GpuInfo{"G", GpuState::Unknown, 0}),
              R"({"name":"G","state":"Unknown","video_ram_bytes":0})");
}

}  // namespace
