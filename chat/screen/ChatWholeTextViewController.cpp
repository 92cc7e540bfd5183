/*
 * Cuts a long text into byte ranges and shows them as table rows measured on demand. The
 * constructor makes provisional cuts by byte count; measure() later moves each cut to the end of a
 * laid-out line and hands the remainder to the following piece, so cuts are settled strictly from
 * the first piece on. A non-negative cached height marks a piece whose bounds are final. Scrolling
 * near the end raises the number of rows a page at a time.
 */
#include "chat/screen/ChatWholeTextViewController.h"

#include <algorithm>

#include "app/ChatLongText.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextMeasurer.h"
#include "ui/controls/NavigationBarStyle.h"

namespace {

constexpr const char* kCellId = "wholeTextPiece";
constexpr double kFontSize = 16;
constexpr int kPieceLabelTag = 7101;

}  // namespace

// Members are initialised in declaration order, so text_ is ready when piecesOf reads it. The
// number of pieces is fixed here; measuring only moves their bounds.
ChatWholeTextViewController::ChatWholeTextViewController(std::string text)
    : text_(std::move(text)), pieces_(piecesOf(text_, kPieceBytes)),
      heights_(pieces_.size(), -1) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

std::vector<std::pair<std::size_t, std::size_t>> ChatWholeTextViewController::piecesOf(
    std::string_view text, std::size_t bytes) {
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    // A UTF-8 character takes up to four bytes, so this floor leaves room for at least one whole
    // character.
    if (bytes < 8)
        bytes = 8;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::string_view rest = text.substr(at);
        std::size_t length = chattext::prefixOf(rest, bytes).size();
        if (length < rest.size()) {
            // A line break, else a space, in the piece's second half ends it.
            const std::string_view window = rest.substr(0, length);
            // With 8 bytes, "abcde fghijk" gives the window "abcde fg": half is 4, the space at 5
            // qualifies, and the piece is the 6 bytes "abcde ". In "a\nbcdefghijk" the break at 1
            // comes before half, so the cut stays at 8.
            const std::size_t half = length / 2;
            if (auto line = window.rfind('\n'); line != std::string_view::npos && line >= half)
                length = line + 1;
            else if (auto space = window.rfind(' '); space != std::string_view::npos && space >= half)
                length = space + 1;
        }
        if (length == 0)  // not UTF-8 at all: a byte at a time rather than never
            length = 1;
        pieces.emplace_back(at, length);
        at += length;
    }
    return pieces;
}

std::size_t ChatWholeTextViewController::wholeLinesOf(std::string_view piece, double width) {
    ui::TextAttributes attributes;
    attributes.font = ui::Font::system(kFontSize);
    const ui::TextLayout layout =
        ui::TextMeasurer::current().layout(ui::AttributedString(piece, attributes), width);
    if (layout.lines.size() < 2)
        return piece.size();
    const std::size_t lastLine = layout.lines.back().range.location;
    // pieces_ counts bytes, so the line's location is converted through the size of the text
    // before it. A result of zero falls back to the whole piece, which keeps a piece from being
    // emptied.
    const std::size_t bytes = foundation::substringTo(piece, lastLine).size();
    return bytes > 0 ? bytes : piece.size();
}

// The view points into text_, so it must not outlive the controller. An index outside the pieces
// throws from at(), and the bounds are provisional until the piece is measured.
std::string_view ChatWholeTextViewController::piece(int index) const {
    const auto& [offset, length] = pieces_.at(static_cast<std::size_t>(index));
    std::string_view shown = std::string_view(text_).substr(offset, length);
    // The line break that ends a piece is the row's end.
    if (!shown.empty() && shown.back() == '\n')
        shown.remove_suffix(1);
    return shown;
}

int ChatWholeTextViewController::measuredPieces() const {
    return static_cast<int>(std::count_if(heights_.begin(), heights_.end(),
                                          [](double h) { return h >= 0; }));
}

void ChatWholeTextViewController::viewDidLoad() {
    setTitle(chattext::kWholeTextTitle);
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    navstyle::setLeftBarButtonItem(navigationItem(), "RPW_back.png", "RPW_back_press.png",
                                   ui::alive(this).bind([](ChatWholeTextViewController& self) {
                                       self.backAction();
                                   }),
                                   20, 20);
    view()->setBackgroundColor(ui::Color::white());
    table_ = std::make_shared<ui::TableView>(view()->bounds());
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                ui::Autoresizing::FlexibleHeight);
    table_->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table_->setAllowsSelection(false);
    // Set before the table gets its data source, because numberOfRows answers with shown_.
    shown_ = std::min(kPiecesPerPage, pieceCount());
    table_->setDataSource(this);
    table_->setDelegate(this);
    view()->addSubview(table_);
}

