// Enumeration of the simulated machine's displays: the merge of the GDI,
// DXGI and DPI views, its failures, and the DDC/CI control of each display.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/clock.hpp"
#include "platform/dxgi.hpp"
#include "platform/shcore.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/machine.hpp"
#include "platform/sim/table_endpoint.hpp"
#include "quorv_logger/capture.hpp"
#include "quorv_monitor/lib.hpp"
#include "quorv_monitor/windows/mod.hpp"

namespace {

using quorv_logger::Level;
using quorv_monitor::Monitor;
using quorv_monitor::windows::WindowsMonitor;
namespace sim = platform::sim;

// Casts without a type check; it is only for monitors from this platform's enumeration.
const WindowsMonitor& win(const Monitor& m) {
    return *static_cast<const WindowsMonitor*>(m.as_any());
}

std::vector<std::unique_ptr<Monitor>> enumerate() {
    auto r = quorv_monitor::enum_monitors();
    // On failure, the error text is streamed so the cause shows in the test output.
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? std::move(*r) : std::vector<std::unique_ptr<Monitor>>{};
}

// Rectangles are shifted so the smallest left edge becomes 0. In the negative-x case, the first
// monitor ends up starting at 1920, the width of the second monitor, which lies left of it.
// Machines with no negative coordinate keep their rectangles as they are.
TEST(Enumeration, NormalizedRectanglesStartAtZeroWhenAMonitorSitsLeftOfTheOrigin) {
    struct Case {
        const char* name;
        std::vector<platform::HMONITOR> (*build)(sim::Machine&);
        std::vector<platform::RECT> normalized;
    };
    const Case cases[] = {
        {"negative x", sim::two_monitors_negative_x, {{1920, 0, 4480, 1440}, {0, 0, 1920, 1080}}},
        {"laptop", sim::laptop_panel, {{0, 0, 1920, 1080}}},
        {"monitor and Tava",
         [](sim::Machine& m) { return sim::monitor_and_tava(m, nullptr); },
         {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ScopedMachine machine;
        c.build(*machine);
        auto monitors = enumerate();
        ASSERT_EQ(monitors.size(), c.normalized.size());
        for (size_t i = 0; i < monitors.size(); ++i) {
            // Indices follow the enumeration order, starting at 0.
            EXPECT_EQ(monitors[i]->index(), i);
            EXPECT_TRUE(monitors[i]->normalized_desktop_rect() == c.normalized[i]);
        }
    }
}

// Each DXGI output is matched to its own GDI record, so two outputs give two device names and one
// GDI record apiece.
TEST(Enumeration, EachOutputGetsItsOwnGdiRecordsAndNames) {
    sim::ScopedMachine machine;
    sim::two_monitors_negative_x(*machine);
    auto monitors = enumerate();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0]->display_description(), "\\\\.\\DISPLAY1");
    EXPECT_EQ(monitors[1]->display_description(), "\\\\.\\DISPLAY2");
    EXPECT_EQ(win(*monitors[0]).gdi_info.size(), 1u);
    EXPECT_EQ(monitors[0]->resolution(), (std::pair<uint64_t, uint64_t>{2560, 1440}));
    EXPECT_EQ(monitors[1]->resolution(), (std::pair<uint64_t, uint64_t>{1920, 1080}));
    // The adapter description is the simulated DXGI adapter's.
    EXPECT_EQ(monitors[0]->adapter_description(), "Simulated Display Adapter");
    EXPECT_EQ(monitors[0]->product_name(), "LG ULTRAGEAR");
    EXPECT_EQ(monitors[1]->vendor_info().vendor_id, "ACR");
    EXPECT_TRUE(monitors[0]->is_connected());
}

// Both GDI monitor records name the adapter DISPLAY1, so they belong to one output and give a
// single monitor holding both records, in the order they were added.
TEST(Enumeration, DisplayDeviceWithAnInactiveSecondMonitorGivesBothToOneMonitor) {
    sim::ScopedMachine machine;
    sim::MonitorSetup inactive;
    inactive.gdi_name = "\\\\.\\DISPLAY1";
    inactive.state_flags = 0;
    inactive.hardware_id = "ACR0766";
    machine->displays().add_monitor(inactive);
    sim::MonitorSetup active;
    active.gdi_name = "\\\\.\\DISPLAY1";
    machine->displays().add_monitor(active);
    auto monitors = enumerate();
    ASSERT_EQ(monitors.size(), 1u);
    const auto& gdi = win(*monitors[0]).gdi_info;
    ASSERT_EQ(gdi.size(), 2u);
    EXPECT_EQ(gdi[0].device.StateFlags, 0u);  // the inactive one first
    EXPECT_EQ(gdi[1].device.StateFlags, 3u);
    // Both records come from the same display adapter.
    EXPECT_EQ(gdi[0].adapter, gdi[1].adapter);
    // Only the active record carries an HMONITOR, and it is the handle the monitor reports as its
    // own.
    ASSERT_TRUE(gdi[1].hmonitor);
    EXPECT_EQ(*gdi[1].hmonitor, win(*monitors[0]).hmonitor());
}

TEST(Enumeration, DpiAwarenessDecidesTheLogicalResolution) {
    struct Case {
        std::optional<int32_t> awareness;
        bool two_outputs;
        std::pair<uint64_t, uint64_t> logical;
        std::pair<double, double> scale;
        std::string text;
    };
    // An effective DPI of 144 is a scale of 144/96 = 1.5. Under per-monitor awareness, and under
    // system awareness with one output, the 3840x2160 desktop becomes 2560x1440 logical pixels.
    // With a second output under system awareness, or when unaware or of an unknown value, the
    // logical size is the screen size, at scale 1.0.
    const Case cases[] = {
        {2, false, {2560, 1440}, {1.5, 1.5}, "per_monitor"},
        {1, false, {2560, 1440}, {1.5, 1.5}, "system"},
        {1, true, {3840, 2160}, {1.0, 1.0}, "system"},
        {0, false, {3840, 2160}, {1.0, 1.0}, "unaware"},
        {7, false, {3840, 2160}, {1.0, 1.0}, "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + (c.two_outputs ? " two outputs" : ""));
        sim::ScopedMachine machine;
        // The awareness switch is set before the monitors are added, and enumerate() reads it from
        // the machine.
        machine->displays().edit_switches([&](auto& s) { s.dpi_awareness = c.awareness; });
        sim::MonitorSetup big;
        big.desktop = {0, 0, 3840, 2160};
        big.effective_dpi = {144, 144};
        machine->displays().add_monitor(big);
        if (c.two_outputs) {
            sim::MonitorSetup other;
            other.desktop = {3840, 0, 5760, 1080};
            machine->displays().add_monitor(other);
        }
        quorv_logger::LogCapture logs;
        auto monitors = enumerate();
        ASSERT_FALSE(monitors.empty());
        EXPECT_EQ(quorv_monitor::windows::awareness_name(win(*monitors[0]).dpi_awareness), c.text);
        EXPECT_EQ(monitors[0]->logical_resolution(), c.logical);
        EXPECT_EQ(monitors[0]->scale_factor(), c.scale);
        // The warning appears exactly when the awareness value is not one of the known ones.
        EXPECT_EQ(logs.contains(Level::Warn, "quorv_monitor::windows",
                                "DPI awareness: unknown; That's unexpected...defaulting "
                                "logical_resolution to screen_dimensions"),
                  c.text == "unknown");
    }
}

TEST(Enumeration, PixelDensityRotationAndSummary) {
    sim::ScopedMachine machine;
    sim::MonitorSetup s;
    s.desktop = {0, 0, 1920, 1200};
    // The rotation value 3 is reported as 180 degrees, as RotationValues also shows.
    s.rotation = 3;
    s.registry = {sim::edid_value(sim::make_edid("GSM", 0x5B08, 7, "P", 1920, 1200, 508, 318))};
    machine->displays().add_monitor(s);
    auto monitors = enumerate();
    ASSERT_EQ(monitors.size(), 1u);
    const auto& m = *monitors[0];
    // The density is 1920 pixels over 508 mm, that is 20 inches, about 96 per inch; the computed
    // value comes out just under 96, so the check allows 0.000005.
    EXPECT_NEAR(m.pixel_density().first, 95.99995, 0.000005);
    EXPECT_EQ(m.physical_size(), (std::pair<uint64_t, uint64_t>{508, 318}));
    EXPECT_EQ(m.rotation(), 180u);
    // The summary is the index, the product name, the resolution in brackets, and the adapter
    // description in parentheses.
    EXPECT_EQ(m.summary(), "0. P [1920x1200] (Simulated Display Adapter)");
    // The DXGI mode is width, height and refresh rate in hertz.
    EXPECT_EQ(m.dxgi_mode(), (std::tuple<uint64_t, uint64_t, double>{1920, 1200, 60.0}));
}

TEST(Enumeration, RotationValues) {
    // The raw values 0 and 1 both give 0 degrees, and each step above 1 adds 90.
    const std::pair<int32_t, uint32_t> cases[] = {{0, 0}, {1, 0}, {2, 90}, {3, 180}, {4, 270}};
    for (auto [value, degrees] : cases) {
        sim::ScopedMachine machine;
        sim::MonitorSetup s;
        s.rotation = value;
        machine->displays().add_monitor(s);
        auto monitors = enumerate();
        ASSERT_EQ(monitors.size(), 1u);
        EXPECT_EQ(monitors[0]->rotation(), degrees) << value;
    }
}

TEST(Enumeration, DpiFailures) {
    struct Case {
        platform::MONITOR_DPI_TYPE failing;
        bool listed;
        std::string warning;
        // The DPI traces that follow the queries, in order.
        std::vector<std::string> traces;
    };
    // The DPI queries run in the order effective, angular, raw, and each trace follows only a
    // query that succeeded. A failed effective or angular query fails the whole enumeration. A
    // failed raw query only warns: the raw DPI is traced as (0, 0), the default DPI is traced
    // after it, and the monitor is still listed.
    const Case cases[] = {
        {platform::kMdtEffectiveDpi, false, "GetDpiForMonitor failed to fetch effective dpi", {}},
        {platform::kMdtAngularDpi,
         false,
         "GetDpiForMonitor failed to fetch angular dpi",
         {"Effective DPI: (144, 144)"}},
        {platform::kMdtRawDpi,
         true,
         "GetDpiForMonitor failed to fetch raw api",
         {"Effective DPI: (144, 144)", "Angular DPI: (141, 141)", "Raw DPI: (0, 0)",
          "Default DPI: (144, 144)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        sim::ScopedMachine machine;
        sim::laptop_panel(*machine);
        machine->displays().edit_monitor(machine->displays().monitors()[0],
                                         [&](auto& s) { s.dpi_failures = {c.failing}; });
        quorv_logger::LogCapture logs;
        auto r = quorv_monitor::enum_monitors();
        EXPECT_TRUE(logs.contains(Level::Warn, "quorv_monitor::windows", c.warning));
        std::vector<std::string> traces;
        for (const auto& text : logs.texts("quorv_monitor::windows")) {
            // Keeps only the DPI traces out of everything logged under the target.
            if (text.find(" DPI: ") != std::string::npos) {
                traces.push_back(text);
            }
        }
        EXPECT_EQ(traces, c.traces);
        if (c.listed) {
            ASSERT_TRUE(r);
            // The failed raw query leaves the listed monitor's raw DPI at zero.
            EXPECT_EQ(win(*r->at(0)).raw_dpi, (std::pair<uint32_t, uint32_t>{0, 0}));
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), "GetDpiForMonitor failed");
        }
        // A monitor built before the failure gives its handle back.
        EXPECT_EQ(machine->handles().live("physical_monitor"), 0u + (c.listed ? 1u : 0u));
    }
    sim::ScopedMachine machine;
    sim::laptop_panel(*machine);
    // Removing the process awareness makes its query fail, which fails the enumeration as a whole
    // rather than one monitor.
    machine->displays().edit_switches([](auto& s) { s.dpi_awareness.reset(); });
    auto r = quorv_monitor::enum_monitors();
    ASSERT_FALSE(r);
    EXPECT_EQ(common::debug_string(r.error()),
              "EnumerationFailure(\"GetProcessDpiAwareness failed\")");
}

TEST(Enumeration, DxgiFailures) {
    {
        sim::ScopedMachine machine;
        sim::laptop_panel(*machine);
        // A factory that cannot be created fails the enumeration, with the HRESULT shown as a
        // signed decimal.
        machine->displays().edit_switches([](auto& s) { s.dxgi_factory_error = platform::kEFail; });
        auto r = quorv_monitor::enum_monitors();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(),
                  "Error creating DXGI factory to enumerate adapters: -2147467259");
    }
    {
        // A failed mode list skips the output; later outputs move up.
        sim::ScopedMachine machine;
        auto hs = sim::two_monitors_negative_x(*machine);
        machine->displays().edit_monitor(hs[0],
                                         [](auto& s) { s.mode_list_error = platform::kEFail; });
        auto monitors = enumerate();
        ASSERT_EQ(monitors.size(), 1u);
        // The monitor's index counts listed monitors, while output_index keeps its position among
        // the adapter's DXGI outputs.
        EXPECT_EQ(monitors[0]->index(), 0u);
        EXPECT_EQ(monitors[0]->output_index(), 1u);
        EXPECT_EQ(machine->displays().dxgi_objects_live(), 1u);  // the adapter the monitor shares
    }
}

TEST(Enumeration, DxgiReferencesAreReleasedWithTheLastMonitor) {
    sim::ScopedMachine machine;
    sim::two_monitors_negative_x(*machine);
    {
        auto monitors = enumerate();
        ASSERT_EQ(monitors.size(), 2u);
        // Both monitors share one adapter object, so a single DXGI object is live.
        EXPECT_EQ(machine->displays().dxgi_objects_live(), 1u);  // the shared adapter only
        monitors.pop_back();
        // Dropping one monitor keeps the shared adapter alive for the other; only the last
        // monitor's release at the end of scope frees it.
        EXPECT_EQ(machine->displays().dxgi_objects_live(), 1u);
    }
    EXPECT_EQ(machine->displays().dxgi_objects_live(), 0u);

    // The adapter's release reports the count it leaves, once.
    quorv_logger::LogCapture logs;
    // The result is discarded at once, so its adapter is released within this statement and traces
    // the count it leaves, 0.
    enumerate();
    EXPECT_EQ(
        logs.count(Level::Trace, "quorv_monitor::windows::dxgi", "Drop `MonitorAdapter`. RC: 0"),
        1u);
}

TEST(Enumeration, FailedOutputsAreSkippedAndAFailedAdapterEndsTheList) {
    constexpr std::string_view dxgi = "quorv_monitor::windows::dxgi";
    {
        // An output that cannot be obtained is logged and the next one is
        // asked; the skipped output takes no index.
        sim::ScopedMachine machine;
        auto hs = sim::two_monitors_negative_x(*machine);
        machine->displays().edit_monitor(hs[0],
                                         [](auto& s) { s.enum_output_error = platform::kEFail; });
        quorv_logger::LogCapture logs;
        auto monitors = enumerate();
        ASSERT_EQ(monitors.size(), 1u);
        // The skipped first output leaves the second at index 0 while its output_index stays 1.
        EXPECT_EQ(monitors[0]->index(), 0u);
        EXPECT_EQ(monitors[0]->output_index(), 1u);
        EXPECT_EQ(
            logs.count(Level::Error, dxgi,
                       "An error occurred while obtaining a DXGI adapter monitor: -2147467259"),
            1u);
    }
    {
        // An adapter whose outputs fail at every index never reports their
        // end: its walk gives up after a run of failures, and the next
        // adapter's outputs are still listed.
        sim::ScopedMachine machine;
        sim::AdapterSetup broken;
        // Every output index of this adapter fails, so its outputs never report an end.
        broken.enum_outputs_error = platform::kDxgiErrorNotCurrentlyAvailable;
        machine->displays().add_adapter(broken);
        machine->displays().add_adapter({});
        sim::MonitorSetup on_good;
        // Places the monitor on the second adapter, the one that works.
        on_good.adapter = 1;
        machine->displays().add_monitor(on_good);
        quorv_logger::LogCapture logs;
        auto monitors = enumerate();
        ASSERT_EQ(monitors.size(), 1u);
        EXPECT_EQ(monitors[0]->index(), 0u);
        // Sixteen failed output queries are logged before the walk gives up, and then the adapter
        // is treated as exhausted.
        EXPECT_EQ(
            logs.count(Level::Error, dxgi,
                       "An error occurred while obtaining a DXGI adapter monitor: -2005270494"),
            16u);
        EXPECT_TRUE(
            logs.contains(Level::Error, dxgi,
                          "Giving up on the outputs of adapter 0 after 16 failures in a row"));
        EXPECT_TRUE(logs.contains(Level::Trace, dxgi, "Exhausted monitors on adapter 0"));
        // Clearing the monitors also frees the broken adapter, leaving no DXGI object live.
        monitors.clear();
        EXPECT_EQ(machine->displays().dxgi_objects_live(), 0u);
    }
    {
        // An adapter that cannot be obtained ends the adapter list.
        sim::ScopedMachine machine;
        sim::two_monitors_negative_x(*machine);
        // Adapter 0 failing ends the adapter list, so neither of the two monitors is listed and
        // nothing DXGI is left live.
        machine->displays().edit_switches(
            [](auto& s) { s.enum_adapter_errors[0] = platform::kEFail; });
        EXPECT_TRUE(enumerate().empty());
        EXPECT_EQ(machine->displays().dxgi_objects_live(), 0u);
    }
}

TEST(EnumerationWithVendor, KeepsOnlyTheMaker) {
    sim::ScopedMachine machine;
    sim::monitor_and_tava(*machine, nullptr);
    auto tavas = quorv_monitor::enum_monitors_with_vendor("KVR");
    ASSERT_TRUE(tavas);
    ASSERT_EQ(tavas->size(), 1u);
    // The filtered monitor keeps its index from the full enumeration.
    EXPECT_EQ((*tavas)[0]->index(), 1u);
    EXPECT_EQ((*tavas)[0]->vendor_info().serial, 0x00C0FFEEu);
    // The maker match is case-sensitive: "kvr" matches nothing and gives an empty list, not an
    // error.
    auto none = quorv_monitor::enum_monitors_with_vendor("kvr");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    sim::ScopedMachine other;
    sim::laptop_panel(*other);
    // A machine with no monitor of that maker also gives an empty list rather than an error.
    auto empty = quorv_monitor::enum_monitors_with_vendor("KVR");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(EnumControl, FirstPhysicalMonitorIsKeptAndTheOthersGoAtOnce) {
    sim::ScopedMachine machine;
    sim::MonitorSetup s;
    // Two DDC/CI endpoints behind one monitor handle.
    s.physical = {std::make_shared<sim::TableEndpoint>(), std::make_shared<sim::TableEndpoint>()};
    machine->displays().add_monitor(s);
    quorv_logger::LogCapture logs;
    {
        auto monitors = enumerate();
        ASSERT_EQ(monitors.size(), 1u);
        EXPECT_NE(monitors[0]->ddc_control(), nullptr);
        // The test expects the kept control to have skip_capabilities set.
        EXPECT_TRUE(monitors[0]->ddc_control()->skip_capabilities);
        // Only the first physical monitor's handle stays open; the second is closed during
        // enumeration, and the warning about it is logged once.
        EXPECT_EQ(machine->handles().live("physical_monitor"), 1u);
        EXPECT_EQ(logs.count(Level::Warn, "quorv_monitor::windows",
                             "Found more than 1 monitor on this handle, only using the first one"),
                  1u);
    }
    // Dropping the monitor closes the kept handle, with no bad close.
    EXPECT_EQ(machine->handles().live("physical_monitor"), 0u);
    EXPECT_EQ(machine->handles().bad_closes("physical_monitor"), 0u);
}

TEST(EnumControl, NoPhysicalMonitorOrNoGdiRecordGivesNoControl) {
    sim::ScopedMachine machine;
    // A default setup has no DDC/CI endpoint, so enum_control() finds no physical monitor and logs
    // the warning.
    machine->displays().add_monitor({});  // no DDC/CI endpoint
    quorv_logger::LogCapture logs;
    auto monitors = enumerate();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0]->ddc_control(), nullptr);
    EXPECT_TRUE(logs.contains(Level::Warn, "quorv_monitor::windows",
                              "enum_control() got no monitors, bailing early"));

