#pragma once
// How the process's heap treats large blocks.
//
// glibc puts a block of 128 KiB or more in a mapping of its own, which goes
// back to the system when the block is freed, but it raises that bound to
// the size of every such block freed (up to 32 MiB). After the first picture
// of a few hundred KiB is let go, every later picture lands in the heap
// itself, and pictures of many sizes made and dropped frame after frame (the
// pictures a chat places while its rows move) leave holes there that the
// heap keeps: a window's anonymous memory grew by 4 to 5 MiB over a few
// thousand arrivals into an open chat and stayed, with 15 MB of it free but
// held.
//
// So the blocks made and dropped frame after frame, a picture's pixels, are
// kept out of the heap: from `kOwnMappingBytes` up they are mappings of
// their own (`OwnMappingAllocator`), kept for reuse when freed. The heap's
// own bounds are fixed (`fixHeapBounds`) where glibc would move them: other
// large blocks (a long text read from the store, a text's layout) stay in
// the heap up to `kHeapOwnMappingBytes` and are used again there, instead
// of each being a fresh mapping, zeroed by the system and unmapped again;
// the heap gives its free top back past `kHeapTrimBytes`.

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define APP_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define APP_HEAP_SANITIZED 1
#endif
#endif

namespace foundation {

// A picture's pixels from this size up are a mapping of their own.
inline constexpr std::size_t kOwnMappingBytes = 64 * 1024;
// Any other block from this size up is a mapping of its own (a window's
// frame buffer); below it, blocks come from the heap.
inline constexpr std::size_t kHeapOwnMappingBytes = 1024 * 1024;
// Free memory at the heap's top beyond this goes back to the system when a
// block is freed.
inline constexpr std::size_t kHeapTrimBytes = 2 * 1024 * 1024;

// Whether this build's allocator has the settings: glibc's has, the address
// sanitizer's (which maps large blocks apart by itself) has not.
#if defined(__GLIBC__) && !defined(APP_HEAP_SANITIZED)
inline constexpr bool kHeapHasOwnMappingBound = true;
inline constexpr bool kHeapReturnsFreePages = true;
#else
inline constexpr bool kHeapHasOwnMappingBound = false;
// The sanitizer's allocator gives freed memory back on its own schedule.
inline constexpr bool kHeapReturnsFreePages = false;
#endif
// A sanitizer build keeps pictures in its own heap, where it checks their
// bounds.
inline constexpr bool kPicturesHaveOwnMappings = kHeapHasOwnMappingBound;

// Call once at start-up, before other threads allocate; false where the
// allocator has no such settings.
bool fixHeapBounds();

// Hands the whole free pages inside the heap back to the system. The heap
// keeps the pages of small blocks that are freed among blocks that stay (a
// chat letting its oldest rows go while newer ones stay) until something
// asks for them again; call this after letting many such blocks go. False
// where the allocator has no such call or nothing was given back.
bool returnFreePagesToSystem();

// A picture's block: one of that size picturePool() kept (MappedBlockPool.h,
// not zeroed), else a fresh mapping; null when the system has none to give.
void* mapOwnBlock(std::size_t bytes) noexcept;
void unmapOwnBlock(void* block, std::size_t bytes) noexcept;

// The allocator of blocks made and dropped frame after frame in many sizes:
// from kOwnMappingBytes up, each is a mapping of its own, given back to the
// picture pool when freed (see above); below, an ordinary heap block.
template <typename T>
struct OwnMappingAllocator {
    using value_type = T;

    OwnMappingAllocator() = default;
    template <typename U>
    OwnMappingAllocator(const OwnMappingAllocator<U>&) noexcept {}

    static bool ownMapping(std::size_t n) {
        return kPicturesHaveOwnMappings && n * sizeof(T) >= kOwnMappingBytes;
    }

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        if (!ownMapping(n))
            return std::allocator<T>().allocate(n);
        void* block = mapOwnBlock(n * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (ownMapping(n))
            unmapOwnBlock(p, n * sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }

    template <typename U>
    bool operator==(const OwnMappingAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace foundation
