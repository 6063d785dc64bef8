/*
 * Routes log records from the public front end to an installed spdlog logger kept in one
 * process-wide atomic slot. install, uninstall and swap_installed replace the slot's immutable
 * Installed snapshot and also update a one-byte maximum level. enabled reads that byte first and
 * only then loads the snapshot and asks its max_level and filter. log loads the snapshot once and
 * hands a ready log_msg to each of its sinks, so a concurrent swap never changes the sinks under a
 * record being written.
 */
#include <spdlog/details/log_msg.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include <atomic>

#include "installed.hpp"
#include "quorv_logger/log.hpp"

namespace quorv_logger {

namespace {

using detail::Installed;

// Never destroyed: threads that are never joined may log until the process
// is gone.
std::atomic<std::shared_ptr<const Installed>>& installed() {
    // Held through a pointer that is never deleted, so no static destructor runs at exit; the
    // atomic starts out holding a null shared_ptr, which means nothing is installed.
    static auto* slot = new std::atomic<std::shared_ptr<const Installed>>;
    return *slot;
}

// Fast check before the record is even formatted.
std::atomic<uint8_t> g_max_level{0};

}  // namespace

spdlog::level::level_enum detail::to_spdlog_level(Level level) {
    switch (level) {
        case Level::Error:
            return spdlog::level::err;
        case Level::Warn:
            return spdlog::level::warn;
        case Level::Info:
            return spdlog::level::info;
        case Level::Debug:
            return spdlog::level::debug;
        case Level::Trace:
            return spdlog::level::trace;
    }
    // Reached only for a value outside the five enumerators; such a value maps like Trace.
    return spdlog::level::trace;
}

Level detail::from_spdlog_level(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::err:
        case spdlog::level::critical:
            return Level::Error;
        case spdlog::level::warn:
            return Level::Warn;
        case spdlog::level::info:
            return Level::Info;
        case spdlog::level::debug:
            return Level::Debug;
        // spdlog's off, and any value not named above, become Trace.
        default:
            return Level::Trace;
    }
}

std::string_view level_text(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
    }
    // Only a value outside the enumerators gets here.
    return "TRACE";
}

bool enabled(Level level, std::string_view target) {
    // A relaxed load is enough because this byte is only a first cut: the snapshot's own max_level
    // and filter are checked again below. While nothing with a logger is installed the byte is 0,
    // so only a level whose value is 0 gets past it, and then it stops at the null slot.
    if (static_cast<uint8_t>(level) > g_max_level.load(std::memory_order_relaxed)) {
        return false;
    }
    auto state = installed().load();
    if (!state || !state->logger || level > state->max_level) {
        return false;
    }
    return !state->filter || state->filter(level, target);
}

void log(Level level, std::string_view target, const char* file, uint32_t line,
         std::string_view message) {
    auto state = installed().load();
    if (!state || !state->logger) {
        return;
    }
    // spdlog::source_loc holds int, so a line above INT_MAX does not keep its value in this
    // conversion.
    spdlog::source_loc loc{file, static_cast<int>(line), nullptr};
    spdlog::details::log_msg msg(loc, spdlog::string_view_t(target.data(), target.size()),
                                 detail::to_spdlog_level(level),
                                 spdlog::string_view_t(message.data(), message.size()));
    // Compared once per record; when it holds, every sink that accepted the record is flushed
    // straight after writing it.
    bool flush_now = msg.level >= state->logger->flush_level();
    // The sinks are called directly, not through spdlog::logger::log, so the logger's own level is
    // not consulted here; each sink's should_log still is.
    for (auto& sink : state->logger->sinks()) {
        if (sink->should_log(msg.level)) {
            sink->log(msg);
            if (flush_now) {
                sink->flush();
            }
        }
    }
}

void install(std::shared_ptr<spdlog::logger> logger, Level max_level, Filter filter) {
    // The byte is written before the snapshot, so for a moment a reader can see the new byte with
    // the old snapshot; enabled's second check against the snapshot's max_level covers this.
    g_max_level.store(logger ? static_cast<uint8_t>(max_level) : 0);
    installed().store(std::make_shared<const Installed>(
        Installed{std::move(logger), max_level, std::move(filter)}));
}

void uninstall() {
    g_max_level.store(0);
    // Clearing the byte first makes enabled refuse records before the snapshot is even dropped.
    installed().store(nullptr);
}

void flush() {
    auto state = installed().load();
    if (state && state->logger) {
        // Flushes every sink, whatever the level of the last record.
        for (auto& sink : state->logger->sinks()) {
            sink->flush();
        }
    }
}

// Returns the previous snapshot so that the caller can put it back later with another swap.
std::shared_ptr<const Installed> detail::swap_installed(std::shared_ptr<const Installed> next) {
    g_max_level.store(next && next->logger ? static_cast<uint8_t>(next->max_level) : 0);
    return installed().exchange(std::move(next));
}

std::shared_ptr<const Installed> detail::current_installed() {
    return installed().load();
}

}  // namespace quorv_logger
