/*
 * Presents a folder and its direct subfolders as photo albums, and gives each picture or video an
 * address that can later be turned back into its file. Listing goes from albums() through
 * assetsIn(), which builds PhotoAsset records from file names and one stat each. assetForURL()
 * goes the other way: it decodes an address, checks that it stays under the root and ends in
 * describe(), as does saveImage() after writing a new file. An asset's path, size and time also
 * name its cached thumbnail. The methods keep no state beyond what the constructor set, so each
 * call sees the disk as it is then.
 */
#include "platform/media/PhotoLibrary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/PictureLoading.h"

namespace media {
namespace fs = std::filesystem;
namespace {

// The extension with its dot, lower-cased; empty when there is none.
std::string lowerExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension, so ".jpg" has none. Anything over 8
    // characters with its dot cannot match a known type and is dropped before the copy.
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 8) {
        return {};
    }
    std::string ext(name.substr(dot));
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

enum class Kind { kNone, kPicture, kVideo };

// Goes by the name alone. A file with a wrong extension is still listed and fails only when it is
// decoded.
Kind kindOf(std::string_view name) {
    const std::string ext = lowerExtension(name);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".gif") return Kind::kPicture;
    if (ext == ".mp4" || ext == ".mov" || ext == ".avi" || ext == ".m4v" || ext == ".3gp" ||
        ext == ".webm" || ext == ".mkv")
        return Kind::kVideo;
    return Kind::kNone;
}

// Works on bytes, so a space becomes %20 and a UTF-8 é becomes %C3%A9. Slashes stay, to keep
// folders apart, and % itself is encoded so that percentDecode restores the exact name.
void appendPercentEncoded(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '.' || c == '_' || c == '~' || c == '-' || c == '/') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
}

std::string percentEncode(std::string_view text) {
    std::string out;
    appendPercentEncoded(out, text);
    return out;
}

// Appends to `out`, which may hold a partial result when this returns false.
bool percentDecode(std::string_view text, std::string& out) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Two digits must follow: "%4" fails as 0 + 2 >= 2, while "%41" passes and gives 4 * 16 +
        // 1 = 65, an 'A'.
        if (i + 2 >= text.size()) {
            return false;
        }
        const int hi = hex(text[i + 1]);
        const int lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // A zero byte would end the path early in the C calls that take it, so they would see another
    // name than the one checked.
    return out.find('\0') == std::string::npos;
}

std::int64_t nanosOf(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// readdir gives names in no fixed order, so files with equal times need the second key to come out
// the same in each listing.
bool olderFirst(const PhotoAsset& a, const PhotoAsset& b) {
    if (a.modified != b.modified) {
        return a.modified < b.modified;
    }
    // Same folder, same address prefix: the addresses order by name without
    // making path objects in the comparison.
    return a.url < b.url;
}

}  // namespace

std::size_t PhotoAlbum::photoCount() const {
    return static_cast<std::size_t>(
        std::count_if(assets.begin(), assets.end(), [](const PhotoAsset& a) { return a.isPhoto(); }));
}

bool isPictureFileName(const fs::path& name) {
    return kindOf(name.filename().native()) == Kind::kPicture;
}

bool isVideoFileName(const fs::path& name) {
    return kindOf(name.filename().native()) == Kind::kVideo;
}

PhotoLibrary::PhotoLibrary(fs::path root, fs::path thumbnailFolder, int thumbnailPixels)
    : root_(std::move(root)),
      thumbnailFolder_(std::move(thumbnailFolder)),
      thumbnailPixels_(thumbnailPixels) {
    std::error_code ec;
    // Resolves links in the root once, for assetForURL to compare with. The weak form also accepts
    // a root that does not exist yet.
    canonicalRoot_ = fs::weakly_canonical(root_, ec);
    if (ec) {
        canonicalRoot_ = root_;
    }
}

