#pragma once

#include <stdexcept>
#include <string>

namespace foundation {

// What the platform raises when an operation is sent to an object that does not answer it
// (reading a key of a number, say). Callers that guard such operations catch it and read `reason`.
class PlatformException : public std::runtime_error {
public:
    PlatformException(std::string name, std::string reason)
        : std::runtime_error(reason), name_(std::move(name)), reason_(std::move(reason)) {}

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

    // "-[list doubleValue]: unrecognized selector sent to instance", as the platform words it.
    static PlatformException unrecognizedSelector(const std::string& kind, const std::string& selector) {
        return {"NSInvalidArgumentException",
                "-[" + kind + " " + selector + "]: unrecognized selector sent to instance"};
    }

private:
    std::string name_;
    std::string reason_;
};

}  // namespace foundation
