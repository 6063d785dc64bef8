// The operating-system and machine profile over the simulated machine: the
// registry values, the WMI rows of the canned machines and their faults, COM
// kept balanced, the monitors with their DDC/CI probe, and every handle
// released.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "common/clock.hpp"
#include "common/debug.hpp"
#include "emulator/tava.hpp"
#include "platform/combaseapi.hpp"
#include "platform/registry.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/table_endpoint.hpp"
#include "platform/wbemcli.hpp"
#include "quorv_logger/capture.hpp"
#include "quorv_sysinfo/os/windows.hpp"
#include "test_support/expected.hpp"
#include "test_support/peer.hpp"
#include "test_support/scratch_dir.hpp"

namespace {

namespace sim = platform::sim;
namespace win = quorv_sysinfo::os::windows;
using quorv_logger::Level;
using quorv_sysinfo::Architecture;
using quorv_sysinfo::GpuState;
using test_support::IsOk;
using test_support::unwrap;

// The log target that lines() filters on; records from any other target are left out of every
// count below.
constexpr std::string_view kTarget = "quorv_sysinfo::os::windows";

/// A fresh machine, a virtual clock for the DDC/CI delays and a log capture;
/// at the end, every handle, COM object, BSTR and apartment the profile took
/// must be given back.
class Profile : public ::testing::Test {
protected:
    // Runs after each test body but before the members are destroyed, so the machine can still be
    // asked. bad_closes counts closes of registry handles that were not live. Depth 0 with no
    // unbalanced uninitializes means each CoInitializeEx the profile made was matched by one
    // CoUninitialize.
    void TearDown() override {
        EXPECT_EQ(machine->handles().live("hkey"), 0u);
        EXPECT_EQ(machine->handles().live("physical_monitor"), 0u);
        EXPECT_EQ(machine->handles().bad_closes("hkey"), 0u);
        EXPECT_EQ(machine->com().objects_live(), 0u);
        EXPECT_EQ(machine->com().bstrs_live(), 0u);
        EXPECT_EQ(machine->displays().dxgi_objects_live(), 0u);
        EXPECT_EQ(machine->com().depth(), 0u);
        EXPECT_EQ(machine->com().unbalanced_uninitializes(), 0u);
    }

    /// The lines of this module at `level`.
    std::vector<std::string> lines(Level level) const {
        // Keeps the matching records in the order they were logged, so tests can compare whole
        // vectors of lines, not only counts.
        std::vector<std::string> out;
        for (const auto& r : logs.records()) {
            if (r.level == level && r.target == kTarget) {
                out.push_back(r.text);
            }
        }
        return out;
    }

