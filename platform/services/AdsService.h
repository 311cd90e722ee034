#pragma once

#include <string>

namespace services {

// The mobile ads service: started at launch (with no completion handler), its ad audio muted.
// A stand-in: each request is noted in ServiceJournal and nothing else happens. Any thread.
class AdsService {
public:
    static void start();
    static void setApplicationMuted(bool muted);
};

}  // namespace services
