#include "platform/foundation/HeapSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

namespace foundation {
namespace {

#if defined(__GLIBC__)
void keep(void* p) {
    asm volatile("" : : "r"(p) : "memory");
}

void* filled(std::size_t size) {
    void* p = std::malloc(size);
    std::memset(p, 1, size);
    keep(p);
    return p;
}

// Bytes the heap holds free: freed, not given back.
long heldFree() {
    return static_cast<long>(mallinfo2().fordblks);
}

// Pictures of many sizes made and dropped among small blocks that stay (a
// screen's rows and texts), after a large block was freed once (a frame
// buffer, a photo), as a window placing pictures frame after frame does.
// The exit status is the heap's free bytes grown, in MiB.
int heldAfterPictureTurnover() {
    if (!fixHeapBounds())
        return 100;
    using Picture = std::vector<std::uint32_t, OwnMappingAllocator<std::uint32_t>>;
    const long before = heldFree();
    std::free(filled(2u << 20));
    std::vector<Picture> pictures;
    std::vector<void*> rows;
    pictures.reserve(200);
    rows.reserve(200);
    for (int i = 0; i < 200; ++i) {
        const std::size_t bytes = kOwnMappingBytes + static_cast<std::size_t>(i % 7) * 37 * 1024;
        pictures.emplace_back(bytes / 4, 0xff00ff00u);
        keep(pictures.back().data());
        rows.push_back(filled(96));
    }
    pictures.clear();
    const long held = heldFree() - before;
    for (void* p : rows)
        std::free(p);
    return static_cast<int>(std::min(held / (1 << 20), 99L));
}

// Whether a block of `size` made after the bounds are set is a mapping of
// its own: 1 if so, 0 if it came from the heap.
int ownMappingOf(std::size_t size) {
    if (!fixHeapBounds())
        return 100;
    // glibc would raise its bound past the blocks below after this one.
    std::free(filled(4u << 20));
    const std::size_t mapped = mallinfo2().hblks;
    void* block = filled(size);
    const bool own = mallinfo2().hblks > mapped;
    std::free(block);
    return own ? 1 : 0;
}

// Resident anonymous memory of this process, in KiB.
long residentAnonKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "RssAnon: %ld kB", &kib) == 1)
            break;
    std::fclose(status);
    return kib;
}

// 16 MiB of small rows of which one in 64 stays (a chat's window letting
// its oldest rows go among newer ones). The exit status is what the heap
// still holds resident of the freed rows after the call, in MiB.
int residentAfterRowsGo() {
    constexpr std::size_t kRow = 512;
    constexpr int kRows = (16 << 20) / kRow;
    std::vector<void*> rows(kRows);
    for (void*& row : rows)
        row = filled(kRow);
    for (int i = 0; i < kRows; ++i)
        if (i % 64 != 0)
            std::free(rows[static_cast<std::size_t>(i)]);
    const long before = residentAnonKiB();
    returnFreePagesToSystem();
    const long after = residentAnonKiB();
    const long freedKiB = (kRows - kRows / 64) * static_cast<long>(kRow) / 1024;
    const long stillHeldKiB = freedKiB - (before - after);
    return static_cast<int>(std::clamp(stillHeldKiB / 1024, 0L, 99L));
}
#endif

TEST(HeapSetup, PicturesFreedAmongBlocksThatStayLeaveNoHeapHeld) {
#if defined(__GLIBC__)
    if (!kHeapHasOwnMappingBound)
        GTEST_SKIP() << "this build's allocator (a sanitizer's) has no such setting";
    // In a child of its own: the setting is the process's.
    EXPECT_EXIT(_exit(heldAfterPictureTurnover()), ::testing::ExitedWithCode(0), "");
#else
    GTEST_SKIP() << "not glibc";
#endif
}

// A long text read from the store, or its layout, is used again from the
// heap rather than mapped, zeroed and unmapped each time; a frame buffer
// has a mapping of its own. (A block the heap's free top can hold comes
// from there whatever its size, so the largest is beyond that.)
TEST(HeapSetup, BlocksOfAFewHundredKilobytesStayInTheHeap) {
#if defined(__GLIBC__)
    if (!kHeapHasOwnMappingBound)
        GTEST_SKIP() << "this build's allocator (a sanitizer's) has no such setting";
    struct Case {
        std::size_t size;
        int own;
    };
    for (const Case c : {Case{96, 0}, Case{kOwnMappingBytes, 0}, Case{256u << 10, 0},
                         Case{2 * kHeapTrimBytes, 1}}) {
        EXPECT_EXIT(_exit(ownMappingOf(c.size)), ::testing::ExitedWithCode(c.own), "") << c.size;
    }
#else
    GTEST_SKIP() << "not glibc";
#endif
}

TEST(HeapSetup, RowsFreedAmongRowsThatStayGoBackToTheSystem) {
#if defined(__GLIBC__)
    if (!kHeapReturnsFreePages)
        GTEST_SKIP() << "this build's allocator (a sanitizer's) gives memory back on its own";
    // Of 15.75 MiB freed, at most 2 MiB stays resident (the pages the rows
    // that stay sit on); without the call all of it does.
    EXPECT_EXIT(_exit(residentAfterRowsGo() <= 2 ? 0 : 1), ::testing::ExitedWithCode(0), "");
#else
    GTEST_SKIP() << "not glibc";
#endif
}

}  // namespace
}  // namespace foundation
