/*
 * Drives the expression panel and the category reader behind it with fake services, a fake
 * delegate and a simulated clock. A test puts category lines and file names into the fake
 * services, builds the panel in a window, then taps it or calls its handlers and checks the cells,
 * tabs, names sent and updates asked for. The services object is shared with the panel, so a test
 * can change the files or the description after building. The reader's own tests need no panel:
 * they pass text and an existence check straight in.
 */
#include "chat/screen/core/IMExpressionView.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

using foundation::Json;

// Files by name in one folder "/pack/"; pictures are 1 x 1.
class FakeServices : public IMExpressionServices {
  public:
    // The names that count as present. category() adds to the set and a test may erase from it, so
    // a category can list an expression whose file is absent.
    std::set<std::string> files;
    // Holds no value until install() runs, which stands for a phone without a description file.
    std::optional<std::string> description;
    std::vector<std::string> updates;

    // An absent name is answered with the text "NO_Path", not with an empty string.
    std::string expressionPath(const std::string& name) override {
        return files.count(name) ? "/pack/" + name : "NO_Path";
    }
    std::optional<std::string> descriptionText() override { return description; }
    ui::Image stillPicture(const std::string& path) override {
        (void)path;
        // The path is ignored and the picture is the same for any file, so tests can tell that a
        // picture was set but not which one.
        media::Bitmap bitmap(1, 1);
        return ui::Image(std::move(bitmap), 1);
    }
    void updateExprfileDriving(const std::string& name) override { updates.push_back(name); }

    // One category line with `count` expressions e<prefix>1.. and its tab pictures.
    std::string category(const std::string& prefix, int count, bool tabsOnPhone = true) {
        // category("a", 2) lists a1.gif and a2.gif with the descriptions 说明a1 and 说明a2 and puts
        // both names into files. dump() without an indent writes no line breaks, so the result
        // stays one line and callers can join categories with "\n".
        Json list = Json::array();
        for (int i = 1; i <= count; ++i) {
            const std::string name = prefix + std::to_string(i) + ".gif";
            list.push_back({{"name", name}, {"desc", "说明" + prefix + std::to_string(i)}});
            files.insert(name);
        }
        if (tabsOnPhone) {
            files.insert(prefix + "_tab.png");
            files.insert(prefix + "_tab_sel.png");
        }
        return Json{{"image", prefix + "_tab.png"},
                    {"selected_image", prefix + "_tab_sel.png"},
                    {"suburl", "http://files.test/x/"},
                    {"list", list}}
            .dump();
    }
    // Replaces the whole description but leaves earlier names in files, so after a second install
    // the old pictures still exist while no category lists them.
    void install(const std::string& text) {
        files.insert("exprfile.txt");
        description = text;
    }
};

// Keeps the picks in the order they arrive, so a test can check both their number and their
// content.
class Picked : public IMInfoViewSendExpDelegate {
  public:
    std::vector<std::pair<std::string, std::string>> sent;
    void sendIMExpWithName(const std::string& name, const std::string& desc) override {
        sent.emplace_back(name, desc);
    }
};

// The panel is given a plain pointer to delegate. Members are destroyed in reverse order, so
// delegate, declared earlier, is still there when the fixture lets go of window and panel.
struct AnimatedPanel : ::testing::Test {
    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();
    Picked delegate;
    std::shared_ptr<IMExpressionView> panel;

    std::shared_ptr<ui::Window> window;

