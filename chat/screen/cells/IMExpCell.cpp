#include "chat/screen/cells/IMExpCell.h"

#include <map>
#include <mutex>

#include "chat/screen/cells/ChatCellServices.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AnimatedGif.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kNoPath = "NO_Path";
constexpr const char* kLoadingPicture = "IM-exp-loading.png";
// An expression file is a small card; anything larger is not drawn.
constexpr std::uintmax_t kMaxExpressionBytes = 4 * 1024 * 1024;
constexpr std::size_t kCachedAnimations = 32;

// Expression files are few and drawn again and again: each is decoded once
// (the frames share their pixels with every view that shows them).
media::AnimatedImage animationAt(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, media::AnimatedImage> cache;
    {
        std::lock_guard lock(mutex);
        if (auto found = cache.find(path); found != cache.end())
            return found->second;
    }
    media::AnimatedImage animation;
    if (auto data = foundation::files::readFile(path, kMaxExpressionBytes); data.isOk()) {
        const std::string bytes = std::move(data).value();
        const double scale = media::scaleFromFileName(path);
        if (media::isGif(bytes)) {
            if (auto decoded = media::decodeAnimatedGif(bytes, scale); decoded.isOk())
                animation = std::move(decoded).value();
        } else if (auto still = media::decodeImage(bytes, scale); still.isOk()) {
            animation.frames.push_back(std::move(still).value());
            animation.delays.push_back(0);
        }
    }
    std::lock_guard lock(mutex);
    if (cache.size() >= kCachedAnimations)
        cache.erase(cache.begin());
    cache[path] = animation;
    return animation;
}

ui::Image loadingPicture() {
    return media::ImageResources::shared().imageNamed(kLoadingPicture);
}

// The loading picture's file, for the animated view (which plays files).
std::string loadingPicturePath() {
    return (media::ImageResources::shared().folder() / "IM-exp-loading@2x.png").string();
}

std::string text(const MessageInfo::Text& value) { return value.value_or(std::string()); }

}  // namespace

IMExpCell::IMExpCell(std::string reuseIdentifier)
    : ChatCell(std::move(reuseIdentifier)),
      png_(std::make_shared<ui::ImageView>(ui::Rect{70, 30, 40, 40})),
      avatar_(std::make_shared<ui::Button>(ui::Rect{10, 30, 45, 45})),
      fail_(std::make_shared<ui::Button>(ui::Rect{0, 5, 21, 21})),
      activity_(std::make_shared<ui::ActivityIndicatorView>(
          ui::ActivityIndicatorView::Style::Gray)),
      status_(std::make_shared<ui::Label>(ui::Rect{0, 0, 10, 10})) {
    png_->setTag(kIMExpStillTag);
    png_->setContentMode(ui::ContentMode::ScaleAspectFit);
    status_->setTag(kIMCellStatusLabelTag);
    status_->setHidden(true);
    activity_->setTag(kIMCellActivityTag);
    activity_->setHidesWhenStopped(true);
    fail_->setTag(kIMCellResendButtonTag);
    fail_->setImage(media::ImageResources::shared().imageNamed("IM-Failed.png"));
    fail_->setHidden(true);
    avatar_->setCornerRadius(4);
    avatar_->setClipsToBounds(true);
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             png_, status_, activity_, avatar_, fail_})
        content_->addSubview(view);
}

double IMExpCell::getEXP_H() { return ui::Screen::main().bounds().width() <= 320 ? 40 : 50; }

bool IMExpCell::isGifName(const std::string& name) {
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".gif") == 0;
}

double IMExpCell::getRealEXP_H() const {
    return isGifName(text(mInfo().mBigImageOrRecordURL)) ? getEXP_H() * getEXPPercent()
                                                         : getEXP_H();
}

void IMExpCell::attachGestures(ui::View& target) {
    target.setUserInteractionEnabled(true);
    makeGestures(target);
    if (tapShow_ && tapShow_->view())
        tapShow_->view()->removeGestureRecognizer(tapShow_.get());
    tapShow_ = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& r) {
        if (r.state() == ui::GestureState::Ended)
            tapShowGifView();
    });
    target.addGestureRecognizer(tapShow_);
}

