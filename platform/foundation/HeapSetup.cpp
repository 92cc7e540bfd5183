#include "platform/foundation/HeapSetup.h"

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace foundation {

bool fixHeapBounds() {
    if constexpr (!kHeapHasOwnMappingBound) {
        return false;
    } else {
        // A bound that is set stays put: glibc no longer moves either of
        // them as blocks are freed.
        return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapOwnMappingBytes)) == 1 &&
               mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapTrimBytes)) == 1;
    }
}

bool returnFreePagesToSystem() {
    if constexpr (!kHeapReturnsFreePages)
        return false;
    else
        return malloc_trim(0) == 1;
}

void* mapOwnBlock(std::size_t bytes) noexcept {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void unmapOwnBlock(void* block, std::size_t bytes) noexcept {
    if (block)
        munmap(block, bytes);
}

}  // namespace foundation
