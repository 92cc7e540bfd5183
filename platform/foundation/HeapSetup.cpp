#include "platform/foundation/HeapSetup.h"

#include "platform/foundation/MappedBlockPool.h"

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
    return picturePool().take(bytes);
}

void unmapOwnBlock(void* block, std::size_t bytes) noexcept {
    picturePool().give(block, bytes);
}

}  // namespace foundation
