/*
 * Builds and runs the form for a new post: text, a grid of pictures with an add tile at the end,
 * and an anonymity switch. pictures_ is the shared state. Library picks and camera shots go into
 * it through addPictures, and the browser's closing notice trims it through browserClosed. Each of
 * these changes ends in layoutGrid, which resizes the grid and reloads it. submitContent hands
 * text, switch and pictures to a NewPostSubmission, whose running state decides whether taps on
 * the grid and on the submit button count. The views exist only from viewDidLoad on, so the
 * methods that use them must not run earlier.
 */
#include "community/forum/TDAddQuestionViewController.h"

#include <utility>

#include "app/MySingleton.h"
#include "community/CommunityPictures.h"
#include "community/CommunityViews.h"
#include "community/forum/TDIconCollectionViewCell.h"
#include "media/IRAQPhotoPickerController.h"
#include "media/PhotoPicking.h"
#include "media/TDShowSysImagePicker.h"
#include "media/VHPhotoBrowser.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/KRAlbumActionSheet.h"
#include "ui/controls/NavigationBarStyle.h"

namespace community {

namespace {

constexpr double kThumbnailSide = 150;  // pixels of a camera picture's thumbnail
constexpr double kMiddleHeight = 40;

// Four tiles to a row of the form, 70 points apart down.
ui::FlowLayout formGridLayout() {
    ui::FlowLayout layout = thumbnailGridLayout();
    layout.minimumInteritemSpacing = 10;
    layout.minimumLineSpacing = 5;
    layout.sectionInset.right = 0;
    return layout;
}

}  // namespace

TDAddQuestionViewController::TDAddQuestionViewController(CommunityContext context)
    : context_(context.resolved()) {
    setTitle("我要吐槽");
}

// The notification center, the grid, the text view and the scroll view were all given a plain
// pointer to this object. Each may be held elsewhere and outlive the controller, so the pointers
// are withdrawn here. The null checks cover a controller destroyed before viewDidLoad made the
// views.
TDAddQuestionViewController::~TDAddQuestionViewController() {
    if (context_.center)
        context_.center->removeObserver(this);
    if (iconCollecView_) {
        iconCollecView_->setDataSource(nullptr);
        iconCollecView_->setDelegate(nullptr);
    }
    if (textContentView_)
        textContentView_->setDelegate(nullptr);
    if (backScrollView_)
        backScrollView_->setDelegate(nullptr);
}

// Needs the controller to be owned by a shared_ptr already; shared_from_this cannot work in the
// constructor. That is why the callbacks are wired in viewDidLoad and later.
std::shared_ptr<TDAddQuestionViewController> TDAddQuestionViewController::self() {
    return std::static_pointer_cast<TDAddQuestionViewController>(shared_from_this());
}

void TDAddQuestionViewController::loadView() { setView(makeScreenRoot(ui::Color::white())); }

void TDAddQuestionViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    const ui::Rect b = view()->bounds();
    backScrollView_ = std::make_shared<ui::ScrollView>(b);
    backScrollView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // Always a point taller than the view, so it can be dragged to end editing.
    backScrollView_->setContentSize({b.width(), b.height() + 1});
    // The form's scroll view and the grid share this object as delegate. The grid's own scrolling
    // is switched off below, so the drag that ends editing is a drag of the form.
    backScrollView_->setDelegate(static_cast<ui::CollectionViewDelegate*>(this));
    view()->addSubview(backScrollView_);

    textContentView_ = std::make_shared<ui::TextView>(ui::Rect{10, 10, b.width() - 20, 120});
    textContentView_->setFont(ui::Font::system(16));
    textContentView_->setDelegate(this);
    backScrollView_->addSubview(textContentView_);
    titleLabel_ = makeLabel(16, ui::Color::lightGray());
    titleLabel_->setText("说点什么吧…");
    titleLabel_->setFrame({15, 17, b.width() - 30, 20});
    // The hint lies on top of the text view, so it must let touches through, or a tap on the hint
    // would not start editing.
    titleLabel_->setUserInteractionEnabled(false);
    backScrollView_->addSubview(titleLabel_);

