#pragma once
// A scrolling grid of items in sections, placed by a flow layout: items go
// along a line (left to right for vertical scrolling) until it is full, then
// onto the next line. Full lines spread their items evenly; the last line of
// a section keeps that spacing from the left. As in the table, only items on
// screen have cells, reused by identifier.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"

namespace ui {

class CollectionView;

class CollectionViewCell : public View {
  public:
    explicit CollectionViewCell(std::string reuseIdentifier = {});

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    View* contentView() const { return content_.get(); }
    const std::shared_ptr<View>& backgroundView() const { return background_; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackground_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    virtual void prepareForReuse();

  private:
    void updateBackground();

    std::string reuseIdentifier_;
    std::shared_ptr<View> content_;
    std::shared_ptr<View> background_;
    std::shared_ptr<View> selectedBackground_;
    bool selected_ = false;
    bool highlighted_ = false;
};

using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

struct FlowLayout {
    enum class Direction { Vertical, Horizontal };
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    Direction scrollDirection = Direction::Vertical;
};

class CollectionViewDataSource {
  public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView& view) {
        (void)view;
        return 1;
    }
    virtual int numberOfItems(CollectionView& view, int section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& view,
                                                            const IndexPath& path) = 0;
};

class CollectionViewDelegate : public ScrollViewDelegate {
  public:
    virtual bool shouldSelectItem(CollectionView& view, const IndexPath& path) {
        (void)view;
        (void)path;
        return true;
    }
    virtual void didSelectItem(CollectionView& view, const IndexPath& path) {
        (void)view;
        (void)path;
    }
    virtual void didDeselectItem(CollectionView& view, const IndexPath& path) {
        (void)view;
        (void)path;
    }
    virtual void willDisplayCell(CollectionView& view, CollectionViewCell& cell,
                                 const IndexPath& path) {
        (void)view;
        (void)cell;
        (void)path;
    }
    // Flow layout: nullopt uses the layout's own value.
    virtual std::optional<Size> sizeForItem(CollectionView& view, const IndexPath& path) {
        (void)view;
        (void)path;
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> insetForSection(CollectionView& view, int section) {
        (void)view;
        (void)section;
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacing(CollectionView& view, int section) {
        (void)view;
        (void)section;
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacing(CollectionView& view, int section) {
        (void)view;
        (void)section;
        return std::nullopt;
    }
};

enum class CollectionViewScrollPosition { None, Top, CenteredVertically, Bottom, Left, Right };

class CollectionView : public ScrollView {
  public:
    explicit CollectionView(const Rect& frame = {}, FlowLayout layout = {});
    ~CollectionView() override;

    const FlowLayout& layout() const { return layout_; }
    void setLayout(FlowLayout layout);
    // Neither is owned.
    CollectionViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(CollectionViewDataSource* dataSource);
    CollectionViewDelegate* collectionDelegate() const { return delegate_; }
    void setDelegate(CollectionViewDelegate* delegate);

    void reloadData();
    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfItems(int section) const;
    // These reload the items (their cells come back from the pool).
    void insertItems(const std::vector<IndexPath>& paths);
    void deleteItems(const std::vector<IndexPath>& paths);
    void reloadItems(const std::vector<IndexPath>& paths);

    void registerCellFactory(const std::string& identifier,
                             std::function<std::shared_ptr<CollectionViewCell>()> factory);
    // From the pool, else from the registered factory (null when none).
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier,
                                                            const IndexPath& path);

    CollectionViewCell* cellForItem(const IndexPath& path);
    std::vector<CollectionViewCell*> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point point) const;
    // Content coordinates.
    Rect frameForItem(const IndexPath& path) const;
    void scrollToItem(const IndexPath& path, CollectionViewScrollPosition position, bool animated);

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultiple_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultiple_ = allows; }
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    void selectItem(const IndexPath& path, bool animated);
    void deselectItem(const IndexPath& path, bool animated);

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
        std::vector<Rect> frames;
        Rect box;
    };
    void computeLayout();
    void layoutCells();
    void enqueue(std::shared_ptr<CollectionViewCell> cell, const IndexPath& path);
    void tap(const IndexPath& path);

    FlowLayout layout_;
    CollectionViewDataSource* dataSource_ = nullptr;
    CollectionViewDelegate* delegate_ = nullptr;
    std::vector<Section> sections_;
    bool loaded_ = false;
    bool inLayout_ = false;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> pool_;
    std::map<std::string, std::function<std::shared_ptr<CollectionViewCell>()>> factories_;
    bool allowsSelection_ = true;
    bool allowsMultiple_ = false;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> touched_;
};

using CollectionViewPtr = std::shared_ptr<CollectionView>;

}  // namespace ui