    // The panel at the foot of a window, where taps reach it.
    void build() {
        panel = std::make_shared<IMExpressionView>(ui::Rect{0, 368, 320, 200}, services);
        panel->awakeFromNib();
        panel->setDelegate_IM(&delegate);
        window = ui.showWindow();
        window->addSubview(panel);
    }
    // Tags count from 1 in display order, and the update cell has the last one. A tag without an
    // expression cell gives null, which the tests do not check before using it.
    ExpressionView* cell(int tag) {
        return dynamic_cast<ExpressionView*>(panel->topScrollView()->viewWithTag(tag));
    }
    // The point is in the scroll view's own coordinates, because a frame is relative to its
    // parent. Both tap() on that view and handleSelectExpEvent() are given it in this form.
    ui::Point centreOfCell(int tag) {
        const auto f = cell(tag)->frame();
        return {f.midX(), f.midY()};
    }
    // Tabs are 50 wide and 40 high and their tags start at 1: tag 2 gives 50 * 1 + 25 = 75, the
    // middle of the span from 50 to 100.
    ui::Point centreOfTab(int tag) { return {50.0 * (tag - 1) + 25, 20}; }
    // Takes two lookups: the tab by its tag, then the picture inside it by the same tag plus
    // kTabPictureTagBase.
    const ui::Image& tabPicture(int tag) {
        auto* view = dynamic_cast<ui::ImageView*>(
            panel->bottomScrollView()->viewWithTag(tag)->viewWithTag(tag + IMExpressionView::kTabPictureTagBase));
        return view->image();
    }
};

