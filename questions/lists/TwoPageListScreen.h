#pragma once
// The frame of the list screens with an open and a closed page side by side:
// a two-half segment bar over a horizontal pager that holds two list pages.
// Selecting a half scrolls the pager; dragging the pager selects the half.
// The question list and the expert-group screen are made of it.

#include <array>
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "questions/lists/TDQueAndShortContentView.h"

namespace questions {

class TwoPageListScreen : public ui::ViewController, public ui::ScrollViewDelegate {
  public:
    static constexpr double kSegmentHeight = 40;
    static constexpr ui::Color kSelectedColor = ui::Color::rgb255(52, 200, 148);

    ~TwoPageListScreen() override;

    void unCloseBtnAction(bool scroll);
    void closeBtnAction(bool scroll);
    // The open half, the pager at the open page.
    void resetUnClose(bool animated);
    void updateAllSubViewFrame();

    std::int64_t currentPage() const { return currentPage_; }
    // Made on first read, with the screen as host (which fetches them).
    TDQueAndShortContentView& contentUnCloseView();
    TDQueAndShortContentView& contentCloseView();
    bool hasPages() const { return unClosePage_ && closePage_; }

    ui::Label* unCloseNameLabel() const { return names_[0].get(); }
    ui::Label* closeNameLabel() const { return names_[1].get(); }
    ui::View* unCloseLineView() const { return lines_[0].get(); }
    ui::View* closeLineView() const { return lines_[1].get(); }
    ui::ScrollView* contentScrollView() const { return pager_.get(); }

    void loadView() override;
    void scrollViewDidScroll(ui::ScrollView& pager) override;

  protected:
    TwoPageListScreen(ListPageContext context, int openKind, int closedKind,
                      std::string openName, std::string closedName);

    ListPageContext& context() { return context_; }

  private:
    void select(int half);
    TDQueAndShortContentView& page(int half);

    ListPageContext context_;
    std::array<int, 2> kinds_;
    std::array<std::string, 2> captions_;
    std::int64_t currentPage_ = 0;
    std::shared_ptr<ui::View> segmentMainView_;
    std::array<std::shared_ptr<ui::View>, 2> halves_;
    std::array<std::shared_ptr<ui::Label>, 2> names_;
    std::array<std::shared_ptr<ui::View>, 2> lines_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::ScrollView> pager_;
    std::shared_ptr<TDQueAndShortContentView> unClosePage_;
    std::shared_ptr<TDQueAndShortContentView> closePage_;
};

}  // namespace questions
