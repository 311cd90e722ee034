#pragma once

#include <chrono>
#include <thread>

namespace dispatch {

// How long a thread that has run out of work, or waits for another thread's answer, keeps
// looking before it goes to sleep. A hop to a sleeping thread costs a kernel wake-up, several
// microseconds; work often comes back sooner than that, and a short look catches it. Bounded,
// so that an idle queue costs no processor time.
inline constexpr std::chrono::microseconds kSpinBudget{20};
// For how much of the budget it looks with pauses, how many looks between two readings of the
// clock, and how often it yields meanwhile all the same.
inline constexpr std::chrono::microseconds kPausing{8};
inline constexpr int kSpinPauses = 64;
inline constexpr std::chrono::microseconds kYieldEvery{4};

// A consumer whose work keeps coming back after a similar pause (a conversation between threads)
// looks for up to twice that pause, up to this long, so that each turn finds it looking instead
// of asleep; past it, or once the work stops, it looks for kSpinBudget only.
inline constexpr std::chrono::microseconds kSpinBudgetMax{250};

// Calls `ready` until it answers true (returns true) or `budget` is spent (returns false).
// At first it looks with the processor's pause between looks, yielding only every few
// microseconds: a yield is a system call, on a virtual machine longer than most answers take to
// come. Past that it yields between looks, for on a loaded machine the thread it waits for may
// need this very processor, and a virtual machine takes processors away from threads that keep
// pausing.
template <class Ready>
bool spinUntil(Ready&& ready, std::chrono::nanoseconds budget = kSpinBudget) {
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
        if (now - start >= kPausing || now - start >= budget) break;
        if (now >= nextYield) {
            std::this_thread::yield();
            nextYield = Clock::now() + kYieldEvery;
        }
    }
    do {
        if (ready()) return true;
        std::this_thread::yield();
    } while (Clock::now() - start < budget);
    return ready();
}

}  // namespace dispatch
