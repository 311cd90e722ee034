/*
 * Runs AppDelegate against a recording subclass and reads back which services and runtime hooks it
 * called, and in which order. The overridden hooks write "runtime" entries into the same
 * process-wide ServiceJournal the services use, so one list shows both sides interleaved. The
 * fixture clears that journal and resets device state and configuration before a test, because
 * these outlive a single delegate. Launch tests then look at the recorded starts, link tests at
 * the journal and the returned answer. The last test needs none of this: it points the main bundle
 * at a temporary directory and looks for the script there.
 */
#include "app/host/AppDelegate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/services/Configuration.h"
#include "platform/services/ServiceJournal.h"
#include "platform/uikit/ApplicationDevice.h"
#include "platform/uikit/LaunchOptions.h"

namespace corvela {
namespace {

using foundation::Record;
using foundation::URL;
using foundation::UserActivity;
using foundation::Value;
using services::ServiceJournal;

// The delegate with the runtime replaced by a recorder: what it was asked to start, and a link
// handler whose answer the test sets.
class RecordingDelegate : public AppDelegate {
public:
    // One call of startApplication, copied so that a test can inspect it after the launch has
    // returned. The window is held by pointer, which lets a test check that it is the very window
    // the delegate owns.
    struct Start {
        std::string moduleName;
        std::shared_ptr<uikit::UIWindow> window;
        std::optional<Record> initialProperties;
        std::optional<Record> launchOptions;
    };
    std::vector<Start> starts;
    std::vector<std::string> linkCalls;
    // Returned by both link handler overrides, so a test can tell whether the delegate passes the
    // answer through or makes up its own.
    bool linkAnswer = true;
    // Kept from makeFactory because the dependency provider is set on this object only after that
    // call; the launch test looks at it once the launch is over.
    std::shared_ptr<ReactNativeDelegate> runtimeDelegate;

protected:
    // Records the call and keeps the delegate, then lets the base class build the real factory.
    // The expectation sits inside the hook because the absence of a provider can be seen only at
    // this moment; after the launch it is set.
    std::shared_ptr<jsruntime::ReactNativeFactory> makeFactory(
        const std::shared_ptr<ReactNativeDelegate>& delegate) override {
        ServiceJournal::record("runtime", "makeFactory");
        EXPECT_FALSE(delegate->dependencyProvider()) << "the factory exists before the provider is set";
        runtimeDelegate = delegate;
        return AppDelegate::makeFactory(delegate);
    }
    // Does not call the base class, so no application is started and the launch ends with the
    // arguments noted.
    void startApplication(jsruntime::ReactNativeFactory&, const std::string& moduleName,
                          const std::shared_ptr<uikit::UIWindow>& window, const std::optional<Record>& initialProperties,
                          const std::optional<Record>& launchOptions) override {
        ServiceJournal::record("runtime", "start");
        starts.push_back({moduleName, window, initialProperties, launchOptions});
    }
    // The URL goes into the journal as an argument as well, so that a test can compare what
    // arrived here with what was opened.
    bool linkHandlerOpenURL(const std::shared_ptr<uikit::UIApplication>&, const std::shared_ptr<const URL>& url,
                            const Record&) override {
        ServiceJournal::record("runtime", "openURL", {Value(url)});
        linkCalls.push_back(url->absoluteString());
        return linkAnswer;
    }
    // Calls the restoration handler before returning and whatever the answer is, so a test can
    // check the two independently. An activity without a web page is noted as an empty string.
    bool linkHandlerContinueUserActivity(const std::shared_ptr<uikit::UIApplication>&,
                                         const std::shared_ptr<const UserActivity>& activity,
                                         std::function<void(std::optional<foundation::List>)> handler) override {
        ServiceJournal::record("runtime", "continueUserActivity");
        linkCalls.push_back(activity->webpageURL() ? activity->webpageURL()->absoluteString() : "");
        handler(foundation::List{Value("restored")});
        return linkAnswer;
    }
};

class AppDelegateTest : public testing::Test {
protected:
    // The inactive state makes the launch count as one in the foreground, which is what brings up
    // the splash screen; the background test replaces it before launching. The three configuration
    // values are the ones the launch test expects to find again in the service arguments.
    void SetUp() override {
        ServiceJournal::clear();
        uikit::ApplicationDevice::reset();
        uikit::ApplicationDevice::setApplicationState(uikit::UIApplicationState::inactive);
        services::Configuration::set({{"IOS_GOOGLE_MAP_API_KEY", "maps-key"},
                                      {"AIRBRIDGE_APP_NAME", "crv"},
                                      {"AIRBRIDGE_APP_TOKEN", "token"}});
    }

    bool launch(const std::optional<Record>& options) {
        return delegate.applicationDidFinishLaunchingWithOptions(application, options);
    }

