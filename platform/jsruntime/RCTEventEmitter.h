#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/jsruntime/RCTBridgeModule.h"

namespace jsruntime {

// Base of native modules that send events to the script. It counts the script's listeners (the
// script's NativeEventEmitter calls addListener once per subscription and removeListeners(1)
// per removal) and passes an event to the script's listeners of that name only while the count
// is above zero; otherwise the event is dropped, not kept.
//
// Threads: addListener and removeListeners come from the module queue, events may be sent from
// any thread; the count is atomic. Delivery to the script is posted to the JavaScript thread.
class RCTEventEmitter : public virtual RCTBridgeModule {
public:
    // Hands one event to the script; set by the runtime when it sets the module up.
    using EventSink = std::function<void(const std::string& eventName, const foundation::Value& body)>;

    // The event names the module sends.
    virtual std::vector<std::string> supportedEvents() const = 0;

    // One more listener.
    virtual void addListener(const std::string& eventName);
    // `count` fewer listeners, never below zero; a count that is not positive changes nothing.
    virtual void removeListeners(double count);

    // Passes `body` to the script's listeners of `eventName` while the count is above zero and
    // the runtime has set the module up; otherwise drops it.
    void sendEventWithName(const std::string& eventName, const foundation::Value& body);

    std::int64_t listenerCount() const { return listenerCount_.load(); }

    // The runtime's hook; called once, before the module receives any call.
    void setEventSink(EventSink sink) { sink_ = std::move(sink); }

private:
    std::atomic<std::int64_t> listenerCount_{0};
    EventSink sink_;
};

}  // namespace jsruntime
