#pragma once
// The older notice list ("通知公告"): each announcement's date and text, its
// pictures when it has any, newest first. Shown modally as the root of its
// own navigation controller (the notice list's "往期" opens it); back
// dismisses it. A row hands its notice over to the second notice detail,
// pushed.

#include <memory>

#include "notices/NoticeContext.h"
#include "platform/foundation/Json.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace notices {

class NoticeViewController : public ui::ViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
  public:
    explicit NoticeViewController(NoticeContext context = {});

    void loadView() override;
    void viewDidLoad() override;

    void initView();
    void initData();
    // Asks for the announcements (indexes 0 to 1); a failure changes nothing.
    void requestNewNotice();
    void backFirstPageAction();

    ui::TableView* noticeListtable() const { return noticeListtable_.get(); }
    const foundation::Json& noticeArray() const { return noticeArray_; }

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    NoticeContext context_;
    std::shared_ptr<ui::TableView> noticeListtable_;
    foundation::Json noticeArray_ = foundation::Json::array();
};

}  // namespace notices
