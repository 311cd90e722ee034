/*
 * Counts the script's listeners in an atomic and lets an event through to the sink only while that
 * count is positive.
 */
#include "platform/jsruntime/RCTEventEmitter.h"

#include <cmath>

namespace jsruntime {

void RCTEventEmitter::addListener(const std::string&) { ++listenerCount_; }

void RCTEventEmitter::removeListeners(double count) {
    // Written as a negation so that NaN returns here too.
    if (!(count > 0)) return;
    // Saturating: a count beyond any possible number of listeners empties the count.
    const std::int64_t fewer = count >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(count);
    std::int64_t current = listenerCount_.load();
    // A failed exchange reloads current, so the subtraction starts again from the newest count; 2
    // less 5 gives 0.
    while (!listenerCount_.compare_exchange_weak(current, current > fewer ? current - fewer : 0)) {
    }
}

void RCTEventEmitter::sendEventWithName(const std::string& eventName, const foundation::Value& body) {
    if (listenerCount_.load() <= 0 || !sink_) return;
    sink_(eventName, body);
}

}  // namespace jsruntime
