#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

using testing::UiTestEnvironment;

// Sections of row titles; heights by row (44 unless set).
class Model : public TableViewDataSource, public TableViewDelegate {
  public:
    std::vector<std::vector<std::string>> data;
    std::map<IndexPath, double> heights;
    int made = 0;
    std::vector<IndexPath> selected;
    std::vector<IndexPath> committed;
    bool editable = true;

    int numberOfSections(TableView&) override { return static_cast<int>(data.size()); }
    int numberOfRows(TableView&, int s) override {
        return static_cast<int>(data[static_cast<std::size_t>(s)].size());
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, const IndexPath& p) override {
        auto cell = t.dequeueReusableCell("row");
        if (!cell) {
            ++made;
            cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "row");
        }
        cell->textLabel()->setText(
            data[static_cast<std::size_t>(p.section)][static_cast<std::size_t>(p.row)]);
        return cell;
    }
    double heightForRow(TableView&, const IndexPath& p) override {
        auto it = heights.find(p);
        return it == heights.end() ? kDefaultHeight : it->second;
    }
    void didSelectRow(TableView&, const IndexPath& p) override { selected.push_back(p); }
    bool canEditRow(TableView&, const IndexPath&) override { return editable; }
    void commitEditingStyle(TableView& t, EditingStyle, const IndexPath& p) override {
        committed.push_back(p);
        auto& rows = data[static_cast<std::size_t>(p.section)];
        rows.erase(rows.begin() + p.row);
        t.deleteRows({p});
    }

    static std::vector<std::string> rows(int n, const std::string& prefix = "r") {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(prefix + std::to_string(i));
        return out;
    }
};

struct Fixture {
    UiTestEnvironment env;
    std::shared_ptr<Window> window = env.showWindow();
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect{0, 0, 320, 440});
    Model model;
    Fixture() {
        table->setDataSource(&model);
        table->setDelegate(&model);
        window->addSubview(table);
    }
    std::string text(const IndexPath& p) {
        TableViewCell* c = table->cellForRow(p);
        return c ? c->textLabel()->text() : "<none>";
    }
};

TEST(TableViewTest, OnlyVisibleRowsHaveCellsAndScrollingReusesThem) {
    Fixture f;
    f.model.data = {Model::rows(100)};
    f.table->reloadData();
    EXPECT_EQ(f.table->contentSize().height, 4400);
    EXPECT_EQ(f.table->indexPathsForVisibleRows().size(), 10u);
    EXPECT_EQ(f.model.made, 10);
    f.table->setContentOffset({0, 2200});
    auto rows = f.table->indexPathsForVisibleRows();
    EXPECT_EQ(rows.front(), (IndexPath{0, 50}));
    EXPECT_EQ(rows.back(), (IndexPath{0, 59}));
    EXPECT_EQ(f.model.made, 10);  // all reused
    EXPECT_EQ(f.text({0, 55}), "r55");
    EXPECT_EQ(f.table->cellForRow({0, 0}), nullptr);
    EXPECT_EQ(f.table->rectForRow({0, 55}), (Rect{0, 2420, 320, 44}));
}

TEST(TableViewTest, HeightsHeadersAndPointLookups) {
    Fixture f;
    f.model.data = {Model::rows(2), Model::rows(3, "s")};
    f.model.heights[{0, 1}] = 100;
    f.table->setSectionHeaderHeight(20);
    auto header = std::make_shared<View>(Rect{0, 0, 320, 50});
    f.table->setTableHeaderView(header);
    f.table->reloadData();
    // header 50 | h20 | 44 | 100 | h20 | 44 x 3
    EXPECT_EQ(f.table->rectForRow({0, 1}), (Rect{0, 114, 320, 100}));
    EXPECT_EQ(f.table->rectForHeader(1), (Rect{0, 214, 320, 20}));
    EXPECT_EQ(f.table->rectForRow({1, 0}).y(), 234);
    EXPECT_EQ(f.table->contentSize().height, 234 + 132);
    struct Case {
        Point p;
        std::optional<IndexPath> path;
    } cases[] = {
        {{10, 10}, std::nullopt},  // table header
        {{10, 60}, std::nullopt},  // section header
        {{10, 70}, IndexPath{0, 0}}, {{10, 213}, IndexPath{0, 1}}, {{10, 300}, IndexPath{1, 1}},
        {{10, 500}, std::nullopt},   {{-1, 70}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.table->indexPathForRowAtPoint(c.p), c.path) << c.p;
}

TEST(TableViewTest, UpdatesKeepCellsOfRowsThatStay) {
    Fixture f;
    f.model.data = {Model::rows(5)};
    f.table->reloadData();
    TableViewCell* r2 = f.table->cellForRow({0, 2});
    f.table->selectRow({0, 3}, false);

    // Insert one at the top and delete "r1" in one batch.
    f.model.data[0] = {"new", "r0", "r2", "r3", "r4"};
    f.table->beginUpdates();
    f.table->insertRows({{0, 0}});
    f.table->deleteRows({{0, 1}});
    f.table->endUpdates();
    EXPECT_EQ(f.table->cellForRow({0, 2}), r2);  // r2 stayed at row 2
    EXPECT_EQ(f.text({0, 0}), "new");
    EXPECT_EQ(f.text({0, 1}), "r0");
    EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath{0, 3}));

    // Reloading a row asks for a new cell.
    f.model.data[0][4] = "changed";
    f.table->reloadRows({{0, 4}});
    EXPECT_EQ(f.text({0, 4}), "changed");

    // Sections.
    f.model.data.insert(f.model.data.begin(), Model::rows(1, "top"));
    f.table->insertSections({0});
    EXPECT_EQ(f.table->numberOfSections(), 2);
    EXPECT_EQ(f.table->cellForRow({1, 2}), r2);
    EXPECT_EQ(f.text({0, 0}), "top0");
}

