#pragma once
// The program's view of the crash-reporting SDK: the calls it makes, in the
// SDK's own terms, behind a small interface so that the SDK itself (or a
// stand-in) can be installed at start-up. One reporter serves the whole
// process, as the SDK does; with none installed every call is skipped.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tava_test_gui {

/// A value of the SDK's user or tag maps: entries in the order they were set.
using CrashReporterMap = std::vector<std::pair<std::string, std::string>>;

class CrashReporter {
public:
    virtual ~CrashReporter() = default;

    /// Installs the handler that reports unrecoverable errors as events.
    virtual void install_handler() = 0;
    /// Starts a new set of options; the setters below fill it.
    virtual void create_options() = 0;
    virtual void set_dsn(std::string_view dsn) = 0;
    virtual void set_release(std::string_view release) = 0;
    virtual void set_handler_path(std::u16string_view path) = 0;
    virtual void set_database_path(std::u16string_view path) = 0;
    /// Starts the SDK with the options; 0 on success, as the SDK answers.
    virtual int start() = 0;
    virtual void set_tag(std::string_view key, std::string_view value) = 0;
    /// Makes `user` (entries such as "id", "username") the current user.
    virtual void set_user(const CrashReporterMap& user) = 0;
    /// Flushes and shuts the SDK down.
    virtual void close() = 0;

    /// The process's reporter (null when none is installed).
    static std::shared_ptr<CrashReporter> current() {
        std::lock_guard lock(slot_mutex());
        return slot();
    }
    /// Installs `reporter` and returns the one it replaces.
    static std::shared_ptr<CrashReporter> install(std::shared_ptr<CrashReporter> reporter) {
        std::lock_guard lock(slot_mutex());
        return std::exchange(slot(), std::move(reporter));
    }

private:
    static std::mutex& slot_mutex() {
        static std::mutex m;
        return m;
    }
    static std::shared_ptr<CrashReporter>& slot() {
        static std::shared_ptr<CrashReporter> s;
        return s;
    }
};

/// A reporter for tests: records each call as one line, in order.
class RecordingCrashReporter : public CrashReporter {
public:
    void install_handler() override { record("install_handler"); }
    void create_options() override { record("create_options"); }
    void set_dsn(std::string_view dsn) override { record("set_dsn " + std::string(dsn)); }
    void set_release(std::string_view release) override {
        record("set_release " + std::string(release));
    }
    void set_handler_path(std::u16string_view path) override {
        record("set_handler_path " + narrow(path));
    }
    void set_database_path(std::u16string_view path) override {
        record("set_database_path " + narrow(path));
    }
    int start() override {
        record("start");
        return start_result;
    }
    void set_tag(std::string_view key, std::string_view value) override {
        record("set_tag " + std::string(key) + "=" + std::string(value));
    }
    void set_user(const CrashReporterMap& user) override {
        std::string line = "set_user";
        for (const auto& [k, v] : user) {
            line += " " + k + "=" + v;
        }
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(line));
        user_ = user;
    }
    void close() override { record("close"); }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    /// The user last set (empty before any).
    CrashReporterMap user() const {
        std::lock_guard lock(mutex_);
        return user_;
    }

    /// What `start` answers.
    int start_result = 0;

private:
    // Test paths are ASCII; other code units print as '?'.
    static std::string narrow(std::u16string_view s) {
        std::string out;
        for (char16_t c : s) {
            out += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return out;
    }
    void record(std::string line) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(line));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    CrashReporterMap user_;
};

/// Installs a reporter for a test's scope and puts the previous one back.
class ScopedCrashReporter {
public:
    explicit ScopedCrashReporter(std::shared_ptr<CrashReporter> reporter)
        : previous_(CrashReporter::install(std::move(reporter))) {}
    ~ScopedCrashReporter() { CrashReporter::install(std::move(previous_)); }
    ScopedCrashReporter(const ScopedCrashReporter&) = delete;
    ScopedCrashReporter& operator=(const ScopedCrashReporter&) = delete;

private:
    std::shared_ptr<CrashReporter> previous_;
};

}  // namespace tava_test_gui
