#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/PlatformException.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SystemLog.h"

using foundation::Record;
using foundation::UserDefaults;
using foundation::Value;

namespace {

class UserDefaultsTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/userdefaults-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/Library/Preferences/app.plist";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_;
    std::string path_;
};

const Value kTable = Value::record({
    {"home", Value::record({{"latitude", 48.1}, {"longitude", 11.5}, {"radius", 150.0}, {"notifyOnEntry", true},
                            {"notifyOnExit", false}})},
    {"count", std::int64_t{-42}},
    {"list", Value::list({"a", 1, 2.5})},
});

}  // namespace

TEST_F(UserDefaultsTest, AValueSurvivesAReopenWithItsKinds) {
    {
        UserDefaults defaults(path_);
        defaults.setObject(kTable, "saved_geofences");
        defaults.setObject("gone soon", "other");
        defaults.removeObjectForKey("other");
    }
    UserDefaults reopened(path_);
    ASSERT_TRUE(reopened.objectForKey("saved_geofences"));
    EXPECT_EQ(*reopened.objectForKey("saved_geofences"), kTable);
    const Record home = reopened.dictionaryForKey("saved_geofences")->at("home").asRecord();
    EXPECT_TRUE(home.at("radius").isDouble());
    EXPECT_TRUE(home.at("notifyOnEntry").isBoolean());
    EXPECT_TRUE(reopened.dictionaryForKey("saved_geofences")->at("count").isInteger());
    EXPECT_FALSE(reopened.objectForKey("other"));
}

TEST_F(UserDefaultsTest, DictionaryForKeyAnswersOnlyRecords) {
    UserDefaults defaults(path_);
    defaults.setObject(5, "number");
    EXPECT_FALSE(defaults.dictionaryForKey("number"));
    EXPECT_FALSE(defaults.dictionaryForKey("absent"));
    defaults.setObject(Record{}, "empty");
    ASSERT_TRUE(defaults.dictionaryForKey("empty"));
    EXPECT_TRUE(defaults.dictionaryForKey("empty")->empty());
}

TEST_F(UserDefaultsTest, WhatAPropertyListCannotHoldIsRefusedAndChangesNothing) {
    UserDefaults defaults(path_);
    defaults.setObject("kept", "key");
    EXPECT_THROW(defaults.setObject(Value::list({Value()}), "key"), foundation::PlatformException);
    EXPECT_THROW(defaults.setObject(Value(foundation::Error::make("D", 1)), "key"), foundation::PlatformException);
    EXPECT_EQ(*defaults.objectForKey("key"), Value("kept"));
    EXPECT_EQ(*UserDefaults(path_).objectForKey("key"), Value("kept"));
}

TEST_F(UserDefaultsTest, ACorruptFileGivesEmptyDefaultsAndIsKeptAside) {
    foundation::writeFileAtomically(path_, "bplist00 this is not a property list");
    foundation::SystemLog::Capture log;
    UserDefaults defaults(path_);
    EXPECT_FALSE(defaults.objectForKey("saved_geofences"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(".corrupt"), std::string::npos);
    EXPECT_EQ(*foundation::readFile(path_ + ".corrupt"), "bplist00 this is not a property list");

    defaults.setObject(1, "fresh");  // the app goes on with a new file
    EXPECT_EQ(*UserDefaults(path_).objectForKey("fresh"), Value(1));
}

TEST_F(UserDefaultsTest, ConcurrentSetsFromSeveralThreadsAreAllKept) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25;
    {
        UserDefaults defaults(path_);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&defaults, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    const std::string key = "k" + std::to_string(t) + "-" + std::to_string(i);
                    defaults.setObject(i, key);
                    EXPECT_EQ(*defaults.objectForKey(key), Value(i));
                }
            });
        for (auto& th : threads) th.join();
    }
    UserDefaults reopened(path_);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; ++i)
            EXPECT_EQ(reopened.objectForKey("k" + std::to_string(t) + "-" + std::to_string(i)), Value(i));
}

TEST_F(UserDefaultsTest, TheFileIsABinaryPropertyListThatPlistutilReads) {
    UserDefaults(path_).setObject(kTable, "saved_geofences");
    EXPECT_EQ(foundation::readFile(path_)->substr(0, 8), "bplist00");

    const std::string xml = dir_ + "/out.xml";
    const std::string command = "plistutil -i '" + path_ + "' -o '" + xml + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "plistutil (libplist-utils) failed on " << path_;
    const std::string text = *foundation::readFile(xml);
    EXPECT_NE(text.find("<key>saved_geofences</key>"), std::string::npos);
    EXPECT_NE(text.find("<key>radius</key>"), std::string::npos);
    EXPECT_NE(text.find("<real>150"), std::string::npos);
}