TEST(TableViewTest, UpdatesThatDoNotAddUpReloadInsteadOfFailing) {
    Fixture f;
    f.model.data = {Model::rows(3)};
    f.table->reloadData();
    int before = f.model.made;
    // The model gained two rows but only one insertion is announced.
    f.model.data[0] = Model::rows(5);
    f.table->insertRows({{0, 0}});
    EXPECT_EQ(f.table->numberOfRows(0), 5);
    EXPECT_EQ(f.text({0, 4}), "r4");
    // Out of range and negative index paths.
    f.table->deleteRows({{0, 99}});
    f.table->insertRows({{-1, 0}});
    f.table->scrollToRow({3, 0}, TableViewScrollPosition::Top, false);
    EXPECT_EQ(f.table->numberOfRows(0), 5);
    EXPECT_GE(f.model.made, before);
}

TEST(TableViewTest, ScrollToRowPositions) {
    Fixture f;
    f.model.data = {Model::rows(100)};
    f.table->reloadData();
    struct Case {
        TableViewScrollPosition pos;
        int row;
        double y;
    } cases[] = {
        {TableViewScrollPosition::Top, 50, 2200},
        {TableViewScrollPosition::Middle, 50, 2200 + 22 - 220},
        {TableViewScrollPosition::Bottom, 50, 2244 - 440},
        {TableViewScrollPosition::Top, 99, 4400 - 440},  // clamped
        {TableViewScrollPosition::Bottom, 0, 0},
    };
    for (const Case& c : cases) {
        f.table->scrollToRow({0, c.row}, c.pos, false);
        EXPECT_EQ(f.table->contentOffset().y, c.y) << c.row;
    }
}

TEST(TableViewTest, TapsSelectRowsAndDragsDoNot) {
    Fixture f;
    f.model.data = {Model::rows(30)};
    f.table->reloadData();
    testing::tap(*f.table, {100, 70});
    EXPECT_EQ(f.model.selected, std::vector<IndexPath>{IndexPath(0, 1)});
    EXPECT_TRUE(f.table->cellForRow({0, 1})->isSelected());
    testing::drag(*f.table, {100, 300}, {100, 100});
    EXPECT_EQ(f.model.selected.size(), 1u);
    EXPECT_FALSE(f.table->cellForRow({0, 1}) && f.table->cellForRow({0, 1})->isHighlighted());
    f.table->deselectRow({0, 1}, true);
    EXPECT_FALSE(f.table->indexPathForSelectedRow().has_value());
}

TEST(TableViewTest, SwipeShowsDeleteAndTheButtonCommits) {
    Fixture f;
    f.model.data = {Model::rows(5)};
    f.table->reloadData();
    testing::swipe(*f.table, {250, 66}, {100, 66});
    ASSERT_EQ(f.table->rowShowingDeleteConfirmation(), (IndexPath{0, 1}));
    Button* del = f.table->cellForRow({0, 1})->deleteConfirmationButton();
    ASSERT_NE(del, nullptr);
    EXPECT_EQ(del->currentTitle(), "删除");
    testing::tap(*del);
    EXPECT_EQ(f.model.committed, std::vector<IndexPath>{IndexPath(0, 1)});
    EXPECT_EQ(f.table->numberOfRows(0), 4);
    EXPECT_EQ(f.text({0, 1}), "r2");

    // A row the data source does not allow is left alone; a tap elsewhere
    // hides the button without selecting.
    f.model.editable = false;
    EXPECT_FALSE(f.table->showDeleteConfirmation({0, 0}));
    f.model.editable = true;
    EXPECT_TRUE(f.table->showDeleteConfirmation({0, 0}));
    testing::tap(*f.table, {100, 150});
    EXPECT_FALSE(f.table->rowShowingDeleteConfirmation().has_value());
    EXPECT_TRUE(f.model.selected.empty());
}

class NullSource : public TableViewDataSource {
  public:
    int numberOfRows(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) override {
        return nullptr;
    }
};

TEST(TableViewTest, ADataSourceWithoutCellsGetsEmptyRows) {
    UiTestEnvironment env;
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 400});
    NullSource source;
    table->setDataSource(&source);
    EXPECT_EQ(table->visibleCells().size(), 3u);
}

}  // namespace
}  // namespace ui
