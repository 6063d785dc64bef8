#pragma once
// A detailed timing as the EDID detailed timing descriptor carries it: one
// record per axis plus the pixel clock, the refresh rate and the flags byte.

#include <cstdint>

#include "common/debug.hpp"

namespace edid {

/// One axis (horizontal or vertical) of a timing.
struct MonitorTiming {
    uint16_t video = 0;     // active pixels or lines
    uint16_t blank = 0;     // blanking pixels or lines
    uint16_t porch = 0;     // front porch (sync offset)
    uint16_t sync = 0;      // sync pulse width
    uint16_t img_size = 0;  // image size in millimetres
    uint8_t border = 0;     // border pixels or lines

    bool operator==(const MonitorTiming&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("MonitorTiming")
            .field("video", video)
            .field("blank", blank)
            .field("porch", porch)
            .field("sync", sync)
            .field("img_size", img_size)
            .field("border", border)
            .finish();
    }
};

struct DetailedTiming {
    double refresh = 0.0;  // hertz
    double px_clk = 0.0;   // kilohertz
    MonitorTiming horz;
    MonitorTiming vert;
    uint8_t features = 0;  // the descriptor's flags byte

    bool operator==(const DetailedTiming&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("DetailedTiming")
            .field("refresh", refresh)
            .field("px_clk", px_clk)
            .field("horz", horz)
            .field("vert", vert)
            .field("features", features)
            .finish();
    }
};

}  // namespace edid
