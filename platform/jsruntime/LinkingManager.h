#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UIApplication.h"

namespace jsruntime {

class ScriptThread;

// The runtime's link handler: hands opened URLs and continued web-browsing activities to the
// script's Linking 'url' listeners, as {url: <absolute string>}. Main thread. Links go to the
// runtime that is running (the one started last and not yet shut down); with none running they
// are not taken.
class LinkingManager {
public:
    // True when the URL was handed to the script.
    static bool openURL(const std::shared_ptr<uikit::UIApplication>& application,
                        const std::shared_ptr<const foundation::URL>& url, const foundation::Record& options);
    // True for a web-browsing activity with a web-page URL, handed to the script; else false.
    // The restoration handler is not called: the script restores nothing through it.
    static bool continueUserActivity(const std::shared_ptr<uikit::UIApplication>& application,
                                     const std::shared_ptr<const foundation::UserActivity>& activity,
                                     std::function<void(std::optional<foundation::List>)> restorationHandler);

    // The factory's hooks: the runtime that receives links from now on; clearing names the one
    // that stops, so that a later runtime's registration is kept.
    static void setRunningRuntime(const std::shared_ptr<ScriptThread>& thread);
    static void clearRunningRuntime(const ScriptThread* thread);
};

}  // namespace jsruntime