    iconCollecView_ = std::make_shared<ui::CollectionView>(ui::Rect{}, formGridLayout());
    iconCollecView_->setBackgroundColor(ui::Color::white());
    iconCollecView_->setShowsVerticalScrollIndicator(false);
    iconCollecView_->setScrollEnabled(false);
    iconCollecView_->registerCellFactory(TDIconCollectionViewCell::kIdentifier,
                                         [] { return std::make_shared<TDIconCollectionViewCell>(); });
    iconCollecView_->setDataSource(this);
    iconCollecView_->setDelegate(this);
    backScrollView_->addSubview(iconCollecView_);

    // The views and the observer keep these callbacks, and the controller owns the views. A strong
    // pointer in a callback would form a cycle and the controller would never be destroyed, so
    // each one locks a weak pointer first.
    std::weak_ptr<TDAddQuestionViewController> weak = self();
    middleView_ = std::make_shared<ui::View>();
    middleView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock())
            s->view()->endEditing(true);
    }));
    iconView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 10, 20, 20});
    iconView_->setImage(communityPicture("unName"));
    auto anonymous = makeLabel(15);
    anonymous->setText("匿名");
    anonymous->setFrame({26, 10, 40, 20});
    // The button has no title or picture of its own. It covers the icon (x 0 to 20) and the label
    // (26 to 66) and is added after them, so a tap on either one flips the switch.
    anonymityButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 70, kMiddleHeight});
    anonymityButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto s = weak.lock())
            s->chooseUname();
    });
    uploadingLabel_ = makeLabel(14, kCommunityGreen);
    uploadingLabel_->setText("正在上传图片，请稍候…");
    uploadingLabel_->setHidden(true);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{iconView_, anonymous, anonymityButton_,
                                                                          uploadingLabel_})
        middleView_->addSubview(v);
    backScrollView_->addSubview(middleView_);
    // Reads or sets the frames of the scroll view, text view, grid, middle view and uploading
    // label, so it has to come after all of them are made.
    layoutGrid();
    // Other browsers may post the same notification, so only a notice whose sender is the browser
    // opened by showPicture is taken. A notice without an object as userInfo still closes the
    // browser, but with null flags, which leaves the pictures as they are.
    context_.center->addObserver(this, photos::VHPhotoBrowser::kDeleteIconNotification,
                                 [weak](const foundation::Notification& note) {
                                     auto s = weak.lock();
                                     if (s && s->browser_ && note.sender == s->browser_)
                                         s->browserClosed(note.userInfo.is_object()
                                                              ? note.userInfo.value(
                                                                    photos::VHPhotoBrowser::kDeleteFlagsKey,
                                                                    foundation::Json())
                                                              : foundation::Json());
                                 });
}

void TDAddQuestionViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    std::weak_ptr<TDAddQuestionViewController> weak = self();
    navstyle::setLeftBarButtonItem(navigationItem(), "RPW_back.png", "RPW_back_press.png",
                                   [weak] {
                                       if (auto s = weak.lock())
                                           s->backAction();
                                   },
                                   20, 20);
    // This method runs again whenever the screen comes back. The item is made once and kept, so
    // the enabled state set by setSubmitting survives a return to the form.
    if (!submitItem_) {
        submitItem_ = std::make_shared<ui::BarButtonItem>("提交", ui::BarButtonItem::Style::Done,
                                                          [weak](ui::BarButtonItem&) {
                                                              if (auto s = weak.lock())
                                                                  s->submitContent();
                                                          });
        submitItem_->setTintColor(ui::Color::rgb255(34, 181, 119));
        submitItem_->setEnabled(!isSubmitting());
    }
    navigationItem().setRightBarButtonItem(submitItem_);
}

