#include "platform/activitykit/ActivityAttributes.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace activitykit {

std::string unqualifiedTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // Only the namespaces before the type's own name go; a template's arguments keep theirs.
    const std::size_t open = name.find('<');
    const std::size_t colons = name.rfind("::", open == std::string::npos ? std::string::npos : open);
    if (colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

}  // namespace activitykit
