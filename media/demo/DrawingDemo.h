#pragma once
// demo_media's drawing part: the annotation editor on a picture, and the
// photo browser over three thumbnails (one in memory, one read through the
// picture cache from a file address, one whose address fails), until the
// chat screen and the question screens open them.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/TDImageEditorViewController.h"
#include "media/VHPhotoBrowser.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/media/SampleMedia.h"
#include "platform/ui/Label.h"
#include "platform/ui/Alive.h"

namespace demo {

class DrawingDemo : public photos::TDImageEditorDelegate {
  public:
    DrawingDemo(ui::ViewController& home, std::shared_ptr<ui::Label> status)
        : home_(home), status_(std::move(status)) {
        if (!media::ImageDownloadCache::shared()) {
            media::ImageDownloadCache::setShared(std::make_shared<media::ImageDownloadCache>(
                media::ImageDownloadCache::Options{}, media::httpImageFetcher()));
        }
        // The browser's second picture comes by address, from a file.
        const auto file = foundation::files::cachesDirectory() / "demo_browser.jpg";
        std::filesystem::create_directories(file.parent_path());
        if (auto bytes = media::jpegRepresentation(media::samplePicture(1200, 1600, 21), 0.85); bytes.isOk())
            (void)foundation::files::writeAtomically(file, *bytes);
        fileUrl_ = "file://" + file.string();
    }

    // Three thumbnails in a row at `y` on the home screen.
    void addThumbnails(ui::View& root, double y) {
        for (int i = 0; i < 3; ++i) {
            auto thumb = std::make_shared<ui::ImageView>(ui::Rect{20.0 + 70 * i, y, 60, 60});
            thumb->setImage(media::samplePicture(120, 120, 20 + i).withScale(2));
            thumb->setClipsToBounds(true);
            root.addSubview(thumb);
            thumbs_.push_back(thumb);
        }
    }

    void openEditor(const ui::Image& picture) {
        editor_ = std::make_shared<photos::TDImageEditorViewController>();
        editor_->setDrawingImg(picture);
        editor_->setParams({{"index", ""}});
        editor_->setBtnOkTitle("发送");
        editor_->setDelegate(lifetime_.of<photos::TDImageEditorDelegate>(this));
        home_.presentViewController(editor_, true);
    }

    void openBrowser() {
        auto photos = std::make_shared<std::vector<photos::VHPhotoPtr>>();
        for (std::size_t i = 0; i < thumbs_.size(); ++i) {
            auto photo = std::make_shared<photos::VHPhoto>();
            if (i == 0) photo->image = media::samplePicture(900, 1200, 20);
            if (i == 1) photo->url = fileUrl_;
            if (i == 2) photo->url = "http://127.0.0.1:9/missing.jpg";  // nobody listens: the failure state
            photo->setSrcImageView(thumbs_[i]);
            photos->push_back(photo);
        }
        browser_ = std::make_shared<photos::VHPhotoBrowser>();
        browser_->setNeedUserEdit(true);
        browser_->setCurrentPhotoIndex(0);
        browser_->setPhotos(photos);
        browser_->showIn(home_.navigationController() ? *home_.navigationController() : home_);
    }

    void didEndEditImage(const ui::Image& image, const photos::EditorParams& params) override {
        (void)params;
        status_->setText("画好了: " + std::to_string(image.pixelWidth()) + " x " +
                         std::to_string(image.pixelHeight()) + " 像素");
    }
    void cancelEditImageWithParams(const photos::EditorParams& params) override {
        (void)params;
        status_->setText("取消了画图");
    }

    std::shared_ptr<photos::TDImageEditorViewController> editor_;
    std::shared_ptr<photos::VHPhotoBrowser> browser_;
    std::vector<std::shared_ptr<ui::ImageView>> thumbs_;

  private:
    ui::ViewController& home_;
    std::shared_ptr<ui::Label> status_;
    std::string fileUrl_;
    ui::Lifetime lifetime_;  // last: it ends first
};

}  // namespace demo
