#pragma once
// One picture by its address, almost full screen; a tap closes it. The
// picture comes through the app's download-and-cache service, with a
// placeholder until it arrives or when it cannot be had.

#include <memory>
#include <string>

#include "media/MoviePlayerViewController.h"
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

// A view that plays a movie in place: it holds the app's movie player (made
// on first read, without a movie), the movie's address and a content type
// kept by reference. The player's pictures fill the view; it stops when the
// view leaves its window.
class TDMovePlayerView : public ui::View {
  public:
    using ui::View::View;
    ~TDMovePlayerView() override;

    const std::shared_ptr<MoviePlayerViewController>& moviePlayer();
    const std::string& movieUrl() const { return movieUrl_; }
    // The movie the player plays next.
    void setMovieUrl(std::string url);
    int* videoContentType() const { return videoContentType_; }
    // Not owned: the caller keeps the value alive while the view holds it.
    void setVideoContentType(int* type) { videoContentType_ = type; }
    // Takes the movie and its type (kept in the view) and plays it here.
    void initWithContentURL(const std::string& url, int type);

    void layoutSubviews() override;
    void willMoveToWindow(ui::Window* newWindow) override;

  private:
    std::shared_ptr<MoviePlayerViewController> moviePlayer_;
    std::string movieUrl_;
    int contentType_ = 0;
    int* videoContentType_ = nullptr;
};

}  // namespace photos
