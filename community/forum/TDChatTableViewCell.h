#pragma once
// The row of one talk post: the writer (or "(匿名)"), the text, up to nine
// thumbnails in rows of three, the time, the like and comment counters with
// the like button, the user's own posts' delete button and the first three
// comments. The height comes from the record alone. The screens give the
// buttons their tags and actions and answer a thumbnail tap.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

class AvatarLoader;
namespace ui {
class ViewController;
}

namespace community {

struct CommunityContext;

class TDChatTableViewCell : public ui::TableViewCell,
                            public ui::CollectionViewDataSource,
                            public ui::CollectionViewDelegate {
  public:
    static constexpr const char* kIdentifier = "chatCell";
    static constexpr int kGridTagBase = 5000000;
    static constexpr std::size_t kShownComments = 3;

    TDChatTableViewCell();
    ~TDChatTableViewCell() override;

    static const char* getIdentifier() { return kIdentifier; }
    // A row from `table`'s reuse pool (or a new one), `height` high, with the
    // app's avatars and its thumbnails opening the browser over `host`.
    static std::shared_ptr<TDChatTableViewCell> dequeue(ui::TableView& table, double height,
                                                        const CommunityContext& context,
                                                        std::weak_ptr<ui::ViewController> host);
    // Rows of thumbnails for n pictures: three to a row.
    static int pictureRows(std::size_t pictures);
    // The row height of `post` on a screen `screenWidth` wide.
    static double getCellHeight(const foundation::Json& post, double screenWidth);
    // Fills the row with post `index` of `posts`; `isAdd`: the screen shows
    // the counters itself (the post's comments), so the row hides its own and
    // its like button does nothing. `me` is the signed-in user's mobile.
    void getProjectfrom(const std::vector<foundation::Json>& posts, int index, bool isAdd,
                        const std::string& me);
    void setAvatarLoader(AvatarLoader* avatars) { avatars_ = avatars; }

    // A thumbnail tapped: the post's full pictures and the tapped one.
    std::function<void(const std::vector<std::string>& originals, int index)> handlePushTohotoView;

    ui::Button* suportBtn() const { return suportBtn_.get(); }
    ui::Button* deleteBtn() const { return deleteBtn_.get(); }
    ui::View* backView() const { return backView_.get(); }
    ui::Label* perNameLabel() const { return perNameLabel_.get(); }
    ui::Label* perSepartLabel() const { return perSepartLabel_.get(); }
    ui::Label* supportLabel() const { return supportLabel_.get(); }
    ui::Label* discuessLabel() const { return discuessLabel_.get(); }
    ui::CollectionView* iconCollectionView() const { return iconCollectionView_.get(); }
    const std::vector<std::string>& thumbnailAry() const { return thumbnailAry_; }
    const std::string& likeImage() const { return likeImage_; }
    // Whether the avatar was asked for no one (an anonymous post).
    bool showsDefaultAvatar() const { return defaultAvatar_; }
    // The comment rows shown (at most three).
    int shownComments() const { return shownComments_; }

    // The picture grid.
    int numberOfItems(ui::CollectionView& grid, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& grid,
                                                        const ui::IndexPath& path) override;
    void didSelectItem(ui::CollectionView& grid, const ui::IndexPath& path) override;

    void layoutSubviews() override;

  private:
    foundation::Json post_;
    std::vector<std::string> thumbnailAry_;
    std::string likeImage_ = "support.png";
    bool defaultAvatar_ = true;
    int shownComments_ = 0;
    AvatarLoader* avatars_ = nullptr;
    std::shared_ptr<ui::View> backView_, topView_, imagesView_, middleView_, bottomView_, lineView_;
    std::shared_ptr<ui::ImageView> perIconView_, iconTime_, iconSupport_, iconDiscuess_;
    std::shared_ptr<ui::Label> perNameLabel_, lineLabel_, perSepartLabel_, content_, timeLabel_,
        supportLabel_, discuessLabel_, otherLabel_;
    std::vector<std::shared_ptr<ui::Label>> commentNames_, commentTexts_;
    std::shared_ptr<ui::Button> suportBtn_, deleteBtn_;
    std::shared_ptr<ui::CollectionView> iconCollectionView_;
};

}  // namespace community
