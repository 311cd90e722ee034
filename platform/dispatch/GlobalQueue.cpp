/*
 * Runs one shared WorkList on detached threads, adding another, up to a limit, when a post leaves
 * more items pending than threads waiting for them.
 */
#include "platform/dispatch/GlobalQueue.h"


namespace dispatch {

GlobalQueue& GlobalQueue::shared() {
    static GlobalQueue* pool = new GlobalQueue;  // its threads serve until the process ends
    return *pool;
}

GlobalQueue::GlobalQueue() {
    // hardware_concurrency may answer 0 when the count is unknown; the pool then still starts with
    // two threads.
    const std::size_t initial = std::max(2u, std::thread::hardware_concurrency());
    std::lock_guard lock(threadsMutex_);
    for (std::size_t i = 0; i < initial; ++i)
        threads_.emplace_back(&GlobalQueue::serve, this).detach();
}

void GlobalQueue::serve() {
    work_.run(true);
}

void GlobalQueue::addThread() {
    std::lock_guard lock(threadsMutex_);
    if (threads_.size() >= kMaxThreads) return;
    threads_.emplace_back(&GlobalQueue::serve, this).detach();
}

void GlobalQueue::async(Work work) {
    // With two threads waiting and none looking, a third pending item makes post answer true.
    if (work_.post(std::move(work))) addThread();
}

void GlobalQueue::sync(const Work& work) {
    asyncAndWait(work);
}

void GlobalQueue::after(std::int64_t nanoseconds, Work work) { work_.postAfter(nanoseconds, std::move(work)); }

const std::string& GlobalQueue::label() const {
    static const std::string name = "global";
    return name;
}

}  // namespace dispatch
