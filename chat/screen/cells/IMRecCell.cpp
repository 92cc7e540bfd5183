/*
 * Lays out a voice row: a fixed-size bubble button with the wave picture on it and the length
 * beside it. beganToLayout first asks the clip finder whether the sound is on this machine, and
 * that answer decides whether the bubble can be pressed, the length shows and the spinner runs.
 * The frames follow, measured from the avatar for own rows and from the left edge for all others,
 * where a name line pushes the bubble down.
 */
#include "chat/screen/cells/IMRecCell.h"

#include "app/MySingleton.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr double kBubbleWidth = 80;
constexpr double kBubbleHeight = 45;
constexpr double kBubbleTopCap = 30;

ui::Image picture(const std::string& name) { return media::ImageResources::shared().imageNamed(name); }

// The default finder. Absent fields are looked up as empty strings, and a failed lookup becomes
// nullopt, which the layout reads as a missing clip.
std::optional<std::filesystem::path> appClip(const MessageInfo& row) {
    auto found = MySingleton::instance().getIMAVPathWithURL(row.mBigImageOrRecordURL.value_or(""),
                                                           row.mBigImaggOrRecordName.value_or(""));
    if (!found)
        return std::nullopt;
    return std::filesystem::path(*found);
}

}  // namespace

IMRecCell::IMRecCell(std::string reuseIdentifier)
    : ChatCell(std::move(reuseIdentifier)),
      bubble_(std::make_shared<ui::Button>(ui::Rect{65, 30, kBubbleWidth, kBubbleHeight})),
      wave_(std::make_shared<ui::ImageView>(ui::Rect{90, 42, 20, 20})),
      time_(std::make_shared<ui::Label>(ui::Rect{155, 42, 30, 20})),
      noPlay_(std::make_shared<ui::ImageView>(ui::Rect{125, 47, 10, 10})),
      status_(std::make_shared<ui::Label>(ui::Rect{65, 80, 100, 14})),
      activity_(std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray)),
      avatar_(std::make_shared<ui::Button>(ui::Rect{10, 30, 45, 45})),
      fail_(std::make_shared<ui::Button>(ui::Rect{0, 5, 21, 21})),
      finder_(&appClip) {
    bubble_->setTag(kIMCellBodyTag);
    time_->setBackgroundColor(ui::Color::clear());
    time_->setFont(ui::Font::system(14));
    time_->setTextColor(ui::Color::darkGray());
    noPlay_->setImage(picture("IM-NoPlay.png"));
    status_->setTag(kIMCellStatusLabelTag);
    status_->setBackgroundColor(ui::Color::clear());
    status_->setHidden(true);
    activity_->setTag(kIMCellActivityTag);
    activity_->setHidesWhenStopped(true);
    fail_->setTag(kIMCellResendButtonTag);
    fail_->setImage(picture("IM-Failed.png"));
    fail_->setHidden(true);
    avatar_->setCornerRadius(4);
    avatar_->setClipsToBounds(true);
    // The wave lies on top of the bubble button and must not take its touches.
    wave_->setUserInteractionEnabled(false);
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             bubble_, wave_, time_, noPlay_, status_, activity_, avatar_, fail_})
        content_->addSubview(view);
}

std::string IMRecCell::playImageName(bool own, int step) {
    return std::string(own ? "IM-Play-R" : "IM-Play-L") + std::to_string(step) + ".png";
}

// An absent length and the text "kovara" both give two dashes. The quote mark for seconds is added
// in either case, so "12" becomes 12".
std::string IMRecCell::lengthText(const MessageInfo& info) {
    const std::string length = info.mSmallImageNameOrRecordTime.value_or("kovara");
    return (length == "kovara" ? std::string("--") : length) + "\"";
}

