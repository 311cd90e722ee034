#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace dispatch {

using Work = std::function<void()>;

// Something that runs work items: the main queue, a serial queue or the global pool.
// Every operation is safe to call from any thread.
class Queue {
public:
    virtual ~Queue() = default;

    // Runs `work` later; returns at once. Never runs it inside the call.
    virtual void async(Work work) = 0;

    // Runs `work` on the queue and returns once it has finished. Must not be called from the
    // queue itself (it throws std::logic_error rather than deadlock).
    virtual void sync(const Work& work) = 0;

    // Runs `work` no earlier than `nanoseconds` from now. Zero or a negative offset is a deadline
    // already passed: the work joins the queue at once, behind what is already there, and runs
    // as soon as the queue gets to it, never inside this call. Offsets too large for the clock
    // mean "never before the end of time".
    virtual void after(std::int64_t nanoseconds, Work work) = 0;

    virtual const std::string& label() const = 0;

protected:
    // sync for queues that need no more than async: posts `work` and waits for it, passing on
    // what it throws.
    void asyncAndWait(const Work& work);
};

}  // namespace dispatch
