#include "platform/media/ImageCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/media/testing/TestPictures.h"

namespace media {
namespace {

using testing::gradient;
using testing::JpegKind;
using testing::RawPng;
using testing::writeGif;
using testing::writeJpeg;
using testing::writePng;

int maxChannelDifference(const Image& a, const Image& b) {
    int worst = 0;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const std::uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
            for (int shift = 0; shift < 32; shift += 8) {
                worst =
                    std::max(worst, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
            }
        }
    }
    return worst;
}

TEST(ImageCodecTest, DetectsFormatsByTheirFirstBytes) {
    EXPECT_EQ(detectFormat("\xff\xd8\xff\xe0rest"), ImageFormat::kJpeg);
    EXPECT_EQ(detectFormat(std::string("\x89PNG\r\n\x1a\n", 8)), ImageFormat::kPng);
    EXPECT_EQ(detectFormat("GIF89a"), ImageFormat::kGif);
    EXPECT_EQ(detectFormat("GIF"), ImageFormat::kUnknown);
    EXPECT_EQ(detectFormat(""), ImageFormat::kUnknown);
    EXPECT_TRUE(isGif("GIF87a..."));
    EXPECT_FALSE(decodeImage("hello, world").isOk());
}

TEST(ImageCodecTest, PngRoundTripKeepsPremultipliedPixelsExactly) {
    const Image original = gradient(23, 17, /*withAlpha=*/true);
    auto png = pngRepresentation(original);
    ASSERT_TRUE(png.isOk()) << png.status().message();
    auto decoded = decodePng(*png, 2);
    ASSERT_TRUE(decoded.isOk()) << decoded.status().message();
    EXPECT_EQ(decoded->pixelWidth(), 23);
    EXPECT_EQ(decoded->pixelHeight(), 17);
    EXPECT_DOUBLE_EQ(decoded->scale(), 2);
    EXPECT_DOUBLE_EQ(decoded->width(), 11.5);
    EXPECT_EQ(decoded->bitmap().pixels, original.bitmap().pixels);
}

TEST(ImageCodecTest, OpaquePictureIsWrittenAsRgbPng) {
    auto png = pngRepresentation(gradient(8, 8, false));
    ASSERT_TRUE(png.isOk());
    EXPECT_EQ(static_cast<int>((*png)[25]), PNG_COLOR_TYPE_RGB);  // IHDR colour type
    auto withAlpha = pngRepresentation(gradient(8, 8, true));
    EXPECT_EQ(static_cast<int>((*withAlpha)[25]), PNG_COLOR_TYPE_RGB_ALPHA);
}

TEST(ImageCodecTest, DecodesEveryPngLayout) {
    struct Case {
        const char* name;
        RawPng raw;
        std::uint32_t firstPixel;
        std::uint32_t lastPixel;
    };
    auto grey16 = testing::rawPng(2, 1, PNG_COLOR_TYPE_GRAY, 16, false, {0x80, 0x00, 0xff, 0xff});
    auto grey1 = testing::rawPng(8, 1, PNG_COLOR_TYPE_GRAY, 1, false, {0b10000001});
    auto greyKey = testing::rawPng(2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {7, 200});
    greyKey.grayKey = true;
    greyKey.grayKeyValue = 7;
    auto palette = testing::rawPng(3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1, 2});
    palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    palette.paletteAlpha = {255, 128, 0};
    auto greyAlpha = testing::rawPng(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {200, 51});
    std::vector<std::uint8_t> rgb(9 * 9 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<std::uint8_t>(i);
    }
    auto interlaced = testing::rawPng(9, 9, PNG_COLOR_TYPE_RGB, 8, true, rgb);

