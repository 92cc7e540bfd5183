/*
 * Declares the album list, its table cell and the delegate through which the list answers. The
 * controller is its own table's data source and delegate, so scrolling and taps come straight back
 * to it. It reads the library on first need, hands each album with its poster to a cell, and
 * passes a tapped album or a failed listing on to its delegate. Ownership is one-sided: the list
 * keeps the library and the table alive, but not the delegate.
 */
#pragma once
// The picker's first screen: every album of the photo library, one row each
// with its poster, name and number of items. The first and the last album
// change places once the listing is complete (the library lists the
// camera roll last; users look for it first).

#include <memory>
#include <string>
#include <vector>

#include "media/PhotoPicking.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

namespace photos {

class IRAQAlbumListViewController;

// The list holds this as a plain pointer, so the delegate must outlive the list or be reset to
// null first.
class IRAQAlbumListViewControllerDelegate {
  public:
    virtual ~IRAQAlbumListViewControllerDelegate() = default;
    // The album is a reference into the list's own storage, which the next reloadAssets replaces.
    // Copy it to keep it.
    virtual void albumListViewController(IRAQAlbumListViewController& list,
                                         const media::PhotoAlbum& group) = 0;
    // Comes from reloadAssets with the list already emptied. As the first read can happen while
    // the screen is appearing, this call can arrive then as well.
    virtual void albumListViewControllerDidFailEnumeratingAssetGroupsWithError(
        IRAQAlbumListViewController& list, const foundation::Status& error) = 0;
};

class IRAQAlbumCell : public ui::TableViewCell {
  public:
    explicit IRAQAlbumCell(std::string reuseIdentifier);
    // Null until the first setAssetsGroup; afterwards it points to the cell's own copy.
    const media::PhotoAlbum* assetsGroup() const { return hasGroup_ ? &group_ : nullptr; }
    void setAssetsGroup(const media::PhotoAlbum& group, const media::Image& poster);
    ui::Label* numberLabel();
    void layoutSubviews() override;

  private:
    media::PhotoAlbum group_;
    bool hasGroup_ = false;
    std::shared_ptr<ui::Label> numberLabel_;
};

class IRAQAlbumListViewController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
  public:
    IRAQAlbumListViewController(PhotoLibraryPtr library, foundation::Json infoDic = {});

    const PhotoLibraryPtr& assetsLibrary() const { return assetsLibrary_; }
    const foundation::Json& infoDic() const { return infoDic_; }
    // Read on first need.
    const std::vector<media::PhotoAlbum>& assetGroups();
    // Reads the library again even when a listing is already held, then refreshes the table if it
    // exists.
    void reloadAssets();
    void setDelegate(IRAQAlbumListViewControllerDelegate* delegate) { delegate_ = delegate; }
    // Null until loadView has run.
    ui::TableView* tableView() const { return table_.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    // Must agree with the row height set on the table in loadView.
    double heightForRow(ui::TableView&, const ui::IndexPath&) override { return 65; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    PhotoLibraryPtr assetsLibrary_;
    foundation::Json infoDic_;
    std::vector<media::PhotoAlbum> assetGroups_;
    // Holds one poster per entry of assetGroups_, at the same index.
    std::vector<media::Image> posters_;
    // Says that a read was tried, not that it succeeded.
    bool read_ = false;
    IRAQAlbumListViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<ui::TableView> table_;
};

}  // namespace photos
