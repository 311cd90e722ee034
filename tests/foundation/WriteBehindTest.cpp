#include "platform/foundation/WriteBehind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

namespace {

class WriteBehindTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/writebehind-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/store.txt";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_;
    std::string path_;
};

// Changes made while a write is under way all go into the one write after it.
TEST_F(WriteBehindTest, ABurstOfChangesIsOneWrite) {
    std::atomic<int> value{0};
    std::atomic<int> snapshots{0};
    std::promise<void> firstTaken, release;
    auto released = release.get_future().share();
    foundation::WriteBehind writer(foundation::AtomicFile(path_, "Store"), [&]() -> std::optional<std::string> {
        if (snapshots.fetch_add(1) == 0) {
            const std::string bytes = std::to_string(value.load());
            firstTaken.set_value();
            released.wait();
            return bytes;
        }
        return std::to_string(value.load());
    });
    value = 1;
    writer.changed();
    firstTaken.get_future().wait();
    for (int i = 2; i <= 1000; ++i) {
        value = i;
        writer.changed();
    }
    release.set_value();
    writer.flush();
    EXPECT_EQ(snapshots.load(), 2);
    EXPECT_EQ(foundation::readFile(path_), "1000");
}

// Whatever thread flushes, the file then holds at least what that thread changed before.
TEST_F(WriteBehindTest, AFlushSeesEveryChangeMadeBeforeIt) {
    std::atomic<int> value{0};
    std::atomic<int> onDisk{0};
    foundation::WriteBehind writer(foundation::AtomicFile(path_, "Store"), [&]() -> std::optional<std::string> {
        return std::to_string(value.load());
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                const int mine = value.fetch_add(1) + 1;
                writer.changed();
                if (i % 10 == 0) {
                    writer.flush();
                    EXPECT_GE(std::stoi(*foundation::readFile(path_)), mine);
                    onDisk.fetch_add(1);
                }
            }
        });
    for (auto& t : threads) t.join();
    writer.flush();
    EXPECT_EQ(foundation::readFile(path_), "200");
    EXPECT_EQ(onDisk.load(), 20);
}

TEST_F(WriteBehindTest, ChangesLandWithoutAFlushAndAtDestruction) {
    std::atomic<int> value{1};
    {
        foundation::WriteBehind writer(foundation::AtomicFile(path_, "Store"),
                                       [&]() -> std::optional<std::string> { return std::to_string(value.load()); });
        writer.changed();
        while (!foundation::readFile(path_)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(foundation::readFile(path_), "1");
        value = 2;
        writer.changed();
    }
    EXPECT_EQ(foundation::readFile(path_), "2");
}

// flushAll asks every writer first and then waits for each: still, once it returns, every
// file holds every change marked before it, whichever writer finished first.
TEST_F(WriteBehindTest, FlushAllReturnsOnceEveryStoreIsOnDisk) {
    constexpr int kStores = 4;
    std::atomic<int> values[kStores] = {};
    std::vector<std::unique_ptr<foundation::WriteBehind>> writers;
    for (int i = 0; i < kStores; ++i)
        writers.push_back(std::make_unique<foundation::WriteBehind>(
            foundation::AtomicFile(path_ + std::to_string(i), "Store"), [&values, i]() -> std::optional<std::string> {
                // The later stores write faster, so that they finish before the first.
                std::this_thread::sleep_for(std::chrono::milliseconds(5 * (kStores - i)));
                return std::to_string(values[i].load());
            }));
    for (int round = 1; round <= 3; ++round) {
        for (int i = 0; i < kStores; ++i) {
            values[i] = round * 10 + i;
            writers[i]->changed();
        }
        foundation::WriteBehind::flushAll();
        for (int i = 0; i < kStores; ++i) {
            EXPECT_EQ(foundation::readFile(path_ + std::to_string(i)), std::to_string(round * 10 + i));
            EXPECT_FALSE(writers[i]->pending());
        }
    }
}

}  // namespace
