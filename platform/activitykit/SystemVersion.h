#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace activitykit {

// The operating-system version of the simulated device, and the availability check that guards
// every use of a Live Activity interface (Live Activities exist from 16.1.0 on). The device sets
// the version once before the app starts (its `--ios` option); tests set it per case. Reading
// and setting are safe from any thread.
struct SystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    // "15.6", "16.0", "17.4.1": one to three dot-separated decimal numbers, missing parts 0.
    // Anything else (empty parts, signs, spaces, letters, a fourth part) gives none.
    static std::optional<SystemVersion> parse(std::string_view text);
    std::string description() const;  // "17.4.1"; "17.0" when the patch is 0

    friend auto operator<=>(const SystemVersion&, const SystemVersion&) = default;

    // The running system's version; 17.0 until the device says otherwise.
    static SystemVersion current();
    static void setCurrent(SystemVersion version);
    // Made on every call, so a version changed between calls is seen at once.
    static bool isAtLeast(int major, int minor, int patch);
};

}  // namespace activitykit