void IMRecCell::beganToLayout() {
    // An empty finder counts as a missing clip, which also avoids calling an empty std::function,
    // as that would throw.
    const bool missing = !finder_ || !finder_(mInfo());
    makeGestures(*bubble_);
    // In a voice row this field holds the played flag: "YES" removes the marker.
    noPlay_->setHidden(field(mInfo().mSmallImageURL) == "YES");
    const bool own = isOwn();
    bubble_->setBackgroundImage(bubbleImage(own, kBubbleTopCap));
    if (missing)
        bubble_->setEnabled(false);

    const double width = beginLayout();
    layoutDateLine(width);
    layoutAvatar(avatar_, width);
    // Step 3 is the resting picture, so a new layout also ends whatever step playback had reached.
    wave_->setImage(picture(playImageName(own, 3)));

    time_->setText(lengthText(mInfo()));
    const std::string status = field(mInfo().mMessageStatus);
    // On own rows the spinner and the resend button use the same spot left of the bubble, so the
    // length gives way while sending, after a failure, or when the clip is missing.
    time_->setHidden(own ? (status == "0" || status == "4" || missing) : missing);
    // The size comes from a sample text, not from the actual length, so the label keeps its width
    // while playback changes the seconds.
    const ui::Size t = ui::TextMeasurer::current().size(std::string("60\""), time_->font());

    applyStatusLine();
    applySendingState();
    // This has to follow applySendingState, which sets the same spinner from the message status; a
    // missing clip needs it running whatever the status is.
    if (missing)
        activity_->startAnimating();

    if (own) {
        const double avatarX = avatar_->frame().x();
        // With the avatar at 265 the bubble spans 175 to 255, the wave 210 to 230, and the length
        // ends at 165.
        const ui::Rect bubble{avatarX - 90, 30, kBubbleWidth, kBubbleHeight};
        bubble_->setFrame(bubble);
        wave_->setFrame({avatarX - 55, 30 + kBubbleHeight / 2 - 10, 20, 20});
        time_->setFrame({bubble.x() - t.width - 10, 30 + kBubbleHeight / 2 - t.height / 2, t.width, t.height});
        time_->setTextAlignment(ui::TextAlignment::Right);
        fail_->setFrame({bubble.x() - 31, 42, 21, 21});
        activity_->setCenter({bubble.x() - 20, 52});
    } else {
        // Stays 0 when no name line is wanted or none could be made, and then the plain positions
        // apply.
        double n = 0;
        if (showsNameLine()) {
            if (ui::View* name = ensureNameLine()) {
                n = name->frame().height();
                name->setFrame({70, 30, name->frame().width(), n});
                name->setHidden(false);
            }
        } else if (nameView_) {
            nameView_->setHidden(true);
        }
        const bool withName = n > 0;
        // The name starts at 30, so the bubble begins 10 below its end: a name 20 high puts it at
        // 60.
        const ui::Rect bubble = withName ? ui::Rect{65, n + 40, kBubbleWidth, kBubbleHeight}
                                         : ui::Rect{65, 30, kBubbleWidth, kBubbleHeight};
        bubble_->setFrame(bubble);
        const double waveX = bubble.x() + 25;
        // The wave moves down with the bubble: for a name 20 high it goes from 42.5 to 71.5.
        wave_->setFrame({waveX, 30 + kBubbleHeight / 2 - 10 + (withName ? n + 9 : 0), 20, 20});
        const double timeX = bubble.x() + 90;
        time_->setFrame({timeX, 30 + kBubbleHeight / 2 - t.height / 2 + (withName ? n + 13 : 0), t.width, t.height});
        time_->setTextAlignment(ui::TextAlignment::Left);
        noPlay_->setFrame(withName ? ui::Rect{waveX + 39, 74, 10, 10} : ui::Rect{waveX + 35, 47, 10, 10});
        fail_->setFrame({0, 5, 21, 21});
        // The spinner sits over the length label's place, which is empty while the clip is
        // missing.
        activity_->setCenter({timeX + 10, 52});
    }

    layoutContentView(width);
    hideStatusViews();
}
