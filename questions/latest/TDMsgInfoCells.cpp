#include "questions/latest/TDMsgInfoCells.h"

#include <filesystem>

#include "app/MySingleton.h"
#include "chat/screen/core/ChatFileTransfer.h"
#include "chat/screen/core/ThumbnailFetches.h"
#include "media/VHPhotoBrowser.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/SafeName.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

namespace questions {

using foundation::Json;

namespace {

constexpr const char* kLoadingPicture = "Loading.png";
constexpr const char* kFailedPicture = "Loadfail.png";
constexpr const char* kNoFile = "kovara";

ui::Image picture(const std::string& name) { return media::ImageResources::shared().imageNamed(name); }

ui::Image bubble() { return picture("IM-bubble-L.png").stretchableImage(25, 40); }

std::shared_ptr<ui::Label> makeDateLabel() {
    auto label = std::make_shared<ui::Label>(ui::Rect{60, 5, 200, 18});
    label->setFont(ui::Font::system(12));
    label->setTextColor(ui::Color::gray());
    return label;
}

// The picture's size on the row, by its orientation.
ui::Size shownSize(const ui::Image& image) {
    if (image.pixelHeight() > image.pixelWidth())
        return {150, 205};
    if (image.pixelWidth() > image.pixelHeight())
        return {205, 150};
    return {150, 150};
}

}  // namespace

std::string MsgInfoFile::path() const { return (std::filesystem::path(folder) / name).string(); }

std::optional<MsgInfoFile> msgInfoFile(const MsgInfoFiles& files, const std::string& address) {
    if (address.empty() || address == kNoFile || !files.files)
        return std::nullopt;
    const auto url = files.files->downloadURL(address);
    if (!url)
        return std::nullopt;
    const auto slash = url->rfind('/');
    // The name came over the network: only a safe last component is used.
    auto name = foundation::safeFileName(slash == std::string::npos ? *url : url->substr(slash + 1));
    if (!name)
        return std::nullopt;
    return MsgInfoFile{*url, files.pictureFolder, *name};
}

double TDImageCell::rowHeight(const MsgInfoFiles& files, const Json& msg) {
    const auto file = msgInfoFile(files, foundation::jsonMemberTextOr(msg, "smallImageURL", ""));
    if (!file)
        return 255;
    auto image = media::imageWithContentsOfFile(file->path());
    if (!image || image->isNull())
        return 255;
    return image->pixelHeight() > image->pixelWidth() ? 265 : 210;
}

TDImageCell::TDImageCell(MsgInfoFiles files)
    : ui::TableViewCell(Style::Default, kIdentifier),
      files_(std::move(files)),
      msgImage_(std::make_shared<ui::ImageView>()),
      bgImageView_(std::make_shared<ui::ImageView>()),
      dateLabel_(makeDateLabel()) {
    msgImage_->setContentMode(ui::ContentMode::ScaleAspectFill);
    msgImage_->setClipsToBounds(true);
    msgImage_->setCornerRadius(4);
    msgImage_->setUserInteractionEnabled(true);
    const auto alive = lifetime_.of(this);
    msgImage_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        alive.bind([](TDImageCell& self, ui::GestureRecognizer&) { self.tapLookBigImage(); })));
    contentView()->addSubview(bgImageView_);
    contentView()->addSubview(msgImage_);
    contentView()->addSubview(dateLabel_);
}

TDImageCell::~TDImageCell() {
    lifetime_.end();
}

void TDImageCell::place(double width, double height) {
    // From the row's fixed picture top, however often the row is laid out.
    bgImageView_->setFrame({59, kPictureTop + 4, width + 22, height + 10});
    msgImage_->setFrame({75, kPictureTop + 9, width, height});
}

void TDImageCell::layoutImageCell() {
    bgImageView_->setImage(bubble());
    const std::string address = foundation::jsonMemberTextOr(msgDict_, "smallImageURL", "");
    if (const auto file = msgInfoFile(files_, address)) {
        if (auto image = media::imageWithContentsOfFile(file->path()); image && !image->isNull()) {
            msgImage_->setImage(*image);
            const ui::Size size = shownSize(*image);
            place(size.width, size.height);
            return;
        }
    }
    bgImageView_->setFrame({59, kPictureTop + 4, 172, 215});
    msgImage_->setFrame({75, kPictureTop + 9, 150, 205});
    const auto fetches = fetches_.lock();
    if (fetches && fetches->isFailed(address)) {
        msgImage_->setImage(picture(kFailedPicture));
        return;
    }
    msgImage_->setImage(picture(kLoadingPicture));
    td_downloadImage(msgDict_);
}

