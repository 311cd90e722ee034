#include "platform/jsruntime/ScriptThread.h"

#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/jsruntime/Runtime.h"

namespace jsruntime {

std::shared_ptr<ScriptThread> ScriptThread::create() { return std::shared_ptr<ScriptThread>(new ScriptThread); }

ScriptThread::ScriptThread()
    : moduleQueue_(std::make_unique<dispatch::SerialQueue>("app.corvela.jsruntime.modules")),
      jsQueue_(std::make_unique<dispatch::SerialQueue>("app.corvela.jsruntime.javascript")) {}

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
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard lock(mutex_);
        idle_.notify_all();
    }
}

void ScriptThread::start(std::function<std::unique_ptr<Runtime>(const std::shared_ptr<ScriptThread>&)> make) {
    begin();
    jsQueue_->async([self = shared_from_this(), make = std::move(make)] {
        self->runtime_ = make(self);
        self->end();
    });
}

void ScriptThread::post(Work work) {
    begin();
    jsQueue_->async([self = shared_from_this(), work = std::move(work)] {
        self->runTask(work);
        self->end();
    });
}

void ScriptThread::postAfter(std::int64_t nanoseconds, Work work) {
    // A weak reference: a timer far in the future must not keep the thread alive.
    jsQueue_->after(nanoseconds, [weak = weak_from_this(), work = std::move(work)] {
        auto self = weak.lock();
        if (self) self->runTask(work);
    });
}

void ScriptThread::postImmediate(Work work) { immediates_.push_back(std::move(work)); }

void ScriptThread::runTask(const Work& work) {
    if (!runtime_) return;
    work(*runtime_);
    if (immediates_.empty()) return;
    // The engine has run the task's promise work by now: it does so whenever a call into it returns.
    const std::vector<Work> batch = std::exchange(immediates_, {});
    for (const Work& immediate : batch)
        if (runtime_) immediate(*runtime_);
    if (!immediates_.empty()) post([](Runtime&) {});
}

void ScriptThread::postToModuleQueue(ModuleCall call) {
    {
        std::lock_guard lock(callsMutex_);
        calls_.push_back(std::move(call));
        if (callsScheduled_) return;
        callsScheduled_ = true;
        // The batch counts as one piece of pending work, from here until runModuleCalls finds
        // the list empty.
        begin();
    }
    // Once per batch; the weak reference fails only while this thread is being destroyed.
    auto self = weak_from_this().lock();
    if (!self) {
        std::vector<ModuleCall> dropped;
        {
            std::lock_guard lock(callsMutex_);
            dropped.swap(calls_);
            callsScheduled_ = false;
        }
        dropped.clear();
        end();
        return;
    }
    moduleQueue_->async([self = std::move(self)] { self->runModuleCalls(); });
}

void ScriptThread::runModuleCalls() {
    for (;;) {
        {
            std::lock_guard lock(callsMutex_);
            if (calls_.empty()) {
                callsScheduled_ = false;
                break;
            }
            std::swap(calls_, running_);
        }
        for (ModuleCall& call : running_) {
            // Released at once: dropping a promise's blocks posts work, which must count before the
            // batch stops counting.
            ModuleCall(std::move(call)).run();
        }
        running_.clear();
    }
    end();
}

void ScriptThread::waitUntilIdle() {
    if (!dispatch::isMainThread()) {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return pending_ == 0; });
        return;
    }
    for (;;) {
        dispatch::main().drain();
        bool idle;
        {
            std::unique_lock lock(mutex_);
            // Short waits: work on the module queue may be waiting for the main thread.
            idle = idle_.wait_for(lock, std::chrono::milliseconds(1), [this] { return pending_ == 0; });
        }
        // Idle only when the main queue, too, had nothing left that could post more.
        if (idle && dispatch::main().drain() == 0) return;
    }
}

void ScriptThread::shutdown() {
    jsQueue_->sync([this] { runtime_.reset(); });
    moduleQueue_->sync([] {});
}

}  // namespace jsruntime
