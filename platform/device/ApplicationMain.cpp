// The application main of the simulated device: the device console's command line sets the
// device up, the app is launched on the main thread, and the console carries out device
// commands on a thread of its own while the main thread runs the app's run loop.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "platform/activitykit/ActivityStore.h"
#include "platform/activitykit/SystemVersion.h"
#include "platform/corelocation/LocationService.h"
#include "platform/device/DeviceConsole.h"
#include "platform/device/DeviceOptions.h"
#include "platform/foundation/StateFolder.h"
#include "platform/foundation/WriteBehind.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/jsruntime/BundleFailure.h"
#include "platform/jsruntime/EngineWarmup.h"
#include "platform/uikit/ApplicationDevice.h"
#include "platform/uikit/LaunchOptions.h"
#include "platform/uikit/UIApplicationDelegate.h"

namespace {

// The one app this device runs; its container in the state folder is named after it.
constexpr const char* kBundleIdentifier = "app.corvela.mobile.ios";
constexpr int kUsageError = 64;  // EX_USAGE
constexpr int kSoftwareError = 70;  // EX_SOFTWARE

int usageError(const std::string& program, const std::string& message) {
    std::cerr << program << ": " << message << "\n(try " << program << " --help)" << std::endl;
    return kUsageError;
}

}  // namespace

namespace uikit {

int UIApplicationMain(int argc, char** argv, const std::optional<std::string>&, const std::string& delegateClassName) {
    const std::vector<std::string> arguments(argv, argv + argc);
    const std::string program = std::filesystem::path(argc > 0 ? argv[0] : "corvela").filename().string();
    std::string error;
    const auto options = device::DeviceOptions::parse(arguments, error);
    if (!options) {
        if (!error.empty()) return usageError(program, error);
        std::cout << device::DeviceOptions::usage(program);
        return 0;
    }

    // The engine gets ready on the JavaScript queue's thread from the moment the options ask for a
    // launch, while the device and the app start: its settings, its process-wide state and the
    // runtime's context. The process ends only once the warm-up is done.
    jsruntime::EngineWarmup::begin();
    struct WarmupEnd {
        ~WarmupEnd() { jsruntime::EngineWarmup::finish(); }
    } warmupEnd;

    // The device, as the options describe it.
    const auto version = activitykit::SystemVersion::parse(options->systemVersion);
    if (!version) return usageError(program, "--ios: not a system version: '" + options->systemVersion + "'");
    std::optional<foundation::Record> launchOptions;
    if (options->openURL) {
        const auto url = foundation::URL::fromString(*options->openURL);
        if (!url) return usageError(program, "--open-url: not a URL: '" + *options->openURL + "'");
        launchOptions = foundation::Record{{UIApplicationLaunchOptionsURLKey, foundation::Value(url)}};
    } else if (options->continueURL) {
        const auto url = foundation::URL::fromString(*options->continueURL);
        if (!url || (url->scheme() != "http" && url->scheme() != "https"))
            return usageError(program, "--continue-url: not a web-page URL: '" + *options->continueURL + "'");
        const auto activity = std::make_shared<foundation::UserActivity>(foundation::UserActivity::kBrowsingWeb, url);
        launchOptions = foundation::Record{
            {UIApplicationLaunchOptionsUserActivityDictionaryKey,
             foundation::Value(foundation::Record{{UIApplicationLaunchOptionsUserActivityTypeKey,
                                                   foundation::UserActivity::kBrowsingWeb},
                                                  {"UIApplicationLaunchOptionsUserActivityKey", activity}})}};
    }
    std::ifstream scriptFile;
    if (options->script) {
        scriptFile.open(*options->script);
        if (!scriptFile) return usageError(program, "--script: cannot read '" + *options->script + "'");
    }
    if (options->logFile && !foundation::SystemLog::setFile(*options->logFile))
        return usageError(program, "--log: cannot write '" + *options->logFile + "'");

    std::error_code ec;
    std::filesystem::create_directories(options->deviceFolder, ec);
    if (ec) return usageError(program, "--device: cannot use '" + options->deviceFolder + "': " + ec.message());
    foundation::StateFolder::set(options->deviceFolder);
    const std::string preferences = options->deviceFolder + "/apps/" + kBundleIdentifier + "/Library/Preferences/" +
                                    kBundleIdentifier + ".plist";

    foundation::UserDefaults::setStandardPath(preferences);
    if (options->bundle) foundation::Bundle::setMainBundlePath(*options->bundle);
    activitykit::SystemVersion::setCurrent(*version);
    activitykit::ActivityStore::shared().reload();
    activitykit::ActivityStore::shared().setActivitiesEnabled(options->liveActivities);
    corelocation::LocationService::reset();
    corelocation::LocationService::setMonitoringAvailable(options->regionMonitoring);
    corelocation::LocationService::setRegionLimit(options->regionLimit);
    if (options->authorization) {
        using S = corelocation::CLAuthorizationStatus;
        const std::string& a = *options->authorization;
        corelocation::LocationService::setAuthorizationStatus(
            a == "restricted" ? S::restricted
            : a == "denied"   ? S::denied
            : a == "always"   ? S::authorizedAlways
            : a == "whenInUse" ? S::authorizedWhenInUse
                               : S::notDetermined);
    }

    const auto delegate = DelegateClasses::make(delegateClassName);
    if (!delegate) {
        std::cerr << program << ": no application delegate class '" << delegateClassName << "'" << std::endl;
        return kSoftwareError;
    }
    const auto application = UIApplication::sharedApplication();
    ApplicationDevice::setApplicationState(options->background ? UIApplicationState::background
                                                               : UIApplicationState::inactive);

    int status = 0;
    std::thread console;
    // The launch is the main queue's first work. The console carries out commands once the work
    // it set off is done, on a thread that starts only then: made while the script's first run
    // goes on, a thread and its stack would compete with it.
    dispatch::main().async([&] {
        delegate->applicationDidFinishLaunchingWithOptions(application, launchOptions);
        if (!options->background) {
            ApplicationDevice::setApplicationState(UIApplicationState::active);
            delegate->applicationDidBecomeActive(application);
        }
        dispatch::main().asyncWhenAllIdle([&] {
            console = std::thread([&] {
                device::DeviceConsole commands(application, delegate, program);
                status = commands.run(options->script ? static_cast<std::istream&>(scriptFile) : std::cin);
                dispatch::main().async([] { dispatch::main().stop(); });
            });
        });
    });
    dispatch::main().run();
    console.join();
    foundation::WriteBehind::flushAll();  // the stores' changes written behind reach the disk
    // On a phone the app would have died of it; the log already holds the line that says why.
    if (jsruntime::BundleFailure::first()) return kSoftwareError;
    return status;
}

}  // namespace uikit
