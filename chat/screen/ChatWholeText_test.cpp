// A long text's whole: cut into pieces measured as the reader scrolls, and
// reached from the chat by "全文" under the bubble.

#include <gtest/gtest.h>

#include "app/ChatLongText.h"
#include "chat/screen/ChatWholeTextViewController.h"
#include "chat/screen/cells/IMTextCell.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Window.h"

namespace chatscreen {
namespace {

std::string hugeText(std::size_t bytes) {
    std::string text;
    for (int line = 0; text.size() < bytes; ++line) {
        text += "第" + std::to_string(line) + "行：这个方案我看了，整体没问题，细节再对一下。";
        if (line % 7 == 6)
            text += "\n";
    }
    return text;
}

TEST(ChatWholeTextPieces, CutAtLineEndsSpacesOrWholeCharacters) {
    const struct {
        const char* name;
        std::string text;
        std::size_t bytes;
        std::vector<std::string> pieces;
    } cases[] = {
        {"fits", "abc", 8, {"abc"}},
        {"at a line end", "abcdef\nghijklm", 8, {"abcdef\n", "ghijklm"}},
        {"at a space", "abcde fghijk", 8, {"abcde ", "fghijk"}},
        {"a break too early is not taken", "a\nbcdefghijk", 8, {"a\nbcdefg", "hijk"}},
        {"between characters", "中文中文中文", 8, {"中文", "中文", "中文"}},
        {"empty", "", 8, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> pieces;
        for (const auto& [offset, length] : ChatWholeTextViewController::piecesOf(c.text, c.bytes))
            pieces.push_back(c.text.substr(offset, length));
        EXPECT_EQ(pieces, c.pieces);
    }
}

class ChatWholeTextTest : public testing::IMInfoTest {};

// A megabyte opens measuring a page of pieces; scrolling on brings the rest,
// a page at a time, until the whole text was shown.
TEST_F(ChatWholeTextTest, PiecesAreMeasuredAsTheReaderScrolls) {
    const std::string text = hugeText(1024 * 1024);
    auto screen = std::make_shared<ChatWholeTextViewController>(text);
    root = std::make_shared<ui::ViewController>();
    nav = std::make_shared<ui::NavigationController>(root);
    window = ui.showWindow(nav);
    nav->pushViewController(screen, false);
    settle();
    window->layoutIfNeeded();
    ASSERT_GT(screen->pieceCount(), 400);
    EXPECT_EQ(screen->shownPieces(), ChatWholeTextViewController::kPiecesPerPage);
    EXPECT_LE(screen->measuredPieces(), ChatWholeTextViewController::kPiecesPerPage);
    EXPECT_EQ(screen->title(), "全文");

    ui::TableView* table = screen->table();
    int pages = 0;
    while (screen->shownPieces() < screen->pieceCount() && pages < 1000) {
        const int before = screen->shownPieces();
        table->setContentOffset(
            {0, std::max(0.0, table->contentSize().height - table->bounds().height())}, false);
        window->layoutIfNeeded();
        ASSERT_GT(screen->shownPieces(), before);
        EXPECT_LE(screen->shownPieces() - before, ChatWholeTextViewController::kPiecesPerPage);
        ++pages;
    }
    EXPECT_EQ(screen->shownPieces(), screen->pieceCount());
    // Every byte of the text is in one piece, in order.
    std::string joined;
    for (const auto& [offset, length] : ChatWholeTextViewController::piecesOf(text, ChatWholeTextViewController::kPieceBytes))
        joined += text.substr(offset, length);
    EXPECT_EQ(joined, text);
}

// The lines of `text` laid out at `width` in the screen's font, as texts.
std::vector<std::string> linesOf(std::string_view text, double width) {
    ui::TextAttributes attributes;
    attributes.font = ui::Font::system(16);
    std::vector<std::string> lines;
    for (const auto& line :
         ui::TextMeasurer::current().layout(ui::AttributedString(text, attributes), width).lines)
        lines.push_back(foundation::substring(text, line.range));
    return lines;
}

// The rows break lines only where the whole text, laid out in one label,
// would: a piece cut inside a line of a text without line breaks (Latin
// with spaces, Chinese without) does not end its row with a short line.
TEST_F(ChatWholeTextTest, RowsBreakLinesWhereTheWholeTextWould) {
    std::string latin, chinese;
    while (latin.size() < 9000)
        latin += "the quick brown fox jumps over the lazy dog ";
    while (chinese.size() < 9000)
        chinese += "这个方案我看了整体没问题细节再对一下";
    for (const std::string& text : {latin, chinese}) {
        auto screen = std::make_shared<ChatWholeTextViewController>(text);
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window = ui.showWindow(nav);
        nav->pushViewController(screen, false);
        settle();
        window->layoutIfNeeded();
        ASSERT_GT(screen->pieceCount(), 2);
        ASSERT_EQ(screen->shownPieces(), screen->pieceCount());
        ASSERT_EQ(screen->measuredPieces(), screen->pieceCount());
        const double width = screen->table()->bounds().width() - 24;
        std::vector<std::string> rows;
        std::string joined;
        for (int i = 0; i < screen->pieceCount(); ++i) {
            joined += screen->piece(i);
            for (auto& line : linesOf(screen->piece(i), width))
                rows.push_back(std::move(line));
        }
        EXPECT_EQ(joined, text);
        EXPECT_EQ(rows, linesOf(text, width));
    }
}

// From the chat: the bubble of a long text has "全文", which opens the whole
// text; a short text's bubble has none.
TEST_F(ChatWholeTextTest, TheBubblesWholeTextLineOpensTheWholeText) {
    const std::string text = hugeText(256 * 1024);
    storeMessage("chat", "13800000002", "short-1", "你好", "2", 1);
    storeMessage("chat", "13800000002", "long-1", text, "2", 2);
    open("chat", "13800000002");
    window->layoutIfNeeded();
    auto& rows = chat->core().rows();
    ASSERT_EQ(rows.size(), 2);
    auto shortCell = std::dynamic_pointer_cast<IMTextCell>(rows.cellAt(0));
    auto longCell = std::dynamic_pointer_cast<IMTextCell>(rows.cellAt(1));
    ASSERT_TRUE(shortCell && longCell);
    EXPECT_TRUE(shortCell->wholeTextButton()->isHidden());
    ASSERT_FALSE(longCell->wholeTextButton()->isHidden());
    // The row is as tall as the bubble of the beginning needs.
    EXPECT_LT(chat->core().cells().height(rows.row(1)), 2000);
    EXPECT_GE(chat->core().cells().height(rows.row(1)),
              longCell->itcImageView()->frame().maxY());

    longCell->wholeTextButton()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    auto* whole = dynamic_cast<ChatWholeTextViewController*>(nav->topViewController());
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->text(), text);
}

}  // namespace
}  // namespace chatscreen
