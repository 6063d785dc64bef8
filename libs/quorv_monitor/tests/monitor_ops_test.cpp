// The monitor operations' fallbacks for missing data: no EDID, an EDID
// without a name, no GDI record, no modes, a refresh rate without
// denominator.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/sim/canned.hpp"
#include "quorv_logger/capture.hpp"
#include "quorv_monitor/windows/mod.hpp"

namespace {

using quorv_logger::Level;
using quorv_monitor::windows::WindowsMonitor;
namespace dxgi = quorv_monitor::windows::dxgi;

/// A monitor record as the enumeration would leave it, with no GDI record
/// and no mode unless a test adds them.
WindowsMonitor bare(uint32_t index) {
    WindowsMonitor m;
    m.dpi_awareness = quorv_monitor::windows::DpiAwareness::Unaware;
    m.effective_dpi = {96, 96};
    platform::DXGI_ADAPTER_DESC1 desc{};
    const char16_t name[] = u"Adapter A";
    // The copy includes the array's terminating null, so the description reads "Adapter A", the
    // text summary shows in parentheses.
    std::copy(std::begin(name), std::end(name), desc.Description);
    // The adapter has a null interface pointer; AnAdapterRecordWithoutInterfaceSaysSo relies on
    // its drop being logged.
    m.dxgi_output.adapter = std::make_shared<dxgi::MonitorAdapter>(nullptr, desc, 0);
    m.dxgi_output.index = index;
    // This 1920x1080 rectangle is what summary prints in brackets and what logical_resolution
    // scales.
    m.dxgi_output.desc.DesktopCoordinates = {0, 0, 1920, 1080};
    // Stamped from common::now(), so a ScopedVirtualClock installed before bare() governs age().
    m.created = common::now();
    return m;
}

TEST(MonitorOps, WithoutEdid) {
    quorv_logger::LogCapture logs;
    auto m = bare(2);
    // Without EDID bytes the name falls back to "Monitor " plus the output index.
    EXPECT_EQ(m.product_name(), "Monitor 2");
    EXPECT_EQ(m.physical_size(), (std::pair<uint64_t, uint64_t>{0, 0}));
    EXPECT_TRUE(m.edid().empty());
    EXPECT_EQ(m.vendor_info(), edid::VendorInfo{});
    EXPECT_TRUE(logs.contains(Level::Error, "quorv_monitor",
                              "Failure to parse EDID: WrongSize, using default VendorInfo"));
    auto [x, y] = m.pixel_density();
    // A nonzero pixel count over a zero physical size gives infinity on both axes.
    EXPECT_TRUE(std::isinf(x) && std::isinf(y));
    // Index, product name, desktop size and adapter description, in that order.
    EXPECT_EQ(m.summary(), "2. Monitor 2 [1920x1080] (Adapter A)");
}

TEST(MonitorOps, EdidWithoutNameOrUnparsable) {
    quorv_logger::LogCapture logs;
    auto m = bare(0);
    // An EDID with an empty name field: product_name gives "Unknown", but the physical size still
    // comes from the EDID.
    m.edid_bytes = platform::sim::make_edid("GSM", 1, 2, "", 1920, 1080, 508, 286);
    EXPECT_EQ(m.product_name(), "Unknown");
    EXPECT_TRUE(logs.contains(Level::Debug, "quorv_monitor::util::edid_util",
                              "Failed to fetch product_name from EDID: NoExist"));
    EXPECT_EQ(m.physical_size(), (std::pair<uint64_t, uint64_t>{508, 286}));
    (*m.edid_bytes)[0] = 0x12;
    EXPECT_EQ(m.product_name(), "Monitor 0");
    EXPECT_EQ(m.physical_size(), (std::pair<uint64_t, uint64_t>{0, 0}));
    EXPECT_TRUE(logs.contains(Level::Error, "quorv_monitor::windows",
                              "Failed to parse EDID for product name: NotValid"));
    EXPECT_TRUE(logs.contains(Level::Error, "quorv_monitor::windows",
                              "Error parsing EDID for dimensions: NotValid"));
}

TEST(MonitorOps, MissingGdiRecordAndModesFallBackToZero) {
    quorv_logger::LogCapture logs;
    auto m = bare(1);
    EXPECT_EQ(m.gdi_mode(), (std::tuple<uint64_t, uint64_t, double>{0, 0, 0.0}));
    EXPECT_EQ(m.resolution(), (std::pair<uint64_t, uint64_t>{0, 0}));
    EXPECT_EQ(m.dxgi_mode(), (std::tuple<uint64_t, uint64_t, double>{0, 0, 0.0}));
    EXPECT_EQ(m.scale_factor(), (std::pair<double, double>{0.0, 0.0}));
    auto [nx, ny] = m.native_pixel_density();
    EXPECT_TRUE(std::isnan(nx) && std::isnan(ny));  // no pixels over no size
    EXPECT_EQ(m.ddc_control(), nullptr);
    // The calls above are expected to log exactly three of these warnings.
    EXPECT_EQ(logs.count(Level::Warn, "quorv_monitor::windows",
                         "No GDI record for monitor 1, its GDI mode reads as 0"),
              3u);
}

TEST(MonitorOps, DxgiRefreshRate) {
    struct Case {
        uint32_t numerator;
        uint32_t denominator;
        double refresh;
    };
    // 60000/1001 is about 59.94 but reads as 59.0, so the rate is cut to a whole number; a zero
    // denominator yields 0.0.
    for (Case c : {Case{60000, 1001, 59.0}, Case{60, 1, 60.0}, Case{60, 0, 0.0}}) {
        auto m = bare(0);
        m.dxgi_output.modes = {{800, 600, {1, 1}, {}, 0, 0, 0},
                               {1920, 1080, {c.numerator, c.denominator}, {}, 0, 0, 0}};
        // Of the two modes, the 1920x1080 one is expected.
        EXPECT_EQ(m.dxgi_mode(), (std::tuple<uint64_t, uint64_t, double>{1920, 1080, c.refresh}))
            << c.numerator << "/" << c.denominator;
    }
}

TEST(MonitorOps, HardwareDefaultRefreshIsWarned) {
    for (uint32_t hz : {0u, 1u, 60u}) {
        quorv_logger::LogCapture logs;
        auto m = bare(0);
        quorv_monitor::windows::gdi::GdiMonitorInfo record;
        record.mode.dmPelsWidth = 3840;
        record.mode.dmPelsHeight = 2160;
        record.mode.dmDisplayFrequency = hz;
        m.gdi_info.push_back(record);
        // The frequency passes through unchanged; only 0 and 1 also log the hardware-default
        // warning.
        EXPECT_EQ(std::get<2>(m.gdi_mode()), hz);
        EXPECT_EQ(logs.contains(Level::Warn, "quorv_monitor::windows::gdi",
                                "dmDisplayFrequency indicates hardware default refresh rate"),
                  hz <= 1);
    }
}

TEST(MonitorOps, LogicalResolutionSaturates) {
    auto m = bare(0);
    m.dpi_awareness = quorv_monitor::windows::DpiAwareness::PerMonitor;
    m.effective_dpi = {0, 0};  // a DPI that was never read
    // With per-monitor awareness a DPI of zero saturates both axes to UINT64_MAX.
    EXPECT_EQ(m.logical_resolution(), (std::pair<uint64_t, uint64_t>{UINT64_MAX, UINT64_MAX}));
    m.dxgi_output.desc.DesktopCoordinates = {0, 0, 0, 0};
    // With a zero-size rectangle the result is NaN, which converts to 0.
    EXPECT_EQ(m.logical_resolution(), (std::pair<uint64_t, uint64_t>{0, 0}));  // NaN
}

TEST(MonitorOps, AgeRunsOnTheProcessClock) {
    common::ScopedVirtualClock clock;
    auto m = bare(0);
    // Only the virtual clock advances, so the age is exactly 3 seconds.
    clock->advance(std::chrono::seconds(3));
    EXPECT_EQ(m.age(), std::chrono::seconds(3));
}

TEST(MonitorOps, AnAdapterRecordWithoutInterfaceSaysSo) {
    quorv_logger::LogCapture logs;
    { auto m = bare(0); }
    EXPECT_TRUE(logs.contains(Level::Error, "quorv_monitor::windows::dxgi",
                              "Drop `MonitorAdapter`. Pointer is null"));
}

}  // namespace
