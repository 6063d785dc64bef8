#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/channel.hpp"
#include "common/clock.hpp"
#include "common/thread.hpp"

using namespace std::chrono_literals;

namespace {

TEST(VirtualClock, SleepsCostNoRealTimeAndOnlyMoveForward) {
    common::ScopedVirtualClock vc;
    auto real_start = std::chrono::steady_clock::now();
    auto start = common::now();
    common::sleep_for(30s);
    common::sleep_for(25ms);
    EXPECT_EQ(common::now() - start, 30s + 25ms);
    EXPECT_EQ(vc->total_slept(), 30s + 25ms);
    vc->advance_to(start);  // the past: nothing happens
    EXPECT_EQ(common::now() - start, 30s + 25ms);
    EXPECT_LT(std::chrono::steady_clock::now() - real_start, 1s);
}

TEST(VirtualClock, OverlappingSleepersDoNotAddUp) {
    common::ScopedVirtualClock vc;
    common::Thread a([] { common::sleep_for(1s); });
    common::Thread b([] { common::sleep_for(1s); });
    a.join();
    b.join();
    // Both started at 0 and woke at 1 s.
    EXPECT_EQ(vc->elapsed(), 1s);
    EXPECT_EQ(vc->total_slept(), 2s);
}

TEST(VirtualClock, WallClockFollowsVirtualTime) {
    common::ScopedVirtualClock vc;
    auto t0 = common::clock()->system_now();
    vc->advance(90min);
    EXPECT_EQ(common::clock()->system_now() - t0, 90min);
}

TEST(VirtualClock, TimedWaitEndsWhenAnotherThreadsSleepPassesItsDeadline) {
    common::ScopedVirtualClock vc;
    std::mutex m;
    std::condition_variable cv;
    bool result = true;
    common::Clock::time_point woke;
    common::Thread waiter([&] {
        std::unique_lock lock(m);
        result = common::clock()->wait_for(cv, lock, 5s, [] { return false; });
        woke = common::now();
    });
    // The waiter takes part from its start: time waits for it to block.
    common::sleep_for(6s);
    waiter.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(woke.time_since_epoch(), 5s);
    EXPECT_EQ(vc->elapsed(), 6s);
}

TEST(VirtualClock, SleepsOfSeveralThreadsWakeInDeadlineOrder) {
    common::ScopedVirtualClock vc;
    std::mutex m;
    std::vector<int> order;
    std::vector<common::Thread> threads;
    for (int s : {3, 1, 2}) {
        threads.emplace_back([&, s] {
            common::sleep_for(std::chrono::seconds(s));
            std::lock_guard g(m);
            order.push_back(s);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(vc->elapsed(), 3s);
}

TEST(VirtualClock, ANotifiedWaiterHoldsTimeUpUntilItRuns) {
    // A notifies B, then sleeps at once: B must see the notification before
    // its own deadline passes, however late it gets to run.
    common::ScopedVirtualClock vc;
    for (int round = 0; round < 200; ++round) {
        std::mutex m;
        std::condition_variable cv;
        bool ready = false;
        bool seen = false;
        common::Thread b([&] {
            std::unique_lock lock(m);
            seen = common::clock()->wait_for(cv, lock, 1s, [&] { return ready; });
        });
        {
            std::lock_guard g(m);
            ready = true;
        }
        common::notify_all(cv);
        common::sleep_for(10s);
        b.join();
        ASSERT_TRUE(seen) << "round " << round;
    }
}

TEST(VirtualClock, TimedWaitNobodyEndsRunsToItsDeadline) {
    common::ScopedVirtualClock vc;
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    auto start = common::now();
    EXPECT_FALSE(common::clock()->wait_for(cv, lock, 5s, [] { return false; }));
    EXPECT_EQ(common::now() - start, 5s);
}

TEST(VirtualClock, AdvanceByHandEndsADueWait) {
    common::ScopedVirtualClock vc;
    std::mutex m;
    std::condition_variable cv;
    bool result = true;
    auto deadline = common::now() + 5s;
    common::Thread waiter([&] {
        std::unique_lock lock(m);
        result = common::clock()->wait_until(cv, lock, deadline, [] { return false; });
    });
    // Only advance moves time here (the join is what the main thread
    // blocks in, after the deadline has passed).
    vc->advance(5s);
    waiter.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(vc->elapsed(), 5s);
}

TEST(VirtualClockDeathTest, EveryParticipantWaitingWithNoDeadlineIsADeadlock) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            common::ScopedVirtualClock vc;
            auto channel = common::channel<int>();
            (void)channel.second.recv();  // the sender is alive and nobody sends
        },
        "deadlock");
}

TEST(VirtualClockDeathTest, AThreadThatDoesNotTakePartCannotWait) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            common::ScopedVirtualClock vc;
            std::thread t([] { common::sleep_for(1s); });
            t.join();
        },
        "does not take part");
}

