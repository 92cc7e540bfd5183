/*
 * Checks the filters at three levels: the bare formulas, the tables made from curve points, and
 * whole filters run on one-pixel pictures. Curve files are built in memory with curveFileBytes,
 * either to be parsed directly or to fill a temporary folder that PictureFilters::load reads.
 */
#include "platform/media/PictureFilters.h"

#include <gtest/gtest.h>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"

namespace media {
namespace {

// Takes straight colour and premultiplies it, since that is the form the bitmap holds; the
// expected words in the tests are compared with stored pixels.
Image onePixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    Bitmap bitmap(1, 1, premultiply(a, r, g, b));
    return Image(std::move(bitmap));
}

TEST(PictureFiltersTest, TheComputedFiltersFollowTheirFormulas) {
    // 0.5 - 1.5 * 0.3 = 0.05; 0.8 lies as far above the middle and ends at 0.95.
    EXPECT_NEAR(grayscaleContrastValue(0.2, 1.5), 0.05, 1e-12);
    EXPECT_NEAR(grayscaleContrastValue(0.5, 1.5), 0.5, 1e-12);
    EXPECT_NEAR(grayscaleContrastValue(0.8, 1.5), 0.95, 1e-12);
    // The formula itself does not clamp; the limit is applied only when a byte is written.
    EXPECT_NEAR(contrastValue(0.9, 1.75), 1.2, 1e-12);
    EXPECT_NEAR(luminanceOf(1, 1, 1), 1.0, 1e-12);

    // Pixel tables: input (r, g, b, a) -> expected word, per filter index.
    struct Case {
        int index;
        std::uint8_t r, g, b, a;
        std::uint32_t expected;
    } cases[] = {
        {0, 10, 200, 30, 255, argb(255, 10, 200, 30)},
        {0, 100, 100, 100, 128, argb(255, 100, 100, 100)},  // alpha becomes 1
        {1, 230, 128, 0, 255, argb(255, 255, 128, 0)},       // 0.9 -> 1.2, clamped
        {1, 64, 64, 64, 255, argb(255, 16, 16, 16)},
        {4, 51, 51, 51, 255, argb(255, 13, 13, 13)},         // L 0.2 -> 0.05
        {4, 128, 128, 128, 255, argb(255, 128, 128, 128)},   // mid-grey stays
        {4, 255, 0, 0, 255, argb(255, 18, 18, 18)},          // L 0.2125 -> 0.06875
        {-3, 1, 2, 3, 255, argb(255, 1, 2, 3)},              // unknown index: multiplier
        {42, 1, 2, 3, 255, argb(255, 1, 2, 3)},
    };
    // A folder without curve files must give an error rather than filters with identity curves.
    const auto filters = PictureFilters::load("/nonexistent");
    ASSERT_FALSE(filters.isOk());  // no curve files there
    foundation::testing::TemporaryDirectory dir;
    // load needs every named curve, so each one gets a file. Two points from corner to corner make
    // a straight line, which leaves colours as they are.
    for (int i = 0; i < kFilterCount; ++i) {
        if (!curveNameOfFilter(i).empty()) {
            ASSERT_TRUE(foundation::files::writeAtomically(
                            dir / (std::string(curveNameOfFilter(i)) + ".acv"),
                            curveFileBytes({{{0, 0}, {255, 255}}}))
                            .isOk());
        }
    }
    auto loaded = PictureFilters::load(dir.path());
    ASSERT_TRUE(loaded.isOk()) << loaded.status().message();
    for (const auto& c : cases) {
        const Image out = loaded->apply(onePixel(c.r, c.g, c.b, c.a), c.index);
        EXPECT_EQ(out.pixel(0, 0), c.expected) << "filter " << c.index << " on " << int(c.r);
    }
    // Identity curves leave colours; contrast keeps alpha.
    EXPECT_EQ(loaded->apply(onePixel(9, 99, 199), 2).pixel(0, 0), argb(255, 9, 99, 199));
    // Only alpha is compared here: contrast must keep 128, while filter 0 in the table above makes
    // the same alpha opaque.
    EXPECT_EQ(alphaOf(loaded->apply(onePixel(100, 100, 100, 128), 1).pixel(0, 0)), 128);
}

TEST(PictureFiltersTest, SplinesPassThroughTheirPointsAndHoldTheirEnds) {
    const CurveTable line = splineTable({{0, 0}, {255, 255}});
    // Two points leave no bend, so each entry must equal its index exactly.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(line[i], i);
    // The first and last inputs lie inside 0..255, so the table has a flat part at each end: 10 up
    // to input 30 and 250 from input 220.
    const CurveTable s = splineTable({{30, 10}, {128, 160}, {220, 250}});
    EXPECT_EQ(s[0], 10);
    EXPECT_EQ(s[30], 10);
    EXPECT_EQ(s[128], 160);
    EXPECT_EQ(s[220], 250);
    EXPECT_EQ(s[255], 250);
    for (int i = 31; i < 220; ++i) EXPECT_GE(s[i], s[i - 1]) << i;  // this curve rises
}

TEST(PictureFiltersTest, CurveFilesAreReadOrRefused) {
    // Holds composite, red and green but no blue, so the blue table must come out as the identity.
    const std::string good = curveFileBytes(
        {{{0, 0}, {128, 100}, {255, 255}}, {{0, 20}, {255, 255}}, {{0, 0}, {255, 255}}});
    auto curve = parseCurveFile(good);
    ASSERT_TRUE(curve.isOk());
    EXPECT_EQ(curve->composite[128], 100);
    EXPECT_EQ(curve->red[0], 20);
    EXPECT_EQ(curve->blue[77], 77);  // missing curve: identity

    std::string version1 = good;
    // The version is the first 16-bit number, high byte first, so its low byte is at index 1.
    version1[1] = 1;
    EXPECT_TRUE(parseCurveFile(version1).isOk());

    // Each entry breaks one rule. Byte strings with zeros inside need an explicit length, or they
    // would end at the first zero. Cutting three bytes leaves one byte of the last pair, so the
    // end comes in the middle of a number.
    struct Bad {
        const char* why;
        std::string bytes;
    } bad[] = {
        {"empty", ""},
        {"short header", std::string("\0\x04\0", 3)},
        {"version 3", std::string("\0\x03\0\x01", 4) + good.substr(4)},
        {"no curves", std::string("\0\x04\0\0", 4)},
        {"truncated", good.substr(0, good.size() - 3)},
        {"one point", curveFileBytes({{{10, 10}}})},
        {"twenty points", curveFileBytes({[] {
             CurvePoints p;
             // Inputs run from 0 to 190 and rise, so nothing but the number of points can be the
             // reason for refusal.
             for (int i = 0; i < 20; ++i) p.emplace_back(i * 10, i * 10);
             return p;
         }()})},
        {"over 255", curveFileBytes({{{0, 0}, {300, 255}}})},
        {"falling inputs", curveFileBytes({{{0, 0}, {200, 200}, {100, 255}}})},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(parseCurveFile(b.bytes).isOk()) << b.why;
    }
}

TEST(PictureFiltersTest, ThumbnailNumbersSkipSix) {
    // The position is the filter index; 6 does not occur.
    const int expected[] = {1, 2, 3, 4, 5, 7, 8, 9, 10};
    for (int i = 0; i < kFilterCount; ++i) EXPECT_EQ(thumbnailNumberOfFilter(i), expected[i]);
    EXPECT_EQ(curveNameOfFilter(2), "crossprocess");
    EXPECT_EQ(curveNameOfFilter(8), "purple-green");
    // An empty name is how callers recognise a filter that has no curve file.
    EXPECT_EQ(curveNameOfFilter(4), "");
}

}  // namespace
}  // namespace media
