#pragma once
// The display configuration (Windows' "connecting and configuring displays"
// interface): snapshots of the paths and modes, one monitor's part of a
// snapshot, changes to a monitor's source mode, writing a snapshot back,
// switching to the extended desktop, and the cloned-desktop test.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/debug.hpp"
#include "common/variant.hpp"
#include "platform/display_config.hpp"
#include "quorv_monitor/error.hpp"
#include "quorv_monitor/lib.hpp"
#include "quorv_monitor/windows/dxgi.hpp"

namespace quorv_monitor::windows::ccd {

enum class QueryType : uint8_t { None = 0, AllPaths = 1, OnlyActivePaths = 2, DatabaseCurrent = 3 };

enum class Topology : uint8_t { Unknown = 0, Internal = 1, Clone = 2, Extend = 3, External = 4 };

/// The `Topology` of a DISPLAYCONFIG_TOPOLOGY_ID (1, 2, 4, 8); 0 for any
/// other id.
Topology topology_from_id(uint32_t id);

// Apply flags of the two writing operations.
inline constexpr uint32_t kApplyNoOptimization = 1u << 0;
inline constexpr uint32_t kApplyAllowChanges = 1u << 8;
inline constexpr uint32_t kApplyWaitForEvent = 1u << 16;

class MonitorConfigurationInfo;

class DisplayConfiguration {
public:
    std::vector<dxgi::DxgiOutput> dxgi_outputs;
    std::vector<platform::DISPLAYCONFIG_MODE_INFO> modes;
    std::vector<platform::DISPLAYCONFIG_PATH_INFO> paths;
    QueryType query_type = QueryType::None;
    Topology topology = Topology::Unknown;

    /// The part of this snapshot that shows `monitor` (a monitor this library
    /// listed), or none.
    std::optional<MonitorConfigurationInfo> find_monitor(const Monitor& monitor) const;
    /// Writes the info's source mode back at its source mode index; false
    /// (nothing written) when that index is not in this snapshot.
    bool set_source_mode(const MonitorConfigurationInfo& info);
    /// A `DatabaseCurrent` snapshot with fewer source modes than target
    /// modes.
    bool is_cloned() const;
};

/// One monitor's part of a snapshot (copies of its entries). It refers to
/// the monitor, which must outlive it.
class MonitorConfigurationInfo {
public:
    const Monitor* monitor = nullptr;
    std::string name;  // the GDI device name, \\.\DISPLAYn
    platform::DISPLAYCONFIG_MODE_INFO target_mode{};
    platform::DISPLAYCONFIG_MODE_INFO source_mode{};
    platform::DISPLAYCONFIG_PATH_INFO path{};

    void set_source_size(uint32_t width, uint32_t height);
    void debug_fmt(common::DebugFormatter& f) const;
};

/// Why a configuration snapshot could not be taken.
class [[nodiscard]] LoadConfigError {
public:
    /// The query type was `None`.
    struct QueryTypeNone {
        static constexpr std::string_view kName = "QueryTypeNone";
        bool operator==(const QueryTypeNone&) const = default;
    };
    /// GetDisplayConfigBufferSizes failed with this result.
    struct BufferSizes {
        static constexpr std::string_view kName = "BufferSizes";
        int32_t result = 0;
        bool operator==(const BufferSizes&) const = default;
    };
    /// QueryDisplayConfig failed with this result.
    struct QueryConfig {
        static constexpr std::string_view kName = "QueryConfig";
        int32_t result = 0;
        bool operator==(const QueryConfig&) const = default;
    };
    /// The DXGI outputs could not be listed.
    struct Dxgi {
        static constexpr std::string_view kName = "Dxgi";
        DisplayEnumError error;
        bool operator==(const Dxgi&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<QueryTypeNone, BufferSizes, QueryConfig, Dxgi>;
    enum class Kind : uint8_t {
        QueryTypeNone = common::index_of<QueryTypeNone, Variant>,
        BufferSizes = common::index_of<BufferSizes, Variant>,
        QueryConfig = common::index_of<QueryConfig, Variant>,
        Dxgi = common::index_of<Dxgi, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    LoadConfigError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    std::string_view name() const;
    /// "Query type cannot be None.", "Failed to load display configuration:
    /// <result>", or the DXGI error's text.
    std::string message() const;
    /// `QueryTypeNone`, `BufferSizes(31)`, `QueryConfig(87)`,
    /// `Dxgi(<the DXGI error's debug form>)`.
    void debug_fmt(common::DebugFormatter& f) const;
    bool operator==(const LoadConfigError&) const = default;

private:
    Variant variant_;
};

/// A snapshot of the configuration.
[[nodiscard]] std::expected<DisplayConfiguration, LoadConfigError> load_display_configuration(
    QueryType query_type);

/// Writes the snapshot back (SetDisplayConfig) and, with the wait flag
/// bit, waits up to 5 s for the next display event.
[[nodiscard]] std::expected<void, DisplayConfigError> apply_display_configuration(
    const DisplayConfiguration& config, uint32_t flags);

/// Switches the desktop to the extended topology; the result is not
/// reported.
void apply_extend_topology(uint32_t flags);

/// The GDI name of a display source (\\.\DISPLAYn), or none when the request
/// fails or the name does not decode.
std::optional<std::string> source_device_name(const platform::DISPLAYCONFIG_PATH_INFO& path);

}  // namespace quorv_monitor::windows::ccd