TEST(VirtualClock, RealClockWaitsEndByNotification) {
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    common::Thread t([&] {
        {
            std::lock_guard g(m);
            ready = true;
        }
        common::notify_all(cv);
    });
    std::unique_lock lock(m);
    EXPECT_TRUE(common::clock()->wait_for(cv, lock, 60s, [&] { return ready; }));
    lock.unlock();
    t.join();
}

// The scaled clock runs on real time, so these take a few milliseconds of it:
// at a scale of 1000 a second of the clock's time is a real millisecond. The
// upper bounds on real time are loose; what they catch is a clock that does
// not scale at all (a full second or more).
class ScaledClockTest : public ::testing::Test {
protected:
    static std::chrono::nanoseconds real_time_of(const std::function<void()>& body) {
        const auto start = std::chrono::steady_clock::now();
        body();
        return std::chrono::steady_clock::now() - start;
    }
    std::shared_ptr<common::ScaledClock> clock = std::make_shared<common::ScaledClock>(1000.0);
};

TEST_F(ScaledClockTest, SleepsLastAFractionOfTheirLengthAndTimeMovesFaster) {
    const auto before = clock->now();
    const auto real = real_time_of([&] { clock->sleep_for(2s); });
    EXPECT_GE(clock->now() - before, 2s);
    EXPECT_LT(real, 900ms);
    // Without sleeping, time runs on at the scale too.
    const auto t0 = clock->now();
    const auto r0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - r0 < 2ms) {
    }
    EXPECT_GE(clock->now() - t0, 2s);
}

TEST_F(ScaledClockTest, ATimedWaitNobodyEndsRunsToItsScaledDeadline) {
    // Waits go through the installed clock only (another clock's wait ends
    // at once, so that its caller looks again).
    auto previous = common::set_clock(clock);
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    const auto before = clock->now();
    bool result = true;
    const auto real =
        real_time_of([&] { result = clock->wait_for(cv, lock, 3s, [] { return false; }); });
    EXPECT_FALSE(result);
    EXPECT_GE(clock->now() - before, 3s);
    EXPECT_LT(real, 900ms);
    common::set_clock(previous);
}

TEST_F(ScaledClockTest, InstalledItServesSleepsAndNotifiedWaitsOfEveryThread) {
    auto previous = common::set_clock(clock);
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    common::Thread t([&] {
        common::sleep_for(5s);
        {
            std::lock_guard g(m);
            ready = true;
        }
        common::notify_all(cv);
    });
    std::unique_lock lock(m);
    // An hour of the clock's time is 3.6 real seconds: the notice ends it.
    bool result = false;
    const auto real = real_time_of(
        [&] { result = common::clock()->wait_for(cv, lock, 1h, [&] { return ready; }); });
    EXPECT_TRUE(result);
    EXPECT_LT(real, 900ms);
    lock.unlock();
    t.join();
    common::set_clock(previous);
}

TEST_F(ScaledClockTest, TheWallClockStaysReal) {
    const auto difference = clock->system_now() - std::chrono::system_clock::now();
    EXPECT_LT(std::chrono::abs(difference), 1s);
}

