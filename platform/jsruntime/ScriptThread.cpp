#include "platform/jsruntime/ScriptThread.h"

#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Spin.h"
#include "platform/jsruntime/EngineWarmup.h"
#include "platform/jsruntime/Runtime.h"

namespace jsruntime {

std::shared_ptr<ScriptThread> ScriptThread::create() { return std::shared_ptr<ScriptThread>(new ScriptThread); }

// Calls cross to the module queue in chunks. While a run of them goes on, the JavaScript thread
// fills a chunk of its own and hands it over when full or when its task ends; the first call of
// a task, and a call made while the module queue is idle, cross at once (a task that awaits the
// call it made has nothing else to wait for). A call in a burst then costs no lock and shares no
// cache line with the thread that runs it, which would otherwise read each call as soon as it
// was written.
struct ScriptThread::ModuleCalls {
    static constexpr std::size_t kChunk = 64;
    static constexpr std::size_t kSpareKept = 4;  // emptied chunks kept for their capacity

    std::vector<ModuleCall> filling;  // JavaScript thread only
    bool handedOverInTask = false;    // JavaScript thread only
    // A run is posted or going on. Changed under the lock; the JavaScript thread reads it
    // without, as a hint: a stale answer only keeps a call in `filling` until its task ends.
    alignas(64) std::atomic<bool> scheduled{false};
    alignas(64) std::atomic<std::uint64_t> handOvers{0};  // what a runner that looks for more watches
    alignas(64) std::mutex mutex;
    std::vector<std::vector<ModuleCall>> handedOver;  // guarded by mutex, in posting order
    std::vector<std::vector<ModuleCall>> spare;       // guarded by mutex
};

namespace {

// The first runtime's thread is the one the engine's warm-up made its context on.
std::unique_ptr<dispatch::SerialQueue> takeWarmupQueue() {
    if (auto queue = EngineWarmup::takeQueue()) return queue;
    return std::make_unique<dispatch::SerialQueue>(EngineWarmup::kJavaScriptQueueLabel);
}

}  // namespace

ScriptThread::ScriptThread()
    : calls_(std::make_unique<ModuleCalls>()),
      moduleQueue_(std::make_unique<dispatch::SerialQueue>("app.corvela.jsruntime.modules")),
      jsQueue_(takeWarmupQueue()) {}

ScriptThread::~ScriptThread() {
    if (jsQueue_->isCurrent()) {
        runtime_.reset();
    } else {
        jsQueue_->sync([this] { runtime_.reset(); });
    }
}

void ScriptThread::begin() { pending_.fetch_add(1, std::memory_order_relaxed); }

void ScriptThread::end() {
    // The lock only for the last one: a waiter checks the count under it before it sleeps, so
    // taking it here before the notification means no waiter misses it.
    if (pending_.fetch_sub(1) == 1) {
        {
            std::lock_guard lock(mutex_);
            idle_.notify_all();
        }
        // Pairs with waitUntilIdle counting itself in before it looks at the count.
        if (mainWaiters_.load() > 0) dispatch::main().nudge();
    }
}

void ScriptThread::start(std::function<std::unique_ptr<Runtime>(const std::shared_ptr<ScriptThread>&)> make) {
    begin();
    jsQueue_->async([self = shared_from_this(), make = std::move(make)] {
        self->runtime_ = make(self);
        self->end();
    });
}

void ScriptThread::postAfter(std::int64_t nanoseconds, Work work) {
    // A weak reference: a timer far in the future must not keep the thread alive.
    jsQueue_->after(nanoseconds, [weak = weak_from_this(), work = std::move(work)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        // Pending while it runs, like any task, so that the calls it posts count before it ends.
        self->begin();
        self->runTask(work);
        self->end();
    });
}

void ScriptThread::postImmediate(Work work) { immediates_.push_back(std::move(work)); }

void ScriptThread::runTask(void (*run)(void* task, Runtime& runtime), void* task) {
    if (!runtime_) return;
    run(task, *runtime_);
    if (!immediates_.empty()) {
        // The engine has run the task's promise work by now: it does so whenever a call into it
        // returns.
        const std::vector<Work> batch = std::exchange(immediates_, {});
        for (const Work& immediate : batch)
            if (runtime_) immediate(*runtime_);
        if (!immediates_.empty()) post([](Runtime&) {});
    }
    // Calls gathered while a run went on cross now, before the task counts as done.
    handOverModuleCalls();
    calls_->handedOverInTask = false;
}

void ScriptThread::postToModuleQueue(ModuleCall call) {
    ModuleCalls& calls = *calls_;
    calls.filling.push_back(std::move(call));
    if (!calls.handedOverInTask || calls.filling.size() >= ModuleCalls::kChunk ||
        !calls.scheduled.load(std::memory_order_relaxed))
        handOverModuleCalls();
}

void ScriptThread::handOverModuleCalls() {
    ModuleCalls& calls = *calls_;
    if (calls.filling.empty()) return;
    calls.handedOverInTask = true;
    bool wasScheduled;
    {
        std::lock_guard lock(calls.mutex);
        calls.handedOver.push_back(std::move(calls.filling));
        calls.filling = std::vector<ModuleCall>();
        if (!calls.spare.empty()) {
            calls.filling = std::move(calls.spare.back());
            calls.spare.pop_back();
        }
        wasScheduled = calls.scheduled.exchange(true, std::memory_order_relaxed);
    }
    // Once the lock is free, for the runner that looks for more takes it at once.
    calls.handOvers.fetch_add(1, std::memory_order_relaxed);
    calls.filling.reserve(ModuleCalls::kChunk);
    if (wasScheduled) return;
    // The run counts as one piece of pending work, from here until runModuleCalls stops.
    begin();
    // Once per run; the weak reference fails only while this thread is being destroyed.
    auto self = weak_from_this().lock();
    if (!self) {
        std::vector<std::vector<ModuleCall>> dropped;
        {
            std::lock_guard lock(calls.mutex);
            dropped.swap(calls.handedOver);
            calls.scheduled.store(false, std::memory_order_relaxed);
        }
        dropped.clear();
        end();
        return;
    }
    moduleQueue_->async([self = std::move(self)] { self->runModuleCalls(); });
}

void ScriptThread::runModuleCalls() {
    ModuleCalls& calls = *calls_;
    std::vector<std::vector<ModuleCall>> taken;
    bool looked = false;  // for more, since the last chunk
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard lock(calls.mutex);
            for (auto& chunk : taken)
                if (calls.spare.size() < ModuleCalls::kSpareKept) calls.spare.push_back(std::move(chunk));
            taken.clear();
            if (calls.handedOver.empty() && looked) {
                calls.scheduled.store(false, std::memory_order_relaxed);
                break;
            }
            taken.swap(calls.handedOver);
            seen = calls.handOvers.load(std::memory_order_relaxed);
        }
        if (taken.empty()) {
            // The script is usually in the middle of a burst: looking for a moment is cheaper
            // than being posted again for the next chunk.
            looked = true;
            dispatch::spinUntil([&] { return calls.handOvers.load(std::memory_order_relaxed) != seen; });
            continue;
        }
        looked = false;
        for (auto& chunk : taken) {
            for (ModuleCall& call : chunk) {
                // Released at once: dropping a promise's blocks posts work, which must count
                // before the run stops counting.
                ModuleCall(std::move(call)).run();
            }
            chunk.clear();
        }
    }
    taken.clear();
    end();
}

void ScriptThread::releaseAfterModuleCalls(std::shared_ptr<void> owned) {
    // Behind the runner if one is posted or running; a run posted later finds nothing of before.
    moduleQueue_->async([owned = std::move(owned)]() mutable { owned.reset(); });
}

void ScriptThread::waitUntilIdle() {
    if (!dispatch::isMainThread()) {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return pending_ == 0; });
        return;
    }
    // Work on the module queue may wait for the main thread: sleep until either the count
    // reaches zero or the main queue has work.
    mainWaiters_.fetch_add(1);
    for (;;) {
        dispatch::main().drain();
        // Idle only when the main queue, too, had nothing left that could post more.
        if (pending_.load() == 0 && dispatch::main().drain() == 0) break;
        dispatch::main().waitForWorkOr([this] { return pending_.load() == 0; });
    }
    mainWaiters_.fetch_sub(1);
}

void ScriptThread::shutdown() {
    jsQueue_->sync([this] { runtime_.reset(); });
    moduleQueue_->sync([] {});
}

}  // namespace jsruntime
