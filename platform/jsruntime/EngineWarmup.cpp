#include "platform/jsruntime/EngineWarmup.h"

#include <JavaScriptCore/JavaScript.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/jsruntime/EngineOptions.h"

namespace jsruntime {
namespace {

struct State {
    std::mutex mutex;
    std::condition_variable made;
    std::thread thread;
    bool begun = false;
    bool done = false;                     // the thread has made its context
    JSGlobalContextRef context = nullptr;  // made and not yet taken
};

State& state() {
    static auto* s = new State;  // never destroyed: an exit while the thread runs must not terminate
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
    s.thread = std::thread([&s] {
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

JSGlobalContextRef EngineWarmup::takeContext() {
    State& s = state();
    std::unique_lock lock(s.mutex);
    if (!s.begun) return nullptr;
    s.made.wait(lock, [&] { return s.done; });
    return std::exchange(s.context, nullptr);
}

void EngineWarmup::finish() {
    State& s = state();
    std::thread thread;
    JSGlobalContextRef untaken;
    {
        // The thread takes the lock to hand its context over, so it is joined outside it.
        std::unique_lock lock(s.mutex);
        if (!s.begun) return;
        s.made.wait(lock, [&] { return s.done; });
        thread = std::move(s.thread);
        untaken = std::exchange(s.context, nullptr);
    }
    if (thread.joinable()) thread.join();
    if (untaken) JSGlobalContextRelease(untaken);
}

}  // namespace jsruntime
