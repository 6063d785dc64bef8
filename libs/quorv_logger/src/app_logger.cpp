// The logging set-up of the program: level filter, log file, console copy.

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <iostream>

#include "common/utf.hpp"
#include "installed.hpp"
#include "platform/libloaderapi.hpp"
#include "quorv_logger/app_logger.hpp"
#include "sinks.hpp"

namespace quorv_logger {

namespace {

// Records the logger emits about itself (start and shutdown notices) carry this target, so a
// module rule for "quorv_logger" filters them.
constexpr std::string_view kLogTarget = "quorv_logger";
constexpr std::string_view kFallbackAppName = "QuorvApp";

// The running executable's path; none when it cannot be had or is not valid
// text.
std::optional<std::filesystem::path> running_executable() {
    // The callback fills a UTF-16 buffer of the offered size with the running executable's path;
    // the null module handle selects the executable.
    auto path = common::read_growing_utf16([](char16_t* buffer, uint32_t size) {
        return platform::GetModuleFileNameW(nullptr, buffer, size);
    });
    // A path that is not valid UTF-16 cannot be converted to UTF-8, so it counts as unavailable
    // and the caller falls back to the default name.
    if (!path || !common::is_valid_utf16(*path)) {
        return std::nullopt;
    }
    return common::utf8_to_path(common::utf16_to_utf8(*path));
}

}  // namespace

// Matches whole path segments. With module "tava", the targets "tava" and "tava::device" match,
// but "tava_test_gui" does not, because the remainder must be empty or start with "::".
bool module_covers(std::string_view module, std::string_view target) {
    return target.starts_with(module) &&
           (target.size() == module.size() || target.substr(module.size()).starts_with("::"));
}

// Keeps the longest covering module name, since a longer name is more specific. With "tava"=Info
// and "tava::device"=Trace, target "tava::device::ddc" gets Trace and "tava::ui" gets Info. A
// target that no module covers gets default_level.
LevelFilter LevelRules::level_for(std::string_view target) const {
    const std::string* best = nullptr;
    LevelFilter level = default_level;
    for (const auto& [module, module_level] : modules) {
        if (module_covers(module, target) && (!best || module.size() > best->size())) {
            best = &module;
            level = module_level;
        }
    }
    return level;
}

// Relies on the enum's order from Off=0 to Trace=5, so std::max picks the most verbose level. The
// front end uses it for its cheap pre-check.
LevelFilter LevelRules::max_level() const {
    LevelFilter max = default_level;
    for (const auto& [module, level] : modules) {
        max = std::max(max, level);
    }
    return max;
}

std::string_view AppLoggerError::name() const {
    switch (kind_) {
        case Kind::BadLogFile:
            return "BadLogFile";
        case Kind::SetupFailed:
            return "SetupFailed";
    }
    return "SetupFailed";
}

// Only BadLogFile puts its path and reason into the text. SetupFailed gives the fixed text; its
// reason is visible only through reason() and debug_fmt.
std::string AppLoggerError::message() const {
    if (kind_ == Kind::BadLogFile) {
        return "bad log file spec (" + path_.string() + "): " + reason_;
    }
    return "Failed to setup logging";
}

void AppLoggerError::debug_fmt(common::DebugFormatter& f) const {
    f.debug_struct(name()).field("path", path_.string()).field("reason", reason_).finish();
}

std::string default_app_name(const std::optional<std::filesystem::path>& executable) {
    if (!executable) {
        return std::string(kFallbackAppName);
    }
    std::string stem = common::path_to_utf8(executable->stem());
    if (stem.empty() || !common::is_valid_utf8(stem)) {
        return std::string(kFallbackAppName);
    }
    return stem;
}

struct AppLogger::Handle {
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<detail::DedupSink> dedup;
    std::shared_ptr<detail::RotatingFileSink> file;

