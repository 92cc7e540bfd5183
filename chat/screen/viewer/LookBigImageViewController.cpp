/*
 * Shows the pictures of one conversation as side-by-side zoomable pages and lets the user save the
 * current one. A tag is a picture's index in imageInfoArray_, and it also keys pages_ and
 * downloadOwners_. viewDidLoad reads the rows, finds the opening picture and builds at most three
 * pages around it; when a scroll ends on another page, that window moves along. A visited picture
 * without a local file is downloaded, kept in the image folder and put in place of its
 * placeholder. The conversation, the message id and td_queid must be set before the view loads,
 * because the rows are read once there.
 */
#include "chat/screen/viewer/LookBigImageViewController.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/core/ChatFileTransfer.h"
#include "media/PhotoPicking.h"
#include "messaging/reception/XMPPDelegateReceive.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/media/ImageResources.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/media/PictureLoading.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/NavigationBarStyle.h"

namespace {

using chatparts::textOf;
namespace files = foundation::files;

// Large pictures are read and decoded bounded: a 64 MB file at most, and
// never larger than twice the screen, which the 3x zoom still shows sharp.
constexpr std::uintmax_t kMaxPictureFileBytes = 64u << 20;

ui::Image resource(const char* name) { return media::ImageResources::shared().imageNamed(name); }

// Gives the longer screen side in pixels, doubled: a 320 by 480 screen at scale 2 allows 480 * 2 *
// 2 = 1920 pixels.
int pixelsForZoom() {
    const ui::Screen& screen = ui::Screen::main();
    return static_cast<int>(std::max(screen.bounds().width(), screen.bounds().height()) *
                            screen.scale() * 2);
}

// A JPEG starts with the bytes FF D8. The casts matter where char is signed: there 0xFF would read
// as -1 and never match.
bool isJpeg(std::string_view bytes) {
    return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8;
}

}  // namespace

LookBigImageViewController::LookBigImageViewController()
    : LookBigImageViewController(Dependencies{}) {}

// Dependencies left empty are filled with the app's own. app_ is initialised from deps_, so the
// class must declare deps_ first.
LookBigImageViewController::LookBigImageViewController(Dependencies dependencies)
    : deps_(std::move(dependencies)), app_(deps_.app ? *deps_.app : MySingleton::instance()) {
    if (!deps_.store)
        deps_.store = [] { return IMDBAction::instance(); };
    if (!deps_.files)
        deps_.files = chatcore::managerTransfer();
    if (!deps_.pictures)
        deps_.pictures = media::ImageDownloadCache::shared();
    // The shared cache can be null as well; the viewer then makes one of its own, so the later
    // code uses pictures without a check.
    if (!deps_.pictures) {
        media::ImageDownloadCache::Options options;
        options.diskFolder = std::filesystem::path(app_.getVeskoCachePath()) / "pictures";
        deps_.pictures =
            std::make_shared<media::ImageDownloadCache>(options, media::httpImageFetcher());
    }
    if (!deps_.photoLibrary)
        deps_.photoLibrary = photos::sharedPhotoLibrary();
    setHidesBottomBarWhenPushed(true);
}

LookBigImageViewController::~LookBigImageViewController() {
    // Scroll views are shared objects and may outlive the viewer, so they must let go of it as
    // their delegate first.
    if (pager_)
        pager_->setDelegate(nullptr);
    for (auto& [tag, page] : pages_)
        page.scroll->setDelegate(nullptr);
    // Downloads nobody else waits for stop.
    for (const auto& [tag, owner] : downloadOwners_)
        deps_.pictures->cancel(owner.get());
}

// --- The window ---

bool LookBigImageViewController::isInOpeningWindow(int t, int k, int n) {
    if (n <= 3)
        return t >= 0 && t < n;
    // Gives the same answer as looking t up in windowAround(k, n), without building the list. With
    // ten pictures, k = 0 accepts 0 to 2, k = 5 accepts 4 to 6 and k = 9 accepts 7 to 9. t must be
    // a valid tag here, since these conditions don't check its range.
    return (t <= 2 && k <= 1) || (t >= n - 3 && k >= n - 2) || (k - 1 <= t && t <= k + 1);
}

