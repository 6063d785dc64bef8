#pragma once
// What receives the records of the logging front end: a log file with
// size-based rotation and a copy of every record on the console, in two
// line formats of their own, behind the suppression of repeated records.
//
// Start-up:
//     quorv_logger::AppLogger logger(LevelFilter::Warn, log_dir, "tava-updater");
//     logger.module("tava", LevelFilter::Debug);
//     if (auto started = logger.start(); !started) { /* fatal: started.error().message() */ }
// The logger shuts down when it is destroyed (or by `shutdown`).

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/debug.hpp"
#include "quorv_logger/dedup.hpp"
#include "quorv_logger/format.hpp"
#include "quorv_logger/log.hpp"

namespace quorv_logger {

/// A level of the filter: records up to and including it pass.
enum class LevelFilter : uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

inline bool allows(LevelFilter filter, Level level) {
    return static_cast<uint8_t>(level) <= static_cast<uint8_t>(filter);
}

/// The default level and the levels of modules. An entry applies to its
/// module path and everything below it ("tava" covers "tava" and
/// "tava::device", not "tava_test_gui"); the most specific entry wins.
struct LevelRules {
    LevelFilter default_level = LevelFilter::Warn;
    std::map<std::string, LevelFilter, std::less<>> modules;

    LevelFilter level_for(std::string_view target) const;
    bool enabled(Level level, std::string_view target) const {
        return allows(level_for(target), level);
    }
    /// The most verbose level any target can have.
    LevelFilter max_level() const;
};

/// Whether `target` is the module path `module` or lies below it.
bool module_covers(std::string_view module, std::string_view target);

/// The program's rotation limit: the live file is rotated once it is larger.
inline constexpr uint64_t kRotateOverBytes = 10'485'760;
/// The number of rotated files kept.
inline constexpr size_t kKeptRotatedFiles = 2;

struct AppLoggerOptions {
    uint64_t rotate_over_bytes = kRotateOverBytes;
    size_t kept_rotated_files = kKeptRotatedFiles;
    /// Where the console copy and the start-up lines go; null: standard output.
    std::ostream* console = nullptr;
};

class AppLoggerError {
public:
    enum class Kind : uint8_t { BadLogFile, SetupFailed };

    static AppLoggerError bad_log_file(std::filesystem::path path, std::string reason) {
        return AppLoggerError(Kind::BadLogFile, std::move(path), std::move(reason));
    }
    static AppLoggerError setup_failed(std::filesystem::path path, std::string reason) {
        return AppLoggerError(Kind::SetupFailed, std::move(path), std::move(reason));
    }

    Kind kind() const { return kind_; }
    std::string_view name() const;
    /// The fatal text the program ends with: the rejected log file's path
    /// and the reason, or "Failed to setup logging".
    std::string message() const;
    const std::filesystem::path& path() const { return path_; }
    const std::string& reason() const { return reason_; }
    void debug_fmt(common::DebugFormatter& f) const;

private:
    AppLoggerError(Kind kind, std::filesystem::path path, std::string reason)
        : kind_(kind), path_(std::move(path)), reason_(std::move(reason)) {}
    Kind kind_;
    std::filesystem::path path_;
    std::string reason_;
};

/// The base name of the log files when none is given: the executable's file
/// name without extension, or "QuorvApp" when there is none or it is not
/// valid UTF-8 text.
std::string default_app_name(const std::optional<std::filesystem::path>& executable);

class AppLogger {
public:
    /// Without an application name the base name is `default_app_name` of
    /// the running executable.
    AppLogger(LevelFilter default_level, std::filesystem::path directory,
              std::optional<std::string> app_name = std::nullopt, AppLoggerOptions options = {});
    ~AppLogger();
    AppLogger(AppLogger&&) noexcept;
    AppLogger& operator=(AppLogger&&) noexcept;
    AppLogger(const AppLogger&) = delete;
    AppLogger& operator=(const AppLogger&) = delete;

    /// Adds (or replaces) the level of a module; takes effect at `start`.
    AppLogger& module(std::string name, LevelFilter level);

    /// Opens the live file, installs the outputs behind the front end and
    /// replaces an earlier running set-up. The caller ends the program with
    /// the error's message when this fails.
    [[nodiscard]] std::expected<void, AppLoggerError> start();
    /// Logs "Shutting down logger...", writes everything out, closes the
    /// files and stops receiving records. Does nothing when not started.
    void shutdown();

    /// The directory joined with "<app name>_rCURRENT.log".
    std::filesystem::path live_log_path() const;
    const std::filesystem::path& directory() const { return directory_; }
    const std::string& app_name() const { return app_name_; }
    bool started() const { return handle_ != nullptr; }

    struct Handle;

private:
    std::filesystem::path directory_;
    std::string app_name_;
    LevelRules level_rules_;
    AppLoggerOptions options_;
    std::unique_ptr<Handle> handle_;
};

}  // namespace quorv_logger