// A wake-up comes a little after its deadline in real time (timer slack,
// scheduling): 50 to 100 microseconds, that the scale would multiply into
// program time (at a scale of 100 a wait of 1 ms would cost 6 to 10 ms).
// Program time lands on the deadline instead, so a wait costs what it asked
// plus the loop's own work around it: returning from the wait, reading the
// clock and entering the next one. That work is program time too: about
// 150 ns of real time here (1.5 % of a 1 ms wait at this scale), several
// times more under a sanitizer's instrumentation: AddressSanitizer's
// typical wait was seen at up to 1.08 ms, ThreadSanitizer's (which
// instruments every atomic and lock of the clock) at up to 1.20 ms, with 14
// copies of the test running at once on 8 cores. Each wait is measured on
// its own and the typical (median) one is checked: a wait on which the
// thread lost its processor to another program (a busy machine running
// many tests at once) costs that real time times the scale, honestly, and
// says nothing about the overshoot. The overshoot itself costs several
// times the wait (a median above 6 ms).
#if defined(__SANITIZE_THREAD__)
constexpr double kLoopsOwnWork = 0.5;
#elif defined(__SANITIZE_ADDRESS__)
constexpr double kLoopsOwnWork = 0.25;
#else
constexpr double kLoopsOwnWork = 0.05;
#endif

struct ShortWaitsCase {
    const char* name;
    /// Sets up what the kind of wait needs, once, and gives the wait of
    /// 1 ms on the clock: only the wait is measured, not the making and
    /// unmaking of its mutex and condition (which a sanitizer makes many
    /// times dearer than the wait's own work).
    std::function<std::function<void()>(common::Clock&)> prepare;
    friend void PrintTo(const ShortWaitsCase& c, std::ostream* os) { *os << c.name; }
};

class ScaledClockShortWaits : public ::testing::TestWithParam<ShortWaitsCase> {};

TEST_P(ScaledClockShortWaits, CostWhatTheyAskedNotTheirOvershoot) {
    auto clock = std::make_shared<common::ScaledClock>(100.0);
    auto previous = common::set_clock(clock);
    const std::function<void()> wait_1ms = GetParam().prepare(*clock);
    constexpr size_t kWaits = 10'000;
    std::vector<common::Clock::duration> each;
    each.reserve(kWaits);
    for (size_t i = 0; i < kWaits; ++i) {
        const auto before = clock->now();
        wait_1ms();
        each.push_back(clock->now() - before);
    }
    common::set_clock(previous);
    std::sort(each.begin(), each.end());
    EXPECT_GE(each.front(), 1ms) << "a wait ended before its deadline";
    const auto median = std::chrono::duration<double, std::milli>(each[kWaits / 2]).count();
    EXPECT_LT(median, 1.0 + kLoopsOwnWork)
        << "ms of program time for a typical wait of 1 ms (slowest "
        << std::chrono::duration<double, std::milli>(each.back()).count() << " ms)";
}

std::function<void()> sleep_of_1ms(common::Clock& c) {
    return [&c] { c.sleep_for(1ms); };
}

std::function<void()> timed_wait_of_1ms_nobody_ends(common::Clock& c) {
    struct Waiting {
        std::mutex m;
        std::condition_variable cv;
        std::unique_lock<std::mutex> lock{m};
        std::function<bool()> never = [] { return false; };
    };
    auto waiting = std::make_shared<Waiting>();
    return [&c, waiting] { (void)c.wait_for(waiting->cv, waiting->lock, 1ms, waiting->never); };
}

INSTANTIATE_TEST_SUITE_P(Waits, ScaledClockShortWaits,
                         ::testing::Values(ShortWaitsCase{"Sleep", sleep_of_1ms},
                                           ShortWaitsCase{"TimedWaitNobodyEnds",
                                                          timed_wait_of_1ms_nobody_ends}),
                         [](const auto& info) { return std::string(info.param.name); });

