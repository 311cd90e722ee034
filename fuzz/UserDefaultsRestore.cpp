// The fuzzer's bytes are the app's user-defaults file at launch. They must never crash, hang or
// abort the app: the file is read (or kept aside), the geofence manager restores its region
// table from it through its real restore, and whatever was read is written back and reads the
// same again.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/geofence/LocationManager.h"
#include "fuzz/Scratch.h"
#include "platform/corelocation/LocationService.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WriteBehind.h"

namespace {

struct Device {
    std::filesystem::path folder = scratch() / ("fuzz-defaults-" + std::to_string(::getpid()));
    std::string path = (folder / "Preferences.plist").string();
    std::shared_ptr<corvela::LocationManager> manager;

    Device() {
        foundation::SystemLog::setStandardErrorEnabled(false);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        corelocation::LocationService::setAuthorizationStatus(corelocation::CLAuthorizationStatus::authorizedAlways);
        dispatch::main().drain();
        manager = corvela::LocationManager::create();
        dispatch::main().drain();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Device device;
    std::filesystem::remove_all(device.folder);
    std::filesystem::create_directories(device.folder);
    std::ofstream(device.path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    foundation::UserDefaults::setStandardPath(device.path);  // a launch: the file is read or kept aside
    corelocation::LocationService::reset();
    corelocation::LocationService::setAuthorizationStatus(corelocation::CLAuthorizationStatus::authorizedAlways);
    device.manager->initialize();  // on the main thread: the restore runs within the call
    dispatch::main().drain();
    (void)device.manager->getGeofences();

    // What was read is written back and reads the same (compared as bytes: NaN is never equal).
    const auto defaults = foundation::UserDefaults::standardUserDefaults();
    if (const auto table = defaults->objectForKey(corvela::LocationManager::savedGeofencesKey)) {
        const std::string bytes = foundation::PropertyList::encode(*table);
        if (foundation::PropertyList::encode(foundation::PropertyList::decode(bytes)) != bytes) std::abort();
    }
    device.manager->removeGeofence("fuzz");  // a save of the whole table
    dispatch::main().drain();
    // The save is written behind: it lands now, not while the next input clears the folder.
    foundation::WriteBehind::flushAll();
    return 0;
}
