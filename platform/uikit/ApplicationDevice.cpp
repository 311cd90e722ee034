#include "platform/uikit/ApplicationDevice.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/WriteBehind.h"

namespace uikit {
namespace {

using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

constexpr std::chrono::nanoseconds kDefaultTimeLimit = 30s;
// End requests kept for endBackgroundTaskRequests: an app that ends a task per event would
// otherwise grow the record without bound.
constexpr std::size_t kEndRequestsKept = 4096;

struct Task {
    std::function<void()> handler;
    Clock::time_point deadline;
    // Never repeats, not even after reset(): a timer or an expiry request that finds this number
    // under the identifier has found the task it was made for.
    std::uint64_t serial;
};

struct State {
    std::mutex mutex;
    std::map<UIBackgroundTaskIdentifier, Task> open;
    // The open tasks by deadline. One timer on the main queue waits for the earliest, rather
    // than one per task: a task ended in time then leaves nothing behind.
    std::set<std::pair<Clock::time_point, UIBackgroundTaskIdentifier>> deadlines;
    std::optional<Clock::time_point> armed;  // the deadline the earliest pending timer is for
    UIBackgroundTaskIdentifier next = 1;
    std::uint64_t nextSerial = 1;  // not reset
    std::chrono::nanoseconds limit = kDefaultTimeLimit;
    std::optional<foundation::Value> lookupAnswer;
    std::deque<UIBackgroundTaskIdentifier> endRequests;
    UIApplicationState applicationState = UIApplicationState::inactive;
};

State& state() {
    static State* s = new State;  // used by timers that may still fire while the process exits
    return *s;
}

// Main thread. Runs the handler outside the lock: it normally ends its own task.
void expire(UIBackgroundTaskIdentifier id, std::uint64_t serial) {
    State& s = state();
    std::function<void()> handler;
    {
        std::lock_guard lock(s.mutex);
        const auto it = s.open.find(id);
        if (it == s.open.end() || it->second.serial != serial) return;
        handler = it->second.handler;
    }
    if (handler) handler();
    std::function<void()> ended;  // released outside the lock
    std::lock_guard lock(s.mutex);
    const auto it = s.open.find(id);
    if (it != s.open.end() && it->second.serial == serial) {
        s.deadlines.erase({it->second.deadline, id});
        ended = std::move(it->second.handler);
        s.open.erase(it);
    }
}

void sweep();

// Holds the lock. Posts a timer for the earliest deadline unless one is pending for it already.
void armLocked(State& s, Clock::time_point now) {
    if (s.deadlines.empty()) return;
    const Clock::time_point first = s.deadlines.begin()->first;
    if (s.armed && *s.armed <= first) return;
    s.armed = first;
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(first - now).count();
    dispatch::main().after(wait, sweep);
}

// Main thread: expires the tasks whose deadline has passed, earliest first (ties in order of
// identifiers), then waits for the next deadline.
void sweep() {
    State& s = state();
    for (;;) {
        UIBackgroundTaskIdentifier id;
        std::uint64_t serial;
        {
            std::lock_guard lock(s.mutex);
            const auto now = Clock::now();
            if (s.deadlines.empty() || s.deadlines.begin()->first > now) {
                s.armed.reset();
                armLocked(s, now);
                return;
            }
            id = s.deadlines.begin()->second;
            serial = s.open.at(id).serial;
        }
        expire(id, serial);  // takes the task out of both lists
    }
}

Clock::time_point deadlineAfter(Clock::time_point now, std::chrono::nanoseconds limit) {
    const auto offset = std::chrono::duration_cast<Clock::duration>(limit);
    if (offset >= Clock::time_point::max() - now) return Clock::time_point::max();
    return now + std::max(offset, Clock::duration::zero());
}

void expireAllNow() {
    std::vector<std::pair<UIBackgroundTaskIdentifier, std::uint64_t>> tasks;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        tasks.reserve(s.open.size());
        for (const auto& [id, task] : s.open) tasks.emplace_back(id, task.serial);
    }
    for (const auto& [id, serial] : tasks) expire(id, serial);
}

}  // namespace

void ApplicationDevice::setBackgroundTimeLimit(std::chrono::nanoseconds limit) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.limit = limit;
}

void ApplicationDevice::expireBackgroundTasks() {
    if (dispatch::isMainThread()) {
        expireAllNow();
    } else {
        dispatch::main().async(expireAllNow);
    }
}

std::vector<UIBackgroundTaskIdentifier> ApplicationDevice::openBackgroundTasks() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::vector<UIBackgroundTaskIdentifier> ids;
    for (const auto& entry : s.open) ids.push_back(entry.first);
    return ids;
}

std::vector<UIBackgroundTaskIdentifier> ApplicationDevice::endBackgroundTaskRequests() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return {s.endRequests.begin(), s.endRequests.end()};
}

void ApplicationDevice::setSharedApplicationValue(foundation::Value value) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.lookupAnswer = std::move(value);
}

void ApplicationDevice::resetSharedApplicationValue() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.lookupAnswer.reset();
}

void ApplicationDevice::reset() {
    State& s = state();
    std::map<UIBackgroundTaskIdentifier, Task> dropped;
    {
        std::lock_guard lock(s.mutex);
        dropped.swap(s.open);
        s.deadlines.clear();
        // A timer still pending finds nothing due and waits for the tasks begun from now on.
        s.armed.reset();
        s.next = 1;
        s.limit = kDefaultTimeLimit;
        s.lookupAnswer.reset();
        s.endRequests.clear();
        s.applicationState = UIApplicationState::inactive;
    }
    // `dropped` releases the handlers here, outside the lock: they may hold anything.
}

UIBackgroundTaskIdentifier ApplicationDevice::begin(std::function<void()> handler) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const UIBackgroundTaskIdentifier id = s.next++;
    const auto now = Clock::now();
    const auto deadline = deadlineAfter(now, s.limit);
    // Identifiers only grow, and deadlines do while the limit stays: both go in at the end
    // without a search, and the hint costs only a search when a shorter limit was set.
    s.open.emplace_hint(s.open.end(), id, Task{std::move(handler), deadline, s.nextSerial++});
    s.deadlines.emplace_hint(s.deadlines.end(), deadline, id);
    armLocked(s, now);
    return id;
}

void ApplicationDevice::end(UIBackgroundTaskIdentifier identifier) {
    State& s = state();
    std::function<void()> ended;  // released outside the lock: the handler may hold anything
    std::lock_guard lock(s.mutex);
    s.endRequests.push_back(identifier);
    if (s.endRequests.size() > kEndRequestsKept) s.endRequests.pop_front();
    const auto it = s.open.find(identifier);
    if (it == s.open.end()) return;
    ended = std::move(it->second.handler);
    s.deadlines.erase({it->second.deadline, identifier});
    s.open.erase(it);
}

std::optional<foundation::Value> ApplicationDevice::sharedApplicationValue() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.lookupAnswer;
}

void ApplicationDevice::setApplicationState(UIApplicationState applicationState) {
    {
        std::lock_guard lock(state().mutex);
        state().applicationState = applicationState;
    }
    // The system may end an app in the background at any moment: the stores go to disk now.
    if (applicationState == UIApplicationState::background) foundation::WriteBehind::flushAll();
}

UIApplicationState ApplicationDevice::applicationState() {
    std::lock_guard lock(state().mutex);
    return state().applicationState;
}

}  // namespace uikit
