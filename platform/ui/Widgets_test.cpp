// Switches, page controls, progress and activity indicators, pickers, date
// pickers, the search bar and the page view controller.

#include <gtest/gtest.h>

#include "platform/foundation/Calendar.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/PageViewController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

using testing::UiTestEnvironment;

TEST(WidgetsTest, SwitchFlipsOnTapsOnly) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto s = std::make_shared<Switch>(Point{10, 10});
    window->addSubview(s);
    int changes = 0;
    s->addAction(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
    testing::tap(*s);
    EXPECT_TRUE(s->isOn());
    EXPECT_EQ(changes, 1);
    s->setOn(false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(s->frame().size, (Size{51, 31}));
}

TEST(WidgetsTest, PageControlStepsAndClamps) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto pc = std::make_shared<PageControl>(Rect{0, 500, 320, 37});
    window->addSubview(pc);
    pc->setNumberOfPages(3);
    int changes = 0;
    pc->addAction(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
    testing::tap(*pc, {300, 18});
    EXPECT_EQ(pc->currentPage(), 1);
    testing::tap(*pc, {10, 18});
    testing::tap(*pc, {10, 18});  // already at the first page
    EXPECT_EQ(pc->currentPage(), 0);
    EXPECT_EQ(changes, 2);
    pc->setCurrentPage(9);
    EXPECT_EQ(pc->currentPage(), 2);
    EXPECT_EQ(PageControl::sizeForNumberOfPages(3).width, 3 * 7 + 2 * 9);
    pc->setHidesForSinglePage(true);
    pc->setNumberOfPages(1);
    EXPECT_TRUE(pc->isHidden());
}

TEST(WidgetsTest, ProgressClampsAndTheIndicatorTurnsOnTheClock) {
    UiTestEnvironment env;
    ProgressView p;
    p.setProgress(1.5);
    EXPECT_EQ(p.progress(), 1);
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(spinner->currentSpoke(), 0);
    env.advance(0.5);
    EXPECT_EQ(spinner->currentSpoke(), 6);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
}

// Years 1...9999 and a month wheel of twelve months two hundred times, as
// the year-and-month picker builds them.
class YearMonth : public PickerViewDataSource, public PickerViewDelegate {
  public:
    std::vector<std::pair<int, int>> picked;
    int numberOfComponents(PickerView&) override { return 3; }
    int numberOfRows(PickerView&, int c) override { return c == 0 ? 9999 : c == 1 ? 0 : 2400; }
    std::string titleForRow(PickerView&, int row, int c) override {
        if (c == 0)
            return std::to_string(row + 1) + "年";
        if (c == 2)
            return std::to_string(row % 12 + 1) + "月";
        return {};
    }
    double rowHeightForComponent(PickerView&, int) override { return 40; }
    double widthForComponent(PickerView& p, int c) override {
        double q = p.bounds().width() / 4;
        return c == 0 ? 2 * q : c == 1 ? q / 2 : q;
    }
    void didSelectRow(PickerView&, int row, int c) override { picked.push_back({row, c}); }
};

TEST(WidgetsTest, PickerWheelsSettleOnRows) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto picker = std::make_shared<PickerView>(Rect{0, 300, 320, 216});
    YearMonth model;
    picker->setDataSource(&model);
    picker->setDelegate(&model);
    window->addSubview(picker);
    window->layoutIfNeeded();
    EXPECT_EQ(picker->numberOfComponents(), 3);
    EXPECT_EQ(picker->numberOfRows(0), 9999);
    EXPECT_EQ(picker->selectedRow(1), -1);
    EXPECT_EQ(picker->wheel(0)->frame().width(), 160);
    EXPECT_EQ(picker->wheel(2)->frame().x(), (320 - 160 - 40 - 80) / 2.0 + 200);

    picker->selectRow(2015, 0, false);
    picker->selectRow(1202, 2, true);
    env.advance(0.5);
    EXPECT_EQ(picker->selectedRow(0), 2015);
    EXPECT_EQ(picker->selectedRow(2), 1202);
    EXPECT_TRUE(model.picked.empty());  // chosen in code: not reported

    // A slow drag of three rows up settles three rows on.
    ScrollView* wheel = picker->wheel(2);
    // Points of a scroll view are in its content: start from what shows.
    // The finger rests before it lifts, so nothing is thrown.
    double top = wheel->contentOffset().y;
    testing::drag(*wheel, {40, top + 150}, {40, top + 30}, 10, 2.0, false);
    testing::wait(0.2);
    testing::touchUp(*wheel, {40, wheel->contentOffset().y + 30});
    env.advance(ScrollView::kDecelerationMaxDuration + 0.1);
    ASSERT_FALSE(model.picked.empty());
    EXPECT_EQ(model.picked.back(), (std::pair<int, int>{1205, 2}));
    EXPECT_EQ(picker->selectedRow(2), 1205);
}

