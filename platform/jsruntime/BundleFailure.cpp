/*
 * Holds one process-wide failure line behind a mutex: the first record wins, and later ones are
 * dropped until reset empties the slot.
 */
#include "platform/jsruntime/BundleFailure.h"

#include <mutex>

namespace jsruntime {
namespace {

std::mutex mutex;
std::optional<std::string> failure;

}  // namespace

void BundleFailure::record(const std::string& line) {
    std::lock_guard lock(mutex);
    if (!failure) failure = line;
}

std::optional<std::string> BundleFailure::first() {
    std::lock_guard lock(mutex);
    return failure;
}

void BundleFailure::reset() {
    std::lock_guard lock(mutex);
    failure.reset();
}

}  // namespace jsruntime
