// The fuzzer's bytes are the location service's state file at launch. Reading them must never
// crash or hang: they read, or they are refused with a reason. What reads is written back, and
// that text reads to the same state (the same bytes again).
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/corelocation/LocationStateFile.h"

using corelocation::LocationStateFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LocationStateFile state;
    try {
        state = LocationStateFile::decode(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;  // refused: the service keeps the file aside
    }
    const std::string written = LocationStateFile::encode(state.authorization, state.regions);
    LocationStateFile again;
    try {
        again = LocationStateFile::decode(written);
    } catch (const std::exception&) {
        std::abort();  // what the service writes must read
    }
    if (LocationStateFile::encode(again.authorization, again.regions) != written) std::abort();
    return 0;
}
