#include "platform/media/SampleMedia.h"

#include <cctype>
#include <cmath>
#include <cstdint>

#include "platform/media/ImageCodec.h"

namespace media {
namespace {

void put16le(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32le(std::string& s, std::uint32_t v) {
    put16le(s, v & 0xffff);
    put16le(s, v >> 16);
}
std::string chunk(std::string_view id, const std::string& body) {
    std::string out(id);
    put32le(out, static_cast<std::uint32_t>(body.size()));
    out += body;
    if (body.size() % 2) {
        out.push_back('\0');
    }
    return out;
}
std::string list(std::string_view type, const std::string& body) {
    return chunk("LIST", std::string(type) + body);
}

}  // namespace

Image samplePicture(int w, int h, int seed) {
    Bitmap bitmap(w, h);
    const double hue = (seed * 47 % 360) / 360.0 * 6.283185307179586;
    const double cx = w * (0.3 + 0.4 * ((seed * 13) % 10) / 10.0);
    const double cy = h * (0.3 + 0.4 * ((seed * 7) % 10) / 10.0);
    const double radius = std::min(w, h) * 0.25;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double fx = static_cast<double>(x) / w;
            const double fy = static_cast<double>(y) / h;
            double r = 0.5 + 0.4 * std::cos(hue + fx * 2);
            double g = 0.5 + 0.4 * std::cos(hue + 2.1 + fy * 2);
            double b = 0.5 + 0.4 * std::cos(hue + 4.2 + (fx + fy));
            const double dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy < radius * radius) {
                r = 1 - r * 0.5, g = 1 - g * 0.5, b = 1 - b * 0.5;
            }
            bitmap.at(x, y) = argb(255, static_cast<std::uint8_t>(r * 255),
                                   static_cast<std::uint8_t>(g * 255),
                                   static_cast<std::uint8_t>(b * 255));
        }
    }
    return Image(std::move(bitmap));
}

foundation::Result<std::string> jpegWithOrientation(const Image& image, ExifOrientation orientation,
                                                    double quality) {
    auto jpeg = jpegRepresentation(image, quality);
    if (!jpeg.isOk()) {
        return jpeg;
    }
    // Exif header, then a big-endian TIFF block with one IFD of one entry.
    std::string tiff = std::string("MM\0\x2a", 4) + std::string("\0\0\0\x08", 4);
    tiff += std::string("\0\x01", 2);                 // one entry
    tiff += std::string("\x01\x12\0\x03", 4);         // orientation, SHORT
    tiff += std::string("\0\0\0\x01", 4);             // count 1
    tiff.push_back('\0');
    tiff.push_back(static_cast<char>(static_cast<int>(orientation)));
    tiff += std::string("\0\0", 2);
    tiff += std::string("\0\0\0\0", 4);               // no next IFD
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    std::string app1 = "\xff\xe1";
    const std::size_t length = payload.size() + 2;
    app1.push_back(static_cast<char>(length >> 8));
    app1.push_back(static_cast<char>(length & 0xff));
    app1 += payload;
    std::string out = jpeg->substr(0, 2) + app1 + jpeg->substr(2);
    return out;
}

foundation::Result<std::string> ean13Modules(std::string_view digits) {
    if (digits.size() != 12 && digits.size() != 13) {
        return foundation::Status::error("EAN-13 needs 12 or 13 digits");
    }
    int d[13];
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') {
            return foundation::Status::error("EAN-13 takes digits only");
        }
        d[i] = digits[i] - '0';
    }
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        sum += d[i] * (i % 2 ? 3 : 1);
    }
    const int check = (10 - sum % 10) % 10;
    if (digits.size() == 13 && d[12] != check) {
        return foundation::Status::error("EAN-13 check digit is wrong");
    }
    d[12] = check;
    static const char* kL[] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                               "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const char* kParity[] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                    "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    auto rCode = [](int v) {
        std::string s = kL[v];
        for (char& c : s) c = c == '0' ? '1' : '0';
        return s;
    };
    auto gCode = [&](int v) {
        std::string s = rCode(v);
        return std::string(s.rbegin(), s.rend());
    };
    std::string modules = "101";
    for (int i = 1; i <= 6; ++i) {
        modules += kParity[d[0]][i - 1] == 'L' ? std::string(kL[d[i]]) : gCode(d[i]);
    }
    modules += "01010";
    for (int i = 7; i <= 12; ++i) {
        modules += rCode(d[i]);
    }
    modules += "101";
    return modules;
}

