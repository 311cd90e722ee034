#pragma once

#include <chrono>
#include <thread>

namespace dispatch {

// How long a thread that has run out of work, or waits for another thread's answer, keeps
// looking before it goes to sleep. A hop to a sleeping thread costs a kernel wake-up, several
// microseconds; work often comes back sooner than that, and a short look catches it. Bounded,
// so that an idle queue costs no processor time.
inline constexpr std::chrono::microseconds kSpinBudget{20};
// Looks between two readings of the clock, and between two yields.
inline constexpr int kSpinPauses = 64;
inline constexpr std::chrono::microseconds kYieldEvery{4};

// Calls `ready` until it answers true (returns true) or the budget is spent (returns false).
// It looks with the processor's pause between looks, not with a system call: a yield costs a
// microsecond or more, longer than most answers take to come. Every few microseconds it yields
// once all the same: on a loaded machine the thread it waits for may need this very processor.
template <class Ready>
bool spinUntil(Ready&& ready) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto nextYield = start + kYieldEvery;
    for (;;) {
        for (int i = 0; i < kSpinPauses; ++i) {
            if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        }
        const auto now = Clock::now();
        if (now - start >= kSpinBudget) return ready();
        if (now >= nextYield) {
            std::this_thread::yield();
            nextYield = Clock::now() + kYieldEvery;
        }
    }
}

}  // namespace dispatch