TEST(WidgetsTest, DatePickerKeepsDaysInTheirMonthAndWithinBounds) {
    UiTestEnvironment env;
    foundation::Calendar cal(foundation::TimeZone::named("Asia/Shanghai").value());
    auto picker = std::make_shared<DatePicker>();
    picker->setCalendar(cal);
    picker->setMode(DatePicker::Mode::Date);
    picker->setDate(cal.date({2016, 1, 31, 9, 0}).value());
    PickerView* wheels = picker->pickerView();
    EXPECT_EQ(wheels->numberOfComponents(), 3);
    EXPECT_EQ(wheels->selectedRow(0), 2016 - 1970);
    EXPECT_EQ(wheels->numberOfRows(2), 31);
    int changes = 0;
    picker->addAction(ControlEvent::ValueChanged, [&](Control&) { ++changes; });

    // The user turns the month to February: the 31st becomes the 29th.
    wheels->selectRow(1, 1, false);
    wheels->delegate()->didSelectRow(*wheels, 1, 1);
    foundation::DateComponents c = cal.components(picker->date());
    EXPECT_EQ(c.month, 2);
    EXPECT_EQ(c.day, 29);
    EXPECT_EQ(wheels->numberOfRows(2), 29);
    EXPECT_EQ(changes, 1);

    picker->setMaximumDate(cal.date({2016, 2, 10}).value());
    EXPECT_EQ(cal.components(picker->date()).day, 10);
    EXPECT_EQ(wheels->delegate()->titleForRow(*wheels, 0, 0), "1970年");
}

class Searcher : public SearchBarDelegate {
  public:
    std::vector<std::string> texts;
    int searches = 0;
    int cancels = 0;
    void textDidChange(SearchBar&, const std::string& t) override { texts.push_back(t); }
    void searchButtonClicked(SearchBar&) override { ++searches; }
    void cancelButtonClicked(SearchBar&) override { ++cancels; }
};

TEST(WidgetsTest, SearchBarReportsTextSearchAndCancel) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto bar = std::make_shared<SearchBar>();
    Searcher s;
    bar->setDelegate(&s);
    window->addSubview(bar);
    bar->setShowsCancelButton(true);
    window->layoutIfNeeded();
    EXPECT_LT(bar->textField()->frame().maxX(), bar->cancelButton()->frame().x());
    testing::tap(*bar->textField());
    EXPECT_TRUE(bar->isEditing());
    Keyboard::shared().insertText("张");
    Keyboard::shared().pressReturn();
    testing::tap(*bar->cancelButton());
    EXPECT_EQ(s.texts, std::vector<std::string>{"张"});
    EXPECT_EQ(s.searches, 1);
    EXPECT_EQ(s.cancels, 1);
}

class Pages : public PageViewControllerDataSource, public PageViewControllerDelegate {
  public:
    std::vector<std::shared_ptr<ViewController>> pages;
    bool wrap = false;
    std::vector<std::string> log;
    int indexOf(const ViewController& c) const {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (pages[i].get() == &c)
                return static_cast<int>(i);
        }
        return -1;
    }
    std::shared_ptr<ViewController> viewControllerBefore(PageViewController&,
                                                         ViewController& c) override {
        int i = indexOf(c);
        if (i > 0)
            return pages[static_cast<std::size_t>(i - 1)];
        return wrap ? pages.back() : nullptr;
    }
    std::shared_ptr<ViewController> viewControllerAfter(PageViewController&,
                                                        ViewController& c) override {
        int i = indexOf(c);
        if (i + 1 < static_cast<int>(pages.size()))
            return pages[static_cast<std::size_t>(i + 1)];
        return wrap ? pages.front() : nullptr;
    }
    void didFinishAnimating(PageViewController&, bool, ViewController& previous,
                            bool completed) override {
        log.push_back(std::to_string(indexOf(previous)) + (completed ? " done" : " back"));
    }
};

