/*
 * Turns each timer change into one of two actions, chosen by whether the device lists a running
 * activity. An empty list leads to a request on the caller's thread, whose failure ends as a
 * printed line; otherwise a pool task updates what is listed. Stopping likewise leaves its work to
 * a pool task, so both calls can return before the device has changed.
 */
#include "app/liveactivity/LiveTimer.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/activitykit/Activity.h"
#include "platform/activitykit/SystemVersion.h"
#include "platform/dispatch/GlobalQueue.h"
#include "platform/foundation/StandardStreams.h"
#include "shared/LiveTimerWidgetAttributes.h"

namespace corvela {
namespace {

using LiveActivity = activitykit::Activity<LiveTimerWidgetAttributes>;
using ContentState = LiveTimerWidgetAttributes::ContentState;

bool liveActivitiesAvailable() { return activitykit::SystemVersion::isAtLeast(16, 1, 0); }

void writeLine(const std::string& line) {
    foundation::StandardStreams::writeLine(foundation::StandardStreams::Stream::output, line);
}

}  // namespace

void LiveTimer::updateWidget(double timerStart, double breakStart, double breakLength) {
    if (!liveActivitiesAvailable()) {
        writeLine("Dynamic Island and live activities not supported");
        return;
    }
    const ContentState state(timerStart, breakStart, breakLength);
    if (LiveActivity::activities().empty()) {
        try {
            // The handle is dropped: the activity lives on in the device's list.
            LiveActivity::request(LiveTimerWidgetAttributes{"Timer"}, state, std::nullopt);
        } catch (const activitykit::ActivityError& e) {
            writeLine("Failed to start activity: " + e.error()->localizedDescription());
        }
        // The new activity already carries the state, so no update follows; after a failed
        // request, the next call that finds the list empty tries again.
        return;
    }
    // The task holds the numbers, not the controller, and reads the list afresh when it runs.
    dispatch::global().async([state] {
        // Waiting here keeps one update in flight per task.
        for (const auto& activity : LiveActivity::activities()) activity.update(state).wait();
    });
}

void LiveTimer::stopWidget() {
    if (!liveActivitiesAvailable()) return;
    dispatch::global().async([] {
        for (const auto& activity : LiveActivity::activities())
            activity.end(std::nullopt, activitykit::DismissalPolicy::immediate).wait();
    });
}

}  // namespace corvela
