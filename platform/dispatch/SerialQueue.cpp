#include "platform/dispatch/SerialQueue.h"

#include <stdexcept>

namespace dispatch {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    thread_ = std::thread([work = work_] { work->run(true); });
}

SerialQueue::~SerialQueue() {
    work_->close();
    if (isCurrent()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void SerialQueue::async(Work work) { work_->post(std::move(work)); }

void SerialQueue::sync(const Work& work) {
    if (isCurrent()) throw std::logic_error("SerialQueue::sync from its own queue would deadlock: " + label_);
    asyncAndWait(work);
}

void SerialQueue::after(std::int64_t nanoseconds, Work work) { work_->postAfter(nanoseconds, std::move(work)); }

}  // namespace dispatch
