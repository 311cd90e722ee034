#include "platform/jsruntime/EngineWarmup.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/jsruntime/EngineOptions.h"

namespace jsruntime {
namespace {

struct State {
    std::mutex mutex;
    std::thread thread;
    bool begun = false;
};

State& state() {
    static auto* s = new State;  // never destroyed: an exit while the thread runs must not terminate
    return *s;
}

}  // namespace

void EngineWarmup::begin(bool firstContext) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.begun) return;
    s.begun = true;
    // An exit from anywhere (a launch that stops the process) waits for it as well.
    std::atexit(finish);
    s.thread = std::thread([firstContext] {
        configureEngine();
        if (firstContext) JSGlobalContextRelease(JSGlobalContextCreate(nullptr));
    });
}

void EngineWarmup::finish() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.thread.joinable()) s.thread.join();
}

}  // namespace jsruntime
