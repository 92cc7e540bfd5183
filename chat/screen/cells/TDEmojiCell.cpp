/*
 * Shows one expression message from its dictionary, either animated or as a loading picture.
 * setInfoDict has to come before showEmojiImage, which reads the fields and either asks for a
 * missing file or passes on to createTDGifImageView. That method builds a new animated view over
 * the still one and hides the latter.
 */
#include "chat/screen/cells/TDEmojiCell.h"

#include <fstream>

#include "app/MySingleton.h"
#include "app/MySingletonExpression.h"
#include "platform/media/AnimatedGif.h"
#include "platform/media/ImageResources.h"
#include "store/messages/IMDBAction.h"

namespace {

constexpr const char* kLoadingPicture = "IM-exp-loading.png";
// Expression files are small pictures; a larger one is not read.
constexpr std::uintmax_t kMaxExpressionBytes = 8u << 20;

// An expression file: every frame of a GIF, else the one picture.
media::AnimatedImage animationOfFile(const std::filesystem::path& file) {
    // Stays without frames on each failure path: a missing, oversized or short-read file, or one
    // that does not decode.
    media::AnimatedImage animation;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxExpressionBytes)
        return animation;
    std::ifstream in(file, std::ios::binary);
    std::string bytes(size, '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
        return animation;
    // Common to both GIF signatures, GIF87a and GIF89a. The content decides, not the file name.
    if (bytes.starts_with("GIF8")) {
        if (auto gif = media::decodeAnimatedGif(bytes, media::scaleFromFileName(file)))
            return std::move(gif.value());
        return animation;
    }
    if (auto still = media::imageWithContentsOfFile(file)) {
        animation.frames.push_back(still.value());
        // A still picture becomes an animation of one frame; frames and delays are filled in
        // pairs.
        animation.delays.push_back(0.1);
    }
    return animation;
}

}  // namespace

// A null app falls back to the shared instance. The cell keeps a reference and does not own it.
TDEmojiCell::TDEmojiCell(MySingleton* app, std::function<std::shared_ptr<IMDBAction>()> store)
    : ui::TableViewCell(Style::Default, "TDEmojiCell"),
      app_(app ? *app : MySingleton::instance()),
      store_(std::move(store)),
      emojiImageView_(std::make_shared<ui::ImageView>(ui::Rect{60, 27, 100, 100})),
      dateLabel_(std::make_shared<ui::Label>(ui::Rect{60, 5, 200, 18})) {
    dateLabel_->setFont(ui::Font::system(12));
    dateLabel_->setTextColor(ui::Color::gray());
    contentView()->addSubview(emojiImageView_);
    contentView()->addSubview(dateLabel_);
}

// A missing key or a value that is not a string reads as empty, so callers need no checks.
std::string TDEmojiCell::text(const char* key) const {
    const auto it = infoDict_.find(key);
    return it != infoDict_.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void TDEmojiCell::showEmojiImage() {
    emojiImageView_->setHidden(false);
    // "YES" skips the path check here; createTDGifImageView makes its own and can still fall back
    // to the loading picture.
    if (text("smallImageURL") == "YES") {
        createTDGifImageView();
        return;
    }
    const std::string name = text("bigImageOrRecordURL");
    if (app_.getExpressionPathByName(name) == kNoPathText) {
        emojiImageView_->setImage(media::ImageResources::shared().imageNamed(kLoadingPicture));
        app_.updateExprfilePassive(text("MessageID"), name);
        return;
    }
    createTDGifImageView();
}

void TDEmojiCell::createTDGifImageView() {
    // The tag finds the view of an earlier fill, so that refilling does not stack animations.
    if (ui::View* earlier = contentView()->viewWithTag(kGifViewTag))
        earlier->removeFromSuperview();
    const std::string name = text("bigImageOrRecordURL");
    std::filesystem::path path = app_.getExpressionPathByName(name);
    if (path == kNoPathText) {
        // Needs the full file name with its scale suffix, because the file is read directly and
        // not through imageNamed.
        path = media::ImageResources::shared().folder() / "IM-exp-loading@2x.png";
        // Only a file that is present reaches the branch below, which stores "NO" for the message;
        // without a store that step is left out.
        app_.updateExprfilePassive(text("MessageID"), name);
    } else if (auto db = store_ ? store_() : nullptr) {
        db->changeSmallPicURL(std::string("NO"), text("MessageID"));
    }
    gif_ = std::make_shared<ui::AnimatedImageView>(emojiImageView_->frame());
    gif_->setAnimation(animationOfFile(path));
    gif_->setTag(kGifViewTag);
    gif_->setUserInteractionEnabled(true);
    gif_->startAnimating();
    contentView()->addSubview(gif_);
    emojiImageView_->setHidden(true);
}
