#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <queue>
#include <vector>

#include "platform/dispatch/Queue.h"

namespace dispatch {

// The pending work of one queue: items ready to run in posting order, and timed items that
// become ready at their deadline (ties in posting order). The queues differ only in who takes
// items out: the run loop, one thread, or a pool.
class WorkList {
public:
    using Clock = std::chrono::steady_clock;

    void post(Work work);
    void postAfter(std::int64_t nanoseconds, Work work);

    // The next ready item, waiting for one when `wait` is set. Returns none when nothing is
    // ready and `wait` is not set, or once close() or wake() has been called.
    std::optional<Work> next(bool wait);

    // Makes one waiting or the next next(true) return none; for the run loop's stop.
    void wake();
    // Every later next() returns what is ready now and then none; nothing waits any more.
    void close();

    // Number of threads blocked in next(true) right now.
    int waiting() const;

private:
    struct Timed {
        Clock::time_point deadline;
        std::uint64_t sequence;
        Work work;
        bool operator>(const Timed& o) const {
            return deadline != o.deadline ? deadline > o.deadline : sequence > o.sequence;
        }
    };

    void promoteDueTimers(Clock::time_point now);  // caller holds mutex_

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Work> ready_;
    std::priority_queue<Timed, std::vector<Timed>, std::greater<>> timers_;
    std::uint64_t sequence_ = 0;
    int waiting_ = 0;
    bool wakeRequested_ = false;
    bool closed_ = false;
};

}  // namespace dispatch
