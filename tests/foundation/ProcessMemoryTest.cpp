/*
 * Checks that ProcessMemory sets aside huge-page memory only for big jobs, and that malloc then
 * cuts blocks from it. The kernel's account in /proc/self/smaps is the witness: mappingOf finds
 * the mapping around an address and returns its flags and resident size.
 */
#include "platform/foundation/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using foundation::ProcessMemory;

// The mapping of this process that holds `address`, as /proc/self/smaps tells it.
struct Mapping {
    bool found = false;
    std::size_t residentKb = 0;
    std::string flags;
};

Mapping mappingOf(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    Mapping mapping;
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        // A mapping starts with a line such as 7f00-7f80 rw-p, and its fields follow as Name:
        // value. The colon test helps tell them apart: a header may have a colon in its device
        // number, but only after the first space.
        if (head >> std::hex >> begin >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
            if (inside) break;
            inside = begin <= at && at < end;
            mapping.found = mapping.found || inside;
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            mapping.residentKb = std::stoul(line.substr(4));
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            mapping.flags = line.substr(8);
        }
    }
    return mapping;
}

TEST(ProcessMemoryTest, OnlyBulkWorkGetsARoomMarkedForHugePagesUntouchedAndServingItsNextBlocks) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator is not the system's";
#endif
    // A fresh thread, because the room is granted once per thread and the runner's own may have
    // had it already. The refusal one entry below the limit must not use up that chance.
    std::thread([] {
        EXPECT_FALSE(ProcessMemory::makeHugePageRoomFor(ProcessMemory::kBulkEntries - 1))
            << "light work keeps small pages";
        ASSERT_TRUE(ProcessMemory::makeHugePageRoomFor(ProcessMemory::kBulkEntries));
        EXPECT_FALSE(ProcessMemory::makeHugePageRoom()) << "once per thread";
        // Cut from the room: a block reaching past its first huge page lies in marked memory.
        constexpr std::size_t kBlock = std::size_t{6} << 20;
        void* block = std::malloc(kBlock);
        ASSERT_NE(block, nullptr);
        const char* inside = static_cast<const char*>(block) + (std::size_t{4} << 20);
        const Mapping mapping = mappingOf(inside);
        ASSERT_TRUE(mapping.found);
        // The hg flag marks memory advised for huge pages.
        EXPECT_NE(mapping.flags.find(" hg"), std::string::npos) << mapping.flags;
        EXPECT_LT(mapping.residentKb * 1024, ProcessMemory::kRoom / 2) << "the room takes memory only once used";
        std::free(block);
    }).join();
}

}  // namespace
