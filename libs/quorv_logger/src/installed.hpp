#pragma once
// What the front end routes records to; shared by the front end and the
// test capture.

#include <spdlog/common.h>

#include <memory>

#include "quorv_logger/log.hpp"

namespace quorv_logger::detail {

struct Installed {
    std::shared_ptr<spdlog::logger> logger;
    Level max_level;
    Filter filter;
};

/// Our levels and spdlog's, both ways (spdlog's critical counts as an error,
/// its off as a trace).
spdlog::level::level_enum to_spdlog_level(Level level);
Level from_spdlog_level(spdlog::level::level_enum level);

/// Installs `next` (null: nothing) and returns what was installed.
std::shared_ptr<const Installed> swap_installed(std::shared_ptr<const Installed> next);
/// What is installed now (null: nothing).
std::shared_ptr<const Installed> current_installed();

}  // namespace quorv_logger::detail
