#pragma once
// IMListViewController: the root screen of the message tab. One table lists
// every conversation of the user (one-to-one chats, rooms, group sends) from
// the message store, pinned ones first; the sum of their unread counts is the
// tab's badge. The screen shows the state of the messaging connection in its
// title and, while disconnected, a row that connects again; it opens and
// deletes conversations and searches conversations, the directory and rooms.
//
// With expert mode on (set before the view loads) the same class lists the
// user's question conversations, open or closed behind a two-item switch:
// the root of the questions tab.
//
// Its work is split by theme over several sources: IMListViewController.cpp
// (rows, badges, life cycle), IMListViewControllerCells.cpp (cells, subtitles,
// times), IMListViewControllerOpen.cpp (opening and deleting),
// IMListViewControllerConnection.cpp (connection state and notifications),
// IMListViewControllerExpert.cpp (expert mode),
// IMListViewControllerSearch.cpp (search) and
// IMListViewControllerGroupSend.cpp (starting a group send).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "store/messages/ConversationRow.h"
#include "store/messages/MessageInfo.h"
#include "ui/controls/ColleaguePickerViewController.h"

class IMDBAction;
class IMListCell;
class MySingleton;
class TDSegmentView;

namespace chatparts {
class ConnectionTitleView;
}

// The directory's colleagues whose name or mobile holds the text (the shared
// contacts store's first page).
std::vector<controls::Colleague> searchSharedColleagues(const std::string& text);

class IMListViewController : public ui::ViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public ui::SearchDisplayDelegate {
  public:
    // The one string row: the not-connected row, only ever at index 0.
    static constexpr const char* kNoConnectRow = "no_connect";
    static constexpr double kNoConnectRowHeight = 45;
    static constexpr double kSearchRowHeight = 61;
    static constexpr double kConnectTimeoutSeconds = 60;
    static constexpr double kStateDelaySeconds = 3;
    // The pinned rows' background.
    static constexpr ui::Color kPinnedColor = ui::Color::rgb255(211, 228, 232);

    // A row of the main table: a conversation or the not-connected row.
    using Row = std::variant<ConversationRow, std::string>;

    struct Dependencies {
        // The signed-in user's message store; default IMDBAction::instance.
        std::function<std::shared_ptr<IMDBAction>()> store;
        // Default MySingleton::instance().
        MySingleton* app = nullptr;
        // The directory's matches for a search text, as a contacts store
        // finds them; default the shared contacts store's.
        std::function<std::vector<foundation::Json>(const std::string& text)> searchDirectory;
        // Where the screen listens; default the default center.
        foundation::NotificationCenter* center = nullptr;
        // The colleagues the group-send picker lists for a text (name or
        // mobile); default the shared contacts store's directory.
        std::function<std::vector<controls::Colleague>(const std::string& text)> searchColleagues;
    };

    IMListViewController();
    explicit IMListViewController(Dependencies dependencies);
    ~IMListViewController() override;

    // --- Mode ---
    bool isShowQuestionMsg() const { return isShowQuestionMsg_; }
    // Set before the view loads.
    void setIsShowQuestionMsg(bool expertMode) { isShowQuestionMsg_ = expertMode; }

    // --- Rows ---
    void createListArray();
    void createMemberDic();
    void LayoutListView();
    void TDChangeListTableFrame();
    const std::vector<Row>& listArray() const { return listArray_; }
    const std::vector<std::string>& topArray() const { return topArray_; }
    const std::vector<std::string>& megStatusArray() const { return megStatusArray_; }
    const foundation::Json& memberDic() const { return memberDic_; }

    // --- Cells ---
    bool isShowTanHaoIcon(const ConversationRow& record) const;
    static std::string getListCellDate(const std::string& date);
    // The subtitle of a row and its colour (none: left as it was).
    struct Subtitle {
        std::optional<std::string> text;
        std::optional<ui::Color> color;
    };
    Subtitle subtitleFor(const ConversationRow& record) const;
    void layoutCellRoomView(IMListCell& cell, const std::string& jid, bool isSearch);

    // --- Opening and deleting ---
    void gotoIMInfoView(const ConversationRow& record);
    void gotoInfoFromMyGuoupsView(const foundation::Json& object);
    void deleteConversationAtRow(int row);

    // --- Connection ---
    void showWhichTableHeader();
    void showHeaderViewForIMConnected();
    void showHeaderViewForIMConnecting();
    void showHeaderViewForIMDisconnect();
    void deleteCell0();
    void startImConnectingTimer();
    void handleImConnectingTimer();
    void gotoConnectXMPP();
    void reloadCellByJid(const std::string& jid);
    bool isConnectingTimerRunning() const { return ICTimer_ && ICTimer_->isValid(); }
    std::string titleText() const;
    bool isTitleIndicatorRunning() const;