// Equal scalars and texts are written once and referenced from every place that holds them,
// and a large file needs wider references: other readers must still see every value in place.
TEST_F(UserDefaultsTest, RepeatedValuesReadBackInEveryPlaceHereAndInOtherReaders) {
    constexpr int kEntries = 400;  // more than 255 objects, so references take two bytes
    Record table;
    for (int i = 0; i < kEntries; ++i)
        table.emplace("g" + std::to_string(i),
                      Value::record({{"on", i % 3 != 0},
                                     {"radius", 150.0},
                                     {"zero", i % 2 ? Value(0.0) : Value(-0.0)},
                                     {"count", i % 5 == 0 ? Value(std::int64_t{-1}) : Value(std::int64_t{7})},
                                     {"big", Value(std::uint64_t{1} << 63)},
                                     {"tags", Value(foundation::List{Value("a"), Value("a"), Value(std::int64_t{7})})}}));
    UserDefaults(path_).setObject(Value(table), "t");
    const std::string bytes = *foundation::readFile(path_);
    const Value read = foundation::PropertyList::decode(bytes).asRecord().at("t");
    EXPECT_EQ(read, Value(table));
    EXPECT_TRUE(std::signbit(read.asRecord().at("g0").asRecord().at("zero").doubleValue()));
    EXPECT_FALSE(std::signbit(read.asRecord().at("g1").asRecord().at("zero").doubleValue()));

    const std::string xml = dir_ + "/shared.xml";
    const std::string command = "plistutil -i '" + path_ + "' -o '" + xml + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "plistutil (libplist-utils) failed on " << path_;
    const std::string text = *foundation::readFile(xml);
    const auto occurrences = [&](const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(occurrences("<true/>") + occurrences("<false/>"), std::size_t{kEntries});
    EXPECT_EQ(occurrences("<real>150"), std::size_t{kEntries});
    EXPECT_EQ(occurrences("<integer>-1</integer>"), std::size_t{kEntries / 5});
    EXPECT_EQ(occurrences("<integer>9223372036854775808</integer>"), std::size_t{kEntries});
    EXPECT_EQ(occurrences("<string>a</string>"), std::size_t{2 * kEntries});
}

TEST_F(UserDefaultsTest, TheStandardDefaultsFollowTheDevicesPath) {
    UserDefaults::setStandardPath(path_);
    UserDefaults::standardUserDefaults()->setObject("x", "k");
    UserDefaults::setStandardPath(path_);  // a new run of the app
    EXPECT_EQ(*UserDefaults::standardUserDefaults()->objectForKey("k"), Value("x"));
    UserDefaults::setStandardPath("");
    EXPECT_FALSE(UserDefaults::standardUserDefaults()->objectForKey("k"));
}

namespace {

std::string fixture(const std::string& name) { return *foundation::readFile(std::string(CORVELA_FIXTURES) + "/" + name); }

}  // namespace

TEST_F(UserDefaultsTest, EveryKindInAFileFromAnotherToolIsReadAndWrittenBackUnchanged) {
    foundation::writeFileAtomically(path_, fixture("defaults-every-kind.plist"));
    foundation::SystemLog::Capture log;
    UserDefaults defaults(path_);
    EXPECT_TRUE(log.lines().empty());
    const auto date = defaults.objectForKey("lastLaunch");
    ASSERT_TRUE(date && date->objectAs<foundation::Date>());
    EXPECT_EQ(date->objectAs<foundation::Date>()->timeIntervalSinceReferenceDate(), 736259415.0);
    ASSERT_TRUE(defaults.objectForKey("token")->objectAs<foundation::Data>());
    EXPECT_EQ(defaults.objectForKey("token")->objectAs<foundation::Data>()->bytes(), std::string("\x00\x01\xfe\xff", 4));
    ASSERT_TRUE(defaults.objectForKey("archiveRoot")->objectAs<foundation::UID>());
    EXPECT_EQ(defaults.objectForKey("archiveRoot")->objectAs<foundation::UID>()->value(), 7u);
    EXPECT_EQ(defaults.objectForKey("big")->doubleValue(), 9223372036854775808.0);
    EXPECT_EQ(defaults.objectForKey("negative")->integerValue(), -5);
    EXPECT_EQ(defaults.objectForKey("name")->text(), "Zo\xC3\xAB");
    const Value radius = defaults.dictionaryForKey("saved_geofences")->at("home").asRecord().at("radius");
    EXPECT_TRUE(radius.isNumber());
    EXPECT_EQ(radius.doubleValue(), 18446744073709551615.0) << "an unsigned 2^64-1 is positive";
    EXPECT_EQ(radius.unsignedValue(), UINT64_MAX);

    Record before;
    for (const char* key : {"saved_geofences", "lastLaunch", "token", "archiveRoot", "big", "negative", "ratio", "name",
                            "nested"})
        before.emplace(key, *defaults.objectForKey(key));
    defaults.setObject("later", "other");  // the whole domain is written again
    EXPECT_TRUE(log.lines().empty());

    UserDefaults reopened(path_);
    for (const auto& [key, value] : before) EXPECT_EQ(*reopened.objectForKey(key), value) << key;
    EXPECT_TRUE(reopened.objectForKey("big")->isUnsignedBeyondSigned());
}

// Another writer may list a dictionary's keys in any order, and even repeat one: the file reads
// whole, the last value of a repeated key winning, as Python's plistlib reads it too.
TEST_F(UserDefaultsTest, KeysOutOfOrderOrRepeatedInAFileFromAnotherToolAreAllRead) {
    foundation::writeFileAtomically(path_, fixture("defaults-unsorted-keys.plist"));
    foundation::SystemLog::Capture log;
    UserDefaults defaults(path_);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(defaults.objectForKey("a")->integerValue(), 3);
    EXPECT_EQ(defaults.objectForKey("b")->integerValue(), 1);
    EXPECT_EQ(defaults.objectForKey("B")->integerValue(), 4);
    EXPECT_FALSE(defaults.objectForKey("c"));
}

// Files that a common reader of the format aborts on, or loops on: each is kept aside whole,
// with one line, and the store starts empty.
TEST_F(UserDefaultsTest, HostileFilesAreKeptAsideWithOneLine) {
    for (const char* name : {"defaults-nul-key.plist", "defaults-offset-beyond.plist", "defaults-cycle.plist",
                             "defaults-object-count.plist"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(dir_);
        const std::string bytes = fixture(name);
        foundation::writeFileAtomically(path_, bytes);
        foundation::SystemLog::Capture log;
        UserDefaults defaults(path_);
        EXPECT_FALSE(defaults.objectForKey("a"));
        EXPECT_FALSE(defaults.objectForKey("plain"));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(path_), std::string::npos);
        EXPECT_EQ(foundation::readFile(path_ + ".corrupt"), bytes);
        EXPECT_FALSE(std::filesystem::exists(path_));
    }
}

TEST_F(UserDefaultsTest, KeysHoldingNulStayDistinctAndTheFileStaysReadable) {
    const std::string a("home\0A", 6), b("home\0B", 6), escapeLike("\xEF\xBF\xBF" "0", 4);
    {
        UserDefaults defaults(path_);
        defaults.setObject(1, a);
        defaults.setObject(2, b);
        defaults.setObject(3, escapeLike);
        defaults.setObject(Value(Record{{a, 4}, {"home", 5}}), "table");
    }
    UserDefaults reopened(path_);
    EXPECT_EQ(reopened.objectForKey(a), Value(1));
    EXPECT_EQ(reopened.objectForKey(b), Value(2));
    EXPECT_EQ(reopened.objectForKey(escapeLike), Value(3));
    EXPECT_FALSE(reopened.objectForKey("home"));
    EXPECT_EQ(*reopened.objectForKey("table"), Value(Record{{a, 4}, {"home", 5}}));
    const std::string command = "plistutil -i '" + path_ + "' -o /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(UserDefaultsTest, AFailedWriteLeavesOneLineTheOldFileAndNoTemporaryFile) {
    UserDefaults defaults(path_);
    defaults.setObject(1, "kept");
    defaults.synchronize();
    const std::string before = *foundation::readFile(path_);
    // A folder where the file should go: the rename over it fails after the new bytes are out.
    std::filesystem::rename(path_, dir_ + "/old.plist");
    std::filesystem::create_directories(path_ + "/in-the-way");
    foundation::SystemLog::Capture log;
    defaults.setObject(2, "lost");
    defaults.synchronize();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("UserDefaults: cannot write " + path_ + " (", 0), 0u) << log.lines()[0];
    EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(path_ + "/in-the-way"));
    EXPECT_EQ(defaults.objectForKey("lost"), Value(2)) << "the change stays for this run";
    EXPECT_EQ(*foundation::readFile(dir_ + "/old.plist"), before);
}
