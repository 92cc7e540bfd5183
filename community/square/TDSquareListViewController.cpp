/*
 * Shows square items as a table with one section per item, and serves as list page or search page,
 * told apart by isTypeList_. A fetch, whether from a pull, the footer or a search, runs through
 * load and ends in loaded, with loading_ letting one run at a time. The model holds the rows, and
 * the table callbacks read them from there by section number. A tapped row goes to SquareReading,
 * which has this screen as its host for the panel, the messages and the detail page.
 */
#include "community/square/TDSquareListViewController.h"

#include "community/CommunityPictures.h"
#include "community/CommunityViews.h"
#include "community/square/HRSearchView.h"
#include "community/square/PaidReadingPanel.h"
#include "community/square/TDSquareMessListCell.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/PullRefreshView.h"

namespace community {

using foundation::Json;

std::shared_ptr<TDSquareListViewController> TDSquareListViewController::initWithType(
    unsigned type, CommunityContext context) {
    return std::make_shared<TDSquareListViewController>(std::move(context), true, type);
}

std::shared_ptr<TDSquareListViewController> TDSquareListViewController::makeSearchPage(
    CommunityContext context) {
    return std::make_shared<TDSquareListViewController>(std::move(context), false, 0);
}

// No shared_ptr owns the object yet, so self() cannot be used here and the footer gets a plain
// this. As a member, the footer ends together with the screen.
TDSquareListViewController::TDSquareListViewController(CommunityContext context, bool isTypeList,
                                                       unsigned type)
    : context_(context.resolved()), isTypeList_(isTypeList), squareType_(type),
      footer_([this] { loadMore(); }) {}

TDSquareListViewController::~TDSquareListViewController() = default;

std::shared_ptr<TDSquareListViewController> TDSquareListViewController::self() {
    return std::static_pointer_cast<TDSquareListViewController>(shared_from_this());
}

// Made at first use, so the table callbacks may ask for rows before a load has started.
TDSquareModel& TDSquareListViewController::squareMd() {
    if (!model_)
        model_ = std::make_shared<TDSquareModel>(context_.server, context_.mobile());
    return *model_;
}

SquareReading& TDSquareListViewController::reading() {
    if (!reading_) {
        // SquareReading is handed model_ itself, so the model has to exist by now; without this
        // call it would get a null pointer.
        squareMd();
        reading_ = std::make_shared<SquareReading>(
            model_, context_.server, *context_.defaults,
            std::static_pointer_cast<SquareReadingHost>(self()));
    }
    return *reading_;
}

void TDSquareListViewController::loadView() {
    setView(makeScreenRoot());
}

void TDSquareListViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    const ui::Rect bounds = view()->bounds();
    table_ = makeListTable({10, 0, bounds.width() - 20, bounds.height()}, this, this);
    view()->addSubview(table_);
    footer_.attachTo(*table_);
    refreshView_ = std::make_shared<PullRefreshView>();
    refreshView_->bodyColor = ui::Color::lightGray();
    refreshView_->skinColor = ui::Color::white();
    refreshView_->lineWidth = 1;
    refreshView_->shadowColor = ui::Color::black();
    refreshView_->attachTo(*table_);
    // The pull, search and back actions are kept by parts of this screen, so they hold it weakly;
    // a strong pointer would make a cycle.
    std::weak_ptr<TDSquareListViewController> weak = self();
    refreshView_->onPull = [weak] {
        if (auto screen = weak.lock())
            screen->load(false);
    };
    // A list page loads at once; the search page goes on to build its bar and waits for a word.
    if (isTypeList_) {
        refreshList();
        return;
    }
    // The search page: its bar in the navigation bar and a back button.
    const double width = ui::Screen::main().bounds().size.width;
    // Leaves 60 points free at the left, on the back button's side: on a screen 375 wide the bar
    // is 315 wide.
    searchView_ = HRSearchView::creatViewWithFrame({60, 0, width - 60, 40});
    searchView_->setHRGetTitle([weak](const std::string& text) {
        if (auto screen = weak.lock())
            screen->searchKeyWords(text);
    });
    navigationItem().setTitleView(searchView_);
    navstyle::setLeftBarButtonItem(navigationItem(), "RPW_back.png", "RPW_back_press.png",
                                   [weak] {
                                       if (auto screen = weak.lock())
                                           screen->backBeforePageAction();
                                   },
                                   20, 20);
    table_->setHidden(true);  // until the first search has answered
}

void TDSquareListViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Done at each appearance, so also on coming back from a detail page. It makes the model and
    // the reading if nothing has asked for them yet.
    reading().markPaidRows();
}

void TDSquareListViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (searchView_)
        searchView_->HRSearch()->resignFirstResponder();
}

void TDSquareListViewController::refreshList() { load(false); }

void TDSquareListViewController::loadMore() {
    // A search table still hidden has had no answer yet, so there is no first page to go on from.
    if (!isTypeList_ && table_->isHidden())
        return;
    load(true);
}

void TDSquareListViewController::load(bool more) {
    // Dropped, not queued: two loads at once would both work on the model's one set of rows.
    if (loading_)
        return;
    loading_ = true;
    if (more)
        footer_.beginLoading();
    const auto list = !isTypeList_          ? TDSquareModel::List::kSearch
                      : squareType_ == 0    ? TDSquareModel::List::kLatest
                                            : TDSquareModel::List::kHottest;
    std::weak_ptr<TDSquareListViewController> weak = self();
    squareMd().load(list, more, searchStr_, [weak, more](const foundation::Status& error) {
        if (auto screen = weak.lock())
            screen->loaded(more, error);
    });
}

void TDSquareListViewController::loaded(bool more, const foundation::Status& error) {
    loading_ = false;
    if (refreshView_)
        refreshView_->endRefreshing();
    // Ten rows make a full page: there may be more. A "more" that failed
    // stays to be asked again (for the page after it, as the model counts).
    const std::size_t rows = model_->squareMessArr().size();
    // With pages of ten, 20 rows keep the footer going, 23 mean that the last page was short, and
    // 0 end it. A first page that failed ends it too.
    footer_.endLoading((more && !error.isOk()) ||
                       (error.isOk() && rows > 0 && rows % TDSquareModel::kPageSize == 0));
    if (!isTypeList_ && !more) {
        // The search table appears with its first answer, good or bad; a failure and an empty
        // result show the same message.
        table_->setHidden(false);
        table_->reloadData();
        if (!error.isOk() || rows == 0)
            context_.toast(foundation::localizedString("暂无搜索内容"));
        return;
    }
    // A failure here leaves the drawn cards as they are and shows no message.
    if (error.isOk())
        table_->reloadData();
}

void TDSquareListViewController::searchKeyWords(const std::string& text) {
    if (text.empty()) {
        context_.alert(foundation::localizedString("输入内容为空"));
        return;
    }
    loadSearchDataWithKeyWord(text);
}

void TDSquareListViewController::loadSearchDataWithKeyWord(const std::string& text) {
    searchStr_ = text;
    load(false);
}

