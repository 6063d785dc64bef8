// Display-configuration snapshots and writing them back.

#include <fmt/format.h>

#include <array>
#include <chrono>

#include "common/clock.hpp"
#include "platform/gdi.hpp"
#include "quorv_monitor/display_enumerator.hpp"
#include "quorv_monitor/windows/ccd.hpp"
#include "quorv_monitor/windows/mod.hpp"
#include "util/text.hpp"

namespace quorv_monitor::windows::ccd {

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Longest time a ChangeWait waits for the display event before it clears the flag itself.
constexpr auto kWaitBound = 5s;

// Maps a query type to its Windows query flag; None yields 0, but load_display_configuration
// rejects None before calling this.
UINT32 query_flag(QueryType q) {
    switch (q) {
        case QueryType::AllPaths:
            return kQdcAllPaths;
        case QueryType::OnlyActivePaths:
            return kQdcOnlyActivePaths;
        case QueryType::DatabaseCurrent:
            return kQdcDatabaseCurrent;
        case QueryType::None:
            break;
    }
    return 0;
}

/// Sets the wait flag from the apply flags; after the Windows call, waits
/// until a display event clears it or the bound passes (and then clears it).
class ChangeWait {
public:
    // Sets the shared flag to whether kApplyWaitForEvent is among the flags, so it must be
    // constructed before the Windows call that can raise the event.
    explicit ChangeWait(uint32_t flags) : flag_(display_change_flag()) {
        flag_->swap((flags & kApplyWaitForEvent) != 0);
    }
    void wait() {
        auto start = common::now();
        // Waits up to five seconds from now; on timeout the flag is cleared here, leaving it as an
        // event would have left it.
        if (!flag_->wait_cleared(start + kWaitBound)) {
            flag_->swap(false);
        }
    }

private:
    std::shared_ptr<DisplayChangeFlag> flag_;
};

/// The monitor's GDI device name, or none when it cannot be read or decoded.
std::optional<std::string> monitor_device_name(const Monitor& monitor) {
    // Only a WindowsMonitor carries an HMONITOR, so any other monitor type has no name to match.
    if (monitor.type_id() != typeid(WindowsMonitor)) {
        return std::nullopt;
    }
    const auto& wm = *static_cast<const WindowsMonitor*>(monitor.as_any());
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(wm.hmonitor(), &info)) {
        return std::nullopt;
    }
    // The device field has a fixed size; the name ends at its first NUL, or fills the field when
    // there is none.
    std::u16string_view name(info.szDevice, kCchdevicename);
    return util::utf16_strict(name.substr(0, name.find(u'\0')));
}

}  // namespace

// Ids 1 to 8 index table[id - 1]; 0 and anything above 8 return Unknown without reading the table.
Topology topology_from_id(uint32_t id) {
    static constexpr std::array<uint8_t, 8> table{1, 2, 0, 3, 0, 0, 0, 4};
    if (id < 1 || id > 8) {
        return Topology::Unknown;
    }
    return static_cast<Topology>(table[id - 1]);
}

std::string_view LoadConfigError::name() const {
    return common::kind_name(variant_);
}

// BufferSizes and QueryConfig produce the same text with their result code; only the debug form
// tells the two steps apart by name.
std::string LoadConfigError::message() const {
    return std::visit(
        common::Overloaded{
            [](const QueryTypeNone&) { return std::string("Query type cannot be None."); },
            [](const BufferSizes& k) {
                return fmt::format("Failed to load display configuration: {}", k.result);
            },
            [](const QueryConfig& k) {
                return fmt::format("Failed to load display configuration: {}", k.result);
            },
            [](const Dxgi& k) { return k.error.message(); },
        },
        variant_);
}

void LoadConfigError::debug_fmt(common::DebugFormatter& f) const {
    std::visit(common::Overloaded{
                   [&](const QueryTypeNone&) { f.write(name()); },
                   [&](const BufferSizes& k) { f.debug_tuple(name()).field(k.result).finish(); },
                   [&](const QueryConfig& k) { f.debug_tuple(name()).field(k.result).finish(); },
                   [&](const Dxgi& k) { f.debug_tuple(name()).field(k.error).finish(); },
               },
               variant_);
}

