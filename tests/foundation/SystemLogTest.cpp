/*
 * Checks where a log line goes: to a Capture while one lives, and also to a file once setFile has
 * accepted it, with percent signs left as they are.
 */
#include "platform/foundation/SystemLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using foundation::SystemLog;

TEST(SystemLog, WritesTheLineAsDataNeverAsAFormat) {
    SystemLog::Capture capture;
    SystemLog::write("📍 didEnterRegion: %s%n%d");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"📍 didEnterRegion: %s%n%d"});
}

TEST(SystemLog, AlsoAppendsToTheFileItIsGiven) {
    const auto path = std::filesystem::temp_directory_path() / ("systemlog-" + std::to_string(::getpid()) + ".log");
    // Lines are appended, so a leftover file would spoil the comparison.
    std::filesystem::remove(path);
    ASSERT_TRUE(SystemLog::setFile(path.string()));
    SystemLog::write("first %n");
    SystemLog::write("second");
    ASSERT_TRUE(SystemLog::setFile(""));
    // Must not reach the file, which was given up just before.
    SystemLog::write("not in the file");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "first %n\nsecond\n");
    std::filesystem::remove(path);
    EXPECT_FALSE(SystemLog::setFile("/nonexistent-folder/x.log"));
}
