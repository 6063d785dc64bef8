/*
 * Pins down the exact JSON, text and debug forms of a report. A golden run report is compared byte
 * for byte against a literal. Three variants must survive a read-and-rewrite by python3's own JSON
 * module unchanged. Doubles must come out in the shortest text that python reads back to the same
 * bits. Smaller tests cover absent optionals, empty lists, error contents, duration splitting,
 * date fractions, and the compact and pretty debug forms. run_python writes the JSON and a script
 * into a scratch directory and returns what the script printed.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "common/debug.hpp"
#include "quorv_reporting/quorv_report.hpp"
#include "test_support/peer.hpp"
#include "test_support/scratch_dir.hpp"

namespace {

using namespace quorv_reporting::quorv_report;
using namespace std::chrono_literals;
using quorv_sysinfo::Architecture;
using quorv_sysinfo::GpuState;

// Non-finite monitor densities are written as null, as in "dpi":[108.79,null] in kGolden.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

ReportDate date(int y, unsigned mo, unsigned d, std::chrono::nanoseconds time_of_day) {
    using namespace std::chrono;
    // Civil date plus time of day, so times before 1970 can be built too.
    return sys_days{year{y} / month{mo} / day{d}} + time_of_day;
}

std::string json_of(const Report& r) {
    // A failed serialization is recorded, and an empty string is returned so the following
    // comparison fails instead of dereferencing.
    auto bytes = to_json_bytes(r);
    EXPECT_TRUE(bytes);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

quorv_sysinfo::MonitorInfo golden_monitor() {
    quorv_sysinfo::MonitorInfo m;
    m.name = "Desk\xff Monitor";  // a stray byte that is not UTF-8
    m.resolution = {2560, 1440};
    // The infinite vertical density shows up as null in kGolden.
    m.dpi = {108.79, kInf};
    m.adapter_name = "Contoso Graphics 7";
    // Integers are written in decimal; 0x1234 appears as 4660 in kGolden.
    m.vendor_info = {"KVR", 0x1234, 305419896, 42, 2021};
    m.vcp_info.capabilities_success = true;
    // The byte keys become JSON object keys in decimal text: 0x02 "2", 0x10 "16", 0x52 "82", 0xC8
    // "200", 0xC9 "201", 0xDF "223".
    m.vcp_info.opcode_successes = {{0x02, true}, {0x10, false}, {0x52, false},
                                   {0xC8, true}, {0xC9, false}, {0xDF, false}};
    return m;
}

// A run report with every kind of value: an absent and a present optional
// text, a present contents, lists with entries, a non-finite density, text
// that needs escaping and text that is not UTF-8.
Report golden_report() {
    Report r;
    r.report_type = "tava";
    // 120 ms gives a three-digit fraction, ".120Z".
    r.report_date = date(2021, 10, 8, 14h + 3min + 27s + 120ms);
    r.app = {std::nullopt, "Tava Updater", "0.21.8"};
    r.user = {"1b4e28ba-2fa1-4d2b-883f-0016d3cca427", "Ada \"A\" L", std::nullopt};
    r.os = {"Windows", "Windows 10 Pro", "2009", "19045"};
    r.machine.manufacturer = "Contoso";
    r.machine.model = "Desk 1";
    r.machine.cpu_info = {"GenuineIntel", "Core i7", Architecture::X86_64, 1, 8, 16};
    r.machine.total_memory_bytes = 17179869184ull;
    r.machine.gpus = {{"Contoso Graphics 7", GpuState::Online, 4293918720u}};
    r.machine.monitors = {golden_monitor()};
    TavaReport run;
    // Split into whole seconds and the remaining nanoseconds: {"secs":12,"nanos":500000000}.
    run.duration = 12s + 500ms;
    run.tava = {"HDMI", "1.2.3.4"};
    run.result_summary = "Success";
    run.tests = {
        {0, "Pass", "test_identity", "", 1s + 250ms},
        {1, "Fail", "test_firmware_update", "line1\nline2\ttab \\ /", 5ns},
    };
    r.contents = ReportContents(run);
    return r;
}

// Compact JSON with keys in declaration order and null for every absent optional.
constexpr std::string_view kGolden =
    R"({"report_type":"tava","report_date":"2021-10-08T14:03:27.120Z",)"
    R"("app":{"prefix":null,"name":"Tava Updater","version":"0.21.8"},)"
    R"("user":{"uuid":"1b4e28ba-2fa1-4d2b-883f-0016d3cca427","name":"Ada \"A\" L","email":null},)"
    R"("os":{"platform":"Windows","name":"Windows 10 Pro","version":"2009","build":"19045"},)"
    R"("machine":{"manufacturer":"Contoso","model":"Desk 1",)"
    R"("cpu_info":{"manufacturer":"GenuineIntel","name":"Core i7","architecture":"X86_64",)"
    R"("count":1,"core_count":8,"logical_core_count":16},)"
    R"("total_memory_bytes":17179869184,)"
    R"("gpus":[{"name":"Contoso Graphics 7","state":"Online","video_ram_bytes":4293918720}],)"
    R"("monitors":[{"name":"Desk)"
    "\xEF\xBF\xBD"
    R"( Monitor","resolution":[2560,1440],"dpi":[108.79,null],)"
    R"("adapter_name":"Contoso Graphics 7",)"
    R"("vendor_info":{"vendor_id":"KVR","product_id":4660,"serial":305419896,"week":42,"year":2021},)"
    R"("vcp_info":{"capabilities_success":true,"opcode_successes":)"
    R"({"2":true,"16":false,"82":false,"200":true,"201":false,"223":false}}}]},)"
    R"("contents":{"Tava":{"duration":{"secs":12,"nanos":500000000},)"
    R"("tava":{"kind":"HDMI","fw_version":"1.2.3.4"},"result_summary":"Success",)"
    R"("tests":[{"num":0,"result":"Pass","name":"test_identity","details":"",)"
    R"("duration":{"secs":1,"nanos":250000000}},)"
    R"({"num":1,"result":"Fail","name":"test_firmware_update",)"
    R"("details":"line1\nline2\ttab \\ /","duration":{"secs":0,"nanos":5}}]}}})";

TEST(ReportJson, GoldenRunReport) {
    EXPECT_EQ(json_of(golden_report()), kGolden);
}

// Runs the python3 `script` on a file holding `json` (its path is the
// script's first argument) and returns what it printed.
std::string run_python(std::string_view script_text, const std::string& json) {
    test_support::ScratchDir dir("report_json");
    // The JSON goes through a file so python reads the exact bytes, without shell quoting.
    test_support::write_text(dir / "report.json", json);
    test_support::write_text(dir / "check.py", script_text);
    auto result = test_support::run_peer(
        {"python3", (dir / "check.py").string(), (dir / "report.json").string()});
    // A failed run is recorded with its output, and the output is still returned so the caller's
    // comparison shows it.
    EXPECT_TRUE(result.succeeded()) << result.output;
    return result.output;
}

// Reads `json` with python3's own JSON module (duplicate keys and NaN or
// Infinity rejected, key order kept) and writes it back compactly; returns
// what python printed.
std::string python_round_trip(const std::string& json) {
    // errors="strict" rejects bytes that are not UTF-8, and newline="" keeps line ends as they
    // are. The hook rejects duplicate keys, and parse_constant rejects NaN and Infinity. Dumping
    // compactly with ensure_ascii=False and allow_nan=False gives back ours only if key order,
    // escapes and number text all match python's.
    return run_python(R"(import json, sys
def pairs(items):
    keys = [k for k, _ in items]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate key")
    return dict(items)
def constant(name):
    raise ValueError("not JSON: " + name)
raw = open(sys.argv[1], encoding="utf-8", errors="strict", newline="").read()
value = json.loads(raw, object_pairs_hook=pairs, parse_constant=constant)
sys.stdout.write(json.dumps(value, separators=(",", ":"), ensure_ascii=False, allow_nan=False))
)",
                      json);
}

TEST(ReportJson, IndependentReaderAgreesByteForByte) {
    Report run = golden_report();
    Report error = golden_report();
    error.app.prefix = "tava";
    error.user.name.reset();
    error.user.email = "ada@example.com";
    error.contents = ReportContents(TavaErrorReport{"Failed to open: \"x\"\x01"});
    // Both NaN and negative infinity must be written as null, or python's parse_constant hook
    // fails the run.
    error.machine.monitors[0].dpi = {kNaN, -kInf};
    Report bare = golden_report();
    // The "bare" report checks null contents and empty lists.
    bare.contents.reset();
    bare.machine.gpus.clear();
    bare.machine.monitors.clear();
    for (const Report* r : {&run, &error, &bare}) {
        std::string ours = json_of(*r);
        EXPECT_EQ(python_round_trip(ours), ours);
    }
}

// The report's doubles (the monitors' densities): each is written in the
// shortest decimal form that reads back to the same value, a whole number
// with ".0", and python reads back the very same bits.
TEST(ReportJson, DoublesAreTheShortestTextThatReadsBackTheSameValue) {
    // The expected texts follow python's float printing: ".0" on whole numbers, and exponents with
    // a sign and at least two digits. Values with exponents from -4 up to 15 use plain digits, as
    // 123456789012345.0 does, while 1e21 and 2.5e16 take the exponent form.
    struct Case {
        double value;
        std::string_view json;
    } cases[] = {
        {96.0, "96.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123.456, "123.456"},
        {-108.79, "-108.79"},
        {0.0001, "0.0001"},
        {1e-7, "1e-07"},
        {1e21, "1e+21"},
        {123456789012345.0, "123456789012345.0"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {-std::numeric_limits<double>::min(), "-2.2250738585072014e-308"},
        // Values for which a digit generator that is not always shortest
        // writes one digit more.
        {30.993629727936298, "30.9936297279363"},
        {313.85587254538717, "313.8558725453872"},
        {2.5177795440463832e+16, "2.517779544046383e+16"},
        {-3.2238395406493718e-236, "-3.223839540649372e-236"},
    };
    Report r = golden_report();
    r.machine.monitors.clear();
    std::string expected_bits;
    for (const auto& c : cases) {
        auto m = golden_monitor();
        m.dpi = {c.value, c.value};
        r.machine.monitors.push_back(m);
        uint64_t bits = std::bit_cast<uint64_t>(c.value);
        // The "float " prefix also checks that python read a float; "96" without ".0" would read
        // as int.
        expected_bits += "float ";
        for (int i = 0; i < 16; ++i) {  // little-endian bytes, high digit first
            // Byte i/2 is taken low byte first, and within it the high nibble first (shift 4 for
            // even i). For example, -0.0 has only the top bit set and gives "0000000000000080",
            // matching python's struct.pack("<d").hex().
            expected_bits += "0123456789abcdef"[(bits >> (8 * (i / 2) + 4 * (1 - i % 2))) & 0xF];
        }
        expected_bits += '\n';
    }
    std::string json = json_of(r);
    size_t at = 0;
    for (const auto& c : cases) {
        std::string dpi = "\"dpi\":[" + std::string(c.json) + "," + std::string(c.json) + "]";
        // The search resumes after the previous match, so the monitors must appear in case order.
        // A missing case leaves `at` unchanged so the later cases are still checked.
        size_t found = json.find(dpi, at);
        EXPECT_NE(found, std::string::npos) << c.json;
        at = found == std::string::npos ? at : found + dpi.size();
    }
    EXPECT_EQ(run_python(R"(import json, struct, sys
report = json.loads(open(sys.argv[1], encoding="utf-8").read())
for monitor in report["machine"]["monitors"]:
    value = monitor["dpi"][0]
    sys.stdout.write(type(value).__name__ + " " + struct.pack("<d", value).hex() + "\n")
)",
                         json),
              expected_bits);
}

TEST(ReportJson, OptionalValuesAndEmptyLists) {
    Report r = golden_report();
    r.contents.reset();
    r.machine.gpus.clear();
    r.machine.monitors.clear();
    r.app.prefix = "qv";
    r.user.name.reset();
    r.user.email.reset();
    std::string json = json_of(r);
    // Empty contents is written as null, and it is the last key of the report.
    EXPECT_TRUE(json.ends_with(R"(,"contents":null})")) << json;
    EXPECT_NE(json.find(R"("gpus":[],"monitors":[])"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("app":{"prefix":"qv","name":"Tava Updater","version":"0.21.8"})"),
              std::string::npos);
    EXPECT_NE(
        json.find(
            R"("user":{"uuid":"1b4e28ba-2fa1-4d2b-883f-0016d3cca427","name":null,"email":null})"),
        std::string::npos);
}

TEST(ReportJson, ErrorReportContents) {
    Report r = golden_report();
    r.contents = ReportContents(TavaErrorReport{"Could not open"});
    EXPECT_TRUE(
        json_of(r).ends_with(R"(,"contents":{"TavaError":{"error_reason":"Could not open"}}})"));
}

TEST(ReportJson, DurationsSplitIntoSecondsAndNanos) {
    struct Case {
        Duration d;
        std::string_view json;
    } cases[] = {
        {12s + 500ms, R"({"secs":12,"nanos":500000000})"},
        {Duration::zero(), R"({"secs":0,"nanos":0})"},
        {999999999ns, R"({"secs":0,"nanos":999999999})"},
        {1s, R"({"secs":1,"nanos":0})"},
        {Duration::max(), R"({"secs":9223372036,"nanos":854775807})"},
        {-5s, R"({"secs":0,"nanos":0})"},
    };
    for (const auto& c : cases) {
        TestDetails t{3, "Pass", "t", "", c.d};
        // Converts through nlohmann::ordered_json, so the duration object is checked on its own
        // with its key order kept.
        auto j = nlohmann::ordered_json(t);
        EXPECT_EQ(j["duration"].dump(), c.json);
    }
}

TEST(ReportDateText, FractionByPrecision) {
    struct Case {
        ReportDate when;
        std::string_view text;
    } cases[] = {
        {date(2021, 10, 8, 14h + 3min + 27s), "2021-10-08T14:03:27Z"},
        {date(2021, 10, 8, 14h + 3min + 27s + 120ms), "2021-10-08T14:03:27.120Z"},
        {date(2021, 10, 8, 14h + 3min + 27s + 5ns), "2021-10-08T14:03:27.000000005Z"},
        {date(2021, 10, 8, 14h + 3min + 27s + 120us), "2021-10-08T14:03:27.000120Z"},
        {date(2021, 10, 8, 14h + 3min + 27s + 1ms + 1us), "2021-10-08T14:03:27.001001Z"},
        {date(2021, 10, 8, 14h + 3min + 27s + 999999999ns), "2021-10-08T14:03:27.999999999Z"},
        {date(1970, 1, 1, 0s), "1970-01-01T00:00:00Z"},
        {date(1969, 12, 31, 23h + 59min + 59s + 500ms), "1969-12-31T23:59:59.500Z"},
        {date(2000, 2, 29, 9h + 5min + 7s), "2000-02-29T09:05:07Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_report_date(c.when), c.text);
    }
}

TEST(ReportDebugForm, CompactFormOfAReport) {
    Report r = golden_report();
    r.machine.monitors.clear();
    r.machine.gpus.clear();
    r.contents = ReportContents(TavaErrorReport{"gone"});
    // The compact form quotes and escapes strings, and shows optionals as None or Some(...). The
    // date appears in the same text as the JSON.
    EXPECT_EQ(common::debug_string(r),
              "Report { report_type: \"tava\", report_date: 2021-10-08T14:03:27.120Z, "
              "app: AppInfo { prefix: None, name: \"Tava Updater\", version: \"0.21.8\" }, "
              "user: UserInfo { uuid: \"1b4e28ba-2fa1-4d2b-883f-0016d3cca427\", "
              "name: Some(\"Ada \\\"A\\\" L\"), email: None }, "
              "os: OsInfo { platform: \"Windows\", name: \"Windows 10 Pro\", version: \"2009\", "
              "build: \"19045\" }, "
              "machine: MachineInfo { manufacturer: \"Contoso\", model: \"Desk 1\", "
              "cpu_info: CpuInfo { manufacturer: \"GenuineIntel\", name: \"Core i7\", "
              "architecture: X86_64, count: 1, core_count: 8, logical_core_count: 16 }, "
              "total_memory_bytes: 17179869184, gpus: [], monitors: [] }, "
              "contents: Some(TavaError(TavaErrorReport { error_reason: \"gone\" })) }");
}

TEST(ReportDebugForm, PrettyFormOfRunContentsAndMonitor) {
    TavaReport run;
    run.duration = 12s + 500ms;
    run.tava = {"HDMI", "1.2.3.4"};
    run.result_summary = "Success";
    run.tests = {{0, "Pass", "test_identity", "", 1s + 250ms}};
    // The pretty form indents four spaces per level and ends every field with a comma. Durations
    // appear as decimal seconds, such as 12.5s.
    EXPECT_EQ(common::debug_pretty(ReportContents(run)),
              "Tava(\n"
              "    TavaReport {\n"
              "        duration: 12.5s,\n"
              "        tava: TavaInfo {\n"
              "            kind: \"HDMI\",\n"
              "            fw_version: \"1.2.3.4\",\n"
              "        },\n"
              "        result_summary: \"Success\",\n"
              "        tests: [\n"
              "            TestDetails {\n"
              "                num: 0,\n"
              "                result: \"Pass\",\n"
              "                name: \"test_identity\",\n"
              "                details: \"\",\n"
              "                duration: 1.25s,\n"
              "            },\n"
              "        ],\n"
              "    },\n"
              ")");
    auto m = golden_monitor();
    m.name = "M";
    m.vcp_info.opcode_successes = {{0x02, true}, {0x10, false}};
    // The infinite density prints as inf here, unlike the null in JSON; maps print in braces as
    // key: value.
    EXPECT_EQ(common::debug_string(m),
              "MonitorInfo { name: \"M\", resolution: (2560, 1440), dpi: (108.79, inf), "
              "adapter_name: \"Contoso Graphics 7\", vendor_info: VendorInfo { vendor_id: \"KVR\", "
              "product_id: 4660, serial: 305419896, week: 42, year: 2021 }, "
              "vcp_info: VcpInfo { capabilities_success: true, "
              "opcode_successes: {2: true, 16: false} } }");
    EXPECT_EQ(common::debug_pretty(m.vcp_info),
              "VcpInfo {\n"
              "    capabilities_success: true,\n"
              "    opcode_successes: {\n"
              "        2: true,\n"
              "        16: false,\n"
              "    },\n"
              "}");
    // The resolution pair prints as a tuple in parentheses, one element per line.
    EXPECT_EQ(common::debug_pretty(m.resolution), "(\n    2560,\n    1440,\n)");
    EXPECT_EQ(common::debug_string(quorv_sysinfo::VcpInfo{}),
              "VcpInfo { capabilities_success: false, opcode_successes: {} }");
}

}  // namespace
