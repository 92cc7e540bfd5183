#pragma once
// The nine picture filters of the filter screen, on the CPU:
//
//   index 0  per-channel multiplier (1, 1, 1): colours kept, alpha made 1
//   index 1  contrast 1.75 around mid-grey, alpha kept
//   index 4  grey contrast: L = 0.2125 R + 0.7154 G + 0.0721 B, every channel
//            0.5 + k (L - 0.5) with k = 1.5, alpha 1
//   others   tone curves read from curve files (Photoshop's .acv format)
//
// Values outside 0..1 are clamped when written. A tone curve is a natural
// cubic spline through each curve's control points, sampled into a 256-entry
// table; a pixel goes through its channel's table, then the composite one.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/media/Image.h"

namespace media {

using CurveTable = std::array<std::uint8_t, 256>;

struct ToneCurve {
    CurveTable composite;
    CurveTable red;
    CurveTable green;
    CurveTable blue;

    static ToneCurve identity();
};

// Control points (input, output), both 0..255, inputs rising.
using CurvePoints = std::vector<std::pair<int, int>>;

// The natural cubic spline through the points, sampled at 0..255 and
// rounded; before the first and after the last point the end values hold.
CurveTable splineTable(const CurvePoints& points);

// A Photoshop curves file: version 1 or 4, a curve count, then per curve a
// point count and (output, input) pairs, big-endian 16-bit. The first four
// curves are composite, red, green, blue; later ones are ignored, missing
// ones are the identity. Refused: a short file, an unknown version, no curve,
// a curve of fewer than 2 or more than 19 points, a value over 255 or inputs
// that do not rise.
foundation::Result<ToneCurve> parseCurveFile(std::string_view bytes);
// The curve file's bytes for the given curves (composite first), version 4.
std::string curveFileBytes(const std::vector<CurvePoints>& curves);

// The math of the two computed filters, on 0..1 values, unclamped.
double contrastValue(double value, double contrast);
double grayscaleContrastValue(double luminance, double intensity);
double luminanceOf(double red, double green, double blue);

// Per-pixel passes. Each gives a new picture of the same size and scale.
Image multiplyFilter(const Image& image, double red, double green, double blue);
Image contrastFilter(const Image& image, double contrast);
Image grayscaleContrastFilter(const Image& image, double intensity);
Image toneCurveFilter(const Image& image, const ToneCurve& curve);

inline constexpr int kFilterCount = 9;

// The curve file name of a filter index ("crossprocess" for 2, ...), or empty
// for the three computed filters.
std::string_view curveNameOfFilter(int index);
// The thumbnail number of a filter index: 1..5 for 0..4, 7..10 for 5..8.
int thumbnailNumberOfFilter(int index);

// The filters with their curves read from a folder of "<name>.acv" files.
class PictureFilters {
  public:
    // Reads the six curve files; the first that is missing or refused is the error.
    static foundation::Result<PictureFilters> load(const std::filesystem::path& curvesFolder);

    // The picture through filter `index`; any index outside 0..8 is filter 0.
    Image apply(const Image& image, int index) const;

  private:
    std::array<ToneCurve, kFilterCount> curves_{};
};

}  // namespace media
