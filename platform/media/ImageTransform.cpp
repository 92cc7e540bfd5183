#include "platform/media/ImageTransform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace media {
namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

// For each destination position, the run of source positions it reads and
// their fixed-point weights (summing to kWeightOne).
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::int32_t> weights;  // count[i] entries per position, at offset[i]
    std::vector<int> offset;
};

Taps makeTaps(int srcLen, int dstLen) {
    Taps taps;
    taps.first.resize(dstLen);
    taps.count.resize(dstLen);
    taps.offset.resize(dstLen);
    const double ratio = static_cast<double>(srcLen) / dstLen;
    std::vector<double> w;
    for (int i = 0; i < dstLen; ++i) {
        int lo = 0;
        w.clear();
        if (ratio > 1) {
            // Shrinking: each source pixel counts by how much of it the
            // target pixel covers.
            const double begin = i * ratio;
            const double end = std::min<double>(srcLen, (i + 1) * ratio);
            lo = static_cast<int>(std::floor(begin));
            const int hi = std::min(srcLen - 1, static_cast<int>(std::ceil(end)) - 1);
            for (int s = lo; s <= hi; ++s) {
                w.push_back(std::min<double>(end, s + 1) - std::max<double>(begin, s));
            }
        } else {
            // Enlarging: bilinear between the two nearest source pixels; the
            // edges repeat the outermost pixel.
            const double center = std::clamp((i + 0.5) * ratio - 0.5, 0.0, srcLen - 1.0);
            lo = static_cast<int>(std::floor(center));
            const double frac = center - lo;
            w.push_back(1 - frac);
            if (lo + 1 < srcLen) {
                w.push_back(frac);
            }
        }
        double total = 0;
        for (double v : w) {
            total += v;
        }
        taps.first[i] = lo;
        taps.count[i] = static_cast<int>(w.size());
        taps.offset[i] = static_cast<int>(taps.weights.size());
        // Rounding each weight may leave the sum off by a little; the largest
        // weight takes the remainder so flat colours stay exactly flat.
        int sum = 0;
        std::size_t biggest = 0;
        for (std::size_t k = 0; k < w.size(); ++k) {
            const int q = static_cast<int>(std::lround(w[k] / total * kWeightOne));
            taps.weights.push_back(q);
            sum += q;
            if (w[k] > w[biggest]) {
                biggest = k;
            }
        }
        taps.weights[taps.offset[i] + biggest] += kWeightOne - sum;
    }
    return taps;
}

