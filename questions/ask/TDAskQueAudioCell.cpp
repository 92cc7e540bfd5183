/*
 * Lays out three slots with a hold-to-record button under each, and turns a kept recording into a
 * clip view in the matching slot. One recorder, made on first use, serves all the buttons: a press
 * starts it and gives it a callback carrying that button's tag, a release ends it, and the
 * callback reaches recordOver, which fills the slot. The cell keeps no list of clips, so the file
 * paths are read from the slots' subviews. The views must be built before slots or buttons are
 * looked up.
 */
#include "questions/ask/TDAskQueAudioCell.h"

#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "questions/ask/TDAudioView.h"

namespace questions {

TDAskQueAudioCell::TDAskQueAudioCell(TDRecord::Parts recorderParts)
    : recorderParts_(std::move(recorderParts)) {}

// recorderParts_ is passed on but not moved from, since recordOver needs its centre for every new
// clip.
TDRecord& TDAskQueAudioCell::tdRecord() {
    if (!tdRecord_)
        tdRecord_ = std::make_unique<TDRecord>(recorderParts_);
    return *tdRecord_;
}

// The cell must already be owned by a shared_ptr, because the last step hands shared_from_this to
// supView.
void TDAskQueAudioCell::initWithQueAudioCellBySupView(ui::View& supView, ui::ViewController* topVC) {
    topVC_ = topVC ? topVC->weak_from_this() : std::weak_ptr<ui::ViewController>();
    const double W = supView.bounds().width();
    const double H = supView.bounds().height();
    setFrame({0, 0, W, H});
    contentView_ = std::make_shared<ui::View>(ui::Rect{0, 0, W, H});
    // Only the row of buttons: laid over the slots it would take their
    // clips' taps.
    constexpr double kButtonsTop = 56;
    buttonsView_ = std::make_shared<ui::View>(ui::Rect{0, kButtonsTop, W, H - kButtonsTop});
    addSubview(contentView_);
    addSubview(buttonsView_);
    const double width = 86;
    // Equal gaps before, between and after the slots: with W = 320 the gap is (320 - 258) / 4 =
    // 15.5, so they start at 15.5, 117 and 218.5.
    const double gap = (W - kSlotCount * width) / (kSlotCount + 1);
    // The button actions hold the cell weakly; a strong reference would close a cycle through the
    // cell's own subviews.
    auto weak = ui::alive(this);
    auto self = [weak] { return weak.lock(); };
    for (int k = 1; k <= kSlotCount; ++k) {
        const double x = gap + (k - 1) * (width + gap);
        auto slot = std::make_shared<ui::View>(ui::Rect{x, 8, width, 44});
        slot->setTag(k);
        slot->setBackgroundColor(ui::Color::rgb255(245, 245, 245));
        slot->setCornerRadius(6);
        contentView_->addSubview(slot);
        // y is relative to buttonsView_: 60 - 56 = 4 there is 60 in the cell, 8 below the slot's
        // lower edge at 52.
        auto button = std::make_shared<ui::Button>(ui::Rect{x, 60 - kButtonsTop, width, 34});
        button->setTag(k - 1);
        button->setTitle(foundation::localizedString("按住 说话"));
        button->titleLabel()->setFont(ui::Font::system(14));
        button->setTitleColor(ui::Color::rgb255(80, 80, 80));
        button->setTitleColor(ui::Color::rgb255(19, 171, 118), ui::ControlState::Highlighted);
        button->setBorderWidth(1);
        button->setBorderColor(ui::Color::rgb255(200, 200, 200));
        button->setCornerRadius(6);
        button->addAction(ui::ControlEvent::TouchDown, [self](ui::Control& c) {
            if (auto s = self())
                s->onClickBtnSpeak(static_cast<ui::Button&>(c));
        });
        // A touch the system cancels is handled like a release inside, so the recorder still hears
        // that the press has ended.
        button->addAction(ui::ControlEvent::TouchUpInside | ui::ControlEvent::TouchCancel,
                          [self](ui::Control& c) {
                              if (auto s = self())
                                  s->onClickBtnSpeakOver(static_cast<ui::Button&>(c));
                          });
        button->addAction(ui::ControlEvent::TouchUpOutside, [self](ui::Control& c) {
            if (auto s = self())
                s->onClickBtnSpeakOverOutside(static_cast<ui::Button&>(c));
        });
        buttonsView_->addSubview(button);
    }
    supView.addSubview(shared_from_this());
}

ui::View* TDAskQueAudioCell::getShowContentViewByIndex(int index) const {
    for (const auto& slot : contentView_->subviews())
        if (slot->tag() == index + 1)
            return slot.get();
    return nullptr;
}

ui::Button* TDAskQueAudioCell::speakButtonByIndex(int index) const {
    for (const auto& button : buttonsView_->subviews())
        if (button->tag() == index)
            return dynamic_cast<ui::Button*>(button.get());
    return nullptr;
}

// Slots without a clip add nothing, so a place in the list is not a slot index: clips in the first
// and third slots give two paths.
std::vector<std::string> TDAskQueAudioCell::getAskQueAudioFilePathList() const {
    std::vector<std::string> paths;
    for (const auto& slot : contentView_->subviews())
        for (const auto& view : slot->subviews())
            if (auto* clip = dynamic_cast<TDAudioView*>(view.get()))
                paths.push_back(clip->getAudioFilePath());
    return paths;
}

// The callback is set again at each press, because the recorder is shared and the result must go
// to the slot of the button pressed now.
void TDAskQueAudioCell::onClickBtnSpeak(ui::Button& button) {
    auto top = topVC_.lock();
    tdRecord().startRecordViewBySupView(top ? top->view() : nullptr);
    auto weak = ui::alive(this);
    const int tag = button.tag();
    tdRecord().setHandleRecordOverEvent([weak, tag](bool kept, const std::string& path) {
        if (auto s = weak.lock())
            s->recordOver(tag, kept, path);
    });
}

void TDAskQueAudioCell::onClickBtnSpeakOver(ui::Button&) {
    tdRecord().onClickBtnSpeakOver();
}

void TDAskQueAudioCell::onClickBtnSpeakOverOutside(ui::Button&) {
    tdRecord().onClickBtnSpeakOverOutside();
}

// A recording that was not kept returns before the slot is touched, so an earlier clip stays.
void TDAskQueAudioCell::recordOver(int buttonTag, bool kept, const std::string& path) {
    if (!kept)
        return;
    ui::View* slot = getShowContentViewByIndex(buttonTag);
    if (!slot)
        return;
    // The earlier clip's view goes; its file stays until the form is left.
    std::vector<std::shared_ptr<TDAudioView>> earlier;
    // Collected first, because removing a clip while walking the slot's subviews could change the
    // list under the loop.
    for (const auto& view : slot->subviews())
        if (auto clip = std::dynamic_pointer_cast<TDAudioView>(view))
            earlier.push_back(clip);
    for (const auto& clip : earlier)
        clip->removeAudioView();
    auto clip = std::make_shared<TDAudioView>(recorderParts_.center);
    clip->initWithAudioViewBySupView(*slot, path);
}

}  // namespace questions
