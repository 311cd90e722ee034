#include "platform/foundation/StandardStreams.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include <sys/uio.h>
#include <unistd.h>

namespace foundation {
namespace {

std::mutex guardMutex;
std::shared_ptr<const StandardStreams::Guard>& currentGuard() {
    static auto* guard = new std::shared_ptr<const StandardStreams::Guard>;  // lines may come at exit
    return *guard;
}

std::atomic<bool> guarded{false};

// The line and its end in one system call, with no copy to join them. Holds the stream's own lock,
// so that what stdio still buffers for it goes out first and nothing written through stdio at the
// same time cuts into the line.
void writeWhole(std::FILE* file, std::string_view line) {
    ::flockfile(file);
    ::fflush_unlocked(file);
    const int fd = ::fileno(file);
    if (fd < 0) {  // a stream with no descriptor behind it
        ::fwrite_unlocked(line.data(), 1, line.size(), file);
        ::fputc_unlocked('\n', file);
        ::fflush_unlocked(file);
        ::funlockfile(file);
        return;
    }
    char end = '\n';
    iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {&end, 1}};
    iovec* next = parts;
    int count = 2;
    while (count > 0) {
        const ssize_t n = ::writev(fd, next, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // as with stdio: a stream that refuses the line loses it
        }
        std::size_t done = static_cast<std::size_t>(n);
        while (count > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    ::funlockfile(file);
}

}  // namespace

void StandardStreams::writeLine(Stream stream, std::string_view line) {
    std::FILE* file = stream == Stream::output ? stdout : stderr;
    const auto write = [&] { writeWhole(file, line); };
    // Most processes never set a guard: they skip its lock and its count.
    if (!guarded.load(std::memory_order_acquire)) {
        write();
        return;
    }
    std::shared_ptr<const Guard> guard;
    {
        std::lock_guard lock(guardMutex);
        guard = currentGuard();
    }
    if (guard) (*guard)(write);
    else write();
}

void StandardStreams::setGuard(Guard guard) {
    auto next = guard ? std::make_shared<const Guard>(std::move(guard)) : nullptr;
    std::lock_guard lock(guardMutex);
    guarded.store(next != nullptr, std::memory_order_release);
    currentGuard() = std::move(next);
}

}  // namespace foundation
