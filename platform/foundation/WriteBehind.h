#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/AtomicFile.h"

namespace foundation {

// Writes a store's file behind its changes, as the phone's own defaults daemon does: a change is
// marked here and returns at once; a thread of this object's own (started by the first change)
// writes the whole file, through AtomicFile (so every write stays atomic), within kDelay of the
// first change not yet on disk, so that a burst of changes is one write. A kill therefore loses
// at most the changes of the last kDelay plus one write, never the file.
//
// Threads: changed() and flush() from any thread but the writer's own; `snapshot` runs on the
// writer's thread and must take the store's lock itself (never call it with a lock that
// snapshot takes while calling flush()).
class WriteBehind {
public:
    // The bytes of the whole file as the store stands now; none when the store no longer keeps
    // this file (it moved to another), and nothing is written. A throw is logged as a failed write.
    using Snapshot = std::function<std::optional<std::string>()>;

    static constexpr std::chrono::milliseconds kDelay{50};

    WriteBehind(AtomicFile file, Snapshot snapshot);
    ~WriteBehind();  // Writes what is pending, then stops its thread.
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // The store changed: its file is due within kDelay.
    void changed();
    // Returns once every change marked before the call is on disk, or its failed write is logged.
    void flush();
    // Flushes every live WriteBehind of the process: at exit and on going to the background.
    static void flushAll();
    // Flushes the live WriteBehinds of the file at `path`: before the file is opened afresh.
    static void flushFile(const std::string& path);

    const AtomicFile& file() const { return file_; }
    // Whether a change waits for its write.
    bool pending();

private:
    void run();
    // flush() in two steps: the write is asked for (returning the change it must reach), then
    // waited for.
    std::uint64_t askForWrite();
    void waitUntilWritten(std::uint64_t target);

    const AtomicFile file_;
    const Snapshot snapshot_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::uint64_t changes_ = 0;        // changes marked
    std::uint64_t done_ = 0;           // changes whose write has ended
    std::uint64_t flushWanted_ = 0;    // a flush waits for this many changes
    bool scheduled_ = false;           // a change waits for the next write
    std::chrono::steady_clock::time_point due_{};
    bool stopping_ = false;
    std::thread thread_;  // under mutex_; none until the first change
};

}  // namespace foundation
