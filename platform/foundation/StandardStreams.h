#pragma once

#include <functional>
#include <string_view>

namespace foundation {

// Whole lines on standard output and standard error, from any thread. Each line goes out in one
// write, so lines of several threads never cut into each other. While a person edits a line on
// the terminal, the device console sets a guard that every line passes through, so that the line
// being edited moves out of the way and is drawn again below what was written.
class StandardStreams {
public:
    enum class Stream { output, error };

    // Writes `line` and a line end, flushed.
    static void writeLine(Stream stream, std::string_view line);

    // Runs around every later line: it must call `write` exactly once, and must not write lines
    // through this class itself. An empty guard removes it; a write already in the old guard
    // finishes there.
    using Guard = std::function<void(const std::function<void()>& write)>;
    static void setGuard(Guard guard);
};

}  // namespace foundation
