#include "platform/foundation/MappedBlockPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/foundation/HeapSetup.h"

namespace foundation {
namespace {

// A frame's picture of a window at 2x.
constexpr std::size_t kFrameBytes = 640 * 1136 * 4;
constexpr std::size_t kGranule = MappedBlockPool::kGranule;

TEST(MappedBlockPool, ABlockGivenBackIsTakenAgainForItsSizeOnly) {
    ScopedVirtualClock clock;
    MappedBlockPool pool;
    void* frame = pool.take(kFrameBytes);
    ASSERT_NE(frame, nullptr);
    std::memset(frame, 7, kFrameBytes);
    pool.give(frame, kFrameBytes);
    EXPECT_EQ(pool.keptBlocks(), 1u);
    EXPECT_EQ(pool.keptBytes(), MappedBlockPool::blockSize(kFrameBytes));

    void* larger = pool.take(2 * kFrameBytes);
    ASSERT_NE(larger, nullptr);
    EXPECT_NE(larger, frame);
    EXPECT_EQ(pool.keptBlocks(), 1u);
    // A picture a few pixels smaller falls in the same size.
    void* again = pool.take(kFrameBytes - 400);
    EXPECT_EQ(again, frame);
    EXPECT_EQ(pool.keptBlocks(), 0u);
    static_cast<char*>(again)[kFrameBytes - 401] = 1;
    pool.give(larger, 2 * kFrameBytes);
    pool.give(again, kFrameBytes - 400);
    EXPECT_EQ(pool.keptBlocks(), 2u);
}

TEST(MappedBlockPool, KeepsNoMoreThanItsBoundsTheOldestGoingFirst) {
    struct Case {
        const char* what;
        std::size_t blockBytes;
        int given;
        std::size_t kept;  // the newest this many
    };
    const MappedBlockPool::Limits limits{4 * kGranule, 3, std::chrono::seconds(2)};
    for (const Case c : {Case{"blocks", kGranule, 5, 3}, Case{"bytes", 2 * kGranule, 3, 2},
                         Case{"larger than all", 5 * kGranule, 1, 0}}) {
        SCOPED_TRACE(c.what);
        ScopedVirtualClock clock;
        MappedBlockPool pool(limits);
        std::vector<void*> blocks;
        for (int i = 0; i < c.given; ++i)
            blocks.push_back(pool.take(c.blockBytes));
        for (void* block : blocks)
            pool.give(block, c.blockBytes);
        ASSERT_EQ(pool.keptBlocks(), c.kept);
        EXPECT_EQ(pool.keptBytes(), c.kept * c.blockBytes);
        // Taken again newest first: the ones given last are the ones kept.
        std::vector<void*> taken;
        for (std::size_t i = 0; i < c.kept; ++i)
            taken.push_back(pool.take(c.blockBytes));
        for (std::size_t i = 0; i < c.kept; ++i)
            EXPECT_EQ(taken[i], blocks[blocks.size() - 1 - i]) << i;
        for (void* block : taken)
            pool.give(block, c.blockBytes);
    }
}

TEST(MappedBlockPool, ABlockKeptIdleGoesBackOnTheClocksTimer) {
    ScopedVirtualClock clock;
    MappedBlockPool pool;  // idle: 2 s
    void* first = pool.take(kGranule);
    void* second = pool.take(kGranule);
    pool.give(first, kGranule);
    clock->advance(std::chrono::seconds(1));
    pool.give(second, kGranule);
    clock->advance(std::chrono::milliseconds(999));
    EXPECT_EQ(pool.keptBlocks(), 2u);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(pool.keptBlocks(), 1u);
    // Taken and given back again: idle from then on.
    void* again = pool.take(kGranule);
    EXPECT_EQ(again, second);
    clock->advance(std::chrono::milliseconds(1500));
    pool.give(again, kGranule);
    clock->advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(pool.keptBlocks(), 1u);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(pool.keptBlocks(), 0u);
    // Nothing kept, nothing left on the clock.
    EXPECT_EQ(clock->pendingCount(), 0u);
}

TEST(MappedBlockPool, AMemoryWarningGivesEveryKeptBlockBack) {
    ScopedVirtualClock clock;
    MappedBlockPool pool;
    void* a = pool.take(kFrameBytes);
    void* b = pool.take(kGranule);
    pool.give(a, kFrameBytes);
    pool.give(b, kGranule);
    EXPECT_EQ(pool.releaseAll(), MappedBlockPool::blockSize(kFrameBytes) + kGranule);
    EXPECT_EQ(pool.keptBlocks(), 0u);
    EXPECT_EQ(pool.keptBytes(), 0u);
    // The timer then finds nothing to do.
    clock->advance(std::chrono::seconds(3));
    EXPECT_EQ(pool.releaseIdle(), 0u);
}

TEST(MappedBlockPool, OutlivesItsTimerAndItsClock) {
    ScopedVirtualClock outer;
    {
        // The pool goes first: its timer, when due, finds it gone.
        MappedBlockPool pool;
        pool.give(pool.take(kGranule), kGranule);
    }
    outer->advance(std::chrono::seconds(3));
    MappedBlockPool pool;
    {
        // The clock goes first, its timer with it: the next clock's timer
        // gives back what the pool kept before.
        ScopedVirtualClock inner;
        pool.give(pool.take(kGranule), kGranule);
    }
    void* block = pool.take(2 * kGranule);
    pool.give(block, 2 * kGranule);
    EXPECT_EQ(pool.keptBlocks(), 2u);
    outer->advance(std::chrono::seconds(2));
    EXPECT_EQ(pool.keptBlocks(), 0u);
}

// A picture the next frame makes again at the same size takes the pixels
// the last one dropped, where the process's allocator maps pictures.
TEST(MappedBlockPool, PicturesOfAFrameTakeTheLastFramesPixels) {
    if (!kPicturesHaveOwnMappings)
        GTEST_SKIP() << "this build's allocator (a sanitizer's) keeps pictures in its heap";
    ScopedVirtualClock clock;
    using Picture = std::vector<std::uint32_t, OwnMappingAllocator<std::uint32_t>>;
    const std::uint32_t* last = nullptr;
    for (int frame = 0; frame < 3; ++frame) {
        Picture picture(kFrameBytes / 4, 0xff000000u + static_cast<std::uint32_t>(frame));
        if (last != nullptr)
            EXPECT_EQ(picture.data(), last) << frame;
        EXPECT_EQ(picture[kFrameBytes / 4 - 1], 0xff000000u + static_cast<std::uint32_t>(frame));
        last = picture.data();
    }
    EXPECT_GE(picturePool().keptBytes(), kFrameBytes);
    picturePool().releaseAll();
}

}  // namespace
}  // namespace foundation