void TDAddQuestionViewController::backAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

void TDAddQuestionViewController::chooseUname() {
    // The switch is kept as the text "0" or "1"; submitContent compares it with "1", so no other
    // value may be stored here.
    isAnonymity_ = isAnonymity_ == "0" ? "1" : "0";
    iconView_->setImage(communityPicture(isAnonymity_ == "1" ? "selUname" : "unName"));
}

void TDAddQuestionViewController::didChange(ui::TextView& view) {
    titleLabel_->setHidden(!view.text().empty());
}

void TDAddQuestionViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (textContentView_)
        textContentView_->resignFirstResponder();
}

// Places everything below the text view from the number of pictures, then reloads the grid. The
// add tile takes a place too, so the rows are pictures / 4 + 1: with 3 pictures the 4 tiles fit
// one row and the height is 90, with 4 pictures the fifth tile opens a second row and it is 160,
// with 9 it is 230. Call it after every change to pictures_, or the grid shows old tiles.
void TDAddQuestionViewController::layoutGrid() {
    const ui::Rect text = textContentView_->frame();
    const double height = static_cast<double>(pictures_.size() / 4) * 70 + 90;
    iconCollecView_->setFrame({10, text.maxY() + 5, text.width(), height});
    const double width = backScrollView_->bounds().width();
    middleView_->setFrame({10, iconCollecView_->frame().maxY(), width - 20, kMiddleHeight + 30});
    uploadingLabel_->setFrame({0, kMiddleHeight, width - 20, 20});
    iconCollecView_->reloadData();
}

int TDAddQuestionViewController::numberOfItems(ui::CollectionView&, int) {
    // The add tile is counted even when the form is full; tapAddItem then answers with the alert.
    return static_cast<int>(pictures_.size()) + 1;
}

std::shared_ptr<ui::CollectionViewCell> TDAddQuestionViewController::cellForItem(ui::CollectionView& grid,
                                                                                 const ui::IndexPath& path) {
    auto tile = std::dynamic_pointer_cast<TDIconCollectionViewCell>(
        grid.dequeueReusableCell(TDIconCollectionViewCell::kIdentifier, path));
    if (!tile)
        tile = std::make_shared<TDIconCollectionViewCell>();
    // The item whose index equals pictures_.size() is the add tile; didSelectItem draws the same
    // line between the two kinds.
    const auto index = static_cast<std::size_t>(path.item());
    tile->iconView()->setImage(index < pictures_.size() ? pictures_[index].thumbnail
                                                        : communityPicture("TDAskAddImageDefautl.png"));
    return tile;
}

void TDAddQuestionViewController::didSelectItem(ui::CollectionView& grid, const ui::IndexPath& path) {
    grid.deselectItem(path, false);
    // While a submission runs, the pictures can be neither opened nor added to from the grid, so
    // the form keeps showing what was sent.
    if (isSubmitting())
        return;
    if (static_cast<std::size_t>(path.item()) < pictures_.size())
        showPicture(path.item());
    else
        tapAddItem();
}

void TDAddQuestionViewController::tapAddItem() {
    if (pictures_.size() >= NewPostSubmission::kMaxPictures) {
        context_.alert(foundation::localizedString("最多可以选择9张图片"));
        return;
    }
    view()->endEditing(true);
    sheet_ = std::make_shared<KRAlbumActionSheet>();
    // The order of the two titles matters: choosePictureSource reads index 0 as the library and 1
    // as the camera, and ignores other values.
    sheet_->setActionSheet(std::make_shared<ui::ActionSheet>(
        "", sheet_, foundation::localizedString("取消"), "",
        std::vector<std::string>{foundation::localizedString("从手机相册选择"), foundation::localizedString("拍照")}));
    std::weak_ptr<TDAddQuestionViewController> weak = self();
    sheet_->setHandleSelectEvent([weak](int index) {
        if (auto s = weak.lock())
            s->choosePictureSource(index);
    });
    sheet_->showInView(view());
}