foundation::Result<std::vector<PhotoAsset>> PhotoLibrary::assetsIn(const fs::path& folder) const {
    // readdir and one fstatat per media file: the type comes from the name, so
    // other files cost nothing, and the time from the one stat we need anyway.
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return foundation::Status::error(std::string(kAccessRefused) + ": " + folder.string(),
                                         errno);
    }
    // Closes the folder on every way out. The descriptor from dirfd belongs to `dir` and must not
    // be closed separately.
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    const int fd = ::dirfd(dir);
    std::string base = urlOf(folder);
    // The root's address is the bare prefix and gets no slash, while a subfolder "Trip" becomes
    // prefix + "Trip/". Adding the encoded name then gives the same address as urlOf() would for
    // the file, without path work for each one.
    if (!base.empty() && base.back() != '/' && base.size() > kAssetURLPrefix.size()) {
        base.push_back('/');
    }
    std::string folderText = folder.native();
    if (folderText.empty() || folderText.back() != '/') {
        folderText.push_back('/');
    }
    std::vector<PhotoAsset> assets;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.') {
            continue;
        }
        // Some file systems report no type, so DT_UNKNOWN has to pass; the fstatat below decides.
        // Links pass here too and are dropped there.
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) {
            continue;
        }
        const Kind kind = kindOf(name);
        if (kind == Kind::kNone) {
            continue;
        }
        const bool photo = kind == Kind::kPicture;
        struct stat st {};
        // Symbolic links are not followed: a link could lead out of the library.
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        PhotoAsset asset;
        asset.path = fs::path(folderText + name);
        asset.url.reserve(base.size() + std::strlen(name));
        asset.url = base;
        appendPercentEncoded(asset.url, name);
        asset.type = photo ? AssetType::kPhoto : AssetType::kVideo;
        asset.size = static_cast<std::uintmax_t>(st.st_size);
        asset.modified = nanosOf(st);
        assets.push_back(std::move(asset));
    }
    // Order a list of indexes, then move each asset once.
    std::vector<std::uint32_t> order(assets.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return olderFirst(assets[a], assets[b]); });
    std::vector<PhotoAsset> sorted;
    sorted.reserve(assets.size());
    // Each index occurs once in `order`, so no asset is moved from twice.
    for (std::uint32_t i : order) sorted.push_back(std::move(assets[i]));
    return sorted;
}

// The root comes first, then its subfolders by path, one level deep. An unreadable root fails the
// call, but an unreadable subfolder is left out. A folder without media still gives an album, with
// no assets.
foundation::Result<std::vector<PhotoAlbum>> PhotoLibrary::albums() const {
    std::error_code ec;
    if (!fs::is_directory(root_, ec)) {
        return foundation::Status::error(std::string(kAccessRefused), EACCES);
    }
    std::vector<fs::path> folders{root_};
    std::vector<fs::path> inner;
    // If the root cannot be opened the loop has no entries, and the error comes from
    // assetsIn(root_) below.
    for (const auto& entry : fs::directory_iterator(root_, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.' && entry.is_directory(ec) && !entry.is_symlink(ec)) {
            inner.push_back(entry.path());
        }
    }
    std::sort(inner.begin(), inner.end());
    folders.insert(folders.end(), inner.begin(), inner.end());
    std::vector<PhotoAlbum> albums;
    for (const auto& folder : folders) {
        auto assets = assetsIn(folder);
        if (!assets.isOk()) {
            if (folder == root_) {
                return foundation::Status::error(std::string(kAccessRefused), EACCES);
            }
            continue;
        }
        PhotoAlbum album;
        album.folder = folder;
        // A path that ends in a slash has an empty last part: for "/data/photos/" the name comes
        // from the parent path, "photos".
        album.name = folder.filename().empty() ? folder.parent_path().filename().string()
                                               : folder.filename().string();
        album.assets = std::move(assets).value();
        albums.push_back(std::move(album));
    }
    return albums;
}

