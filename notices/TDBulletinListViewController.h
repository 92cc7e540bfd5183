#pragma once
// The bulletin list: the organisation's bulletins, newest first, those
// published since the user last read the list marked new; loading it saves
// the newest date as the read time, "清除" empties it (the server keeps the
// clean time). Each row's attachment strip opens files through the open-in
// port.

#include <memory>
#include <string>

#include "notices/NoticeContext.h"
#include "notices/TDAttachmentsView.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

namespace notices {

class TDBulletinViewCell : public ui::TableViewCell {
  public:
    TDBulletinViewCell();

    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::Label* timeLabel() const { return timeLabel_.get(); }
    ui::View* timeBack() const { return timeBack_.get(); }
    ui::ImageView* img() const { return img_.get(); }
    ui::Label* contentLabel() const { return contentLabel_.get(); }
    ui::View* contentline() const { return contentline_.get(); }
    ui::View* atachMentView() const { return atachMentView_.get(); }

  private:
    std::shared_ptr<ui::Label> nameLabel_, timeLabel_, contentLabel_;
    std::shared_ptr<ui::View> timeBack_, contentline_, atachMentView_;
    std::shared_ptr<ui::ImageView> img_;
};

class TDBulletinListViewController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public TDNoitceAttachmentsDelegate {
  public:
    explicit TDBulletinListViewController(NoticeContext context = {});

    void loadView() override;
    void viewDidLoad() override;

    void loadBulletinListData();
    void saveReadTime(const std::string& readTime, const std::string& cleanTime);
    void clearNotice();
    void backAction();
    void openInOtherApp(const std::string& path) override;
    // Shows a picture file in the full-screen browser; false for any other
    // file, or a picture that does not decode.
    bool showPicture(const std::string& path);

    ui::TableView* bulletinTableView() const { return bulletinTableView_.get(); }
    const foundation::Json& bulletinList() const { return bulletinList_; }
    const std::string& lastReadTime() const { return lastReadTime_; }
    const std::string& cleanTime() const { return cleanTime_; }
    // The strip of a row on screen, or null.
    TDAttachmentsView* attachmentsOfRow(int row);

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    NoticeContext context_;
    std::shared_ptr<ui::TableView> bulletinTableView_;
    foundation::Json bulletinList_ = foundation::Json::array();
    std::string lastReadTime_;
    std::string cleanTime_;
};

}  // namespace notices
