/*
 * Lets any thread post to one WorkList whose items run only on the main thread, inside run or
 * drain, which check the calling thread first.
 */
#include "platform/dispatch/MainQueue.h"

#include <stdexcept>

namespace dispatch {
namespace {

// Static initialisation runs on the thread that starts the process.
const std::thread::id processMainThread = std::this_thread::get_id();

}  // namespace

MainQueue& MainQueue::shared() {
    static MainQueue* queue = new MainQueue;  // lives until the process ends
    return *queue;
}

bool MainQueue::isMainThread() { return std::this_thread::get_id() == processMainThread; }

void MainQueue::requireMainThread(const char* what) const {
    if (!isMainThread()) throw std::logic_error(std::string("MainQueue::") + what + " off the main thread");
}

void MainQueue::async(Work work) { work_.post(std::move(work)); }

void MainQueue::sync(const Work& work) {
    if (isMainThread()) throw std::logic_error("MainQueue::sync on the main thread would deadlock");
    asyncAndWait(work);
}

void MainQueue::after(std::int64_t nanoseconds, Work work) { work_.postAfter(nanoseconds, std::move(work)); }

const std::string& MainQueue::label() const {
    static const std::string name = "main";
    return name;
}

void MainQueue::run() {
    requireMainThread("run");
    work_.run(true);
}

// The request stays set until a run finds nothing due; drain neither sees nor clears it.
void MainQueue::stop() { work_.wake(); }

void MainQueue::waitForWorkOr(const std::function<bool()>& done) {
    requireMainThread("waitForWorkOr");
    // The list's lock is held while done is asked, so done must not post to this queue; stop alone
    // does not end the wait.
    work_.waitUntilDueOr(done);
}

std::size_t MainQueue::drain() {
    requireMainThread("drain");
    return work_.run(false);
}

}  // namespace dispatch