TEST(WidgetsTest, PagesTurnBySwipeAndInCode) {
    UiTestEnvironment env;
    Pages model;
    for (int i = 0; i < 3; ++i)
        model.pages.push_back(std::make_shared<ViewController>());
    auto pages = std::make_shared<PageViewController>();
    pages->setDataSource(&model);
    pages->setDelegate(&model);
    pages->setViewControllers({model.pages[0]}, PageViewController::Direction::Forward, false);
    auto window = env.showWindow(pages);
    EXPECT_TRUE(model.pages[0]->isVisible());

    testing::drag(*pages->view(), {300, 200}, {100, 200}, 10, 0.5);
    env.advance(PageViewController::kAnimationDuration);
    EXPECT_EQ(pages->viewControllers().front(), model.pages[1]);
    EXPECT_EQ(model.log, std::vector<std::string>{"0 done"});
    EXPECT_TRUE(model.pages[1]->isVisible());
    EXPECT_FALSE(model.pages[0]->isVisible());

    // Nothing before the first page without wrapping: the drag springs back.
    pages->setViewControllers({model.pages[0]}, PageViewController::Direction::Reverse, true);
    env.advance(PageViewController::kAnimationDuration);
    testing::drag(*pages->view(), {20, 200}, {300, 200}, 10, 0.5);
    env.advance(PageViewController::kAnimationDuration);
    EXPECT_EQ(pages->viewControllers().front(), model.pages[0]);
    EXPECT_EQ(model.pages[0]->view()->frame().x(), 0);
    model.wrap = true;
    testing::drag(*pages->view(), {20, 200}, {300, 200}, 10, 0.5);
    env.advance(PageViewController::kAnimationDuration);
    EXPECT_EQ(pages->viewControllers().front(), model.pages[2]);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

class Results : public TableViewDataSource, public SearchDisplayDelegate {
  public:
    std::vector<std::string> rows;
    std::vector<std::string> log;
    int numberOfRows(TableView&, int) override { return static_cast<int>(rows.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath& p) override {
        auto c = std::make_shared<TableViewCell>();
        c->textLabel()->setText(rows[static_cast<std::size_t>(p.row)]);
        return c;
    }
    void willBeginSearch(SearchDisplayController&) override { log.push_back("willBegin"); }
    void didEndSearch(SearchDisplayController&) override { log.push_back("didEnd"); }
    bool shouldReloadTableForSearchString(SearchDisplayController&, const std::string& t) override {
        rows = {t + "1", t + "2"};
        return true;
    }
};

TEST(WidgetsTest, SearchDisplayShowsResultsWhileThereIsText) {
    UiTestEnvironment env;
    auto screen = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(screen);
    auto window = env.showWindow(nav);
    auto bar = std::make_shared<SearchBar>(Rect{0, 64, 320, 44});
    screen->view()->addSubview(bar);
    Searcher own;  // the bar's delegate before the search took over
    bar->setDelegate(&own);
    SearchDisplayController search(bar, screen.get());
    Results results;
    search.setDelegate(&results);
    search.setSearchResultsDataSource(&results);

    testing::tap(*bar->textField());
    EXPECT_TRUE(search.isActive());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(bar->showsCancelButton());
    EXPECT_FALSE(search.isShowingResults());
    Keyboard::shared().insertText("li");
    ASSERT_TRUE(search.isShowingResults());
    EXPECT_EQ(search.searchResultsTableView()->numberOfRows(0), 2);
    EXPECT_EQ(search.searchResultsTableView()->frame().y(), 108);
    EXPECT_EQ(own.texts, std::vector<std::string>{"li"});  // still told
    Keyboard::shared().deleteBackward();
    Keyboard::shared().deleteBackward();
    EXPECT_FALSE(search.isShowingResults());

    testing::tap(*bar->cancelButton());
    EXPECT_FALSE(search.isActive());
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(own.cancels, 1);
    EXPECT_EQ(results.log, (std::vector<std::string>{"willBegin", "didEnd"}));
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

}  // namespace
}  // namespace ui