void TDImageCell::td_downloadImage(const Json& msg) {
    const auto fetches = fetches_.lock();
    if (!fetches)
        return;
    // The attempts outlive this row, which the table may reuse for another.
    const std::string address = foundation::jsonMemberTextOr(msg, "smallImageURL", "");
    fetches->start(address, [files = files_, address](std::function<void(bool)> done) {
        const auto file = msgInfoFile(files, address);
        if (!file)
            return false;  // nothing the file server has
        files.files->download(
            file->url, file->folder, file->name,
            [done, path = file->path()] {
                auto image = media::imageWithContentsOfFile(path);
                const bool shown = image && !image->isNull();
                // It came, but it is no picture: not kept, and it counts as a failure.
                if (!shown) {
                    std::error_code ec;
                    std::filesystem::remove(path, ec);
                }
                done(shown);
            },
            [done](const foundation::Status&) { done(false); });
        return true;
    });
}

ui::TableView* TDImageCell::cellTableView() const {
    for (ui::View* view = superview(); view; view = view->superview())
        if (auto* table = dynamic_cast<ui::TableView*>(view))
            return table;
    return nullptr;
}

ui::ViewController* TDImageCell::topViewController() const {
    ui::TableView* table = cellTableView();
    return table ? dynamic_cast<ui::ViewController*>(table->dataSource()) : nullptr;
}

void TDImageCell::hiddenStatusBar(bool hidden) {
    ui::Screen::main().setStatusBarHidden(hidden);
    ui::ViewController* host = topViewController();
    if (auto* nav = host ? host->navigationController() : nullptr)
        nav->setNavigationBarHidden(hidden, !hidden);
}

void TDImageCell::tapLookBigImage() {
    const std::string address = foundation::jsonMemberTextOr(msgDict_, "smallImageURL", "");
    if (const auto fetches = fetches_.lock(); fetches && fetches->retry(address)) {
        msgImage_->setImage(picture(kLoadingPicture));
        return;
    }
    auto photo = std::make_shared<photos::VHPhoto>();
    const std::string name = foundation::jsonMemberTextOr(msgDict_, "bigImageOrRecordName", kNoFile);
    const auto file = msgInfoFile(files_, foundation::jsonMemberTextOr(msgDict_, "bigImageOrRecordURL", ""));
    if (!file)
        return;
    // Only a message without a kept file loads the address; a kept file
    // that has gone is not fetched instead.
    if (name == kNoFile || name.empty())
        photo->url = file->url;
    else
        photo->imagePath = file->path();
    photo->setSrcImageView(msgImage_);
    ui::ViewController* host = topViewController();
    if (!host)
        return;
    hiddenStatusBar(true);
    auto browser = std::make_shared<photos::VHPhotoBrowser>();
    browser->setCurrentPhotoIndex(0);
    browser->setPhotos(std::make_shared<std::vector<photos::VHPhotoPtr>>(1, photo));
    const auto alive = lifetime_.of(this);
    browser->setHandleHiddenVHPhotoBrowserEvent(
        alive.bind([](TDImageCell& self, bool) { self.hiddenStatusBar(false); }));
    browser->showIn(*host);
}

TDNewMsgCell::TDNewMsgCell()
    : ui::TableViewCell(Style::Default, kIdentifier),
      textView_(std::make_shared<ui::View>()),
      bgImageView_(std::make_shared<ui::ImageView>()),
      textLabel_(std::make_shared<ui::Label>()),
      dateLabel_(makeDateLabel()) {
    textLabel_->setFont(ui::Font::system(14));
    textView_->addSubview(bgImageView_);
    textView_->addSubview(textLabel_);
    contentView()->addSubview(textView_);
    contentView()->addSubview(dateLabel_);
}

void TDNewMsgCell::beginLayout(double t) {
    const double w = ui::Screen::main().bounds().width();
    bgImageView_->setImage(bubble());
    textLabel_->setNumberOfLines(0);
    textLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    textLabel_->setTextAlignment(ui::TextAlignment::Left);
    textLabel_->setFrame({18, 5, w - 130, t + 10});
    bgImageView_->setFrame({0, 3, w - 110, t + 18});
    // From the row's fixed text top, however often the row is laid out.
    textView_->setFrame({57.5, kTextTop + 1, w - 100, t + 20});
}

}  // namespace questions