// Returns up to three neighbouring tags that include k. At either end the window shifts inwards
// instead of shrinking: of ten pictures, k = 0 gives 0, 1, 2 and k = 9 gives 7, 8, 9. No pictures
// give an empty window.
std::vector<int> LookBigImageViewController::windowAround(int k, int n) {
    std::vector<int> window;
    if (n <= 3) {
        for (int i = 0; i < n; ++i)
            window.push_back(i);
    } else if (k <= 1) {
        window = {0, 1, 2};
    } else if (k >= n - 2) {
        window = {n - 3, n - 2, n - 1};
    } else {
        window = {k - 1, k, k + 1};
    }
    return window;
}

// Shrinks a picture to fit but doesn't enlarge it, then centres it. On a 320 by 480 screen, a 640
// by 480 picture has s = 0.5 and becomes 320 by 240 at y = 120; a 100 by 100 one keeps its size at
// 110, 190. An empty picture gives an empty frame, which also avoids dividing by zero.
ui::Rect LookBigImageViewController::getImageViewFrame(ui::Size picture, ui::Size screen) {
    if (picture.width <= 0 || picture.height <= 0)
        return {0, 0, 0, 0};
    const double s = std::min(screen.width / picture.width, screen.height / picture.height);
    const double w = s < 1 ? picture.width * s : picture.width;
    const double h = s < 1 ? picture.height * s : picture.height;
    const double x = w < screen.width ? (screen.width - w) / 2 : 0;
    const double y = h < screen.height ? (screen.height - h) / 2 : 0;
    return {x, y, w, h};
}

// The screen's size stands in until loadView has made the pager.
ui::Size LookBigImageViewController::pageSize() const {
    return pager_ ? pager_->bounds().size : ui::Screen::main().bounds().size;
}

// Compares the old and new windows and touches just the difference. Moving from 4, 5, 6 to 5, 6, 7
// drops page 4 and builds page 7, while 5 and 6 keep their views. Dropping comes first, so no more
// than three pages exist at a time.
void LookBigImageViewController::handleImageTagArrayByCurtag(int tag) {
    const std::vector<int> old = showImageTagArray_;
    showImageTagArray_ = windowAround(tag, imageCount_);
    for (int t : old)
        if (std::find(showImageTagArray_.begin(), showImageTagArray_.end(), t) ==
            showImageTagArray_.end())
            removeThisImageByTag(t);
    for (int t : showImageTagArray_)
        if (std::find(old.begin(), old.end(), t) == old.end())
            addThisImageByTag(t);
}

// --- Pages ---

bool LookBigImageViewController::isHaveThisImageByTag(int tag) const {
    if (tag < 0 || tag >= imageCount_)
        return false;
    const MessageInfo& row = imageInfoArray_[static_cast<std::size_t>(tag)];
    return app_
        .getIMImagePathWithURL(textOf(row.mBigImageOrRecordURL), textOf(row.mBigImaggOrRecordName))
        .has_value();
}

// Needs a valid tag, as the index isn't checked here. A missing file, one that can't be read
// within the size limit and one that doesn't decode all give a null image, which callers take as
// nothing to show.
ui::Image LookBigImageViewController::largePicture(int tag) const {
    const MessageInfo& row = imageInfoArray_[static_cast<std::size_t>(tag)];
    // The local name first, then the name the address gives.
    auto path = app_.getIMImagePathWithURL("", textOf(row.mBigImaggOrRecordName));
    if (!path)
        path = app_.getIMImagePathWithURL(textOf(row.mBigImageOrRecordURL), "");
    if (!path)
        return {};
    auto bytes = files::readFile(*path, kMaxPictureFileBytes);
    if (!bytes.isOk())
        return {};
    auto image = media::decodeUpright(*bytes, pixelsForZoom(), ui::Screen::main().scale());
    return image.isOk() ? *image : ui::Image();
}

