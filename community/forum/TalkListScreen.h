#pragma once
// A list of talk posts in post rows: the forum tab ("八卦", everyone's posts)
// and the user's own ("我的八卦", with a delete button on each row and a
// waiting view while a page loads). Pulled down it starts again from page 1;
// scrolled to its end it asks for the next page. A row's like button likes
// or takes back without leaving the list; a thumbnail opens the post's
// pictures full screen; a touch on the row opens the post with its comments.

#include <memory>
#include <string>

#include "community/CommunityContext.h"
#include "community/forum/TalkPosts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/AutoLoadMoreFooter.h"

class PullRefreshView;

namespace community {

class TalkListScreen : public ui::ViewController,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate {
  public:
    static constexpr int kLikeTagBase = 10000;
    static constexpr int kDeleteTagBase = 23000;

    ~TalkListScreen() override;

    const CommunityContext& communityContext() const { return context_; }
    TalkPosts& posts() { return posts_; }
    const std::vector<foundation::Json>& dataSource() const { return posts_.dataSource(); }
    std::int64_t pageNum() const { return posts_.pageNum(); }
    ui::TableView* tableListView() const { return table_.get(); }
    AutoLoadMoreFooter& footer() { return footer_; }

    // Page 1 again, the list emptied first.
    void refresh();
    void getChatList();
    void loadMore();
    // The like and delete buttons of row `row` (its tag less the base).
    void suportToSelectList(int row);
    void deleteChatList(int row);
    // Opens the post of `row` with its comments.
    void openPost(int row);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& list) override;
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point velocity, ui::Point* target) override;

  protected:
    TalkListScreen(CommunityContext context, TalkPosts::Source source, bool mine);
    // The back button of a pushed list.
    void setBackButton();
    // What the list says when the server has nothing in it.
    virtual std::string emptyNote() const;

  private:
    std::shared_ptr<TalkListScreen> self();
    void loaded(const foundation::Json& reply, const foundation::Status& error);
    void showEmptyNote();
    ui::NavigationController* navigation();

    CommunityContext context_;
    TalkPosts posts_;
    bool mine_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<PullRefreshView> refreshView_;
    AutoLoadMoreFooter footer_;
};

// The forum tab "八卦".
class TDChatViewController : public TalkListScreen {
  public:
    explicit TDChatViewController(CommunityContext context = {});
};

// The user's own posts "我的八卦", pushed from the community page.
class TDMyChatViewController : public TalkListScreen {
  public:
    explicit TDMyChatViewController(CommunityContext context = {});
    void viewWillAppear(bool animated) override;
};

// The post `themeId` with its comments, as the lists and the comment notice
// open it: `chatType` "1" when it is presented on its own.
std::shared_ptr<ui::ViewController> makeTalkPostDetail(const CommunityContext& context,
                                                       const std::string& themeId,
                                                       const std::string& chatType = "0");
// The comments of the square answer `answerId`.
std::shared_ptr<ui::ViewController> makeAnswerComments(const CommunityContext& context,
                                                       const std::string& answerId);

}  // namespace community
