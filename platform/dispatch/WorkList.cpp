#include "platform/dispatch/WorkList.h"

namespace dispatch {
namespace {

// now + offset, saturating at the ends of the clock instead of overflowing.
WorkList::Clock::time_point deadlineAfter(WorkList::Clock::time_point now, std::int64_t nanoseconds) {
    using TP = WorkList::Clock::time_point;
    const auto offset = std::chrono::duration_cast<WorkList::Clock::duration>(std::chrono::nanoseconds(nanoseconds));
    // The steady clock counts up from zero, so only the upper end can be passed.
    if (nanoseconds > 0 && offset >= TP::max() - now) return TP::max();
    if (nanoseconds < 0 && now.time_since_epoch().count() < 0) return now;
    return now + offset;
}

}  // namespace

bool WorkList::post(Work work) {
    bool unserved;
    {
        std::lock_guard lock(mutex_);
        items_.push(Item{Clock::now(), sequence_++, std::move(work)});
        // Timed items not yet due count too: erring toward one thread more, never one fewer.
        unserved = items_.size() > static_cast<std::size_t>(waiting_);
    }
    changed_.notify_one();
    return unserved;
}

void WorkList::postAfter(std::int64_t nanoseconds, Work work) {
    {
        std::lock_guard lock(mutex_);
        items_.push(Item{deadlineAfter(Clock::now(), nanoseconds), sequence_++, std::move(work)});
    }
    changed_.notify_all();  // a waiter may need to wait for an earlier deadline now
}

std::optional<Work> WorkList::next(bool wait) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!items_.empty() && items_.top().deadline <= Clock::now()) {
            Work w = std::move(const_cast<Item&>(items_.top()).work);
            items_.pop();
            return w;
        }
        if (!wait || closed_) return std::nullopt;
        if (wakeRequested_) {
            wakeRequested_ = false;
            return std::nullopt;
        }
        ++waiting_;
        if (items_.empty() || items_.top().deadline == Clock::time_point::max()) {
            changed_.wait(lock);
        } else {
            changed_.wait_until(lock, items_.top().deadline);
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

}  // namespace dispatch