TEST(ExpressionCategoriesTest, ListsTheLinesWhoseTabPicturesAreOnThePhone) {
    const std::set<std::string> onPhone{"a.png", "a_s.png", "b.png", "b_s.png"};
    auto exists = [&](const std::string& name) { return onPhone.count(name) > 0; };
    const std::string a = R"({"image":"a.png","selected_image":"a_s.png","list":[]})";
    const std::string b = R"({"image":"b.png","selected_image":"b_s.png","list":[]})";
    const std::string missing = R"({"image":"c.png","selected_image":"a_s.png","list":[]})";
    struct Case {
        std::string text;
        std::vector<std::string> images;
        std::optional<std::string> firstImage;
    };
    // A line is listed only if it is a JSON object whose two picture names are strings and both
    // exist. firstImage has a stricter rule: it is set only when the very first line of the text
    // is itself listed, so a leading empty line leaves it unset though a.png is still listed. A
    // "\r" before the line break does no harm.
    const Case cases[] = {
        {a + "\n" + b + "\n", {"a.png", "b.png"}, "a.png"},
        {"\n" + a + "\n" + b, {"a.png", "b.png"}, std::nullopt},   // empty first line
        {missing + "\n" + b, {"b.png"}, std::nullopt},             // first line not listed
        {"not json\n[1,2]\n" + b + "\r\n", {"b.png"}, std::nullopt},
        {R"({"image":5,"selected_image":"a_s.png"})", {}, std::nullopt},
        {"", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = readExpressionCategories(c.text, exists);
        std::vector<std::string> images;
        for (const auto& category : read.categories)
            images.push_back(category["image"]);
        // The text is added to the message so that a failure shows which case it came from.
        EXPECT_EQ(images, c.images) << c.text;
        EXPECT_EQ(read.firstImage, c.firstImage) << c.text;
    }
}

TEST(ExpressionCategoriesTest, AServerFileIsBounded) {
    std::string many;
    // Every name passes the check below, so it is the limit and not a missing picture that drops
    // the last five lines.
    for (std::size_t i = 0; i < kMaxExpressionCategories + 5; ++i)
        many += R"({"image":"a","selected_image":"a"})" "\n";
    auto all = [](const std::string&) { return true; };
    EXPECT_EQ(readExpressionCategories(many, all).categories.size(), kMaxExpressionCategories);
    const std::string line = R"({"image":"a","selected_image":"a"})" "\n";
    // The text is one byte over the limit and starts with a valid line; replace() swaps equal
    // lengths, so the size stays. An empty result shows that oversized text is refused as a whole,
    // since text cut at the limit would still give one category.
    std::string huge(kMaxExpressionDescriptionBytes + 1, ' ');
    huge.replace(0, line.size(), line);
    EXPECT_TRUE(readExpressionCategories(huge, all).categories.empty());
}

TEST_F(AnimatedPanel, WithoutADescriptionOnlyTheUpdateCell) {
    build();
    EXPECT_FALSE(panel->isHasExprFile());
    ASSERT_EQ(panel->expressionCells().size(), 1u);
    EXPECT_EQ(cell(1)->expName(), IMExpressionView::kUpdateName);
    // The update cell sits 10 lower than an expression in the same row would: 5 + 10 = 15 here.
    EXPECT_EQ(cell(1)->frame(), (ui::Rect{0, 15, 80, 70}));
    // One row needs a height of 79, and a further row adds 75.
    EXPECT_EQ(panel->topScrollView()->contentSize(), (ui::Size{320, 79}));
    EXPECT_TRUE(panel->bottomScrollView()->subviews().empty());
    EXPECT_TRUE(panel->updateLabel()->isHidden());
}

// Eight shown expressions fill two rows; the update cell starts the third.
TEST_F(AnimatedPanel, ExpressionsFourToARowThenTheUpdateCell) {
    std::string line = services->category("e", 9);
    services->files.erase("e5.gif");  // not on the phone: left out
    services->install(line + "\n");
    build();
    ASSERT_TRUE(panel->isHasExprFile());
    EXPECT_EQ(panel->updateImageName(), "e_tab.png");
    const auto cells = panel->expressionCells();
    ASSERT_EQ(cells.size(), 9u);
    EXPECT_EQ(cell(1)->expName(), "e1.gif");
    EXPECT_EQ(cell(1)->expLabel()->text(), "说明e1");
    EXPECT_FALSE(cell(1)->expImageView()->image().isNull());
    // The absent e5.gif leaves no gap: e6.gif moves up to tag 5 and starts the second row.
    EXPECT_EQ(cell(5)->expName(), "e6.gif");
    EXPECT_EQ(cell(4)->frame(), (ui::Rect{240, 5, 80, 70}));
    EXPECT_EQ(cell(5)->frame(), (ui::Rect{0, 80, 80, 70}));
    EXPECT_EQ(cell(9)->expName(), IMExpressionView::kUpdateName);
    // Rows are 75 apart, so the third starts at 5 + 2 * 75 = 155, and the update cell's extra 10
    // makes 165.
    EXPECT_EQ(cell(9)->frame(), (ui::Rect{0, 165, 80, 70}));
    EXPECT_EQ(cell(9)->expLabel()->text(), "");
    // Three rows: 79 + 2 * 75 = 229.
    EXPECT_EQ(panel->topScrollView()->contentSize().height, 229);
}

TEST_F(AnimatedPanel, ATabPicksItsCategoryOnce) {
    services->install(services->category("a", 2) + "\n" + services->category("b", 3) + "\n");
    build();
    ASSERT_EQ(panel->bottomScrollView()->subviews().size(), 2u);
    EXPECT_EQ(panel->bottomScrollView()->viewWithTag(2)->frame(), (ui::Rect{50, 0, 50, 40}));
    // Two tabs of 50 and 5 more make 105.
    EXPECT_EQ(panel->bottomScrollView()->contentSize(), (ui::Size{105, 40}));
    EXPECT_NE(panel->bottomScrollView()->viewWithTag(1)->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(panel->bottomScrollView()->viewWithTag(2)->backgroundColor(), ui::Color::clear());

    ui::testing::tap(*panel->bottomScrollView(), centreOfTab(2));
    EXPECT_EQ(panel->curSelectTag(), 2);
    EXPECT_EQ(panel->updateImageName(), "b_tab.png");
    // Three expressions of the second category and the update cell.
    EXPECT_EQ(panel->expressionCells().size(), 4u);
    EXPECT_EQ(cell(1)->expName(), "b1.gif");
    EXPECT_EQ(panel->bottomScrollView()->viewWithTag(1)->backgroundColor(), ui::Color::clear());
    EXPECT_NE(panel->bottomScrollView()->viewWithTag(2)->backgroundColor(), ui::Color::clear());
    EXPECT_FALSE(tabPicture(2).isNull());

    // The selected tab again, or the bar beside the tabs: nothing.
    cell(1)->setExpName("marker");
    panel->handleSelectSortEvent(centreOfTab(2));
    panel->handleSelectSortEvent({200, 20});
    // Rebuilding the cells would have brought back "b1.gif", so the marker shows that neither call
    // did so. The point at x = 200 lies past the second tab, which ends at 100.
    EXPECT_EQ(cell(1)->expName(), "marker");
}

TEST_F(AnimatedPanel, ATappedExpressionGoesToTheDelegate) {
    services->install(services->category("a", 2) + "\n");
    build();
    ui::testing::tap(*panel->topScrollView(), centreOfCell(2));
    panel->handleSelectExpEvent({300, 10});  // no cell there
    // A single entry covers both steps: the tap was sent and the point without a cell added
    // nothing.
    ASSERT_EQ(delegate.sent.size(), 1u);
    EXPECT_EQ(delegate.sent[0], (std::pair<std::string, std::string>{"a2.gif", "说明a2"}));
    EXPECT_TRUE(services->updates.empty());
}

// The update asks for the selected category's package, ignores taps while
// it waits, and after 7 s shows what the folder holds then, keeping the
// selected tab even when it no longer exists.
TEST_F(AnimatedPanel, TheUpdateWaitsSevenSecondsThenRebuilds) {
    services->install(services->category("a", 2) + "\n" + services->category("b", 1) + "\n");
    build();
    panel->handleSelectSortEvent(centreOfTab(2));
    ui::testing::tap(*panel->topScrollView(), centreOfCell(2));  // b's update cell
    ASSERT_TRUE(panel->isUpdateing());
    EXPECT_EQ(services->updates, std::vector<std::string>{"b_tab.png"});
    EXPECT_FALSE(panel->updateLabel()->isHidden());
    EXPECT_TRUE(panel->updateActivity()->isAnimating());
    EXPECT_TRUE(panel->topScrollView()->isHidden());

    // Calling the handlers directly goes round touch delivery, so it is the handlers themselves
    // that ignore the input, not just the hidden scroll view.
    panel->handleSelectExpEvent(centreOfCell(1));
    panel->handleSelectSortEvent(centreOfTab(1));
    EXPECT_TRUE(delegate.sent.empty());
    EXPECT_EQ(panel->curSelectTag(), 2);

    // The new package has one category, with more expressions.
    services->install(services->category("c", 5) + "\n");
    // The two steps, 6.9 and then 7.1 seconds in total, lie on either side of the 7 second wait.
    ui.advance(6.9);
    EXPECT_TRUE(panel->isUpdateing());
    ui.advance(0.2);
    EXPECT_FALSE(panel->isUpdateing());
    EXPECT_TRUE(panel->updateLabel()->isHidden());
    EXPECT_FALSE(panel->updateActivity()->isAnimating());
    EXPECT_FALSE(panel->topScrollView()->isHidden());
    EXPECT_EQ(panel->expArray().size(), 1u);
    EXPECT_EQ(panel->curSelectTag(), 2);
    // Tag 2 now points past the only category, so there are no expressions to show and the update
    // cell stands alone.
    ASSERT_EQ(panel->expressionCells().size(), 1u);  // only the update cell
    EXPECT_EQ(cell(1)->expName(), IMExpressionView::kUpdateName);

    panel->handleSelectSortEvent(centreOfTab(1));
    // Five expressions and the update cell. Picking an existing tab recovers from the selection
    // that pointed at nothing.
    EXPECT_EQ(panel->expressionCells().size(), 6u);
    EXPECT_EQ(panel->updateImageName(), "c_tab.png");
}

// A panel that goes before its wait ends is not touched by it.
TEST_F(AnimatedPanel, APanelGoneBeforeItsUpdateEnds) {
    build();
    panel->onClickUpdateGif();
    // With no description there is no selected category, so the update is asked for with an empty
    // name.
    EXPECT_EQ(services->updates, std::vector<std::string>{""});
    // The window and the fixture each hold the panel, so both must let go before the clock passes
    // the 7 seconds. Nothing is checked afterwards: the test passes if the end of the wait runs
    // without touching the panel.
    panel->removeFromSuperview();
    panel.reset();
    ui.advance(8);
}

}  // namespace
