#pragma once

#include <functional>
#include <string_view>

namespace foundation {

// Whole lines on standard output and standard error, from any thread. Each line goes out in one
// write, so lines of several threads never cut into each other. While a person edits a line on
// the terminal, the device console sets a guard that every line passes through, so that the line
// being edited moves out of the way and is drawn again below what was written.
//
// A burst of lines can be held: while a hold is open, lines of every thread are kept in memory,
// in the order written, and go out together when the last hold ends (one write per run of lines
// of one stream), or at exit. Every line still reaches its stream before any line written after
// it through this class; a kill of the process loses what is held, so a hold must end soon.
class StandardStreams {
public:
    enum class Stream { output, error };

    // Writes `line` and a line end, flushed (or kept, while a hold is open).
    static void writeLine(Stream stream, std::string_view line);

    // Opens a hold; every hold must be ended with release(), from any thread.
    static void hold();
    static void release();

    // Runs around every later line: it must call `write` exactly once, and must not write lines
    // through this class itself. An empty guard removes it; a write already in the old guard
    // finishes there. Held lines pass through it together, once.
    using Guard = std::function<void(const std::function<void()>& write)>;
    static void setGuard(Guard guard);
};

}  // namespace foundation
