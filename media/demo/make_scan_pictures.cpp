// make_scan_pictures: draws the pictures of the scanner and the QR share
// screen into <resources>/images: the install address as a QR code
// (TD2D@2x.png) and the scanner's album button, a white camera, plain and
// pressed (Navigation-BarBtn-Camera[-Press]@2x.png). Its output is checked
// in; run it again after changing a picture:
//   cmake --build build/dev --target make_scan_pictures &&
//   build/dev/media/make_scan_pictures shell/resources

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "media/TDQRCodeShareController.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/CodeReader.h"
#include "platform/media/ImageCodec.h"

namespace {

// 4 x 4 samples per pixel for smooth edges; `inside` takes pixel coordinates.
template <class Inside>
void fill(media::Bitmap& bitmap, std::uint8_t alpha, Inside inside) {
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
            if (hits == 0)
                continue;
            const int a = alpha * hits / 16;
            bitmap.at(x, y) = media::argb(a, a, a, a);  // white, premultiplied
        }
    }
}

// A camera of 60 x 60 pixels (30 points at 2x): body with a lens hole and a
// viewfinder bump.
media::Image camera(std::uint8_t alpha) {
    media::Bitmap bitmap(60, 60, 0);
    fill(bitmap, alpha, [](double x, double y) {
        auto inRounded = [](double x, double y, double l, double t, double r, double b,
                            double radius) {
            if (x < l || x > r || y < t || y > b)
                return false;
            const double cx = std::clamp(x, l + radius, r - radius);
            const double cy = std::clamp(y, t + radius, b - radius);
            return std::hypot(x - cx, y - cy) <= radius;
        };
        const bool body = inRounded(x, y, 8, 18, 52, 48, 5) || inRounded(x, y, 22, 13, 38, 20, 2);
        const double lens = std::hypot(x - 30, y - 33);
        return body && !(lens > 6 && lens < 10);
    });
    return media::Image(std::move(bitmap), 2);
}

bool write(const std::filesystem::path& file, const foundation::Result<media::Image>& picture) {
    if (!picture.isOk()) {
        std::cerr << "make_scan_pictures: " << picture.status().message() << "\n";
        return false;
    }
    auto png = media::pngRepresentation(*picture);
    if (!png.isOk() || !foundation::files::writeAtomically(file, *png).isOk()) {
        std::cerr << "make_scan_pictures: cannot write " << file << "\n";
        return false;
    }
    std::cout << file.string() << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_scan_pictures <resources folder>\n";
        return 2;
    }
    const auto images = std::filesystem::path(argv[1]) / "images";
    bool ok =
        write(images / "TD2D@2x.png", media::qrCodePicture(photos::kShareInstallAddress, 12, 4));
    ok &= write(images / "Navigation-BarBtn-Camera@2x.png", camera(255));
    ok &= write(images / "Navigation-BarBtn-Camera-Press@2x.png", camera(150));
    return ok ? 0 : 1;
}
