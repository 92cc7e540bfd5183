#include "platform/video/GrowingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace video {

GrowingFile::GrowingFile(std::filesystem::path partial) : partial_(std::move(partial)) {}

GrowingFile::~GrowingFile() {
    std::lock_guard lock(mutex_);
    closeLocked();
}

void GrowingFile::grew(std::uint64_t written, std::uint64_t total) {
    {
        std::lock_guard lock(mutex_);
        written_ = std::max(written_, written);
        if (total > 0)
            total_ = total;
        ++generation_;
    }
    changed_.notify_all();
}

void GrowingFile::finished(std::filesystem::path file) {
    {
        std::lock_guard lock(mutex_);
        finished_ = std::move(file);
        ++generation_;
    }
    changed_.notify_all();
}

void GrowingFile::failed(std::string reason) {
    {
        std::lock_guard lock(mutex_);
        if (!finished_)
            failure_ = std::move(reason);
        ++generation_;
    }
    changed_.notify_all();
}

void GrowingFile::setRangeReader(std::shared_ptr<RangeReader> reader) {
    std::lock_guard lock(mutex_);
    rangeReader_ = std::move(reader);
    rangeFailed_ = false;
}

void GrowingFile::cancel() {
    std::shared_ptr<RangeReader> ranges;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        ++generation_;
        ranges = rangeReader_;
    }
    changed_.notify_all();
    if (ranges)
        ranges->cancel();
}

void GrowingFile::openLocked() {
    if (fd_ >= 0)
        return;
    const std::filesystem::path& path = finished_ ? *finished_ : partial_;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

void GrowingFile::closeLocked() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

long GrowingFile::read(std::uint64_t offset, char* buffer, std::size_t size) {
    if (size == 0)
        return 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (cancelled_ || failure_)
            return -1;
        const std::uint64_t seen = generation_;
        openLocked();
        const int fd = fd_;
        if (fd >= 0) {
            // Only this reader closes the descriptor, so it stays valid unlocked.
            lock.unlock();
            ssize_t got;
            do {
                got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
            } while (got < 0 && errno == EINTR);
            lock.lock();
            if (got > 0)
                return static_cast<long>(got);
            if (got < 0)
                return -1;
            if (finished_) {
                if (total_ > 0 && offset >= total_)
                    return 0;
                // The download started over into a new file, or the bytes
                // were copied into place: read the finished file once.
                if (!reopened_) {
                    reopened_ = true;
                    closeLocked();
                    continue;
                }
                return 0;
            }
        } else if (finished_) {
            return -1;  // the finished file is gone
        }
        // Bytes the download has not reached yet: a jump ahead (a video's
        // index at its end) is fetched by range instead of waited for.
        if (!finished_ && offset > written_ && rangeReader_ && !rangeFailed_) {
            if (auto got = readByRange(lock, offset, buffer, size))
                return *got;
            continue;  // the server would not tell: wait for the download
        }
        changed_.wait(lock, [&] { return generation_ != seen; });
    }
}

std::optional<long> GrowingFile::readByRange(std::unique_lock<std::mutex>& lock, std::uint64_t offset,
                                             char* buffer, std::size_t size) {
    const std::uint64_t start = offset - offset % kRangeBlockBytes;
    auto block = blocks_.find(start);
    if (block == blocks_.end()) {
        if (total_ > 0 && start >= total_)
            return 0L;
        auto reader = rangeReader_;
        ++rangeRequests_;
        lock.unlock();
        auto fetched = reader->read(start, kRangeBlockBytes);
        lock.lock();
        if (cancelled_)
            return -1L;
        if (!fetched || fetched->size() > kRangeBlockBytes) {
            rangeFailed_ = true;
            return std::nullopt;
        }
        if (blocks_.size() >= kRangeCacheBlocks) {
            auto oldest = blocks_.begin();
            for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse)
                    oldest = it;
            blocks_.erase(oldest);
        }
        block = blocks_.insert_or_assign(start, Block{std::move(fetched).value(), 0}).first;
    }
    block->second.lastUse = ++uses_;
    const std::string& bytes = block->second.bytes;
    const std::uint64_t at = offset - start;
    if (at >= bytes.size())
        return 0L;  // past the file's end
    const std::size_t count = std::min<std::size_t>(size, bytes.size() - static_cast<std::size_t>(at));
    std::copy_n(bytes.data() + at, count, buffer);
    return static_cast<long>(count);
}

bool GrowingFile::isAvailable(std::uint64_t offset) const {
    std::lock_guard lock(mutex_);
    return finished_ || failure_ || cancelled_ || offset < written_;
}

std::optional<std::uint64_t> GrowingFile::totalSize() const {
    std::lock_guard lock(mutex_);
    if (total_ > 0)
        return total_;
    if (finished_) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(*finished_, ec);
        if (!ec)
            return size;
    }
    return std::nullopt;
}

std::uint64_t GrowingFile::written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

bool GrowingFile::isComplete() const {
    std::lock_guard lock(mutex_);
    return finished_.has_value();
}

std::optional<std::filesystem::path> GrowingFile::finishedFile() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

std::optional<std::string> GrowingFile::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

int GrowingFile::rangeRequests() const {
    std::lock_guard lock(mutex_);
    return rangeRequests_;
}

std::size_t GrowingFile::rangeCacheBytes() const {
    std::lock_guard lock(mutex_);
    std::size_t bytes = 0;
    for (const auto& [start, block] : blocks_)
        bytes += block.bytes.size();
    return bytes;
}

}  // namespace video
