/*
 * Draws one post of the list as a white card: writer, text, picture grid, time with counters, and
 * the first comments. The table needs the height before there is a cell, so getCellHeight adds up
 * the same parts that getProjectfrom later lays out; a change to one must be made in the other.
 * dequeue supplies a cell with its width, avatar loader and picture handler, and getProjectfrom
 * then fills it from a copy of the post. That copy and the thumbnail list drawn from it feed the
 * grid's callbacks. Since cells are reused, each fill must set or hide everything the previous
 * post left.
 */
#include "community/forum/TDChatTableViewCell.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "app/avatar/AvatarLoader.h"
#include "community/CommunityContext.h"
#include "community/CommunityPictures.h"
#include "community/CommunityViews.h"
#include "community/forum/TDIconCollectionViewCell.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Font.h"
#include "ui/controls/WebImageLoader.h"

namespace community {

using foundation::Json;

namespace {

// Leaves 8 points beside the 32-point avatar. The body below is indented by the same amount, so
// text, pictures and comments line up with the name.
constexpr double kNameX = 40;  // the name's x in the top row
constexpr double kTopHeight = 50;
constexpr double kMiddleHeight = 40;
constexpr double kRowPictures = 80;
// A 20-point line and the 8 points below it, which is how getProjectfrom steps from one comment to
// the next.
constexpr double kCommentRow = 28;
constexpr double kDeleteWidth = 44;

std::string field(const Json& record, const char* key) { return foundation::jsonMemberTextOr(record, key); }

// The 10 extra points are the space above the first comment, where the separating line lies. For
// example, 2 comments take 66 points, and none take no space at all.
double commentsHeight(std::size_t comments) { return comments == 0 ? 0 : comments * kCommentRow + 10; }

}  // namespace

TDChatTableViewCell::TDChatTableViewCell() : ui::TableViewCell(Style::Default, kIdentifier) {
    setSelectionStyle(SelectionStyle::None);
    // The list's grey shows around the card.
    setBackgroundColor(ui::Color::clear());
    contentView()->setBackgroundColor(ui::Color::clear());
    backView_ = std::make_shared<ui::View>();
    backView_->setBackgroundColor(ui::Color::white());
    backView_->setCornerRadius(7);
    topView_ = std::make_shared<ui::View>();
    perIconView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 10, 32, 32});
    perIconView_->setCornerRadius(16);
    perIconView_->setClipsToBounds(true);
    perNameLabel_ = makeLabel(18, ui::Color::black());
    lineLabel_ = makeLabel(14);
    lineLabel_->setText(" | ");
    perSepartLabel_ = makeLabel(14);
    perSepartLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    deleteBtn_ = std::make_shared<ui::Button>();
    deleteBtn_->setTitle("删除");
    deleteBtn_->setTitleColor(ui::Color::rgb255(230, 70, 70));
    deleteBtn_->titleLabel()->setFont(ui::Font::system(14));
    // Whether this button is hidden decides how much room getProjectfrom gives the name and
    // department, so a change must come before the cell is filled.
    deleteBtn_->setHidden(true);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             perIconView_, perNameLabel_, lineLabel_, perSepartLabel_, deleteBtn_})
        topView_->addSubview(v);

    content_ = makeLabel(17, ui::Color::black());
    content_->setNumberOfLines(0);
    imagesView_ = std::make_shared<ui::View>();
    iconCollectionView_ = std::make_shared<ui::CollectionView>(ui::Rect{}, thumbnailGridLayout());
    iconCollectionView_->setBackgroundColor(ui::Color::white());
    iconCollectionView_->setShowsVerticalScrollIndicator(false);
    iconCollectionView_->setScrollEnabled(false);
    iconCollectionView_->registerCellFactory(TDIconCollectionViewCell::kIdentifier, [] {
        return std::make_shared<TDIconCollectionViewCell>();
    });
    iconCollectionView_->setDataSource(this);
    iconCollectionView_->setDelegate(this);
    imagesView_->addSubview(iconCollectionView_);

    middleView_ = std::make_shared<ui::View>();
    iconTime_ = makeIcon("IM_cell_time_bg");
    timeLabel_ = makeLabel(11);
    iconSupport_ = makeIcon("support.png");
    supportLabel_ = makeLabel(15);
    iconDiscuess_ = makeIcon("questionComment");
    discuessLabel_ = makeLabel(15);
    // Added after the like icon and its count, so that it lies over both and takes their taps.
    suportBtn_ = std::make_shared<ui::Button>();
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             iconTime_, timeLabel_, iconSupport_, supportLabel_, iconDiscuess_, discuessLabel_, suportBtn_})
        middleView_->addSubview(v);

    bottomView_ = std::make_shared<ui::View>();
    lineView_ = std::make_shared<ui::View>();
    lineView_->setBackgroundColor(ui::Color::rgb255(225, 225, 225));
    bottomView_->addSubview(lineView_);
    // The comment labels are made once in a fixed number of pairs. getProjectfrom fills and hides
    // them, and creates none while the list scrolls.
    for (std::size_t i = 0; i < kShownComments; ++i) {
        commentNames_.push_back(makeLabel(15, ui::Color::rgb255(34, 181, 119)));
        commentTexts_.push_back(makeLabel(15));
        commentTexts_.back()->setLineBreakMode(ui::LineBreakMode::TruncateTail);
        bottomView_->addSubview(commentNames_.back());
        bottomView_->addSubview(commentTexts_.back());
    }
    // The card goes in first so that it lies behind the other parts.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             backView_, topView_, content_, imagesView_, middleView_, bottomView_})
        contentView()->addSubview(v);
}

