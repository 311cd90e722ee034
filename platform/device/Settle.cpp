#include "platform/device/Settle.h"

#include <map>
#include <mutex>

#include "platform/dispatch/WorkList.h"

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
    // Work hops between the main queue, the other queues and the probed components; the queues
    // count it across every hop, so their idle signal is one moment at which all of them are
    // done. A probe that had work to do may have posted more: look again until none had.
    for (;;) {
        dispatch::WorkList::waitUntilAllIdle();
        bool busy = false;
        for (const auto& [id, probe] : currentProbes()) busy |= probe();
        if (!busy) return;
    }
}

}  // namespace device
