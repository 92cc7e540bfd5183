#pragma once
// The full-screen picture browser of the question screens. It opens from a
// thumbnail by zooming its picture up to the page, pages between pictures
// (two kept for reuse, the neighbours prefetched), zooms by double tap or
// pinch, and closes onto the thumbnail on a single tap or at once on back.
// With editing allowed, "编辑" opens the annotation editor on the current
// picture; the result replaces the picture here and in the opener's
// thumbnail. "删除" (with editing allowed) takes the current picture out of
// the list and tells the opener, whose slot holds it.
// In the marking mode (the new post form) every picture starts marked to
// keep; the bar's mark takes the picture shown out or back in, and when the
// browser closes it posts kDeleteIconNotification with one "1" (keep) or "0"
// (take out) per picture, in order, under "isDelete".

#include <functional>
#include <memory>
#include <set>

#include "media/TDImageEditorViewController.h"
#include "media/VHPhotoToolbar.h"
#include "media/VHPhotoView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace photos {

class VHPhotoBrowser : public ui::ViewController,
                       public VHPhotoViewDelegate,
                       public VHPhotoToolbarDelegate,
                       public TDImageEditorDelegate,
                       public ui::ScrollViewDelegate {
  public:
    static constexpr int kPageTagBase = 1000;
    static constexpr double kTopBarHeight = 64;
    static constexpr std::size_t kReusablePages = 2;
    static constexpr const char* kDeleteIconNotification = "isDeleteIcon";
    static constexpr const char* kDeleteFlagsKey = "isDelete";

    // --- Set by the opener, in this order, before show() ---
    void setNeedUserEdit(bool value) { needUserEdit_ = value; }
    // The marking mode; the flags are posted on `center`, sent by this browser.
    void setMarking(foundation::NotificationCenter* center) { markingCenter_ = center; }
    void setCurrentPhotoIndex(unsigned index);
    void setPhotos(VHPhotoList photos);
    void setHandleHiddenVHPhotoBrowserEvent(std::function<void(bool)> block) {
        handleHiddenVHPhotoBrowserEvent_ = std::move(block);
    }
    // Called with each photo the user deleted, after it left the list.
    void setHandleDeletePhotoEvent(std::function<void(const VHPhotoPtr&)> block) {
        handleDeletePhotoEvent_ = std::move(block);
    }
    // Over the screen on top, as its child.
    void show();
    // Over `host` (the screen on top as the opener sees it).
    void showIn(ui::ViewController& host);
    // The browser shown over `host`, if there is one.
    static std::shared_ptr<VHPhotoBrowser> shownOver(const ui::ViewController& host);

    bool needUserEdit() const { return needUserEdit_; }
    const VHPhotoList& photos() const { return photos_; }
    unsigned currentPhotoIndex() const { return currentPhotoIndex_; }
    bool marking() const { return markingCenter_ != nullptr; }
    // Per picture, whether it stays (all true outside the marking mode).
    const std::vector<bool>& marks() const { return marks_; }
    bool isMarked(unsigned index) const { return index >= marks_.size() || marks_[index]; }

    ui::ScrollView* pager() const { return pager_.get(); }
    VHPhotoToolbar* toolbar() const { return toolbar_.get(); }
    // The page showing photo `index`, if it is on screen.
    VHPhotoView* pageAt(int index) const;
    std::size_t visiblePageCount() const { return visible_.size(); }
    std::size_t reusablePageCount() const { return reusable_.size(); }

    void showPhotos();
    void showPhotoViewAtIndex(int index);

    // VHPhotoViewDelegate
    void photoViewWillSingleTap(VHPhotoView& page) override;
    void photoViewSingleTap(VHPhotoView& page) override;
    void photoViewDidEndZoom(VHPhotoView& page) override;
    void photoViewImageFinishLoad(VHPhotoView& page) override;
    // VHPhotoToolbarDelegate
    void EditThisImage(int index) override;
    void backAction() override;
    void DeleteThisImage(int index) override;
    void MarkThisImage(int index) override;
    // TDImageEditorDelegate
    void didEndEditImage(const ui::Image& image, const EditorParams& params) override;
    void cancelEditImageWithParams(const EditorParams& params) override;
    // ui::ScrollViewDelegate (the pager)
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    void loadView() override;
    void viewDidLoad() override;

  private:
    bool validIndex(long long index) const {
        return photos_ && index >= 0 && index < static_cast<long long>(photos_->size());
    }
    void closeSteps();
    // Off the screen for good: the parent lets go, the marks are told.
    void leave();

    VHPhotoList photos_;
    unsigned currentPhotoIndex_ = 0;
    bool needUserEdit_ = false;
    foundation::NotificationCenter* markingCenter_ = nullptr;
    std::vector<bool> marks_;
    std::function<void(bool)> handleHiddenVHPhotoBrowserEvent_;
    std::function<void(const VHPhotoPtr&)> handleDeletePhotoEvent_;
    std::shared_ptr<ui::ScrollView> pager_;
    std::vector<std::shared_ptr<VHPhotoView>> visible_;
    std::vector<std::shared_ptr<VHPhotoView>> reusable_;
    std::shared_ptr<VHPhotoToolbar> toolbar_;
    bool statusBarWasHidden_ = false;
    bool closing_ = false;
};

}  // namespace photos
