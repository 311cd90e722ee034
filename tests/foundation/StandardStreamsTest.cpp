// Whole lines on the standard streams, written at once or held and written together. Both streams
// go to one file here, so that the order between them shows.
#include "platform/foundation/StandardStreams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using foundation::StandardStreams;
using Stream = StandardStreams::Stream;

namespace {

// Points standard output and standard error at one file for its lifetime.
class BothStreamsToOneFile {
public:
    BothStreamsToOneFile()
        : path_(std::filesystem::temp_directory_path() / ("streams-" + std::to_string(::getpid()) + ".txt")) {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = ::dup(1);
        savedErr_ = ::dup(2);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~BothStreamsToOneFile() { restore(); }

    std::string text() const {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Back to the test's own streams, before anything is reported.
    void restore() {
        if (savedOut_ < 0) return;
        std::fflush(stdout);
        ::dup2(savedOut_, 1);
        ::dup2(savedErr_, 2);
        ::close(savedOut_);
        ::close(savedErr_);
        savedOut_ = savedErr_ = -1;
        std::filesystem::remove(path_);
    }

private:
    std::filesystem::path path_;
    int savedOut_ = -1, savedErr_ = -1;
};

}  // namespace

TEST(StandardStreams, LinesKeepTheirOrderAcrossStreamsWhetherHeldOrNot) {
    BothStreamsToOneFile file;
    StandardStreams::writeLine(Stream::output, "out 1");
    StandardStreams::writeLine(Stream::error, "err 1 %s%n");
    StandardStreams::hold();
    StandardStreams::hold();
    StandardStreams::writeLine(Stream::error, "held err 2");
    StandardStreams::writeLine(Stream::output, "held out 2");
    StandardStreams::writeLine(Stream::output, "held out 3");
    StandardStreams::writeLine(Stream::error, "");
    const std::string whileHeld = file.text();
    StandardStreams::release();
    const std::string afterInner = file.text();
    StandardStreams::release();
    StandardStreams::writeLine(Stream::error, "err 4");
    const std::string all = file.text();
    file.restore();

    EXPECT_EQ(whileHeld, "out 1\nerr 1 %s%n\n");
    EXPECT_EQ(afterInner, whileHeld) << "only the last hold to end writes";
    EXPECT_EQ(all, "out 1\nerr 1 %s%n\nheld err 2\nheld out 2\nheld out 3\n\nerr 4\n");
}

TEST(StandardStreams, HeldLinesPassTheGuardTogetherOnce) {
    BothStreamsToOneFile file;
    int guarded = 0;
    StandardStreams::setGuard([&](const std::function<void()>& write) {
        ++guarded;
        std::fputs("[", stdout);  // where the console moves its line out of the way
        write();
        std::fputs("]", stdout);
        std::fflush(stdout);
    });
    StandardStreams::hold();
    StandardStreams::writeLine(Stream::output, "a");
    StandardStreams::writeLine(Stream::error, "b");
    StandardStreams::release();
    StandardStreams::writeLine(Stream::output, "c");
    StandardStreams::setGuard({});
    const std::string all = file.text();
    file.restore();
    EXPECT_EQ(guarded, 2);
    EXPECT_EQ(all, "[a\nb\n][c\n]");
}

// A line of another thread, written after held ones, waits for them: it never overtakes them.
TEST(StandardStreams, ALineOfAnotherThreadWaitsForTheHeldOnes) {
    BothStreamsToOneFile file;
    StandardStreams::hold();
    StandardStreams::writeLine(Stream::error, "first");
    std::thread other([] { StandardStreams::writeLine(Stream::output, "second"); });
    other.join();
    std::thread ender([] { StandardStreams::release(); });
    ender.join();
    StandardStreams::writeLine(Stream::output, "third");
    const std::string all = file.text();
    file.restore();
    EXPECT_EQ(all, "first\nsecond\nthird\n");
}

TEST(StandardStreamsDeathTest, LinesStillHeldAtExitAreWritten) {
    EXPECT_EXIT(
        {
            StandardStreams::hold();
            StandardStreams::writeLine(Stream::error, "held until exit");
            std::exit(3);
        },
        testing::ExitedWithCode(3), "held until exit\n");
}
