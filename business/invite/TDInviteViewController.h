#pragma once
// "邀请审核": the invitations of project managers that the signed-in leader
// reviews, nine at a time with a pull-down refresh and a load-more footer.
// A row's buttons accept or refuse a pending invitation or call the
// manager; a tap opens the invitation detail. Every appearance fetches the
// list again from the first page, so a decision taken in the detail shows.
//
// Each request carries its page and the refresh it belongs to; a reply of
// an earlier refresh is dropped, so rows never show twice. A decision is
// applied to the invitation it was taken on, found by its id, wherever
// that row has moved to meanwhile.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "business/invite/InviteContext.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/AutoLoadMoreFooter.h"

class PullRefreshView;

namespace business {

class TDInviteViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
  public:
    static constexpr int kRowNo = 9;

    explicit TDInviteViewController(InviteContext context);
    ~TDInviteViewController() override;

    // "1": presented modally (closes by dismissal); otherwise pushed.
    void setTypeStr(std::string type) { typeStr_ = std::move(type); }
    const std::string& typeStr() const { return typeStr_; }

    void popToPushView();
    void refreshList();
    void loadMore();
    // A row button's tag: the row index plus the button's offset.
    void buttonTapped(int tag);

    const std::vector<foundation::Json>& dataAry() const { return dataAry_; }
    int pageNo() const { return pageNo_; }
    ui::TableView* listTableView() const { return table_.get(); }
    PullRefreshView* refreshView() const { return refresh_.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& list) override;
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point velocity,
                                   ui::Point* target) override;

  private:
    void requestPage();
    void pageArrived(std::uint64_t generation, const foundation::Json& reply,
                     const foundation::Status& error);
    void decide(const std::string& auditId, const std::string& circleId, const char* auditType);
    void decided(const std::string& auditId, const std::string& auditType);
    void alert(const std::string& message);

    InviteContext context_;
    std::string typeStr_;
    std::vector<foundation::Json> dataAry_;
    int pageNo_ = 1;
    std::uint64_t generation_ = 0;
    bool loading_ = false;
    bool haveMore_ = false;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<PullRefreshView> refresh_;
    AutoLoadMoreFooter footer_;
};

}  // namespace business
