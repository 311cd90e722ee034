#include "platform/dispatch/Queue.h"

#include <future>

namespace dispatch {

void Queue::asyncAndWait(const Work& work) {
    std::promise<void> done;
    async([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

}  // namespace dispatch
