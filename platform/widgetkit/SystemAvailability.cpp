/*
 * Holds the device's version check in one atomic pointer, loaded once per query so null test and
 * call see the same value.
 */
#include "platform/widgetkit/SystemAvailability.h"

#include <atomic>

namespace widgetkit {
namespace {

std::atomic<SystemVersionCheck> installed{nullptr};

}  // namespace

void setSystemVersionCheck(SystemVersionCheck check) { installed.store(check); }

bool isSystemVersionAtLeast(int major, int minor, int patch) {
    const SystemVersionCheck check = installed.load();
    return check != nullptr && check(major, minor, patch);
}

}  // namespace widgetkit
