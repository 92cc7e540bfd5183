#include "platform/ui/UndoManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

// A list whose add and remove register each other, as a drawing does.
struct Items {
    UndoManager& undo;
    std::vector<int> items;

    void add(int v) {
        undo.registerUndo([this, v] { remove(v); });
        items.push_back(v);
    }
    void remove(int v) {
        auto it = std::find(items.begin(), items.end(), v);
        if (it == items.end()) return;
        undo.registerUndo([this, v] { add(v); });
        items.erase(it);
    }
};

TEST(UndoManagerTest, AGroupIsOneStepUndoneAndRedoneWhole) {
    UndoManager undo;
    Items list{undo, {}};
    undo.beginUndoGrouping();
    list.add(1);
    list.add(2);
    list.add(3);
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    list.add(4);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.undoCount(), 2u);

    undo.undo();
    EXPECT_EQ(list.items, (std::vector<int>{1, 2, 3}));
    undo.undo();
    EXPECT_TRUE(list.items.empty());
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(list.items, (std::vector<int>{1, 2, 3})) << "redone in the order done";
    undo.redo();
    EXPECT_EQ(list.items, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManagerTest, EmptyGroupsAreNoStepsAndNewWorkDropsTheRedoSteps) {
    UndoManager undo;
    Items list{undo, {}};
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    EXPECT_FALSE(undo.canUndo());
    undo.endUndoGrouping();  // unbalanced: ignored
    EXPECT_EQ(undo.groupingLevel(), 0);

    list.add(1);  // outside a group: a step of its own
    undo.undo();
    EXPECT_TRUE(undo.canRedo());
    list.add(2);
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManagerTest, NestedGroupsCloseAtTheOuterOneAndUndoClosesAnOpenGroup) {
    UndoManager undo;
    Items list{undo, {}};
    undo.beginUndoGrouping();
    list.add(1);
    undo.beginUndoGrouping();
    list.add(2);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.undoCount(), 0u);
    EXPECT_TRUE(undo.canUndo());
    undo.undo();  // the open group is closed and undone as one step
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(undo.groupingLevel(), 0);

    list.add(5);
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(list.items, (std::vector<int>{5}));
}

class ShakeView : public View {
  public:
    bool canBecomeFirstResponder() const override { return true; }
};

TEST(ShakeTest, OffersUndoAndRedoOfTheFirstRespondersWindow) {
    testing::UiTestEnvironment env;
    auto window = env.showWindow(std::make_shared<ViewController>());
    auto view = std::make_shared<ShakeView>();
    window->addSubview(view);
    ASSERT_TRUE(view->becomeFirstResponder());
    ASSERT_EQ(view->undoManager(), window->undoManager());

    Application::shared().shake();  // nothing to undo: no alert
    EXPECT_TRUE(AlertWindow::shared().overlays().empty());

    Items list{*view->undoManager(), {}};
    list.add(7);
    Application::shared().shake();
    ASSERT_EQ(AlertWindow::shared().overlays().size(), 1u);
    auto* alert = dynamic_cast<AlertView*>(AlertWindow::shared().overlays().back().get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "取消");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "撤销");
    alert->clickButton(1);
    EXPECT_TRUE(list.items.empty());
    AlertWindow::shared().reset();
}

}  // namespace
}  // namespace ui
