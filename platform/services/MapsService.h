#pragma once

#include <string>

namespace services {

// The maps service client: takes its API key at launch.
// A stand-in: each request is noted in ServiceJournal and nothing else happens. Any thread.
class MapsService {
public:
    static void provideAPIKey(const std::string& key);
};

}  // namespace services
