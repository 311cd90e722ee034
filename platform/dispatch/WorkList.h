#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <queue>
#include <vector>

#include "platform/dispatch/Queue.h"

namespace dispatch {

// The pending work of one queue. Every item has a deadline (posting time for plain work and for
// timed work whose deadline has already passed, posting time plus the offset otherwise) and runs
// once that has passed, earliest deadline first, ties in posting order. The queues differ only in who takes items out: the run loop, one thread,
// or a pool.
class WorkList {
public:
    using Clock = std::chrono::steady_clock;

    WorkList();
    ~WorkList();
    WorkList(const WorkList&) = delete;
    WorkList& operator=(const WorkList&) = delete;

    // True when no list but `except` has an item due or running: the device's test of whether
    // the app has settled. Timed items not yet due do not count.
    static bool allIdleExcept(const WorkList* except);

    // Returns true when, with this item, more items are pending than threads wait for them.
    bool post(Work work);
    void postAfter(std::int64_t nanoseconds, Work work);

    // The next due item, waiting for one when `wait` is set. Returns none when nothing is due and
    // `wait` is not set, or once close() or wake() has been called.
    std::optional<Work> next(bool wait);

    // Makes one waiting or the next next(true) return none once nothing is due; for the run
    // loop's stop.
    void wake();
    // Every later next() returns what is due now and then none; nothing waits any more.
    void close();

private:
    struct Item {
        Clock::time_point deadline;
        std::uint64_t sequence;
        Work work;
        bool operator>(const Item& o) const {
            return deadline != o.deadline ? deadline > o.deadline : sequence > o.sequence;
        }
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> items_;
    std::uint64_t sequence_ = 0;
    int waiting_ = 0;
    int running_ = 0;  // items handed out by next() that have not finished
    bool wakeRequested_ = false;
    bool closed_ = false;
};

}  // namespace dispatch