void TDSquareListViewController::backBeforePageAction() {
    if (searchView_)
        searchView_->HRSearch()->resignFirstResponder();
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

int TDSquareListViewController::numberOfSections(ui::TableView&) {
    return static_cast<int>(squareMd().squareMessArr().size());
}

int TDSquareListViewController::numberOfRows(ui::TableView&, int) { return 1; }

std::shared_ptr<ui::TableViewCell> TDSquareListViewController::cellForRow(ui::TableView& table,
                                                                          const ui::IndexPath& path) {
    auto reused = table.dequeueReusableCell(TDSquareMessListCell::kIdentifier);
    // With nothing to reuse the cast gives null as well, and a new cell is made.
    auto cell = std::dynamic_pointer_cast<TDSquareMessListCell>(reused);
    if (!cell)
        cell = std::make_shared<TDSquareMessListCell>(context_.voices, context_.clipViews);
    std::weak_ptr<TDSquareListViewController> weak = self();
    TDSquareMessListCell::Taps taps;
    taps.showPhotos = [weak](const std::vector<std::string>& pictures, int index) {
        if (auto screen = weak.lock())
            showPictures(*screen, pictures, index);
    };
    taps.playVideo = [weak](const std::string& address) {
        if (auto screen = weak.lock())
            playVideo(*screen, address);
    };
    taps.showScanCode = [weak](const std::string& code) {
        if (auto screen = weak.lock())
            showScanCode(*screen, code);
    };
    taps.videoStill = context_.videoStill;
    // Has to come before the drawing below, which already uses the taps to ask for video stills.
    cell->setTaps(std::move(taps));
    const auto& rows = squareMd().squareMessArr();
    const auto section = static_cast<std::size_t>(path.section);
    // A section past the rows draws an empty card, and heightForRow gives it a height of 0.
    cell->cellDrawRectByMessageInfo(section < rows.size() ? rows[section] : Json::object());
    return cell;
}

double TDSquareListViewController::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    const auto& rows = squareMd().squareMessArr();
    const auto section = static_cast<std::size_t>(path.section);
    // Takes the screen's width, not the table's: the cell measures itself from the same number,
    // and the two heights must agree.
    return section < rows.size()
               ? TDSquareMessListCell::heightForItem(rows[section],
                                                     ui::Screen::main().bounds().size.width)
               : 0;
}

// With one card per section, the header height is the gap between cards.
double TDSquareListViewController::heightForHeader(ui::TableView&, int) { return kSectionGap; }

void TDSquareListViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    reading().selectRow(static_cast<std::size_t>(path.section));
}

void TDSquareListViewController::scrollViewDidScroll(ui::ScrollView& list) {
    // While a load runs the pull view is told nothing, so a pull cannot start another one; the
    // footer is told in any case.
    if (refreshView_ && !loading_)
        refreshView_->scrollViewDidScroll(list);
    footer_.scrollViewDidScroll(list);
}

void TDSquareListViewController::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point,
                                                           ui::Point* target) {
    if (refreshView_ && !loading_)
        refreshView_->scrollViewWillEndDragging(list, target);
}

void TDSquareListViewController::showPaidPanel(const std::string& cost) {
    // An earlier panel goes first, so at most one is up.
    removePaidPanel();
    // In a window the panel is sized to the whole window, bars included; without one it covers
    // just this view.
    ui::View* host = view()->window() ? static_cast<ui::View*>(view()->window()) : view();
    std::weak_ptr<TDSquareListViewController> weak = self();
    panel_ = PaidReadingPanel::make(
        host->bounds(), cost,
        [weak] {
            if (auto screen = weak.lock())
                screen->reading().clickCancel();
        },
        [weak] {
            if (auto screen = weak.lock())
                screen->reading().clickBeSure();
        });
    host->addSubview(panel_);
}

void TDSquareListViewController::removePaidPanel() {
    if (panel_)
        panel_->removeFromSuperview();
    panel_.reset();
}

// These four need nothing from the screen and go straight on to the context.
void TDSquareListViewController::waitingStart() { context_.waitingStart(); }
void TDSquareListViewController::waitingEnd() { context_.waitingEnd(); }
void TDSquareListViewController::alert(const std::string& message) { context_.alert(message); }
void TDSquareListViewController::toast(const std::string& text) { context_.toast(text); }

void TDSquareListViewController::openDetail(const std::string& questionId) {
    // Without a factory in the context a tap opens nothing.
    if (!context_.makeSquareDetail)
        return;
    auto detail = context_.makeSquareDetail(context_, questionId);
    // The list pages sit inside the square page; the module's navigation pushes.
    ui::NavigationController* nav = navigationController();
    if (!nav && parentViewController())
        nav = parentViewController()->navigationController();
    if (detail && nav)
        nav->pushViewController(detail, true);
}

void TDSquareListViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (table_)
        keepClearOfTabBar(*this, *table_);
}

void TDSquareListViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Repeated here because coming back to the screen need not bring a new layout pass.
    if (table_)
        keepClearOfTabBar(*this, *table_);
}

}  // namespace community
