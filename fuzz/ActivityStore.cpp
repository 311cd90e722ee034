// The fuzzer's bytes are the device's Live Activity store at launch. They must never crash, hang
// or abort: the store is read (or kept aside), the app's list and every record's state decode or
// leave the store, and ending every activity empties it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/Scratch.h"
#include "platform/activitykit/Activity.h"
#include "platform/foundation/StateFolder.h"
#include "platform/foundation/SystemLog.h"
#include "shared/LiveTimerWidgetAttributes.h"

using Timer = activitykit::Activity<corvela::LiveTimerWidgetAttributes>;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder =
        scratch() / ("fuzz-activities-" + std::to_string(::getpid()));
    static const bool once = [] {
        foundation::SystemLog::setStandardErrorEnabled(false);
        foundation::StateFolder::set(folder.string());
        return true;
    }();
    (void)once;
    auto& store = activitykit::ActivityStore::shared();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "activities");
    std::ofstream(folder / "activities" / "activities.json", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    store.reload();  // the next launch reads the file

    const auto activities = Timer::activities();
    if (store.records(activitykit::activityTypeName<corvela::LiveTimerWidgetAttributes>()).size() != activities.size())
        std::abort();  // the app and the display must see the same records
    for (const auto& activity : activities) (void)activity.contentState();
    for (const auto& activity : activities) activity.end(std::nullopt, activitykit::DismissalPolicy::immediate).wait();
    if (!Timer::activities().empty()) std::abort();
    store.reload();
    return 0;
}
