/*
 * Drives the app's life from launch to incoming links. Launch is one ordered sequence: the
 * services are given their configuration, then the runtime's factory and the window are built and
 * stored in the fields, and last the script is started in that window. Links take two routes: one
 * that caused the launch is dug out by launchLink and passed to the script as an initial property,
 * while later ones go through the two opening callbacks. The protected methods at the end are the
 * default links to the runtime.
 */
#include "app/host/AppDelegate.h"

#include <cstdlib>

#include "app/bridge/GeneratedDependencyProvider.h"
#include "platform/foundation/SystemLog.h"
#include "platform/jsruntime/LinkingManager.h"
#include "platform/services/AdsService.h"
#include "platform/services/AppAttestationBridge.h"
#include "platform/services/BackendServices.h"
#include "platform/services/BackgroundFetch.h"
#include "platform/services/Configuration.h"
#include "platform/services/DeepLinkAttribution.h"
#include "platform/services/InstallAttribution.h"
#include "platform/services/MapsService.h"
#include "platform/services/SplashScreen.h"
#include "platform/uikit/LaunchOptions.h"

namespace corvela {
namespace {

constexpr const char* kModuleName = "Corvela";

// The build refuses a configuration without the keys that launch reads; should one be missing
// all the same, the app stops here rather than hand a service nothing. The key's name is logged,
// never a value.
std::string mandatoryConfiguration(const char* key) {
    // Callers can use the result unchecked, because the path without a value ends the process and
    // never returns.
    if (auto value = services::Configuration::valueForKey(key)) return *value;
    foundation::SystemLog::write(std::string("Corvela: the configuration lacks ") + key + "; cannot launch");
    std::exit(EXIT_FAILURE);
}

// Initialising this constant registers the class as a side effect, during static initialisation,
// so that the delegate can later be made from its class name. Nothing reads the value itself.
[[maybe_unused]] const bool registered = uikit::DelegateClasses::registerClass(AppDelegate::className, [] {
    return std::make_shared<AppDelegate>();
});

}  // namespace

std::optional<std::string> AppDelegate::launchLink(const std::optional<foundation::Record>& launchOptions) {
    if (!launchOptions || launchOptions->empty()) return std::nullopt;
    const auto urlEntry = launchOptions->find(uikit::UIApplicationLaunchOptionsURLKey);
    if (urlEntry != launchOptions->end()) {
        // An entry under the URL key that holds some other kind of object does not end the search:
        // control falls through to the user activity below.
        if (const auto url = urlEntry->second.objectAs<foundation::URL>()) return url->absoluteString();
    }
    const auto activityEntry = launchOptions->find(uikit::UIApplicationLaunchOptionsUserActivityDictionaryKey);
    if (activityEntry == launchOptions->end() || !activityEntry->second.isRecord()) return std::nullopt;
    // The activity sits beside its type, under whichever key: take the value that is one.
    for (const auto& [key, value] : activityEntry->second.asRecord()) {
        // The first value that is an activity settles the answer. With a text entry for the type
        // and an activity beside it, the text fails the cast and is skipped, and the activity's
        // page URL is returned; if it has none, the result is none and no later entry is tried.
        if (const auto activity = value.objectAs<foundation::UserActivity>()) {
            if (activity->webpageURL()) return activity->webpageURL()->absoluteString();
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(const std::shared_ptr<uikit::UIApplication>& application,
                                                           const std::optional<foundation::Record>& launchOptions) {
    // The key is read before the service is called, so a missing one stops the app before any
    // service here has started.
    services::MapsService::provideAPIKey(mandatoryConfiguration("IOS_GOOGLE_MAP_API_KEY"));

    services::AppAttestationBridge::sharedInstance();
    services::BackendServices::configure();

    services::BackgroundFetch::didFinishLaunching();

    services::AdsService::start();
    services::AdsService::setApplicationMuted(true);

    // Both values are read before initialize runs, so the service never receives one without the
    // other.
    const std::string appName = mandatoryConfiguration("AIRBRIDGE_APP_NAME");
    const std::string appToken = mandatoryConfiguration("AIRBRIDGE_APP_TOKEN");
    services::DeepLinkAttribution::initialize(appName, appToken);

    auto delegate = std::make_shared<ReactNativeDelegate>();
    auto factory = makeFactory(delegate);
    // Must stay ahead of startApplication, so that the runtime starts with its provider already
    // set.
    delegate->setDependencyProvider(jsruntime::makeGeneratedDependencyProvider());

    // The fields keep both objects alive after this method returns, whatever references the
    // runtime itself holds.
    reactNativeDelegate_ = delegate;
    reactNativeFactory_ = factory;

    window_ = std::make_shared<uikit::UIWindow>(uikit::UIScreen::mainScreen()->bounds());

    // With a link the script gets a record with the single entry "url"; without one it gets no
    // record at all, rather than an empty one. The launch options are passed on unchanged either
    // way.
    if (const auto link = launchLink(launchOptions)) {
        startApplication(*reactNativeFactory_, kModuleName, window_, foundation::Record{{"url", *link}},
                         launchOptions);
    } else {
        startApplication(*reactNativeFactory_, kModuleName, window_, std::nullopt, launchOptions);
    }

    // The system can launch the app in the background, for instance for a region crossing, when
    // there is no one to see a splash screen. Every other state shows it, including inactive, the
    // usual one during a normal launch.
    if (application->applicationState() != uikit::UIApplicationState::background) services::SplashScreen::show();
    return true;
}

void AppDelegate::applicationDidBecomeActive(const std::shared_ptr<uikit::UIApplication>&) {
    // Runs at each return to the foreground, not just after launch, so start is called many times
    // in one process.
    services::InstallAttribution::start();
}

bool AppDelegate::applicationOpenURL(const std::shared_ptr<uikit::UIApplication>& application,
                                     const std::shared_ptr<const foundation::URL>& url,
                                     const foundation::Record& options) {
    // No result of the two attribution calls is looked at, so the link reaches the runtime's
    // handler whatever they make of it.
    services::InstallAttribution::handleOpenURL(url, options);
    services::DeepLinkAttribution::trackDeepLink(url);
    return linkHandlerOpenURL(application, url, options);
}

bool AppDelegate::applicationContinueUserActivity(
    const std::shared_ptr<uikit::UIApplication>& application,
    const std::shared_ptr<const foundation::UserActivity>& userActivity,
    std::function<void(std::optional<foundation::List>)> restorationHandler) {
    // The service is given nullptr in place of restorationHandler, which leaves the link handler
    // below as the only one that can call it.
    services::InstallAttribution::continueUserActivity(userActivity, nullptr);
    services::DeepLinkAttribution::trackDeepLink(userActivity);
    return linkHandlerContinueUserActivity(
        application, userActivity,
        [restorationHandler = std::move(restorationHandler)](std::optional<foundation::List> objects) {
            // The wrapper itself is never empty, so the runtime may call it even when the system
            // passed no handler; this check turns that call into nothing.
            if (restorationHandler) restorationHandler(std::move(objects));
        });
}

std::shared_ptr<jsruntime::ReactNativeFactory> AppDelegate::makeFactory(
    const std::shared_ptr<ReactNativeDelegate>& delegate) {
    return std::make_shared<jsruntime::ReactNativeFactory>(delegate);
}

void AppDelegate::startApplication(jsruntime::ReactNativeFactory& factory, const std::string& moduleName,
                                   const std::shared_ptr<uikit::UIWindow>& window,
                                   const std::optional<foundation::Record>& initialProperties,
                                   const std::optional<foundation::Record>& launchOptions) {
    // A launch link can thus reach the runtime twice: as the "url" property and inside the
    // untouched launch options.
    factory.startReactNativeWithModuleName(moduleName, window, initialProperties, launchOptions);
}

bool AppDelegate::linkHandlerOpenURL(const std::shared_ptr<uikit::UIApplication>& application,
                                     const std::shared_ptr<const foundation::URL>& url,
                                     const foundation::Record& options) {
    return jsruntime::LinkingManager::openURL(application, url, options);
}

bool AppDelegate::linkHandlerContinueUserActivity(
    const std::shared_ptr<uikit::UIApplication>& application,
    const std::shared_ptr<const foundation::UserActivity>& userActivity,
    std::function<void(std::optional<foundation::List>)> restorationHandler) {
    return jsruntime::LinkingManager::continueUserActivity(application, userActivity, std::move(restorationHandler));
}

}  // namespace corvela
