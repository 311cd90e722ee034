#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/GlobalQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Records the order in which work ran, from any thread.
struct Journal {
    std::mutex mutex;
    std::vector<int> order;
    void add(int i) {
        std::lock_guard lock(mutex);
        order.push_back(i);
    }
    std::vector<int> get() {
        std::lock_guard lock(mutex);
        return order;
    }
};

// A chain of steps that hops serial → pool → main → serial … and posts each next step from inside
// the one before, some as passed timers; its first queue also holds a timer that never comes due.
struct HoppingChain {
    explicit HoppingChain(int steps) : steps(steps) { a.after(kMax, [] {}); }
    void start() {
        done = 0;
        a.async([this] { step(0); });
    }
    void step(int i) {
        done.fetch_add(1);
        if (i + 1 == steps) return;
        auto next = [this, i] { step(i + 1); };
        switch (i % 4) {
            case 0: dispatch::global().async(next); break;
            case 1: dispatch::main().async(next); break;
            case 2: b.after(-1, next); break;
            default: a.async(next); break;
        }
    }

    const int steps;
    std::atomic<int> done{0};
    dispatch::SerialQueue a{"test.chain.a"};
    dispatch::SerialQueue b{"test.chain.b"};
};

}  // namespace

TEST(MainQueue, TheTestBodyRunsOnTheMainThread) {
    EXPECT_TRUE(dispatch::isMainThread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = dispatch::isMainThread(); }).join();
    EXPECT_FALSE(elsewhere);
}

