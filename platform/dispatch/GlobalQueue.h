#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/WorkList.h"

namespace dispatch {

// The global concurrent pool: work items start in posting order on background threads and may
// run at the same time. Like the platform's pool it grows a thread when every thread is busy,
// so work that waits for other pool work does not starve it.
class GlobalQueue final : public Queue {
public:
    static GlobalQueue& shared();

    void async(Work work) override;
    void sync(const Work& work) override;
    void after(std::int64_t nanoseconds, Work work) override;
    const std::string& label() const override;

private:
    GlobalQueue();
    void serve();
    void addThread();  // up to kMaxThreads

    static constexpr std::size_t kMaxThreads = 64;

    WorkList work_;
    std::mutex threadsMutex_;
    std::vector<std::thread> threads_;  // detached; kept for their count
};

inline GlobalQueue& global() { return GlobalQueue::shared(); }

}  // namespace dispatch
