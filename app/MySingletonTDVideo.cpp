#include "app/MySingletonTDVideo.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/video/Video.h"

namespace {

constexpr int kThumbSide = 800;

std::string pathOf(const std::string& url) {
    constexpr std::string_view kFileScheme = "file://";
    if (url.rfind(kFileScheme, 0) == 0)
        return url.substr(kFileScheme.size());
    return url;
}

// "Video-<time>.mp4", reserved in `folder`; empty when it cannot be.
std::string reserveExportName(const std::string& folder) {
    // The time goes down to seconds, so two exports within one second share this stem and differ
    // by the number added on reserving.
    const std::string stem =
        "Video-" + foundation::formatDate(foundation::Date::now(), "yyyy-MM-dd-HH:mm:ss");
    return MySingletonTDVideo::reserveUniqueFileName(folder, stem, ".mp4");
}

}  // namespace

media::Image MySingletonTDVideo::getVideoThumbImageByUrl(const std::string& url) const {
    auto image = video::firstFrame(pathOf(url), kThumbSide, kThumbSide);
    return image ? *image : media::Image();
}

void MySingletonTDVideo::getVideoThumbImageByUrl(const std::string& url,
                                                 std::function<void(const media::Image&)> callBack) const {
    // The path is worked out before queueing, and the closure owns it and the callback, so it does
    // not refer to `url` or this object after the call returns.
    foundation::DispatchQueue::global()->async([path = pathOf(url), callBack = std::move(callBack)] {
        auto image = video::firstFrame(path, kThumbSide, kThumbSide);
        if (callBack)
            callBack(image ? *image : media::Image());
    });
}

std::string MySingletonTDVideo::reserveUniqueFileName(const std::string& folder, const std::string& stem,
                                                      const std::string& ext) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (int n = 1; n < 1000; ++n) {
        // With stem "Video-x", n = 1 gives "Video-x.mp4" and n = 2 "Video-x-2.mp4"; once "-999" is
        // taken too, the result is empty.
        const std::string name = n == 1 ? stem + ext : stem + "-" + std::to_string(n) + ext;
        const std::string path = (std::filesystem::path(folder) / name).string();
        // O_EXCL makes the check and the creation one step: the open fails if the file exists, so
        // two callers cannot both get the name.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Only a taken name is worth another try; another error, such as a missing folder, ends
        // the search at once.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

void MySingletonTDVideo::encodeVideoBySourceURL(const std::string& sourceURL, const std::string& desDocument,
                                                std::function<void(const std::optional<std::string>&)> callBack,
                                                foundation::QueuePtr reply) const {
    if (!reply)
        reply = foundation::DispatchQueue::main();
    if (sourceURL.empty() || desDocument.empty()) {
        if (callBack)
            callBack(std::nullopt);
        return;
    }
    // Reserved before the export is queued, so a second request within the same second already
    // finds the name taken.
    const std::string name = reserveExportName(desDocument);
    if (name.empty()) {
        if (callBack)
            callBack(std::nullopt);
        return;
    }
    const std::string target = (std::filesystem::path(desDocument) / name).string();
    video::VideoExporter::shared()->exportMp4(
        pathOf(sourceURL), target,
        [name, callBack = std::move(callBack)](foundation::Status status) {
            // A failed export has already removed its file.
            if (callBack)
                callBack(status ? std::optional<std::string>(name) : std::nullopt);
        },
        reply);
}

foundation::Result<std::string> MySingletonTDVideo::exportVideoBySourceURL(
    const std::string& sourceURL, const std::string& desDocument) const {
    if (sourceURL.empty() || desDocument.empty())
        return foundation::Status::error("no video or no folder");
    const std::string name = reserveExportName(desDocument);
    if (name.empty())
        return foundation::Status::error("no name for the export");
    const std::string target = (std::filesystem::path(desDocument) / name).string();
    if (foundation::Status exported = video::exportMp4(pathOf(sourceURL), target); !exported) {
        std::error_code ec;
        // Clears away the reserved file. With the error code, a failed removal does not throw, and
        // the caller still gets the export's own error.
        std::filesystem::remove(target, ec);
        return exported;
    }
    return name;
}
