/*
 * Fallback readings of a parsed EDID that log a failure and return a placeholder instead of an
 * error.
 */
#include "quorv_monitor/util/edid_util.hpp"

#include "quorv_logger/log.hpp"

namespace quorv_monitor::util::edid_util {

namespace {
constexpr std::string_view kLogTarget = "quorv_monitor::util::edid_util";
}

std::string product_name(const edid::EDID& edid) {
    auto name = edid.name();
    // Any failure of the name lookup gives the same "Unknown"; only its kind name reaches the
    // debug log.
    if (!name) {
        LOG_DEBUG("Failed to fetch product_name from EDID: {}", name.error().name());
        return "Unknown";
    }
    return *name;
}

std::pair<uint64_t, uint64_t> edid_dimensions(const edid::EDID& edid) {
    auto timing = edid.detailed_timing(0);
    if (!timing) {
        LOG_ERROR("Error fetching dimensions/timings: {}", timing.error().name());
        return {0, 0};
    }
    return {timing->horz.img_size, timing->vert.img_size};
}

}  // namespace quorv_monitor::util::edid_util
