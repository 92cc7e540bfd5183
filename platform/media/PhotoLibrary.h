#pragma once
// The photo library as a folder: the folder itself and each folder inside it
// are albums; files are pictures or videos by their extension, listed oldest
// first. Thumbnails are made once and kept on disk, named by a digest of the
// file's path, size and modification time, so a changed file gets a new one.
//
// Assets are named by addresses "assets-library://asset/<path inside the
// root>"; an address that names anything outside the root (through "..", an
// absolute path or a symbolic link) is refused. A missing root is the
// phone's "access refused": the user has not let the app read the library.
//
// Thread-safe: every method may run on any thread (thumbnails are made on
// background queues).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/media/Image.h"

namespace media {

enum class AssetType { kPhoto, kVideo };

struct PhotoAsset {
    std::string url;  // the default representation's address, the selection key
    std::filesystem::path path;
    AssetType type = AssetType::kPhoto;
    std::uintmax_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the file clock's epoch

    bool isPhoto() const { return type == AssetType::kPhoto; }
    bool operator==(const PhotoAsset& other) const { return url == other.url; }
};

struct PhotoAlbum {
    std::string name;             // the folder's name; the root's own name for the root
    std::filesystem::path folder;
    std::vector<PhotoAsset> assets;  // pictures and videos, oldest first

    std::size_t photoCount() const;
};

inline constexpr std::string_view kAccessRefused = "access refused";
inline constexpr std::string_view kAssetURLPrefix = "assets-library://asset/";

// Pictures and videos by extension (lower-cased).
bool isPictureFileName(const std::filesystem::path& name);
bool isVideoFileName(const std::filesystem::path& name);

class PhotoLibrary {
  public:
    // `thumbnailFolder` holds the made thumbnails; created when missing.
    PhotoLibrary(std::filesystem::path root, std::filesystem::path thumbnailFolder,
                 int thumbnailPixels = 150);

    const std::filesystem::path& root() const { return root_; }

    // Root first, then its folders by name; files that are neither pictures
    // nor videos and hidden entries are left out. Error kAccessRefused when
    // the root is missing.
    foundation::Result<std::vector<PhotoAlbum>> albums() const;
    // One folder's assets (not its subfolders), oldest first, then by name.
    foundation::Result<std::vector<PhotoAsset>> assetsIn(const std::filesystem::path& folder) const;

    // The asset an address names; refused outside the root or when missing.
    foundation::Result<PhotoAsset> assetForURL(std::string_view url) const;
    std::string urlOf(const std::filesystem::path& file) const;

    // Thumbnail (longer side thumbnailPixels), upright; kept on disk.
    foundation::Result<Image> thumbnail(const PhotoAsset& asset) const;
    // Upright, longer side at most maxPixelSide (0: full size).
    foundation::Result<Image> fullScreenImage(const PhotoAsset& asset, int maxPixelSide) const;
    // The file's bytes (the original-size send).
    foundation::Result<std::string> representationBytes(const PhotoAsset& asset) const;
    // The poster of an album: the thumbnail of its newest photo.
    Image posterImage(const PhotoAlbum& album) const;

    // Saves JPEG bytes as a new picture in the root under a name no other
    // file has ("IMG_<time>_<n>.jpg", created exclusively).
    foundation::Result<PhotoAsset> saveImage(std::string_view jpegBytes) const;

    // The on-disk thumbnail file of an asset.
    std::filesystem::path thumbnailPath(const PhotoAsset& asset) const;

  private:
    foundation::Result<PhotoAsset> describe(const std::filesystem::path& file) const;

    std::filesystem::path root_;
    std::filesystem::path canonicalRoot_;
    std::filesystem::path thumbnailFolder_;
    int thumbnailPixels_;
};

}  // namespace media