    // --- Expert mode ---
    void makeTDListViewTopSegmentView();
    void TDTipsLabelShow(int index);
    TDSegmentView* tdSegmentView();

    // --- Group send ---
    // The bar's "群发": a picker of colleagues whose "确定" starts the send.
    void showGroupSendPicker();
    // Starts a group send to the numbers: its chat opens; when none of them
    // uses the app, the SMS route is offered instead; a refusal (more than
    // 20) was said by the engine and nothing more happens.
    void startGroupSend(const std::vector<std::string>& numbers);
    // Offers a text message to numbers that cannot be written to here.
    void offerSmsRoute(const std::vector<std::string>& numbers);

    // --- Search ---
    void searchDisplayControllerWillBeginSearch();
    bool shouldReloadTableForSearchString(const std::string& text);
    const std::vector<ConversationRow>& searchArray() const { return searchArray_; }
    bool isSearchEnd() const { return isSearchEnd_; }

    // --- Views (tests and the shell look at them) ---
    ui::TableView* listTableView() const { return listTableView_.get(); }
    ui::TableView* searchResultsTableView() const;
    ui::SearchDisplayController* searchDC() const { return searchDC_.get(); }
    ui::SearchBar* searchBar() const { return searchBar_.get(); }
    ui::View* listNoConnectView() const { return listNoConnectView_.get(); }
    ui::View* TDMenuControlView() const { return menuControlView_.get(); }
    ui::View* TDTableBGView() const { return tableBGView_.get(); }
    ui::Label* TDBgLabel() const { return bgLabel_.get(); }

    // --- ViewController ---
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // --- Table ---
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    bool canEditRow(ui::TableView& table, const ui::IndexPath& path) override;
    void commitEditingStyle(ui::TableView& table, ui::EditingStyle style,
                            const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    ui::EditingStyle editingStyleForRow(ui::TableView& table, const ui::IndexPath& path) override;

    // --- Search display ---
    void willBeginSearch(ui::SearchDisplayController& search) override;
    bool shouldReloadTableForSearchString(ui::SearchDisplayController& search,
                                          const std::string& text) override;

  protected:
    // A subclass switches expert mode on here; called first in viewDidLoad.
    virtual void initWithView() {}

  private:
    std::shared_ptr<IMDBAction> store() const;
    MySingleton& app() const { return *deps_.app; }
    foundation::NotificationCenter& center() const { return *deps_.center; }
    std::string_view conversationKey(const ConversationRow& record) const;
    bool isOnScreen() const;

    void setBadges(std::int64_t unreadTotal);
    void fillConversationCell(IMListCell& cell, const ConversationRow& record, bool searchTable);
    // A question conversation's title, "name[number]": the asker's name from
    // the room's subject (the asker's app named the room so), or, for a
    // one-to-one question chat or a room without such a subject, the user's.
    std::string questionTitle(const ConversationRow& record) const;
    std::shared_ptr<ui::TableViewCell> noConnectCell(ui::TableView& table);
    void insertNoConnectRow();

    void addNotificationInIMList();
    void addNotificationForTD();
    void removeNotificationForTD();
    void onListXMPPStatus(const foundation::Notification& n);
    void onListNewMessage(const foundation::Notification& n);
    void onReloadData();
    void onDownloadOthersPicture(const foundation::Notification& n);

    void selectExpertList(int index);

    Dependencies deps_;
    bool isShowQuestionMsg_ = false;

    std::vector<Row> listArray_;
    std::vector<std::string> topArray_;
    std::vector<std::string> megStatusArray_;
    foundation::Json memberDic_ = foundation::Json::object();

    // Search state.
    struct ConversationEntry {
        std::string filter;
        ConversationRow record;
    };
    struct RoomEntry {
        std::string filter;
        std::string groupName;
        std::string groupID;
    };
    std::vector<ConversationEntry> filterArray_;
    std::vector<RoomEntry> filterGroupArray_;
    std::vector<ConversationRow> searchArray_;
    foundation::Json searchmemberDic_ = foundation::Json::object();
    bool isSearchEnd_ = false;

    std::shared_ptr<foundation::Timer> ICTimer_;
    // Observers registered while the list is visible.
    std::vector<foundation::NotificationCenter::Token> visibleObservers_;
    // Delayed steps that a gone screen must not run.

    std::shared_ptr<ui::TableView> listTableView_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::unique_ptr<ui::SearchDisplayController> searchDC_;
    std::shared_ptr<ui::View> listNoConnectView_;
    std::shared_ptr<ui::View> menuControlView_;
    std::shared_ptr<ui::View> tableBGView_;
    std::shared_ptr<ui::Label> bgLabel_;
    std::shared_ptr<chatparts::ConnectionTitleView> titleView_;
    std::shared_ptr<TDSegmentView> segmentView_;
};
