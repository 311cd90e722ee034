#pragma once

#include <functional>

namespace device {

// How the device knows that the app has settled after a command: every queue is idle (see
// dispatch) and every component that runs threads of its own says it has nothing left to do.
// Such a component (the JavaScript runtime) registers a probe once; the probe may block until
// that component is idle and answers whether it did any work while waiting.
class Settle {
public:
    using Probe = std::function<bool()>;
    // Returns an id for removeProbe.
    static int addProbe(Probe probe);
    static void removeProbe(int id);

    // Not on the main thread nor inside any queue's work: sleeps until the main queue, every
    // other queue and every probe are idle together, so that what the last command caused has
    // all happened. Timers not yet due do not count.
    static void waitUntilSettled();
};

}  // namespace device
