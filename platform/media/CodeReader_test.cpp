#include "platform/media/CodeReader.h"

#include <gtest/gtest.h>
#include <zbar.h>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/CameraSource.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/SampleMedia.h"

using namespace zbar;

namespace media {
namespace {

Image onPhoto(const Image& code) {
    return pictureWithCode(code, 640, 480, 150, 60, 7);
}

std::vector<DecodedSymbol> scanned(CodeReader& reader, const Image& picture) {
    auto symbols = reader.scan(picture);
    EXPECT_TRUE(symbols.isOk()) << symbols.status().message();
    return symbols.isOk() ? *symbols : std::vector<DecodedSymbol>{};
}

TEST(CodeReaderTest, ReadsQrAndEan13PicturesAsTheCameraAndTheLibraryGiveThem) {
    struct Case {
        const char* what;
        Image picture;
        const char* type;
        std::string data;
    };
    const std::string json = "dorva+{\"bigimageurl\":\"http://127.0.0.1/p.png\"}";
    const Case cases[] = {
        {"QR, plain", *qrCodePicture("https://kovara.example/install", 4), "QR-Code",
         "https://kovara.example/install"},
        {"QR, Chinese text", *qrCodePicture("扫一扫 二维码", 4), "QR-Code", "扫一扫 二维码"},
        {"QR, picture code", onPhoto(*qrCodePicture(json, 4)), "QR-Code", json},
        {"EAN-13 alone", *ean13Picture("590123412345", 3), "EAN-13", "5901234123457"},
        {"EAN-13 on a photo", onPhoto(*ean13Picture("400638133393", 2)), "EAN-13", "4006381333931"},
    };
    foundation::testing::TemporaryDirectory dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodeReader library;
        auto fromPicture = scanned(library, c.picture);
        ASSERT_EQ(fromPicture.size(), 1u);
        EXPECT_EQ(fromPicture[0].typeName, c.type);
        EXPECT_EQ(fromPicture[0].data, c.data);

        // The same picture through the camera's file source, as a PNG on disk.
        const auto file = dir / "frame.png";
        ASSERT_TRUE(foundation::files::writeAtomically(file, *pngRepresentation(c.picture)).isOk());
        auto frame = fileCameraSource(file)->capturePhoto();
        ASSERT_TRUE(frame.isOk());
        CodeReader camera(/*cacheResults=*/true);
        std::vector<DecodedSymbol> seen;
        for (int i = 0; i < 4 && seen.empty(); ++i)
            seen = scanned(camera, *frame);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].data, c.data);
    }
}

TEST(CodeReaderTest, InterleavedTwoOfFiveIsNotReportedThoughZbarCouldReadIt) {
    const Image i25 = *interleaved2of5Picture("12345670");
    // Bare zbar with its defaults reads this picture, so the fixture is a real I2/5.
    GreyFrame grey = greyFrame(i25);
    zbar_image_scanner_t* bare = zbar_image_scanner_create();
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, grey.width, grey.height);
    zbar_image_set_data(image, grey.pixels.data(), grey.pixels.size(), nullptr);
    ASSERT_EQ(zbar_scan_image(bare, image), 1);
    EXPECT_EQ(zbar_symbol_get_type(zbar_image_first_symbol(image)), ZBAR_I25);
    zbar_image_scanner_recycle_image(bare, image);
    zbar_image_set_data(image, nullptr, 0, nullptr);
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(bare);

    CodeReader reader;
    EXPECT_TRUE(scanned(reader, i25).empty());
    EXPECT_EQ(scanned(reader, *ean13Picture("590123412345", 3)).size(), 1u);  // others still on
}

TEST(CodeReaderTest, TheCameraCacheReportsACodeOnceUntilFlushed) {
    const Image frame = onPhoto(*qrCodePicture("held in view", 4));
    CodeReader camera(true);
    int reports = 0;
    for (int i = 0; i < 6; ++i)
        reports += static_cast<int>(scanned(camera, frame).size());
    EXPECT_EQ(reports, 1);
    camera.flushCache();
    reports = 0;
    for (int i = 0; i < 6; ++i)
        reports += static_cast<int>(scanned(camera, frame).size());
    EXPECT_EQ(reports, 1);
}

TEST(CodeReaderTest, PicturesWithoutACodeAndBadInput) {
    CodeReader reader;
    EXPECT_TRUE(scanned(reader, samplePicture(320, 240, 3)).empty());
    // A code on a transparent background reads as on paper.
    Bitmap clear = qrCodePicture("see-through", 4)->bitmap();
    for (auto& p : clear.pixels)
        if (p == argb(255, 255, 255, 255))
            p = 0;
    auto read = scanned(reader, Image(std::move(clear)));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].data, "see-through");

    EXPECT_FALSE(reader.scan(Image()).isOk());
    EXPECT_FALSE(reader.scan(GreyFrame{10, 10, {}}).isOk());
    EXPECT_FALSE(reader.scan(Image(Bitmap(CodeReader::kMaxSide + 1, 1))).isOk());
    EXPECT_FALSE(qrCodePicture("").isOk());
    EXPECT_FALSE(qrCodePicture(std::string(8000, 'x')).isOk());
}

}  // namespace
}  // namespace media
