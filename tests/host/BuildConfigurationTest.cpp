/*
 * Checks the dictionary that buildConfiguration() returns against a table of expected keys,
 * without printing a value on failure. Equal sizes together with a successful lookup of each
 * listed key mean that no key is missing and none is unlisted. Each value is then held to its
 * pattern and, where one is given, its length.
 */
#include "app/config/BuildConfiguration.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace corvela {
namespace {

// The dictionary holds secrets (from the build environment, or stand-ins of the same form), so
// a failure names the key and never shows a value: only lengths and truth values are compared.
struct KeyForm {
    const char* key;
    std::size_t length;  // 0: the pattern fixes it
    // Has to match the whole value, so it needs no anchors.
    const char* pattern;
};

// Adding or removing a configuration key means changing this table too, as the sizes are compared.
// Length and pattern complement each other: in the last row 12 digits, a hyphen and 32 characters
// make 45, so the length of 72 leaves 27 for the dotted ending.
const KeyForm kForms[] = {
    {"AIRBRIDGE_APP_NAME", 3, "crv"},
    {"AIRBRIDGE_APP_TOKEN", 32, "[0-9a-f]+"},
    {"ANDROID_APP_LAUNCH_EVENT", 0, "ANDROID_APP_LAUNCH_EVENT"},
    {"ANDROID_GOOGLE_MAP_API_KEY", 39, "[A-Za-z0-9_-]+"},
    {"ANDROID_PACKAGE_NAME", 0, "[a-z][a-z0-9_]*(\\.[a-z][a-z0-9_]*){2}"},
    {"APPLE_APP_ID", 10, "[0-9]+"},
    {"APPSFLYER_SDK_KEY", 22, "[A-Za-z0-9]+"},
    {"DEEP_LINK_BASE_URL", 0, "https://[a-z0-9-]+(\\.[a-z0-9-]+)+"},
    {"DEFAULT_EMAIL_VERIFICATION_REMINDER_MILIS", 0, "864000000"},
    {"DEFAULT_FIRST_EMAIL_VERIFICATION_REMINDER_MILIS", 0, "259200000"},
    {"DYNAMIC_LINK_BASE_URL", 0, "https://[a-z0-9-]+(\\.[a-z0-9-]+)+/[^?#]+\\?([^#]*&)?[A-Za-z_]+=corvela%3A%2F%2F"},
    {"DYNAMIC_LINK_DESKTOP_FALLBACK_LINK", 0, "https://[a-z0-9-]+(\\.[a-z0-9-]+)+"},
    {"DYNAMIC_LINK_IOS_APP_ID", 10, "[0-9]+"},
    {"ENVIRONMENT", 0, "production"},
    {"IOS_BUNDLE_ID", 0, "[a-z][a-z0-9_]*(\\.[a-z][a-z0-9_]*){3}"},
    {"IOS_GOOGLE_MAP_API_KEY", 39, "[A-Za-z0-9_-]+"},
    {"IPAPI_API_KEY", 50, "[A-Za-z0-9]+"},
    {"SENTRY_DSN", 92, "https://[0-9a-f]{32}@[a-z0-9-]+(\\.[a-z0-9-]+)+/[0-9]{16}"},
    {"WEB_CLINET_ID", 72, "[0-9]{12}-[0-9a-z]{32}(\\.[a-z0-9-]+)+"},
};

TEST(BuildConfigurationTest, EveryKeyHasItsFormAndLength) {
    const foundation::Record config = buildConfiguration();
    EXPECT_EQ(config.size(), std::size(kForms));
    for (const KeyForm& form : kForms) {
        SCOPED_TRACE(form.key);
        const auto it = config.find(form.key);
        // Written as a plain comparison and fatal, since the iterator is dereferenced next.
        ASSERT_TRUE(it != config.end());
        ASSERT_TRUE(it->second.isText());
        const std::string& value = it->second.text();
        if (form.length) {
            EXPECT_EQ(value.size(), form.length);
        }
        // The match is reduced to a truth value first, so a failure has nothing else to print.
        const bool matches = std::regex_match(value, std::regex(form.pattern));
        EXPECT_TRUE(matches);
    }
    // Two keys repeat others; compared without showing either.
    const bool sameOrigin = config.at("DYNAMIC_LINK_DESKTOP_FALLBACK_LINK").text() == config.at("DEEP_LINK_BASE_URL").text();
    const bool sameAppId = config.at("DYNAMIC_LINK_IOS_APP_ID").text() == config.at("APPLE_APP_ID").text();
    EXPECT_TRUE(sameOrigin);
    EXPECT_TRUE(sameAppId);
}

}  // namespace
}  // namespace corvela
