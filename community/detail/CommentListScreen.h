#pragma once
// The frame the question's detail and an answer's comments share: a list
// pulled down to start again and loading more at its end, the writing bar at
// the foot, and the back button. The screens fill in what is loaded and sent.

#include <memory>
#include <string>

#include "community/CommunityContext.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/AutoLoadMoreFooter.h"

class PullRefreshView;

namespace community {

class CommentBar;

class CommentListScreen : public ui::ViewController,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate {
  public:
    ~CommentListScreen() override;

    const CommunityContext& communityContext() const { return context_; }
    CommentBar* writeBar() const { return bar_.get(); }
    ui::TableView* tableView() const { return table_.get(); }
    AutoLoadMoreFooter& footer() { return footer_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void scrollViewDidScroll(ui::ScrollView& list) override;
    // Scrolling the list puts the keyboard away.
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point velocity,
                                   ui::Point* target) override;

  protected:
    explicit CommentListScreen(CommunityContext context);

    // The list over all but `foot` points at the bottom, and the writing bar
    // with `placeholder` at the very bottom.
    void buildList(double foot, const std::string& placeholder);
    virtual void pulledDown() = 0;
    // Asks for the next page; runs only through requestMore().
    virtual void loadMore() = 0;
    // The end of the list came into sight: one page is asked for, none while
    // one is on its way and none after the last.
    void requestMore();
    // A page's reply (the first page's too) came: `haveMore` when it was full.
    void pageEnded(bool haveMore);
    bool isPageLoading() const { return pageLoading_; }
    virtual void send(const std::string& text, const std::string& anonymity) = 0;
    virtual void goBack() = 0;

    CommunityContext context_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<PullRefreshView> refreshView_;
    std::shared_ptr<CommentBar> bar_;
    AutoLoadMoreFooter footer_;

  private:
    bool pageLoading_ = false;
    bool lastPageIn_ = false;
};

}  // namespace community