    // Both members are built with the fixture, before SetUp clears the journal, so the entries a
    // test reads come from after that point.
    std::shared_ptr<uikit::UIApplication> application = uikit::UIApplication::sharedApplication();
    RecordingDelegate delegate;
};

// A null address gives an activity with no web page; the check keeps the null from reaching
// URL::fromString.
std::shared_ptr<UserActivity> browsing(const char* url) {
    return std::make_shared<UserActivity>(UserActivity::kBrowsingWeb, url ? URL::fromString(url) : nullptr);
}

TEST_F(AppDelegateTest, LaunchStartsTheServicesTheRuntimeAndTheWindowInOrder) {
    EXPECT_TRUE(launch(std::nullopt));
    // Names are the service and the call joined by a dot, so the recorder's "runtime" and
    // "makeFactory" appear as "runtime.makeFactory". The whole list is compared, so an additional,
    // missing or moved call fails too.
    EXPECT_EQ(ServiceJournal::names(),
              (std::vector<std::string>{"maps.provideAPIKey", "attestation.sharedInstance", "backend.configure",
                                        "backgroundFetch.didFinishLaunching", "ads.start", "ads.setApplicationMuted",
                                        "deepLinkAttribution.initialize", "runtime.makeFactory", "runtime.start",
                                        "splash.show"}));
    // The indexes follow the list above: 0 is the maps key, 5 the muting of ads and 6 the deep
    // link set-up with its name and token. A call inserted earlier in the launch shifts them.
    const auto requests = ServiceJournal::requests();
    EXPECT_EQ(requests[0].arguments, foundation::List{Value("maps-key")});
    EXPECT_EQ(requests[5].arguments, foundation::List{Value(true)});
    EXPECT_EQ(requests[6].arguments, (foundation::List{Value("crv"), Value("token")}));

    ASSERT_EQ(delegate.starts.size(), 1u);
    const auto& start = delegate.starts[0];
    EXPECT_EQ(start.moduleName, "Corvela");
    EXPECT_EQ(start.window, delegate.window());
    EXPECT_EQ(delegate.window()->frame(), uikit::UIScreen::mainScreen()->bounds());
    // With no options both stay absent, which is different from being present and empty.
    EXPECT_FALSE(start.initialProperties);
    EXPECT_FALSE(start.launchOptions);
    EXPECT_TRUE(delegate.reactNativeFactory());
    // makeFactory saw no provider on this same object, so finding one here shows that it was set
    // between that call and the end of the launch.
    ASSERT_TRUE(delegate.runtimeDelegate->dependencyProvider());
    EXPECT_EQ(delegate.runtimeDelegate->dependencyProvider()->moduleProvider().at("NativeWidget"), "RCTNativeWidget");
}

TEST_F(AppDelegateTest, TheLaunchLinkComesFromTheURLElseFromTheContinuedWebPage) {
    // The two spellings matter because a Record is ordered by key: "Activity" with a capital sorts
    // ahead of the type's key and "activity" behind it. The link must be found in both positions,
    // so the lookup cannot depend on the activity's key or on it coming first.
    const auto url = URL::fromString("corvela://live-activity/punchout");
    // The activity under a key that comes after the type's key, or before it.
    const auto activityDictionary = [](std::shared_ptr<UserActivity> activity, const char* key = "activity") {
        return Value(Record{{uikit::UIApplicationLaunchOptionsUserActivityTypeKey, UserActivity::kBrowsingWeb},
                            {key, Value(std::move(activity))}});
    };
    struct Case {
        const char* name;
        std::optional<Record> options;
        // Absent means that no initial properties at all are expected, not properties with an
        // empty url.
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {"no options", std::nullopt, std::nullopt},
        {"empty options", Record{}, std::nullopt},
        {"a URL", Record{{uikit::UIApplicationLaunchOptionsURLKey, Value(url)}}, url->absoluteString()},
        {"a URL and an activity",
         Record{{uikit::UIApplicationLaunchOptionsURLKey, Value(url)},
                {uikit::UIApplicationLaunchOptionsUserActivityDictionaryKey,
                 activityDictionary(browsing("https://corvela.app/join"))}},
         url->absoluteString()},
        {"a URL entry that is no URL, and an activity",
         Record{{uikit::UIApplicationLaunchOptionsURLKey, "corvela://text"},
                {uikit::UIApplicationLaunchOptionsUserActivityDictionaryKey,
                 activityDictionary(browsing("https://corvela.app/join"))}},
         "https://corvela.app/join"},
        {"an activity ahead of its type",
         Record{{uikit::UIApplicationLaunchOptionsUserActivityDictionaryKey,
                 activityDictionary(browsing("https://corvela.app/team"), "Activity")}},
         "https://corvela.app/team"},
        {"an activity without a web page",
         Record{{uikit::UIApplicationLaunchOptionsUserActivityDictionaryKey, activityDictionary(browsing(nullptr))}},
         std::nullopt},
        {"a dictionary without an activity",
         Record{{uikit::UIApplicationLaunchOptionsUserActivityDictionaryKey,
                 Value(Record{{uikit::UIApplicationLaunchOptionsUserActivityTypeKey, "x"}})}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new delegate for each case keeps its starts at exactly one. The journal grows across
        // the cases, which does no harm as it is not read here.
        RecordingDelegate fresh;
        ASSERT_TRUE(fresh.applicationDidFinishLaunchingWithOptions(application, c.options));
        ASSERT_EQ(fresh.starts.size(), 1u);
        const auto& start = fresh.starts[0];
        if (c.link) {
            ASSERT_TRUE(start.initialProperties);
            // Compares the whole record, so the link must be the single entry.
            EXPECT_EQ(*start.initialProperties, (Record{{"url", *c.link}}));
        } else {
            EXPECT_FALSE(start.initialProperties);
        }
        EXPECT_EQ(start.launchOptions, c.options) << "launch options are handed on as received";
    }
}

TEST_F(AppDelegateTest, ALaunchIntoTheBackgroundStartsTheAppWithoutTheSplashScreen) {
    // Must come before the launch, as it replaces the state chosen in SetUp.
    uikit::ApplicationDevice::setApplicationState(uikit::UIApplicationState::background);
    EXPECT_TRUE(launch(std::nullopt));
    EXPECT_EQ(delegate.starts.size(), 1u);
    const auto names = ServiceJournal::names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "splash.show"), 0);
}

TEST_F(AppDelegateTest, OpenedURLsPassBothAttributionServicesThenTheLinkHandlerWhoseAnswerCounts) {
    const auto url = URL::fromString("corvela://live-activity/start-break");
    const Record options{{"UIApplicationOpenURLOptionsSourceApplicationKey", "system"}};
    for (bool answer : {true, false}) {
        // Without this the second pass would find the first pass's three entries ahead of its own.
        ServiceJournal::clear();
        delegate.linkAnswer = answer;
        EXPECT_EQ(delegate.applicationOpenURL(application, url, options), answer);
        const auto requests = ServiceJournal::requests();
        ASSERT_EQ(ServiceJournal::names(), (std::vector<std::string>{"installAttribution.handleOpenURL",
                                                                     "deepLinkAttribution.trackDeepLink",
                                                                     "runtime.openURL"}));
        EXPECT_EQ(requests[0].arguments, (foundation::List{Value(url), Value(options)}));
        EXPECT_EQ(requests[2].arguments, foundation::List{Value(url)}) << "the link arrives unchanged";
    }
}

TEST_F(AppDelegateTest, ContinuedActivitiesPassTheSameWayAndRestorationObjectsReachTheSystem) {
    // Stays absent unless the callback below runs, so the last check also proves that it was
    // called.
    std::optional<foundation::List> restored;
    delegate.linkAnswer = false;
    EXPECT_FALSE(delegate.applicationContinueUserActivity(application, browsing("https://corvela.app/x"),
                                                          [&](std::optional<foundation::List> objects) {
                                                              restored = std::move(objects);
                                                          }));
    EXPECT_EQ(ServiceJournal::names(),
              (std::vector<std::string>{"installAttribution.continueUserActivity", "deepLinkAttribution.trackDeepLink",
                                        "runtime.continueUserActivity"}));
    EXPECT_EQ(ServiceJournal::requests()[0].arguments[1], Value(false)) << "no restoration handler for the service";
    // The list is the one the recorder hands to its handler; it arrives although the answer was
    // false.
    EXPECT_EQ(restored, foundation::List{Value("restored")});
}

TEST_F(AppDelegateTest, EveryReturnToTheForegroundStartsTheInstallAttributionServiceAgain) {
    // Two activations must give two entries, so a guard that starts the service just once would
    // fail here.
    delegate.applicationDidBecomeActive(application);
    delegate.applicationDidBecomeActive(application);
    EXPECT_EQ(ServiceJournal::names(),
              (std::vector<std::string>{"installAttribution.start", "installAttribution.start"}));
}

TEST(ReactNativeDelegate, FindsTheScriptInTheMainBundleOnly) {
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // chose.
    char pattern[] = "/tmp/bundle-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    foundation::Bundle::setMainBundlePath(dir);
    ReactNativeDelegate delegate;
    // The directory is still empty, so there is no script to point to and both lookups give null.
    EXPECT_FALSE(delegate.bundleURL());
    EXPECT_FALSE(delegate.sourceURLForBridge(nullptr));

    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the next lookup.
    std::ofstream(dir + "/main.jsbundle") << "AppRegistry.registerComponent('Corvela', () => () => {});";
    // The same delegate that found nothing before must find the file now, so a missing script may
    // not be remembered.
    ASSERT_TRUE(delegate.bundleURL());
    EXPECT_EQ(delegate.bundleURL()->absoluteString(), "file://" + dir + "/main.jsbundle");
    EXPECT_EQ(delegate.sourceURLForBridge(nullptr)->absoluteString(), delegate.bundleURL()->absoluteString());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvela
