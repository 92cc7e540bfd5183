/*
 * Gathers what the red-packet feature draws: a cell for a listed packet, a cell for the personal
 * page's entry row, and the screen that lists and opens packets. The screen is its own table's
 * data source and delegate, so scrolling, row requests and taps all arrive as calls on it. Page
 * replies and claims end up in the RedPacketsModel it holds by value, and the labels and rows are
 * refreshed after them. The views are shared pointers owned here, while the accessors lend plain
 * pointers that must not outlive their cell or screen.
 */
#pragma once
// The user's red packets: the totals above the paged list, and a packet
// opened in an overlay; opening one not taken yet claims it on the server.
// Also the personal page's red-packet row with its unread badge.

#include <memory>
#include <string>

#include "account/AccountContext.h"
#include "account/RedPacketsModel.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "ui/controls/PullRefreshView.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/KRAlbumFootView.h"

namespace account {

// One packet of the list: date, type, amount and state.
class MineRedPacketsInfoTableViewCell : public ui::TableViewCell {
  public:
    MineRedPacketsInfoTableViewCell();
    void setPacketsCellInfo(const foundation::Json& packet);

    ui::Label* dateLabel() const { return dateLabel_.get(); }
    ui::Label* moneyLabel() const { return moneyLabel_.get(); }
    ui::Label* stateLabel() const { return stateLabel_.get(); }
    ui::Label* typeLabel() const { return typeLabel_.get(); }

  private:
    std::shared_ptr<ui::Label> dateLabel_, moneyLabel_, stateLabel_, typeLabel_;
};

// The personal page's row: icon, caption and the unread badge.
class MineRedPacketsTableViewCell : public ui::TableViewCell {
  public:
    MineRedPacketsTableViewCell();
    // {"num": unread count as decimal text}
    void setRedPacketsCellInfo(const foundation::Json& info);
    // Hides the badge at 0; otherwise the number of digits picks picture and width. The tests pin
    // 9 to "IM-Badge.png" at width 20, 10 and 99 to "IM-Badge2.png" at 23, and 100 or 150 to the
    // text "99+" on "IM-Badge3.png" at 26.
    void showBadge(int count);

    ui::View* packetsNumView() const { return packetsNumView_.get(); }
    ui::ImageView* packetsNumImageView() const { return packetsNumImageView_.get(); }
    ui::Label* packetsNumLabel() const { return packetsNumLabel_.get(); }
    const std::string& badgeImageName() const { return badgeImageName_; }

  private:
    std::shared_ptr<ui::View> packetsNumView_;
    std::shared_ptr<ui::ImageView> packetsNumImageView_;
    std::shared_ptr<ui::Label> packetsNumLabel_;
    // A fresh cell given a count of 0 still reports this name, though its badge is hidden.
    std::string badgeImageName_ = "IM-Badge.png";
};

class MineRedPacketsViewController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
  public:
    using Mode = RedPacketsModel::Mode;

    explicit MineRedPacketsViewController(AccountContext context = {});
    ~MineRedPacketsViewController() override;

    const RedPacketsModel& model() const { return model_; }
    ui::TableView* packetsTableView() const { return packetsTableView_.get(); }
    // The totals are one sentence spread over three labels. A reply of 1 packet, 2.00 received and
    // 3.40 paid out reads "收到1个红包，共", "2.00元" and "已发放3.40元".
    ui::Label* numLabel() const { return numLabel_.get(); }
    ui::Label* totalMoneyLabel() const { return totalMoneyLabel_.get(); }
    ui::Label* distributeLabel() const { return distributeLabel_.get(); }
    ui::View* packetDetailView() const { return packetDetailView_.get(); }
    ui::Button* closeDetailBtn() const { return closeDetailBtn_.get(); }
    ui::ImageView* packetDetailImageView() const { return packetDetailImageView_.get(); }
    ui::Label* detailQueTitleLabel() const { return detailQueTitleLabel_.get(); }
    ui::Label* detailMoneyLabel() const { return detailMoneyLabel_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    // A refresh asks for page 1 again. When it fails, the rows and totals already shown stay as
    // they were.
    void getPacketsDataFromWeb(Mode mode);
    void refreshNumLabelValue();
    void refreshMoneyLabelValue();
    void refreshHaveDistributeLabelValue();
    void clickedClosedBtnAction();

    int numberOfRows(ui::TableView& table, int section) override;
    // Serving the last row also asks for the next page, provided the last page came full. With 20
    // rows, row 19 requests page 2; if that brings one packet, row 20 requests nothing.
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    // A packet whose IS_GETED is "0" opens and sends a claim; one marked "1" just opens.
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    // The list's pull-to-refresh; pulls during a load start nothing.
    void scrollViewDidScroll(ui::ScrollView& list) override;
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point velocity,
                                   ui::Point* target) override;
    PullRefreshView* refreshView() const { return refreshView_.get(); }

  private:
    std::shared_ptr<MineRedPacketsViewController> self();
    // The claim carries the packet's QUESTION_ID and TYPE, for instance "P0" and "1".
    void openRedPackets(const RedPacketsModel::Key& key);
    void endLoading(Mode mode);
    KRAlbumFootView& albumFootView();

    AccountContext context_;
    RedPacketsModel model_;
    std::shared_ptr<ui::TableView> packetsTableView_;
    std::shared_ptr<ui::Label> numLabel_, totalMoneyLabel_, distributeLabel_;
    std::shared_ptr<ui::View> packetDetailView_, detailContentView_;
    std::shared_ptr<ui::ImageView> packetDetailImageView_;
    std::shared_ptr<ui::Button> closeDetailBtn_;
    std::shared_ptr<ui::Label> detailQueTitleLabel_, detailMoneyLabel_;
    std::shared_ptr<KRAlbumFootView> albumFootView_;
    std::shared_ptr<PullRefreshView> refreshView_;
    std::shared_ptr<foundation::Timer> bounceTimer_, revealTimer_;
};

}  // namespace account
