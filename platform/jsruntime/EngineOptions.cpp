#include "platform/jsruntime/EngineOptions.h"

#include <jsc/jsc.h>

#include <mutex>

namespace jsruntime {

void configureEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Options take effect only before the engine's first context; an engine that does not know
        // one of them keeps its default, which changes how much memory it takes, not what it does.
        jsc_options_set_boolean("useDFGJIT", FALSE);
        jsc_options_set_double("maxEdenSizeForRateLimitingMultiplier", 1.0);
    });
}

}  // namespace jsruntime
