/*
 * Passes pictures through colour filters chosen by index. Most of the arithmetic is done once per
 * table entry: a filter builds lookup tables first, and perPixel then only looks values up for
 * each pixel, on straight rather than premultiplied colour. PictureFilters::load has to succeed
 * before apply can be used; it reads each curve file, parseCurveFile checks the points, and
 * splineTable turns them into the tables that toneCurveFilter combines.
 */
#include "platform/media/PictureFilters.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/FileManager.h"

namespace media {
namespace {

// The position is the filter index and the text is the file name without its extension. An empty
// entry marks a filter computed by formula, for which load opens no file.
constexpr std::string_view kCurveNames[kFilterCount] = {
    "", "", "crossprocess", "02", "", "aqua", "yellow-red", "06", "purple-green"};

// Clamping comes before rounding, so a result of 1.2 gives 255 instead of wrapping around in the
// byte; 0.05 gives 12.75, which rounds to 13.
std::uint8_t toByte(double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

CurveTable identityTable() {
    CurveTable t{};
    for (int i = 0; i < 256; ++i) {
        t[i] = static_cast<std::uint8_t>(i);
    }
    return t;
}

// Straight colour of a pixel; opaque pixels (every photo) skip the division.
inline void straight(std::uint32_t p, unsigned& a, unsigned& r, unsigned& g, unsigned& b) {
    a = alphaOf(p);
    if (a == 255) {
        r = redOf(p), g = greenOf(p), b = blueOf(p);
        return;
    }
    const std::uint32_t s = unpremultiply(p);
    r = redOf(s), g = greenOf(s), b = blueOf(s);
}

// Counterpart of straight: takes straight colour and packs it premultiplied again, as the bitmap
// stores it.
inline std::uint32_t withAlpha(unsigned a, unsigned r, unsigned g, unsigned b) {
    if (a == 255) {
        return argb(255, r, g, b);
    }
    return premultiply(a, r, g, b);
}

// Runs `pixel(a, r, g, b) -> word` over every pixel.
template <typename F>
Image perPixel(const Image& image, F pixel) {
    // A null picture comes back unchanged, so the filters built on this need no check of their
    // own.
    if (image.isNull()) {
        return image;
    }
    const Bitmap& src = image.bitmap();
    Bitmap out(src.width, src.height);
    const std::size_t n = src.pixels.size();
    const std::uint32_t* in = src.pixels.data();
    std::uint32_t* dst = out.pixels.data();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned a, r, g, b;
        straight(in[i], a, r, g, b);
        dst[i] = pixel(a, r, g, b);
    }
    return Image(std::move(out), image.scale());
}

}  // namespace

ToneCurve ToneCurve::identity() {
    const CurveTable t = identityTable();
    return {t, t, t, t};
}

// Inputs must strictly rise, because the code divides by the distance between neighbours;
// parseCurveFile makes sure of that. Fewer than two points give the identity table.
CurveTable splineTable(const CurvePoints& points) {
    CurveTable table = identityTable();
    const std::size_t n = points.size();
    if (n < 2) {
        return table;
    }
    // m holds the second derivative at each point. With two points it stays zero and the curve is
    // a straight line.
    std::vector<double> x(n), y(n), m(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = points[i].first;
        y[i] = points[i].second;
    }
    // Second derivatives of the natural spline (zero at both ends), by the
    // tridiagonal (Thomas) solve.
    if (n > 2) {
        std::vector<double> c(n, 0.0), d(n, 0.0);
        // Forward sweep over the inner points; each row ties m[i] to its two neighbours through
        // the change of slope at point i. For (0,0), (128,100), (255,255) the single row has b =
        // 85 and r = 155/127 - 100/128 = 0.4392, so m[1] is about 0.00517. With rising inputs c
        // stays under one half, which keeps denom above zero.
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const double h0 = x[i] - x[i - 1];
            const double h1 = x[i + 1] - x[i];
            const double a = h0 / 6.0;
            const double b = (h0 + h1) / 3.0;
            const double cc = h1 / 6.0;
            const double r = (y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0;
            const double denom = b - a * c[i - 1];
            c[i] = cc / denom;
            d[i] = (r - a * d[i - 1]) / denom;
        }
        // Back substitution from the last inner point. It ends at 1, so the unsigned index never
        // wraps and m[0] and m[n - 1] keep their zero.
        for (std::size_t i = n - 2; i >= 1; --i) {
            m[i] = d[i] - c[i] * m[i + 1];
        }
    }
    // Kept across the loop: v only rises, so the segment only moves forward.
    std::size_t seg = 0;
    for (int v = 0; v < 256; ++v) {
        double out;
        if (v <= x[0]) {
            out = y[0];
        } else if (v >= x[n - 1]) {
            out = y[n - 1];
        } else {
            // An input exactly on a point stays in the segment that ends there; t1 is then 1 and
            // the result is that point's output.
            while (seg + 1 < n && v > x[seg + 1]) {
                ++seg;
            }
            const double h = x[seg + 1] - x[seg];
            const double t0 = (x[seg + 1] - v) / h;
            const double t1 = (v - x[seg]) / h;
            // A straight line between the two points plus a cubic bend that vanishes at both. For
            // the three points above, v = 64 gives t0 = t1 = 0.5, a line value of 50 and a bend of
            // about -5.29, so the entry is 45.
            out = t0 * y[seg] + t1 * y[seg + 1] +
                  ((t0 * t0 * t0 - t0) * m[seg] + (t1 * t1 * t1 - t1) * m[seg + 1]) * h * h / 6.0;
        }
        // Between its points a spline can swing past their outputs, even below 0 or above 255,
        // hence the clamp.
        table[v] = static_cast<std::uint8_t>(std::lround(std::clamp(out, 0.0, 255.0)));
    }
    return table;
}

// Fills tables in the order of the file and stops at the first broken rule, so the caller gets
// either a complete curve or an error.
foundation::Result<ToneCurve> parseCurveFile(std::string_view bytes) {
    std::size_t at = 0;
    auto next = [&](int& out) {
        // The position moves only after this check, so it never passes the end and the subtraction
        // cannot wrap.
        if (bytes.size() - at < 2) {
            return false;
        }
        // The casts keep bytes from 0x80 up from turning negative where char is signed.
        out = (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
        at += 2;
        return true;
    };
    int version = 0, count = 0;
    if (!next(version) || !next(count)) {
        return foundation::Status::error("curve file too short");
    }
    if (version != 1 && version != 4) {
        return foundation::Status::error("unknown curve file version " + std::to_string(version));
    }
    if (count < 1) {
        return foundation::Status::error("curve file without curves");
    }
    ToneCurve curve = ToneCurve::identity();
    // Points into the result, in file order. A table that no curve in the file reaches keeps the
    // identity set above.
    CurveTable* tables[4] = {&curve.composite, &curve.red, &curve.green, &curve.blue};
    // Reading ends after the fourth curve, so bytes behind it are not looked at.
    for (int c = 0; c < std::min(count, 4); ++c) {
        int points = 0;
        if (!next(points)) {
            return foundation::Status::error("curve file ends before curve " + std::to_string(c));
        }
        if (points < 2 || points > 19) {
            return foundation::Status::error("curve of " + std::to_string(points) + " points");
        }
        CurvePoints list;
        for (int p = 0; p < points; ++p) {
            int output = 0, input = 0;
            // The file puts the output first, while the list holds input first.
            if (!next(output) || !next(input)) {
                return foundation::Status::error("curve file ends inside curve " + std::to_string(c));
            }
            if (output > 255 || input > 255) {
                return foundation::Status::error("curve value over 255");
            }
            // Equal inputs are refused too, since they would make a segment of zero width in
            // splineTable.
            if (!list.empty() && input <= list.back().first) {
                return foundation::Status::error("curve inputs do not rise");
            }
            list.emplace_back(input, output);
        }
        *tables[c] = splineTable(list);
    }
    return curve;
}

// Writes what it is given without checking it, so it can also build files that parseCurveFile
// refuses. Each number keeps its low 16 bits, high byte first: 300 becomes the bytes 1 and 44.
std::string curveFileBytes(const std::vector<CurvePoints>& curves) {
    std::string out;
    auto put = [&](int v) {
        out.push_back(static_cast<char>((v >> 8) & 0xff));
        out.push_back(static_cast<char>(v & 0xff));
    };
    put(4);
    put(static_cast<int>(curves.size()));
    for (const auto& curve : curves) {
        put(static_cast<int>(curve.size()));
        for (const auto& [input, output] : curve) {
            put(output);
            put(input);
        }
    }
    return out;
}

// Mid-grey stays where it is and distances from it grow by the factor: 64/255 = 0.251 becomes
// 0.0642 at contrast 1.75, which is byte 16.
double contrastValue(double value, double contrast) {
    return (value - 0.5) * contrast + 0.5;
}

// Both branches describe the same line through 0.5, so there is no step where they meet.
double grayscaleContrastValue(double luminance, double intensity) {
    return luminance < 0.5 ? 0.5 - intensity * (0.5 - luminance)
                           : 0.5 + intensity * (luminance - 0.5);
}

// The weights add up to 1, so white keeps luminance 1 and a grey keeps its own value.
double luminanceOf(double red, double green, double blue) {
    return 0.2125 * red + 0.7154 * green + 0.0721 * blue;
}

Image multiplyFilter(const Image& image, double red, double green, double blue) {
    CurveTable tr{}, tg{}, tb{};
    for (int i = 0; i < 256; ++i) {
        tr[i] = toByte(i / 255.0 * red);
        tg[i] = toByte(i / 255.0 * green);
        tb[i] = toByte(i / 255.0 * blue);
    }
    // The incoming alpha is ignored and the straight colour written as opaque, so a
    // half-transparent pixel shows its full colour.
    return perPixel(image, [&](unsigned, unsigned r, unsigned g, unsigned b) {
        return argb(255, tr[r], tg[g], tb[b]);
    });
}

Image contrastFilter(const Image& image, double contrast) {
    CurveTable t{};
    for (int i = 0; i < 256; ++i) {
        t[i] = toByte(contrastValue(i / 255.0, contrast));
    }
    return perPixel(image, [&](unsigned a, unsigned r, unsigned g, unsigned b) {
        return withAlpha(a, t[r], t[g], t[b]);
    });
}

Image grayscaleContrastFilter(const Image& image, double intensity) {
    // L x 255 in the three weights; the output is a table over L in steps of
    // 1/16 of a level, fine enough that rounding to a byte never differs.
    static constexpr int kSteps = 16;
    std::array<float, 256> wr{}, wg{}, wb{};
    for (int i = 0; i < 256; ++i) {
        wr[i] = static_cast<float>(0.2125 * i * kSteps);
        wg[i] = static_cast<float>(0.7154 * i * kSteps);
        wb[i] = static_cast<float>(0.0721 * i * kSteps);
    }
    // White reaches index 255 * 16 = 4080; the one entry beyond it leaves room for float rounding.
    std::vector<std::uint8_t> out(255 * kSteps + 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = toByte(grayscaleContrastValue(static_cast<double>(i) / (255.0 * kSteps), intensity));
    }
    return perPixel(image, [&](unsigned, unsigned r, unsigned g, unsigned b) {
        // Adding a half before the cut rounds to the nearest step. Pure red gives 0.2125 * 255 *
        // 16 = 867, and entry 867 holds 18 for intensity 1.5.
        const auto l = static_cast<std::size_t>(wr[r] + wg[g] + wb[b] + 0.5f);
        const std::uint8_t v = out[std::min(l, out.size() - 1)];
        return argb(255, v, v, v);
    });
}

Image toneCurveFilter(const Image& image, const ToneCurve& curve) {
    CurveTable tr{}, tg{}, tb{};
    for (int i = 0; i < 256; ++i) {
        // Folds the channel table and the composite one into a single lookup. The order matters:
        // the channel's output is the composite's input.
        tr[i] = curve.composite[curve.red[i]];
        tg[i] = curve.composite[curve.green[i]];
        tb[i] = curve.composite[curve.blue[i]];
    }
    return perPixel(image, [&](unsigned a, unsigned r, unsigned g, unsigned b) {
        return withAlpha(a, tr[r], tg[g], tb[b]);
    });
}

// The view points at a literal, so it stays valid for the whole run. An index out of range gives
// the same empty answer as a computed filter.
std::string_view curveNameOfFilter(int index) {
    return index >= 0 && index < kFilterCount ? kCurveNames[index] : std::string_view{};
}

// Number 6 is skipped: index 4 gives 5 and index 5 gives 7. The index is not checked against the
// filter count.
int thumbnailNumberOfFilter(int index) {
    return index <= 4 ? index + 1 : index + 2;
}

foundation::Result<PictureFilters> PictureFilters::load(const std::filesystem::path& curvesFolder) {
    PictureFilters filters;
    for (int i = 0; i < kFilterCount; ++i) {
        const std::string_view name = kCurveNames[i];
        if (name.empty()) {
            // Fills the slot of a computed filter so that curves_ can be indexed by the filter
            // index itself.
            filters.curves_[i] = ToneCurve::identity();
            continue;
        }
        const auto file = curvesFolder / (std::string(name) + ".acv");
        // The longest content the parser reads is 4 + 4 * (2 + 19 * 4) = 316 bytes, far below the
        // 65536 passed here.
        auto bytes = foundation::files::readFile(file, 64 * 1024);
        if (!bytes.isOk()) {
            return foundation::Status::error("curve " + file.string() + ": " +
                                             bytes.status().message());
        }
        auto curve = parseCurveFile(*bytes);
        if (!curve.isOk()) {
            return foundation::Status::error("curve " + file.string() + ": " +
                                             curve.status().message());
        }
        filters.curves_[i] = *curve;
    }
    return filters;
}

Image PictureFilters::apply(const Image& image, int index) const {
    switch (index) {
        case 1: return contrastFilter(image, 1.75);
        case 4: return grayscaleContrastFilter(image, 1.5);
        case 2: case 3: case 5: case 6: case 7: case 8:
            return toneCurveFilter(image, curves_[index]);
        // Takes index 0 and every unknown one, so curves_ is never indexed out of range.
        // Multiplying by 1 is still not a plain copy, because it makes the picture opaque.
        default: return multiplyFilter(image, 1.0, 1.0, 1.0);
    }
}

}  // namespace media
