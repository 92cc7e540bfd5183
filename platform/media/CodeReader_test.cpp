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

// `code` pasted at (x, y) into a photo-like frame, as a camera would see it.
Image onPhoto(const Image& code, int w = 640, int h = 480, int x = 150, int y = 60) {
    Bitmap frame = samplePicture(w, h, 7).bitmap();
    for (int cy = 0; cy < code.pixelHeight() && y + cy < h; ++cy)
        for (int cx = 0; cx < code.pixelWidth() && x + cx < w; ++cx)
            frame.at(x + cx, y + cy) = code.pixel(cx, cy);
    return Image(std::move(frame));
}

// Interleaved 2 of 5 of an even number of digits, narrow 3 px, wide 9 px.
Image i25Picture(const std::string& digits) {
    static const char* kPatterns[] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                      "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
    std::string elements = "nnnn";  // start: bar, space, bar, space
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        const char* bars = kPatterns[digits[i] - '0'];
        const char* spaces = kPatterns[digits[i + 1] - '0'];
        for (int k = 0; k < 5; ++k) {
            elements += bars[k];
            elements += spaces[k];
        }
    }
    elements += "wnn";  // stop: bar, space, bar
    const int quiet = 40;
    int width = 2 * quiet;
    for (char e : elements) width += e == 'w' ? 9 : 3;
    Bitmap bitmap(width, 100, argb(255, 255, 255, 255));
    int x = quiet;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const int w = elements[i] == 'w' ? 9 : 3;
        if (i % 2 == 0)
            for (int y = 10; y < 90; ++y)
                for (int k = 0; k < w; ++k) bitmap.at(x + k, y) = argb(255, 0, 0, 0);
        x += w;
    }
    return Image(std::move(bitmap));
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
        for (int i = 0; i < 4 && seen.empty(); ++i) seen = scanned(camera, *frame);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].data, c.data);
    }
}

TEST(CodeReaderTest, InterleavedTwoOfFiveIsNotReportedThoughZbarCouldReadIt) {
    const Image i25 = i25Picture("12345670");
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
    for (int i = 0; i < 6; ++i) reports += static_cast<int>(scanned(camera, frame).size());
    EXPECT_EQ(reports, 1);
    camera.flushCache();
    reports = 0;
    for (int i = 0; i < 6; ++i) reports += static_cast<int>(scanned(camera, frame).size());
    EXPECT_EQ(reports, 1);
}

TEST(CodeReaderTest, PicturesWithoutACodeAndBadInput) {
    CodeReader reader;
    EXPECT_TRUE(scanned(reader, samplePicture(320, 240, 3)).empty());
    // A code on a transparent background reads as on paper.
    Bitmap clear = qrCodePicture("see-through", 4)->bitmap();
    for (auto& p : clear.pixels) if (p == argb(255, 255, 255, 255)) p = 0;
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
