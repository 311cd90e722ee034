/*
 * Keeps one optional path for the whole process behind a mutex, with a counter that is read
 * without taking it. A set stores the path before it raises the counter, so a reader that sees the
 * new count also gets that path, or a later one, from get().
 */
#include "platform/foundation/StateFolder.h"

#include <atomic>
#include <mutex>

namespace foundation {
namespace {

std::mutex mutex;
std::atomic<std::uint64_t> generations{0};
std::optional<std::string>& folder() {
    static std::optional<std::string> value;
    return value;
}

}  // namespace

void StateFolder::set(std::optional<std::string> f) {
    std::lock_guard lock(mutex);
    folder() = std::move(f);
    generations.fetch_add(1, std::memory_order_release);
}

std::uint64_t StateFolder::generation() { return generations.load(std::memory_order_acquire); }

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
