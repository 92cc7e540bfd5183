/*
 * Declares a photo pager that acts as its own scroll view delegate. A caller constructs it, hands
 * over the pages, the selection and a start index through `initWithAllAsset`, and installs its
 * callbacks with the setters. The selection is held through a shared pointer, so whoever else
 * holds that pointer sees the same dictionary, while the page list belongs to the pager. The flags
 * and the current page index are plain fields that the public getters read back directly.
 */
#pragma once
// The picker's full-screen pager: swipe through photos, zoom one, select it
// with the mark, see the count, turn on sending in original size (with the
// size of the photo on screen) and send. It changes the grid's selection
// dictionary itself and reports through three blocks.
//
// Only the page on screen and two on each side hold full-screen pictures.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/PhotoPicking.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace photos {

inline constexpr int kPageImageTag = 1000;
inline constexpr int kPageIndicatorTag = 1002;

class DisplayMutiImage2ViewController : public ui::ViewController, public ui::ScrollViewDelegate {
  public:
    explicit DisplayMutiImage2ViewController(PhotoLibraryPtr library = nullptr);

    // Taking `pages` by value gives the pager its own list, so later changes to the caller's
    // vector do not reach it. The selection pointer replaces the empty dictionary that the field
    // starts with.
    void initWithAllAsset(std::vector<PhotoAsset> pages, SelectionPtr selection, int selectIndex);

    int maxSelectNum() const { return maxSelectNum_; }
    // Only stores the number, so views that already exist are not refreshed by the call. The limit
    // is 0 until this is set.
    void setMaxSelectNum(int limit) { maxSelectNum_ = limit; }
    bool showOriginalImage() const { return showOriginalImage_; }
    void setShowOriginalImage(bool show) { showOriginalImage_ = show; }
    // Each setter replaces the earlier block. A block that was not set is an empty
    // `std::function`, and calling one throws `std::bad_function_call`, so test it before the
    // call.
    void setHandleBackActionEvent(std::function<void()> block) { back_ = std::move(block); }
    void setHandleDidCompleteActionEvent(std::function<void(const std::string&)> block) {
        complete_ = std::move(block);
    }
    void setHandleDidUpdateSelectStatusEvent(
        std::function<void(const std::string&, const PhotoAsset&, const std::string&)> block) {
        update_ = std::move(block);
    }

    // Returned by reference, so the result is valid only while the controller lives and follows
    // its later changes. Copy the list if it must outlast either.
    const std::vector<PhotoAsset>& allAssetes() const { return allAssetes_; }
    const SelectionPtr& didSelectAssetes() const { return didSelectAssetes_; }
    int curImageTag() const { return curImageTag_; }
    bool isOpenOriginalImage() const { return isOpenOriginalImage_; }
    bool isShowNavAndToolBarView() const { return isShowNavAndToolBarView_; }
    const std::vector<int>& showImageTagArray() const { return showImageTagArray_; }

    // These getters lend raw pointers and pass on no ownership. Each is null until its view has
    // been created, so check before use if the view may not be loaded yet.
    ui::View* headView() const { return headView_.get(); }
    ui::View* toolBarView() const { return toolBarView_.get(); }
    ui::Button* didSelectImageBtn() const { return didSelectImageBtn_.get(); }
    ui::ScrollView* scrollView() const { return scrollView_.get(); }
    ui::Label* originalLabel() const { return originalLabel_.get(); }
    ui::View* originalMainView() const { return originalMainView_.get(); }
    ui::View* selectNumView() const { return selectNumView_.get(); }
    ui::Label* didSelectImageNumLabel() const { return didSelectImageNumLabel_.get(); }
    ui::Button* sendImageBtn() const { return sendImageBtn_.get(); }
    // The page view of page `index`, null when not made.
    ui::ScrollView* pageAt(int index) const;

    void backAction();
    void sendImageAction();
    void didSelectImageBtnAction();
    void handleSingleTap();
    void handleOriginalMainViewTap();
    // The pager settled on `page` (what a swipe ends in).
    void showPage(int page);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The answer comes straight from the flag, so changing `isFullScreen_` has no visible effect
    // until the platform asks again.
    bool prefersStatusBarHidden() const override { return isFullScreen_; }

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    ui::View* viewForZooming(ui::ScrollView& scrollView) override;

  private:
    void initWithScrollView();
    void initWithOriginalMainView();
    ui::ScrollView* pageView(int index);
    void addThisImageByTag(int index, bool isFirst);
    void removeThisImageByTag(int index);
    std::vector<int> windowAround(int page) const;
    void updateDidSelectStatusByIndex(int index);
    void updateDidSelectImageNum();
    void updateCurrentImageOriginalSize();
    void hiddeNavigationBar(bool hidden);

    PhotoLibraryPtr library_;
    std::vector<PhotoAsset> allAssetes_;
    // Starts as an empty dictionary rather than null, so the pointer can be followed even before
    // `initWithAllAsset` has supplied the shared one.
    SelectionPtr didSelectAssetes_ = std::make_shared<SelectionDictionary>();
    int curImageTag_ = 0;
    int lastPage_ = 0;
    int maxSelectNum_ = 0;
    bool showOriginalImage_ = false;
    // The starting values agree with each other: status bar visible, navigation and tool bars
    // shown. They are separate flags, so code that switches full screen has to keep them matched.
    bool isFullScreen_ = false;
    bool isShowNavAndToolBarView_ = true;
    bool isOpenOriginalImage_ = false;
    std::map<std::string, std::string> cacheOriginalImageSizeInfo_;
    std::vector<int> showImageTagArray_;
    // The controller owns these blocks. A block that captures a shared pointer to this same
    // controller would form a cycle and keep it alive, so capture it weakly.
    std::function<void()> back_;
    std::function<void(const std::string&)> complete_;
    std::function<void(const std::string&, const PhotoAsset&, const std::string&)> update_;

    std::shared_ptr<ui::View> headView_;
    std::shared_ptr<ui::Button> didSelectImageBtn_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::View> toolBarView_;
    std::shared_ptr<ui::View> originalMainView_;
    std::shared_ptr<ui::ImageView> originalImageView_;
    std::shared_ptr<ui::Label> originalLabel_;
    std::shared_ptr<ui::View> selectNumView_;
    std::shared_ptr<ui::Label> didSelectImageNumLabel_;
    std::shared_ptr<ui::Button> sendImageBtn_;
};

}  // namespace photos