TEST(MainQueue, AfterWithZeroNegativeAndHugeOffsetsNeverRunsInsideTheCall) {
    dispatch::main().drain();
    std::vector<int> ran;
    dispatch::main().after(0, [&] { ran.push_back(0); });
    dispatch::main().after(-1'000'000'000, [&] { ran.push_back(-1); });
    dispatch::main().after(kMin, [&] { ran.push_back(-2); });
    dispatch::main().after(kMax, [&] { ran.push_back(99); });
    dispatch::main().after(kMax / 2, [&] { ran.push_back(98); });
    EXPECT_TRUE(ran.empty());

    dispatch::main().drain();
    // Passed deadlines join the queue as they are posted; the far-future ones never come due.
    EXPECT_EQ(ran, (std::vector<int>{0, -1, -2}));
}

TEST(MainQueue, WorkRunsInPostingOrderIncludingWhatItPosts) {
    std::vector<int> ran;
    dispatch::main().async([&] {
        ran.push_back(1);
        dispatch::main().async([&] { ran.push_back(3); });
    });
    dispatch::main().async([&] { ran.push_back(2); });
    EXPECT_EQ(dispatch::main().drain(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueue, SyncFromAnotherThreadWaitsForTheMainThread) {
    std::vector<int> ran;  // touched on the main thread only
    std::thread worker([&] {
        int seen = 0;
        dispatch::main().async([&] { ran.push_back(1); });
        dispatch::main().sync([&] { seen = static_cast<int>(ran.size()); });  // queued behind the first
        EXPECT_EQ(seen, 1);
        dispatch::main().async([] { dispatch::main().stop(); });
    });
    dispatch::main().run();
    worker.join();
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_THROW(dispatch::main().sync([] {}), std::logic_error);
}

TEST(SerialQueue, RunsOneItemAtATimeInPostingOrder) {
    Journal journal;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    {
        dispatch::SerialQueue queue("test.serial");
        for (int i = 0; i < 200; ++i)
            queue.async([&, i] {
                if (running.fetch_add(1) != 0) overlapped = true;
                journal.add(i);
                running.fetch_sub(1);
            });
    }  // the destructor runs what was posted
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[i] = i;
    EXPECT_EQ(journal.get(), expected);
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, SyncWaitsAndRefusesToDeadlockOnItself) {
    dispatch::SerialQueue queue("test.sync");
    int value = 0;  // written on the queue, read here after sync: sync orders the two
    queue.async([&] { value = 1; });
    queue.sync([&] { value += 1; });
    EXPECT_EQ(value, 2);

    std::promise<bool> threw;
    queue.async([&] {
        try {
            queue.sync([] {});
            threw.set_value(false);
        } catch (const std::logic_error&) {
            threw.set_value(true);
        }
    });
    EXPECT_TRUE(threw.get_future().get());
}

TEST(SerialQueue, PassedDeadlinesKeepPostingOrder) {
    dispatch::SerialQueue queue("test.timed");
    Journal journal;
    std::latch gate(1);
    queue.async([&] { gate.wait(); });  // hold the queue so that every item below is posted first
    queue.async([&] { journal.add(1); });
    queue.after(-2'000'000'000, [&] { journal.add(2); });  // a passed deadline does not jump ahead
    queue.after(0, [&] { journal.add(3); });
    queue.after(kMax, [&] { journal.add(99); });
    gate.count_down();
    queue.sync([] {});
    EXPECT_EQ(journal.get(), (std::vector<int>{1, 2, 3}));
}

TEST(GlobalQueue, RunsWorkConcurrentlyAndGrowsWhenEveryThreadWaits) {
    // More items than cores that each wait for all the others: only a pool that runs them at the
    // same time, growing when all its threads are busy, gets through.
    const int n = static_cast<int>(std::thread::hardware_concurrency()) + 4;
    std::latch all(n);
    std::latch finished(n);
    for (int i = 0; i < n; ++i)
        dispatch::global().async([&] {
            all.arrive_and_wait();
            finished.count_down();
        });
    finished.wait();

    int value = 0;
    dispatch::global().sync([&] { value = 7; });
    EXPECT_EQ(value, 7);
}

// The process's threads, as the system counts them.
std::size_t threadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(SerialQueue, StartsItsThreadWithTheFirstWorkPostedFromAnyThread) {
    std::thread([] {}).join();  // a sanitizer's helper thread starts with the process's first thread
    const std::size_t before = threadCount();
    std::vector<std::unique_ptr<dispatch::SerialQueue>> idle;
    for (int i = 0; i < 8; ++i) idle.push_back(std::make_unique<dispatch::SerialQueue>("test.idle"));
    EXPECT_EQ(threadCount(), before);
    EXPECT_FALSE(idle[0]->started());
    EXPECT_FALSE(idle[0]->isCurrent());
    idle.clear();  // never started: nothing to join

    // Four threads post the first work at once: one thread starts, and every item, the very
    // first included, runs on it and sees it as the queue's own.
    dispatch::SerialQueue queue("test.first-work");
    std::latch go(4);
    std::atomic<int> onQueue{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < 4; ++p)
        posters.emplace_back([&] {
            go.arrive_and_wait();
            for (int i = 0; i < 50; ++i) queue.async([&] { onQueue += queue.isCurrent() ? 1 : 0; });
        });
    for (auto& t : posters) t.join();
    EXPECT_TRUE(queue.started());
    queue.sync([] {});
    EXPECT_EQ(onQueue.load(), 200);
    EXPECT_EQ(threadCount(), before + 1);
}

TEST(SerialQueue, MayBeDestroyedByItsOwnWorkAndStillRunsWhatWasDue) {
    auto queue = std::make_shared<dispatch::SerialQueue>("test.self-destroying");
    std::latch gate(1);
    std::promise<void> after;
    dispatch::SerialQueue& raw = *queue;
    raw.async([&gate, owner = std::move(queue)]() mutable {
        gate.wait();
        owner.reset();  // the last reference: the queue is destroyed on its own thread
    });
    raw.async([&after] { after.set_value(); });
    gate.count_down();
    after.get_future().get();  // the thread went on safely after its queue was gone
}

TEST(MainQueue, OthersIdleWaitsForRunningAndDueWorkButNotForFutureTimers) {
    dispatch::SerialQueue queue("test.idle");
    std::latch started(1), release(1);
    queue.async([&] {
        started.count_down();
        release.wait();
    });
    started.wait();
    EXPECT_FALSE(dispatch::main().othersIdle()) << "an item is running";
    release.count_down();
    queue.sync([] {});
    queue.after(kMax, [] {});
    // The sync item's bookkeeping ends just after it wakes us: settle by yielding, not by time.
    bool idle = false;
    for (int i = 0; i < 1'000'000 && !idle; ++i) {
        idle = dispatch::main().othersIdle();
        if (!idle) std::this_thread::yield();
    }
    EXPECT_TRUE(idle) << "only a timer far in the future is left";
}

TEST(SerialQueue, ItemsPostedWhileTheQueueWaitsForATimerKeepTheirOrder) {
    // The queue's thread sleeps towards a timer's deadline while other threads post timers (each
    // moving that deadline) and plain work, so the pending items move about in memory under the
    // sleeping thread. Every plain item still runs once, in posting order per poster; the timers,
    // far away, never. Fresh queues, since their storage moves mostly while they fill.
    constexpr int kPosters = 4;
    constexpr int kEach = 300;
    for (int round = 0; round < 20; ++round) {
        Journal journal;
        {
            dispatch::SerialQueue queue("test.waiting");
            queue.after(500'000'000'000, [] {});
            std::vector<std::thread> posters;
            for (int p = 0; p < kPosters; ++p)
                posters.emplace_back([&, p] {
                    for (int i = 0; i < kEach; ++i) {
                        queue.after(400'000'000'000 - (p * kEach + i) * 1000, [] {});
                        if (i % 16 == 0) queue.async([&, p, i] { journal.add(p * kEach + i); });
                    }
                });
            for (auto& t : posters) t.join();
            queue.sync([] {});
        }
        std::vector<int> last(kPosters, -1);
        std::size_t count = 0;
        for (int v : journal.get()) {
            ++count;
            EXPECT_GT(v % kEach, last[v / kEach]) << "poster " << v / kEach << " out of order";
            last[v / kEach] = v % kEach;
        }
        ASSERT_EQ(count, static_cast<std::size_t>(kPosters * ((kEach + 15) / 16)));
    }
}

TEST(WorkList, WaitUntilAllIdleSeesWorkThatHopsBetweenEveryKindOfQueue) {
    // Only a count that never falls to zero between the hops makes the wait return after the
    // chain's last step rather than between two.
    constexpr int kSteps = 3000;
    HoppingChain chain(kSteps);
    bool allRan = false;
    std::thread waiter([&] {
        for (int round = 0; round < 3; ++round) {
            chain.start();
            dispatch::WorkList::waitUntilAllIdle();
            allRan = chain.done.load() == kSteps;
            if (!allRan) break;
        }
        dispatch::main().async([] { dispatch::main().stop(); });
    });
    dispatch::main().run();
    waiter.join();
    EXPECT_TRUE(allRan);
}

TEST(MainQueue, AsyncWhenAllIdleWaitsForTheWorkInFlightAndRunsOnTheMainThread) {
    // Asked for from inside an item that sets off a chain hopping between every kind of queue,
    // the work runs once, after the chain's last step, on the main thread; asked for from inside
    // that work, it waits for that work to end.
    constexpr int kSteps = 2000;
    HoppingChain chain(kSteps);
    std::vector<int> seen;  // main thread only
    bool onMain = true;
    dispatch::main().async([&] {
        chain.start();
        dispatch::main().asyncWhenAllIdle([&] {
            seen.push_back(chain.done.load());
            onMain = dispatch::isMainThread();
            dispatch::main().asyncWhenAllIdle([&] {
                seen.push_back(-1);
                dispatch::main().stop();
            });
            seen.push_back(0);
        });
    });
    dispatch::main().run();
    EXPECT_EQ(seen, (std::vector<int>{kSteps, 0, -1}));
    EXPECT_TRUE(onMain);

    // With nothing in flight, at the run loop's next turn.
    dispatch::main().asyncWhenAllIdle([] { dispatch::main().stop(); });
    dispatch::main().run();
}

TEST(SerialQueue, ATimerThatCameDueRunsBeforePlainWorkPostedAfterItsDeadline) {
    // While the queue is held, plain work posted before a timer's deadline runs before it and
    // plain work posted after the deadline runs after it, however late the queue notices.
    dispatch::SerialQueue queue("test.due");
    Journal journal;
    std::latch gate(1);
    queue.async([&] { gate.wait(); });
    const auto before = std::chrono::steady_clock::now();
    constexpr auto kDelay = std::chrono::milliseconds(2);
    queue.after(std::chrono::nanoseconds(kDelay).count(), [&] { journal.add(2); });
    queue.async([&] { journal.add(1); });
    const bool firstWasEarly = std::chrono::steady_clock::now() < before + kDelay;
    while (std::chrono::steady_clock::now() <= before + kDelay + std::chrono::milliseconds(1))
        std::this_thread::yield();  // the deadline passes while the queue is held
    queue.async([&] { journal.add(3); });
    gate.count_down();
    queue.sync([] {});
    const auto ran = journal.get();
    ASSERT_EQ(ran.size(), 3u);
    if (firstWasEarly) {
        EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    }
    EXPECT_EQ(ran.back(), 3);
}

// A queue whose work keeps coming back quickly looks for it longer before it sleeps; a timer that
// comes due meanwhile still runs, and once the work stops the queue
// sleeps and wakes again for the next post.
TEST(SerialQueue, AQueueInAConversationStillRunsTimersAndWakesForWorkAfterIt) {
    dispatch::SerialQueue queue("test.conversation");
    Journal journal;
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 200; ++i) queue.sync([] {});
        std::promise<void> fired;
        queue.after(100'000, [&] { fired.set_value(); });
        ASSERT_EQ(fired.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        if (round % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        queue.async([&, round] { journal.add(round); });
    }
    queue.sync([] {});
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(journal.get(), expected);
}

// A sync's answer crosses while the caller looks for it (a quick item) or after it has gone to
// sleep (a slow one); either way the caller sees what the item did, or what it threw.
TEST(SerialQueue, SyncReturnsAndPassesOnWhatItThrowsWhetherTheCallerLooksOrSleeps) {
    dispatch::SerialQueue queue("test.sync.answer");
    for (int round = 0; round < 200; ++round) {
        const bool slow = round % 50 == 0;  // well past the time a caller looks before it sleeps
        int value = 0;
        queue.sync([&] {
            if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            value = round;
        });
        ASSERT_EQ(value, round);
        try {
            queue.sync([&] {
                if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                throw std::runtime_error("round " + std::to_string(round));
            });
            FAIL() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            ASSERT_EQ(std::string(e.what()), "round " + std::to_string(round));
        }
    }
}

TEST(MainQueue, WaitForWorkOrReturnsForDueWorkForATimerAndForANudgeThatMakesItDone) {
    dispatch::main().drain();
    const auto never = [] { return false; };

    std::thread poster([] { dispatch::main().async([] {}); });
    dispatch::main().waitForWorkOr(never);  // returns once the item is there, running nothing
    poster.join();
    EXPECT_EQ(dispatch::main().drain(), 1u);

    bool fired = false;
    dispatch::main().after(1'000'000, [&] { fired = true; });
    dispatch::main().waitForWorkOr(never);
    EXPECT_FALSE(fired);
    EXPECT_EQ(dispatch::main().drain(), 1u);
    EXPECT_TRUE(fired);

    std::atomic<bool> done{false};
    std::thread nudger([&] {
        done = true;
        dispatch::main().nudge();
    });
    dispatch::main().waitForWorkOr([&] { return done.load(); });
    nudger.join();
    EXPECT_EQ(dispatch::main().drain(), 0u);
}
