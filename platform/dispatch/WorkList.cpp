#include "platform/dispatch/WorkList.h"

#include <set>

namespace dispatch {
namespace {

struct Registry {
    std::mutex mutex;
    std::set<WorkList*> lists;
};

Registry& registry() {
    static Registry* r = new Registry;  // lists of static queues outlive any local static
    return *r;
}

// now + offset, saturating at the end of the clock instead of overflowing.
WorkList::Clock::time_point deadlineAfter(WorkList::Clock::time_point now, std::int64_t nanoseconds) {
    using TP = WorkList::Clock::time_point;
    const auto offset = std::chrono::duration_cast<WorkList::Clock::duration>(std::chrono::nanoseconds(nanoseconds));
    // A deadline already passed is due now: the item joins the queue behind what is already
    // there, as if posted at once, instead of jumping ahead of it.
    if (nanoseconds <= 0) return now;
    if (offset >= TP::max() - now) return TP::max();
    return now + offset;
}

}  // namespace

WorkList::WorkList() {
    std::lock_guard lock(registry().mutex);
    registry().lists.insert(this);
}

WorkList::~WorkList() {
    std::lock_guard lock(registry().mutex);
    registry().lists.erase(this);
}

bool WorkList::allIdleExcept(const WorkList* except) {
    std::lock_guard registryLock(registry().mutex);
    const auto now = Clock::now();
    for (WorkList* list : registry().lists) {
        if (list == except) continue;
        std::lock_guard lock(list->mutex_);
        if (list->running_ > 0 || (!list->items_.empty() && list->items_.top().deadline <= now)) return false;
    }
    return true;
}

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
            ++running_;
            // Counted as running until it returns, so that idleness is never seen in between.
            return [this, w = std::move(w)] {
                struct Finished {
                    WorkList* list;
                    ~Finished() {
                        std::lock_guard lock(list->mutex_);
                        --list->running_;
                    }
                } finished{this};
                w();
            };
        }
        if (!wait || closed_) return std::nullopt;
        if (wakeRequested_) {
            wakeRequested_ = false;
            return std::nullopt;
        }
        ++waiting_;
        // A copy: the wait reads the deadline again on waking, by which time other threads may
        // have moved the items' storage.
        const Clock::time_point deadline = items_.empty() ? Clock::time_point::max() : items_.top().deadline;
        if (deadline == Clock::time_point::max()) {
            changed_.wait(lock);
        } else {
            changed_.wait_until(lock, deadline);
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
