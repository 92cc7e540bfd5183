#pragma once
// A list that has loaded and holds no rows says so in a plain grey line
// across the upper part of the table, instead of a blank page; the line
// goes as soon as rows come. It is the table's background view, so it
// scrolls with nothing and takes no touches (pull-to-refresh still works).

#include <string>

namespace ui {
class TableView;
class Label;
}  // namespace ui

namespace controls {

// Shows `text` on `table` when `empty`, else takes the note away.
void setEmptyListNote(ui::TableView& table, const std::string& text, bool empty);
// The note's label while one is shown; null otherwise (tests).
ui::Label* emptyListNote(const ui::TableView& table);

}  // namespace controls