[[nodiscard]] std::expected<DisplayConfiguration, LoadConfigError> load_display_configuration(
    QueryType query_type) {
    if (query_type == QueryType::None) {
        return std::unexpected(LoadConfigError::QueryTypeNone{});
    }
    UINT32 flag = query_flag(query_type);
    UINT32 num_paths = 0;
    UINT32 num_modes = 0;
    // Two-step read: the buffer sizes first, then the query into zero-initialised vectors of those
    // sizes.
    LONG r = GetDisplayConfigBufferSizes(flag, &num_paths, &num_modes);
    if (r != 0) {
        return std::unexpected(LoadConfigError::BufferSizes{static_cast<int32_t>(r)});
    }
    DisplayConfiguration config;
    config.paths.assign(num_paths, DISPLAYCONFIG_PATH_INFO{});
    config.modes.assign(num_modes, DISPLAYCONFIG_MODE_INFO{});
    DISPLAYCONFIG_TOPOLOGY_ID topology_id{};
    // Windows takes a topology pointer only for the database-current query and null for the
    // others.
    r = QueryDisplayConfig(flag, &num_paths, config.paths.data(), &num_modes, config.modes.data(),
                           flag == kQdcDatabaseCurrent ? &topology_id : nullptr);
    if (r != 0) {
        return std::unexpected(LoadConfigError::QueryConfig{static_cast<int32_t>(r)});
    }
    // The query reports how many elements it filled; the vectors are cut to that count and never
    // grown.
    config.paths.resize(std::min<size_t>(num_paths, config.paths.size()));
    config.modes.resize(std::min<size_t>(num_modes, config.modes.size()));
    // DXGI outputs are enumerated for every snapshot, so a DXGI failure fails the whole load even
    // when the display query succeeded.
    auto outputs = dxgi::enum_dxgi_monitors();
    if (!outputs) {
        return std::unexpected(LoadConfigError::Dxgi{std::move(outputs.error())});
    }
    config.dxgi_outputs = std::move(*outputs);
    config.query_type = query_type;
    config.topology =
        flag == kQdcDatabaseCurrent ? topology_from_id(topology_id) : Topology::Unknown;
    return config;
}

std::optional<MonitorConfigurationInfo> DisplayConfiguration::find_monitor(
    const Monitor& monitor) const {
    // A name that cannot be read or decoded matches nothing: two unreadable
    // names are not the same display.
    auto name = monitor_device_name(monitor);
    if (!name) {
        return std::nullopt;
    }
    // The first path whose source GDI name equals the monitor's name decides the result: bad mode
    // indices on that path return none rather than trying later paths.
    for (const auto& path : paths) {
        auto source = source_device_name(path);
        if (!source || *source != *name) {
            continue;
        }
        UINT32 si = path.sourceInfo.modeInfoIdx;
        UINT32 ti = path.targetInfo.modeInfoIdx;
        // An index of 0xFFFF, or one at or past the end of modes, leaves no mode to copy.
        if (si == 0xFFFF || ti == 0xFFFF || si >= modes.size() || ti >= modes.size()) {
            return std::nullopt;
        }
        // The result copies both modes and the path, and points at the caller's monitor, which
        // must outlive it.
        MonitorConfigurationInfo info;
        info.monitor = &monitor;
        info.name = *name;
        info.target_mode = modes[ti];
        info.source_mode = modes[si];
        info.path = path;
        return info;
    }
    return std::nullopt;
}

// Writes the edited source mode back into this snapshot at the path's source index, so a later
// apply_display_configuration sends it; false when that index is outside modes.
bool DisplayConfiguration::set_source_mode(const MonitorConfigurationInfo& info) {
    UINT32 si = info.path.sourceInfo.modeInfoIdx;
    if (si >= modes.size()) {
        return false;
    }
    modes[si] = info.source_mode;
    return true;
}

bool DisplayConfiguration::is_cloned() const {
    size_t sources = 0;
    size_t targets = 0;
    // In a database-current snapshot, fewer source than target entries, such as 1 source against 2
    // targets, counts as cloned; any other query type gives false.
    for (const auto& m : modes) {
        sources += m.infoType == kDisplayconfigModeInfoTypeSource;
        targets += m.infoType == kDisplayconfigModeInfoTypeTarget;
    }
    return query_type == QueryType::DatabaseCurrent && sources < targets;
}

[[nodiscard]] std::expected<void, DisplayConfigError> apply_display_configuration(
    const DisplayConfiguration& config, uint32_t flags) {
    ChangeWait wait(flags);
    UINT32 sdc = kSdcApply | kSdcUseSuppliedDisplayConfig;
    if (flags & kApplyNoOptimization) {
        sdc |= kSdcNoOptimization;
    }
    if (flags & kApplyAllowChanges) {
        sdc |= kSdcAllowChanges;
    }
    // Copies, because the Windows call takes non-const arrays; the snapshot itself is left as it
    // was.
    auto paths = config.paths;
    auto modes = config.modes;
    LONG r = SetDisplayConfig(static_cast<UINT32>(paths.size()), paths.data(),
                              static_cast<UINT32>(modes.size()), modes.data(), sdc);
    // The wait runs whether or not the call succeeded.
    wait.wait();
    if (r == 0) {
        return {};
    }
    return std::unexpected(DisplayConfigError::from_result(static_cast<uint32_t>(r)));
}

void apply_extend_topology(uint32_t flags) {
    ChangeWait wait(flags);
    // Asks Windows for the extend topology without supplying paths or modes; the flags choose
    // waiting and optimization as in apply_display_configuration, and the call's result is not
    // reported.
    UINT32 sdc = kSdcApply | kSdcTopologyExtend;
    if (flags & kApplyNoOptimization) {
        sdc |= kSdcNoOptimization;
    }
    SetDisplayConfig(0, nullptr, 0, nullptr, sdc);
    wait.wait();
}

}  // namespace quorv_monitor::windows::ccd
