/*
 * Builds errors and their texts, where the description found in the user information comes before
 * a generic sentence made of domain and code.
 */
#include "platform/foundation/Error.h"

namespace foundation {

Error::Error(std::string domain, std::int64_t code, Record userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

std::shared_ptr<Error> Error::withDescription(std::string domain, std::int64_t code, std::string description) {
    return make(std::move(domain), code, Record{{kLocalizedDescriptionKey, Value(std::move(description))}});
}

std::string Error::localizedDescription() const {
    const auto it = userInfo_.find(kLocalizedDescriptionKey);
    // A value under the key that is not text is passed over, and the generic sentence below is
    // used.
    if (it != userInfo_.end() && it->second.isText()) return it->second.text();
    return "The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

std::string Error::description() const {
    // Quotes localizedDescription(), so it follows the same choice.
    return "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + localizedDescription() + "\"";
}

}  // namespace foundation
