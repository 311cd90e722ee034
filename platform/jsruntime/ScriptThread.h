#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/dispatch/SerialQueue.h"
#include "platform/jsruntime/TurboModule.h"

namespace jsruntime {

class Runtime;

// The JavaScript thread and the module queue of one runtime, and the count of work they have
// yet to do. The thread owns the Runtime (and with it the engine), which only ever runs there.
//
// Work for the engine is posted as a function of the Runtime; once the runtime has been shut
// down, such work is dropped unrun. Anyone who may outlive the runtime (promise and callback
// blocks, event sinks) keeps a weak reference and posts through it. Safe from any thread.
class ScriptThread : public std::enable_shared_from_this<ScriptThread> {
public:
    using Work = std::function<void(Runtime&)>;

    static std::shared_ptr<ScriptThread> create();
    // Destroys the runtime on the JavaScript thread if shutdown() has not, then joins both threads.
    ~ScriptThread();
    ScriptThread(const ScriptThread&) = delete;
    ScriptThread& operator=(const ScriptThread&) = delete;

    // Makes the runtime on the JavaScript thread; returns at once.
    void start(std::function<std::unique_ptr<Runtime>(const std::shared_ptr<ScriptThread>&)> make);

    // Runs `work` on the JavaScript thread, after the work posted before it.
    void post(Work work) { post<Work>(std::move(work)); }
    // The same for any function of the Runtime, held as it is: one allocation per post.
    template <class F, class = std::enable_if_t<std::is_invocable_v<std::decay_t<F>&, Runtime&>>>
    void post(F&& work);
    // Runs `work` on the JavaScript thread no earlier than `nanoseconds` from now. Not counted
    // as pending until it runs, so that waitUntilIdle does not wait for future timers.
    void postAfter(std::int64_t nanoseconds, Work work);
    // Runs `work` on the JavaScript thread as soon as the task now running there is done, ahead
    // of the tasks already posted (how setImmediate runs). Work that such work queues in turn
    // waits for the next task, so that a chain of it cannot starve the rest. JavaScript thread only.
    void postImmediate(Work work);
    // Runs `call` on the module queue, after the calls posted there before it. JavaScript thread
    // only. A task's first call, and a call made while the queue is idle, cross at once; the
    // rest of a burst crosses in chunks, at the latest when the task that made it ends.
    void postToModuleQueue(ModuleCall call);
    // Lets go of `owned` on the module queue once the calls posted before have run, so that
    // what those calls use (their modules) outlives them.
    void releaseAfterModuleCalls(std::shared_ptr<void> owned);

    // Returns once the JavaScript thread and the module queue have nothing left to run (timers
    // not yet due aside). On the main thread it runs the main queue's work meanwhile, since
    // module calls may wait for the main thread; it returns only once a pass ran nothing there.
    // Must not be called from the JavaScript thread or the module queue.
    void waitUntilIdle();

    // Destroys the runtime on the JavaScript thread and waits for that; later work is dropped.
    // Idempotent. Must not be called from the JavaScript thread.
    void shutdown();

    bool isJavaScriptThread() const { return jsQueue_->isCurrent(); }
    bool isModuleQueue() const { return moduleQueue_->isCurrent(); }

private:
    ScriptThread();
    void begin();
    void end();
    // Runs one task, `run(task, runtime)`, then the immediates it queued. JavaScript thread only.
    void runTask(void (*run)(void* task, Runtime& runtime), void* task);
    template <class F>
    void runTask(F& task) {
        runTask([](void* t, Runtime& runtime) { (*static_cast<F*>(t))(runtime); },
                const_cast<void*>(static_cast<const void*>(&task)));
    }
    // Hands the calls gathered so far to the module queue and posts a run of them unless one is
    // going on. JavaScript thread only.
    void handOverModuleCalls();
    // Runs the waiting module calls until none is left. Module queue only.
    void runModuleCalls();

    std::mutex mutex_;
    std::condition_variable idle_;
    std::atomic<std::int64_t> pending_{0};  // reaching zero is announced under mutex_
    std::atomic<int> mainWaiters_{0};        // waitUntilIdle calls on the main thread, told by a nudge
    std::unique_ptr<Runtime> runtime_;  // JavaScript thread only
    std::vector<Work> immediates_;      // JavaScript thread only
    struct ModuleCalls;
    const std::unique_ptr<ModuleCalls> calls_;
    // Declared last: destroyed first, so their threads end before the state they use goes.
    std::unique_ptr<dispatch::SerialQueue> moduleQueue_;
    std::unique_ptr<dispatch::SerialQueue> jsQueue_;
};

template <class F, class>
void ScriptThread::post(F&& work) {
    begin();
    jsQueue_->async([self = shared_from_this(), work = std::forward<F>(work)]() mutable {
        self->runTask(work);
        self->end();
    });
}

}  // namespace jsruntime
