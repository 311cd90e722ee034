#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace jsruntime {

// Settles a script promise with one value (none gives the script null). Safe from any thread:
// the settlement is posted to the JavaScript thread. Only the first settlement of a promise,
// through either block, counts; later ones are ignored.
using RCTPromiseResolveBlock = std::function<void(const foundation::Value& result)>;
// Rejects a script promise: the script receives an Error whose message is `message` and whose
// `code` is `code`; with an error object it also has `domain`, `nativeCode` and `userInfo`.
using RCTPromiseRejectBlock = std::function<void(const std::string& code, const std::string& message,
                                                 const std::shared_ptr<const foundation::Error>& error)>;
// Calls a script function with the list's elements as its arguments. Safe from any thread; a
// callback runs at most once, later calls are ignored.
using RCTResponseSenderBlock = std::function<void(const foundation::List& arguments)>;

// What every native module class is: the runtime makes instances of it by class name
// (ModuleRegistry) and knows it to the script by its module name.
class RCTBridgeModule {
public:
    virtual ~RCTBridgeModule() = default;
    // The name under which the script finds the module in NativeModules.
    virtual std::string moduleName() const = 0;
};

}  // namespace jsruntime
