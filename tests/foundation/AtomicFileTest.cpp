/*
 * Checks how AtomicFile treats bytes it can't use and writes it can't finish. read() hands the
 * file's bytes to a decoder; if that throws, the file moves to the next free .corrupt name and one
 * line is logged, so the next write destroys nothing. Writing goes through a .tmp file and a
 * rename, so a failure leaves the old contents in place.
 */
#include "platform/foundation/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "platform/foundation/SystemLog.h"

namespace {

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array. The store folder
        // inside isn't created here: the first write has to make it.
        char pattern[] = "/tmp/atomicfile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/store/state.json";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_;
    std::string path_;
};

// No word of a line is written twice in a row ("cannot read reading …").
bool doublesAWord(const std::string& line) {
    std::istringstream words(line);
    // Starts empty, which no word read by >> can equal, so the first word doesn't count as
    // doubled.
    std::string previous, word;
    while (words >> word) {
        if (word == previous) return true;
        previous = word;
    }
    return false;
}

// A decoder that rejects whatever it gets; its message appears in brackets in the log line.
void refuse(const std::string&) { throw std::invalid_argument("not a state file"); }

TEST_F(AtomicFileTest, UndecodableFilesAreKeptAsideOneAfterAnotherNeverOverwritten) {
    const foundation::AtomicFile file(path_, "Store");
    foundation::SystemLog::Capture log;
    std::vector<std::string> contents{"first", "second", "third"};
    for (const auto& bytes : contents) {
        ASSERT_TRUE(file.write(bytes));
        EXPECT_FALSE(file.read(refuse, "starting empty"));
    }
    // Set aside by moving, not copying, so the original name is free again.
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_EQ(foundation::readFile(path_ + ".corrupt"), "first");
    EXPECT_EQ(foundation::readFile(path_ + ".corrupt.1"), "second");
    EXPECT_EQ(foundation::readFile(path_ + ".corrupt.2"), "third");
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[1], "Store: cannot read " + path_ + " (not a state file); kept as " + path_ +
                                  ".corrupt.1; starting empty");

    EXPECT_FALSE(file.read(refuse, "starting empty")) << "a missing file";
    EXPECT_EQ(log.lines().size(), 3u) << "is no news";

    // Takes bytes directly, with no file at path_, and goes on in the same numbering: .corrupt.3
    // follows the three names in use.
    ASSERT_TRUE(file.keepAside("part", "one record cannot be decoded"));
    EXPECT_EQ(log.lines().back(), "Store: one record cannot be decoded; kept as " + path_ + ".corrupt.3");
    EXPECT_EQ(foundation::readFile(path_ + ".corrupt.3"), "part");
    for (const auto& line : log.lines()) EXPECT_FALSE(doublesAWord(line)) << line;
}

TEST_F(AtomicFileTest, AFailedWriteLeavesOneLineTheOldFileAndNoTemporaryFile) {
    const foundation::AtomicFile file(path_, "Store");
    ASSERT_TRUE(file.write("old"));
    foundation::SystemLog::Capture log;

    // The folder is a file: nothing can be made in it.
    const foundation::AtomicFile inAFile(path_ + "/inner.json", "Store");
    EXPECT_FALSE(inAFile.write("new"));
    // The file is a folder: the new bytes are out before the rename fails.
    const std::string folder = dir_ + "/folder";
    std::filesystem::create_directories(folder + "/in-the-way");
    EXPECT_FALSE(foundation::AtomicFile(folder, "Store").write("new"));

    EXPECT_FALSE(std::filesystem::exists(folder + ".tmp"));
    EXPECT_EQ(foundation::readFile(path_), "old");
    ASSERT_EQ(log.lines().size(), 2u);
    // Only the start is compared, which leaves the system's reason in brackets open.
    EXPECT_EQ(log.lines()[0].rfind("Store: cannot write " + path_ + "/inner.json (", 0), 0u) << log.lines()[0];
    EXPECT_EQ(log.lines()[1], "Store: cannot write " + folder + " (Is a directory)");
    for (const auto& line : log.lines()) EXPECT_FALSE(doublesAWord(line)) << line;
}

}  // namespace
