#include "platform/jsruntime/EngineWarmup.h"

#include <JavaScriptCore/JavaScript.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/dispatch/SerialQueue.h"
#include "platform/jsruntime/EngineOptions.h"

namespace jsruntime {
namespace {

struct State {
    std::mutex mutex;
    std::condition_variable made;
    std::unique_ptr<dispatch::SerialQueue> queue;  // the warm-up's, until a runtime takes it
    bool begun = false;
    bool done = false;                     // the context is made
    JSGlobalContextRef context = nullptr;  // made and not yet taken
};

State& state() {
    static auto* s = new State;  // never destroyed: an exit while the warm-up runs must not terminate
    return *s;
}

}  // namespace

void EngineWarmup::begin() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.begun) return;
    s.begun = true;
    // An exit from anywhere (a launch that stops the process) waits for it as well.
    std::atexit(finish);
    s.queue = std::make_unique<dispatch::SerialQueue>(kJavaScriptQueueLabel);
    s.queue->async([&s] {
        configureEngine();
        JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
        {
            std::lock_guard lock(s.mutex);
            s.context = context;
            s.done = true;
        }
        s.made.notify_all();
    });
}

std::unique_ptr<dispatch::SerialQueue> EngineWarmup::takeQueue() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return std::move(s.queue);
}

JSGlobalContextRef EngineWarmup::takeContext() {
    State& s = state();
    std::unique_lock lock(s.mutex);
    if (!s.begun) return nullptr;
    s.made.wait(lock, [&] { return s.done; });
    return std::exchange(s.context, nullptr);
}

void EngineWarmup::finish() {
    // A queue no runtime took runs the warm-up to its end as it goes; the warm-up takes the lock
    // to hand its context over, so the queue goes outside it.
    takeQueue().reset();
    if (JSGlobalContextRef untaken = takeContext()) JSGlobalContextRelease(untaken);
}

}  // namespace jsruntime
