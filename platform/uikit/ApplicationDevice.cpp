#include "platform/uikit/ApplicationDevice.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/WriteBehind.h"

namespace uikit {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds kDefaultTimeLimit = 30s;

struct Task {
    std::function<void()> handler;
};

struct State {
    std::mutex mutex;
    // Timers and expiry requests find their task through the pointer, so a task ended and an
    // identifier handed out again after reset() are never confused.
    std::map<UIBackgroundTaskIdentifier, std::shared_ptr<Task>> open;
    UIBackgroundTaskIdentifier next = 1;
    std::chrono::nanoseconds limit = kDefaultTimeLimit;
    std::optional<foundation::Value> lookupAnswer;
    std::vector<UIBackgroundTaskIdentifier> endRequests;
    UIApplicationState applicationState = UIApplicationState::inactive;
};

State& state() {
    static State* s = new State;  // used by timers that may still fire while the process exits
    return *s;
}

// Main thread. Runs the handler outside the lock: it normally ends its own task.
void expire(UIBackgroundTaskIdentifier id, const std::shared_ptr<Task>& task) {
    State& s = state();
    std::function<void()> handler;
    {
        std::lock_guard lock(s.mutex);
        const auto it = s.open.find(id);
        if (it == s.open.end() || it->second != task) return;
        handler = task->handler;
    }
    if (handler) handler();
    std::lock_guard lock(s.mutex);
    const auto it = s.open.find(id);
    if (it != s.open.end() && it->second == task) s.open.erase(it);
}

void expireAllNow() {
    std::vector<std::pair<UIBackgroundTaskIdentifier, std::shared_ptr<Task>>> tasks;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        tasks.assign(s.open.begin(), s.open.end());
    }
    for (const auto& [id, task] : tasks) expire(id, task);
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
    return s.endRequests;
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
    std::map<UIBackgroundTaskIdentifier, std::shared_ptr<Task>> dropped;
    {
        std::lock_guard lock(s.mutex);
        dropped.swap(s.open);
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
    auto task = std::make_shared<Task>(Task{std::move(handler)});
    UIBackgroundTaskIdentifier id;
    std::chrono::nanoseconds limit;
    {
        std::lock_guard lock(s.mutex);
        id = s.next++;
        s.open.emplace(id, task);
        limit = s.limit;
    }
    dispatch::main().after(limit.count(), [id, weak = std::weak_ptr<Task>(task)] {
        if (auto t = weak.lock()) expire(id, t);
    });
    return id;
}

void ApplicationDevice::end(UIBackgroundTaskIdentifier identifier) {
    State& s = state();
    std::shared_ptr<Task> ended;  // released outside the lock
    std::lock_guard lock(s.mutex);
    s.endRequests.push_back(identifier);
    const auto it = s.open.find(identifier);
    if (it == s.open.end()) return;
    ended = std::move(it->second);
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
