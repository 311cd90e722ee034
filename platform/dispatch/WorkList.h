#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

#include "platform/dispatch/Queue.h"

namespace dispatch {

// The pending work of one queue. Every item has a deadline (posting time for plain work and for
// timed work whose deadline has already passed, posting time plus the offset otherwise) and runs
// once that has passed, earliest deadline first, ties in posting order. The queues differ only in
// who runs the items: the run loop, one thread, or a pool.
//
// Plain work waits in a first-in-first-out ring that allocates only when it grows, and reads no
// clock unless timed work is pending too; timed work waits in a heap. A consumer that runs out of
// work looks for more for a while before it sleeps (a few microseconds, or up to twice the pause
// after which work last came back, when that was short: see Spin.h), and a post wakes a consumer
// only when one sleeps. Safe from any thread.
class WorkList {
public:
    using Clock = std::chrono::steady_clock;

    WorkList();
    ~WorkList();
    WorkList(const WorkList&) = delete;
    WorkList& operator=(const WorkList&) = delete;

    // True when no list but `except` has an item due or running. Timed items not yet due do not
    // count.
    static bool allIdleExcept(const WorkList* except);

    // Returns once every list is idle at the same moment: no item posted and not yet finished, no
    // timed item due, none running. Sleeps until the last running item finishes instead of
    // polling. Must not be called from a work item (that item would wait for itself).
    static void waitUntilAllIdle();
    // Runs `then` the next time no item is posted and not yet finished and none runs, on the
    // thread that finished the last one, or at once on the caller's when that is so now. Timers do
    // not count, due or not. `then` must be short and must not wait: it posts work elsewhere.
    // Safe from any thread, also from an item, which counts as running until it returns.
    static void whenAllIdle(Work then);

    // Returns true when, with this item, more items are pending than threads wait for them.
    bool post(Work work);
    void postAfter(std::int64_t nanoseconds, Work work);

    // Runs due items one at a time on the calling thread, until none is due when `wait` is not
    // set, or, when it is, waiting for more until close() or wake(). Returns how many ran. What
    // an item throws passes on to the caller, the item counted as finished.
    std::size_t run(bool wait);

    // Sleeps until an item is due or `done()` answers true, running nothing. `done` is asked
    // under the list's lock, again at each nudge(); for a thread that waits for something else
    // while it stays ready to run this list's work.
    void waitUntilDueOr(const std::function<bool()>& done);
    // Makes waitUntilDueOr ask its `done` again. Leaves nothing behind when no one waits.
    void nudge();

    // Makes one waiting or the next run(true) return once nothing is due; for the run loop's stop.
    void wake();
    // Every later run() runs what is due now and then returns; nothing waits any more.
    void close();

private:
    struct Plain {
        Work work;
        // The posting time, read only when timed work was pending (the only work it is ordered
        // against); before every pending timer otherwise.
        Clock::time_point posted;
        std::uint64_t sequence;
    };
    struct Timed {
        Clock::time_point deadline;
        std::uint64_t sequence;
        Work work;
        bool operator>(const Timed& o) const {
            return deadline != o.deadline ? deadline > o.deadline : sequence > o.sequence;
        }
    };

    void postPlain(Work work, bool& unserved);
    // Moves the item that is next into `work` if one is due. Holds mutex_.
    bool takeDue(Work& work);
    bool dueLocked() const;  // holds mutex_; reads the clock only for timed work
    // Holds mutex_ through `lock`: sleeps until a change is signalled or the earliest timer is due.
    void sleep(std::unique_lock<std::mutex>& lock);
    std::size_t pendingLocked() const { return plainCount_ + timed_.size(); }
    // Holds mutex_: how long a consumer that ran out of work looks for more, never past a timer.
    std::chrono::nanoseconds lookBudgetLocked() const;
    // Holds mutex_: work came back `pause` after the consumer ran out of it.
    void noteReturnLocked(std::chrono::nanoseconds pause);

    std::mutex mutex_;
    std::condition_variable changed_;
    // The ring: plainCount_ items from plainHead_ on, wrapping around.
    std::vector<Plain> plain_;
    std::size_t plainHead_ = 0;
    std::size_t plainCount_ = 0;
    std::priority_queue<Timed, std::vector<Timed>, std::greater<>> timed_;
    std::uint64_t sequence_ = 0;
    int waiting_ = 0;
    std::atomic<int> running_{0};  // items taken by run() that have not finished
    bool looking_ = false;  // a consumer spins for more work
    std::chrono::nanoseconds lookFor_;
    std::atomic<std::uint64_t> changes_{0};  // posts, wakes and closes: what the spinner watches
    bool wakeRequested_ = false;
    bool closed_ = false;
};

}  // namespace dispatch