    const Case cases[] = {
        {"grey 16-bit", grey16, argb(255, 0x80, 0x80, 0x80), argb(255, 255, 255, 255)},
        {"grey 1-bit", grey1, argb(255, 255, 255, 255), argb(255, 255, 255, 255)},
        {"grey with key", greyKey, 0, argb(255, 200, 200, 200)},
        {"palette with alpha", palette, argb(255, 255, 0, 0), 0},
        {"grey and alpha", greyAlpha, premultiply(51, 200, 200, 200),
         premultiply(51, 200, 200, 200)},
        {"interlaced RGB", interlaced, argb(255, 0, 1, 2), argb(255, 240, 241, 242)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decodePng(writePng(c.raw));
        ASSERT_TRUE(image.isOk()) << image.status().message();
        EXPECT_EQ(image->pixelWidth(), c.raw.width);
        EXPECT_EQ(image->pixel(0, 0), c.firstPixel);
        EXPECT_EQ(image->pixel(c.raw.width - 1, c.raw.height - 1), c.lastPixel);
    }
    // The middle palette entry is half transparent green.
    EXPECT_EQ(decodePng(writePng(palette))->pixel(1, 0), premultiply(128, 0, 255, 0));
    // A 1-bit grey row of 10000001.
    EXPECT_EQ(decodePng(writePng(grey1))->pixel(1, 0), argb(255, 0, 0, 0));
}

TEST(ImageCodecTest, JpegRoundTripIsCloseAndQualityTradesSize) {
    const Image original = gradient(64, 48, false);
    auto high = jpegRepresentation(original, 0.9);
    auto low = jpegRepresentation(original, 0.1);
    ASSERT_TRUE(high.isOk() && low.isOk());
    EXPECT_LT(low->size(), high->size());
    auto decoded = decodeJpeg(*high, 2);
    ASSERT_TRUE(decoded.isOk()) << decoded.status().message();
    EXPECT_EQ(decoded->pixelWidth(), 64);
    EXPECT_EQ(decoded->pixelHeight(), 48);
    EXPECT_DOUBLE_EQ(decoded->scale(), 2);
    EXPECT_TRUE(decoded->isOpaque());
    EXPECT_LE(maxChannelDifference(original, *decoded), 12);
}

TEST(ImageCodecTest, JpegFlattensTransparencyOntoBlack) {
    auto jpeg = jpegRepresentation(testing::solid(16, 16, 0), 1.0);
    ASSERT_TRUE(jpeg.isOk());
    auto decoded = decodeJpeg(*jpeg);
    ASSERT_TRUE(decoded.isOk());
    EXPECT_LE(maxChannelDifference(*decoded, testing::solid(16, 16, argb(255, 0, 0, 0))), 1);
}

TEST(ImageCodecTest, JpegQualityOutsideTheRangeIsClamped) {
    const Image picture = gradient(8, 8, false);
    EXPECT_TRUE(jpegRepresentation(picture, -3).isOk());
    EXPECT_TRUE(jpegRepresentation(picture, 7).isOk());
    EXPECT_FALSE(jpegRepresentation(Image(), 0.5).isOk());
    EXPECT_FALSE(pngRepresentation(Image()).isOk());
}

TEST(ImageCodecTest, DecodesGreyAndAdobeCmykJpegs) {
    const std::uint8_t grey[] = {100};
    auto g = decodeJpeg(writeJpeg(JpegKind::kGray, 8, 8, grey));
    ASSERT_TRUE(g.isOk()) << g.status().message();
    EXPECT_LE(maxChannelDifference(*g, testing::solid(8, 8, argb(255, 100, 100, 100))), 1);

    // Stored inverted: C=0 M=255 Y=255 K=0 is written as 255, 0, 0, 255: red.
    const std::uint8_t cmyk[] = {255, 0, 0, 255};
    auto red = decodeJpeg(writeJpeg(JpegKind::kCmykAdobe, 8, 8, cmyk));
    ASSERT_TRUE(red.isOk()) << red.status().message();
    EXPECT_LE(maxChannelDifference(*red, testing::solid(8, 8, argb(255, 255, 0, 0))), 2);
}

TEST(ImageCodecTest, GifGivesItsFirstFrameOnTheLogicalScreen) {
    const std::vector<GifColorType> global = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}};
    testing::GifFrame first;
    first.left = 1, first.top = 1, first.width = 2, first.height = 2;
    first.transparentIndex = 0;
    first.indices = {1, 0, 2, 1};
    testing::GifFrame second = first;
    second.indices = {2, 2, 2, 2};
    auto image = gifFirstFrame(writeGif(4, 3, global, {first, second}), 2);
    ASSERT_TRUE(image.isOk()) << image.status().message();
    EXPECT_EQ(image->pixelWidth(), 4);
    EXPECT_EQ(image->pixelHeight(), 3);
    EXPECT_DOUBLE_EQ(image->scale(), 2);
    EXPECT_EQ(image->pixel(0, 0), 0u);  // outside the frame
    EXPECT_EQ(image->pixel(1, 1), argb(255, 255, 0, 0));
    EXPECT_EQ(image->pixel(2, 1), 0u);  // the transparent index
    EXPECT_EQ(image->pixel(1, 2), argb(255, 0, 0, 255));
    EXPECT_EQ(image->pixel(2, 2), argb(255, 255, 0, 0));
}

