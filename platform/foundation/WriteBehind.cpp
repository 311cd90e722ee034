#include "platform/foundation/WriteBehind.h"

#include <set>
#include <utility>
#include <vector>

#include "platform/foundation/SystemLog.h"

namespace foundation {
namespace {

struct Registry {
    std::mutex mutex;
    std::set<WriteBehind*> live;
};

Registry& registry() {
    static auto* r = new Registry;  // stores may still flush from static destructors
    return *r;
}

}  // namespace

WriteBehind::WriteBehind(AtomicFile file, Snapshot snapshot)
    : file_(std::move(file)), snapshot_(std::move(snapshot)) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.live.insert(this);
}

WriteBehind::~WriteBehind() {
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.live.erase(this);
    }
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        thread = std::move(thread_);
    }
    wake_.notify_one();
    if (thread.joinable()) thread.join();
}

void WriteBehind::changed() {
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        // The thread starts with the first change: a store that is only read (most are, at
        // launch) never has one.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        first = !scheduled_;
        if (first) {
            scheduled_ = true;
            due_ = std::chrono::steady_clock::now() + kDelay;
        }
        ++changes_;
    }
    if (first) wake_.notify_one();
}

void WriteBehind::flush() { waitUntilWritten(askForWrite()); }

std::uint64_t WriteBehind::askForWrite() {
    std::lock_guard lock(mutex_);
    const std::uint64_t target = changes_;
    if (done_ >= target) return target;
    flushWanted_ = std::max(flushWanted_, target);
    wake_.notify_one();
    return target;
}

void WriteBehind::waitUntilWritten(std::uint64_t target) {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [&] { return done_ >= target; });
}

bool WriteBehind::pending() {
    std::lock_guard lock(mutex_);
    return changes_ > done_;
}

void WriteBehind::flushAll() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Every writer starts at once, each on its own thread: the wait is the longest write, not
    // the sum of them.
    std::vector<std::pair<WriteBehind*, std::uint64_t>> asked;
    asked.reserve(r.live.size());
    for (WriteBehind* w : r.live) asked.emplace_back(w, w->askForWrite());
    for (const auto& [w, target] : asked) w->waitUntilWritten(target);
}

void WriteBehind::flushFile(const std::string& path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (WriteBehind* w : r.live)
        if (w->file_.path() == path) w->flush();
}

void WriteBehind::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || scheduled_; });
        if (!scheduled_) return;  // stopping with nothing pending
        wake_.wait_until(lock, due_, [&] { return stopping_ || flushWanted_ > done_; });
        // Changes from here on are due kDelay after the first of them.
        scheduled_ = false;
        const std::uint64_t upTo = changes_;
        lock.unlock();
        try {
            if (const auto bytes = snapshot_()) file_.write(*bytes);
        } catch (const std::exception& e) {
            SystemLog::write(file_.owner() + ": cannot write " + file_.path() + " (" + e.what() + ")");
        }
        lock.lock();
        done_ = upTo;
        written_.notify_all();
    }
}

}  // namespace foundation