void LookBigImageViewController::placePicture(Page& page, const ui::Image& image, bool missing) {
    const ui::Size size = pageSize();
    // The caption and the progress bar are subviews of the picture, so they leave the page with it
    // and just their pointers need clearing.
    if (page.picture)
        page.picture->removeFromSuperview();
    page.caption.reset();
    page.progress.reset();
    // The new frame is worked out for scale 1, so an earlier zoom has to go before it is set.
    page.scroll->setZoomScale(1);
    page.picture = std::make_shared<ui::ImageView>(image);
    if (missing) {
        // The backdrop fills the page, so its caption and bar sit mid-page.
        page.picture->setFrame({0, 0, size.width, size.height});
        page.picture->setContentMode(ui::ContentMode::Center);
        page.picture->setBackgroundColor(ui::Color::rgb255(42, 42, 46));
    } else {
        page.picture->setFrame(getImageViewFrame(ui::imageSize(image), size));
    }
    if (missing) {
        page.caption = std::make_shared<ui::Label>(ui::Rect{15, size.height / 2 - 35, 305, 20});
        page.caption->setText(foundation::localizedString("正在加载图片..."));
        page.caption->setTextColor(ui::Color::white());
        page.caption->setFont(ui::Font::system(15));
        page.caption->setTextAlignment(ui::TextAlignment::Center);
        page.caption->setLineBreakMode(ui::LineBreakMode::CharWrap);
        page.caption->setNumberOfLines(0);
        page.caption->setBackgroundColor(ui::Color::clear());
        page.progress = std::make_shared<ui::ProgressView>(ui::ProgressView::Style::Default);
        // A bar without a height of its own gets 2, as it would be invisible otherwise.
        const double barHeight = page.progress->frame().height() > 0 ? page.progress->frame().height() : 2;
        page.progress->setFrame({15, size.height / 2 - 10, size.width - 30, barHeight});
        page.picture->addSubview(page.caption);
        page.picture->addSubview(page.progress);
    }
    page.scroll->addSubview(page.picture);
}

void LookBigImageViewController::addThisImageByTag(int tag) {
    // A page that already exists is left alone; building it again would leave the old scroll view
    // in the pager.
    if (tag < 0 || tag >= imageCount_ || !pager_ || pages_.count(tag))
        return;
    const ui::Size size = pageSize();
    Page page;
    page.scroll = std::make_shared<ui::ScrollView>(
        ui::Rect{tag * size.width, 0, size.width, size.height});
    page.scroll->setBackgroundColor(ui::Color::clear());
    page.scroll->setMinimumZoomScale(1);
    page.scroll->setMaximumZoomScale(3);
    page.scroll->setShowsHorizontalScrollIndicator(false);
    page.scroll->setShowsVerticalScrollIndicator(false);
    page.scroll->setDelegate(this);
    // A file that exists but can't be decoded ends up null too and gets the placeholder.
    const ui::Image large = isHaveThisImageByTag(tag) ? largePicture(tag) : ui::Image();
    placePicture(page, large.isNull() ? resource("IM-downPicBG.png") : large, large.isNull());
    pager_->addSubview(page.scroll);
    pages_[tag] = std::move(page);
}

void LookBigImageViewController::removeThisImageByTag(int tag) {
    auto it = pages_.find(tag);
    if (it == pages_.end())
        return;
    // The delegate goes first, because the scroll view may live on elsewhere. A running download
    // isn't cancelled here: its file is still kept when it arrives.
    it->second.scroll->setDelegate(nullptr);
    it->second.scroll->removeFromSuperview();
    pages_.erase(it);
}

void LookBigImageViewController::downloadImageByTag(int tag, ui::ProgressView* progress) {
    if (tag < 0 || tag >= imageCount_)
        return;
    const MessageInfo& row = imageInfoArray_[static_cast<std::size_t>(tag)];
    const auto url = deps_.files->downloadURL(textOf(row.mBigImageOrRecordURL));
    if (!url)
        return;  // no id of the file server: nothing to fetch, the placeholder stays
    // The address of this object identifies the tag's request to the cache. The map holds it for
    // the viewer's life, so the destructor can cancel with the same pointer.
    auto& owner = downloadOwners_[tag];
    if (!owner)
        owner = std::make_shared<int>(tag);
    const auto alive = ui::alive(this);
    // The progress bar of the page at the time; a rebuilt page gets its own
    // at the next visit.
    std::weak_ptr<ui::ProgressView> bar;
    // The bar is held weakly, and only if it belongs to the tag's present page, so progress that
    // comes after the page has gone finds nothing to update.
    if (auto it = pages_.find(tag); it != pages_.end() && it->second.progress.get() == progress)
        bar = it->second.progress;
    deps_.pictures->load(
        owner.get(), *url,
        alive.bind([tag, url = *url](LookBigImageViewController& self,
                                     foundation::Result<media::Image> image) {
            if (!image.isOk()) {
                // The cache tried a few times already; the page says so and
                // a tap (or the next visit) tries again.
                self.downloadFailed(tag);
                return;
            }
            // The file is written before the button and the page are updated, because both look
            // for it on disk.
            self.keepDownloaded(tag, url, *image);
            if (tag == self.curImageTag_)
                self.updateSaveButton();
            // The user may have moved on and the page may be gone. If it is there, the kept file
            // is preferred, and the picture from the cache fills in when that file can't be read.
            if (auto it = self.pages_.find(tag); it != self.pages_.end()) {
                const ui::Image large = self.largePicture(tag);
                self.placePicture(it->second, large.isNull() ? *image : large, false);
            }
        }),
        [alive, bar](std::uint64_t received, std::uint64_t total) {
            // An unknown total arrives as 0 and can't be divided by.
            if (!alive.isAlive() || total == 0)
                return;
            if (auto view = bar.lock())
                view->setProgress(static_cast<double>(received) / static_cast<double>(total));
        });
}

void LookBigImageViewController::keepDownloaded(int tag, const std::string& url,
                                                const ui::Image& image) {
    const MessageInfo& row = imageInfoArray_[static_cast<std::size_t>(tag)];
    // Only the file server's id names the kept file, through the safe-name check.
    const auto name = messaging::XMPPDelegateReceive::localNameOf(textOf(row.mBigImageOrRecordURL));
    if (!name)
        return;
    const std::filesystem::path target = std::filesystem::path(app_.getImageInfoPath()) / *name;
    std::string bytes;
    // The cache's file is copied as it is, which avoids a second lossy compression.
    if (deps_.pictures->isOnDisk(url)) {
        if (auto read = files::readFile(deps_.pictures->diskPath(url), kMaxPictureFileBytes); read.isOk())
            bytes = std::move(read).value();
    }
    // Covers both a picture that isn't in the disk cache and one whose file couldn't be read: the
    // decoded image is encoded again as JPEG.
    if (bytes.empty()) {
        auto jpeg = media::jpegRepresentation(image, 0.9);
        if (!jpeg.isOk())
            return;
        bytes = std::move(jpeg).value();
    }
    (void)files::writeAtomically(target, bytes);
}

// --- Life ---

void LookBigImageViewController::loadView() {
    const ui::Size size = ui::Screen::main().bounds().size;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(ui::Color::black());
    pager_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, size.width, size.height});
    pager_->setPagingEnabled(true);
    pager_->setShowsHorizontalScrollIndicator(false);
    pager_->setShowsVerticalScrollIndicator(false);
    pager_->setBackgroundColor(ui::Color::black());
    pager_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    pager_->setDelegate(this);
    root->addSubview(pager_);
    setView(root);
}

