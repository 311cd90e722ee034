/*
 * Passes a line, under one mutex, to standard error, the open file and the registered captures, so
 * all of them receive lines in the same order. The mutex also guards the captures' own lines. It
 * is not recursive and stays held during the write to standard error, so nothing that runs inside
 * that write may log.
 */
#include "platform/foundation/SystemLog.h"

#include "platform/foundation/StandardStreams.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace foundation {
namespace {

struct LogState {
    std::mutex mutex;
    bool toStandardError = true;
    std::FILE* file = nullptr;
    std::vector<SystemLog::Capture*> captures;
};

LogState& state() {
    static LogState* s = new LogState;  // outlives every static that may still log at exit
    return *s;
}

}  // namespace

void SystemLog::write(std::string_view line) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.toStandardError) StandardStreams::writeLine(StandardStreams::Stream::error, line);
    if (s.file) {
        std::fwrite(line.data(), 1, line.size(), s.file);
        std::fputc('\n', s.file);
        // Flushing after each line hands it to the system at once, so a crash of the process does
        // not lose it in the stdio buffer.
        std::fflush(s.file);
    }
    for (Capture* c : s.captures) c->lines_.emplace_back(line);
}

// The new file is opened before the old one is touched, so a failed open leaves logging as it was.
bool SystemLog::setFile(const std::string& path) {
    std::FILE* f = nullptr;
    if (!path.empty()) {
        f = std::fopen(path.c_str(), "a");
        if (!f) return false;
    }
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = f;
    return true;
}

void SystemLog::setStandardErrorEnabled(bool enabled) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.toStandardError = enabled;
}

SystemLog::Capture::Capture() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.captures.push_back(this);
}

// The list holds raw pointers, so a capture has to leave it before its lines are destroyed; the
// lock makes this wait for a write in progress.
SystemLog::Capture::~Capture() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    std::erase(s.captures, this);
}

std::vector<std::string> SystemLog::Capture::lines() const {
    std::lock_guard lock(state().mutex);
    return lines_;
}

bool SystemLog::Capture::contains(std::string_view line) const {
    std::lock_guard lock(state().mutex);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void SystemLog::Capture::clear() {
    std::lock_guard lock(state().mutex);
    lines_.clear();
}

}  // namespace foundation
