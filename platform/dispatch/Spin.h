#pragma once

#include <chrono>
#include <thread>

namespace dispatch {

// How long a thread that has run out of work, or waits for another thread's answer, keeps
// looking before it goes to sleep. A hop to a sleeping thread costs a kernel wake-up, several
// microseconds; work often comes back sooner than that, and a short look catches it. Bounded,
// so that an idle queue costs no processor time.
inline constexpr std::chrono::microseconds kSpinBudget{20};
// Looks between two readings of the clock.
inline constexpr int kSpinPauses = 64;
// How often a thread looking with pauses yields all the same, and how late a yield must come
// back to show that another thread wanted the processor.
inline constexpr std::chrono::microseconds kYieldEvery{4};
// How long a thread that found the processor contended keeps yielding between all its looks.
inline constexpr std::chrono::milliseconds kContendedFor{50};

// Calls `ready` until it answers true (returns true) or the budget is spent (returns false).
// It looks with the processor's pause between looks: a yield is a system call, on a virtual
// machine longer than most answers take to come. It yields every few microseconds all the same,
// and once it finds the processor contended (a yield or a round of looks that came back late:
// another thread ran meanwhile), the thread yields between all its looks for a while: on a
// loaded machine the thread it waits for may need this very processor, and a virtual machine
// may take the processor away from a thread that keeps pausing.
// Until when the calling thread found its processor contended.
inline thread_local std::chrono::steady_clock::time_point spinContendedUntil;

template <class Ready>
bool spinUntil(Ready&& ready) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto last = start;
    auto nextYield = start + kYieldEvery;
    bool contended = start < spinContendedUntil;
    for (;;) {
        for (int i = contended ? kSpinPauses - 1 : 0; i < kSpinPauses; ++i) {
            if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        }
        auto now = Clock::now();
        if (now - start >= kSpinBudget) return ready();
        if (contended || now >= nextYield) {
            std::this_thread::yield();
            const auto back = Clock::now();
            nextYield = back + kYieldEvery;
            // A yield, or a round of looks, that came back this late let another thread run.
            if (!contended && (back - now >= kYieldEvery || now - last >= kYieldEvery)) {
                contended = true;
                spinContendedUntil = back + kContendedFor;
            }
            now = back;
        }
        last = now;
    }
}

}  // namespace dispatch
