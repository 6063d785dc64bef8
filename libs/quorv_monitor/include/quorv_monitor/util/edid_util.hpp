#pragma once
// Readings of a parsed EDID that the monitor operations fall back from.

#include <cstdint>
#include <string>
#include <utility>

#include "edid/edid.hpp"

namespace quorv_monitor::util::edid_util {

/// The EDID's monitor name, or "Unknown" (after a debug log) when it has none.
std::string product_name(const edid::EDID& edid);
/// The image size in millimetres of the first detailed timing, or (0, 0)
/// after an error log.
std::pair<uint64_t, uint64_t> edid_dimensions(const edid::EDID& edid);

}  // namespace quorv_monitor::util::edid_util
