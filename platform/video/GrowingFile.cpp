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

void GrowingFile::cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        ++generation_;
    }
    changed_.notify_all();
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
        changed_.wait(lock, [&] { return generation_ != seen; });
    }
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

}  // namespace video
