/*
 * Keeps module factories by class name in one process-wide registry that registration and lookup
 * share.
 */
#include "platform/jsruntime/ModuleRegistry.h"

#include "platform/foundation/NameRegistry.h"

namespace jsruntime {
namespace {

foundation::NameRegistry<ModuleRegistry::Factory>& registry() {
    // Built on first use, so registrars in other source files may run before this file's statics,
    // and never destroyed, so static destructors can still reach it.
    static auto* r = new foundation::NameRegistry<ModuleRegistry::Factory>;
    return *r;
}

}  // namespace

void ModuleRegistry::registerModuleClass(const std::string& className, Factory factory) {
    registry().add(className, std::move(factory));
}

bool ModuleRegistry::isRegistered(const std::string& className) { return registry().find(className).has_value(); }

std::shared_ptr<RCTBridgeModule> ModuleRegistry::makeInstance(const std::string& className) {
    const auto factory = registry().find(className);
    return factory ? (*factory)() : nullptr;
}

std::vector<std::string> ModuleRegistry::classNames() { return registry().names(); }

}  // namespace jsruntime
