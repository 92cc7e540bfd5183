#pragma once
// The business list "商机单": the user's opportunities of both services on
// two pages side by side, open and closed, nine at a time with a pull-down
// refresh and a load-more footer. A row's badge adds up the unread messages
// of the opportunity's two rooms; a tap opens the form of its service, which
// reports back through the reload block when something changed there.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/AutoLoadMoreFooter.h"

class IMDBAction;
class MySingleton;
class PullRefreshView;

namespace foundation {
class NotificationCenter;
}

namespace business {

class BusinessServer;

// What a row's tap opens: the form of the record's service (null for any
// other service), holding `isReloadTableView`.
using FormMaker = std::function<std::shared_ptr<ui::ViewController>(
    const foundation::Json& record, std::function<void(bool)> isReloadTableView)>;

struct BusinessListContext {
    MySingleton* app = nullptr;                            // default MySingleton::instance()
    std::function<std::shared_ptr<IMDBAction>()> store;    // default IMDBAction::instance
    std::shared_ptr<BusinessServer> server;                // default the app's
    foundation::NotificationCenter* center = nullptr;      // default the default center
    FormMaker makeForm;
};

// The unread count of a row: both rooms' conversations in the store.
std::int64_t businessRowUnread(IMDBAction* store, const foundation::Json& record);

// One page. Each request carries its page and the refresh it belongs to; a
// reply that a later request overtook is dropped, so a refresh that overlaps
// a load-more never shows a row twice.
class TDBUsinessItemTableView : public ui::View,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
  public:
    static constexpr int kRowNo = 9;
    static constexpr int kNoRow = 123456789;

    // `listType` 2 open, 1 closed: the `status` of every request.
    TDBUsinessItemTableView(BusinessListContext context, int listType, ui::Rect frame);
    ~TDBUsinessItemTableView() override;

    void refreshDataList();
    void loadMore();
    void reloadNewUnlookNumForCell();
    void chooseIsReladTableVuiew(const std::string& roomJid);
    std::function<void(const foundation::Json& record)> clickBusinessItemhandeleEvent;

    int listType() const { return listType_; }
    const std::vector<foundation::Json>& businessItemArray() const { return records_; }
    int pageNo() const { return pageNo_; }
    int selectNum() const { return selectNum_; }
    bool isLoading() const { return loading_; }
    ui::TableView* tableView() const { return table_.get(); }
    PullRefreshView* refreshView() const { return refresh_.get(); }
    AutoLoadMoreFooter& footer() { return footer_; }

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& list) override;
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point velocity,
                                   ui::Point* target) override;

  private:
    void getBusinessListWithItemStatus(int page);
    void handleReply(std::uint64_t serial, int page, const foundation::Json& reply,
                     const foundation::Status& error);

    BusinessListContext context_;
    int listType_;
    std::vector<foundation::Json> records_;
    int pageNo_ = 0;  // the last page shown
    int selectNum_ = kNoRow;
    bool loading_ = false;
    bool haveMore_ = false;
    std::uint64_t serial_ = 0;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<PullRefreshView> refresh_;
    AutoLoadMoreFooter footer_;
};

class TDBusinessListViewController : public ui::ViewController, public ui::ScrollViewDelegate {
  public:
    explicit TDBusinessListViewController(BusinessListContext context);
    ~TDBusinessListViewController() override;

    void clickDownToUnEnd(bool tapped);
    void clickDownToEnd(bool tapped);
    void getBusinessList();
    void reloadNewUnlookNumForCell();
    void popToPushView();

    const std::string& type() const { return type_; }
    TDBUsinessItemTableView* uncloseTableView() const { return pages_[0].get(); }
    TDBUsinessItemTableView* closeTableView() const { return pages_[1].get(); }
    ui::ScrollView* mainScrollView() const { return pager_.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void scrollViewDidScroll(ui::ScrollView& pager) override;

  private:
    void setBackColorForView(const std::string& type);
    void setFrameForView();
    void open(const foundation::Json& record, int page);
    void listNewMessage(const foundation::Json& object);

    BusinessListContext context_;
    std::string type_ = "1";
    int currentPage_ = 0;
    std::shared_ptr<ui::ScrollView> pager_;
    std::shared_ptr<ui::View> headers_[2];
    std::shared_ptr<ui::Label> titles_[2];
    std::shared_ptr<ui::View> lines_[2];
    std::shared_ptr<TDBUsinessItemTableView> pages_[2];
    bool observing_ = false;
};

}  // namespace business
