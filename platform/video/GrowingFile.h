#pragma once
// A file a download is still writing, read by a player while it grows. The
// download's side reports how far it got, where the finished file went, or
// that it failed; a read of bytes that are not there yet waits until the
// download moved on, finished or failed, or the reader gave up (cancel).
// Nothing waits on a timer: a stalled download ends by its own idle time-out,
// which fails it and so wakes the reader.
//
// The partial file may be renamed to its place when the download finishes:
// a descriptor opened before keeps reading the same bytes; one opened after
// opens the finished file.
//
// A read beyond the bytes written so far (a video whose index sits at its
// end) need not wait for the whole download: when the file server answers
// byte ranges, such reads fetch their block by a range request of their own.
// At most kRangeCacheBlocks blocks are kept, the least recently read going
// first, so memory stays bounded whatever the file's size.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"

namespace video {

// Bytes of the whole file fetched from where the download comes from.
class RangeReader {
  public:
    virtual ~RangeReader() = default;
    // Up to `length` bytes at `offset`: fewer at the file's end, none past
    // it; an error when the server would not tell. Blocks.
    virtual foundation::Result<std::string> read(std::uint64_t offset, std::size_t length) = 0;
    // Ends a read in progress and fails every later one (any thread).
    virtual void cancel() = 0;
};

class GrowingFile {
  public:
    // Bytes fetched by one range request, and how many such blocks are kept.
    static constexpr std::size_t kRangeBlockBytes = 256 * 1024;
    static constexpr std::size_t kRangeCacheBlocks = 16;

    explicit GrowingFile(std::filesystem::path partial);
    ~GrowingFile();
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

    // --- The download (any thread) ---
    // Bytes written so far and the file's whole size (0: not known yet).
    void grew(std::uint64_t written, std::uint64_t total);
    void finished(std::filesystem::path file);
    void failed(std::string reason);

    // Where reads beyond the written bytes may fetch them (null: they wait).
    void setRangeReader(std::shared_ptr<RangeReader> reader);

    // --- The reader ---
    // Wakes a waiting read (and ends a range request); every read from now
    // on fails.
    void cancel();
    // Up to `size` bytes at `offset` into `buffer`: the count, 0 at the end
    // of the finished file, -1 when the download failed or reading was
    // cancelled. Waits while the bytes are still to come.
    long read(std::uint64_t offset, char* buffer, std::size_t size);
    // Whether a read at `offset` would return without waiting.
    bool isAvailable(std::uint64_t offset) const;

    // The whole size once the download has announced it.
    std::optional<std::uint64_t> totalSize() const;
    std::uint64_t written() const;
    bool isComplete() const;
    // The finished file, once complete.
    std::optional<std::filesystem::path> finishedFile() const;
    std::optional<std::string> failure() const;
    // Range requests made so far, and the bytes they keep now.
    int rangeRequests() const;
    std::size_t rangeCacheBytes() const;

  private:
    // Opens the current file when none is open; mutex_ held.
    void openLocked();
    void closeLocked();
    // Reads at `offset`, past the written bytes, from the range blocks,
    // fetching the block when it is not kept; nothing when the server would
    // not tell (the read then waits for the download). Unlocks while fetching.
    std::optional<long> readByRange(std::unique_lock<std::mutex>& lock, std::uint64_t offset, char* buffer,
                                    std::size_t size);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::filesystem::path partial_;
    std::optional<std::filesystem::path> finished_;
    std::optional<std::string> failure_;
    bool cancelled_ = false;
    std::uint64_t written_ = 0;
    std::uint64_t total_ = 0;
    // Bumped by every report, so a waiting read knows something changed.
    std::uint64_t generation_ = 0;
    int fd_ = -1;
    bool reopened_ = false;

    struct Block {
        std::string bytes;
        std::uint64_t lastUse = 0;
    };
    std::shared_ptr<RangeReader> rangeReader_;
    bool rangeFailed_ = false;
    std::map<std::uint64_t, Block> blocks_;  // by first byte
    std::uint64_t uses_ = 0;
    int rangeRequests_ = 0;
};

}  // namespace video
