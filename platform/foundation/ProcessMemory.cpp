#include "platform/foundation/ProcessMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace foundation {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// The largest block a heap serves itself rather than map on its own: the room is such a block.
constexpr int kLargestHeapBlock = 32 << 20;
// The free end a heap keeps instead of giving it back: more than the room.
constexpr int kKeptFreeEnd = 64 << 20;

}  // namespace

bool ProcessMemory::makeHugePageRoom() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;  // the sanitizer's allocator, not the system's
#endif
    thread_local bool made = false;
    if (made) return false;
    made = true;
    if (mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) != 1 || mallopt(M_TRIM_THRESHOLD, kKeptFreeEnd) != 1) return false;
    // A block of the room's size grows the thread's heap by it; once the block is let go, its
    // memory is the heap's free end, where the thread's next blocks are cut from.
    void* block = std::malloc(kRoom);
    if (!block) return false;
    // Huge pages are whole aligned two megabytes; the block's first and last pages are shared
    // with its neighbours' headers, which marking leaves as they are.
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t start = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (begin + kRoom) & ~(kHugePage - 1);
    const bool marked = end > start && madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0;
    std::free(block);
    return marked;
}

}  // namespace foundation