// The order matters: the rows give the count and the current tag, these decide the window, and the
// pages must exist before the download asks for the current page's progress bar.
void LookBigImageViewController::viewDidLoad() {
    setExtendsUnderTopBar(true);
    const auto alive = ui::alive(this);
    auto tap = std::make_shared<ui::TapGestureRecognizer>(
        alive.bind([](LookBigImageViewController& self, ui::GestureRecognizer& g) {
            if (g.state() == ui::GestureState::Ended)
                self.handleSingleTap();
        }));
    pager_->addGestureRecognizer(tap);

    auto db = deps_.store ? deps_.store() : nullptr;
    if (db) {
        // With td_queid set, the pictures come from the query that also takes this id; otherwise
        // from the one for the whole conversation.
        imageInfoArray_ = td_queid.empty() ? db->getAllImageMessagesByMode(lbiMode, lbiJid)
                                           : db->TDGetAllImageMessagesByMode(lbiMode, lbiJid, td_queid);
    }
    imageCount_ = static_cast<int>(imageInfoArray_.size());
    curImageTag_ = 0;
    if (imageCount_ > 0) {
        for (int i = 0; i < imageCount_; ++i) {
            // The first row with the message id wins. If none matches, the viewer opens on the
            // first picture and no title is set here.
            if (textOf(imageInfoArray_[static_cast<std::size_t>(i)].mMessageID) == curMessageID) {
                curImageTag_ = i;
                char title[32];
                std::snprintf(title, sizeof title, "%d/%d", i + 1, imageCount_);
                setTitle(title);
                break;
            }
        }
    }
    // Only the window's pages are made; the others when the user reaches them.
    showImageTagArray_ = windowAround(curImageTag_, imageCount_);
    for (int tag : showImageTagArray_)
        addThisImageByTag(tag);
    // Neighbouring pages without a file keep their placeholder and are fetched when the user
    // reaches them.
    if (imageCount_ > 0 && !isHaveThisImageByTag(curImageTag_))
        downloadImageByTag(curImageTag_, progressViewAt(curImageTag_));
    const ui::Size size = pageSize();
    pager_->setContentSize({size.width * imageCount_, size.height});
    // Pages lie side by side, so at a width of 320 the picture with tag 2 opens at x = 640.
    pager_->setContentOffset({size.width * curImageTag_, 0});

    saveNote_ = std::make_shared<ui::ImageView>(resource("IM-SavePicOK.png"));
    const ui::Size note = ui::imageSize(saveNote_->image());
    // Centred on the point 160, 240 and transparent until showSaveNote fades it in.
    saveNote_->setFrame({160 - note.width / 2, 240 - note.height / 2, note.width, note.height});
    saveNote_->setAlpha(0);
    view()->addSubview(saveNote_);
}

void LookBigImageViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) {
        auto* bar = nav->navigationBar();
        // Saved just once per visit: if this ran again before the viewer disappeared, the dark
        // look set below would replace the one to restore.
        if (!barBefore_)
            barBefore_ = BarLook{bar->barStyle(), bar->isTranslucent(), bar->barTintColor(),
                                 bar->backgroundImage(), bar->titleTextAttributes()};
        bar->setBackgroundImage(std::nullopt);
        bar->setBarStyle(ui::NavigationBar::Style::Black);
        bar->setTranslucent(true);
        ui::TextAttributes title;
        title.foregroundColor = ui::Color::white();
        bar->setTitleTextAttributes(title);
    }
    const auto alive = ui::alive(this);
    navstyle::setLeftBarButtonItem(
        navigationItem(), "RPW_back.png", "RPW_back_press.png",
        alive.bind([](LookBigImageViewController& self) { self.backAction(); }), 20, 20);
    saveButton_ = std::make_shared<ui::BarButtonItem>(
        foundation::localizedString("保存到相册"), ui::BarButtonItem::Style::Bordered,
        alive.bind([](LookBigImageViewController& self, ui::BarButtonItem&) {
            self.rightButtonAction();
        }));
    navigationItem().setRightBarButtonItem(saveButton_);
    // The button is made anew at each appearance, so its enabled state has to be worked out again.
    updateSaveButton();
}

void LookBigImageViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (auto* nav = navigationController()) {
        // A tap may have hidden the bar, and the next screen needs it back.
        nav->setNavigationBarHidden(false, false);
        auto* bar = nav->navigationBar();
        if (barBefore_) {
            // The screen underneath looks as it did before the viewer came.
            bar->setBarStyle(barBefore_->style);
            bar->setTranslucent(barBefore_->translucent);
            bar->setBarTintColor(barBefore_->tint);
            bar->setBackgroundImage(barBefore_->background);
            bar->setTitleTextAttributes(barBefore_->title);
            barBefore_.reset();
        } else {
            // No look was saved, so the bar gets the app's standard one.
            bar->setTranslucent(false);
            bar->setBarStyle(ui::NavigationBar::Style::Default);
            navstyle::setNavigationBGImage(*bar);
        }
    }
    isFullScreen_ = false;
    td_queid.clear();
}

