/*
 * Parses dotted version text and keeps one process-wide version behind a mutex. setCurrent
 * replaces it and current copies it out under the same lock, so a reader never sees a half-written
 * version; isAtLeast compares such a copy.
 */
#include "platform/activitykit/SystemVersion.h"

#include <charconv>
#include <mutex>

namespace activitykit {
namespace {

constexpr SystemVersion kDefault{17, 0, 0};

std::mutex mutex;
SystemVersion running = kDefault;

}  // namespace

std::optional<SystemVersion> SystemVersion::parse(std::string_view text) {
    int parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t start = 0;
    while (true) {
        if (count == 3) return std::nullopt;
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.size() - start : dot - start);
        // from_chars alone would accept a leading '-'; only digits make a version part.
        if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[count]);
        // Digits alone can still overflow int: "99999999999" sets ec to an error and gives no
        // version.
        if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
        ++count;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return SystemVersion{parts[0], parts[1], parts[2]};
}

std::string SystemVersion::description() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor);
    if (patch != 0) text += "." + std::to_string(patch);
    return text;
}

SystemVersion SystemVersion::current() {
    std::lock_guard lock(mutex);
    return running;
}

void SystemVersion::setCurrent(SystemVersion version) {
    std::lock_guard lock(mutex);
    running = version;
}

bool SystemVersion::isAtLeast(int major, int minor, int patch) {
    // Members compare in declaration order, so 17.0.0 passes for 16.1.0 although its minor is
    // lower.
    return current() >= SystemVersion{major, minor, patch};
}

}  // namespace activitykit
