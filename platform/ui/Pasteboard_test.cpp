#include "platform/ui/Pasteboard.h"

#include <gtest/gtest.h>

#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

// The desktop's clipboard as the other programs see it.
class FakeClipboard : public SystemClipboard {
  public:
    std::optional<std::string> text() const override {
        if (held.empty())
            return std::nullopt;
        return held;
    }
    void setText(const std::string& text) override { held = text; }

    std::string held;
};

Image picture() {
    return Image(media::Bitmap(2, 2, 0xFF00FF00u));
}

class PasteboardTest : public ::testing::Test {
  protected:
    testing::UiTestEnvironment env_;
    Pasteboard& board_ = Pasteboard::general();
};

TEST_F(PasteboardTest, InMemoryAStringOrAPictureAtATime) {
    EXPECT_FALSE(board_.hasStrings());
    const auto before = board_.changeCount();
    board_.setStrings({"a", "b"});
    EXPECT_EQ(board_.string(), "a");
    EXPECT_EQ(board_.strings(), (std::vector<std::string>{"a", "b"}));
    board_.setImage(picture());
    EXPECT_TRUE(board_.hasImages());
    EXPECT_FALSE(board_.hasStrings());
    board_.setString("c");
    EXPECT_FALSE(board_.hasImages());
    EXPECT_EQ(board_.changeCount(), before + 3);
}

TEST_F(PasteboardTest, CopiesReachTheSystemClipboardAndOtherProgramsCopiesArePasted) {
    auto clipboard = std::make_shared<FakeClipboard>();
    clipboard->held = "from the terminal";
    board_.setSystemClipboard(clipboard);
    // What the clipboard held when the window opened is pasted here.
    EXPECT_EQ(board_.string(), "from the terminal");

    board_.setStrings({"你好 😀", "second"});
    EXPECT_EQ(clipboard->held, "你好 😀");
    EXPECT_EQ(board_.strings(), (std::vector<std::string>{"你好 😀", "second"}));

    const auto count = board_.changeCount();
    clipboard->held = "from the browser";
    EXPECT_EQ(board_.strings(), (std::vector<std::string>{"from the browser"}));
    EXPECT_EQ(board_.changeCount(), count + 1);

    // A picture cannot go there: the clipboard is emptied, the picture kept.
    board_.setImage(picture());
    EXPECT_EQ(clipboard->held, "");
    EXPECT_TRUE(board_.hasImages());
    EXPECT_FALSE(board_.hasStrings());
    clipboard->held = "text again";
    EXPECT_FALSE(board_.hasImages());
    EXPECT_EQ(board_.string(), "text again");

    // Another program emptying it leaves nothing to paste.
    clipboard->held.clear();
    EXPECT_FALSE(board_.hasStrings());

    board_.reset();
    clipboard->held = "ignored";
    EXPECT_FALSE(board_.hasStrings());
}

TEST_F(PasteboardTest, AFieldPastesWhatAnotherProgramCopied) {
    auto clipboard = std::make_shared<FakeClipboard>();
    board_.setSystemClipboard(clipboard);
    auto window = env_.showWindow();
    auto field = std::make_shared<TextField>(Rect{0, 0, 200, 30});
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(field->canPerformAction("paste:"));
    clipboard->held = "13800000002";
    ASSERT_TRUE(field->performAction("paste:"));
    EXPECT_EQ(field->text(), "13800000002");
}

}  // namespace
}  // namespace ui
