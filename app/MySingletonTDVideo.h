#pragma once
// The video operations of the services singleton: the still picture of a
// video's first instant (now, or later on a background queue), and the
// export of a picked or recorded video to the MP4 that goes out.
//
// The export never blocks the thread that asks: it runs on the video
// exporter's queue and answers on the main queue. Every export gets a name
// of its own, "Video-<yyyy-MM-dd-HH:mm:ss>.mp4" with a number added when that
// second already has one, so no export overwrites an earlier video.

#include <functional>
#include <optional>
#include <string>

#include "app/MySingletonCategory.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Result.h"
#include "platform/media/Image.h"

class MySingletonTDVideo : public MySingletonCategory<MySingletonTDVideo> {
  public:
    // The picture at time 0, upright, at most 800 x 800; null on an error.
    media::Image getVideoThumbImageByUrl(const std::string& url) const;
    // The same on a background queue; `callBack` runs there, also with null.
    void getVideoThumbImageByUrl(const std::string& url,
                                 std::function<void(const media::Image&)> callBack) const;

    // Exports `sourceURL` (a path or a "file://" address) into `desDocument`;
    // `callBack` gets the new file's name, or nothing when there is no source,
    // no folder or the export failed. Returns at once; `callBack` runs on
    // `reply` (the main queue by default).
    void encodeVideoBySourceURL(const std::string& sourceURL, const std::string& desDocument,
                                std::function<void(const std::optional<std::string>&)> callBack,
                                foundation::QueuePtr reply = nullptr) const;

    // The same export on the calling thread, which it blocks (a work queue,
    // never the main thread): the new file's name, or why there is none.
    foundation::Result<std::string> exportVideoBySourceURL(const std::string& sourceURL,
                                                           const std::string& desDocument) const;

    // Reserves a file name in `folder` that no file has yet: `stem` + `ext`,
    // or `stem` + "-2" + `ext` and so on. The empty file is created, so a
    // second caller in the same instant gets another name. Empty on failure.
    static std::string reserveUniqueFileName(const std::string& folder, const std::string& stem,
                                             const std::string& ext);
};
