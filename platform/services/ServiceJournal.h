#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace services {

// What the app asked of the outside services, in order. The stand-ins do no work of their own:
// they only note each request here, so that tests can check which service was asked what, in
// which order. Kept in memory only and never printed: some arguments are secrets (API keys and
// tokens from the configuration). Safe from any thread.
class ServiceJournal {
public:
    struct Request {
        std::string service;    // "maps", "backend", …
        std::string operation;  // "provideAPIKey", …
        foundation::List arguments;
    };

    static void record(std::string service, std::string operation, foundation::List arguments = {});
    static std::vector<Request> requests();
    // "service.operation" of each request, in order.
    static std::vector<std::string> names();
    static void clear();
};

}  // namespace services
