#pragma once
// The voice panel of the ask screen: press-to-talk buttons, each recording
// into its own slot. Holding a button records (the recorder's overlay shows
// over the ask screen); a kept clip shows in the slot as a clip view that
// plays on a tap and deletes itself with its button. A new clip replaces the
// slot's earlier one.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "questions/ask/TDRecord.h"

namespace questions {

class TDAudioView;

class TDAskQueAudioCell : public ui::View {
  public:
    static constexpr int kSlotCount = 3;

    explicit TDAskQueAudioCell(TDRecord::Parts recorderParts = {});

    // Fills `supView`; `topVC`'s view shows the recorder's overlay.
    void initWithQueAudioCellBySupView(ui::View& supView, ui::ViewController* topVC);
    void showQueAudioCellView() { setHidden(false); }
    void hiddenQueAudioCellView() { setHidden(true); }

    // The files of the clips shown, in slot order.
    std::vector<std::string> getAskQueAudioFilePathList() const;
    // The slot tagged index + 1, or null.
    ui::View* getShowContentViewByIndex(int index) const;
    // The press-to-talk button of slot index + 1 (tagged index), or null.
    ui::Button* speakButtonByIndex(int index) const;

    // Touch down on a slot's button; release inside or outside stops.
    void onClickBtnSpeak(ui::Button& button);
    void onClickBtnSpeakOver(ui::Button& button);
    void onClickBtnSpeakOverOutside(ui::Button& button);
    // A recording of the button tagged `buttonTag` is over.
    void recordOver(int buttonTag, bool kept, const std::string& path);

    TDRecord& tdRecord();
    ui::View* contentView() const { return contentView_.get(); }

  private:
    TDRecord::Parts recorderParts_;
    std::weak_ptr<ui::ViewController> topVC_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::View> buttonsView_;
    std::unique_ptr<TDRecord> tdRecord_;
};

}  // namespace questions
