#include "platform/ui/CollectionView.h"

#include <gtest/gtest.h>

#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

using testing::UiTestEnvironment;

class Grid : public CollectionViewDataSource, public CollectionViewDelegate {
  public:
    std::vector<int> counts{10};
    int made = 0;
    std::vector<IndexPath> selected;
    std::optional<Size> bigFirst;
    int numberOfSections(CollectionView&) override { return static_cast<int>(counts.size()); }
    int numberOfItems(CollectionView&, int s) override {
        return counts[static_cast<std::size_t>(s)];
    }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& v,
                                                    const IndexPath& p) override {
        auto cell = v.dequeueReusableCell("photo", p);
        if (!cell)
            ++made;
        return cell;
    }
    std::optional<Size> sizeForItem(CollectionView&, const IndexPath& p) override {
        if (p.row == 0 && bigFirst)
            return bigFirst;
        return std::nullopt;
    }
    void didSelectItem(CollectionView&, const IndexPath& p) override { selected.push_back(p); }
};

struct Fixture {
    UiTestEnvironment env;
    std::shared_ptr<Window> window = env.showWindow();
    Grid grid;
    std::shared_ptr<CollectionView> view;
    explicit Fixture(FlowLayout layout) {
        view = std::make_shared<CollectionView>(Rect{0, 0, 320, 400}, layout);
        view->registerCellFactory("photo",
                                  [] { return std::make_shared<CollectionViewCell>("photo"); });
        view->setDataSource(&grid);
        view->setDelegate(&grid);
        window->addSubview(view);
    }
};

FlowLayout photoGrid() {
    FlowLayout l;
    l.itemSize = {75, 75};
    l.minimumInteritemSpacing = 4;
    l.minimumLineSpacing = 4;
    l.sectionInset = {4, 4, 4, 4};
    return l;
}

TEST(CollectionViewTest, FlowLayoutFillsLinesAndSpreadsFullOnes) {
    Fixture f(photoGrid());
    f.view->reloadData();
    // Four of 75 fit in 312 with gaps of 4: spread to (312 - 300) / 3 = 4.
    EXPECT_EQ(f.view->frameForItem({0, 0}), (Rect{4, 4, 75, 75}));
    EXPECT_EQ(f.view->frameForItem({0, 3}), (Rect{241, 4, 75, 75}));
    EXPECT_EQ(f.view->frameForItem({0, 4}), (Rect{4, 83, 75, 75}));
    // The last line keeps the spacing.
    EXPECT_EQ(f.view->frameForItem({0, 9}), (Rect{83, 162, 75, 75}));
    EXPECT_EQ(f.view->contentSize().height, 4 + 3 * 75 + 2 * 4 + 4);
    EXPECT_EQ(f.view->indexPathForItemAtPoint({100, 100}), (IndexPath{0, 5}));
    EXPECT_FALSE(f.view->indexPathForItemAtPoint({80, 100}).has_value());  // a gap
}

TEST(CollectionViewTest, TallItemsCentreTheirLine) {
    Fixture f(photoGrid());
    f.grid.bigFirst = Size{75, 115};
    f.view->reloadData();
    EXPECT_EQ(f.view->frameForItem({0, 0}).y(), 4);
    EXPECT_EQ(f.view->frameForItem({0, 1}).y(), 4 + 20);
    EXPECT_EQ(f.view->frameForItem({0, 4}).y(), 4 + 115 + 4);
}

TEST(CollectionViewTest, OnlyVisibleItemsHaveCellsAndTapsSelect) {
    Fixture f(photoGrid());
    f.grid.counts = {400};
    f.view->reloadData();
    std::size_t shown = f.view->visibleCells().size();
    EXPECT_EQ(shown, 4u * 6);  // six lines reach into 400 points
    f.view->setContentOffset({0, 79 * 50});
    EXPECT_EQ(f.view->visibleCells().size(), shown);
    EXPECT_LE(f.grid.made, 2 * static_cast<int>(shown));
    testing::tap(*f.view, {40, 79 * 50 + 40});
    EXPECT_EQ(f.grid.selected, std::vector<IndexPath>{IndexPath(0, 200)});
    EXPECT_TRUE(f.view->cellForItem({0, 200})->isSelected());
    f.view->scrollToItem({0, 399}, CollectionViewScrollPosition::Bottom, false);
    EXPECT_EQ(f.view->contentOffset().y, f.view->frameForItem({0, 399}).maxY() - 400);
}

TEST(CollectionViewTest, HorizontalLayoutsFillColumns) {
    FlowLayout l = photoGrid();
    l.scrollDirection = FlowLayout::Direction::Horizontal;
    Fixture f(l);
    f.view->reloadData();
    // Five of 75 fit down 392 points; the sixth starts the next column.
    EXPECT_EQ(f.view->frameForItem({0, 0}).origin, (Point{4, 4}));
    EXPECT_EQ(f.view->frameForItem({0, 4}).origin, (Point{4, 4 + 4 * (75 + 17 / 4.0)}));
    EXPECT_EQ(f.view->frameForItem({0, 5}).origin, (Point{83, 4}));
    EXPECT_EQ(f.view->contentSize(), (Size{4 + 75 + 4 + 75 + 4, 400}));
}

}  // namespace
}  // namespace ui
