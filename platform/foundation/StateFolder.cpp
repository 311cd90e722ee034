#include "platform/foundation/StateFolder.h"

#include <mutex>

namespace foundation {
namespace {

std::mutex mutex;
std::optional<std::string>& folder() {
    static std::optional<std::string> value;
    return value;
}

}  // namespace

void StateFolder::set(std::optional<std::string> f) {
    std::lock_guard lock(mutex);
    folder() = std::move(f);
}

std::optional<std::string> StateFolder::get() {
    std::lock_guard lock(mutex);
    return folder();
}

std::optional<std::string> StateFolder::pathFor(const std::string& relative) {
    auto base = get();
    if (!base) return std::nullopt;
    return *base + "/" + relative;
}

}  // namespace foundation
