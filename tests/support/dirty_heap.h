#pragma once
// Leaves the allocator's free blocks of every small size filled with a pattern, so that what is
// allocated next (a coroutine's frame among them) starts with junk instead of the zeros of fresh
// memory: a slot read before anything wrote it then shows at once, not only when an earlier
// test happened to leave junk there.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tolvu::test {

inline void dirtyFreeBlocks(unsigned char pattern = 0xA5) {
    // through a volatile pointer: a block made and freed unseen may not be made at all
    void *(*volatile allocate)(std::size_t) = std::malloc;
    void (*volatile release)(void *) = std::free;
    std::vector<void *> blocks;
    for (std::size_t size = 16; size <= 4096; size += 16) {
        for (int copy = 0; copy < 2; ++copy) {
            void *block = allocate(size);
            if (!block) continue;
            std::memset(block, pattern, size);
            blocks.push_back(block);
        }
    }
    for (void *block : blocks) release(block);
}

}  // namespace tolvu::test
