#include "platform/dispatch/WorkList.h"

#include <limits>

namespace dispatch {
namespace {

WorkList::Clock::time_point deadlineAfter(std::int64_t nanoseconds) {
    const auto now = WorkList::Clock::now();
    if (nanoseconds <= 0) return now;
    const auto room = WorkList::Clock::time_point::max() - now;
    const auto offset = std::chrono::nanoseconds(nanoseconds);
    if (offset >= room) return WorkList::Clock::time_point::max();
    return now + std::chrono::duration_cast<WorkList::Clock::duration>(offset);
}

}  // namespace

void WorkList::post(Work work) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(work));
    }
    changed_.notify_one();
}

void WorkList::postAfter(std::int64_t nanoseconds, Work work) {
    {
        std::lock_guard lock(mutex_);
        timers_.push(Timed{deadlineAfter(nanoseconds), sequence_++, std::move(work)});
    }
    changed_.notify_all();  // a waiter may need to wait for an earlier deadline now
}

void WorkList::promoteDueTimers(Clock::time_point now) {
    while (!timers_.empty() && timers_.top().deadline <= now) {
        ready_.push_back(std::move(const_cast<Timed&>(timers_.top()).work));
        timers_.pop();
    }
}

std::optional<Work> WorkList::next(bool wait) {
    std::unique_lock lock(mutex_);
    for (;;) {
        promoteDueTimers(Clock::now());
        if (!ready_.empty()) {
            Work w = std::move(ready_.front());
            ready_.pop_front();
            return w;
        }
        if (!wait || closed_) return std::nullopt;
        if (wakeRequested_) {
            wakeRequested_ = false;
            return std::nullopt;
        }
        ++waiting_;
        if (timers_.empty() || timers_.top().deadline == Clock::time_point::max()) {
            changed_.wait(lock);
        } else {
            changed_.wait_until(lock, timers_.top().deadline);
        }
        --waiting_;
    }
}

void WorkList::wake() {
    {
        std::lock_guard lock(mutex_);
        wakeRequested_ = true;
    }
    changed_.notify_all();
}

void WorkList::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

int WorkList::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

}  // namespace dispatch
