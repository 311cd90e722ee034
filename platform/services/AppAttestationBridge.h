#pragma once

#include <string>

namespace services {

// The mobile back-end services' app-attestation bridge: its shared instance exists once obtained.
// A stand-in: each request is noted in ServiceJournal and nothing else happens. Any thread.
class AppAttestationBridge {
public:
    static void sharedInstance();
};

}  // namespace services
