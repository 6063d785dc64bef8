// Display-configuration paths and modes derived from the simulated machine's
// sources and monitors, and SetDisplayConfig's effect on them.

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/utf.hpp"
#include "platform/display_config.hpp"
#include "platform/sim/machine.hpp"

namespace platform {

namespace {

// Holds the result of one derivation. The topology stays External when no rule in derive picks
// another, for example with no active monitor or a single external one.
struct Derived {
    std::vector<DISPLAYCONFIG_PATH_INFO> paths;
    std::vector<DISPLAYCONFIG_MODE_INFO> modes;
    DISPLAYCONFIG_TOPOLOGY_ID topology = kDisplayconfigTopologyExternal;
};

// Target ids are 0x1100 plus the low 16 bits of the handle value: handle 0x5 gives 0x1105.
UINT32 target_id(HMONITOR h) {
    return 0x1100 + static_cast<UINT32>(reinterpret_cast<uintptr_t>(h) & 0xFFFF);
}

// Flags must equal one of the three exactly; combinations fail.
bool valid_query(UINT32 flags) {
    return flags == kQdcAllPaths || flags == kQdcOnlyActivePaths || flags == kQdcDatabaseCurrent;
}

// For each source, every active monitor yields a target mode and an active path. The first active
// monitor also yields the source mode that the others share, so a clone source lists target,
// source, target. Sizes come from the monitor desktops.
Derived derive(const sim::DisplaySnapshot& displays, UINT32 flags) {
    Derived d;
    const auto& adapters = displays.adapters();
    size_t active = 0;
    bool cloned = false;
    bool internal = false;
    for (const auto& src : displays.sources()) {
        // An adapter index out of range falls back to adapter 0.
        LUID luid = adapters[src.adapter < adapters.size() ? src.adapter : 0].luid;
        if (!src.active_monitors.empty()) {
            const auto* first = displays.monitor(src.active_monitors.front());
            cloned = cloned || src.active_monitors.size() > 1;
            UINT32 source_idx = 0xFFFFFFFF;
            for (HMONITOR h : src.active_monitors) {
                const auto* msetup = displays.monitor(h);
                ++active;
                internal = internal || msetup->internal;
                UINT32 w = static_cast<UINT32>(msetup->desktop.right - msetup->desktop.left);
                UINT32 hgt = static_cast<UINT32>(msetup->desktop.bottom - msetup->desktop.top);
                DISPLAYCONFIG_MODE_INFO target{};
                target.infoType = kDisplayconfigModeInfoTypeTarget;
                target.id = target_id(h);
                target.adapterId = luid;
                auto& sig = target.targetMode.targetVideoSignalInfo;
                sig.activeSize = {w, hgt};
                // Blanking is fixed at 160 by 45: 1920x1080 at 60 Hz gives a total of 2080x1125,
                // an hSync of 67500 and a pixel rate of 140400000, computed in 64 bits.
                sig.totalSize = {w + 160, hgt + 45};
                sig.vSyncFreq = {msetup->refresh_hz, 1};
                sig.hSyncFreq = {msetup->refresh_hz * (hgt + 45), 1};
                sig.pixelRate = uint64_t{w + 160} * (hgt + 45) * msetup->refresh_hz;
                UINT32 target_idx = static_cast<UINT32>(d.modes.size());
                d.modes.push_back(target);
                if (source_idx == 0xFFFFFFFF) {
                    DISPLAYCONFIG_MODE_INFO source{};
                    source.infoType = kDisplayconfigModeInfoTypeSource;
                    source.id = src.source_id;
                    source.adapterId = luid;
                    // The source mode takes its size and position from the first active monitor.
                    source.sourceMode.width =
                        static_cast<UINT32>(first->desktop.right - first->desktop.left);
                    source.sourceMode.height =
                        static_cast<UINT32>(first->desktop.bottom - first->desktop.top);
                    source.sourceMode.pixelFormat = kDisplayconfigPixelformat32bpp;
                    source.sourceMode.position = {first->desktop.left, first->desktop.top};
                    source_idx = static_cast<UINT32>(d.modes.size());
                    d.modes.push_back(source);
                }
                DISPLAYCONFIG_PATH_INFO path{};
                path.sourceInfo = {luid, src.source_id, source_idx, 1};
                path.targetInfo.adapterId = luid;
                path.targetInfo.id = target_id(h);
                path.targetInfo.modeInfoIdx = target_idx;
                path.targetInfo.outputTechnology = msetup->internal
                                                       ? kDisplayconfigOutputTechnologyInternal
                                                       : kDisplayconfigOutputTechnologyHdmi;
                // A setup rotation below 1 is reported as 1.
                path.targetInfo.rotation = static_cast<UINT32>(std::max(msetup->rotation, 1));
                path.targetInfo.scaling = 1;
                path.targetInfo.refreshRate = {msetup->refresh_hz, 1};
                path.targetInfo.targetAvailable = 1;
                path.targetInfo.statusFlags = 1;
                path.flags = kDisplayconfigPathActive;
                d.paths.push_back(path);
            }
        }
        // Only the all-paths query adds inactive monitors, with invalid mode indices and no active
        // flag. The database-current query gives the same paths as the only-active query.
        if (flags == kQdcAllPaths) {
            for (HMONITOR h : src.monitors) {
                if (std::find(src.active_monitors.begin(), src.active_monitors.end(), h) !=
                    src.active_monitors.end()) {
                    continue;
                }
                DISPLAYCONFIG_PATH_INFO path{};
                path.sourceInfo = {luid, src.source_id, kDisplayconfigPathModeIdxInvalid, 0};
                path.targetInfo.adapterId = luid;
                path.targetInfo.id = target_id(h);
                path.targetInfo.modeInfoIdx = kDisplayconfigPathModeIdxInvalid;
                path.targetInfo.targetAvailable = 1;
                d.paths.push_back(path);
            }
        }
    }
    // Clone wins over Extend; Internal needs exactly one active monitor, and that monitor must be
    // internal.
    if (cloned) {
        d.topology = kDisplayconfigTopologyClone;
    } else if (active > 1) {
        d.topology = kDisplayconfigTopologyExtend;
    } else if (active == 1 && internal) {
        d.topology = kDisplayconfigTopologyInternal;
    }
    return d;
}

}  // namespace

LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* num_paths, UINT32* num_modes) {
    auto snapshot = sim::Machine::current()->displays().snapshot();
    // Argument errors are checked before the injected error. The counts come from the same
    // derivation that QueryDisplayConfig copies, though each call takes its own snapshot.
    if (!num_paths || !num_modes || !valid_query(flags)) {
        return static_cast<LONG>(kErrorInvalidParameter);
    }
    if (snapshot.switches().config_sizes_error != 0) {
        return snapshot.switches().config_sizes_error;
    }
    auto d = derive(snapshot, flags);
    *num_paths = static_cast<UINT32>(d.paths.size());
    *num_modes = static_cast<UINT32>(d.modes.size());
    return 0;
}