void ChatWholeTextViewController::backAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

// Before viewDidLoad there is no table, so the view's own width is used. A width of 320 leaves 320
// - 24 = 296 for the text.
double ChatWholeTextViewController::textWidth() {
    const double width = table_ ? table_->bounds().width() : view()->bounds().width();
    return std::max(width - 2 * kMargin, 40.0);
}

int ChatWholeTextViewController::numberOfRows(ui::TableView&, int) {
    return shown_;
}

double ChatWholeTextViewController::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    return measure(path.row);
}

double ChatWholeTextViewController::measure(int index) {
    const std::size_t row = static_cast<std::size_t>(index);
    if (heights_.at(row) >= 0)
        return heights_[row];
    // Going upwards means that each piece reached here has its predecessors done, so the recursion
    // is one level deep and the measured pieces form an unbroken run from the first.
    for (std::size_t earlier = 0; earlier < row; ++earlier) {
        if (heights_[earlier] < 0)
            measure(static_cast<int>(earlier));
    }
    const double width = textWidth();
    // Cut where the piece's own lines end: its last line, unfinished where
    // the piece was cut, starts the next piece instead of ending a row short.
    auto& [offset, length] = pieces_[row];
    const std::string_view whole(text_);
    if (row + 1 < pieces_.size() && whole[offset + length - 1] != '\n') {
        const std::size_t kept = wholeLinesOf(whole.substr(offset, length), width);
        // If piece 0 is (0, 2048) and 2000 bytes are kept, piece 1 goes from (2048, 2048) to
        // (2000, 2096). The ranges stay adjacent, though a piece may now exceed kPieceBytes.
        auto& next = pieces_[row + 1];
        next.first -= length - kept;
        next.second += length - kept;
        length = kept;
    }
    double height =
        ui::TextMeasurer::current().size(piece(index), ui::Font::system(kFontSize), width).height;
    // The first and last pieces keep a margin from the bars.
    if (index == 0)
        height += kMargin;
    if (index == pieceCount() - 1)
        height += kMargin;
    // Storing the height also closes the piece: later calls return early and cannot cut it again.
    heights_[row] = height;
    return height;
}

std::shared_ptr<ui::TableViewCell> ChatWholeTextViewController::cellForRow(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kCellId);
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
        auto label = std::make_shared<ui::Label>();
        label->setTag(kPieceLabelTag);
        label->setFont(ui::Font::system(kFontSize));
        label->setNumberOfLines(0);
        label->setLineBreakMode(ui::LineBreakMode::WordWrap);
        label->setTextColor(ui::Color::rgb255(34, 34, 34));
        cell->contentView()->addSubview(label);
    }
    auto* label = static_cast<ui::Label*>(cell->contentView()->viewWithTag(kPieceLabelTag));
    const double top = path.row == 0 ? kMargin : 0;
    // Asking for the height first settles the piece's bounds, so piece() below gives the final
    // text. The margins that measure() added come off again, both of them for a single piece.
    const double height = heightForRow(table, path) - top - (path.row == pieceCount() - 1 ? kMargin : 0);
    label->setText(std::string(piece(path.row)));
    label->setFrame({kMargin, top, textWidth(), height});
    return cell;
}

void ChatWholeTextViewController::scrollViewDidScroll(ui::ScrollView&) {
    showMoreWhenNearTheEnd();
}

void ChatWholeTextViewController::showMoreWhenNearTheEnd() {
    if (!table_ || growing_ || shown_ >= pieceCount())
        return;
    // With a table 600 high and content of 3000, rows are added once the bottom edge reaches 2400.
    const double bottom = table_->contentOffset().y + table_->bounds().height();
    if (bottom < table_->contentSize().height - table_->bounds().height())
        return;
    // Keeps a scroll callback that arrives during insertRows from adding a second page.
    growing_ = true;
    const int from = shown_;
    // Raised before insertRows, so numberOfRows already counts the new rows if the table asks.
    shown_ = std::min(shown_ + kPiecesPerPage, pieceCount());
    std::vector<ui::IndexPath> added;
    for (int row = from; row < shown_; ++row)
        added.push_back({0, row});
    table_->insertRows(added, ui::RowAnimation::None);
    growing_ = false;
}
