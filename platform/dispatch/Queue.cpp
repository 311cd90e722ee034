#include "platform/dispatch/Queue.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "platform/dispatch/Spin.h"

namespace dispatch {

void Queue::asyncAndWait(const Work& work) {
    // On the caller's stack, so that a hop allocates nothing beyond what the queue does.
    struct Completion {
        std::mutex mutex;
        std::condition_variable finished;
        std::atomic<bool> done{false};
        std::exception_ptr thrown;
    } completion;
    async([&work, &completion] {
        std::exception_ptr thrown;
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
        // Signalled under the lock: the caller takes the lock before it returns and ends
        // `completion`, so nothing here touches it afterwards.
        std::lock_guard lock(completion.mutex);
        completion.thrown = std::move(thrown);
        completion.done.store(true, std::memory_order_release);
        completion.finished.notify_one();
    });
    spinUntil([&] { return completion.done.load(std::memory_order_acquire); });
    std::unique_lock lock(completion.mutex);
    completion.finished.wait(lock, [&] { return completion.done.load(std::memory_order_relaxed); });
    if (completion.thrown) std::rethrow_exception(completion.thrown);
}

}  // namespace dispatch
