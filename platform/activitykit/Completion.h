#pragma once

#include <functional>
#include <memory>

namespace activitykit {

struct CompletionState;

// The end of an asynchronous activity operation (an update or an end): the call returns at once,
// and the change reaches the device's store later, on the store's own thread. Copies share one
// completion; safe to use from any thread.
class Completion {
public:
    // Blocks until the change has reached the store. Throws std::logic_error on the store's own
    // thread, where it would wait for itself.
    void wait() const;
    bool isDone() const;

    // For an operation with nothing to deliver.
    static Completion done();

    // The store's end of a completion: it finishes what its completions wait for.
    class Source {
    public:
        // `onWait` runs on the waiting thread each time wait() is entered, before it blocks.
        explicit Source(std::function<void()> onWait);
        Completion completion() const;
        void finish() const;

    private:
        std::shared_ptr<CompletionState> state_;
    };

private:
    explicit Completion(std::shared_ptr<CompletionState> state) : state_(std::move(state)) {}
    std::shared_ptr<CompletionState> state_;
};

}  // namespace activitykit