    // Members are built in this order and destroyed in reverse, so the log capture goes first and
    // the virtual clock last.
    common::ScopedVirtualClock clock;
    sim::ScopedMachine machine;
    quorv_logger::LogCapture logs;
};

// ---- operating system ---------------------------------------------------------------

TEST_F(Profile, OsDetailsFromTheRegistry) {
    // Captured by reference in the case lambdas below, so it must outlive the loop that calls
    // them.
    const std::string key(sim::kCurrentVersionKey);
    struct Case {
        const char* what;
        std::function<void(sim::Machine&)> change;
        win::OsDetails expected;
        // warnings is how many Warn lines of this module the case must produce; only the two cases
        // where the key cannot be opened expect one.
        size_t warnings;
    } cases[] = {
        {"Windows 10 as installed", [](sim::Machine&) {}, {"Windows 10 Pro", "2009", "19045"}, 0},
        {"no ReleaseId",
         [&](sim::Machine& m) {
             // Only ReleaseId goes, so the release alone falls back to "Unknown" while the name
             // and build are still read.
             m.registry().edit_key(key, [](auto& values) {
                 std::erase_if(values, [](auto& v) { return v.name == "ReleaseId"; });
             });
         },
         {"Windows 10 Pro", "Unknown", "19045"},
         0},
        {"ProductName as a DWORD",
         [&](sim::Machine& m) {
             // Adds a DWORD under a differently cased name and removes the string value; the name
             // then falls back to "Windows" with no warning, so a number where text is wanted
             // yields the default rather than a failure.
             m.registry().edit_key(key, [](auto& values) {
                 values.push_back(sim::reg_dword("productNAME", 10));
                 std::erase_if(values, [](auto& v) { return v.name == "ProductName"; });
             });
         },
         {"Windows", "2009", "19045"},
         0},
        {"expandable and multi-string values, extra NULs",
         [&](sim::Machine& m) {
             // The three values are replaced by variants built with extra arguments, and
             // CurrentBuild gets four more zero bytes after its text. All three must still read as
             // their plain text, so trailing NULs are dropped.
             m.registry().edit_key(key, [](auto& values) {
                 std::erase_if(values, [](auto& v) {
                     return v.name == "ProductName" || v.name == "ReleaseId" ||
                            v.name == "CurrentBuild";
                 });
                 values.push_back(sim::reg_sz("ProductName", "Windows 10 Enterprise", 2));
                 values.push_back(sim::reg_sz("ReleaseId", "2009", 7));
                 auto build = sim::reg_sz("CurrentBuild", "19045");
                 build.data.insert(build.data.end(), {0, 0, 0, 0});
                 values.push_back(build);
             });
         },
         {"Windows 10 Enterprise", "2009", "19045"},
         0},
        {"a string without NUL and an empty one",
         [&](sim::Machine& m) {
             m.registry().edit_key(key, [](auto& values) {
                 std::erase_if(values, [](auto& v) {
                     return v.name == "ProductName" || v.name == "CurrentBuild";
                 });
                 auto name = sim::reg_sz("ProductName", "Windows 10 Home");
                 // Cutting the last two bytes removes the string's terminator, yet the text must
                 // still read whole. The empty data buffer next reads as "" rather than "Unknown",
                 // so a present but empty value is kept as it is.
                 name.data.resize(name.data.size() - 2);
                 values.push_back(name);
                 values.push_back(sim::RegistryValue{"CurrentBuild", platform::kRegSz, {}});
             });
         },
         {"Windows 10 Home", "2009", ""},
         0},
        {"no key",
         [&](sim::Machine& m) { m.registry().clear(); },
         {"Windows", "Unknown", "Unknown"},
         1},
        {"key refused",
         [&](sim::Machine& m) { m.registry().set_open_error(key, platform::kErrorAccessDenied); },
         {"Windows", "Unknown", "Unknown"},
         1},
    };
    // Each case starts from a fresh Windows 10 registry with open errors cleared and the log
    // emptied, so a change or warning from the previous case cannot leak into this one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        logs.clear();
        machine->registry().clear();
        machine->registry().clear_open_errors();
        sim::windows10_registry(*machine);
        c.change(*machine);
        // get_os_info returns details rather than an error: a missing or refused key gives the
        // defaults plus one warning.
        auto os = win::get_os_info();
        EXPECT_EQ(os, c.expected);
        EXPECT_EQ(win::platform_text(os.platform), "Windows");
        EXPECT_EQ(lines(Level::Warn).size(), c.warnings);
        // The key handle must be closed on the success and failure paths alike, and this is
        // checked per case rather than only at teardown.
        EXPECT_EQ(machine->handles().live("hkey"), 0u);
    }
    // The log is cleared at each case, so this is the warning of the last case, "key refused"; the
    // access-denied code set there shows in the text as its number.
    EXPECT_EQ(lines(Level::Warn).front(),
              "Could not open registry key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
              "NT\\CurrentVersion (error 5), using default OS details");
}

// ---- the WMI rows folded --------------------------------------------------------------

