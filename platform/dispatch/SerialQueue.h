#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/WorkList.h"

namespace dispatch {

// A serial queue: work items run one at a time, in the order they were posted (timed items at
// their deadline), on a thread of the queue's own, which starts with the first work posted: a
// queue that never gets any never has one. Safe to post to from any thread.
class SerialQueue final : public Queue {
public:
    explicit SerialQueue(std::string label);
    // Runs what is already due, then joins the thread. May run inside one of the queue's own
    // work items (when that item drops the last reference to the queue's owner): the thread
    // then finishes that item and the due ones on its own and ends.
    ~SerialQueue() override;

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Work work) override;
    void sync(const Work& work) override;
    void after(std::int64_t nanoseconds, Work work) override;
    const std::string& label() const override { return label_; }

    // True on the queue's own thread, that is inside a work item of this queue.
    bool isCurrent() const { return std::this_thread::get_id() == threadId_.load(std::memory_order_acquire); }
    // True once work has been posted: the queue's thread runs from then on.
    bool started() const { return threadId_.load(std::memory_order_acquire) != std::thread::id(); }

private:
    void start();

    const std::string label_;
    // Shared with the thread, which may outlive the queue when destroyed from its own work.
    const std::shared_ptr<WorkList> work_ = std::make_shared<WorkList>();
    std::once_flag starting_;
    std::thread thread_;                       // made by start(), once
    std::atomic<std::thread::id> threadId_{};  // thread_'s, stored by start() before any work runs
};

}  // namespace dispatch