// The grid holds plain pointers to this cell. Clearing them keeps a grid that is still held
// elsewhere from calling a destroyed cell.
TDChatTableViewCell::~TDChatTableViewCell() {
    iconCollectionView_->setDataSource(nullptr);
    iconCollectionView_->setDelegate(nullptr);
}

std::shared_ptr<TDChatTableViewCell> TDChatTableViewCell::dequeue(ui::TableView& table, double height,
                                                                 const CommunityContext& context,
                                                                 std::weak_ptr<ui::ViewController> host) {
    auto cell = std::dynamic_pointer_cast<TDChatTableViewCell>(table.dequeueReusableCell(kIdentifier));
    if (!cell)
        cell = std::make_shared<TDChatTableViewCell>();
    cell->setAvatarLoader(context.app ? &context.app->avatarLoader() : nullptr);
    // getProjectfrom takes every width from the cell's bounds, so the frame must be set before the
    // cell is filled.
    cell->setFrame({0, 0, table.bounds().width(), height});
    // Set again for reused cells too, so that the handler belongs to the present host. The host is
    // held weakly: the screen may be gone when a picture is tapped, and the cell must not keep it
    // alive.
    cell->handlePushTohotoView = [host](const std::vector<std::string>& originals, int index) {
        if (auto screen = host.lock())
            showPictures(*screen, originals, index);
    };
    return cell;
}

// Three pictures to a row, rounded up: 3 pictures give 1 row, 4 give 2. The grid's width in
// getProjectfrom is chosen for the same three.
int TDChatTableViewCell::pictureRows(std::size_t pictures) {
    if (pictures == 0)
        return 0;
    const auto rows = static_cast<int>(pictures / 3);
    return pictures % 3 == 0 ? rows : rows + 1;
}

// The text must be measured at the width it is drawn with: getProjectfrom takes 30 and then 40
// points off the cell's width, hence the 70. With 4 pictures and 2 comments the height is the
// text's plus 90, 160, 66 and 20. The parts start at the top of the cell, so the last 20 points
// are the 10 of card below them and the 10 of gap below the card.
double TDChatTableViewCell::getCellHeight(const Json& post, double screenWidth) {
    const std::string text = foundation::jsonMemberStringOr(post, "TALK_DESC");
    const double textPart = textHeight(text, 17, screenWidth - 70) + kTopHeight + kMiddleHeight;
    const double picturePart = pictureRows(foundation::jsonMemberArray(post, "PIC_URL").size()) * kRowPictures;
    const double commentPart = commentsHeight(foundation::jsonMemberArray(post, "COMMENT").size());
    return textPart + picturePart + commentPart + 20;
}

