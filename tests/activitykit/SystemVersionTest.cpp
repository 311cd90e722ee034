/*
 * Checks how version texts are parsed and printed, and how the process-wide current version
 * compares with a minimum. Tests that change the current version do so through setCurrent, and the
 * fixture puts the earlier value back afterwards, so the check of the default does not depend on
 * which test ran before it.
 */
#include "platform/activitykit/SystemVersion.h"

#include <gtest/gtest.h>

namespace activitykit {
namespace {

class SystemVersionTest : public ::testing::Test {
protected:
    void TearDown() override { SystemVersion::setCurrent(saved_); }

private:
    // Read while the fixture is constructed, before the test body can change it.
    SystemVersion saved_ = SystemVersion::current();
};

TEST_F(SystemVersionTest, ParsesOneToThreeParts) {
    const struct {
        const char* text;
        SystemVersion version;
    } cases[] = {
        {"15.6", {15, 6, 0}}, {"16.0", {16, 0, 0}}, {"16.1", {16, 1, 0}}, {"17.4.1", {17, 4, 1}}, {"17", {17, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SystemVersion::parse(c.text), c.version);
    }
    EXPECT_EQ((SystemVersion{17, 4, 1}.description()), "17.4.1");
    // A zero patch is left out of the text, but a zero minor part is kept.
    EXPECT_EQ((SystemVersion{16, 0, 0}.description()), "16.0");
}

TEST_F(SystemVersionTest, RefusesWhatIsNotAVersion) {
    for (const char* text : {"", ".", "16.", ".1", "16..1", "16.1.0.0", "-16.1", "16.-1", "+16.1", " 16.1", "16.1 ",
                             "16.x", "sixteen", "99999999999.0"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SystemVersion::parse(text), std::nullopt);
    }
}

TEST_F(SystemVersionTest, DefaultsToSeventeen) { EXPECT_EQ(SystemVersion::current(), (SystemVersion{17, 0, 0})); }

TEST_F(SystemVersionTest, LiveActivitiesStartAtSixteenOneZero) {
    // Parts compare as numbers from left to right: patch 9 cannot lift 16.0 to 16.1, and minor 10
    // counts as more than 1.
    const struct {
        SystemVersion version;
        bool available;
    } cases[] = {
        {{15, 6, 0}, false}, {{16, 0, 0}, false}, {{16, 0, 9}, false}, {{16, 1, 0}, true},
        {{16, 1, 1}, true},  {{16, 10, 0}, true}, {{17, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.description());
        SystemVersion::setCurrent(c.version);
        EXPECT_EQ(SystemVersion::isAtLeast(16, 1, 0), c.available);
    }
}

}  // namespace
}  // namespace activitykit
