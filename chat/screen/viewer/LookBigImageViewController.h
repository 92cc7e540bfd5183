#pragma once
// The full-screen viewer of a conversation's pictures, pushed when a picture
// row is tapped. It pages through every picture of the conversation (or of
// the expert question), starting at the tapped one, titled "n/N"; each page
// zooms from 1 to 3. The large picture of the page being viewed is fetched
// from the file server with a progress bar when it is not on the phone,
// through the picture download cache, and kept in the chat-picture folder.
// The save button writes the page's picture to the photo library; a tap
// hides the bars. The viewer dresses the navigation bar black and gives the
// screen underneath its own bar back when it goes.
//
// Pages exist only while they are in the window of three around the viewed
// one (all of them for three pictures or fewer): a conversation of 10,000
// pictures opens with three pages, not 10,000.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "store/messages/MessageInfo.h"

class IMDBAction;
class MySingleton;

namespace media {
class ImageDownloadCache;
class PhotoLibrary;
}  // namespace media

namespace ui {
class BarButtonItem;
class Label;
}  // namespace ui

namespace chatcore {
class ChatFileTransfer;
}

class LookBigImageViewController : public ui::ViewController, public ui::ScrollViewDelegate {
  public:
    struct Dependencies {
        // Default IMDBAction::instance.
        std::function<std::shared_ptr<IMDBAction>()> store;
        // Default MySingleton::instance().
        MySingleton* app = nullptr;
        // The file server's addresses; default the app's.
        std::shared_ptr<chatcore::ChatFileTransfer> files;
        // Default the shared picture cache.
        std::shared_ptr<media::ImageDownloadCache> pictures;
        // Where "save" puts pictures; default the app's photo library.
        std::shared_ptr<media::PhotoLibrary> photoLibrary;
    };

    LookBigImageViewController();
    explicit LookBigImageViewController(Dependencies dependencies);
    ~LookBigImageViewController() override;

    // --- Set by the opener ---
    std::string lbiJid;
    std::string lbiMode;
    std::string curMessageID;
    std::string td_queid;

    // --- The window of pages ---
    // Does page `t` belong to the window when the viewer opens on `k`?
    static bool isInOpeningWindow(int t, int k, int n);
    // The window after a move to `k`: three pages, or every page up to three.
    static std::vector<int> windowAround(int k, int n);
    // Fits a picture of `picture` points into `screen`: shrunk, never
    // enlarged, centred.
    static ui::Rect getImageViewFrame(ui::Size picture, ui::Size screen);

    bool isShowThisImageByTag(int tag) const { return isInOpeningWindow(tag, curImageTag_, imageCount_); }
    void handleImageTagArrayByCurtag(int tag);
    void addThisImageByTag(int tag);
    void removeThisImageByTag(int tag);
    bool isHaveThisImageByTag(int tag) const;
    void downloadImageByTag(int tag, ui::ProgressView* progress);

    // --- Actions ---
    void handleSingleTap();
    void rightButtonAction();
    void backAction();
    // The user's swipe came to rest on page `tag` (what the pager's end of
    // deceleration reports).
    void showPage(int tag);

    // --- Life ---
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    bool prefersStatusBarHidden() const override { return isFullScreen_; }

    // --- Scroll views ---
    ui::View* viewForZooming(ui::ScrollView& scrollView) override;
    void scrollViewDidZoom(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    // --- State ---
    int imageCount() const { return imageCount_; }
    int curImageTag() const { return curImageTag_; }
    const std::vector<int>& showImageTagArray() const { return showImageTagArray_; }
    const std::vector<MessageInfo>& imageInfoArray() const { return imageInfoArray_; }
    bool isFullScreen() const { return isFullScreen_; }
    ui::ScrollView* LBIScrollView() const { return pager_.get(); }
    // The pages that exist now, by index.
    std::vector<int> builtPages() const;
    ui::ScrollView* pageAt(int tag) const;
    ui::ImageView* imageViewAt(int tag) const;
    // Null once the page shows its large picture.
    ui::ProgressView* progressViewAt(int tag) const;
    // The page's caption while its large picture is missing, else null.
    ui::Label* captionAt(int tag) const;
    ui::BarButtonItem* saveButton() const { return saveButton_.get(); }
    ui::ImageView* saveImageNoteView() const { return saveNote_.get(); }

  private:
    struct Page {
        std::shared_ptr<ui::ScrollView> scroll;
        std::shared_ptr<ui::ImageView> picture;
        std::shared_ptr<ui::Label> caption;
        std::shared_ptr<ui::ProgressView> progress;
        // The large picture could not be had (the picture cache tried a few
        // times): the caption says so and a tap tries again.
        bool failed = false;
    };
    ui::Size pageSize() const;
    ui::Image largePicture(int tag) const;
    void placePicture(Page& page, const ui::Image& image, bool missing);
    void keepDownloaded(int tag, const std::string& url, const ui::Image& image);
    void downloadFailed(int tag);
    void updateSaveButton();
    void showSaveNote(bool saved);

    Dependencies deps_;
    MySingleton& app_;
    std::vector<MessageInfo> imageInfoArray_;
    int imageCount_ = 0;
    int curImageTag_ = 0;
    std::vector<int> showImageTagArray_;
    bool isFullScreen_ = false;
    std::shared_ptr<ui::ScrollView> pager_;
    std::map<int, Page> pages_;
    // One owner per page for the picture cache, alive as long as the viewer.
    std::map<int, std::shared_ptr<int>> downloadOwners_;
    std::shared_ptr<ui::BarButtonItem> saveButton_;
    std::shared_ptr<ui::ImageView> saveNote_;
    // The bar as the screen underneath had it, given back when the viewer goes.
    struct BarLook {
        ui::NavigationBar::Style style = ui::NavigationBar::Style::Default;
        bool translucent = true;
        std::optional<ui::Color> tint;
        std::optional<ui::Image> background;
        ui::TextAttributes title;
    };
    std::optional<BarLook> barBefore_;
};
