#include "platform/dispatch/SerialQueue.h"

#include <future>
#include <stdexcept>

namespace dispatch {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {}

void SerialQueue::start() {
    std::call_once(starting_, [this] {
        // The thread waits for its own identity before it runs anything, so that isCurrent holds
        // inside the first work item.
        std::promise<void> known;
        thread_ = std::thread([work = work_, ready = known.get_future()]() mutable {
            ready.wait();
            work->run(true);
        });
        threadId_.store(thread_.get_id(), std::memory_order_release);
        known.set_value();
    });
}

SerialQueue::~SerialQueue() {
    work_->close();
    if (!thread_.joinable()) return;  // no work was ever posted
    if (isCurrent()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void SerialQueue::async(Work work) {
    start();
    work_->post(std::move(work));
}

void SerialQueue::sync(const Work& work) {
    if (isCurrent()) throw std::logic_error("SerialQueue::sync from its own queue would deadlock: " + label_);
    asyncAndWait(work);
}

void SerialQueue::after(std::int64_t nanoseconds, Work work) {
    start();
    work_->postAfter(nanoseconds, std::move(work));
}

}  // namespace dispatch
