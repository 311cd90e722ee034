#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/jsruntime/RCTBridgeModule.h"

namespace jsruntime {

// The runtime's list of native module classes, by class name. Module classes register
// themselves when the program loads (ModuleRegistrar, the class-level `load`), before main runs;
// the runtime makes instances from it. Safe from any thread.
class ModuleRegistry {
public:
    // Makes a new instance (the class's `init`).
    using Factory = std::function<std::shared_ptr<RCTBridgeModule>()>;

    // A second registration under the same class name replaces the first.
    static void registerModuleClass(const std::string& className, Factory factory);
    static bool isRegistered(const std::string& className);
    // A new instance of the class, or none when no class of that name is registered.
    static std::shared_ptr<RCTBridgeModule> makeInstance(const std::string& className);
    static std::vector<std::string> classNames();
};

// Registers a module class when the program loads: define one as a namespace-scope object in
// the class's own source file. A library holding such objects must be linked whole (an object
// library), or the linker drops the registration with the file nobody references.
struct ModuleRegistrar {
    ModuleRegistrar(const std::string& className, ModuleRegistry::Factory factory) {
        ModuleRegistry::registerModuleClass(className, std::move(factory));
    }
};

}  // namespace jsruntime
