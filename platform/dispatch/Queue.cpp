#include "platform/dispatch/Queue.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "platform/dispatch/Spin.h"

namespace dispatch {

void Queue::asyncAndWait(const Work& work) {
    // On the caller's stack, so that a hop allocates nothing beyond what the queue does. The
    // caller looks for the answer before it sleeps; only a sleeping caller costs the worker the
    // lock and the wake-up, and one that finds the answer while looking is never made to wait
    // for a lock the worker still holds. It looks for as long as a consumer in a conversation
    // does: the queue's thread may itself need waking first, and a caller asleep by then would
    // add a second wake-up, on a virtual machine often the longer one.
    enum State { kRunning, kSleeping, kDone };
    struct Completion {
        std::mutex mutex;
        std::condition_variable finished;
        std::atomic<int> state{kRunning};
        std::exception_ptr thrown;
    } completion;
    async([&work, &completion] {
        try {
            work();
        } catch (...) {
            completion.thrown = std::current_exception();
        }
        int expected = kRunning;
        // Past this the caller may return and end `completion`: nothing here touches it after.
        if (completion.state.compare_exchange_strong(expected, kDone, std::memory_order_acq_rel)) return;
        // The caller sleeps, or is about to under the lock: it returns only once it holds the
        // lock again, after this has let go of it.
        std::lock_guard lock(completion.mutex);
        completion.state.store(kDone, std::memory_order_release);
        completion.finished.notify_one();
    });
    if (!spinUntil([&] { return completion.state.load(std::memory_order_acquire) == kDone; }, kSpinBudgetMax)) {
        std::unique_lock lock(completion.mutex);
        int expected = kRunning;
        if (completion.state.compare_exchange_strong(expected, kSleeping, std::memory_order_acq_rel))
            completion.finished.wait(lock, [&] { return completion.state.load(std::memory_order_acquire) == kDone; });
    }
    if (completion.thrown) std::rethrow_exception(completion.thrown);
}

}  // namespace dispatch