// Works on the text of the path and never touches the disk. root/Trip/a b.jpg gives prefix +
// "Trip/a%20b.jpg", and the root itself, ".", gives the bare prefix. A file outside the root gets
// ".." parts, which assetForURL refuses.
std::string PhotoLibrary::urlOf(const fs::path& file) const {
    const fs::path relative = file.lexically_relative(root_);
    std::string rel = relative.generic_string();
    if (rel == ".") {
        rel.clear();
    }
    return std::string(kAssetURLPrefix) + percentEncode(rel);
}

foundation::Result<PhotoAsset> PhotoLibrary::assetForURL(std::string_view url) const {
    if (url.substr(0, kAssetURLPrefix.size()) != kAssetURLPrefix) {
        return foundation::Status::error("not a photo library address", EINVAL);
    }
    std::string relative;
    // Decoding comes before the path checks so that "%2E%2E" is seen as "..".
    if (!percentDecode(url.substr(kAssetURLPrefix.size()), relative) || relative.empty()) {
        return foundation::Status::error("bad photo library address", EINVAL);
    }
    const fs::path rel(relative);
    // Joining an absolute path to root_ would discard root_ altogether.
    if (rel.is_absolute()) {
        return foundation::Status::error("address outside the photo library", EACCES);
    }
    for (const auto& part : rel) {
        if (part == "..") {
            return foundation::Status::error("address outside the photo library", EACCES);
        }
    }
    std::error_code ec;
    const fs::path full = root_ / rel;
    // Follows every link and needs the file to exist, so a linked subfolder that leads elsewhere
    // shows its true place for the next check.
    const fs::path real = fs::canonical(full, ec);
    if (ec) {
        return foundation::Status::error("no such asset", ENOENT);
    }
    // Compares whole path parts, not characters: with a root of /a/pics, the file /a/pics2/x.jpg
    // differs at the second name, though its text starts the same. All parts of the root must
    // match.
    const auto [rootEnd, realIt] =
        std::mismatch(canonicalRoot_.begin(), canonicalRoot_.end(), real.begin(), real.end());
    if (rootEnd != canonicalRoot_.end()) {
        return foundation::Status::error("address outside the photo library", EACCES);
    }
    // Passes the path below root_ rather than the resolved one, because urlOf() works relative to
    // root_.
    return describe(full);
}

