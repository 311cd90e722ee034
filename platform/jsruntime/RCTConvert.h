#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/jsruntime/RCTManagedPointer.h"

namespace jsruntime {

// The runtime's conversion class: named converters that turn a script object, once converted to
// a record, into a typed record for a native method. Bindings register theirs at load time
// (ConverterRegistrar); the runtime looks them up by selector name for the arguments that a
// host object's conversion table names. Safe from any thread.
class RCTConvert {
public:
    using RecordConverter = std::function<std::shared_ptr<RCTManagedPointer>(const foundation::Value& record)>;

    static void registerConverter(const std::string& selector, RecordConverter converter);
    // The managed record for `record`, or none when no converter has that selector name.
    static std::shared_ptr<RCTManagedPointer> convert(const std::string& selector, const foundation::Value& record);
};

// Registers a converter when the program loads: define one as a namespace-scope object.
struct ConverterRegistrar {
    ConverterRegistrar(const std::string& selector, RCTConvert::RecordConverter converter) {
        RCTConvert::registerConverter(selector, std::move(converter));
    }
};

}  // namespace jsruntime
