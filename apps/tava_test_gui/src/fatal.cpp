/*
 * Handles a fatal error by ending either the whole process or, inside run_job, only the current
 * job. fatal_error passes the error to an optional process-wide hook, prints it to stderr, and
 * then either throws a private exception that only run_job catches or exits with kFatalExitCode.
 * Job depth, job name and NoUnwindScope depth are per thread.
 */
#include "tava_test_gui/fatal.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace tava_test_gui {

namespace {

// Thrown to end a job; nothing catches it but `run_job` (it is no
// std::exception).
struct JobEnded {};

thread_local int job_depth = 0;
thread_local int no_unwind_depth = 0;
thread_local std::string job_name;

std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}
FatalHook& hook_slot() {
    static FatalHook h;
    return h;
}

}  // namespace

FatalHook set_fatal_hook(FatalHook hook) {
    std::lock_guard lock(hook_mutex());
    return std::exchange(hook_slot(), std::move(hook));
}

NoUnwindScope::NoUnwindScope() {
    ++no_unwind_depth;
}
NoUnwindScope::~NoUnwindScope() {
    --no_unwind_depth;
}

void fatal_error(std::string_view message, std::source_location location) {
    // Outside any job the thread is reported as "main".
    FatalError error{std::string(message), location, job_depth > 0 ? job_name : "main"};
    FatalHook hook;
    {
        std::lock_guard lock(hook_mutex());
        // The hook is copied under the lock and called outside it, so the hook may call
        // set_fatal_hook without deadlocking.
        hook = hook_slot();
    }
    if (hook) {
        hook(error);
    }
    fmt::print(stderr, "fatal error in thread '{}' at {}:{}:{}:\n{}\n", error.thread,
               location.file_name(), location.line(), location.column(), message);
    std::fflush(stderr);
    // Inside a NoUnwindScope, or while another exception is in flight (where a throw would call
    // std::terminate), the process exits instead of unwinding.
    if (job_depth > 0 && no_unwind_depth == 0 && std::uncaught_exceptions() == 0) {
        throw JobEnded{};
    }
    std::_Exit(kFatalExitCode);
}

bool run_job(std::string_view name, const std::function<void()>& body) {
    // A nested job saves and restores the outer job's name, so errors after the inner job ends are
    // reported under the outer name again.
    std::string previous = std::exchange(job_name, std::string(name));
    ++job_depth;
    bool completed = true;
    try {
        body();
    } catch (const JobEnded&) {
        completed = false;
    }
    --job_depth;
    job_name = std::move(previous);
    return completed;
}

}  // namespace tava_test_gui
