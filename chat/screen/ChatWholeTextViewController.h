#pragma once
// The whole of a long chat text, whose bubble shows only its beginning ("全文"
// under the bubble opens it). The text is cut into pieces, at line ends where
// it can be, and a piece is measured and laid out only when the reader
// scrolls near it: a text of a megabyte opens as fast as a short one, and the
// main thread never measures more than a few pieces at a time. A piece that
// does not end at a line break gives its last, unfinished line to the next
// piece when it is measured, so the rows wrap exactly as one label would.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class ChatWholeTextViewController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
  public:
    // Bytes of a piece at most, and the pieces added when the reader nears
    // the end of those shown.
    static constexpr std::size_t kPieceBytes = 2048;
    static constexpr int kPiecesPerPage = 6;

    explicit ChatWholeTextViewController(std::string text);

    // Where `text` is cut: (offset, length) of each piece, in order, each at
    // most `bytes` long, ending after a line break where one lies in the
    // piece's second half, else after a space there, else between whole
    // characters.
    static std::vector<std::pair<std::size_t, std::size_t>> piecesOf(std::string_view text,
                                                                     std::size_t bytes);
    // The longest beginning of `piece` that ends where a line of its layout
    // at `width` ends (its last line left out); all of it when it has one
    // line only.
    static std::size_t wholeLinesOf(std::string_view piece, double width);

    void viewDidLoad() override;
    void backAction();

    const std::string& text() const { return text_; }
    int pieceCount() const { return static_cast<int>(pieces_.size()); }
    // Pieces in the table now.
    int shownPieces() const { return shown_; }
    // Pieces measured so far.
    int measuredPieces() const;
    ui::TableView* table() const { return table_.get(); }
    std::string_view piece(int index) const;

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

  private:
    static constexpr double kMargin = 12;
    double textWidth();
    // Adds the next page of pieces when the reader is within a screen of
    // the end of those shown.
    void showMoreWhenNearTheEnd();
    // Measures piece `index`, the pieces before it first: a piece's start
    // is known only once the one before has given up its unfinished line.
    double measure(int index);

    std::string text_;
    std::vector<std::pair<std::size_t, std::size_t>> pieces_;
    // Height of each piece, negative until measured.
    std::vector<double> heights_;
    int shown_ = 0;
    bool growing_ = false;
    std::shared_ptr<ui::TableView> table_;
};
