#include "platform/activitykit/Completion.h"

#include <condition_variable>
#include <mutex>

namespace activitykit {

struct CompletionState {
    std::function<void()> onWait;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

Completion::Source::Source(std::function<void()> onWait) : state_(std::make_shared<CompletionState>()) {
    state_->onWait = std::move(onWait);
}

Completion Completion::Source::completion() const { return Completion(state_); }

void Completion::Source::finish() const {
    {
        std::lock_guard lock(state_->mutex);
        state_->done = true;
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
    std::unique_lock lock(state_->mutex);
    state_->finished.wait(lock, [&] { return state_->done; });
}

bool Completion::isDone() const {
    std::lock_guard lock(state_->mutex);
    return state_->done;
}

}  // namespace activitykit
