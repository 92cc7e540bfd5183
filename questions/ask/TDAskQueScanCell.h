#pragma once
// The scan panel of the ask screen: five slots, each empty or holding one
// scanned code, as text (an ordinary QR or bar code) or as a picture (a
// picture code). An empty slot opens the code scanner, whose "添加" puts the
// code into that slot; a filled slot shows its code again (text in the
// scanned-code panel, for reading and copying; pictures in the browser).

#include <memory>
#include <string>
#include <vector>

#include "media/TDScanResultView.h"
#include "platform/media/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "questions/ask/AskSlots.h"

namespace questions {

class TDAskQueScanCell : public ui::View {
  public:
    static constexpr int kSlotCount = 5;
    static constexpr int kTextLabelTag = 67;

    void initWithQueScanCellBySupView(ui::View& supView, ui::ViewController* topVC);
    void showQueScanCellView() { setHidden(false); }
    void hiddenQueScanCellView() { setHidden(true); }

    // The pictures of the picture slots, in slot order.
    std::vector<media::Image> getScanImageList() const;
    // The codes of the text slots with a non-empty text, in slot order.
    std::vector<std::string> getScanTextList() const;

    void tapAddScanCodeAction(int index);
    void delCellContentAction(int index);
    void showAllImageByIndex(int index);
    // The scanner's "添加" for slot `index`.
    void scanResult(int index, const std::string& kind, const photos::ScanContent& content);

    const AskSlot& slotAt(int index) const { return slots_.at(static_cast<std::size_t>(index)); }
    ui::Label* getShowLabelByIndex(int index) const;
    bool getLabelIsHiddenByIndex(int index) const;
    bool getImageViewIsHiddenByIndex(int index) const;
    bool getDeleteBtnIsHiddenByIndex(int index) const;
    // The panel a text slot opened last (reading and copying).
    photos::TDScanResultView* resultView() const { return resultView_.get(); }

  private:
    bool validIndex(int index) const { return index >= 0 && index < int(slots_.size()); }

    std::weak_ptr<ui::ViewController> topVC_;
    std::shared_ptr<ui::View> contentView_;
    std::vector<AskSlot> slots_;
    std::vector<std::shared_ptr<ui::Label>> labels_;
    std::shared_ptr<photos::TDScanResultView> resultView_;
};

}  // namespace questions
