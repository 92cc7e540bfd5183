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

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace video {

class GrowingFile {
  public:
    explicit GrowingFile(std::filesystem::path partial);
    ~GrowingFile();
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

    // --- The download (any thread) ---
    // Bytes written so far and the file's whole size (0: not known yet).
    void grew(std::uint64_t written, std::uint64_t total);
    void finished(std::filesystem::path file);
    void failed(std::string reason);

    // --- The reader ---
    // Wakes a waiting read; every read from now on fails.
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

  private:
    // Opens the current file when none is open; mutex_ held.
    void openLocked();
    void closeLocked();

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
};

}  // namespace video
