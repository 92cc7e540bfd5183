#include "platform/foundation/HeapSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    if (!giveLargeBlocksTheirOwnMappings())
        return 100;
    const long before = heldFree();
    std::free(filled(2u << 20));
    std::vector<void*> pictures, rows;
    for (int i = 0; i < 200; ++i) {
        pictures.push_back(filled(kOwnMappingBytes + static_cast<std::size_t>(i % 7) * 37 * 1024));
        rows.push_back(filled(96));
    }
    for (void* p : pictures)
        std::free(p);
    const long held = heldFree() - before;
    for (void* p : rows)
        std::free(p);
    return static_cast<int>(std::min(held / (1 << 20), 99L));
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
