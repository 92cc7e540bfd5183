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
// held. A fixed bound keeps every block from `kOwnMappingBytes` up in a
// mapping of its own, returned whole when it is freed.

#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define APP_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define APP_HEAP_SANITIZED 1
#endif
#endif

namespace foundation {

inline constexpr std::size_t kOwnMappingBytes = 64 * 1024;

// Whether this build's allocator has the setting: glibc's has, the address
// sanitizer's (which maps large blocks apart by itself) has not.
#if defined(__GLIBC__) && !defined(APP_HEAP_SANITIZED)
inline constexpr bool kHeapHasOwnMappingBound = true;
inline constexpr bool kHeapReturnsFreePages = true;
#else
inline constexpr bool kHeapHasOwnMappingBound = false;
// The sanitizer's allocator gives freed memory back on its own schedule.
inline constexpr bool kHeapReturnsFreePages = false;
#endif

// Call once at start-up, before other threads allocate; false where the
// allocator has no such setting.
bool giveLargeBlocksTheirOwnMappings();

// Hands the whole free pages inside the heap back to the system. The heap
// keeps the pages of small blocks that are freed among blocks that stay (a
// chat letting its oldest rows go while newer ones stay) until something
// asks for them again; call this after letting many such blocks go. False
// where the allocator has no such call or nothing was given back.
bool returnFreePagesToSystem();

}  // namespace foundation