    // An output that matches no GDI display device.
    sim::ScopedMachine other;
    sim::MonitorSetup s;
    s.physical = {std::make_shared<sim::TableEndpoint>()};
    // The DXGI output names a device that no GDI record has, so its monitor gets no GDI record.
    s.wide_gdi_name = u"\\\\.\\DISPLAY9";
    other->displays().add_monitor(s);
    // Clearing the capture keeps the first machine's warnings from satisfying the checks below.
    logs.clear();
    auto m2 = enumerate();
    ASSERT_EQ(m2.size(), 1u);
    EXPECT_TRUE(win(*m2[0]).gdi_info.empty());
    EXPECT_EQ(m2[0]->ddc_control(), nullptr);
    // With no GDI record, no physical monitor handle is opened, so none is left live.
    EXPECT_EQ(other->handles().live("physical_monitor"), 0u);
    EXPECT_TRUE(logs.contains(Level::Warn, "quorv_monitor::windows",
                              "GDI info empty, bailing on enum_control()"));
    EXPECT_TRUE(logs.contains(Level::Error, "quorv_monitor::windows",
                              "Unable to acquire vendor_id, gdi_info is empty"));
}

TEST(GdiText, EachSetStateFlagIsTracedAndNoneFilters) {
    struct Case {
        platform::DWORD flags;
        std::vector<std::string> traces;
    };
    // State flags are traced in decimal (0x1C as 28) before the per-flag lines, and flags 0 give
    // the header trace alone.
    const Case cases[] = {
        {0x0, {"State flags: 0"}},
        {0x3, {"State flags: 3", "Monitor is active", "Monitor is attached"}},
        {0x1C, {"State flags: 28", "Monitor is mirroring", "Monitor is vga compatible"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        sim::ScopedMachine machine;
        sim::MonitorSetup s;
        s.state_flags = c.flags;
        machine->displays().add_monitor(s);
        quorv_logger::LogCapture logs;
        auto records = quorv_monitor::windows::gdi::enum_system_monitors_gdi();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].device.StateFlags, c.flags);
        std::vector<std::string> traces;
        // Keeps only the state-flag traces, in the order they were logged.
        for (const auto& text : logs.texts("quorv_monitor::windows::gdi")) {
            if (text.starts_with("State flags: ") || text.starts_with("Monitor is ")) {
                traces.push_back(text);
            }
        }
        EXPECT_EQ(traces, c.traces);
    }
}