// Fills the cell from top to bottom, each part placed under the end of the one before, so the
// order of the blocks matters. An index outside the list returns at once and leaves the former
// content in place. For a cell 375 points wide, topW is 345, bodyX is 50 and bodyW is 305.
void TDChatTableViewCell::getProjectfrom(const std::vector<Json>& posts, int index, bool isAdd,
                                         const std::string& me) {
    if (index < 0 || static_cast<std::size_t>(index) >= posts.size())
        return;
    // A copy, because didSelectItem reads the pictures' addresses long after this call, when the
    // caller's list may have changed.
    post_ = posts[static_cast<std::size_t>(index)];
    const double cellWidth = bounds().width();
    const double topW = cellWidth - 30;
    const double bodyX = 10 + kNameX;
    const double bodyW = topW - kNameX;

    // The writer.
    topView_->setFrame({10, 0, topW, kTopHeight});
    const std::string phone = field(post_, "PHONE_NO");
    std::string name, dept;
    // Only the text "0" makes a post signed; any other value hides the writer, so an unexpected
    // value does not reveal a name.
    defaultAvatar_ = field(post_, "IS_ANONYMITY") != "0";
    if (!defaultAvatar_) {
        name = foundation::jsonMemberStringOr(post_, "ISSUER_NAME");
        dept = foundation::jsonMemberStringOr(post_, "ISSUER_DEPT");
    } else if (!me.empty() && phone == me) {
        name = foundation::jsonMemberStringOr(post_, "ISSUER_NAME") + "(匿名)";
        dept = foundation::jsonMemberStringOr(post_, "ISSUER_DEPT");
    } else {
        name = "(匿名)";
        dept = "...";
    }
    if (avatars_)
        avatars_->setImageWithID(perIconView_, defaultAvatar_ ? std::string() : phone);
    // The name is measured against the room left of the delete button when that is shown: 301 of
    // 345 points in the example width. The department takes what the name and the bar leave, down
    // to zero.
    const double room = deleteBtn_->isHidden() ? topW : topW - kDeleteWidth;
    perNameLabel_->setText(name);
    perNameLabel_->setFrame({kNameX, 15, textWidth(name, 18, room - kNameX), 20});
    const double lineW = textWidth(lineLabel_->text(), 14, topW);
    lineLabel_->setFrame({perNameLabel_->frame().maxX(), 15, lineW, 20});
    perSepartLabel_->setText(dept);
    const double deptX = lineLabel_->frame().maxX();
    perSepartLabel_->setFrame({deptX, 15, std::max(room - deptX, 0.0), 20});
    deleteBtn_->setFrame({topW - kDeleteWidth, 10, kDeleteWidth, 30});

    // The text.
    const std::string text = foundation::jsonMemberStringOr(post_, "TALK_DESC");
    content_->setText(text);
    const double textH = textHeight(text, 17, bodyW);
    content_->setFrame({bodyX, kTopHeight, bodyW, textH});

    // The pictures.
    thumbnailAry_.clear();
    for (const Json& picture : foundation::jsonMemberArray(post_, "PIC_URL"))
        thumbnailAry_.push_back(field(picture, "thumbnail"));
    const std::size_t n = thumbnailAry_.size();
    const double picturesH = pictureRows(n) * kRowPictures;
    iconCollectionView_->setTag(kGridTagBase + index);
    if (n > 0) {
        imagesView_->setFrame({bodyX, kTopHeight + textH, bodyW, picturesH});
        // 85 points for each picture, but for three at most: 2 pictures make the grid 170 wide, 5
        // make it 255 wide and two rows (160) high.
        iconCollectionView_->setFrame({0, 0, std::min<double>(static_cast<double>(n), 3) * 85, picturesH});
    } else {
        // The empty view still sits at the end of the text, because the next row takes its place
        // from this view's lower edge.
        imagesView_->setFrame({10, kTopHeight + textH, 0, 0});
        iconCollectionView_->setFrame({0, 0, 0, 0});
    }
    iconCollectionView_->reloadData();

    // Time and counters, laid out from the right.
    const double middleY = imagesView_->frame().maxY();
    middleView_->setFrame({bodyX, middleY, bodyW, kMiddleHeight});
    iconTime_->setFrame({0, 14, 12, 12});
    timeLabel_->setText(field(post_, "CREATE_DATE"));
    const std::string likes = "(" + field(post_, "PRAISE_COUNT") + ")";
    const std::string comments = "(" + field(post_, "COMMENT_COUNT") + ")";
    supportLabel_->setText(likes);
    discuessLabel_->setText(comments);
    const double cw = textWidth(comments, 15, bodyW);
    const double lw = textWidth(likes, 15, bodyW);
    const double icon = 16;
    const double y = (kMiddleHeight - icon) / 2;
    // Each frame starts from the one to its right, so the order of these lines matters. With bodyW
    // 305 and both counts 30 wide, the comment count is at 265, its icon at 239, the like count at
    // 189 and its icon at 163. The button then spans 163 to 219, exactly icon and count, and the
    // time ends at 158, before the like icon.
    discuessLabel_->setFrame({bodyW - 10 - cw, y - 2, cw, 20});
    iconDiscuess_->setFrame({discuessLabel_->frame().x() - 10 - icon, y, icon, icon});
    supportLabel_->setFrame({iconDiscuess_->frame().x() - 20 - lw, y - 2, lw, 20});
    iconSupport_->setFrame({supportLabel_->frame().x() - 10 - icon, y, icon, icon});
    suportBtn_->setFrame({iconSupport_->frame().x(), 0, icon + 10 + lw, kMiddleHeight});
    timeLabel_->setFrame({15, y - 2, std::max(iconSupport_->frame().x() - 20, 0.0), 20});
    likeImage_ = field(post_, "TYPE") == "1" ? "selSupport.png" : "support.png";
    iconSupport_->setImage(communityPicture(likeImage_));
    // With isAdd set the counters vanish and the like button beneath is disabled, as it would
    // otherwise still take taps at an empty spot. The time keeps its place and width.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             iconSupport_, supportLabel_, iconDiscuess_, discuessLabel_})
        v->setHidden(isAdd);
    suportBtn_->setEnabled(!isAdd);

    // The first comments.
    const Json& previews = foundation::jsonMemberArray(post_, "COMMENT");
    const double bottomY = middleView_->frame().maxY();
    shownComments_ = static_cast<int>(std::min(previews.size(), kShownComments));
    bottomView_->setHidden(previews.empty());
    lineView_->setHidden(previews.empty());
    bottomView_->setFrame({bodyX, bottomY, bodyW, commentsHeight(previews.size())});
    lineView_->setFrame({5, 0, bodyW - 10, 1});
    double rowY = 10;
    // Runs over all label pairs, not just those in use, since a reused cell may still show
    // comments of another post. The rows in use start at 10, 38, 66 and so on.
    for (std::size_t i = 0; i < kShownComments; ++i) {
        const bool shown = i < previews.size();
        commentNames_[i]->setHidden(!shown);
        commentTexts_[i]->setHidden(!shown);
        if (!shown)
            continue;
        const std::string who = foundation::jsonMemberStringOr(previews[i], "COMMENT_NAME") + "  :";
        const double nameW = textWidth(who, 15, bodyW);
        commentNames_[i]->setText(who);
        commentNames_[i]->setFrame({0, rowY, nameW, 20});
        commentTexts_[i]->setText(" " + foundation::jsonMemberStringOr(previews[i], "COMMENT_DESC"));
        commentTexts_[i]->setFrame({nameW, rowY, std::max(bodyW - nameW, 0.0), 20});
        rowY += 20 + 8;
    }
}

