/*
 * Routes opened URLs and web-browsing activities to the running script thread, which is held
 * weakly so that registering it does not keep it alive. Both entry points reduce their input to an
 * absolute string and post it, so true means posted, whatever the script then does with it.
 */
#include "platform/jsruntime/LinkingManager.h"

#include <mutex>

#include "platform/jsruntime/Runtime.h"
#include "platform/jsruntime/ScriptThread.h"

namespace jsruntime {
namespace {

std::mutex runningMutex;
std::weak_ptr<ScriptThread> running;  // guarded by runningMutex

bool handToScript(const std::string& url) {
    std::shared_ptr<ScriptThread> thread;
    {
        std::lock_guard lock(runningMutex);
        // The strong reference keeps the thread object alive through the post, which is made after
        // the lock is released.
        thread = running.lock();
    }
    if (!thread) return false;
    thread->post([url](Runtime& runtime) { runtime.emitURL(url); });
    return true;
}

}  // namespace

bool LinkingManager::openURL(const std::shared_ptr<uikit::UIApplication>&,
                             const std::shared_ptr<const foundation::URL>& url, const foundation::Record&) {
    return url && handToScript(url->absoluteString());
}

bool LinkingManager::continueUserActivity(const std::shared_ptr<uikit::UIApplication>&,
                                          const std::shared_ptr<const foundation::UserActivity>& activity,
                                          std::function<void(std::optional<foundation::List>)>) {
    if (!activity || activity->activityType() != foundation::UserActivity::kBrowsingWeb || !activity->webpageURL())
        return false;
    return handToScript(activity->webpageURL()->absoluteString());
}

void LinkingManager::setRunningRuntime(const std::shared_ptr<ScriptThread>& thread) {
    std::lock_guard lock(runningMutex);
    running = thread;
}

void LinkingManager::clearRunningRuntime(const ScriptThread* thread) {
    std::lock_guard lock(runningMutex);
    // An expired entry compares as null and is left in place; handToScript already treats it as
    // none running.
    if (running.lock().get() == thread) running.reset();
}

}  // namespace jsruntime