inline std::uint8_t clampChannel(std::int64_t acc) {
    const std::int64_t v = (acc + kWeightOne / 2) >> kWeightBits;
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// Accumulates `count` pixels read at `stride` with the given weights.
inline std::uint32_t filterPixel(const std::uint32_t* src, std::ptrdiff_t stride,
                                 const std::int32_t* weights, int count) {
    std::int64_t a = 0, r = 0, g = 0, b = 0;
    for (int k = 0; k < count; ++k) {
        const std::uint32_t p = src[k * stride];
        const std::int64_t wk = weights[k];
        a += wk * alphaOf(p);
        r += wk * redOf(p);
        g += wk * greenOf(p);
        b += wk * blueOf(p);
    }
    const std::uint8_t av = clampChannel(a);
    // Premultiplied colour never exceeds its alpha.
    return argb(av, std::min(av, clampChannel(r)), std::min(av, clampChannel(g)),
                std::min(av, clampChannel(b)));
}

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

// Resamples `srcRect` of `src` into `dstRect` of `dst`.
void resampleInto(const Bitmap& src, PixelRect s, Bitmap& dst, PixelRect d) {
    if (s.empty() || d.empty()) {
        return;
    }
    if (s.w == d.w && s.h == d.h) {
        for (int y = 0; y < d.h; ++y) {
            std::copy_n(src.row(s.y + y) + s.x, d.w, dst.row(d.y + y) + d.x);
        }
        return;
    }
    const Taps hTaps = makeTaps(s.w, d.w);
    const Taps vTaps = makeTaps(s.h, d.h);
    // Horizontal pass over the source rows, then vertical into the target.
    Bitmap mid(d.w, s.h);
    for (int y = 0; y < s.h; ++y) {
        const std::uint32_t* row = src.row(s.y + y) + s.x;
        std::uint32_t* out = mid.row(y);
        for (int x = 0; x < d.w; ++x) {
            out[x] = filterPixel(row + hTaps.first[x], 1, &hTaps.weights[hTaps.offset[x]],
                                 hTaps.count[x]);
        }
    }
    for (int y = 0; y < d.h; ++y) {
        std::uint32_t* out = dst.row(d.y + y) + d.x;
        const std::uint32_t* column = mid.row(vTaps.first[y]);
        const std::int32_t* weights = &vTaps.weights[vTaps.offset[y]];
        for (int x = 0; x < d.w; ++x) {
            out[x] = filterPixel(column + x, d.w, weights, vTaps.count[y]);
        }
    }
}

// Fills `d` with copies of `s` resampled to tileW x tileH, from the top left.
void tileInto(const Bitmap& src, PixelRect s, Bitmap& dst, PixelRect d, int tileW, int tileH) {
    if (s.empty() || d.empty()) {
        return;
    }
    Bitmap tile(tileW, tileH);
    resampleInto(src, s, tile, {0, 0, tileW, tileH});
    for (int y = 0; y < d.h; ++y) {
        const std::uint32_t* trow = tile.row(y % tileH);
        std::uint32_t* out = dst.row(d.y + y) + d.x;
        for (int x = 0; x < d.w; ++x) {
            out[x] = trow[x % tileW];
        }
    }
}

// Splits a span of `total` pixels into the cap before, the middle and the cap
// after; caps that do not fit shrink in proportion.
std::array<int, 3> splitSpan(int total, double before, double after) {
    int b = static_cast<int>(std::lround(before));
    int a = static_cast<int>(std::lround(after));
    if (b + a > total) {
        const double f = static_cast<double>(total) / (b + a);
        b = static_cast<int>(std::floor(b * f));
        a = total - b;
    }
    return {b, total - b - a, a};
}

bool acceptableSize(int w, int h) {
    return w > 0 && h > 0 &&
           static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) <= kMaxImagePixels;
}

}  // namespace

Image scaled(const Image& image, int pixelWidth, int pixelHeight, double scale) {
    if (image.isNull() || !acceptableSize(pixelWidth, pixelHeight)) {
        return {};
    }
    if (pixelWidth == image.pixelWidth() && pixelHeight == image.pixelHeight()) {
        return Image(image.bitmap(), scale);
    }
    Bitmap out(pixelWidth, pixelHeight);
    resampleInto(image.bitmap(), {0, 0, image.pixelWidth(), image.pixelHeight()}, out,
                 {0, 0, pixelWidth, pixelHeight});
    return Image(std::move(out), scale);
}

