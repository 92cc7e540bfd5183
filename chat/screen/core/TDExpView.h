#pragma once
// The expression panel under a chat's input bar: a page of emoticons
// (typed into the draft as "[name]") with a delete and a send key, and a
// page of phrase pictures that are sent at once. Its content comes from
// "TDExpInfo.plist" (TDExpInfo); every tap goes to the host through the
// four handlers.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chat/screen/cells/TDExpInfo.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class PageControl;
}  // namespace ui

class TDExpView : public ui::View, public ui::ScrollViewDelegate {
  public:
    using Entry = TDExpItem;
    static constexpr const char* kDeleteName = "TDDelExpIcon";
    static constexpr const char* kDeleteDesc = "deleteOption";
    static constexpr const char* kSendName = "TDSendExpIcon";
    static constexpr const char* kSendDesc = "sendOption";

    TDExpView();

    // Sizes the panel to `container` and builds every cell from `info`.
    void initWithExpViewBySupView(const ui::View& container, TDExpInfo info);

    std::function<void(const std::string& name, const std::string& desc)> handleDidSelectIMExpEvent;
    std::function<void()> handleDelIMExpEvent;
    std::function<void()> handleSendIMExpEvent;
    std::function<void(const std::string& name, const std::string& desc)> handleSendPhrExpEvent;

    // The emoticon list as laid out: emoticons with the delete key before the
    // fifth and the send key last.
    const std::vector<Entry>& expEntries() const { return expEntries_; }
    std::size_t phraseButtonCount() const { return phrLogo_.size(); }

    // What a tap on an emoticon cell and on phrase button `index` do.
    void tapExpression(const Entry& entry);
    void tapPhrase(std::size_t index);

    void expBtnAction();
    void phrBtnAction();
    int currentPage() const;

    ui::ScrollView* scrollView() const { return scroll_.get(); }
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

  private:
    std::shared_ptr<ui::View> makeCell(const ui::Rect& frame, const Entry& entry,
                                       const ui::Rect& pictureFrame, bool caption,
                                       std::function<void()> tap);

    std::shared_ptr<ui::View> content_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::View> expView_;
    std::shared_ptr<ui::View> phrView_;
    std::shared_ptr<ui::PageControl> pageControl_;
    std::vector<Entry> expEntries_;
    std::vector<Entry> phrLogo_;
    std::vector<Entry> phr_;
};
