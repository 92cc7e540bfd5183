/*
 * Holds up to five scanned codes, each shown in its slot as a text label or as a picture. A tap on
 * an empty slot presents the scanner, whose answer comes back through scanResult with the slot's
 * index; a tap on a filled slot opens its text or picture again. Slots and labels are parallel
 * vectors built together, and which of label and picture is visible decides the kind of a filled
 * slot. The hidden one may still hold old content, so the lists check visibility as well as
 * content.
 */
#include "questions/ask/TDAskQueScanCell.h"

#include "media/QRCodeViewController.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"

namespace questions {

// The cell must be owned by a shared_ptr, as shared_from_this is handed to supView. Meant to run
// once: labels are appended, and a second run would put labels_ out of step with slots_.
void TDAskQueScanCell::initWithQueScanCellBySupView(ui::View& supView, ui::ViewController* topVC) {
    topVC_ = topVC ? topVC->weak_from_this() : std::weak_ptr<ui::ViewController>();
    setFrame({0, 0, supView.bounds().width(), supView.bounds().height()});
    contentView_ = std::make_shared<ui::View>(bounds());
    addSubview(contentView_);
    auto weak = ui::alive(this);
    auto self = [weak] { return weak.lock(); };
    slots_ = buildSlotRow(
        *contentView_, kSlotCount,
        [self](int i) {
            if (auto s = self())
                s->tapAddScanCodeAction(i);
        },
        [self](int i) {
            if (auto s = self())
                s->delCellContentAction(i);
        });
    for (const AskSlot& slot : slots_) {
        // Below the delete button on the slot's top right corner, which
        // would otherwise sit on the code's first line.
        auto label = std::make_shared<ui::Label>(ui::Rect{2, 20, kSlotSide - 4, kSlotSide - 22});
        label->setTag(kTextLabelTag);
        label->setFont(ui::Font::system(10));
        // Zero lines means no limit, so a long code wraps within the label.
        label->setNumberOfLines(0);
        label->setTextColor(ui::Color::rgb255(60, 60, 60));
        label->setBackgroundColor(ui::Color::rgb255(236, 246, 241));
        label->setHidden(true);
        slot.view->insertSubview(label, 1);
        labels_.push_back(std::move(label));
    }
    supView.addSubview(shared_from_this());
}

ui::Label* TDAskQueScanCell::getShowLabelByIndex(int index) const {
    return validIndex(index) ? labels_[std::size_t(index)].get() : nullptr;
}

// For an index out of range this and the two tests below answer "hidden", so callers see neither
// content nor a filled slot.
bool TDAskQueScanCell::getLabelIsHiddenByIndex(int index) const {
    return !validIndex(index) || labels_[std::size_t(index)]->isHidden();
}

bool TDAskQueScanCell::getImageViewIsHiddenByIndex(int index) const {
    return !validIndex(index) || slots_[std::size_t(index)].picture->isHidden();
}

bool TDAskQueScanCell::getDeleteBtnIsHiddenByIndex(int index) const {
    return !validIndex(index) || !slots_[std::size_t(index)].filled();
}

std::vector<media::Image> TDAskQueScanCell::getScanImageList() const {
    std::vector<media::Image> pictures;
    for (int i = 0; i < int(slots_.size()); ++i) {
        const media::Image& picture = slots_[std::size_t(i)].picture->image();
        // A slot that took a text after a picture can still hold that picture, hidden; without the
        // visibility test it would be listed beside the text.
        if (!getDeleteBtnIsHiddenByIndex(i) && !getImageViewIsHiddenByIndex(i) && !picture.isNull())
            pictures.push_back(picture);
    }
    return pictures;
}

std::vector<std::string> TDAskQueScanCell::getScanTextList() const {
    std::vector<std::string> texts;
    for (int i = 0; i < int(slots_.size()); ++i) {
        const std::string& text = labels_[std::size_t(i)]->text();
        if (!getDeleteBtnIsHiddenByIndex(i) && !getLabelIsHiddenByIndex(i) && !text.empty())
            texts.push_back(text);
    }
    return texts;
}

void TDAskQueScanCell::tapAddScanCodeAction(int index) {
    if (!validIndex(index))
        return;
    // Each branch below needs a controller to present from, so with topVC gone a tap does nothing.
    auto top = topVC_.lock();
    if (!top)
        return;
    if (getDeleteBtnIsHiddenByIndex(index)) {
        auto scanner = photos::QRCodeViewController::initWithNibName();
        scanner->setComeFrom(photos::kScanFromQuestion);
        // The scanner may outlast the cell, so its callback holds the cell weakly and a late
        // result is dropped.
        auto weak = ui::alive(this);
        scanner->setHandleScanResultCallBackEvent(
            [weak, index](const std::string& kind, const photos::ScanContent& content) {
                if (auto s = weak.lock())
                    s->scanResult(index, kind, content);
            });
        top->presentViewController(std::make_shared<ui::NavigationController>(scanner), true);
    } else if (!getLabelIsHiddenByIndex(index)) {
        // Kept in a member so that resultView() can return it; each tap on a text slot loads a new
        // panel and replaces the last.
        resultView_ = photos::TDScanResultView::loadFromLayout();
        resultView_->showTDScanResultViewBySupVC(top.get(), labels_[std::size_t(index)]->text(),
                                                 photos::kScanFromShowCell);
    } else if (!getImageViewIsHiddenByIndex(index)) {
        showAllImageByIndex(index);
    }
}

// An empty text, a null picture or another kind changes nothing. The slot is not checked for being
// empty, so a later valid result for the same index replaces what is shown.
void TDAskQueScanCell::scanResult(int index, const std::string& kind,
                                  const photos::ScanContent& content) {
    if (!validIndex(index))
        return;
    const AskSlot& slot = slots_[std::size_t(index)];
    ui::Label& label = *labels_[std::size_t(index)];
    if (kind == photos::kScanResultText && !content.text.empty()) {
        label.setText(content.text);
        // Label and picture are always switched as a pair; with both visible the slot would appear
        // in both lists.
        label.setHidden(false);
        slot.picture->setHidden(true);
        slot.markFilled();
    } else if (kind == photos::kScanResultImage && !content.image.isNull()) {
        slot.picture->setImage(content.image);
        slot.picture->setHidden(false);
        label.setHidden(true);
        slot.markFilled();
    }
}

// The label is not part of AskSlot, so it is emptied and hidden here separately. The next scan
// sets the visibility of label and picture again.
void TDAskQueScanCell::delCellContentAction(int index) {
    if (!validIndex(index))
        return;
    slots_[std::size_t(index)].clear();
    labels_[std::size_t(index)]->setText("");
    labels_[std::size_t(index)]->setHidden(true);
}

// Text slots are filtered out of the browser. It gets no delete handler, unlike in the image cell,
// so a code is removed only through its slot.
void TDAskQueScanCell::showAllImageByIndex(int index) {
    showSlotPictures(
        topVC_.lock().get(), slots_, index,
        [this](int i) { return !getDeleteBtnIsHiddenByIndex(i) && !getImageViewIsHiddenByIndex(i); },
        false, nullptr);
}

}  // namespace questions