TEST(GdiText, DescribesARecordLineByLine) {
    sim::ScopedMachine machine;
    sim::laptop_panel(*machine);
    auto records = quorv_monitor::windows::gdi::enum_system_monitors_gdi();
    ASSERT_EQ(records.size(), 1u);
    auto text = records[0].text();
    // The text puts one field per line, in the order index, adapter, adapter index.
    EXPECT_NE(text.find("Index: 0\nAdapter: \\\\.\\DISPLAY1\nAdapter index: 0\n"),
              std::string::npos);
    // State flags are written as four hex digits, followed by the current mode as width, height
    // and refresh.
    EXPECT_NE(text.find("State flags: 0x0003\nCurrent mode: (1920, 1080, 60.0)"),
              std::string::npos);
    // The text ends with the mode tuple's closing parenthesis, with no trailing newline.
    EXPECT_EQ(text.back(), ')');
}

}  // namespace

namespace {

TEST(Enumeration, CannedMachinesSummariesAndDensities) {
    struct Row {
        std::string summary;
        double density_x;  // pixels per inch of the logical width
    };
    struct Case {
        const char* name;
        std::vector<platform::HMONITOR> (*build)(sim::Machine&);
        std::vector<Row> rows;
    };
    const Case cases[] = {
        // 144 DPI: the 1920-pixel panel is 1280 logical pixels over 344 mm.
        {"laptop",
         sim::laptop_panel,
         {{"0. Unknown [1280x720] (Simulated Display Adapter)", 94.51}}},
        {"negative x",
         sim::two_monitors_negative_x,
         {{"0. LG ULTRAGEAR [2560x1440] (Simulated Display Adapter)", 108.92},
          {"1. Acer KA240Y [1920x1080] (Simulated Display Adapter)", 92.54}}},
        {"monitor and Tava",
         [](sim::Machine& m) { return sim::monitor_and_tava(m, nullptr); },
         {{"0. LG FHD [1920x1080] (Simulated Display Adapter)", 95.81},
          {"1. Tava [1920x1080] (Simulated Display Adapter)", 121.92}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ScopedMachine machine;
        c.build(*machine);
        auto monitors = enumerate();
        ASSERT_EQ(monitors.size(), c.rows.size());
        for (size_t i = 0; i < monitors.size(); ++i) {
            EXPECT_EQ(monitors[i]->summary(), c.rows[i].summary);
            // Densities are checked to within 0.01 pixels per inch.
            EXPECT_NEAR(monitors[i]->pixel_density().first, c.rows[i].density_x, 0.01);
        }
    }
}

}  // namespace

namespace {

TEST(DxgiText, DeviceNameIsTracedWholeThenTrimmed) {
    sim::ScopedMachine machine;
    sim::laptop_panel(*machine);
    quorv_logger::LogCapture logs;
    auto monitors = enumerate();
    ASSERT_EQ(monitors.size(), 1u);
    constexpr std::string_view target = "quorv_monitor::windows::dxgi";
    // The device name is traced at its full 32 UTF-16 units: the 12 characters of \\.\DISPLAY1
    // followed by 20 NULs.
    EXPECT_TRUE(logs.contains(Level::Trace, target,
                              std::string("name (32): \\\\.\\DISPLAY1") + std::string(20, '\0')));
    // Trimming at the first NUL leaves the 12 characters.
    EXPECT_TRUE(logs.contains(Level::Trace, target, "trimmed (12): \\\\.\\DISPLAY1"));
    // Only this call produces the adapter description trace checked next.
    monitors[0]->adapter_description();
    EXPECT_TRUE(logs.contains(Level::Trace, target, "description: Simulated Display Adapter"));
    EXPECT_TRUE(logs.contains(Level::Debug, "quorv_monitor::windows",
                              "DXGI monitor (\\\\.\\DISPLAY1) has 1 matching GDI monitors"));
    EXPECT_TRUE(logs.contains(Level::Trace, "quorv_monitor::windows", "Effective DPI: (144, 144)"));
}

TEST(DxgiText, AnUndecodableDeviceNameIsTracedAsItsStandIn) {
    sim::ScopedMachine machine;
    sim::MonitorSetup s;
    s.wide_gdi_name = u"\\\\.\\DISPLAY1";
    // The lone surrogate cannot be converted, so the whole name is replaced.
    s.wide_gdi_name.push_back(char16_t{0xDC00});  // a lone surrogate
    machine->displays().add_monitor(s);
    quorv_logger::LogCapture logs;
    auto monitors = enumerate();
    ASSERT_EQ(monitors.size(), 1u);
    // The replacement text is used as the display description.
    EXPECT_EQ(monitors[0]->display_description(), "Unknown display description");
    constexpr std::string_view target = "quorv_monitor::windows::dxgi";
    // Both traces show the 27-character replacement, so trimming leaves it unchanged.
    EXPECT_TRUE(logs.contains(Level::Trace, target, "name (27): Unknown display description"));
    EXPECT_TRUE(logs.contains(Level::Trace, target, "trimmed (27): Unknown display description"));
}

}  // namespace

namespace {

// Failures along the GDI and DXGI passes that skip a record or only warn:
// each is logged with its result, and the enumeration goes on.
TEST(Enumeration, RecoverableFailuresAreLoggedAndSkipped) {
    struct Logged {
        Level level;
        std::string_view target;
        std::string text;
    };
    struct Case {
        const char* name;
        void (*build)(sim::Machine&);
        size_t listed;
        std::vector<Logged> logs;
    };
    constexpr std::string_view gdi = "quorv_monitor::windows::gdi";
    constexpr std::string_view dxgi = "quorv_monitor::windows::dxgi";
    // Unreadable display settings only warn, and the monitor is still listed. An adapter without a
    // description is skipped along with its monitor, and the next adapter is still found. An
    // output without a mode list is dropped, leaving no monitor.
    const Case cases[] = {
        {"display settings cannot be read",
         [](sim::Machine& m) {
             sim::MonitorSetup s;
             s.gdi_settings_fail = true;
             m.displays().add_monitor(s);
         },
         1,
         {{Level::Warn, gdi, "Failed to cache display settings: 0x1f"},
          {Level::Warn, gdi, "Failed to enumerate display settings: 0x1f"}}},
        {"an adapter without description",
         [](sim::Machine& m) {
             sim::AdapterSetup broken;
             broken.desc_error = platform::kEFail;
             m.displays().add_adapter(broken);
             m.displays().add_adapter({});
             sim::MonitorSetup on_broken;
             m.displays().add_monitor(on_broken);
             sim::MonitorSetup on_good;
             on_good.adapter = 1;
             on_good.desktop = {1920, 0, 3840, 1080};
             m.displays().add_monitor(on_good);
         },
         1,
         {{Level::Error, dxgi,
           "Error occurred while obtaining DXGI description for an adapter: -2147467259"},
          {Level::Debug, dxgi, "Found DXGI adapter: 1"}}},
        {"an output without mode list",
         [](sim::Machine& m) {
             sim::MonitorSetup s;
             s.mode_list_error = platform::kEFail;
             m.displays().add_monitor(s);
         },
         0,
         {{Level::Warn, dxgi, "MonitorAdapterError"},
          {Level::Error, dxgi,
           "An error occurred while obtaining a display's description and details: "
           "-2147467259"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ScopedMachine machine;
        c.build(*machine);
        quorv_logger::LogCapture logs;
        auto monitors = enumerate();
        ASSERT_EQ(monitors.size(), c.listed);
        // Indices stay contiguous from 0 even after a record is skipped.
        for (size_t i = 0; i < monitors.size(); ++i) {
            EXPECT_EQ(monitors[i]->index(), i);
        }
        for (const auto& l : c.logs) {
            EXPECT_TRUE(logs.contains(l.level, l.target, l.text)) << l.text;
        }
        // After the monitors are cleared, no DXGI object may remain, including those of skipped
        // adapters and outputs.
        monitors.clear();
        EXPECT_EQ(machine->displays().dxgi_objects_live(), 0u);
    }
}

}  // namespace
