#include "platform/foundation/StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sys/uio.h>
#include <unistd.h>

namespace foundation {
namespace {

std::mutex guardMutex;
std::shared_ptr<const StandardStreams::Guard>& currentGuard() {
    static auto* guard = new std::shared_ptr<const StandardStreams::Guard>;  // lines may come at exit
    return *guard;
}

// Every line goes through this lock, held or not: a line written after held ones would otherwise
// overtake them while they are being written.
struct Lines {
    std::mutex mutex;
    int holds = 0;
    bool flushAtExit = false;  // registered with atexit
    // The held lines, ending in line ends, one text per run of lines of one stream.
    std::vector<std::pair<StandardStreams::Stream, std::string>> held;
};

Lines& lines() {
    static auto* l = new Lines;  // lines may come at exit, after static destructors
    return *l;
}

std::FILE* fileOf(StandardStreams::Stream stream) {
    return stream == StandardStreams::Stream::output ? stdout : stderr;
}

// All of `parts` in as few system calls as the stream takes. Holds the stream's own lock, so
// that what stdio still buffers for it goes out first and nothing written through stdio at the
// same time cuts into it.
void writeAll(std::FILE* file, iovec* parts, int count) {
    ::flockfile(file);
    ::fflush_unlocked(file);
    const int fd = ::fileno(file);
    if (fd < 0) {  // a stream with no descriptor behind it
        for (int i = 0; i < count; ++i) ::fwrite_unlocked(parts[i].iov_base, 1, parts[i].iov_len, file);
        ::fflush_unlocked(file);
        ::funlockfile(file);
        return;
    }
    while (count > 0) {
        const ssize_t n = ::writev(fd, parts, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // as with stdio: a stream that refuses the text loses it
        }
        std::size_t done = static_cast<std::size_t>(n);
        while (count > 0 && done >= parts->iov_len) {
            done -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + done;
            parts->iov_len -= done;
        }
    }
    ::funlockfile(file);
}

void writeLineNow(StandardStreams::Stream stream, std::string_view line) {
    char end = '\n';
    iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {&end, 1}};
    writeAll(fileOf(stream), parts, 2);
}

// Runs `write` inside the guard, if one is set.
template <class Write>
void guarded(const Write& write) {
    std::shared_ptr<const StandardStreams::Guard> guard;
    {
        std::lock_guard lock(guardMutex);
        guard = currentGuard();
    }
    if (guard) (*guard)(write);
    else write();
}

// Holds the lines' lock.
void writeHeldLocked(Lines& l) {
    if (l.held.empty()) return;
    guarded([&] {
        for (auto& [stream, text] : l.held) {
            iovec part{text.data(), text.size()};
            writeAll(fileOf(stream), &part, 1);
        }
    });
    l.held.clear();
}

void writeHeldAtExit() {
    Lines& l = lines();
    std::lock_guard lock(l.mutex);
    writeHeldLocked(l);
    l.holds = 0;  // a hold still open at exit never ends: later lines go out at once
}

}  // namespace

void StandardStreams::writeLine(Stream stream, std::string_view line) {
    Lines& l = lines();
    std::lock_guard lock(l.mutex);
    if (l.holds > 0) {
        if (l.held.empty() || l.held.back().first != stream) l.held.emplace_back(stream, std::string());
        std::string& text = l.held.back().second;
        text.append(line);
        text += '\n';
        return;
    }
    guarded([&] { writeLineNow(stream, line); });
}

void StandardStreams::hold() {
    Lines& l = lines();
    std::lock_guard lock(l.mutex);
    if (!l.flushAtExit) {
        l.flushAtExit = true;
        std::atexit(writeHeldAtExit);
    }
    ++l.holds;
}

void StandardStreams::release() {
    Lines& l = lines();
    std::lock_guard lock(l.mutex);
    if (l.holds == 0) return;  // ended at exit already
    if (--l.holds == 0) writeHeldLocked(l);
}

void StandardStreams::setGuard(Guard guard) {
    auto next = guard ? std::make_shared<const Guard>(std::move(guard)) : nullptr;
    std::lock_guard lock(guardMutex);
    currentGuard() = std::move(next);
}

}  // namespace foundation