// Keeps the same picture in view when the width changes, by carrying the offset over as a share of
// the content width. For tag 2 of 5 at width 320 the share is 640 / 1600 = 0.4; at width 480 the
// offset becomes 0.4 * 5 * 480 = 960, which is tag 2 again. The share must be read before the new
// content size is set.
void LookBigImageViewController::viewWillLayoutSubviews() {
    if (!pager_)
        return;
    const double width = pager_->bounds().width();
    const double oldContent = pager_->contentSize().width;
    const double fraction = oldContent > 0 ? pager_->contentOffset().x / oldContent : 0;
    const ui::Size size = pager_->bounds().size;
    for (auto& [tag, page] : pages_)
        page.scroll->setFrame({tag * width, 0, size.width, size.height});
    pager_->setContentSize({imageCount_ * width, size.height});
    pager_->setContentOffset({fraction * imageCount_ * width, 0});
}

// --- Actions ---

void LookBigImageViewController::updateSaveButton() {
    // The button doesn't exist before the first viewWillAppear, while a download can already start
    // in viewDidLoad.
    if (saveButton_)
        saveButton_->setEnabled(isHaveThisImageByTag(curImageTag_));
}

void LookBigImageViewController::downloadFailed(int tag) {
    auto it = pages_.find(tag);
    // A page that has left the window, or that already shows a picture, has no caption to carry
    // the message.
    if (it == pages_.end() || !it->second.caption)
        return;
    it->second.failed = true;
    it->second.caption->setText(foundation::localizedString("图片加载失败，轻触重试"));
    if (it->second.progress)
        it->second.progress->setHidden(true);
}

void LookBigImageViewController::handleSingleTap() {
    if (auto it = pages_.find(curImageTag_); it != pages_.end() && it->second.failed) {
        Page& page = it->second;
        // Cleared before the retry, so further taps while it loads toggle the bar instead of
        // starting another download.
        page.failed = false;
        page.caption->setText(foundation::localizedString("正在加载图片..."));
        if (page.progress) {
            page.progress->setProgress(0);
            page.progress->setHidden(false);
        }
        downloadImageByTag(curImageTag_, page.progress.get());
        return;
    }
    auto* nav = navigationController();
    if (!nav)
        return;
    // Outside a failed page, a tap switches between full screen and the visible bar.
    const bool hide = !nav->isNavigationBarHidden();
    isFullScreen_ = hide;
    nav->setNavigationBarHidden(hide, false);
}

void LookBigImageViewController::backAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

void LookBigImageViewController::rightButtonAction() {
    if (imageCount_ == 0 || !isHaveThisImageByTag(curImageTag_) || !deps_.photoLibrary) {
        showSaveNote(false);
        return;
    }
    const MessageInfo& row = imageInfoArray_[static_cast<std::size_t>(curImageTag_)];
    auto path = app_.getIMImagePathWithURL(textOf(row.mBigImageOrRecordURL),
                                           textOf(row.mBigImaggOrRecordName));
    std::string bytes;
    if (path) {
        if (auto read = files::readFile(*path, kMaxPictureFileBytes); read.isOk())
            bytes = std::move(read).value();
    }
    // The file as it came, when it is a JPEG; anything else is saved as one.
    if (!isJpeg(bytes)) {
        const ui::Image shown = largePicture(curImageTag_);
        auto jpeg = shown.isNull() ? foundation::Result<std::string>(foundation::Status::error("no picture"))
                                   : media::jpegRepresentation(shown, 0.9);
        bytes = jpeg.isOk() ? std::move(jpeg).value() : std::string();
    }
    // Empty bytes count as a failure without asking the photo library.
    const bool saved = !bytes.empty() && deps_.photoLibrary->saveImage(bytes).isOk();
    showSaveNote(saved);
}

void LookBigImageViewController::showSaveNote(bool saved) {
    if (!saveNote_)
        return;
    saveNote_->setImage(resource(saved ? "IM-SavePicOK.png" : "IM-SavePicNO.png"));
    view()->bringSubviewToFront(saveNote_.get());
    // The animations hold the note weakly, so they don't keep it alive after the viewer has
    // closed. The fade-out starts when the fade-in completes, and the success picture is put back
    // at the end.
    std::weak_ptr<ui::ImageView> note = saveNote_;
    ui::Animator::animate(
        3, [note] { if (auto n = note.lock()) n->setAlpha(1); },
        [note](bool) {
            ui::Animator::animate(
                3, [note] { if (auto n = note.lock()) n->setAlpha(0); },
                [note](bool) {
                    if (auto n = note.lock())
                        n->setImage(resource("IM-SavePicOK.png"));
                });
        });
}

