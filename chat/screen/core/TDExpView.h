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

    // The band's page buttons and its own delete and send keys.
    void expBtnAction();
    void phrBtnAction();
    void expDelBtnAction();
    void expSendBtnAction();
    // The page control was tapped: the pages scroll there, and its dot
    // follows when they arrive.
    void pageControlClicked();
    int currentPage() const;

    ui::ScrollView* scrollView() const { return scroll_.get(); }
    ui::PageControl* pageControl() const { return pageControl_.get(); }
    ui::Button* expBtn() const { return expBtn_.get(); }
    ui::Button* phrBtn() const { return phrBtn_.get(); }
    ui::Button* expDelBtn() const { return expDelBtn_.get(); }
    ui::Button* expSendBtn() const { return expSendBtn_.get(); }
    ui::View* expView() const { return expView_.get(); }
    ui::View* phrView() const { return phrView_.get(); }
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;

  private:
    void loadBandButtons(double width, double top);
    void showPage(int page);
    std::shared_ptr<ui::View> makeCell(const ui::Rect& frame, const Entry& entry,
                                       const ui::Rect& pictureFrame, bool caption,
                                       std::function<void()> tap);

    std::shared_ptr<ui::View> content_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::View> expView_;
    std::shared_ptr<ui::View> phrView_;
    std::shared_ptr<ui::PageControl> pageControl_;
    std::shared_ptr<ui::View> switchView_;
    std::shared_ptr<ui::Button> expBtn_;
    std::shared_ptr<ui::Button> phrBtn_;
    std::shared_ptr<ui::View> expEditView_;
    std::shared_ptr<ui::Button> expDelBtn_;
    std::shared_ptr<ui::Button> expSendBtn_;
    // The page a page-control tap scrolls to, until the pages are there.
    int scrollingToPage_ = -1;
    std::vector<Entry> expEntries_;
    std::vector<Entry> phrLogo_;
    std::vector<Entry> phr_;
};
