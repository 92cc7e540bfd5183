#pragma once
// A scrolling list of rows in sections. The data source says how many
// sections and rows there are and makes the cell of a row; the delegate gives
// row and header heights, header and footer views, and hears selections.
//
// Only the rows on screen have cells: scrolling hands cells that leave to a
// reuse pool (dequeueReusableCell) and asks for the rows that come. Heights
// of all rows are asked at reloadData() and after updates, so that the
// content size and every row's place are known without cells.
//
// Row updates (insert, delete, reload; also of whole sections, and batched
// between beginUpdates and endUpdates) keep the cells and the selection of
// the rows that stay. An update that does not match the data source (the
// row counts do not add up, or an index is out of range) reloads the whole
// table instead of failing.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ToolkitStrings.h"

namespace ui {

class TableView;

enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class RowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };

class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView& table) {
        (void)table;
        return 1;
    }
    virtual int numberOfRows(TableView& table, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) = 0;
    // Plain headers and footers, when the delegate gives no view.
    virtual std::string titleForHeader(TableView& table, int section) {
        (void)table;
        (void)section;
        return {};
    }
    virtual std::string titleForFooter(TableView& table, int section) {
        (void)table;
        (void)section;
        return {};
    }
    // Rows that a swipe (or the editing controls) may delete.
    virtual bool canEditRow(TableView& table, const IndexPath& path) {
        (void)table;
        (void)path;
        return false;
    }
    virtual void commitEditingStyle(TableView& table, EditingStyle style, const IndexPath& path) {
        (void)table;
        (void)style;
        (void)path;
    }
};

class TableViewDelegate : public ScrollViewDelegate {
  public:
    // What a delegate answers to use the table's own value.
    static constexpr double kDefaultHeight = -1;

    virtual double heightForRow(TableView& table, const IndexPath& path) {
        (void)table;
        (void)path;
        return kDefaultHeight;
    }
    virtual double heightForHeader(TableView& table, int section) {
        (void)table;
        (void)section;
        return kDefaultHeight;
    }
    virtual double heightForFooter(TableView& table, int section) {
        (void)table;
        (void)section;
        return kDefaultHeight;
    }
    virtual std::shared_ptr<View> viewForHeader(TableView& table, int section) {
        (void)table;
        (void)section;
        return nullptr;
    }
    virtual std::shared_ptr<View> viewForFooter(TableView& table, int section) {
        (void)table;
        (void)section;
        return nullptr;
    }
    virtual void willDisplayCell(TableView& table, TableViewCell& cell, const IndexPath& path) {
        (void)table;
        (void)cell;
        (void)path;
    }
    virtual void didEndDisplayingCell(TableView& table, TableViewCell& cell,
                                      const IndexPath& path) {
        (void)table;
        (void)cell;
        (void)path;
    }
    // Nothing: the row is not selected.
    virtual std::optional<IndexPath> willSelectRow(TableView& table, const IndexPath& path) {
        (void)table;
        return path;
    }
    virtual void didSelectRow(TableView& table, const IndexPath& path) {
        (void)table;
        (void)path;
    }
    virtual void didDeselectRow(TableView& table, const IndexPath& path) {
        (void)table;
        (void)path;
    }
    virtual EditingStyle editingStyleForRow(TableView& table, const IndexPath& path) {
        (void)table;
        (void)path;
        return EditingStyle::Delete;
    }
    virtual std::string titleForDeleteConfirmationButton(TableView& table, const IndexPath& path) {
        (void)table;
        (void)path;
        return toolkitString("Delete");
    }
    virtual void accessoryButtonTapped(TableView& table, const IndexPath& path) {
        (void)table;
        (void)path;
    }
};

class TableView : public ScrollView {
  public:
    enum class Style { Plain, Grouped };
    enum class SeparatorStyle { None, SingleLine };

    explicit TableView(const Rect& frame = {}, Style style = Style::Plain);
    ~TableView() override;

    Style style() const { return style_; }
    // Neither is owned.
    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* tableDelegate() const { return delegate_; }
    // Also the scroll view's delegate.
    void setDelegate(TableViewDelegate* delegate);

