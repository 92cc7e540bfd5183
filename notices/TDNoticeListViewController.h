#pragma once
// The notices published to the user ("通知公告"), read and unread, newest
// first; a tap opens the notice pushed on the same navigation controller and
// greys its row when the list comes back. Leaving the list tells the app
// that read states may have changed. Pulling the list down reloads it.

#include <memory>
#include <string>

#include "notices/NoticeContext.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/PullRefreshView.h"

namespace notices {

class TDNoticeTableViewCell : public ui::TableViewCell {
  public:
    TDNoticeTableViewCell();
    void fill(const foundation::Json& record);

    ui::ImageView* noticeImageView() const { return noticeImageView_.get(); }
    ui::Label* noticeTimerLb() const { return noticeTimerLb_.get(); }
    ui::Label* noticeTitleLb() const { return noticeTitleLb_.get(); }
    ui::Label* noticeDetailLb() const { return noticeDetailLb_.get(); }
    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::ImageView> noticeImageView_;
    std::shared_ptr<ui::Label> noticeTimerLb_, noticeTitleLb_, noticeDetailLb_;
};

class TDNoticeListViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
  public:
    static constexpr double kRowHeight = 55;

    explicit TDNoticeListViewController(NoticeContext context = {});
    ~TDNoticeListViewController() override;
    // Shows the notice of `id` read (it was read on another screen).
    void markRead(const std::string& id);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void loadNoticeData();
    void backFirstPageAction();
    // The bulletin list, presented from the bar's "公告", and the older
    // notice list, from its "往期"; null: no button.
    std::function<std::shared_ptr<ui::ViewController>()> makeBulletinList;
    std::function<std::shared_ptr<ui::ViewController>()> makeOlderNoticeList;

    ui::TableView* noticeTableView() const { return noticeTableView_.get(); }
    PullRefreshView* refreshView() const { return refreshView_.get(); }
    const foundation::Json& noticeArray() const { return noticeArray_; }
    bool isLoading() const { return isLoading_; }

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& list) override;
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point velocity,
                                   ui::Point* target) override;

  private:
    void openBulletins();
    void openOlderNotices();
    void presentInItsNavigation(std::shared_ptr<ui::ViewController> screen);

    NoticeContext context_;
    std::shared_ptr<ui::TableView> noticeTableView_;
    std::shared_ptr<PullRefreshView> refreshView_;
    foundation::Json noticeArray_ = foundation::Json::array();
    bool isLoading_ = false;
};

}  // namespace notices
