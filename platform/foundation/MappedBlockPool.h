#pragma once
// Large blocks made and dropped again and again in a few sizes (the pictures
// a window draws frame after frame) are mappings of their own, kept out of
// the heap (HeapSetup.h). Mapping each afresh costs the system's zeroing and
// a page fault per page, and unmapping it again the same later: a screen
// drawn whole makes and drops a picture of a few MiB a frame. So a dropped
// block is kept a short while, by size, for the next one of that size.
//
// What is kept is bounded: at most `maxBlocks` blocks and `maxBytes` bytes,
// the oldest unmapped to make room; one kept `idle` without being taken
// again is unmapped on a timer of the app's clock; a memory warning unmaps
// them all. Sizes are rounded up to `kGranule`, so pictures a few pixels
// apart share their blocks. A block taken again holds what its last user
// wrote, not zeros: its taker writes every byte it reads (a vector fills
// what it makes). Any thread.

#include <chrono>
#include <cstddef>
#include <memory>

#include "platform/foundation/Clock.h"

namespace foundation {

class MappedBlockPool {
  public:
    static constexpr std::size_t kGranule = 64 * 1024;
    struct Limits {
        std::size_t maxBytes = 16u << 20;
        std::size_t maxBlocks = 8;
        Clock::Duration idle = std::chrono::seconds(2);
    };

    MappedBlockPool();
    explicit MappedBlockPool(Limits limits);
    // Unmaps what it keeps; a timer still scheduled then does nothing.
    ~MappedBlockPool();
    MappedBlockPool(const MappedBlockPool&) = delete;
    MappedBlockPool& operator=(const MappedBlockPool&) = delete;

    // The size a block of `bytes` is mapped and kept at.
    static std::size_t blockSize(std::size_t bytes);

    // A kept block of this size, else a fresh mapping; null when the system
    // has none to give.
    void* take(std::size_t bytes) noexcept;
    // `block` came from take(bytes).
    void give(void* block, std::size_t bytes) noexcept;

    // Unmaps the blocks kept `idle` or longer (what the timer does); the
    // bytes given back.
    std::size_t releaseIdle() noexcept;
    // Unmaps every kept block (a memory warning); the bytes given back.
    std::size_t releaseAll() noexcept;

    std::size_t keptBytes() const;
    std::size_t keptBlocks() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// The pool of pictures' pixels (never destroyed).
MappedBlockPool& picturePool();

}  // namespace foundation
