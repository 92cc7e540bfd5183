#pragma once
// TDQueAndShortContentView: one page of a paged server list (the user's open
// or closed questions, expert groups or short processes). It fetches fifteen
// rows at a time, refreshes when pulled down, asks for the next page when
// scrolled to its end, and keeps its rows in step with the message store
// (unread counts, the rooms' conversations and members). A row opens the
// question detail, a business order, a short process's status or the room's
// chat. Two pages, open and closed, sit side by side in each host screen.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "chat/parts/ProjectRoomOpening.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/ui/Alive.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "questions/lists/TDShortProCell.h"
#include "questions/submit/QuestionRoomCreation.h"
#include "store/messages/MessageInfo.h"
#include "ui/controls/AutoLoadMoreFooter.h"

class IMDBAction;
class IMListCell;
class MySingleton;
class PullRefreshView;

namespace foundation {
class NotificationCenter;
}
namespace ui {
class ViewController;
}

namespace questions {

class QuestionListServer;

// What a page needs around it. The screen makers open what a row names; a
// page without one opens nothing for that kind of row, but a question row
// without a detail maker opens the question's chat.
struct ListPageContext {
    MySingleton* app = nullptr;  // default MySingleton::instance()
    std::function<std::shared_ptr<IMDBAction>()> store;  // default IMDBAction::instance
    std::shared_ptr<QuestionListServer> server;           // default the app's
    foundation::NotificationCenter* center = nullptr;     // default the default center
    std::function<std::shared_ptr<ui::ViewController>(const foundation::Json& row)> makeQuestionDetail;
    std::function<std::shared_ptr<ui::ViewController>(const foundation::Json& row)> makeShortProStatus;
    std::function<std::shared_ptr<ui::ViewController>(const std::string& questionId)> makeBusinessDetail;
    std::function<std::shared_ptr<ui::ViewController>(const ProjectRoomOpening&)> makeProjectRoom;
    // Sets up on the phone the room of an open question of the user's own
    // that the phone never had (its submit's answer was lost), as the submit
    // does; the question then has its conversation in the questions tab.
    std::function<void(const QuestionRoom&)> setUpQuestionRoom;
};

// The context with every default filled in.
ListPageContext withDefaults(ListPageContext context);

// The `sp_tag` of a kind ("0" open, "1" closed); empty outside 1 to 6.
std::string spTagOfKind(int kind);
// The rows of a list reply that the page keeps, in reply order (after the
// reply's values were made text).
std::vector<foundation::Json> rowsOfListReply(int kind, const foundation::Json& reply);
// Puts one page into a paged list: a refresh replaces the rows and makes
// page 2 the next; a further page is appended, its rows inserted, and the
// page after it is next.
void placeListPage(bool refresh, std::vector<foundation::Json> rows,
                   std::vector<foundation::Json>& list, ui::TableView& table,
                   std::int64_t& nextPage);

class TDQueAndShortContentView : public ui::View,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
  public:
    static constexpr int kPageSize = 15;
    static constexpr double kRowHeight = 66;
    enum class Load { kRefresh, kLoadMore };

    static std::shared_ptr<TDQueAndShortContentView> loadFromLayout(ListPageContext context = {});
    ~TDQueAndShortContentView() override;

    // Fixes the kind and the host and starts the first refresh. The host
    // owns the page and outlives it.
    void initWithMsgListType(int kind, ui::ViewController& supVC);

    // --- What the hosts call ---
    void refreshDataList();
    // Re-merges the store into every row and redraws; the rows' unread sum
    // for question pages, 0 for the others.
    std::int64_t reloadTableView();
    void reloadTableView(const std::string& roomJid);
    void cacheMsgList();
    void gotoIMInfoView(const std::string& jid, const std::string& defaultMode,
                        const std::string& defaultTitle);
    void gotoICTIMInfoViewWithInfo(const foundation::Json& row);
    // The question's chat, opened as the question detail's chat button opens
    // it: the row's tap in a page made without a detail maker.
    void openQuestionChat(const foundation::Json& row);

    void loadListDataByType(Load type);

    // --- State (tests and hosts look at it) ---
    int msgListType() const { return msgListType_; }
    const std::vector<foundation::Json>& dataList() const { return dataList_; }
    std::int64_t currentPage() const { return currentPage_; }
    bool isLoading() const { return isLoading_; }
    bool haveMoreData() const { return haveMoreData_; }
    const foundation::Json& memberDic() const { return memberDic_; }
    ui::TableView* tableView() const { return tableView_.get(); }
    PullRefreshView* refreshView() const { return refreshView_.get(); }
    AutoLoadMoreFooter& footer() { return footer_; }

    // --- Table ---
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& list) override;
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point velocity,
                                   ui::Point* target) override;

    void layoutSubviews() override;

  private:
    explicit TDQueAndShortContentView(ListPageContext context);

    MySingleton& app() const;
    std::shared_ptr<IMDBAction> store() const;
    bool isExpertGroupPage() const;
    bool isQuestionPage() const;
    bool isShortProcessPage() const;

    void sendRequest(Load type, std::int64_t page);
    void handleReply(Load type, std::uint64_t request, const foundation::Json& reply,
                     const foundation::Status& error);
    void setAlbumIsLoading(bool loading);
    void finishLoad(Load type);
    // Sets `Look` (and the added keys) of every row from the store.
    void dealWithByInfoList(std::vector<foundation::Json>& rows);
    void mergeExpertGroupRow(foundation::Json& row);
    MessageInfo repairRoomMessageInfo(MessageInfo record, const std::string& roomJid);
    void createMemberDic();
    void layoutCellRoomView(IMListCell& cell, const std::string& roomKey);
    std::shared_ptr<ui::TableViewCell> expertCell(ui::TableView& table, const foundation::Json& row);
    void pushScreen(const std::shared_ptr<ui::ViewController>& screen, bool hideTabBar);
    // Lowers the badges by the conversation's unread count and marks it read.
    void markRead(const std::string& jid, const std::string& mode);
    bool hasPushedScreen() const;

    ListPageContext context_;
    int msgListType_ = 0;
    ui::ViewController* supVC_ = nullptr;
    std::vector<foundation::Json> dataList_;
    foundation::Json memberDic_ = foundation::Json::object();
    // The conversation of each expert group's room, by room id.
    std::map<std::string, MessageInfo> groupInfo_;
    // The question rooms this page had set up, each once.
    std::set<std::string> roomsSetUp_;
    std::int64_t currentPage_ = 0;
    bool isLoading_ = false;
    Load loadingType_ = Load::kRefresh;
    bool haveMoreData_ = false;
    // Each request's number; a reply that is not the latest one's is dropped.
    std::uint64_t requestSerial_ = 0;
    std::int64_t unreadSum_ = 0;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<PullRefreshView> refreshView_;
    AutoLoadMoreFooter footer_;
    ui::Lifetime lifetime_;
};

}  // namespace questions
