#pragma once
// Fatal errors: a broken invariant or a failure the program cannot go on
// from. `fatal_error` hands the error to the installed hook (the crash
// reporter's), writes it to stderr and ends the process; on a job thread
// (the device manager's, the diagnostics report's) it ends only that job,
// whose owner sees it as failed. It never unwinds out of a C callback or a
// destructor: inside a `NoUnwindScope`, or while another error unwinds, it
// ends the process instead.

#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "common/clock.hpp"
#include "common/thread.hpp"

namespace tava_test_gui {

struct FatalError {
    std::string message;
    std::source_location location;
    /// The job's name, or "main" for the program's own threads.
    std::string thread;
};

using FatalHook = std::function<void(const FatalError&)>;

/// Installs the hook every fatal error is reported to; returns the previous.
FatalHook set_fatal_hook(FatalHook hook);

/// The process's exit code after a fatal error.
inline constexpr int kFatalExitCode = 101;

[[noreturn]] void fatal_error(std::string_view message,
                              std::source_location location = std::source_location::current());

/// Marks code called from C (a toolkit or library callback) or from a
/// destructor: a fatal error there ends the process.
class NoUnwindScope {
public:
    NoUnwindScope();
    ~NoUnwindScope();
    NoUnwindScope(const NoUnwindScope&) = delete;
    NoUnwindScope& operator=(const NoUnwindScope&) = delete;
};

/// Runs `body` as a job named `name` on the calling thread: false when a
/// fatal error ended it (the frames of the job are unwound, so what it owned
/// is released: a channel's sender closes the channel).
bool run_job(std::string_view name, const std::function<void()>& body);

/// A job thread with a result: `join` gives none when the job failed.
template <class T>
class Job {
public:
    template <class F>
    Job(std::string name, F body) : result_(std::make_shared<std::optional<T>>()) {
        thread_ = common::Thread(
            [name = std::move(name), body = std::move(body), result = result_]() mutable {
                run_job(name, [&] { result->emplace(body()); });
            });
    }
    /// Waits for the job; none when a fatal error ended it.
    std::optional<T> join() {
        thread_.join();
        return std::move(*result_);
    }

private:
    std::shared_ptr<std::optional<T>> result_;
    common::Thread thread_;
};

}  // namespace tava_test_gui
