#pragma once

#include <atomic>
#include <thread>

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/WorkList.h"

namespace dispatch {

// The main queue: work runs on the main thread, one item at a time in posting order, whenever
// that thread runs the run loop (run) or drains the queue (drain). The main thread is the thread
// that started the process.
class MainQueue final : public Queue {
public:
    static MainQueue& shared();

    void async(Work work) override;
    // Called off the main thread, waits until the main thread has run `work`. Called on the main
    // thread it throws std::logic_error: the platform would deadlock there.
    void sync(const Work& work) override;
    void after(std::int64_t nanoseconds, Work work) override;
    const std::string& label() const override;

    static bool isMainThread();

    // The run loop: runs work as it comes, waiting for it, until stop(). Main thread only.
    void run();
    // Makes run() return once the work that is ready has run. Safe from any thread, also from
    // work on the main queue; a stop with no run() in progress ends the next run() at once.
    void stop();

    // Runs, without waiting, every item that is ready (timers whose deadline has passed
    // included), and the items that those post, until none is ready. Main thread only; for the
    // device and for tests. Returns how many items ran.
    std::size_t drain();

    // Sleeps until work is due on the main queue or `done()` answers true, running nothing; `done`
    // is asked again at each nudge(). Main thread only; for a wait that must stay ready to run
    // the main queue's work.
    void waitForWorkOr(const std::function<bool()>& done);
    // Makes waitForWorkOr ask its `done` again. Safe from any thread.
    void nudge() { work_.nudge(); }

    // True when no other queue (serial queues, the pool) has work due or running; with an empty
    // main queue this means the app has settled. Timers not yet due do not count.
    bool othersIdle() const { return WorkList::allIdleExcept(&work_); }
    // Posts `work` to the main queue once every queue, this one included, has been idle at one
    // moment: for work that would only compete with the launch's. Safe from any thread, also from
    // work on the main queue, which counts as running until it returns. Timers do not count.
    void asyncWhenAllIdle(Work work) {
        WorkList::whenAllIdle([this, work = std::move(work)]() mutable { async(std::move(work)); });
    }

private:
    MainQueue() = default;
    void requireMainThread(const char* what) const;

    WorkList work_;
};

// The platform's shorthands.
inline MainQueue& main() { return MainQueue::shared(); }
inline bool isMainThread() { return MainQueue::isMainThread(); }

}  // namespace dispatch
