/*
 * Keeps one table, shared by the whole program, from selector name to record converter; registrars
 * fill it and each conversion looks its selector up there.
 */
#include "platform/jsruntime/RCTConvert.h"

#include "platform/foundation/NameRegistry.h"

namespace jsruntime {
namespace {

foundation::NameRegistry<RCTConvert::RecordConverter>& converters() {
    // Made on first use, so registrars in different source files may run in whatever order, and
    // never deleted.
    static auto* c = new foundation::NameRegistry<RCTConvert::RecordConverter>;
    return *c;
}

}  // namespace

void RCTConvert::registerConverter(const std::string& selector, RecordConverter converter) {
    converters().add(selector, std::move(converter));
}

std::shared_ptr<RCTManagedPointer> RCTConvert::convert(const std::string& selector, const foundation::Value& record) {
    const auto converter = converters().find(selector);
    return converter ? (*converter)(record) : nullptr;
}

}  // namespace jsruntime
