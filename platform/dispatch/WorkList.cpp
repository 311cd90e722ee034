#include "platform/dispatch/WorkList.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/dispatch/Spin.h"

namespace dispatch {
namespace {

struct Registry {
    std::mutex mutex;
    std::set<WorkList*> lists;

    // Across every list: plain items posted and not yet finished, and timed items taken and not
    // yet finished. Zero means idle but for timers, which the waiter looks at itself. Counted
    // before the item is visible and dropped after it and its captures are gone, so work that
    // posts more never lets the count touch zero in between.
    std::atomic<std::int64_t> busy{0};
    std::atomic<std::uint64_t> idleTimes{0};  // how often busy fell to zero
    std::atomic<int> idleWaiters{0};
    std::mutex idleMutex;
    std::condition_variable idle;
    std::vector<Work> whenIdle;                // guarded by idleMutex
    std::atomic<std::size_t> whenIdleCount{0};  // its size, looked at without the lock
};

Registry& registry() {
    static Registry* r = new Registry;  // lists of static queues outlive any local static
    return *r;
}

void beginItems(std::int64_t n) { registry().busy.fetch_add(n); }

void runWhenIdle(Registry& r) {
    std::vector<Work> due;
    {
        std::lock_guard lock(r.idleMutex);
        due.swap(r.whenIdle);
        r.whenIdleCount.store(0);
    }
    for (Work& work : due) work();
}

void endItems(std::int64_t n) {
    Registry& r = registry();
    if (r.busy.fetch_sub(n) != n) return;
    r.idleTimes.fetch_add(1);
    // Pairs with waitUntilAllIdle counting itself in before it tests: one side sees the other.
    if (r.idleWaiters.load() > 0) {
        std::lock_guard lock(r.idleMutex);
        r.idle.notify_all();
    }
    // Pairs with whenAllIdle in the same way.
    if (r.whenIdleCount.load() > 0) runWhenIdle(r);
}

// now + offset for a positive offset, saturating at the end of the clock instead of overflowing.
WorkList::Clock::time_point deadlineAfter(WorkList::Clock::time_point now, std::int64_t nanoseconds) {
    using TP = WorkList::Clock::time_point;
    const auto offset = std::chrono::duration_cast<WorkList::Clock::duration>(std::chrono::nanoseconds(nanoseconds));
    if (offset >= TP::max() - now) return TP::max();
    return now + offset;
}

constexpr std::size_t kRingFirst = 16;
constexpr std::size_t kRingKept = 4096;  // a larger ring is given back once it runs empty

}  // namespace

WorkList::WorkList() : lookFor_(kSpinBudget) {
    std::lock_guard lock(registry().mutex);
    registry().lists.insert(this);
}

WorkList::~WorkList() {
    {
        std::lock_guard lock(registry().mutex);
        registry().lists.erase(this);
    }
    if (plainCount_ > 0) endItems(static_cast<std::int64_t>(plainCount_));  // dropped unrun
}

bool WorkList::allIdleExcept(const WorkList* except) {
    std::lock_guard registryLock(registry().mutex);
    for (WorkList* list : registry().lists) {
        if (list == except) continue;
        std::lock_guard lock(list->mutex_);
        if (list->running_.load() > 0 || list->dueLocked()) return false;
    }
    return true;
}

void WorkList::waitUntilAllIdle() {
    Registry& r = registry();
    for (;;) {
        std::uint64_t idleTimes;
        {
            std::unique_lock lock(r.idleMutex);
            r.idleWaiters.fetch_add(1);
            r.idle.wait(lock, [&] { return r.busy.load() == 0; });
            r.idleWaiters.fetch_sub(1);
            idleTimes = r.idleTimes.load();
        }
        bool timerDue = false;
        {
            std::lock_guard registryLock(r.mutex);
            const auto now = Clock::now();
            for (WorkList* list : r.lists) {
                std::lock_guard lock(list->mutex_);
                if (!list->timed_.empty() && list->timed_.top().deadline <= now) {
                    timerDue = true;
                    break;
                }
            }
        }
        // A timer taken while the lists were looked at is running and counted by now.
        if (!timerDue && r.busy.load() == 0) return;
        if (timerDue) {
            // Its queue is about to take it: wait for what it sets off to be over.
            std::unique_lock lock(r.idleMutex);
            r.idleWaiters.fetch_add(1);
            r.idle.wait(lock, [&] { return r.idleTimes.load() != idleTimes; });
            r.idleWaiters.fetch_sub(1);
        }
    }
}

void WorkList::whenAllIdle(Work then) {
    Registry& r = registry();
    {
        std::lock_guard lock(r.idleMutex);
        r.whenIdle.push_back(std::move(then));
        r.whenIdleCount.store(r.whenIdle.size());
    }
    if (r.busy.load() == 0) runWhenIdle(r);
}

std::chrono::nanoseconds WorkList::lookBudgetLocked() const {
    if (timed_.empty()) return lookFor_;
    const auto untilTimer = timed_.top().deadline - Clock::now();
    return std::max(std::chrono::nanoseconds(0), std::min(lookFor_, std::chrono::nanoseconds(untilTimer)));
}

void WorkList::noteReturnLocked(std::chrono::nanoseconds pause) {
    lookFor_ = pause < kSpinBudgetMax ? std::clamp(2 * pause, std::chrono::nanoseconds(kSpinBudget),
                                                   std::chrono::nanoseconds(kSpinBudgetMax))
                                      : std::chrono::nanoseconds(kSpinBudget);
}

bool WorkList::dueLocked() const {
    return plainCount_ > 0 || (!timed_.empty() && timed_.top().deadline <= Clock::now());
}

void WorkList::postPlain(Work work, bool& unserved) {
    if (plainCount_ == plain_.size()) {
        std::vector<Plain> larger(plain_.empty() ? kRingFirst : plain_.size() * 2);
        for (std::size_t i = 0; i < plainCount_; ++i)
            larger[i] = std::move(plain_[(plainHead_ + i) & (plain_.size() - 1)]);
        plain_.swap(larger);
        plainHead_ = 0;
    }
    // Plain work is ordered against timers only; with none pending it comes before every later one.
    const Clock::time_point posted = timed_.empty() ? Clock::time_point::min() : Clock::now();
    plain_[(plainHead_ + plainCount_) & (plain_.size() - 1)] = Plain{std::move(work), posted, sequence_++};
    ++plainCount_;
    beginItems(1);
    // Timed items not yet due count too: erring toward one thread more, never one fewer.
    unserved = pendingLocked() > static_cast<std::size_t>(waiting_ + (looking_ ? 1 : 0));
}

bool WorkList::post(Work work) {
    bool unserved;
    bool sleeper;
    {
        std::lock_guard lock(mutex_);
        postPlain(std::move(work), unserved);
        sleeper = waiting_ > 0;
    }
    // Announced once the lock is free: a consumer that looks for work takes the lock the moment
    // it sees this, and finding it still held it would sleep in the kernel until the unlock, a
    // wake-up on both sides. A consumer that stops looking takes the lock and finds the item.
    changes_.fetch_add(1, std::memory_order_relaxed);
    if (sleeper) changed_.notify_one();
    return unserved;
}

void WorkList::postAfter(std::int64_t nanoseconds, Work work) {
    // A deadline already passed is due now: the item joins the queue behind what is already
    // there, as if posted at once, instead of jumping ahead of it.
    if (nanoseconds <= 0) {
        post(std::move(work));
        return;
    }
    const auto deadline = deadlineAfter(Clock::now(), nanoseconds);
    bool sleeperMustLook;
    {
        std::lock_guard lock(mutex_);
        const std::uint64_t sequence = sequence_++;
        timed_.push(Timed{deadline, sequence, std::move(work)});
        // A sleeper waits for the earliest deadline before this one, or for work: it needs to
        // know only when this one comes first.
        sleeperMustLook = waiting_ > 0 && timed_.top().sequence == sequence;
    }
    changes_.fetch_add(1, std::memory_order_relaxed);
    if (sleeperMustLook) changed_.notify_one();
}

bool WorkList::takeDue(Work& work) {
    if (!timed_.empty()) {
        const Timed& top = timed_.top();
        bool first;
        if (plainCount_ > 0) {
            // Posted in the past, so a timer ordered before it is due: no clock needed.
            const Plain& front = plain_[plainHead_];
            first = top.deadline != front.posted ? top.deadline < front.posted : top.sequence < front.sequence;
        } else {
            first = top.deadline <= Clock::now();
        }
        if (first) {
            work = std::move(const_cast<Timed&>(top).work);
            timed_.pop();
            beginItems(1);
            running_.fetch_add(1);
            return true;
        }
    }
    if (plainCount_ == 0) return false;
    Plain& front = plain_[plainHead_];
    work = std::move(front.work);
    front.work = nullptr;
    plainHead_ = (plainHead_ + 1) & (plain_.size() - 1);
    if (--plainCount_ == 0 && plain_.size() > kRingKept) {
        std::vector<Plain>().swap(plain_);
        plainHead_ = 0;
    }
    running_.fetch_add(1);
    return true;
}

std::size_t WorkList::run(bool wait) {
    // Finishes an item even when it throws: its captures go first, since their destructors may
    // still post work, and only then does it stop counting as running.
    struct Finish {
        WorkList& list;
        Work& work;
        ~Finish() {
            work = nullptr;
            list.running_.fetch_sub(1);
            endItems(1);
        }
    };
    std::size_t count = 0;
    bool looked = false;  // for more work, since the last item
    Clock::time_point ranOut;  // when it began to look
    std::unique_lock lock(mutex_);
    for (;;) {
        Work work;
        if (takeDue(work)) {
            if (looked) noteReturnLocked(Clock::now() - ranOut);
            lock.unlock();
            {
                Finish finish{*this, work};
                work();
            }
            ++count;
            looked = false;
            lock.lock();
            continue;
        }
        if (!wait || closed_) return count;
        if (wakeRequested_) {
            wakeRequested_ = false;
            return count;
        }
        // One consumer per list looks for a while before sleeping; posts see no sleeper meanwhile
        // and wake no one.
        if (!looked && waiting_ == 0 && !looking_) {
            looked = true;
            looking_ = true;
            const std::uint64_t seen = changes_.load(std::memory_order_relaxed);
            const auto budget = lookBudgetLocked();
            lock.unlock();
            ranOut = Clock::now();
            spinUntil([&] { return changes_.load(std::memory_order_relaxed) != seen; }, budget);
            lock.lock();
            looking_ = false;
            continue;
        }
        sleep(lock);
    }
}

void WorkList::sleep(std::unique_lock<std::mutex>& lock) {
    // A copy: the wait reads the deadline again on waking, by which time other threads may have
    // moved the items' storage.
    const Clock::time_point deadline = timed_.empty() ? Clock::time_point::max() : timed_.top().deadline;
    ++waiting_;
    if (deadline == Clock::time_point::max()) {
        changed_.wait(lock);
    } else {
        changed_.wait_until(lock, deadline);
    }
    --waiting_;
}

void WorkList::waitUntilDueOr(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    while (!closed_ && !dueLocked() && !done()) {
        sleep(lock);
    }
}

void WorkList::nudge() {
    // Through the lock: a waiter between asking `done` and sleeping holds it, so this cannot
    // slip in between.
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

void WorkList::wake() {
    {
        std::lock_guard lock(mutex_);
        wakeRequested_ = true;
    }
    changes_.fetch_add(1, std::memory_order_relaxed);
    changed_.notify_all();
}

void WorkList::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changes_.fetch_add(1, std::memory_order_relaxed);
    changed_.notify_all();
}

}  // namespace dispatch