foundation::Result<PhotoAsset> PhotoLibrary::describe(const fs::path& file) const {
    struct stat st {};
    // lstat does not follow a link at the end of the path, so such a link is refused here just as
    // assetsIn() leaves it out.
    if (::lstat(file.c_str(), &st) != 0) {
        return foundation::Status::error("no such asset", errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return foundation::Status::error("not a picture or video file", EINVAL);
    }
    PhotoAsset asset;
    if (isPictureFileName(file)) {
        asset.type = AssetType::kPhoto;
    } else if (isVideoFileName(file)) {
        asset.type = AssetType::kVideo;
    } else {
        return foundation::Status::error("not a picture or video file", EINVAL);
    }
    asset.path = file;
    asset.url = urlOf(file);
    asset.size = static_cast<std::uintmax_t>(st.st_size);
    asset.modified = nanosOf(st);
    return asset;
}

// A changed file or another thumbnail size gives a different key, so an outdated thumbnail is not
// picked up. Hashing turns the path, slashes included, into a plain file name of fixed length.
fs::path PhotoLibrary::thumbnailPath(const PhotoAsset& asset) const {
    const std::string key = asset.path.string() + "|" + std::to_string(asset.size) + "|" +
                            std::to_string(asset.modified) + "|" + std::to_string(thumbnailPixels_);
    return thumbnailFolder_ / (foundation::md5Hex(key) + ".png");
}

foundation::Result<Image> PhotoLibrary::thumbnail(const PhotoAsset& asset) const {
    if (!asset.isPhoto()) {
        return foundation::Status::error("videos have no picture thumbnail here", EINVAL);
    }
    const fs::path cached = thumbnailPath(asset);
    // A cached file that is missing or does not decode falls through to the original, and the new
    // thumbnail is then written under the same name.
    if (auto bytes = foundation::files::readFile(cached); bytes.isOk()) {
        if (auto image = decodeImage(*bytes); image.isOk()) {
            return image;
        }
    }
    auto bytes = foundation::files::readFile(asset.path);
    if (!bytes.isOk()) {
        return bytes.status();
    }
    auto image = decodeUpright(*bytes, thumbnailPixels_);
    if (!image.isOk()) {
        return image;
    }
    // A thumbnail that cannot be kept is made again next time; not an error.
    if (foundation::files::createDirectories(thumbnailFolder_).isOk()) {
        if (auto png = pngRepresentation(*image); png.isOk()) {
            (void)foundation::files::writeAtomically(cached, *png);
        }
    }
    return image;
}

// Reads and decodes the original on each call; nothing is cached at this size.
foundation::Result<Image> PhotoLibrary::fullScreenImage(const PhotoAsset& asset,
                                                        int maxPixelSide) const {
    if (!asset.isPhoto()) {
        return foundation::Status::error("not a picture", EINVAL);
    }
    auto bytes = foundation::files::readFile(asset.path);
    if (!bytes.isOk()) {
        return bytes.status();
    }
    return decodeUpright(*bytes, maxPixelSide);
}

// Returns the file's bytes as stored, without decoding, so it serves videos too.
foundation::Result<std::string> PhotoLibrary::representationBytes(const PhotoAsset& asset) const {
    return foundation::files::readFile(asset.path);
}

Image PhotoLibrary::posterImage(const PhotoAlbum& album) const {
    // assetsIn() sorts oldest first, so going backwards starts with the newest. A photo that fails
    // to decode gives way to the next older one; an album with no usable photo gives an empty
    // Image.
    for (auto it = album.assets.rbegin(); it != album.assets.rend(); ++it) {
        if (it->isPhoto()) {
            if (auto image = thumbnail(*it); image.isOk()) {
                return *image;
            }
        }
    }
    return {};
}

foundation::Result<PhotoAsset> PhotoLibrary::saveImage(std::string_view jpegBytes) const {
    std::error_code ec;
    if (!fs::is_directory(root_, ec)) {
        return foundation::Status::error(std::string(kAccessRefused), EACCES);
    }
    const long stamp = static_cast<long>(std::time(nullptr));
    // The time has a resolution of one second, so n separates pictures saved within the same
    // second: IMG_1000_0.jpg, then IMG_1000_1.jpg.
    for (int n = 0; n < 10000; ++n) {
        const fs::path file = root_ / ("IMG_" + std::to_string(stamp) + "_" + std::to_string(n) + ".jpg");
        // O_EXCL makes the check for a free name and the creation one step, so two savers cannot
        // take the same file.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return foundation::Status::error("cannot save picture: " + std::string(std::strerror(errno)), errno);
        }
        std::size_t written = 0;
        // write may accept only part of the data, so each turn continues at the offset reached. An
        // interrupted call is repeated and adds nothing to it.
        while (written < jpegBytes.size()) {
            const ssize_t w = ::write(fd, jpegBytes.data() + written, jpegBytes.size() - written);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                // Kept first because close and unlink can overwrite errno.
                const int err = errno;
                ::close(fd);
                ::unlink(file.c_str());
                return foundation::Status::error("cannot save picture: " + std::string(std::strerror(err)), err);
            }
            written += static_cast<std::size_t>(w);
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) {
            const int err = errno;
            ::unlink(file.c_str());
            return foundation::Status::error("cannot save picture", err);
        }
        // The file is complete and closed by now, so the size and time read here are those a later
        // listing finds, and the thumbnail key matches.
        return describe(file);
    }
    // Reached only when all 10,000 names for this second are taken; other open errors return at
    // once.
    return foundation::Status::error("no free picture name", EEXIST);
}

}  // namespace media