foundation::Result<Image> ean13Picture(std::string_view digits, int moduleWidth, int height) {
    auto modules = ean13Modules(digits);
    if (!modules.isOk()) {
        return modules.status();
    }
    const int quiet = 11 * moduleWidth;
    const int w = static_cast<int>(modules->size()) * moduleWidth + 2 * quiet;
    Bitmap bitmap(w, height, argb(255, 255, 255, 255));
    for (std::size_t m = 0; m < modules->size(); ++m) {
        if ((*modules)[m] != '1') {
            continue;
        }
        for (int y = height / 10; y < height - height / 10; ++y) {
            for (int k = 0; k < moduleWidth; ++k) {
                bitmap.at(quiet + static_cast<int>(m) * moduleWidth + k, y) = argb(255, 0, 0, 0);
            }
        }
    }
    return Image(std::move(bitmap));
}

foundation::Result<Image> interleaved2of5Picture(std::string_view digits) {
    static const char* kPatterns[] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                      "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
    if (digits.empty() || digits.size() % 2 != 0 || digits.size() > 64) {
        return foundation::Status::error("I2/5 needs an even number of digits");
    }
    std::string elements = "nnnn";  // start: bar, space, bar, space
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (!std::isdigit(static_cast<unsigned char>(digits[i])) ||
            !std::isdigit(static_cast<unsigned char>(digits[i + 1]))) {
            return foundation::Status::error("I2/5 takes digits only");
        }
        // The first digit of a pair is in the bars, the second in the spaces.
        for (int k = 0; k < 5; ++k) {
            elements += kPatterns[digits[i] - '0'][k];
            elements += kPatterns[digits[i + 1] - '0'][k];
        }
    }
    elements += "wnn";  // stop: bar, space, bar
    const int quiet = 40;
    int width = 2 * quiet;
    for (char e : elements) {
        width += e == 'w' ? 9 : 3;
    }
    Bitmap bitmap(width, 100, argb(255, 255, 255, 255));
    int x = quiet;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const int w = elements[i] == 'w' ? 9 : 3;
        if (i % 2 == 0) {
            for (int y = 10; y < 90; ++y) {
                for (int k = 0; k < w; ++k) {
                    bitmap.at(x + k, y) = argb(255, 0, 0, 0);
                }
            }
        }
        x += w;
    }
    return Image(std::move(bitmap));
}

Image pictureWithCode(const Image& code, int w, int h, int x, int y, int seed) {
    Bitmap frame = samplePicture(w, h, seed).bitmap();
    for (int cy = 0; cy < code.pixelHeight() && y + cy < h; ++cy) {
        for (int cx = 0; cx < code.pixelWidth() && x + cx < w; ++cx) {
            frame.at(x + cx, y + cy) = code.pixel(cx, cy);
        }
    }
    return Image(std::move(frame));
}

foundation::Result<std::string> mjpegAvi(int w, int h, int frames, int fps) {
    if (w <= 0 || h <= 0 || frames <= 0 || fps <= 0) {
        return foundation::Status::error("bad video size");
    }
    std::string movi;
    std::string index;
    std::uint32_t maxFrame = 0;
    for (int f = 0; f < frames; ++f) {
        auto jpeg = jpegRepresentation(samplePicture(w, h, f), 0.8);
        if (!jpeg.isOk()) {
            return jpeg;
        }
        index += "00dc";
        put32le(index, 0x10);  // key frame
        put32le(index, static_cast<std::uint32_t>(4 + movi.size()));
        put32le(index, static_cast<std::uint32_t>(jpeg->size()));
        maxFrame = std::max<std::uint32_t>(maxFrame, static_cast<std::uint32_t>(jpeg->size()));
        movi += chunk("00dc", *jpeg);
    }
    std::string avih;
    put32le(avih, 1000000 / fps);  // microseconds per frame
    put32le(avih, maxFrame * fps);
    put32le(avih, 0);
    put32le(avih, 0x10);  // has index
    put32le(avih, frames);
    put32le(avih, 0);
    put32le(avih, 1);  // streams
    put32le(avih, maxFrame);
    put32le(avih, w);
    put32le(avih, h);
    for (int i = 0; i < 4; ++i) put32le(avih, 0);
    std::string strh = "vidsMJPG";
    put32le(strh, 0);
    put16le(strh, 0);
    put16le(strh, 0);
    put32le(strh, 0);
    put32le(strh, 1);    // scale
    put32le(strh, fps);  // rate
    put32le(strh, 0);
    put32le(strh, frames);
    put32le(strh, maxFrame);
    put32le(strh, 0xffffffff);
    put32le(strh, 0);
    put16le(strh, 0);
    put16le(strh, 0);
    put16le(strh, w);
    put16le(strh, h);
    std::string strf;
    put32le(strf, 40);
    put32le(strf, w);
    put32le(strf, h);
    put16le(strf, 1);
    put16le(strf, 24);
    strf += "MJPG";
    put32le(strf, static_cast<std::uint32_t>(w * h * 3));
    for (int i = 0; i < 4; ++i) put32le(strf, 0);
    const std::string hdrl =
        list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    const std::string body = "AVI " + hdrl + list("movi", movi) + chunk("idx1", index);
    return chunk("RIFF", body);
}

}  // namespace media
