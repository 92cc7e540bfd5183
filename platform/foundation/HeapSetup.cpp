#include "platform/foundation/HeapSetup.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace foundation {

bool giveLargeBlocksTheirOwnMappings() {
    if constexpr (!kHeapHasOwnMappingBound) {
        return false;
    } else {
        // A bound that is set stays put: glibc no longer raises it (nor the
        // bound for trimming the heap's top) as blocks are freed.
        return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes)) == 1;
    }
}

bool returnFreePagesToSystem() {
    if constexpr (!kHeapReturnsFreePages)
        return false;
    else
        return malloc_trim(0) == 1;
}

}  // namespace foundation