void IMExpCell::beganToSetExpCell() {
    if (isOwn())
        avatar_->setBackgroundImage(myAvatar());
    else if (isReceived())
        chatCellServices().loadAvatar(avatar_, text(mInfo().mPhoneJID));

    if (text(mInfo().mSmallImageURL) == "YES") {
        createGifImageView();
    } else {
        const std::string name = text(mInfo().mBigImageOrRecordURL);
        const std::string path = services_ ? services_->expressionPath(name) : kNoPath;
        png_->setHidden(false);
        if (path == kNoPath) {
            png_->setImage(loadingPicture());
            expW_ = getRealEXP_H();
            if (services_)
                services_->requestExpressionPackage(text(mInfo().mMessageID), name);
        } else {
            const auto animation = animationAt(path);
            const ui::Image still = animation.frames.empty() ? ui::Image() : animation.frames[0];
            png_->setImage(still);
            expW_ = still.isNull() || still.height() <= 0
                        ? getRealEXP_H()
                        : still.width() * getRealEXP_H() / still.height();
        }
        if (gif_) {
            gif_->stopAnimating();
            gif_->setHidden(true);
        }
        attachGestures(*png_);
    }
    applySendingState();
    readView()->setHidden(true);
    status_->setHidden(true);
}

void IMExpCell::createGifImageView() {
    if (gif_) {
        gif_->stopAnimating();
        gif_->removeFromSuperview();
        gif_.reset();
    }
    const std::string name = text(mInfo().mBigImageOrRecordURL);
    std::string path = services_ ? services_->expressionPath(name) : kNoPath;
    if (path == kNoPath) {
        path = loadingPicturePath();
        if (services_)
            services_->requestExpressionPackage(text(mInfo().mMessageID), name);
    } else if (services_) {
        // Stored as played; this record keeps animating until the chat rereads it.
        services_->expressionPlayed(text(mInfo().mMessageID));
    }
    gif_ = std::make_shared<ui::AnimatedImageView>();
    auto animation = animationAt(path);
    if (animation.frames.empty())
        animation = animationAt(loadingPicturePath());
    const ui::Image first = animation.frames.empty() ? ui::Image() : animation.frames[0];
    expW_ = first.isNull() || first.height() <= 0 ? getRealEXP_H()
                                                  : first.width() * getRealEXP_H() / first.height();
    gif_->setAnimation(std::move(animation));
    gif_->setContentMode(ui::ContentMode::ScaleAspectFit);
    gif_->setTag(kIMExpGifTag);
    gif_->setHidden(false);
    content_->addSubview(gif_);
    png_->setHidden(true);
    attachGestures(*gif_);
    gif_->startAnimating();
}

void IMExpCell::beganToLayout() {
    const double width = beginLayout();
    layoutDateLine(width);
    const double h = getRealEXP_H();
    double x = 70;
    double y = 30;
    if (isOwn()) {
        avatar_->setFrame({width - 55, 30, kIMCellAvatarSide, kIMCellAvatarSide});
        x = avatar_->frame().x() - expW_ - 25;
        activity_->setCenter({x - 20, h / 2 + 30});
        fail_->setFrame({x - 30, h / 2 + 20, 21, 21});
        if (nameView_)
            nameView_->setHidden(true);
    } else {
        avatar_->setFrame({10, 30, kIMCellAvatarSide, kIMCellAvatarSide});
        if (showsNameLine()) {
            if (ui::View* name = ensureNameLine()) {
                const ui::Rect r = name->frame();
                name->setFrame({70, 30, r.width(), r.height()});
                name->setHidden(false);
                y = r.height() + 35;
            }
        } else if (nameView_) {
            nameView_->setHidden(true);
        }
    }
    const ui::Rect expression{x, y, expW_, h};
    png_->setFrame(expression);
    if (gif_)
        gif_->setFrame(expression);
    layoutContentView(width);
    hideStatusViews();
}

foundation::Json IMExpCell::showGifObject(const MessageInfo& info) {
    foundation::Json record = foundation::Json::object();
    const std::pair<const char*, const MessageInfo::Text*> fields[] = {
        {"mMode", &info.mMode},
        {"mRoomJID", &info.mRoomJID},
        {"mPhoneJID", &info.mPhoneJID},
        {"mMessageID", &info.mMessageID},
        {"mMessageStatus", &info.mMessageStatus},
        {"mDate", &info.mDate},
        {"mStyle", &info.mStyle},
        {"mFrom", &info.mFrom},
        {"mBigImageOrRecordURL", &info.mBigImageOrRecordURL},
        {"mSmallImageURL", &info.mSmallImageURL},
        {"mBigImaggOrRecordName", &info.mBigImaggOrRecordName},
        {"mQueSubtype", &info.mQueSubtype},
    };
    for (const auto& [key, value] : fields)
        if (*value)
            record[key] = **value;
    return {{"name", text(info.mBigImageOrRecordURL)},
            {"desc", text(info.mBigImaggOrRecordName)},
            {"ID", text(info.mMessageID)},
            {"MessageInfo", std::move(record)}};
}

void IMExpCell::tapShowGifView() {
    foundation::NotificationCenter::defaultCenter().post(kGotoShowGifNotice, showGifObject(mInfo()));
}
