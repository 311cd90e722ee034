#pragma once

#include <map>
#include <string>

namespace jsruntime {

// Tells the runtime which native module class stands behind each script module name. The
// runtime consults it once, when it starts: it then makes one instance of each listed class
// (the class's init) and keeps only the class, as the platform's module set-up does.
class DependencyProvider {
public:
    virtual ~DependencyProvider();
    // Script module name -> module class name (as registered with ModuleRegistry).
    virtual std::map<std::string, std::string> moduleProvider() const = 0;
};

}  // namespace jsruntime
