#pragma once
// The comments of one square answer (list type "9") or of one talk post (any
// other list type, the forum's "5"): the like and comment counts above the
// writing bar, the comments page by page, the user's own with a delete
// button. A talk post shows itself in the first row, its pictures opening
// full screen. Opened from the square's detail, the forum's lists (pushed) or
// from the notice of a new comment on the user's answer or post (presented).
// A new comment notice reloads the first page.

#include <memory>
#include <string>
#include <vector>

#include "community/PraiseTaps.h"
#include "community/detail/CommentListScreen.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace community {

inline constexpr const char* kNewChatNoticeMessage = "NewChatNoticeMessage";

class TDChatDetailViewController : public CommentListScreen {
  public:
    static constexpr double kCountsHeight = 36;
    static constexpr int kDeleteTagBase = 10000;

    explicit TDChatDetailViewController(CommunityContext context = {});
    ~TDChatDetailViewController() override;

    void setThemId(std::string v) { themId_ = std::move(v); }
    void setChatType(std::string v) { chatType_ = std::move(v); }
    void setListType(std::string v) { listType_ = std::move(v); }
    void setDeleteType(std::string v) { deleteType_ = std::move(v); }
    void setSupportType(std::string v) { supportType_ = std::move(v); }
    const std::string& themId() const { return themId_; }
    const std::string& listType() const { return listType_; }
    const std::vector<foundation::Json>& commentAry() const { return commentAry_; }
    // The talk post: empty or one record.
    const std::vector<foundation::Json>& chatAry() const { return chatAry_; }
    bool isTalkPost() const { return listType_ != "9"; }
    int startNum() const { return startNum_; }
    // Empty until the counts have arrived.
    const std::string& isSupport() const { return isSupport_; }
    ui::Label* supportLabel() const { return supportLabel_.get(); }
    ui::Label* discuessLabel() const { return discuessLabel_.get(); }
    ui::Button* supportBtn() const { return supportBtn_.get(); }
    const std::string& likeImage() const { return likeImage_; }
    ui::TableView* tableDetaileView() const { return table_.get(); }

    void getDataFromIntel();
    void getAllSupportCount();
    // The talk post; `firstLoad` then loads the first comment page.
    void getChatDetailList(bool firstLoad);
    // `firstLoad`: page 1 replaces the comments; otherwise the page is appended.
    void getCommentList(bool firstLoad);
    void addSupportForChat();
    void addCommentForChat(const std::string& text, const std::string& anonymity);
    void deleteChatList(const std::string& commentId);
    void chatNotice();
    void backFirstPageAction();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;

  protected:
    // The post's reply: the post row and the counts, then (first load) the comments.
    void postArrived(const foundation::Json& reply, bool firstLoad);
    void pulledDown() override;
    void loadMore() override;
    void send(const std::string& text, const std::string& anonymity) override {
        addCommentForChat(text, anonymity);
    }
    void goBack() override { backFirstPageAction(); }

  private:
    std::shared_ptr<TDChatDetailViewController> self();
    void setLabelFrame(const foundation::Json& counts);
    // The counts again after a like, comment or delete.
    void refreshCounts();
    std::size_t postRows() const { return isTalkPost() ? chatAry_.size() : 0; }

    std::string themId_, chatType_, listType_ = "9", deleteType_ = "11", supportType_ = "6";
    std::vector<foundation::Json> chatAry_, commentAry_;
    int startNum_ = 1;
    std::string isSupport_;
    PraiseTaps liking_;  // the post's 赞, one click at a time
    std::string likeImage_ = "support.png";
    bool observing_ = false;
    std::shared_ptr<ui::View> countsView_;
    std::shared_ptr<ui::ImageView> iconSupView_, iconDisView_;
    std::shared_ptr<ui::Label> supportLabel_, discuessLabel_;
    std::shared_ptr<ui::Button> supportBtn_;
};

}  // namespace community
