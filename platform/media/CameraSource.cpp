#include "platform/media/CameraSource.h"

#include <cerrno>
#include <mutex>

#include "platform/foundation/FileManager.h"
#include "platform/media/PictureLoading.h"

namespace media {
namespace {

// Reads the file again for every photo, so a replaced file shows in the next one. A file that
// exists can still fail to read or decode, so being available does not promise a photo.
class FileCamera : public CameraSource {
  public:
    explicit FileCamera(std::filesystem::path file) : file_(std::move(file)) {}
    bool isAvailable() const override { return foundation::files::exists(file_); }
    foundation::Result<Image> capturePhoto() override {
        auto bytes = foundation::files::readFile(file_);
        if (!bytes.isOk()) {
            return bytes.status();
        }
        return decodeUpright(*bytes);
    }

  private:
    std::filesystem::path file_;
};

class PatternCamera : public CameraSource {
  public:
    PatternCamera(int w, int h) : w_(w), h_(h) {}
    bool isAvailable() const override { return w_ > 0 && h_ > 0; }
    foundation::Result<Image> capturePhoto() override {
        if (!isAvailable()) {
            return foundation::Status::error("camera not available", ENODEV);
        }
        static constexpr std::uint32_t kBars[] = {
            argb(255, 192, 192, 192), argb(255, 192, 192, 0), argb(255, 0, 192, 192),
            argb(255, 0, 192, 0),     argb(255, 192, 0, 192), argb(255, 192, 0, 0),
            argb(255, 0, 0, 192)};
        const unsigned frame = frame_++;
        Bitmap bitmap(w_, h_);
        // Three quarters of the height are colour bars: rows 0 to 719 of 960.
        const int band = h_ * 3 / 4;
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                if (y < band) {
                    // Since x stays below the width, the index runs from 0 to 6. At 1280 wide the
                    // first bar ends at x = 182 and x = 183 starts the second.
                    bitmap.at(x, y) = kBars[x * 7 / w_];
                } else {
                    // The lower band counts frames in binary, 16 cells.
                    const int cell = x * 16 / w_;
                    // The leftmost cell is the highest bit. Photo 0 has all cells dark, photo 5
                    // lights cells 13 and 15, and the pattern repeats after 65,536 photos.
                    const bool on = (frame >> (15 - cell)) & 1u;
                    bitmap.at(x, y) = on ? argb(255, 255, 255, 255) : argb(255, 16, 16, 16);
                }
            }
        }
        return Image(std::move(bitmap));
    }

  private:
    int w_;
    int h_;
    unsigned frame_ = 0;
};

class NoCamera : public CameraSource {
  public:
    bool isAvailable() const override { return false; }
    foundation::Result<Image> capturePhoto() override {
        return foundation::Status::error("camera not available", ENODEV);
    }
};

std::mutex& cameraMutex() {
    static std::mutex m;
    return m;
}
// Call with cameraMutex held. The default source is made on first use.
std::unique_ptr<CameraSource>& cameraSlot() {
    static std::unique_ptr<CameraSource> camera = testPatternCameraSource(1280, 960);
    return camera;
}

}  // namespace

std::unique_ptr<CameraSource> fileCameraSource(std::filesystem::path file) {
    return std::make_unique<FileCamera>(std::move(file));
}
std::unique_ptr<CameraSource> testPatternCameraSource(int pixelWidth, int pixelHeight) {
    return std::make_unique<PatternCamera>(pixelWidth, pixelHeight);
}
std::unique_ptr<CameraSource> noCameraSource() {
    return std::make_unique<NoCamera>();
}

// The lock covers the lookup, not the use of the result: the reference holds until setSharedCamera
// replaces the source, which destroys the old one.
CameraSource& sharedCamera() {
    std::lock_guard lock(cameraMutex());
    return *cameraSlot();
}
void setSharedCamera(std::unique_ptr<CameraSource> camera) {
    std::lock_guard lock(cameraMutex());
    // Null becomes a source that reports no camera, so the slot is never empty and sharedCamera
    // can dereference it.
    cameraSlot() = camera ? std::move(camera) : noCameraSource();
}

}  // namespace media
