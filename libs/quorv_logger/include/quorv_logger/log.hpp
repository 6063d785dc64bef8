#pragma once
// The logging front end every module logs through. A record carries its
// level, its target (the module path of the code that logs it, such as
// "tava::device::ddc"), the source file and line, and the message. Records
// go to the spdlog logger that start-up installs; before that they are
// dropped.
//
// In a source file:
//     namespace { constexpr std::string_view kLogTarget = "tava::device::ddc"; }
//     LOG_INFO("Firmware update progress: {:.1f}%", percent);

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace quorv_logger {

enum class Level : uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

/// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_text(Level level);

/// Decides whether a record of this level and target is kept.
using Filter = std::function<bool(Level, std::string_view target)>;

/// True when a record would be kept (checked before the message is built).
bool enabled(Level level, std::string_view target);

/// Hands one record to the installed logger's sinks. `file` may be null and
/// `line` 0 when unknown.
void log(Level level, std::string_view target, const char* file, uint32_t line,
         std::string_view message);

/// Installs the logger whose sinks receive every kept record (the record's
/// target becomes spdlog's logger name), the most verbose level that may pass
/// and the filter. A null logger drops everything.
void install(std::shared_ptr<spdlog::logger> logger, Level max_level, Filter filter = {});
/// Removes the installed logger (records are dropped again).
void uninstall();
/// Flushes the installed logger's sinks.
void flush();

}  // namespace quorv_logger

#define QLOG(level, target, ...)                                       \
    do {                                                               \
        if (::quorv_logger::enabled((level), (target))) {              \
            ::quorv_logger::log((level), (target), __FILE__, __LINE__, \
                                ::fmt::format(__VA_ARGS__));           \
        }                                                              \
    } while (0)

// The short forms take the target from a `kLogTarget` in scope.
#define LOG_ERROR(...) QLOG(::quorv_logger::Level::Error, kLogTarget, __VA_ARGS__)
#define LOG_WARN(...) QLOG(::quorv_logger::Level::Warn, kLogTarget, __VA_ARGS__)
#define LOG_INFO(...) QLOG(::quorv_logger::Level::Info, kLogTarget, __VA_ARGS__)
#define LOG_DEBUG(...) QLOG(::quorv_logger::Level::Debug, kLogTarget, __VA_ARGS__)
#define LOG_TRACE(...) QLOG(::quorv_logger::Level::Trace, kLogTarget, __VA_ARGS__)
