#pragma once
// A display reachable over DDC/CI through the Windows monitor-configuration
// interface: one physical-monitor handle (owned, destroyed exactly once when
// the display goes) and what the library knows of the monitor.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/debug.hpp"
#include "ddc/error.hpp"
#include "ddc/mccs.hpp"
#include "platform/scoped_handle.hpp"
#include "platform/win_types.hpp"

namespace ddc {

/// The interface a display is reached through.
enum class Backend : uint8_t {
    /// The Windows monitor-configuration interface (dxva2).
    WinApi,
};

/// What the library knows of a display.
struct DisplayInfo {
    Backend backend = Backend::WinApi;
    /// The monitor's id text (the monitor device's DeviceString).
    std::string id;
    // Identity taken from the monitor's EDID, when one was given.
    std::optional<std::string> manufacturer_id;
    std::optional<uint16_t> model_id;
    std::optional<uint32_t> serial;
    std::optional<std::string> model_name;
    std::optional<uint8_t> manufacture_week;
    std::optional<uint16_t> manufacture_year;
    std::vector<uint8_t> edid_data;
    // Filled by a successful capability read.
    std::optional<MccsVersion> mccs_version;
    std::optional<FeatureDatabase> mccs_database;

    /// Information from the backend and the id alone.
    static DisplayInfo from_id(Backend backend, std::string id);
    /// Information with the identity of `edid`; an EDID the library's parser
    /// refuses is an error.
    [[nodiscard]] static std::expected<DisplayInfo, DdcError> from_edid(Backend backend,
                                                                        std::string id,
                                                                        std::vector<uint8_t> edid);

    bool operator==(const DisplayInfo&) const = default;
    void debug_fmt(common::DebugFormatter& f) const;
};

/// The reply to a VCP read, as DDC/CI carries it.
struct VcpValue {
    /// 0: set parameter, 1: momentary.
    uint8_t ty = 0;
    /// High and low byte of the maximum value.
    uint8_t mh = 0;
    uint8_t ml = 0;
    /// High and low byte of the present value.
    uint8_t sh = 0;
    uint8_t sl = 0;

    /// The present value, sh × 256 + sl.
    uint16_t value() const { return static_cast<uint16_t>(sh << 8 | sl); }
    /// The maximum value, mh × 256 + ml.
    uint16_t maximum() const { return static_cast<uint16_t>(mh << 8 | ml); }
    bool operator==(const VcpValue&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("VcpValue")
            .field("ty", ty)
            .field("mh", mh)
            .field("ml", ml)
            .field("sh", sh)
            .field("sl", sl)
            .finish();
    }
};

class Display {
public:
    /// Takes ownership of a physical-monitor handle.
    Display(platform::HANDLE handle, DisplayInfo info);
    Display(Display&& other) noexcept = default;
    /// Destroys this display's handle before taking over the other's.
    Display& operator=(Display&& other) noexcept;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    /// Null once moved from.
    platform::HANDLE handle() const { return handle_.get(); }
    const DisplayInfo& info() const { return info_; }

    /// One VCP read (GetVCPFeatureAndVCPFeatureReply); a failure carries the
    /// Windows error code.
    [[nodiscard]] std::expected<VcpValue, DdcError> get_vcp_feature(uint8_t code);
    /// One VCP write (SetVCPFeature).
    [[nodiscard]] std::expected<void, DdcError> set_vcp_feature(uint8_t code, uint16_t value);
    /// Reads and parses the monitor's capability string and fills the MCCS
    /// version and feature database. After one success this returns at once
    /// without talking to the monitor; after a failure it asks again.
    [[nodiscard]] std::expected<void, DdcError> update_capabilities();

private:
    platform::ScopedPhysicalMonitor handle_;
    DisplayInfo info_;
};

}  // namespace ddc
