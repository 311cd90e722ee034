#pragma once

#include <chrono>
#include <thread>

namespace dispatch {

// How long a thread that has run out of work, or waits for another thread's answer, keeps
// looking before it goes to sleep. A hop to a sleeping thread costs a kernel wake-up, several
// microseconds; work often comes back sooner than that, and a short look catches it. Bounded,
// so that an idle queue costs no processor time.
inline constexpr std::chrono::microseconds kSpinBudget{20};
inline constexpr int kSpinPauses = 16;

// Calls `ready` until it answers true (returns true) or the budget is spent (returns false).
// After a few pauses it yields between looks: on a loaded machine the thread it waits for may
// need this very processor, and pausing alone would keep it off for the whole budget.
template <class Ready>
bool spinUntil(Ready&& ready) {
    for (int i = 0; i < kSpinPauses; ++i) {
        if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
    const auto end = std::chrono::steady_clock::now() + kSpinBudget;
    do {
        if (ready()) return true;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < end);
    return ready();
}

}  // namespace dispatch