// Makes the thumbnail for pictures that come without one, from the camera or annotated in the
// browser. Library pictures bring their own thumbnail and do not pass through here.
PostPicture TDAddQuestionViewController::fromPicture(const ui::Image& full) const {
    const auto side = static_cast<int>(kThumbnailSide);
    return {context_.app->scaleImage(full, side, side), full};
}

void TDAddQuestionViewController::choosePictureSource(int index) {
    std::weak_ptr<TDAddQuestionViewController> weak = self();
    if (index == 0 && pictures_.size() < NewPostSubmission::kMaxPictures) {
        auto library = photos::sharedPhotoLibrary();
        picker_ = photos::IRAQPhotoPickerController::initWithNewAssetsLibrary(
            library, [weak, library](const photos::IRAQPickerResult& result) {
                auto s = weak.lock();
                if (!s)
                    return;
                std::vector<PostPicture> chosen;
                // A result without assets adds nothing, but the picker is still dismissed below.
                if (result.assets) {
                    for (const auto& [key, asset] : *result.assets) {
                        auto full = library->fullScreenImage(asset, photos::fullScreenPixels());
                        // A picture needs both sizes to be posted; an asset that yields only one
                        // of them is left out.
                        auto thumbnail = library->thumbnail(asset);
                        if (full && thumbnail)
                            chosen.push_back({*thumbnail, *full});
                    }
                }
                if (s->picker_)
                    s->picker_->dismissViewController(true);
                s->picker_.reset();
                s->addPictures(std::move(chosen));
            });
        // The picker may only fill the places left: with 4 pictures in the form it allows 5. The
        // size check above keeps this subtraction of unsigned values from reaching zero or
        // wrapping round.
        picker_->setMaxSelectNum(static_cast<int>(NewPostSubmission::kMaxPictures - pictures_.size()));
        presentViewController(picker_, true);
    } else if (index == 1) {
        camera_ = std::make_shared<photos::KRSysPhotographyHelper>();
        camera_->showOnPickerViewControllerSourceType(
            1, this, [weak](const media::Image* image, const photos::ImagePickerInfo*) {
                auto s = weak.lock();
                // Without a usable image the form stays as it was. The limit is not checked in
                // this branch; addPictures enforces it.
                if (s && image && !image->isNull())
                    s->addPictures({s->fromPicture(*image)});
            });
    }
}

// The one place where the limit is enforced for every source. Pictures beyond it are dropped from
// the end: with 7 in the form and 4 given, the first 2 go in. An empty list only lays the grid out
// again.
void TDAddQuestionViewController::addPictures(std::vector<PostPicture> pictures) {
    for (auto& picture : pictures) {
        if (pictures_.size() >= NewPostSubmission::kMaxPictures)
            break;
        pictures_.push_back(std::move(picture));
    }
    layoutGrid();
}

void TDAddQuestionViewController::showPicture(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= pictures_.size())
        return;
    // The picture looked at becomes the first one, and the browser opens on it.
    std::swap(pictures_[0], pictures_[static_cast<std::size_t>(index)]);
    layoutGrid();
    // The reload has to be carried out now, because the loop below asks the grid for its tiles; a
    // picture without a tile gets no source view.
    iconCollecView_->layoutIfNeeded();
    auto list = std::make_shared<std::vector<photos::VHPhotoPtr>>();
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        auto photo = std::make_shared<photos::VHPhoto>();
        photo->image = pictures_[i].full;
        // The browser opens from the picture's tile and closes onto it.
        auto* tile = dynamic_cast<TDIconCollectionViewCell*>(
            iconCollecView_->cellForItem(ui::IndexPath(0, static_cast<int>(i))));
        if (tile)
            photo->setSrcImageView(std::static_pointer_cast<ui::ImageView>(tile->iconView()->shared_from_this()));
        list->push_back(photo);
    }
    // The browser and the form share this one list, photo i standing for pictures_[i].
    // browserClosed relies on that pairing, so pictures_ must not be reordered while the browser
    // is open.
    browsing_ = list;
    auto browser = std::make_shared<photos::VHPhotoBrowser>();
    // "编辑" annotates a picture; the mark keeps it in the post or takes it out.
    browser->setNeedUserEdit(true);
    browser->setMarking(context_.center);
    browser->setCurrentPhotoIndex(0);
    browser->setPhotos(list);
    // Only an identity to compare with the notice's sender; it is never dereferenced and keeps
    // nothing alive. It is set before showIn so that any notice from this browser can be matched.
    browser_ = browser.get();
    browser->showIn(*this);
}

