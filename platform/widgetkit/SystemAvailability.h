#pragma once

namespace widgetkit {

// The running system's version check, as an extension asks it through the widget framework.
// An extension links nothing of the device but this library, so the device installs its own
// check here (ExtensionHost does, with activitykit::SystemVersion::isAtLeast); every call asks it
// afresh, so a version changed between evaluations is seen at once. With no check installed the
// answer is false: an unknown system is treated as one without Live Activities.
// Safe from any thread.
using SystemVersionCheck = bool (*)(int major, int minor, int patch);

void setSystemVersionCheck(SystemVersionCheck check);
bool isSystemVersionAtLeast(int major, int minor, int patch);

}  // namespace widgetkit
