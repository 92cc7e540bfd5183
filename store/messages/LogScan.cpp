#include "store/messages/LogScan.h"

#include <fstream>
#include <optional>
#include <vector>

namespace store {

namespace {

constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kFrameHeaderBytes = 24;
constexpr std::uint32_t kMagic = 0x377f0682;  // the low bit: big-endian checksums
constexpr std::uint32_t kFormat = 3007000;
constexpr std::uint32_t kLargestPage = 65536;

std::uint32_t bigEndian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint32_t littleEndian(const unsigned char* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
           std::uint32_t{p[0]};
}

struct Sum {
    std::uint32_t a = 0, b = 0;
    bool operator==(const Sum&) const = default;
};

// The log's running checksum over `bytes` (a multiple of eight), words read
// in the byte order the log's header names.
Sum checksum(Sum sum, bool big, const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint32_t x0 = big ? bigEndian(bytes + i) : littleEndian(bytes + i);
        const std::uint32_t x1 = big ? bigEndian(bytes + i + 4) : littleEndian(bytes + i + 4);
        sum.a += x0 + sum.b;
        sum.b += x1 + sum.a;
    }
    return sum;
}

// One log read frame by frame, a frame's bytes at a time.
class LogReader {
  public:
    explicit LogReader(const std::filesystem::path& log) : in_(log, std::ios::binary) {
        std::error_code error;
        size_ = std::filesystem::file_size(log, error);
        if (error || size_ < kHeaderBytes || !in_)
            return;
        unsigned char header[kHeaderBytes];
        if (!in_.read(reinterpret_cast<char*>(header), kHeaderBytes))
            return;
        const std::uint32_t magic = bigEndian(header);
        if ((magic & ~1u) != kMagic || bigEndian(header + 4) != kFormat)
            return;
        big_ = (magic & 1u) != 0;
        pageSize_ = bigEndian(header + 8);
        if (pageSize_ < 512 || pageSize_ > kLargestPage || (pageSize_ & (pageSize_ - 1)) != 0)
            return;
        salt1_ = bigEndian(header + 16);
        salt2_ = bigEndian(header + 20);
        const Sum stored{bigEndian(header + 24), bigEndian(header + 28)};
        if (checksum({}, big_, header, 24) != stored)
            return;
        start_ = stored;
        frame_.resize(kFrameHeaderBytes + pageSize_);
        valid_ = true;
    }

    bool valid() const { return valid_; }
    Sum start() const { return start_; }
    std::uint32_t pageSize() const { return pageSize_; }
    std::uint64_t frameCount() const {
        return valid_ ? (size_ - kHeaderBytes) / (kFrameHeaderBytes + pageSize_) : 0;
    }

    // Frame `n`: false when it cannot be read or belongs to an older log
    // (another salt).
    bool read(std::uint64_t n) {
        const std::uint64_t at = kHeaderBytes + n * frame_.size();
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(at));
        if (!in_.read(reinterpret_cast<char*>(frame_.data()),
                      static_cast<std::streamsize>(frame_.size())))
            return false;
        return bigEndian(frame_.data() + 8) == salt1_ && bigEndian(frame_.data() + 12) == salt2_;
    }
    std::uint32_t page() const { return bigEndian(frame_.data()); }
    // The file's size in pages after this frame's commit; 0 when not a commit.
    std::uint32_t commitSize() const { return bigEndian(frame_.data() + 4); }
    Sum stored() const { return {bigEndian(frame_.data() + 16), bigEndian(frame_.data() + 20)}; }
    // Whether the frame checks when the sum before it was `before`.
    bool checks(Sum before) const {
        Sum sum = checksum(before, big_, frame_.data(), 8);
        sum = checksum(sum, big_, frame_.data() + kFrameHeaderBytes, pageSize_);
        return sum == stored();
    }
    const unsigned char* pageData() const { return frame_.data() + kFrameHeaderBytes; }

  private:
    std::ifstream in_;
    std::uintmax_t size_ = 0;
    bool valid_ = false;
    bool big_ = false;
    std::uint32_t pageSize_ = 0;
    std::uint32_t salt1_ = 0, salt2_ = 0;
    Sum start_;
    std::vector<unsigned char> frame_;
};

}  // namespace

LogScan scanLog(const std::filesystem::path& log) {
    LogScan scan;
    LogReader reader(log);
    if (!reader.valid())
        return scan;
    const std::uint64_t count = reader.frameCount();
    Sum sum = reader.start();
    std::uint64_t n = 0;
    for (; n < count; ++n) {
        if (!reader.read(n))
            return scan;  // the end of this log: what follows is an older one's
        if (!reader.checks(sum))
            break;
        sum = reader.stored();
        scan.frames = n + 1;
    }
    if (n >= count)
        return scan;
    // Frame n fails. A torn last write has nothing of this log after it that
    // checks and commits; damage does: a commit frame that checks against
    // the frame before it.
    Sum before = reader.stored();
    for (std::uint64_t m = n + 1; m < count; ++m) {
        if (!reader.read(m))
            break;
        if (reader.checks(before) && reader.commitSize() != 0) {
            scan.damaged = true;
            scan.badFrame = n;
            return scan;
        }
        before = reader.stored();
    }
    return scan;
}

foundation::Status copyWithLog(const std::filesystem::path& file, const std::filesystem::path& log,
                               const std::filesystem::path& out) {
    std::error_code error;
    std::filesystem::copy_file(file, out, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error)
        return foundation::Status::error("cannot copy " + file.string() + ": " + error.message());
    LogReader reader(log);
    if (!reader.valid())
        return foundation::Status::ok();
    std::fstream to(out, std::ios::binary | std::ios::in | std::ios::out);
    if (!to)
        return foundation::Status::error("cannot write " + out.string());
    // Frames that check (against the log's running sum, or past a damaged
    // one against the frame before them) are applied a transaction at a
    // time, when its commit frame is reached.
    struct Page {
        std::uint32_t number;
        std::vector<unsigned char> bytes;
    };
    std::vector<Page> pending;
    std::optional<std::uint64_t> committedPages;
    Sum before = reader.start();
    const std::uint64_t count = reader.frameCount();
    for (std::uint64_t n = 0; n < count; ++n) {
        if (!reader.read(n))
            break;
        const bool good = reader.checks(before) && reader.page() != 0;
        before = reader.stored();
        if (!good)
            continue;
        pending.push_back({reader.page(), std::vector<unsigned char>(
                                              reader.pageData(),
                                              reader.pageData() + reader.pageSize())});
        if (reader.commitSize() == 0)
            continue;
        for (const Page& page : pending) {
            to.seekp(static_cast<std::streamoff>(std::uint64_t{page.number - 1} *
                                                 reader.pageSize()));
            to.write(reinterpret_cast<const char*>(page.bytes.data()),
                     static_cast<std::streamsize>(page.bytes.size()));
        }
        pending.clear();
        committedPages = reader.commitSize();
    }
    to.close();
    if (!to)
        return foundation::Status::error("cannot write " + out.string());
    if (committedPages)
        std::filesystem::resize_file(out, *committedPages * reader.pageSize(), error);
    if (error)
        return foundation::Status::error("cannot size " + out.string() + ": " + error.message());
    return foundation::Status::ok();
}

}  // namespace store
