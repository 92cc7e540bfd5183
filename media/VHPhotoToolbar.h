#pragma once
// The photo browser's top bar: back, the position ("%d / %d") with several
// photos or the title "图片预览" with one, and "编辑" and "删除" when the
// opener allows editing. In the marking mode the mark of the picture shown
// (kept or taken out) stands where "删除" would.

#include <memory>

#include "media/VHPhoto.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace photos {

class VHPhotoToolbarDelegate {
  public:
    virtual ~VHPhotoToolbarDelegate() = default;
    virtual void EditThisImage(int index) { (void)index; }
    virtual void backAction() {}
    virtual void DeleteThisImage(int index) { (void)index; }
    virtual void MarkThisImage(int index) { (void)index; }
};

class VHPhotoToolbar : public ui::View {
  public:
    VHPhotoToolbar();

    const VHPhotoList& photos() const { return photos_; }
    void setPhotos(VHPhotoList photos);
    unsigned currentPhotoIndex() const { return currentPhotoIndex_; }
    void setCurrentPhotoIndex(unsigned index);
    bool needUserEdit() const { return needUserEdit_; }
    void setNeedUserEdit(bool value) { needUserEdit_ = value; }
    // Set before setPhotos().
    bool marking() const { return marking_; }
    void setMarking(bool value) { marking_ = value; }
    // Whether the picture shown is kept.
    bool marked() const { return marked_; }
    void setMarked(bool kept);
    VHPhotoToolbarDelegate* Delegate() const { return delegate_; }
    void setDelegate(VHPhotoToolbarDelegate* delegate) { delegate_ = delegate; }

    ui::Button* backBtn() const { return backBtn_.get(); }
    ui::Label* titleLabel() const { return titleLabel_.get(); }
    ui::Label* indexLabel() const { return indexLabel_.get(); }
    ui::Button* editButton() const { return editButton_.get(); }
    ui::Button* deleteButton() const { return deleteButton_.get(); }
    ui::Button* markButton() const { return markButton_.get(); }
    void editImageAction();
    void deleteImageAction();
    void markImageAction();

    void layoutSubviews() override;

  private:
    VHPhotoList photos_;
    unsigned currentPhotoIndex_ = 0;
    bool needUserEdit_ = false;
    bool marking_ = false;
    bool marked_ = true;
    VHPhotoToolbarDelegate* delegate_ = nullptr;
    std::shared_ptr<ui::Button> backBtn_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> indexLabel_;
    std::shared_ptr<ui::Button> editButton_;
    std::shared_ptr<ui::Button> deleteButton_;
    std::shared_ptr<ui::Button> markButton_;
};

}  // namespace photos