TEST(ImageCodecTest, GifInterlacedFrameWithItsOwnColoursAndNoGlobalTable) {
    testing::GifFrame frame;
    frame.width = 3, frame.height = 10;
    frame.interlaced = true;
    frame.localColors = {{10, 20, 30}, {40, 50, 60}};
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 3; ++x) {
            frame.indices.push_back(static_cast<GifByteType>(y % 2));
        }
    }
    auto image = decodeImage(writeGif(3, 10, {}, {frame}));
    ASSERT_TRUE(image.isOk()) << image.status().message();
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(image->pixel(1, y), y % 2 ? argb(255, 40, 50, 60) : argb(255, 10, 20, 30)) << y;
    }
}

// Every prefix of a good file is a truncated file: each must fail cleanly.
TEST(ImageCodecTest, EveryTruncationIsAnErrorNeverACrash) {
    testing::GifFrame frame;
    frame.width = 6, frame.height = 6;
    frame.indices.assign(36, 1);
    const std::vector<std::pair<const char*, std::string>> files = {
        {"png", *pngRepresentation(gradient(12, 10, true))},
        {"jpeg", *jpegRepresentation(gradient(12, 10, false), 0.8)},
        {"gif", writeGif(6, 6, {{0, 0, 0}, {9, 9, 9}}, {frame})},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(decodeImage(bytes).isOk());
        // A GIF whose trailer byte alone is missing still holds its whole first frame.
        const std::size_t lastToFail =
            std::string(name) == "gif" ? bytes.size() - 2 : bytes.size() - 1;
        for (std::size_t n = 0; n <= lastToFail; ++n) {
            auto result = decodeImage(std::string_view(bytes).substr(0, n));
            EXPECT_FALSE(result.isOk()) << "prefix of " << n << " bytes decoded";
        }
    }
}

TEST(ImageCodecTest, CorruptedBytesNeverCrashTheDecoders) {
    const std::vector<std::string> files = {
        *pngRepresentation(gradient(12, 10, true)),
        *jpegRepresentation(gradient(12, 10, false), 0.8),
        writeGif(2, 2, {{0, 0, 0}, {1, 1, 1}}, {{0, 0, 2, 2, false, -1, {}, {0, 1, 1, 0}}}),
    };
    std::mt19937 random(12345);
    for (const auto& original : files) {
        for (int round = 0; round < 300; ++round) {
            std::string bytes = original;
            for (int k = 0; k < 4; ++k) {
                // Leave the signature alone so the decoder itself is exercised.
                const std::size_t at = 8 + random() % (bytes.size() - 8);
                bytes[at] = static_cast<char>(random());
            }
            (void)decodeImage(bytes);  // ok or an error; the sanitizers watch the rest
        }
    }
}

TEST(ImageCodecTest, PicturesOverTheLimitsAreRefused) {
    DecodeLimits small;
    small.maxPixels = 100;
    testing::GifFrame frame;
    frame.width = 11, frame.height = 10;
    frame.indices.assign(110, 0);
    const std::string files[] = {
        *pngRepresentation(gradient(11, 10, false)),
        *jpegRepresentation(gradient(11, 10, false), 0.8),
        writeGif(11, 10, {{0, 0, 0}, {1, 1, 1}}, {frame}),
    };
    for (const auto& bytes : files) {
        auto result = decodeImage(bytes, 1, small);
        ASSERT_FALSE(result.isOk());
        EXPECT_NE(result.status().message().find("too large"), std::string::npos)
            << result.status().message();
        EXPECT_TRUE(decodeImage(bytes).isOk());
    }
}

TEST(ImageCodecTest, JpegHeaderClaimingAHugePictureIsRefusedBeforeDecoding) {
    std::string jpeg = *jpegRepresentation(gradient(16, 16, false), 0.8);
    // Rewrite the frame header (SOF0: FF C0, length, precision, height, width).
    const auto sof = jpeg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    for (std::size_t at : {sof + 5, sof + 7}) {
        jpeg[at] = '\xea';
        jpeg[at + 1] = '\x60';  // 60000
    }
    auto result = decodeJpeg(jpeg);
    ASSERT_FALSE(result.isOk());
    EXPECT_NE(result.status().message().find("too large"), std::string::npos);
}

TEST(ImageCodecTest, GifFrameOutsideALimitedScreenIsRefused) {
    testing::GifFrame frame;
    frame.left = 40000, frame.top = 0, frame.width = 1, frame.height = 1;
    frame.indices = {1};
    auto result = gifFirstFrame(writeGif(1, 1, {{0, 0, 0}, {1, 1, 1}}, {frame}));
    EXPECT_FALSE(result.isOk());
}

}  // namespace
}  // namespace media
