#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace foundation {

// The simulated device's state folder: where the device keeps what outlives a run of the app
// (the app container with its user defaults, the location service's monitored regions and
// authorisation, the Live Activity store). Set once by the device before the app starts; with
// none set, every service keeps its state in memory only, which is what unit tests want.
class StateFolder {
public:
    static void set(std::optional<std::string> folder);
    static std::optional<std::string> get();

    // `relative` inside the folder, or none when the device keeps no folder.
    static std::optional<std::string> pathFor(const std::string& relative);

    // Changes with every set(): a store that remembers it knows, without building a path, that
    // the folder it read from is still the device's.
    static std::uint64_t generation();
};

}  // namespace foundation
