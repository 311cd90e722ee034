#include "platform/jsruntime/RCTConvert.h"

#include <map>
#include <mutex>

namespace jsruntime {
namespace {

struct Converters {
    std::mutex mutex;
    std::map<std::string, RCTConvert::RecordConverter> bySelector;
};

// Function-local, so that registrars in other files may run before anything here is set up.
Converters& converters() {
    static auto* c = new Converters;
    return *c;
}

}  // namespace

void RCTConvert::registerConverter(const std::string& selector, RecordConverter converter) {
    auto& c = converters();
    std::lock_guard lock(c.mutex);
    c.bySelector[selector] = std::move(converter);
}

std::shared_ptr<RCTManagedPointer> RCTConvert::convert(const std::string& selector, const foundation::Value& record) {
    RecordConverter converter;
    {
        auto& c = converters();
        std::lock_guard lock(c.mutex);
        auto it = c.bySelector.find(selector);
        if (it == c.bySelector.end()) return nullptr;
        converter = it->second;
    }
    return converter(record);
}

}  // namespace jsruntime
