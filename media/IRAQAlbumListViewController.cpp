/*
 * Lists the albums of a photo library and reports the tapped one. The first call of assetGroups()
 * triggers reloadAssets, which fills the albums and their posters and then reloads the table; the
 * table in turn asks numberOfRows and cellForRow. Albums and posters are two lists that share one
 * index, so they are always changed together. A cell copies its album and lays out poster, name
 * and count itself.
 */
#include "media/IRAQAlbumListViewController.h"

#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/TextMeasurer.h"

namespace photos {

IRAQAlbumCell::IRAQAlbumCell(std::string reuseIdentifier)
    : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)) {
    setAccessoryType(AccessoryType::DisclosureIndicator);
    imageView()->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView()->setClipsToBounds(true);
    textLabel()->setFont(ui::Font::boldSystem(17));
    setClipsToBounds(true);
}

// Made on first use, because both setAssetsGroup and layoutSubviews need it and either may come
// first.
ui::Label* IRAQAlbumCell::numberLabel() {
    if (!numberLabel_) {
        numberLabel_ = std::make_shared<ui::Label>(ui::Rect{});
        numberLabel_->setFont(ui::Font::system(17));
        numberLabel_->setTextColor(ui::Color::gray());
        numberLabel_->setHighlightedTextColor(ui::Color::white());
        contentView()->addSubview(numberLabel_);
    }
    return numberLabel_.get();
}

void IRAQAlbumCell::setAssetsGroup(const media::PhotoAlbum& group, const media::Image& poster) {
    // The same folder with the same number of items counts as the same album, so a reused cell
    // skips the update. hasGroup_ keeps a fresh cell from matching an album by its default values.
    if (hasGroup_ && group_.folder == group.folder && group_.assets.size() == group.assets.size()) {
        return;
    }
    group_ = group;
    hasGroup_ = true;
    textLabel()->setText(group.name);
    numberLabel()->setText("(" + std::to_string(group.assets.size()) + ")");
    imageView()->setImage(poster);
    setNeedsLayout();
}

// The base class goes first because it places the title, whose right edge is used below. Take a
// row height of 65 and a title from 80 to 280: the title moves to x = 75 with width 205, so its
// right edge stays put. A count 30 wide then takes 30 + 6 off, leaving 169.
void IRAQAlbumCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    // The poster fills a square of the row's height; the texts follow it.
    const double side = contentView()->bounds().height();
    imageView()->setFrame({0, 0, side, side});
    ui::Label* title = textLabel();
    {
        ui::Rect f = title->frame();
        const double right = f.x() + f.width();
        f.origin.x = side + 10;
        f.size.width = std::max(0.0, right - f.origin.x);
        title->setFrame(f);
    }
    ui::Label* number = numberLabel();
    const ui::Size numberSize = number->sizeThatFits({200, 30});
    ui::Rect frame = title->frame();
    frame.size.width = std::max(0.0, frame.size.width - (numberSize.width + 6));
    title->setFrame(frame);
    const ui::Size titleText = title->sizeThatFits(frame.size);
    // A name 60 wide puts the count at 75 + 60 + 6 = 141. A name wider than 169 is held to 169, so
    // the count starts at 250 and still ends at the old right edge, 280.
    const double textWidth = std::min(titleText.width, frame.size.width);
    number->setFrame({frame.x() + textWidth + 6, frame.y() + (frame.height() - numberSize.height) / 2,
                      numberSize.width, numberSize.height});
}

IRAQAlbumListViewController::IRAQAlbumListViewController(PhotoLibraryPtr library,
                                                         foundation::Json infoDic)
    : assetsLibrary_(library ? std::move(library) : sharedPhotoLibrary()),
      infoDic_(std::move(infoDic)) {
    setTitle(foundation::localizedString("照片"));
    setExtendsUnderTopBar(false);
}

const std::vector<media::PhotoAlbum>& IRAQAlbumListViewController::assetGroups() {
    if (!read_) {
        reloadAssets();
    }
    return assetGroups_;
}

void IRAQAlbumListViewController::reloadAssets() {
    // Set before the listing, for two reasons: the table may call assetGroups() during reloadData
    // and must not start another read, and a failed listing is not repeated on every access. Only
    // a direct call of reloadAssets tries again.
    read_ = true;
    auto albums = assetsLibrary_->albums();
    if (!albums.isOk()) {
        // Both lists are emptied and the table reloaded before the delegate hears of the error, so
        // no rows of an earlier listing remain.
        assetGroups_.clear();
        posters_.clear();
        if (table_) table_->reloadData();
        if (delegate_) {
            delegate_->albumListViewControllerDidFailEnumeratingAssetGroupsWithError(*this, albums.status());
        }
        return;
    }
    std::vector<media::PhotoAlbum> groups = std::move(albums).value();
    // Albums A, B, C become C, B, A; only the ends change places. An empty list has no front or
    // back, hence the check.
    if (groups.size() >= 2) {
        std::swap(groups.front(), groups.back());
    }
    assetGroups_ = std::move(groups);
    // The posters must be complete before the table reloads, because cellForRow checks the index
    // against the albums only.
    posters_.clear();
    for (const auto& group : assetGroups_) {
        posters_.push_back(assetsLibrary_->posterImage(group));
    }
    if (table_) {
        table_->reloadData();
    }
}

void IRAQAlbumListViewController::loadView() {
    table_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, 320, 480});
    table_->setDataSource(this);
    table_->setDelegate(this);
    table_->setRowHeight(65);
    setView(table_);
}

void IRAQAlbumListViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Called for its effect: the first appearance reads the library, later ones use the kept list.
    assetGroups();
}

void IRAQAlbumListViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // The tapped row stays highlighted while the next screen is open and is released when the user
    // comes back.
    if (auto selected = table_->indexPathForSelectedRow()) {
        table_->deselectRow(*selected, animated);
    }
}

int IRAQAlbumListViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(assetGroups().size());
}

std::shared_ptr<ui::TableViewCell> IRAQAlbumListViewController::cellForRow(ui::TableView& table,
                                                                        const ui::IndexPath& path) {
    // The cast gives null when there is no cell to reuse, and a new one is made with the same
    // identifier so that it can be reused later.
    auto reused = std::dynamic_pointer_cast<IRAQAlbumCell>(table.dequeueReusableCell("AlbumCell"));
    auto cell = reused ? reused : std::make_shared<IRAQAlbumCell>("AlbumCell");
    const auto index = static_cast<std::size_t>(path.row);
    if (index < assetGroups_.size()) {
        cell->setAssetsGroup(assetGroups_[index], posters_[index]);
    }
    return cell;
}

void IRAQAlbumListViewController::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    const auto index = static_cast<std::size_t>(path.row);
    // A row beyond the current list is ignored.
    if (delegate_ && index < assetGroups_.size()) {
        delegate_->albumListViewController(*this, assetGroups_[index]);
    }
}

}  // namespace photos