void LookBigImageViewController::showPage(int tag) {
    if (!pager_ || tag < 0 || tag >= imageCount_)
        return;
    pager_->setContentOffset({tag * pager_->bounds().width(), 0});
    // Moving the offset in code isn't a finished scroll, so the handler is called directly to
    // update the title, the window and the download.
    scrollViewDidEndDecelerating(*pager_);
}

// --- Scroll views ---

ui::View* LookBigImageViewController::viewForZooming(ui::ScrollView& scrollView) {
    // The pager isn't in pages_, so it gets null here and doesn't zoom; just the pages do.
    for (auto& [tag, page] : pages_)
        if (page.scroll.get() == &scrollView)
            return page.picture.get();
    return nullptr;
}

void LookBigImageViewController::scrollViewDidZoom(ui::ScrollView& scrollView) {
    ui::View* picture = viewForZooming(scrollView);
    if (!picture)
        return;
    const ui::Size bounds = scrollView.bounds().size;
    const ui::Size content = scrollView.contentSize();
    // Centres a picture smaller than the page and leaves a larger one filling its content. On a
    // 320 by 480 page, content of 320 by 240 gives dy = 120 and the centre 160, 240; content of
    // 960 by 720 gives no shift and the centre 480, 360.
    const double dx = bounds.width > content.width ? (bounds.width - content.width) / 2 : 0;
    const double dy = bounds.height > content.height ? (bounds.height - content.height) / 2 : 0;
    picture->setCenter({content.width / 2 + dx, content.height / 2 + dy});
}

void LookBigImageViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    (void)scrollView;
    if (!pager_ || pager_->bounds().width() <= 0 || imageCount_ == 0)
        return;
    // The pages share this delegate, so the position is read from the pager whichever view
    // stopped. The division cuts off: an offset of 700 at width 320 gives tag 2. The upper limit
    // covers an offset beyond the last page.
    const int d = std::min(imageCount_ - 1,
                           static_cast<int>(std::abs(pager_->contentOffset().x) / pager_->bounds().width()));
    // Scrolling inside a zoomed page ends here, so its zoom is kept.
    if (d == curImageTag_)
        return;
    // The page being left may stay in the window, and it should show the whole picture when the
    // user returns.
    if (auto it = pages_.find(curImageTag_); it != pages_.end())
        it->second.scroll->setZoomScale(1);
    char title[32];
    std::snprintf(title, sizeof title, "%d/%d", d + 1, imageCount_);
    setTitle(title);
    curImageTag_ = d;
    // Builds the page for d, which must exist before progressViewAt(d) is asked for its bar below.
    // curImageTag_ is already set, as updateSaveButton reads it.
    handleImageTagArrayByCurtag(d);
    if (isHaveThisImageByTag(d)) {
        updateSaveButton();
    } else {
        if (saveButton_)
            saveButton_->setEnabled(false);
        downloadImageByTag(d, progressViewAt(d));
    }
}

// --- State ---

std::vector<int> LookBigImageViewController::builtPages() const {
    std::vector<int> tags;
    for (const auto& [tag, page] : pages_)
        tags.push_back(tag);
    return tags;
}

// The pointers from this and the next lookups stay owned by the page; don't keep them, since
// moving the window or placing a new picture can destroy the views.
ui::ScrollView* LookBigImageViewController::pageAt(int tag) const {
    auto it = pages_.find(tag);
    return it == pages_.end() ? nullptr : it->second.scroll.get();
}

ui::ImageView* LookBigImageViewController::imageViewAt(int tag) const {
    auto it = pages_.find(tag);
    return it == pages_.end() ? nullptr : it->second.picture.get();
}

// Null for a page that isn't built and also for one that shows its picture, as placePicture makes
// a bar just for the placeholder.
ui::ProgressView* LookBigImageViewController::progressViewAt(int tag) const {
    auto it = pages_.find(tag);
    return it == pages_.end() ? nullptr : it->second.progress.get();
}

ui::Label* LookBigImageViewController::captionAt(int tag) const {
    auto it = pages_.find(tag);
    return it == pages_.end() ? nullptr : it->second.caption.get();
}
