#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace foundation {

// The platform's error object: a domain, an integer code and a record of user information.
// Immutable; shared by whoever receives it.
class Error : public Object {
public:
    // The user-information key whose text, when present, is the error's description.
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";

    Error(std::string domain, std::int64_t code, Record userInfo = {});

    static std::shared_ptr<Error> make(std::string domain, std::int64_t code, Record userInfo = {}) {
        return std::make_shared<Error>(std::move(domain), code, std::move(userInfo));
    }
    // An error that carries only a description, in the domain of the service that raised it.
    static std::shared_ptr<Error> withDescription(std::string domain, std::int64_t code, std::string description);

    const std::string& domain() const { return domain_; }
    std::int64_t code() const { return code_; }
    const Record& userInfo() const { return userInfo_; }

    // The user information's description when it holds one as text; else the platform's generic
    // text, which names the domain and the code:
    // "The operation couldn’t be completed. (Corvela.GeofenceError error 0.)"
    std::string localizedDescription() const;

    std::string className() const override { return "NSError"; }
    std::string description() const override;

private:
    std::string domain_;
    std::int64_t code_;
    Record userInfo_;
};

}  // namespace foundation
