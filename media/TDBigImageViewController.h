#pragma once
// One picture by its address, almost full screen; a tap closes it. The
// picture comes through the app's download-and-cache service, with a
// placeholder until it arrives or when it cannot be had.

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

namespace photos {

class TDBigImageViewController : public ui::ViewController {
  public:
    const std::string& imageUrl() const { return imageUrl_; }
    void setImageUrl(std::string url) { imageUrl_ = std::move(url); }
    ui::ImageView* iconView() const { return iconView_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void initView();
    void backToView();
    ~TDBigImageViewController() override;

  private:
    std::string imageUrl_;
    std::shared_ptr<ui::ImageView> iconView_;
};

// Holds a movie's address and content type for a player. This machine's
// build has no video playback (libav is not linked); the view shows the
// movie's file name.
class TDMovePlayerView : public ui::View {
  public:
    const std::string& movieUrl() const { return movieUrl_; }
    void setMovieUrl(std::string url) { movieUrl_ = std::move(url); }
    int* videoContentType() const { return videoContentType_; }
    void setVideoContentType(int* type) { videoContentType_ = type; }
    void initWithContentURL(const std::string& url, int type);

  private:
    std::string movieUrl_;
    int* videoContentType_ = nullptr;
};

}  // namespace photos
