#pragma once
// Where the controls get pictures from addresses: the app's picture
// download and cache service, registered at launch. Until one is
// registered, file addresses are read from disk and web addresses give no
// picture. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Image.h"

class WebImageLoader {
  public:
    using Completion = std::function<void(ui::Image image)>;

    virtual ~WebImageLoader() = default;
    // Hands the picture at `url` to `done` on the main thread; the null
    // picture when there is none.
    virtual void loadImage(const std::string& url, Completion done) = 0;

    // The registered loader, or the file-only one.
    static WebImageLoader& shared();
    // Null goes back to the file-only loader.
    static void setShared(std::shared_ptr<WebImageLoader> loader);

    // "file://" and the path, as an address.
    static std::string fileURL(const std::string& path);
};