// Program time is one value for every thread: a thread that lands time on
// its deadline never takes it back below what another thread has already
// read, and no wait ends before its own deadline. Sleepers, timed waits
// nobody ends and a thread that only reads the time (like the window's
// timers) run at once.
TEST(ScaledClockThreads, TimeNeverRunsBackwardsAcrossThreadsWaitingAtOnce) {
    auto clock = std::make_shared<common::ScaledClock>(100.0);
    auto previous = common::set_clock(clock);
    std::atomic<int64_t> latest{clock->now().time_since_epoch().count()};
    std::atomic<int> backwards{0};
    std::atomic<int> early{0};
    std::atomic<int> waiting{4};
    auto read = [&] {
        const int64_t seen = latest.load();
        const auto t = clock->now();
        if (t.time_since_epoch().count() < seen) {
            ++backwards;
        }
        int64_t last = latest.load();
        while (last < t.time_since_epoch().count() &&
               !latest.compare_exchange_weak(last, t.time_since_epoch().count())) {
        }
        return t;
    };
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n) {
        threads.emplace_back([&, n] {
            // Lengths that differ by thread, so the wake-ups interleave.
            const auto length = std::chrono::microseconds(300 + 170 * n);
            std::mutex m;
            std::condition_variable cv;
            std::unique_lock lock(m);
            for (int i = 0; i < 1'000; ++i) {
                const auto deadline = read() + length;
                if (n % 2 == 0) {
                    clock->sleep_until(deadline);
                } else {
                    (void)clock->wait_until(cv, lock, deadline, [] { return false; });
                }
                if (read() < deadline) {
                    ++early;
                }
            }
            --waiting;
        });
    }
    threads.emplace_back([&] {
        while (waiting.load() > 0) {
            (void)read();
        }
    });
    for (auto& t : threads) {
        t.join();
    }
    common::set_clock(previous);
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(early.load(), 0);
}

TEST(Channel, DeliversInOrderAndSeesClosedOnceEverySenderIsGone) {
    auto [tx, rx] = common::channel<int>();
    auto tx2 = tx;
    ASSERT_TRUE(tx.send(1));
    ASSERT_TRUE(tx2.send(2));
    EXPECT_EQ(rx.try_recv().value(), 1);
    EXPECT_EQ(rx.try_recv().value(), 2);
    EXPECT_EQ(rx.try_recv().error(), common::TryRecvError::Empty);
    { auto gone = std::move(tx); }
    EXPECT_EQ(rx.try_recv().error(), common::TryRecvError::Empty);  // tx2 still there
    ASSERT_TRUE(tx2.send(3));
    { auto gone = std::move(tx2); }
    EXPECT_EQ(rx.try_recv().value(), 3);  // queued values outlive the senders
    EXPECT_EQ(rx.try_recv().error(), common::TryRecvError::Disconnected);
    EXPECT_FALSE(rx.recv().has_value());
}

TEST(Channel, SendFailsOnceTheReceiverIsGoneAndHandsTheValueBack) {
    auto [tx, rx] = common::channel<std::string>();
    EXPECT_TRUE(tx.is_connected());
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.is_connected());
    auto r = tx.send("lost");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().value, "lost");
}

TEST(Channel, RecvTimeoutOnVirtualTime) {
    common::ScopedVirtualClock vc;
    auto [tx, rx] = common::channel<int>();
    auto start = common::now();
    EXPECT_EQ(rx.recv_timeout(30s).error(), common::RecvTimeoutError::Timeout);
    EXPECT_GE(common::now() - start, 30s);

    // The producer takes part from its start, so the receive cannot time out
    // before it has run, however late that is.
    common::Thread producer([tx = tx] { (void)tx.send(9); });
    EXPECT_EQ(rx.recv_timeout(30s).value(), 9);
    producer.join();
    { auto gone = std::move(tx); }
    EXPECT_EQ(rx.recv_timeout(1s).error(), common::RecvTimeoutError::Disconnected);
}

TEST(Channel, ManyProducersOneConsumer) {
    auto [tx, rx] = common::channel<int>();
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([tx = tx, p] {
            for (int i = 0; i < 1000; ++i) {
                (void)tx.send(p * 1000 + i);
            }
        });
    }
    { auto gone = std::move(tx); }
    std::vector<int> last(4, -1);
    size_t n = 0;
    while (auto v = rx.recv()) {
        int p = *v / 1000;
        EXPECT_GT(*v % 1000, last[p]);  // each producer's values stay in order
        last[p] = *v % 1000;
        ++n;
    }
    for (auto& t : producers)
        t.join();
    EXPECT_EQ(n, 4000u);
}

}  // namespace
