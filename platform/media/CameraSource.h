#pragma once
// The camera as a port. This machine and CI have no webcam, so the sources
// here are a picture file (a fixture, or a file the user names) and a
// generated test pattern; both give real pictures, never a stand-in result.
// The camera offers pictures only.

#include <filesystem>
#include <memory>

#include "platform/foundation/Result.h"
#include "platform/media/Image.h"

namespace media {

class CameraSource {
  public:
    virtual ~CameraSource() = default;
    // Whether a picture can be taken at all (the phone's "camera available").
    virtual bool isAvailable() const = 0;
    virtual bool takesPictures() const { return isAvailable(); }
    virtual bool shootsVideos() const { return false; }
    // One picture, upright.
    virtual foundation::Result<Image> capturePhoto() = 0;
};

// Every capture reads the file again (a picture dropped there later is taken).
std::unique_ptr<CameraSource> fileCameraSource(std::filesystem::path file);
// Colour bars with a frame counter band: each capture differs from the last.
std::unique_ptr<CameraSource> testPatternCameraSource(int pixelWidth, int pixelHeight);
// No camera at all (a device without one).
std::unique_ptr<CameraSource> noCameraSource();

// The process's camera; the test pattern until the app installs another.
CameraSource& sharedCamera();
void setSharedCamera(std::unique_ptr<CameraSource> camera);

}  // namespace media
