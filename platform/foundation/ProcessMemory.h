#pragma once

#include <cstddef>

namespace foundation {

// Room for bulk work in the heap of the calling thread.
//
// Most of what a large piece of work costs here (a table of 10,000 regions read from the script
// on the JavaScript thread, turned into regions on the module queue, stored on the main thread)
// is not the allocator's work but the page faults of memory touched for the first time: on a
// virtual machine a fault takes microseconds, and such a table touches tens of megabytes. Where a
// thread has room backed by transparent huge pages, one fault maps two megabytes instead.
//
// makeHugePageRoom() gives the calling thread's heap kRoom bytes at its free end, marked for huge
// pages and not yet touched: it takes no memory until used, and the heap keeps it rather than give
// it back. For that, the first call sets the allocator for the whole process: blocks up to 32 MB
// come from the heaps rather than mappings of their own, and a heap keeps up to 64 MB of free end.
// Only bulk work gets it, through makeHugePageRoomFor(): a list of thousands of entries crossing
// from the script or into a module call. Lighter work keeps small pages: its heap creeps a little
// as it goes, and in marked memory each step of that creep would take two megabytes at once. The
// launch keeps them too, for a huge page costs more to clear than its scattered allocations gain.
// Where the heap is not the system allocator's own (under a sanitizer) it makes nothing.
//
// Threads: any; each thread makes its room once, a later call does nothing.
class ProcessMemory {
public:
    static constexpr std::size_t kRoom = std::size_t{24} << 20;
    // The entries from which a list is bulk work: a table of 10,000 regions is, one of a thousand
    // is not.
    static constexpr std::size_t kBulkEntries = 4096;
    static constexpr bool isBulk(std::size_t entries) { return entries >= kBulkEntries; }

    // True when this call made the room.
    static bool makeHugePageRoom();
    // The room, for work on a list of `entries` entries when that is bulk work.
    static bool makeHugePageRoomFor(std::size_t entries) { return isBulk(entries) && makeHugePageRoom(); }
};

}  // namespace foundation
