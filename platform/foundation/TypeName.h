#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace foundation {

// A type's own name without its namespaces ("LiveTimerWidgetAttributes"), as the platform's
// runtime names a type to code that shares only its definition. A template's arguments keep
// theirs. Header-only, so that libraries that link nothing of foundation can use it.
inline std::string unqualifiedTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    const std::size_t open = name.find('<');
    const std::size_t colons = name.rfind("::", open == std::string::npos ? std::string::npos : open);
    if (colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

}  // namespace foundation
