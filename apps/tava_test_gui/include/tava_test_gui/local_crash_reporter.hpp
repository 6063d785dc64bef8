#pragma once
// The crash reporter of this platform: it keeps the SDK's behaviour as the
// program sees it (calls before a successful start and after close do
// nothing) and records, never uploads. Each fatal error becomes one event
// file, written atomically, in "events" of the database folder; a native
// crash (illegal instruction, segmentation fault, bus error, arithmetic
// fault, abort) is caught by a signal handler that writes an event prepared
// beforehand, with async-signal-safe calls only, and re-raises the signal.
// An event holds the time, message, location, thread, release, tags and
// user; never the DSN's key, a log file or the saved user details.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "tava_test_gui/crash_reporter.hpp"
#include "tava_test_gui/fatal.hpp"

namespace tava_test_gui {

class LocalCrashReporter final : public CrashReporter,
                                 public std::enable_shared_from_this<LocalCrashReporter> {
public:
    static std::shared_ptr<LocalCrashReporter> create();
    ~LocalCrashReporter() override;

    void install_handler() override;
    void create_options() override;
    void set_dsn(std::string_view dsn) override;
    void set_release(std::string_view release) override;
    void set_handler_path(std::u16string_view path) override;
    void set_database_path(std::u16string_view path) override;
    /// 0 once the database folder exists; 1 without options or when it
    /// cannot be created.
    int start() override;
    void set_tag(std::string_view key, std::string_view value) override;
    void set_user(const CrashReporterMap& user) override;
    void close() override;

    /// Where events are written ("<database>/events").
    std::filesystem::path events_folder() const;

private:
    LocalCrashReporter() = default;
    void on_fatal(const FatalError& error);
    void prepare_native_event();  // with mutex_ held

    struct Options {
        std::string dsn;
        std::string release;
        std::u16string handler_path;
        std::u16string database_path = u".sentry-native";
    };

    mutable std::mutex mutex_;
    bool handler_installed_ = false;
    std::optional<Options> options_;
    bool started_ = false;
    std::string release_;
    std::filesystem::path database_;
    CrashReporterMap tags_;
    CrashReporterMap user_;
    bool signals_installed_ = false;
};

}  // namespace tava_test_gui
