#pragma once
// A list of the question square, as cards: the latest trends or the hottest
// discussions (one page each of the square page), or the search page that
// the module's search button pushes, with its search bar in the navigation
// bar. Pulled down it starts again from page 1; scrolled to its end it loads
// the next page. A tap opens the question's detail, after the paid reading of
// a featured question not read yet.

#include <memory>
#include <string>

#include "community/CommunityContext.h"
#include "community/square/SquareReading.h"
#include "community/square/TDSquareModel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/AutoLoadMoreFooter.h"

class PullRefreshView;

namespace community {

class HRSearchView;
class PaidReadingPanel;

class TDSquareListViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public SquareReadingHost {
  public:
    static constexpr double kSectionGap = 20;

    // A list page: type 0 latest trends, any other the hottest discussions.
    static std::shared_ptr<TDSquareListViewController> initWithType(unsigned type,
                                                                    CommunityContext context = {});
    // The search page.
    static std::shared_ptr<TDSquareListViewController> makeSearchPage(CommunityContext context = {});
    TDSquareListViewController(CommunityContext context, bool isTypeList, unsigned type);
    ~TDSquareListViewController() override;

    bool isTypeList() const { return isTypeList_; }
    unsigned squareType() const { return squareType_; }
    TDSquareModel& squareMd();
    SquareReading& reading();
    const std::string& searchStr() const { return searchStr_; }
    ui::TableView* tableView() const { return table_.get(); }
    HRSearchView* searchView() const { return searchView_.get(); }
    PaidReadingPanel* panel() const { return panel_.get(); }
    PullRefreshView* refreshView() const { return refreshView_.get(); }
    AutoLoadMoreFooter& footer() { return footer_; }

    void refreshList();
    void loadMore();
    void searchKeyWords(const std::string& text);
    void loadSearchDataWithKeyWord(const std::string& text);
    void backBeforePageAction();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Table: one card per section.
    int numberOfSections(ui::TableView& table) override;
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForHeader(ui::TableView& table, int section) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& list) override;
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point velocity,
                                   ui::Point* target) override;

    // SquareReadingHost
    void showPaidPanel(const std::string& cost) override;
    void removePaidPanel() override;
    void waitingStart() override;
    void waitingEnd() override;
    void alert(const std::string& message) override;
    void toast(const std::string& text) override;
    void openDetail(const std::string& questionId) override;

  private:
    std::shared_ptr<TDSquareListViewController> self();
    void load(bool more);
    void loaded(bool more, const foundation::Status& error);

    CommunityContext context_;
    bool isTypeList_;
    unsigned squareType_;
    std::shared_ptr<TDSquareModel> model_;
    std::shared_ptr<SquareReading> reading_;
    std::string searchStr_;
    bool loading_ = false;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<HRSearchView> searchView_;
    std::shared_ptr<PaidReadingPanel> panel_;
    std::shared_ptr<PullRefreshView> refreshView_;
    AutoLoadMoreFooter footer_;
};

}  // namespace community
