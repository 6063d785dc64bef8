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

struct Derived {
    std::vector<DISPLAYCONFIG_PATH_INFO> paths;
    std::vector<DISPLAYCONFIG_MODE_INFO> modes;
    DISPLAYCONFIG_TOPOLOGY_ID topology = DISPLAYCONFIG_TOPOLOGY_EXTERNAL;
};

UINT32 target_id(HMONITOR h) {
    return 0x1100 + static_cast<UINT32>(reinterpret_cast<uintptr_t>(h) & 0xFFFF);
}

bool valid_query(UINT32 flags) {
    return flags == QDC_ALL_PATHS || flags == QDC_ONLY_ACTIVE_PATHS ||
           flags == QDC_DATABASE_CURRENT;
}

Derived derive(sim::Machine& m, UINT32 flags) {
    Derived d;
    auto adapters = m.adapters();
    size_t active = 0;
    bool cloned = false;
    bool internal = false;
    for (const auto& src : m.sources()) {
        LUID luid = adapters[src.adapter < adapters.size() ? src.adapter : 0].luid;
        if (!src.active_monitors.empty()) {
            const auto* first = m.monitor(src.active_monitors.front());
            cloned = cloned || src.active_monitors.size() > 1;
            UINT32 source_idx = 0xFFFFFFFF;
            for (HMONITOR h : src.active_monitors) {
                const auto* mspec = m.monitor(h);
                ++active;
                internal = internal || mspec->internal;
                UINT32 w = static_cast<UINT32>(mspec->desktop.right - mspec->desktop.left);
                UINT32 hgt = static_cast<UINT32>(mspec->desktop.bottom - mspec->desktop.top);
                DISPLAYCONFIG_MODE_INFO target{};
                target.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_TARGET;
                target.id = target_id(h);
                target.adapterId = luid;
                auto& sig = target.targetMode.targetVideoSignalInfo;
                sig.activeSize = {w, hgt};
                sig.totalSize = {w + 160, hgt + 45};
                sig.vSyncFreq = {mspec->refresh_hz, 1};
                sig.hSyncFreq = {mspec->refresh_hz * (hgt + 45), 1};
                sig.pixelRate = uint64_t{w + 160} * (hgt + 45) * mspec->refresh_hz;
                UINT32 target_idx = static_cast<UINT32>(d.modes.size());
                d.modes.push_back(target);
                if (source_idx == 0xFFFFFFFF) {
                    DISPLAYCONFIG_MODE_INFO source{};
                    source.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
                    source.id = src.source_id;
                    source.adapterId = luid;
                    source.sourceMode.width =
                        static_cast<UINT32>(first->desktop.right - first->desktop.left);
                    source.sourceMode.height =
                        static_cast<UINT32>(first->desktop.bottom - first->desktop.top);
                    source.sourceMode.pixelFormat = DISPLAYCONFIG_PIXELFORMAT_32BPP;
                    source.sourceMode.position = {first->desktop.left, first->desktop.top};
                    source_idx = static_cast<UINT32>(d.modes.size());
                    d.modes.push_back(source);
                }
                DISPLAYCONFIG_PATH_INFO path{};
                path.sourceInfo = {luid, src.source_id, source_idx, 1};
                path.targetInfo.adapterId = luid;
                path.targetInfo.id = target_id(h);
                path.targetInfo.modeInfoIdx = target_idx;
                path.targetInfo.outputTechnology = mspec->internal
                                                       ? DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL
                                                       : DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI;
                path.targetInfo.rotation = static_cast<UINT32>(std::max(mspec->rotation, 1));
                path.targetInfo.scaling = 1;
                path.targetInfo.refreshRate = {mspec->refresh_hz, 1};
                path.targetInfo.targetAvailable = 1;
                path.targetInfo.statusFlags = 1;
                path.flags = DISPLAYCONFIG_PATH_ACTIVE;
                d.paths.push_back(path);
            }
        }
        if (flags == QDC_ALL_PATHS) {
            for (HMONITOR h : src.monitors) {
                if (std::find(src.active_monitors.begin(), src.active_monitors.end(), h) !=
                    src.active_monitors.end()) {
                    continue;
                }
                DISPLAYCONFIG_PATH_INFO path{};
                path.sourceInfo = {luid, src.source_id, DISPLAYCONFIG_PATH_MODE_IDX_INVALID, 0};
                path.targetInfo.adapterId = luid;
                path.targetInfo.id = target_id(h);
                path.targetInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
                path.targetInfo.targetAvailable = 1;
                d.paths.push_back(path);
            }
        }
    }
    if (cloned) {
        d.topology = DISPLAYCONFIG_TOPOLOGY_CLONE;
    } else if (active > 1) {
        d.topology = DISPLAYCONFIG_TOPOLOGY_EXTEND;
    } else if (active == 1 && internal) {
        d.topology = DISPLAYCONFIG_TOPOLOGY_INTERNAL;
    }
    return d;
}

}  // namespace

LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* num_paths, UINT32* num_modes) {
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    if (!num_paths || !num_modes || !valid_query(flags)) {
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    }
    if (m->config_sizes_error != 0) {
        return m->config_sizes_error;
    }
    auto d = derive(*m, flags);
    *num_paths = static_cast<UINT32>(d.paths.size());
    *num_modes = static_cast<UINT32>(d.modes.size());
    return 0;
}

LONG QueryDisplayConfig(UINT32 flags, UINT32* num_paths, DISPLAYCONFIG_PATH_INFO* paths,
                        UINT32* num_modes, DISPLAYCONFIG_MODE_INFO* modes,
                        DISPLAYCONFIG_TOPOLOGY_ID* topology) {
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    if (!num_paths || !num_modes || !valid_query(flags) ||
        ((flags == QDC_DATABASE_CURRENT) != (topology != nullptr)) || (*num_paths && !paths) ||
        (*num_modes && !modes)) {
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    }
    if (m->query_config_error != 0) {
        return m->query_config_error;
    }
    auto d = derive(*m, flags);
    if (*num_paths < d.paths.size() || *num_modes < d.modes.size()) {
        return static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER);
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
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    if (!request || request->type != DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME ||
        request->size != sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME)) {
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    }
    auto adapters = m->adapters();
    for (const auto& src : m->sources()) {
        LUID luid = adapters[src.adapter < adapters.size() ? src.adapter : 0].luid;
        if (src.source_id != request->id || !(luid == request->adapterId)) {
            continue;
        }
        auto* out = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(request);
        std::fill(std::begin(out->viewGdiDeviceName), std::end(out->viewGdiDeviceName), u'\0');
        const auto* mspec = m->monitor(src.monitors.front());
        auto name = mspec->wide_gdi_name.empty() ? common::utf8_to_utf16(src.gdi_name)
                                                 : mspec->wide_gdi_name;
        std::copy_n(name.begin(), std::min<size_t>(name.size(), 31), out->viewGdiDeviceName);
        return 0;
    }
    return static_cast<LONG>(ERROR_INVALID_PARAMETER);
}

LONG SetDisplayConfig(UINT32 num_paths, DISPLAYCONFIG_PATH_INFO* paths, UINT32 num_modes,
                      DISPLAYCONFIG_MODE_INFO* modes, UINT32 flags) {
    auto m = sim::Machine::current();
    std::vector<std::pair<uint32_t, RECT>> layout;
    {
        std::lock_guard g(m->mutex());
        m->set_config_calls.push_back(flags);
        if (m->set_config_error != 0) {
            return m->set_config_error;
        }
        const UINT32 topologies = SDC_TOPOLOGY_INTERNAL | SDC_TOPOLOGY_CLONE | SDC_TOPOLOGY_EXTEND |
                                  SDC_TOPOLOGY_EXTERNAL;
        if (flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) {
            if ((flags & topologies) || !paths || !modes || num_paths == 0 || num_modes == 0) {
                return static_cast<LONG>(ERROR_INVALID_PARAMETER);
            }
            auto sources = m->sources();
            for (UINT32 i = 0; i < num_paths; ++i) {
                const auto& p = paths[i];
                if (!(p.flags & DISPLAYCONFIG_PATH_ACTIVE)) {
                    continue;
                }
                UINT32 si = p.sourceInfo.modeInfoIdx;
                UINT32 ti = p.targetInfo.modeInfoIdx;
                if (si >= num_modes || ti >= num_modes ||
                    modes[si].infoType != DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE ||
                    modes[ti].infoType != DISPLAYCONFIG_MODE_INFO_TYPE_TARGET) {
                    return static_cast<LONG>(ERROR_INVALID_PARAMETER);
                }
                const auto& sm = modes[si].sourceMode;
                bool known = std::any_of(sources.begin(), sources.end(), [&](const auto& s) {
                    return s.source_id == p.sourceInfo.id && !s.active_monitors.empty();
                });
                if (!known || sm.width == 0 || sm.height == 0) {
                    return static_cast<LONG>(ERROR_BAD_CONFIGURATION);
                }
                layout.emplace_back(
                    p.sourceInfo.id,
                    RECT{sm.position.x, sm.position.y, sm.position.x + static_cast<LONG>(sm.width),
                         sm.position.y + static_cast<LONG>(sm.height)});
            }
        } else if (flags & topologies) {
            if (paths || modes || num_paths || num_modes) {
                return static_cast<LONG>(ERROR_INVALID_PARAMETER);
            }
            if ((flags & topologies) != SDC_TOPOLOGY_EXTEND) {
                return static_cast<LONG>(ERROR_NOT_SUPPORTED);
            }
        } else {
            return static_cast<LONG>(ERROR_INVALID_PARAMETER);
        }
    }
    if (!(flags & SDC_APPLY)) {
        return 0;
    }
    if (flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) {
        m->apply_source_layout(layout);
    } else {
        m->extend_desktop();
    }
    return 0;
}

}  // namespace platform
