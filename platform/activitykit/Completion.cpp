#include "platform/activitykit/Completion.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/dispatch/Spin.h"

namespace activitykit {

struct CompletionState {
    std::function<void()> onWait;
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<bool> done{false};
};

Completion::Source::Source(std::function<void()> onWait) : state_(std::make_shared<CompletionState>()) {
    state_->onWait = std::move(onWait);
}

Completion Completion::Source::completion() const { return Completion(state_); }

void Completion::Source::finish() const {
    {
        std::lock_guard lock(state_->mutex);
        state_->done.store(true, std::memory_order_release);
    }
    state_->finished.notify_all();
}

Completion Completion::done() {
    Source source(nullptr);
    source.finish();
    return source.completion();
}

void Completion::wait() const {
    if (state_->onWait) state_->onWait();
    // The store applies a change within microseconds when idle: a short look spares the waiter
    // a sleep and the store a wake-up, which, one change after another, is most of their cost.
    if (dispatch::spinUntil([&] { return state_->done.load(std::memory_order_acquire); })) return;
    std::unique_lock lock(state_->mutex);
    state_->finished.wait(lock, [&] { return state_->done.load(std::memory_order_relaxed); });
}

bool Completion::isDone() const { return state_->done.load(std::memory_order_acquire); }

}  // namespace activitykit
