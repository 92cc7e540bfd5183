/*
 * Builds the browser's top bar in two places: setPhotos() adds the parts that depend on the photo
 * count and the modes, and the first layoutSubviews() adds the background, the back button and the
 * title for a single photo. Each part is created once and then left in place, so the modes must be
 * set before setPhotos(). Taps go to the delegate with the current index; the delegate is a raw
 * pointer that the bar doesn't own.
 */
#include "media/VHPhotoToolbar.h"

#include <cstdio>

#include "platform/ui/BitmapContext.h"
#include "platform/ui/ImageView.h"

#include "media/PhotoPicking.h"
#include "platform/foundation/LocalizedStrings.h"

namespace photos {
namespace {

// The back chevron when the resources have no "RPW_back.png".
ui::Image backChevron() {
    // Drawn on the first call and shared from then on. If the bitmap can't be made, the null image
    // is what later calls get too.
    static const ui::Image drawn = [] {
        auto bitmap = ui::BitmapContext::make(ui::Size{24, 24}, false, 2);
        if (!bitmap) return ui::Image{};
        ui::Path chevron;
        chevron.moveTo({15, 4});
        chevron.lineTo({7, 12});
        chevron.lineTo({15, 20});
        bitmap->context().strokePath(chevron, ui::Color::white(),
                                     {2.5, ui::LineCap::Round, ui::LineJoin::Round});
        return bitmap->image();
    }();
    return drawn;
}

const ui::Color kAccent(48 / 255.0, 196 / 255.0, 144 / 255.0, 1);

// The mark: the picker's own selection marks.
ui::Image markPicture(bool kept) {
    return pickerImage(kept ? "SelectMulImage_Pre_Select.png" : "SelectMulImage_Pre_UnSelect.png");
}

}  // namespace

VHPhotoToolbar::VHPhotoToolbar() {
    needUserEdit_ = false;
}

void VHPhotoToolbar::setPhotos(VHPhotoList photos) {
    photos_ = std::move(photos);
    const std::size_t count = photos_ ? photos_->size() : 0;
    const ui::Rect b = bounds();
    // Two or more photos get this counter, exactly one gets the title in layoutSubviews(), and an
    // empty or null list gets neither. The label has no text until setCurrentPhotoIndex() runs, so
    // that call comes after this one.
    if (count > 1 && !indexLabel_) {
        indexLabel_ = std::make_shared<ui::Label>(b);
        indexLabel_->setFont(ui::Font::boldSystem(20));
        indexLabel_->setTextColor(ui::Color::white());
        indexLabel_->setTextAlignment(ui::TextAlignment::Center);
        indexLabel_->setBackgroundColor(ui::Color::clear());
        indexLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                         ui::Autoresizing::FlexibleHeight);
        addSubview(indexLabel_);
    }
    if (needUserEdit_ && !editButton_) {
        // Positions come from the bounds at this moment, so the bar needs its size first. On a bar
        // 320 wide, edit spans 260 to 320 and delete 210 to 260.
        editButton_ = std::make_shared<ui::Button>(ui::Rect{b.width() - 60, 0, 60, b.height()});
        editButton_->setTitle("编辑");
        editButton_->titleLabel()->setFont(ui::Font::system(15));
        editButton_->setTitleColor(ui::Color(48 / 255.0, 196 / 255.0, 144 / 255.0, 1));
        editButton_->addAction(ui::ControlEvent::TouchUpInside,
                               [this](ui::Control&) { editImageAction(); });
        addSubview(editButton_);
        // Delete needs editing on and marking off, since the mark button takes that place.
        if (!marking_) {
            deleteButton_ = std::make_shared<ui::Button>(ui::Rect{b.width() - 110, 0, 50, b.height()});
            deleteButton_->setTitle("删除");
            deleteButton_->titleLabel()->setFont(ui::Font::system(15));
            deleteButton_->setTitleColor(kAccent);
            deleteButton_->addAction(ui::ControlEvent::TouchUpInside,
                                     [this](ui::Control&) { deleteImageAction(); });
            addSubview(deleteButton_);
        }
    }
    if (marking_ && !markButton_) {
        // On a bar 320 wide the mark spans 216 to 260 beside the edit button, or 266 to 310
        // without it.
        const double right = needUserEdit_ ? b.width() - 60 : b.width() - 10;
        markButton_ = std::make_shared<ui::Button>(ui::Rect{right - 44, 0, 44, b.height()});
        markButton_->addAction(ui::ControlEvent::TouchUpInside,
                               [this](ui::Control&) { markImageAction(); });
        addSubview(markButton_);
        // Applies a state that setMarked() may have stored before the button existed.
        setMarked(marked_);
    }
}

void VHPhotoToolbar::setMarked(bool kept) {
    marked_ = kept;
    if (markButton_) markButton_->setImage(markPicture(kept));
}

void VHPhotoToolbar::setCurrentPhotoIndex(unsigned index) {
    currentPhotoIndex_ = index;
    if (indexLabel_ && photos_) {
        char text[48];
        // The index counts from 0 and the text from 1: index 0 of 5 photos reads "1 / 5". Two ints
        // of at most 11 characters plus the separator fit the buffer.
        std::snprintf(text, sizeof text, "%d / %d", int(index + 1), int(photos_->size()));
        indexLabel_->setText(text);
    }
}

void VHPhotoToolbar::editImageAction() {
    if (delegate_) {
        delegate_->EditThisImage(int(currentPhotoIndex_));
    }
}

void VHPhotoToolbar::deleteImageAction() {
    if (delegate_) {
        delegate_->DeleteThisImage(int(currentPhotoIndex_));
    }
}

// A tap leaves marked_ and the button's picture as they are; they change when setMarked() is
// called.
void VHPhotoToolbar::markImageAction() {
    if (delegate_) {
        delegate_->MarkThisImage(int(currentPhotoIndex_));
    }
}

void VHPhotoToolbar::layoutSubviews() {
    const ui::Rect b = bounds();
    // The back button doubles as the sign that the first layout has been done.
    if (!backBtn_) {
        setBackgroundColor(ui::Color(0.16, 0.17, 0.19, 1));
        if (auto background = pickerImage("Navigation-BG-ios7.png"); !background.isNull()) {
            auto pattern = std::make_shared<ui::ImageView>(b);
            pattern->setImage(background);
            pattern->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                         ui::Autoresizing::FlexibleHeight);
            // Index 0 puts the pattern behind the controls that setPhotos() may already have
            // added.
            insertSubview(pattern, 0);
        }
        backBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 60, b.height()});
        ui::Image back = pickerImage("RPW_back.png");
        backBtn_->setImage(back.isNull() ? backChevron() : back);
        backBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
            if (delegate_) delegate_->backAction();
        });
        addSubview(backBtn_);
        // Decided once, at the first layout, so the photos must be set by then for the title to
        // appear.
        if (photos_ && photos_->size() == 1) {
            titleLabel_ = std::make_shared<ui::Label>(ui::Rect{b.width() / 2 - 75, 0, 150, b.height()});
            titleLabel_->setText(foundation::localizedString("图片预览"));
            titleLabel_->setTextColor(ui::Color::white());
            titleLabel_->setTextAlignment(ui::TextAlignment::Center);
            titleLabel_->setFont(ui::Font::system(18));
            addSubview(titleLabel_);
        }
    }
}

}  // namespace photos