// Rebuilds pictures_ from the flags, keeping the order: flags "1", "0", "1" leave the first and
// third pictures. Anything but the text "1" takes a picture out, and if all are out the form is
// left with just the add tile.
void TDAddQuestionViewController::browserClosed(const foundation::Json& flags) {
    browser_ = nullptr;
    // Taking the list out of the member ends the browsing session, and the list is released when
    // this method returns.
    const photos::VHPhotoList browsing = std::exchange(browsing_, nullptr);
    // The flags go by position; a list of another length cannot be matched.
    if (!browsing || !flags.is_array() || flags.size() != pictures_.size() ||
        browsing->size() != pictures_.size()) {
        layoutGrid();
        return;
    }
    std::vector<PostPicture> kept;
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        if (!flags[i].is_string() || flags[i].get<std::string>() != "1")
            continue;
        // Annotated pictures come back in the browser's photos.
        const ui::Image& edited = (*browsing)[i]->image;
        // An image that still shares its pixels with the picture was not annotated, so the picture
        // moves over with its old thumbnail. An annotated one needs a new thumbnail to match.
        if (!edited.isNull() && !edited.sharesPixelsWith(pictures_[i].full))
            kept.push_back(fromPicture(edited));
        else
            kept.push_back(std::move(pictures_[i]));
    }
    pictures_ = std::move(kept);
    layoutGrid();
}

// Only shows the state; whether a submission runs is asked of submission_ by isSubmitting. The
// submit item may not exist yet, since viewWillAppear makes it, hence the check.
void TDAddQuestionViewController::setSubmitting(bool submitting) {
    if (submitItem_)
        submitItem_->setEnabled(!submitting);
    uploadingLabel_->setHidden(!submitting);
    textContentView_->setEditable(!submitting);
}

void TDAddQuestionViewController::submitContent() {
    textContentView_->resignFirstResponder();
    // A second tap while the pictures go up would post twice.
    if (isSubmitting())
        return;
    // One submission object serves all attempts from this form, so a new try after a failure
    // starts it again.
    if (!submission_)
        submission_ = std::make_shared<NewPostSubmission>(context_);
    std::weak_ptr<TDAddQuestionViewController> weak = self();
    // The outcome's message must be shown even when the form is already gone, so the callback
    // carries its own copy of the context instead of reaching it through the weak pointer.
    const CommunityContext context = context_;
    const bool withPictures = !pictures_.empty();
    submission_->start(
        textContentView_->text(), isAnonymity_ == "1", pictures_,
        // The pictures are up: the form goes, the post follows.
        [weak] {
            auto s = weak.lock();
            if (s && s->navigationController())
                s->navigationController()->popViewController(true);
        },
        [weak, context](const NewPostSubmission::Outcome& outcome) {
            if (auto s = weak.lock())
                s->setSubmitting(false);
            context.alert(outcome.message);
        });
    // Checked after start because a submission can be over by the time it returns; blocking the
    // form then would leave it blocked, as no outcome would follow to release it. A post without
    // pictures does not show the uploading line.
    if (withPictures && isSubmitting())
        setSubmitting(true);
}

}  // namespace community