    // --- Geometry ---
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return headerHeight_; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return footerHeight_; }
    void setSectionFooterHeight(double height);
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeader_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooter_; }
    void setTableFooterView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    SeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(SeparatorStyle style);
    const Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color);
    const EdgeInsets& separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& inset);

    // --- Data ---
    void reloadData();
    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRows(int section) const;
    void insertRows(const std::vector<IndexPath>& paths,
                    RowAnimation animation = RowAnimation::None);
    void deleteRows(const std::vector<IndexPath>& paths,
                    RowAnimation animation = RowAnimation::None);
    void reloadRows(const std::vector<IndexPath>& paths,
                    RowAnimation animation = RowAnimation::None);
    void insertSections(const std::vector<int>& sections,
                        RowAnimation animation = RowAnimation::None);
    void deleteSections(const std::vector<int>& sections,
                        RowAnimation animation = RowAnimation::None);
    void reloadSections(const std::vector<int>& sections,
                        RowAnimation animation = RowAnimation::None);
    // Changes between the two are applied together at endUpdates (deletions
    // by old indexes, insertions by new ones, as on the phone).
    void beginUpdates();
    void endUpdates();

    // --- Cells ---
    // A cell from the reuse pool, or null.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    // A cell from the pool, or a new one from the factory registered for the
    // identifier (null when none is registered).
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier,
                                                       const IndexPath& path);
    void registerCellFactory(const std::string& identifier,
                             std::function<std::shared_ptr<TableViewCell>()> factory);
    // The cell on screen for a row, or null.
    TableViewCell* cellForRow(const IndexPath& path);
    std::vector<TableViewCell*> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // The header view on screen for a section, or null.
    View* headerView(int section) const;

    // --- Places (content coordinates) ---
    Rect rectForRow(const IndexPath& path) const;
    Rect rectForSection(int section) const;
    Rect rectForHeader(int section) const;
    Rect rectForFooter(int section) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    std::vector<IndexPath> indexPathsForRowsInRect(const Rect& rect) const;
    void scrollToRow(const IndexPath& path, TableViewScrollPosition position, bool animated);

    // --- Selection ---
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    // As a tap would, but without the delegate.
    void selectRow(const IndexPath& path, bool animated,
                   TableViewScrollPosition position = TableViewScrollPosition::None);
    void deselectRow(const IndexPath& path, bool animated);

    // --- Editing ---
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);
    // What a left swipe on a row does: shows its delete button when the data
    // source allows editing it.
    bool showDeleteConfirmation(const IndexPath& path);
    void hideDeleteConfirmation();
    std::optional<IndexPath> rowShowingDeleteConfirmation() const { return deleting_; }

    void layoutSubviews() override;
    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;

  protected:
    void contentOffsetDidChange() override;
    void boundsSizeDidChange(Size oldSize) override;

  private:
    struct Section {
        int rows = 0;
        double header = 0;
        double footer = 0;
        double top = 0;               // y of the header
        std::vector<double> rowTops;  // y of each row, plus the end
    };
    struct Update {
        enum Kind {
            InsertRows,
            DeleteRows,
            ReloadRows,
            InsertSections,
            DeleteSections,
            ReloadSections
        } kind;
        std::vector<IndexPath> rows;
        std::vector<int> sections;
    };

    void computeGeometry();
    double headerHeightFor(int section);
    double footerHeightFor(int section);
    void layoutCells();
    std::shared_ptr<View> makeHeaderFooter(int section, bool header);
    void enqueue(std::shared_ptr<TableViewCell> cell, const IndexPath& path);
    void applyUpdates(std::vector<Update> updates);
    void select(const IndexPath& path, bool tellDelegate);

    Style style_;
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    double rowHeight_ = 44;
    double headerHeight_;
    double footerHeight_;
    std::shared_ptr<View> tableHeader_;
    std::shared_ptr<View> tableFooter_;
    std::shared_ptr<View> backgroundView_;
    SeparatorStyle separatorStyle_ = SeparatorStyle::SingleLine;
    Color separatorColor_ = Color::white(0.8, 1);
    EdgeInsets separatorInset_{0, 15, 0, 0};

    std::vector<Section> sections_;
    double sectionsTop_ = 0;
    double contentHeight_ = 0;
    bool loaded_ = false;
    bool inLayout_ = false;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<int, std::shared_ptr<View>> headers_;
    std::map<int, std::shared_ptr<View>> footers_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::map<std::string, std::function<std::shared_ptr<TableViewCell>()>> factories_;
    int updateDepth_ = 0;
    std::vector<Update> pending_;

    bool allowsSelection_ = true;
    std::optional<IndexPath> selected_;
    std::optional<IndexPath> touched_;
    bool editing_ = false;
    std::optional<IndexPath> deleting_;
    std::shared_ptr<SwipeGestureRecognizer> swipe_;
};

using TableViewPtr = std::shared_ptr<TableView>;

}  // namespace ui
