#pragma once
// Threads that take part in the process clock's virtual time.

#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace common {

/// A thread that takes part in virtual time from the moment it is made
/// (before its body runs, so a thread that was started but has not run yet
/// holds time up) until its body returns. `join` waits through the clock;
/// the destructor joins a thread that was neither joined nor detached.
class Thread {
public:
    Thread() = default;
    template <class F, class... Args>
    explicit Thread(F&& f, Args&&... args) {
        start([fn = std::forward<F>(f), ... as = std::forward<Args>(args)]() mutable {
            std::invoke(fn, std::move(as)...);
        });
    }
    Thread(Thread&&) noexcept = default;
    Thread& operator=(Thread&& other) noexcept;
    ~Thread();

    bool joinable() const { return thread_.joinable(); }
    void join();
    void detach();

private:
    struct Done;
    void start(std::move_only_function<void()> body);

    std::shared_ptr<Done> done_;
    std::thread thread_;
};

}  // namespace common
