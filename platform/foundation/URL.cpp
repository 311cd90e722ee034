#include "platform/foundation/URL.h"

namespace foundation {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSchemeChar(char c) { return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

}  // namespace

std::shared_ptr<URL> URL::fromString(const std::string& text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return nullptr;
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !isAlpha(text[0])) return nullptr;
    for (std::size_t i = 1; i < colon; ++i)
        if (!isSchemeChar(text[i])) return nullptr;

    std::shared_ptr<URL> url(new URL);
    url->text_ = text;
    url->scheme_ = text.substr(0, colon);
    std::string rest = text.substr(colon + 1);
    // The fragment goes first, because a "?" after the "#" belongs to the fragment and must not
    // start a query.
    if (const std::size_t hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
    if (const std::size_t q = rest.find('?'); q != std::string::npos) {
        url->query_ = rest.substr(q + 1);
        rest.erase(q);
    }
    if (rest.rfind("//", 0) == 0) {
        const std::size_t slash = rest.find('/', 2);
        std::string authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        // User information is dropped before the port is looked for, since "u:p@h" has a colon
        // that is no port separator.
        if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
        if (const std::size_t port = authority.rfind(':');
            port != std::string::npos && authority.find(']') == std::string::npos)
            authority.erase(port);
        url->host_ = authority;
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    url->path_ = rest;
    return url;
}

}  // namespace foundation
