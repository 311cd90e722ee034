#include "platform/device/Settle.h"

#include <map>
#include <mutex>
#include <thread>

#include "platform/dispatch/MainQueue.h"

namespace device {
namespace {

std::mutex mutex;
int nextId = 1;
std::map<int, Settle::Probe>& probes() {
    static std::map<int, Settle::Probe> m;
    return m;
}

std::map<int, Settle::Probe> currentProbes() {
    std::lock_guard lock(mutex);
    return probes();
}

}  // namespace

int Settle::addProbe(Probe probe) {
    std::lock_guard lock(mutex);
    probes().emplace(nextId, std::move(probe));
    return nextId++;
}

void Settle::removeProbe(int id) {
    std::lock_guard lock(mutex);
    probes().erase(id);
}

void Settle::waitUntilSettled() {
    // Work hops between the main queue, the other queues and the runtime's threads; only a round
    // in which none of them had anything to do proves that the hopping is over.
    int quietRounds = 0;
    while (quietRounds < 2) {
        dispatch::main().sync([] {});  // everything posted to the main queue so far has run
        bool busy = false;
        for (const auto& [id, probe] : currentProbes()) busy |= probe();
        if (!dispatch::main().othersIdle()) busy = true;
        if (busy) {
            quietRounds = 0;
            std::this_thread::yield();
        } else {
            ++quietRounds;
        }
    }
}

}  // namespace device