    // Stops receiving records, writes out what is pending and closes the file.
    void stop() {
        auto installed = detail::current_installed();
        if (installed && installed->logger == logger) {
            uninstall();
        }
        // Closing the dedup sink first makes it ignore further records. The flush then pushes
        // pending output to both outputs before the file closes.
        dedup->close();
        dedup->flush();
        file->close();
    }
};

AppLogger::AppLogger(LevelFilter default_level, std::filesystem::path directory,
                     std::optional<std::string> app_name, AppLoggerOptions options)
    : directory_(std::move(directory)),
      app_name_(app_name ? std::move(*app_name) : default_app_name(running_executable())),
      level_rules_{default_level, {}},
      options_(options) {}

// A moved-from logger has no handle, so its destructor does nothing.
AppLogger::~AppLogger() {
    shutdown();
}

AppLogger::AppLogger(AppLogger&&) noexcept = default;

// Shuts down this object's own running set-up before taking over the other's handle. The
// moved-from object is left without one.
AppLogger& AppLogger::operator=(AppLogger&& other) noexcept {
    if (this != &other) {
        shutdown();
        directory_ = std::move(other.directory_);
        app_name_ = std::move(other.app_name_);
        level_rules_ = std::move(other.level_rules_);
        options_ = other.options_;
        handle_ = std::move(other.handle_);
    }
    return *this;
}

// Repeating a name replaces its level. The rules are copied into the filter at start, so later
// calls only affect the next start.
AppLogger& AppLogger::module(std::string name, LevelFilter level) {
    level_rules_.modules.insert_or_assign(std::move(name), level);
    return *this;
}

std::filesystem::path AppLogger::live_log_path() const {
    return detail::LogFileNames{directory_, app_name_}.live();
}

std::expected<void, AppLoggerError> AppLogger::start() {
    // The log file: the folder, the base name and "log".
    auto named_path = directory_ / (app_name_ + ".log");
    // Rejects names that would not stay a single file inside the directory: an empty name, ".",
    // "..", or any name with a slash, backslash, colon or NUL. The view is given length 4 so that
    // the NUL is part of the set.
    if (app_name_.empty() || app_name_ == "." || app_name_ == ".." ||
        app_name_.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos) {
        return std::unexpected(AppLoggerError::bad_log_file(
            named_path, "\"" + app_name_ + "\" is not a plain file name"));
    }

    std::ostream& console = options_.console ? *options_.console : std::cout;
    auto live = live_log_path();
    console << "Setting up logging to " << live.string() << "\n";

    auto file = std::make_shared<detail::RotatingFileSink>(
        detail::LogFileNames{directory_, app_name_}, options_.rotate_over_bytes,
        options_.kept_rotated_files);
    // On failure nothing is installed, so an earlier running set-up keeps receiving records.
    if (auto failure = file->open()) {
        return std::unexpected(AppLoggerError::setup_failed(live, *failure));
    }
    console << "Log is written to " << live.string() << "\n";

    // The true flag flushes the stream after each record. The console accepts every level because
    // the front end's filter has already chosen what arrives.
    auto console_sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(console, true);
    console_sink->set_level(spdlog::level::trace);
    console_sink->set_formatter(std::make_unique<detail::ConsoleLineFormatter>(Palette()));

    // Both outputs sit behind one dedup sink. A run of repeats is therefore cut the same way in
    // the file and on the console, and the added warning and count records reach both.
    auto dedup = std::make_shared<detail::DedupSink>(
        kDedupLeeway, std::vector<std::shared_ptr<spdlog::sinks::sink>>{file, console_sink});
    auto logger = std::make_shared<spdlog::logger>(app_name_, dedup);
    logger->set_level(spdlog::level::trace);

    LevelFilter max = level_rules_.max_level();
    // Level has no Off, so an all-Off rule set still passes Error as the maximum. The filter then
    // rejects everything, because allows(Off, Error) compares 1 <= 0. The lambda holds its own
    // copy of the rules.
    install(logger, max == LevelFilter::Off ? Level::Error : static_cast<Level>(max),
            [levels = level_rules_](Level level, std::string_view target) {
                return levels.enabled(level, target);
            });

    // The new logger is installed before the previous set-up stops, so no record meets an empty
    // front end. stop leaves the new logger installed, because it is not the previous handle's.
    auto previous = std::move(handle_);
    handle_ = std::make_unique<Handle>(Handle{logger, dedup, file});
    if (previous) {
        previous->stop();
    }

    QLOG(Level::Info, kLogTarget, "Logging started, file: {}", live.string());
    console << "Logging started\n";
    console.flush();
    return {};
}

void AppLogger::shutdown() {
    if (!handle_) {
        return;
    }
    // Logged before stop, so the notice still reaches the file and the console.
    QLOG(Level::Info, kLogTarget, "Shutting down logger...");
    handle_->stop();
    handle_.reset();
}

}  // namespace quorv_logger