LONG QueryDisplayConfig(UINT32 flags, UINT32* num_paths, DISPLAYCONFIG_PATH_INFO* paths,
                        UINT32* num_modes, DISPLAYCONFIG_MODE_INFO* modes,
                        DISPLAYCONFIG_TOPOLOGY_ID* topology) {
    auto snapshot = sim::Machine::current()->displays().snapshot();
    // A topology pointer is required for the database-current query and rejected for the others; a
    // nonzero count needs its array.
    if (!num_paths || !num_modes || !valid_query(flags) ||
        ((flags == kQdcDatabaseCurrent) != (topology != nullptr)) || (*num_paths && !paths) ||
        (*num_modes && !modes)) {
        return static_cast<LONG>(kErrorInvalidParameter);
    }
    if (snapshot.switches().query_config_error != 0) {
        return snapshot.switches().query_config_error;
    }
    auto d = derive(snapshot, flags);
    // Buffers that are too small fail with the counts left as given, so the caller can ask for the
    // sizes again.
    if (*num_paths < d.paths.size() || *num_modes < d.modes.size()) {
        return static_cast<LONG>(kErrorInsufficientBuffer);
    }
    std::copy(d.paths.begin(), d.paths.end(), paths);
    std::copy(d.modes.begin(), d.modes.end(), modes);
    *num_paths = static_cast<UINT32>(d.paths.size());
    *num_modes = static_cast<UINT32>(d.modes.size());
    if (topology) {
        *topology = d.topology;
    }
    return 0;
}

LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) {
    auto displays = sim::Machine::current()->displays().snapshot();
    // Only source-name requests of the exact size are served; the source is matched by id and
    // adapter LUID.
    if (!request || request->type != kDisplayconfigDeviceInfoGetSourceName ||
        request->size != sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME)) {
        return static_cast<LONG>(kErrorInvalidParameter);
    }
    const auto& adapters = displays.adapters();
    for (const auto& src : displays.sources()) {
        LUID luid = adapters[src.adapter < adapters.size() ? src.adapter : 0].luid;
        if (src.source_id != request->id || !(luid == request->adapterId)) {
            continue;
        }
        auto* out = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(request);
        std::fill(std::begin(out->viewGdiDeviceName), std::end(out->viewGdiDeviceName), u'\0');
        const auto* msetup = displays.monitor(src.monitors.front());
        // The first monitor's wide GDI name wins over the source's name. At most 31 units are
        // copied over the zeroed array, so longer names are cut.
        auto name = msetup->wide_gdi_name.empty() ? common::utf8_to_utf16(src.gdi_name)
                                                  : msetup->wide_gdi_name;
        std::copy_n(name.begin(), std::min<size_t>(name.size(), 31), out->viewGdiDeviceName);
        return 0;
    }
    return static_cast<LONG>(kErrorInvalidParameter);
}

LONG SetDisplayConfig(UINT32 num_paths, DISPLAYCONFIG_PATH_INFO* paths, UINT32 num_modes,
                      DISPLAYCONFIG_MODE_INFO* modes, UINT32 flags) {
    auto machine = sim::Machine::current();
    auto& displays = machine->displays();
    // The flags are recorded before any check, so failed and refused calls show up too.
    displays.record_set_config(flags);
    std::vector<std::pair<uint32_t, RECT>> layout;
    if (LONG refused = displays.switches().set_config_error; refused != 0) {
        return refused;
    }
    const UINT32 topologies =
        kSdcTopologyInternal | kSdcTopologyClone | kSdcTopologyExtend | kSdcTopologyExternal;
    // A supplied config may not carry topology flags, and it needs both arrays with nonzero
    // counts.
    if (flags & kSdcUseSuppliedDisplayConfig) {
        if ((flags & topologies) || !paths || !modes || num_paths == 0 || num_modes == 0) {
            return static_cast<LONG>(kErrorInvalidParameter);
        }
        auto sources = displays.sources();
        for (UINT32 i = 0; i < num_paths; ++i) {
            const auto& p = paths[i];
            // Inactive paths are skipped; if every path is inactive, the layout stays empty.
            if (!(p.flags & kDisplayconfigPathActive)) {
                continue;
            }
            UINT32 si = p.sourceInfo.modeInfoIdx;
            UINT32 ti = p.targetInfo.modeInfoIdx;
            if (si >= num_modes || ti >= num_modes ||
                modes[si].infoType != kDisplayconfigModeInfoTypeSource ||
                modes[ti].infoType != kDisplayconfigModeInfoTypeTarget) {
                return static_cast<LONG>(kErrorInvalidParameter);
            }
            const auto& sm = modes[si].sourceMode;
            bool known = std::any_of(sources.begin(), sources.end(), [&](const auto& s) {
                return s.source_id == p.sourceInfo.id && !s.active_monitors.empty();
            });
            // Each active path must name a source that has an active monitor, with a source mode
            // of nonzero size. Its rectangle is the position plus the size, so (-1920, 0) at
            // 1920x1080 gives {-1920, 0, 0, 1080}.
            if (!known || sm.width == 0 || sm.height == 0) {
                return static_cast<LONG>(kErrorBadConfiguration);
            }
            layout.emplace_back(
                p.sourceInfo.id,
                RECT{sm.position.x, sm.position.y, sm.position.x + static_cast<LONG>(sm.width),
                     sm.position.y + static_cast<LONG>(sm.height)});
        }
    } else if (flags & topologies) {
        // Topology requests take no arrays, and only Extend on its own is accepted.
        if (paths || modes || num_paths || num_modes) {
            return static_cast<LONG>(kErrorInvalidParameter);
        }
        if ((flags & topologies) != kSdcTopologyExtend) {
            return static_cast<LONG>(kErrorNotSupported);
        }
    } else {
        return static_cast<LONG>(kErrorInvalidParameter);
    }
    // Without the apply flag the call only validates and changes nothing.
    if (!(flags & kSdcApply)) {
        return 0;
    }
    if (flags & kSdcUseSuppliedDisplayConfig) {
        // Supplied configs move sources to their computed rectangles; topology requests extend the
        // desktop.
        displays.apply_source_layout(layout);
    } else {
        displays.extend_desktop();
    }
    return 0;
}

}  // namespace platform
