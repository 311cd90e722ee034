/*
 * Turns one start request into a running script: the delegate names the bundle, the calling thread
 * reads it, and a new script thread gets a closure that builds the Runtime and then a second one
 * that runs the bundle. A non-null thread_ is the mark of a started factory; it is set only after
 * the source has been read, and the calls that need the runtime do nothing or return null without
 * it. Everything done to the Runtime here is posted to that thread as a closure. LinkingManager
 * learns of the thread at the end of the start and forgets it at the beginning of the shutdown.
 */
#include "platform/jsruntime/ReactNativeFactory.h"

#include <mutex>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/URL.h"
#include "platform/jsruntime/BundleFailure.h"
#include "platform/jsruntime/LinkingManager.h"
#include "platform/jsruntime/Runtime.h"
#include "platform/jsruntime/ScriptThread.h"
#include "platform/uikit/LaunchOptions.h"
#include "platform/services/Configuration.h"

namespace jsruntime {
namespace {

using foundation::Record;
using foundation::Value;

// A URL object under the URL key wins. If that entry is missing or holds something else, the user
// activity is tried, and an activity without a web page gives none.
std::optional<std::string> launchURL(const std::optional<Record>& launchOptions) {
    if (!launchOptions) return std::nullopt;
    if (auto it = launchOptions->find(uikit::UIApplicationLaunchOptionsURLKey); it != launchOptions->end())
        if (auto url = it->second.objectAs<foundation::URL>()) return url->absoluteString();
    auto it = launchOptions->find(uikit::UIApplicationLaunchOptionsUserActivityDictionaryKey);
    if (it == launchOptions->end() || !it->second.isRecord()) return std::nullopt;
    // The record holds the activity under a key of its own, beside the activity's type.
    for (const auto& entry : it->second.asRecord())
        if (auto activity = entry.second.objectAs<foundation::UserActivity>())
            return activity->webpageURL() ? std::optional(activity->webpageURL()->absoluteString()) : std::nullopt;
    return std::nullopt;
}

void fail(const std::string& line) {
    foundation::SystemLog::write(line);
    BundleFailure::record(line);
}

}  // namespace

ReactNativeFactory::ReactNativeFactory(std::shared_ptr<DefaultFactoryDelegate> delegate)
    : delegate_(std::move(delegate)), configuration_(services::Configuration::all()) {}

ReactNativeFactory::~ReactNativeFactory() { shutdown(); }

void ReactNativeFactory::setConfiguration(Record config) { configuration_ = std::move(config); }

void ReactNativeFactory::setConsoleObserver(ConsoleObserver observer) { consoleObserver_ = std::move(observer); }

void ReactNativeFactory::startReactNativeWithModuleName(const std::string& moduleName,
                                                        std::shared_ptr<uikit::UIWindow> window,
                                                        std::optional<Record> initialProperties,
                                                        std::optional<Record> launchOptions) {
    // A start that fails below leaves thread_ null, so only a start that got as far as making the
    // thread blocks the next one.
    if (thread_) return;
    window_ = std::move(window);
    auto url = delegate_ ? delegate_->sourceURLForBridge(this) : nullptr;
    if (!url) {
        fail("JavaScript runtime not started: no script bundle URL (main bundle: " +
             foundation::Bundle::mainBundle()->bundlePath() + ")");
        return;
    }
    auto source = foundation::readFile(url->path());
    if (!source) {
        fail("JavaScript runtime not started: cannot read the script bundle at " + url->absoluteString());
        return;
    }

    // The setup holds copies, so a configuration or observer set after this point does not reach
    // the runtime. delegate_ cannot be null here, because url would then have been null.
    Runtime::Setup setup{configuration_, launchURL(launchOptions),
                         delegate_->dependencyProvider(), consoleObserver_};
    thread_ = ScriptThread::create();
    thread_->start([setup = std::move(setup)](const std::shared_ptr<ScriptThread>& thread) {
        return std::make_unique<Runtime>(thread, setup);
    });
    thread_->post([source = std::move(*source), sourceURL = url->absoluteString(), moduleName,
                   properties = initialProperties.value_or(Record{})](Runtime& runtime) {
        // When the bundle throws, runBundle has already logged and recorded the failure, so
        // nothing more is reported here.
        if (runtime.runBundle(source, sourceURL)) runtime.runApplication(moduleName, properties);
    });
    LinkingManager::setRunningRuntime(thread_);
}

void ReactNativeFactory::waitUntilIdle() {
    if (thread_) thread_->waitUntilIdle();
}

void ReactNativeFactory::shutdown() {
    if (!thread_) return;
    // Comes before the thread's own shutdown, so that LinkingManager no longer has a thread that
    // is about to stop.
    LinkingManager::clearRunningRuntime(thread_.get());
    thread_->shutdown();
    thread_.reset();
}

void ReactNativeFactory::evaluateScript(const std::string& source) {
    if (!thread_) return;
    thread_->post([source](Runtime& runtime) { runtime.evaluateScript(source, "evaluateScript"); });
}

std::shared_ptr<RCTBridgeModule> ReactNativeFactory::moduleForName(const std::string& moduleName) {
    if (!thread_) return nullptr;
    std::shared_ptr<RCTBridgeModule> instance;
    std::mutex mutex;
    // Posted rather than run with the queue's sync, so that it counts as pending work and the
    // wait below covers it (it runs, or is dropped once the runtime is gone).
    thread_->post([&](Runtime& runtime) {
        // This closure writes to locals of the waiting caller by reference. That holds only
        // because waitUntilIdle does not return before the closure has run or been dropped.
        auto found = runtime.moduleInstance(moduleName);
        std::lock_guard lock(mutex);
        instance = std::move(found);
    });
    thread_->waitUntilIdle();
    std::lock_guard lock(mutex);
    return instance;
}

}  // namespace jsruntime
