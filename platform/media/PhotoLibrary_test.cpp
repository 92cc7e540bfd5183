/*
 * Runs the photo library against real files in a folder tree that the fixture builds again for
 * each test. SetUp writes pictures, videos and a text file through put, which pins their
 * modification times, so the expected order never depends on how fast the files were written. Each
 * test then asks library() for an object over that tree and compares albums, addresses, thumbnails
 * or saved files with what was written.
 */
#include "platform/media/PhotoLibrary.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/SampleMedia.h"

namespace media {
namespace {

namespace fs = std::filesystem;

class PhotoLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = dir_ / "Pictures";
        fs::create_directories(root_ / "Trip");
        fs::create_directories(root_ / "Empty");
        // Listing expects three albums, so this folder has to stay out of them; Empty, which holds
        // no files, still has to appear.
        fs::create_directories(root_ / ".hidden");
        // Written newest name first, dated oldest first by their second.
        put("c.jpg", 3);
        put("a.jpg", 1);
        put("b.png", 2);
        put("clip.mp4", 4, "video");
        put("notes.txt", 5, "text");
        put("Trip/x.jpg", 6);
        put("Trip/movie.avi", 7, "video");
    }
    // Empty content means a generated 40 x 30 picture, encoded as PNG or JPEG by the name's
    // ending; other content is written as it is. The second also goes into the generated picture,
    // so putting a name again with another second changes more than its date.
    void put(const std::string& name, int second, const std::string& content = {}) {
        std::string bytes = content;
        if (bytes.empty()) {
            const Image picture = samplePicture(40, 30, second);
            bytes = name.ends_with(".png") ? *pngRepresentation(picture)
                                           : *jpegRepresentation(picture, 0.8);
        }
        // A failed ASSERT returns from put only; SetUp goes on with the next file.
        ASSERT_TRUE(foundation::files::writeAtomically(root_ / name, bytes).isOk());
        // Set after the write, which would otherwise leave the current time. Access and
        // modification time both get the fixed base plus the second.
        timeval times[2] = {{1'600'000'000 + second, 0}, {1'600'000'000 + second, 0}};
        ::utimes((root_ / name).c_str(), times);
    }
    // The thumbnail folder lies beside the root, not in it, so made thumbnails never count as
    // pictures or as an album.
    PhotoLibrary library() { return PhotoLibrary(root_, dir_ / "thumbs", 16); }

    foundation::testing::TemporaryDirectory dir_;
    fs::path root_;
};

TEST_F(PhotoLibraryTest, ListsTheRootAndItsFoldersAsAlbumsOldestFirst) {
    auto albums = library().albums();
    ASSERT_TRUE(albums.isOk());
    ASSERT_EQ(albums->size(), 3u);
    EXPECT_EQ((*albums)[0].name, "Pictures");
    EXPECT_EQ((*albums)[1].name, "Empty");
    EXPECT_EQ((*albums)[2].name, "Trip");
    std::vector<std::string> names;
    // Dates decide the order here: a.jpg has second 1, b.png 2, c.jpg 3 and clip.mp4 4, while
    // notes.txt is left out for its extension.
    for (const auto& a : (*albums)[0].assets) names.push_back(a.path.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.png", "c.jpg", "clip.mp4"}));
    EXPECT_EQ((*albums)[0].photoCount(), 3u);
    EXPECT_EQ((*albums)[0].assets.back().type, AssetType::kVideo);
    EXPECT_EQ((*albums)[2].assets.size(), 2u);
    EXPECT_EQ((*albums)[2].photoCount(), 1u);
    EXPECT_EQ((*albums)[0].assets[0].url, "assets-library://asset/a.jpg");
    EXPECT_EQ((*albums)[2].assets[0].url, "assets-library://asset/Trip/x.jpg");
}

TEST_F(PhotoLibraryTest, AMissingRootIsAccessRefused) {
    PhotoLibrary missing(dir_ / "nowhere", dir_ / "thumbs");
    auto albums = missing.albums();
    ASSERT_FALSE(albums.isOk());
    EXPECT_EQ(albums.status().message(), kAccessRefused);
    // Saving must fail as well, rather than create the missing root.
    EXPECT_FALSE(missing.saveImage("x").isOk());
}

TEST_F(PhotoLibraryTest, ResolvesAddressesInsideTheRootOnly) {
    // The target really exists and has a picture's extension, so an address that reaches it can be
    // refused only for lying outside the root.
    ASSERT_TRUE(foundation::files::writeAtomically(dir_ / "secret.jpg", "s").isOk());
    fs::create_symlink(dir_ / "secret.jpg", root_ / "link.jpg");
    auto lib = library();
    auto found = lib.assetForURL("assets-library://asset/Trip/x.jpg");
    ASSERT_TRUE(found.isOk());
    EXPECT_EQ(found->path, root_ / "Trip/x.jpg");
    // Covers climbing out plainly, from a subfolder and percent-encoded, an absolute path, a
    // symbolic link, a wrong extension, a missing file, an encoded zero byte, a broken percent
    // escape, another scheme and an empty path.
    for (const char* url :
         {"assets-library://asset/../secret.jpg", "assets-library://asset/Trip/../../secret.jpg",
          "assets-library://asset/%2E%2E/secret.jpg", "assets-library://asset//etc/passwd",
          "assets-library://asset/link.jpg", "assets-library://asset/notes.txt",
          "assets-library://asset/missing.jpg", "assets-library://asset/a.jpg%00.txt",
          "assets-library://asset/%zz", "file:///etc/passwd", "assets-library://asset/"}) {
        EXPECT_FALSE(lib.assetForURL(url).isOk()) << url;
    }
}

TEST_F(PhotoLibraryTest, KeepsThumbnailsOnDiskKeyedByPathSizeAndTime) {
    auto lib = library();
    auto asset = lib.assetForURL("assets-library://asset/a.jpg");
    ASSERT_TRUE(asset.isOk());
    auto thumb = lib.thumbnail(*asset);
    ASSERT_TRUE(thumb.isOk());
    // The 40 x 30 source is brought to a longer side of 16, so the height is 30 * 16 / 40 = 12.
    EXPECT_EQ(thumb->pixelWidth(), 16);
    EXPECT_EQ(thumb->pixelHeight(), 12);
    const fs::path first = lib.thumbnailPath(*asset);
    EXPECT_TRUE(fs::exists(first));
    put("a.jpg", 9);  // changed file: a new key
    auto changed = lib.assetForURL("assets-library://asset/a.jpg");
    EXPECT_NE(lib.thumbnailPath(*changed), first);
    // A video has an address like a picture, but asking for its thumbnail gives an error.
    auto video = lib.assetForURL("assets-library://asset/clip.mp4");
    EXPECT_FALSE(lib.thumbnail(*video).isOk());
}

TEST_F(PhotoLibraryTest, SavingAddsAUniquelyNamedFile) {
    auto lib = library();
    const std::string jpeg = *jpegRepresentation(samplePicture(8, 8, 1), 0.9);
    std::set<fs::path> paths;
    // Five saves in quick succession are likely to share a time, so the names must differ by more
    // than that.
    for (int i = 0; i < 5; ++i) {
        auto saved = lib.saveImage(jpeg);
        ASSERT_TRUE(saved.isOk());
        EXPECT_TRUE(saved->isPhoto());
        paths.insert(saved->path);
    }
    EXPECT_EQ(paths.size(), 5u);
    // The root starts with three photos and gains five.
    EXPECT_EQ(lib.albums()->front().photoCount(), 8u);
}

}  // namespace
}  // namespace media