int TDChatTableViewCell::numberOfItems(ui::CollectionView&, int) {
    return static_cast<int>(thumbnailAry_.size());
}

std::shared_ptr<ui::CollectionViewCell> TDChatTableViewCell::cellForItem(ui::CollectionView& grid,
                                                                         const ui::IndexPath& path) {
    auto tile = std::dynamic_pointer_cast<TDIconCollectionViewCell>(
        grid.dequeueReusableCell(TDIconCollectionViewCell::kIdentifier, path));
    if (!tile)
        tile = std::make_shared<TDIconCollectionViewCell>();
    // A reused tile still shows its former picture, so the placeholder goes in before the load; it
    // also stays if the load fails.
    tile->iconView()->setImage(communityPicture("ic_default_picture.png"));
    const auto index = static_cast<std::size_t>(path.item());
    if (index >= thumbnailAry_.size())
        return tile;
    // A reused tile may be asked again before the picture arrives.
    std::weak_ptr<ui::CollectionViewCell> weak = tile;
    const std::string address = thumbnailAry_[index];
    // The tag records which picture the tile now stands for and must be set before the load
    // starts. The callback compares it with its own index and drops a picture that arrives after
    // the tile was given another one.
    tile->setTag(static_cast<int>(index));
    WebImageLoader::shared().loadImage(address, [weak, index](ui::Image image) {
        auto t = std::static_pointer_cast<TDIconCollectionViewCell>(weak.lock());
        if (t && !image.isNull() && t->tag() == static_cast<int>(index))
            t->iconView()->setImage(std::move(image));
    });
    return tile;
}

// Hands over all the full pictures of the post together with the one tapped. They come from the
// same array in the same order as the thumbnails, so the tile's index fits both lists. The handler
// is empty in a cell that did not come through dequeue, hence the check.
void TDChatTableViewCell::didSelectItem(ui::CollectionView& grid, const ui::IndexPath& path) {
    grid.deselectItem(path, false);
    std::vector<std::string> originals;
    for (const Json& picture : foundation::jsonMemberArray(post_, "PIC_URL"))
        originals.push_back(field(picture, "original"));
    if (path.item() >= 0 && static_cast<std::size_t>(path.item()) < originals.size() && handlePushTohotoView)
        handlePushTohotoView(originals, path.item());
}

void TDChatTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    // The card depends on the cell's final size, so it is placed here and not in getProjectfrom.
    // In a cell 200 points high it runs from 10 to 190.
    backView_->setFrame({5, 10, bounds().width() - 10, bounds().height() - 20});
}

}  // namespace community
