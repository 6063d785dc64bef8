#include <gtest/gtest.h>

#include <thread>

#include "common/channel.hpp"
#include "common/clock.hpp"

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
    std::thread a([] { common::sleep_for(1s); });
    std::thread b([] { common::sleep_for(1s); });
    a.join();
    b.join();
    // Both started at 0 and woke at 1 s (each on its own wake-up time).
    EXPECT_LE(vc->elapsed(), 2s);
    EXPECT_GE(vc->elapsed(), 1s);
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
    vc->set_idle_timeout(std::chrono::milliseconds(60'000));  // never the idle path here
    std::mutex m;
    std::condition_variable cv;
    bool result = true;
    std::thread waiter([&] {
        std::unique_lock lock(m);
        result = common::clock()->wait_for(cv, lock, 5s, [] { return false; });
    });
    // Let the waiter register, then sleep past its deadline.
    std::this_thread::sleep_for(20ms);
    common::sleep_for(6s);
    waiter.join();
    EXPECT_FALSE(result);
}

TEST(VirtualClock, TimedWaitNobodyEndsMovesTimeToItsDeadline) {
    common::ScopedVirtualClock vc;
    vc->set_idle_timeout(5ms);
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    auto start = common::now();
    EXPECT_FALSE(common::clock()->wait_for(cv, lock, 5s, [] { return false; }));
    EXPECT_GE(common::now() - start, 5s);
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
    vc->set_idle_timeout(5ms);
    auto [tx, rx] = common::channel<int>();
    auto start = common::now();
    EXPECT_EQ(rx.recv_timeout(30s).error(), common::RecvTimeoutError::Timeout);
    EXPECT_GE(common::now() - start, 30s);

    std::thread producer([tx = tx] { (void)tx.send(9); });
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