Image cropped(const Image& image, int x, int y, int width, int height) {
    const int x0 = std::max(0, x);
    const int y0 = std::max(0, y);
    const long long x1 = std::min<long long>(image.pixelWidth(), static_cast<long long>(x) + width);
    const long long y1 =
        std::min<long long>(image.pixelHeight(), static_cast<long long>(y) + height);
    if (image.isNull() || width <= 0 || height <= 0 || x1 <= x0 || y1 <= y0) {
        return {};
    }
    Bitmap out(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
    for (int row = 0; row < out.height; ++row) {
        std::copy_n(image.bitmap().row(y0 + row) + x0, out.width, out.row(row));
    }
    return Image(std::move(out), image.scale());
}

Image withRoundedCorners(const Image& image, double radius) {
    if (image.isNull()) {
        return image;
    }
    const int w = image.pixelWidth();
    const int h = image.pixelHeight();
    const double r = std::clamp(radius * image.scale(), 0.0, std::min(w, h) / 2.0);
    if (r <= 0) {
        return Image(image.bitmap(), image.scale());
    }
    Bitmap out = image.bitmap();
    const int span = static_cast<int>(std::ceil(r));
    constexpr int kSamples = 4;  // per axis, per pixel
    // Coverage of the pixel (px, py) of the top-left corner square by the
    // quarter circle centred at (r, r); the other corners are its mirrors.
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(span) * span);
    for (int py = 0; py < span; ++py) {
        for (int px = 0; px < span; ++px) {
            int inside = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double fx = px + (sx + 0.5) / kSamples;
                    const double fy = py + (sy + 0.5) / kSamples;
                    const double dx = std::max(0.0, r - fx);
                    const double dy = std::max(0.0, r - fy);
                    inside += dx * dx + dy * dy <= r * r ? 1 : 0;
                }
            }
            coverage[py * span + px] =
                static_cast<std::uint8_t>(inside * 255 / (kSamples * kSamples));
        }
    }
    auto fade = [](std::uint32_t p, unsigned c) {
        if (c == 255) {
            return p;
        }
        auto m = [c](unsigned v) { return static_cast<std::uint8_t>((v * c + 127) / 255); };
        return argb(m(alphaOf(p)), m(redOf(p)), m(greenOf(p)), m(blueOf(p)));
    };
    for (int py = 0; py < span; ++py) {
        for (int px = 0; px < span; ++px) {
            const unsigned c = coverage[py * span + px];
            out.at(px, py) = fade(out.at(px, py), c);
            if (w - 1 - px >= span) {
                out.at(w - 1 - px, py) = fade(out.at(w - 1 - px, py), c);
            }
            if (h - 1 - py >= span) {
                out.at(px, h - 1 - py) = fade(out.at(px, h - 1 - py), c);
                if (w - 1 - px >= span) {
                    out.at(w - 1 - px, h - 1 - py) = fade(out.at(w - 1 - px, h - 1 - py), c);
                }
            }
        }
    }
    return Image(std::move(out), image.scale());
}

Image resizedImage(const Image& image, int pixelWidth, int pixelHeight, double scale) {
    if (image.isNull() || !acceptableSize(pixelWidth, pixelHeight)) {
        return {};
    }
    if (!image.isResizable() || image.capInsets().isZero()) {
        return scaled(image, pixelWidth, pixelHeight, scale);
    }
    const EdgeInsets& caps = image.capInsets();
    const double ss = image.scale();
    const auto sx = splitSpan(image.pixelWidth(), caps.left * ss, caps.right * ss);
    const auto sy = splitSpan(image.pixelHeight(), caps.top * ss, caps.bottom * ss);
    const auto dx = splitSpan(pixelWidth, caps.left * scale, caps.right * scale);
    const auto dy = splitSpan(pixelHeight, caps.top * scale, caps.bottom * scale);
    const std::array<int, 3> sxPos = {0, sx[0], sx[0] + sx[1]};
    const std::array<int, 3> syPos = {0, sy[0], sy[0] + sy[1]};
    const std::array<int, 3> dxPos = {0, dx[0], dx[0] + dx[1]};
    const std::array<int, 3> dyPos = {0, dy[0], dy[0] + dy[1]};
    const bool tile = image.resizingMode() == ResizingMode::kTile;
    const double ratio = scale / ss;

    Bitmap out(pixelWidth, pixelHeight);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const PixelRect s{sxPos[col], syPos[row], sx[col], sy[row]};
            const PixelRect d{dxPos[col], dyPos[row], dx[col], dy[row]};
            const bool stretchesX = col == 1;
            const bool stretchesY = row == 1;
            if (tile && (stretchesX || stretchesY)) {
                // A tile keeps its size in points; along a capped edge it
                // matches the cap it continues.
                const int tw =
                    stretchesX ? std::max(1, static_cast<int>(std::lround(s.w * ratio))) : d.w;
                const int th =
                    stretchesY ? std::max(1, static_cast<int>(std::lround(s.h * ratio))) : d.h;
                tileInto(image.bitmap(), s, out, d, std::max(1, tw), std::max(1, th));
            } else {
                resampleInto(image.bitmap(), s, out, d);
            }
        }
    }
    return Image(std::move(out), scale);
}

}  // namespace media