TEST_F(Profile, CannedMachines) {
    // Expected values per canned machine; memory is compared with total_memory_bytes and gpus with
    // the profile's adapter list.
    struct Case {
        const char* what;
        void (*make)(sim::Machine&);
        std::string manufacturer, model;
        quorv_sysinfo::CpuInfo cpu;
        uint64_t memory;
        std::vector<quorv_sysinfo::GpuInfo> gpus;
    } cases[] = {
        {"workstation: two packages, a 4 GiB adapter",
         sim::workstation_wmi,
         "Dell Inc.",
         "Precision 7820 Tower",
         {"GenuineIntel", "Intel(R) Xeon(R) Silver 4110 CPU @ 2.10GHz", Architecture::X86_64, 2, 16,
          32},
         68447973376,
         {{"NVIDIA Quadro P4000", GpuState::Online, 4293918720u},
          {"Intel(R) UHD Graphics 630", GpuState::Offline, 1073741824u}}},
        {"laptop",
         sim::laptop_wmi,
         "LENOVO",
         "20YG003FUS",
         {"AuthenticAMD", "AMD Ryzen 7 5800U with Radeon Graphics", Architecture::X86_64, 1, 8, 16},
         16541884416,
         {{"AMD Radeon(TM) Graphics", GpuState::Online, 536870912u}}},
        {"remote session: no maker, model or memory; an adapter without memory",
         sim::remote_session_wmi,
         "Unknown",
         "Unknown",
         {"GenuineIntel", "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz", Architecture::X86_64, 1, 4,
          8},
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Logs are cleared per case, so the empty Error and Warn checks judge only this machine.
        logs.clear();
        c.make(*machine);
        auto info = unwrap(win::get_machine_info(), "the machine profile");
        EXPECT_EQ(info.manufacturer, c.manufacturer);
        EXPECT_EQ(info.model, c.model);
        // For the workstation, the count 2 is its two processor rows, and cores 16 and logical 32
        // are sums over both rows, as cpu_info_from computes.
        EXPECT_EQ(info.cpu_info, c.cpu);
        EXPECT_EQ(info.total_memory_bytes, c.memory);
        EXPECT_EQ(info.gpus, c.gpus);
        // The monitor list must be empty for each of these machines, and the log checks below
        // require that this logs nothing.
        EXPECT_TRUE(info.monitors.empty());
        // The adapter query that failed on a null adapterRam says nothing.
        EXPECT_TRUE(lines(Level::Error).empty());
        EXPECT_TRUE(lines(Level::Warn).empty());
    }
}

// The first row supplies name, vendor and architecture. count is the number of rows, and cores and
// logical processors are summed. Names are trimmed of spaces and tabs, so whitespace alone gives
// "". A null name or vendor gives "Unknown". Architecture codes map 0 to X86, 5 to Arm, 9 to
// X86_64, 12 to Arm64 and 6 to Unknown. In the last case the sums are 32-bit: 0x80000000 +
// 0x80000000 keeps 0, and 0xFFFFFFFF + 2 keeps 1.
TEST(CpuInfoFrom, FirstPackageAndSums) {
    // Builds a processor row with the vendor fixed to "GenuineIntel"; the arguments are name,
    // architecture, cores and logical processors.
    auto row = [](std::optional<std::string> name, uint16_t arch, uint32_t cores,
                  uint32_t logical) {
        return win::Win32_Processor{std::move(name), "GenuineIntel", arch, cores, logical};
    };
    struct Case {
        std::vector<win::Win32_Processor> rows;
        quorv_sysinfo::CpuInfo expected;
    } cases[] = {
        {{row("  Xeon  ", 9, 8, 16), row("Other", 0, 8, 16)},
         {"GenuineIntel", "Xeon", Architecture::X86_64, 2, 16, 32}},
        {{row("\t \t", 0, 2, 2)}, {"GenuineIntel", "", Architecture::X86, 1, 2, 2}},
        {{row(std::nullopt, 5, 4, 4)}, {"GenuineIntel", "Unknown", Architecture::Arm, 1, 4, 4}},
        {{row("Snapdragon", 12, 8, 8)},
         {"GenuineIntel", "Snapdragon", Architecture::Arm64, 1, 8, 8}},
        {{row("Itanium", 6, 1, 1)}, {"GenuineIntel", "Itanium", Architecture::Unknown, 1, 1, 1}},
        {{win::Win32_Processor{"P", std::nullopt, 9, 1, 2}},
         {"Unknown", "P", Architecture::X86_64, 1, 1, 2}},
        {{}, {"Unknown", "Unknown", Architecture::Unknown, 0, 0, 0}},
        {{row("A", 9, 0x80000000u, 0xFFFFFFFFu), row("B", 9, 0x80000000u, 2)},
         {"GenuineIntel", "A", Architecture::X86_64, 2, 0, 1}},  // 32-bit sums wrap
    };
    for (const auto& c : cases) {
        // The cases carry no label, so printing the expected record shows which one failed.
        EXPECT_EQ(win::cpu_info_from(c.rows), c.expected) << common::debug_string(c.expected);
    }
}

// Availability 3 maps to Online and 8 to Offline; every other value tried, 4 and 0, maps to
// Unknown. gpu_state_name must give the matching name.
TEST(GpuInfoFrom, AvailabilityAndName) {
    struct Case {
        uint16_t availability;
        GpuState state;
    } cases[] = {{3, GpuState::Online},
                 {8, GpuState::Offline},
                 {4, GpuState::Unknown},
                 {0, GpuState::Unknown}};
    for (auto c : cases) {
        // The row's other fields are nullopt or 7 here, so only availability decides the state.
        auto gpu = win::gpu_info_from({"GPU", std::nullopt, std::nullopt, c.availability, 7});
        EXPECT_EQ(gpu.state, c.state) << c.availability;
        EXPECT_EQ(quorv_sysinfo::gpu_state_name(gpu.state), c.state == GpuState::Online ? "Online"
                                                            : c.state == GpuState::Offline
                                                                ? "Offline"
                                                                : "Unknown");
    }
    // A default row has no name, which becomes "Unknown".
    EXPECT_EQ(win::gpu_info_from({}).name, "Unknown");
}

// TotalPhysicalMemory may arrive as a 64-bit number or as text. Text reads as a plain decimal with
// an optional leading "+". Anything else gives 0 rather than an error: a value past UINT64_MAX
// (18446744073709551616 is one more), a unit, a minus sign, a bare "+", an empty string or no
// value at all.
TEST_F(Profile, TotalMemoryText) {
    struct Case {
        sim::WmiValue value;
        uint64_t bytes;
    } cases[] = {
        {sim::wmi_u64(17179869184), 17179869184},
        {std::string("+17179869184"), 17179869184},
        {std::string("18446744073709551615"), UINT64_MAX},
        {std::string("18446744073709551616"), 0},
        {std::string("16 GB"), 0},
        {std::string("-1"), 0},
        {std::string(""), 0},
        {std::string("+"), 0},
        {sim::WmiValue{}, 0},
    };
    // The laptop is set up once; each case overwrites the first row's field, and the profile must
    // still be returned for every one.
    sim::laptop_wmi(*machine);
    for (const auto& c : cases) {
        machine->com().edit_class("Win32_ComputerSystem",
                                  [&](auto& cls) { cls.rows[0]["TotalPhysicalMemory"] = c.value; });
        auto info = unwrap(win::get_machine_info());
        EXPECT_EQ(info.total_memory_bytes, c.bytes) << common::debug_string(c.bytes);
    }
}

// Empty Processor and ComputerSystem classes are not errors. The profile is still returned with
// default fields and one warning each, while the untouched adapters still give both GPUs.
TEST_F(Profile, ClassWithoutRowsGivesDefaultsAndAWarning) {
    sim::workstation_wmi(*machine);
    machine->com().edit_class("Win32_Processor", [&](auto& cls) { cls.rows.clear(); });
    machine->com().edit_class("Win32_ComputerSystem", [&](auto& cls) { cls.rows.clear(); });
    auto info = unwrap(win::get_machine_info());
    EXPECT_EQ(info.cpu_info,
              (quorv_sysinfo::CpuInfo{"Unknown", "Unknown", Architecture::Unknown, 0, 0, 0}));
    EXPECT_EQ(info.manufacturer, "Unknown");
    EXPECT_EQ(info.model, "Unknown");
    EXPECT_EQ(info.total_memory_bytes, 0u);
    EXPECT_EQ(info.gpus.size(), 2u);
    // The warnings come processor first, then computer system.
    EXPECT_EQ(lines(Level::Warn),
              (std::vector<std::string>{
                  "Win32_Processor returned no rows, using the Unknown processor",
                  "Win32_ComputerSystem returned no rows, using Unknown manufacturer and model"}));
}

// ---- failures ------------------------------------------------------------------------------

TEST_F(Profile, WmiFailures) {
    // Processor and computer-system failures fail the whole profile with a WmiError and log one
    // "Error querying <class>" line. Adapter failures only leave the GPU list empty and log
    // nothing.
    struct Case {
        const char* what;
        std::function<void(sim::Machine&)> change;
        /// The error's text; empty: the profile is taken.
        std::string error;
        // The Error lines this module must log, compared whole and in order.
        std::vector<std::string> error_lines;
    } cases[] = {
        {"connection refused",
         [](sim::Machine& m) { m.com().set_connect_error(platform::kWbemEAccessDenied); },
         "Error with WMI API: ConnectServer failed with HRESULT 0x80041003",
         {}},
        {"processor query fails",
         [](sim::Machine& m) {
             m.com().edit_class("Win32_Processor",
                                [&](auto& cls) { cls.query_error = platform::kWbemEAccessDenied; });
         },
         "Error with WMI API: ExecQuery failed with HRESULT 0x80041003",
         {"Error querying Win32_Processor: ExecQuery failed with HRESULT 0x80041003"}},
        {"a processor without its core count",
         [](sim::Machine& m) {
             // The second row loses its core count, so every processor row is checked, not only
             // the first; the message names the property as the query spells it.
             m.com().edit_class("Win32_Processor",
                                [&](auto& cls) { cls.rows[1].erase("NumberOfCores"); });
         },
         "Error with WMI API: Property numberOfCores is null",
         {"Error querying Win32_Processor: Property numberOfCores is null"}},
        {"an architecture that is text",
         [](sim::Machine& m) {
             // Storing text where a 16-bit number is expected fails with the VARIANT type of the
             // stored value, 8 here, instead of converting "9".
             m.com().edit_class("Win32_Processor",
                                [&](auto& cls) { cls.rows[0]["Architecture"] = std::string("9"); });
         },
         "Error with WMI API: Property architecture cannot be read as its type (VARIANT type 8)",
         {"Error querying Win32_Processor: Property architecture cannot be read as its type "
          "(VARIANT type 8)"}},
        {"computer system fails while its rows are read",
         [](sim::Machine& m) {
             m.com().edit_class("Win32_ComputerSystem", [&](auto& cls) {
                 // Makes the row enumeration fail at index 0 with the given HRESULT, after the
                 // query itself succeeded.
                 cls.next_error = std::pair<size_t, platform::HRESULT>{0, platform::kWbemEFailed};
             });
         },
         "Error with WMI API: Next failed with HRESULT 0x80041001",
         {"Error querying Win32_ComputerSystem: Next failed with HRESULT 0x80041001"}},
        {"adapter query fails: no adapters, no log",
         [](sim::Machine& m) {
             m.com().edit_class("Win32_VideoController",
                                [&](auto& cls) { cls.query_error = platform::kWbemEFailed; });
         },
         "",
         {}},
        {"an adapter with 70000 as availability: no adapters",
         [](sim::Machine& m) {
             // 70000 does not fit the 16-bit availability, so the adapter read fails. Like a
             // failed adapter query, this drops every adapter silently, not just the second.
             m.com().edit_class("Win32_VideoController",
                                [&](auto& cls) { cls.rows[1]["Availability"] = int32_t{70000}; });
         },
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        logs.clear();
        // The machine lives across cases. The connect error is cleared, the workstation set up
        // again, and each class's injected query and Next errors are reset before this case's
        // change is applied.
        machine->com().set_connect_error(0);
        sim::workstation_wmi(*machine);
        machine->com().edit_classes([](const std::string&, auto& cls) {
            cls.query_error = 0;
            cls.next_error.reset();
        });
        c.change(*machine);
        auto info = win::get_machine_info();
        if (c.error.empty()) {
            ASSERT_THAT(info, IsOk());
            EXPECT_TRUE(info->gpus.empty());
            // 2 is the workstation's two processor rows, showing that the rest of the profile
            // survived the adapter failure.
            EXPECT_EQ(info->cpu_info.count, 2u);
        } else {
            ASSERT_FALSE(info);
            EXPECT_EQ(info.error().name(), "WmiError");
            EXPECT_EQ(info.error().message(), c.error);
        }
        EXPECT_EQ(lines(Level::Error), c.error_lines);
        // COM depth, objects and BSTRs are checked per case, so a leak is tied to the failure path
        // that caused it.
        EXPECT_EQ(machine->com().depth(), 0u);
        EXPECT_EQ(machine->com().objects_live(), 0u);
        EXPECT_EQ(machine->com().bstrs_live(), 0u);
    }
}

TEST_F(Profile, ThreadAlreadyInAnApartment) {
    sim::laptop_wmi(*machine);
    // Single-threaded: CoInitializeEx refuses, and nothing may be undone.
    ASSERT_EQ(platform::CoInitializeEx(nullptr, platform::kCoinitApartmentthreaded),
              platform::kSOk);
    // The profile's own apartment request is refused, and it must fail with that HRESULT rather
    // than go on.
    auto refused = win::get_machine_info();
    ASSERT_FALSE(refused);
    EXPECT_EQ(common::debug_string(refused.error()),
              "WmiError(HResult { call: \"CoInitializeEx\", hres: 0x80010106 })");
    // Depth 1 is the test's own apartment: the refused call was not followed by a CoUninitialize.
    EXPECT_EQ(machine->com().depth(), 1u);
    // The test undoes its own initialization, so teardown sees depth 0.
    platform::CoUninitialize();
    // Multithreaded already: kSFalse counts, and is undone once.
    ASSERT_EQ(platform::CoInitializeEx(nullptr, platform::kCoinitMultithreaded), platform::kSOk);
    EXPECT_THAT(win::get_machine_info(), IsOk());
    // Depth is back to 1 after a successful run, so the profile's call that found the apartment
    // already there was matched by exactly one CoUninitialize.
    EXPECT_EQ(machine->com().depth(), 1u);
    platform::CoUninitialize();
}

TEST_F(Profile, FailingMonitorListing) {
    sim::laptop_wmi(*machine);
    sim::laptop_panel(*machine);
    // Creating the DXGI factory fails, so monitor enumeration cannot start.
    machine->displays().edit_switches([](auto& s) { s.dxgi_factory_error = platform::kEFail; });
    auto info = unwrap(win::get_machine_info());
    EXPECT_TRUE(info.monitors.empty());
    // The monitor failure is logged, wrapped in the monitor error's own text, with the HRESULT as
    // a negative decimal rather than in hex as in the WMI messages. It does not fail the profile.
    EXPECT_EQ(lines(Level::Error),
              (std::vector<std::string>{
                  "Error querying monitors: Error with monitor API: Error creating DXGI factory to "
                  "enumerate adapters: -2147467259"}));
    // The processor data is still there, so only the monitor part was dropped.
    EXPECT_EQ(info.cpu_info.count, 1u);
}

// Both error kinds put an API label before their inner message, and their debug form wraps the
// inner debug text in the kind's name.
TEST(SystemInfoErrorForms, TextAndDebug) {
    win::SystemInfoError wmi(win::SystemInfoError::WmiError{
        win::wmi::WmiError(win::wmi::WmiError::NullProperty{"adapterRam"})});
    EXPECT_EQ(wmi.message(), "Error with WMI API: Property adapterRam is null");
    EXPECT_EQ(common::debug_string(wmi), "WmiError(NullProperty { property: \"adapterRam\" })");
    win::SystemInfoError monitors(win::SystemInfoError::MonitorError{
        quorv_monitor::DisplayEnumError::generic_error("no adapters")});
    EXPECT_EQ(monitors.name(), "MonitorError");
    EXPECT_EQ(monitors.message(),
              "Error with monitor API: " +
                  quorv_monitor::DisplayEnumError::generic_error("no adapters").message());
    EXPECT_EQ(
        common::debug_string(monitors),
        "MonitorError(" +
            common::debug_string(quorv_monitor::DisplayEnumError::generic_error("no adapters")) +
            ")");
}

// select_query lists the requested names comma-separated without spaces, in request order and
// spelled as given. These spellings are the ones the error messages use for null or mistyped
// properties.
TEST(WmiQueryText, PropertiesInRecordOrder) {
    win::wmi::PropertyRequest setups[] = {
        {"name", win::wmi::ValueType::OptionalText},
        {"manufacturer", win::wmi::ValueType::OptionalText},
        {"architecture", win::wmi::ValueType::U16},
        {"numberOfCores", win::wmi::ValueType::U32},
        {"numberOfLogicalProcessors", win::wmi::ValueType::U32},
    };
    EXPECT_EQ(win::wmi::select_query("Win32_Processor", setups),
              "SELECT name,manufacturer,architecture,numberOfCores,numberOfLogicalProcessors FROM "
              "Win32_Processor");
}

}  // namespace
