/*
 * Draws a document row as a bubble with a file icon, a name and a size. The details come out of
 * the message body: beganTosSetCell uses the size given there if it is valid, and otherwise looks
 * up the local copy. beganToLayout runs that step and then places everything for the sender's
 * side. One clear button covers the card and carries the gestures, so its frame has to follow the
 * bubble's.
 */
#include "chat/screen/cells/IMFileCell.h"

#include <charconv>

#include "chat/screen/cells/ChatCellServices.h"
#include "messaging/body/MessageBody.h"
#include "platform/media/ImageResources.h"

namespace {

constexpr double kIconWidth = 68;
constexpr double kIconHeight = 75;
constexpr double kBubbleHeight = 95;

// The comparison respects case, so "A.ZIP" matches nothing and gets the default icon.
bool endsWithAny(const std::string& text, std::initializer_list<std::string_view> endings) {
    for (std::string_view ending : endings) {
        if (text.ends_with(ending))
            return true;
    }
    return false;
}

}  // namespace

IMFileCell::IMFileCell(std::string reuseIdentifier)
    : ChatCell(std::move(reuseIdentifier)),
      avatar_(std::make_shared<ui::Button>(ui::Rect{10, 30, 45, 45})),
      back_(std::make_shared<ui::ImageView>(ui::Rect{0, 0, 10, 10})),
      click_(std::make_shared<ui::Button>(ui::Rect{0, 0, 10, 10})),
      icon_(std::make_shared<ui::ImageView>(ui::Rect{0, 0, kIconWidth, kIconHeight})),
      name_(std::make_shared<ui::Label>(ui::Rect{0, 0, 10, 10})),
      size_(std::make_shared<ui::Label>(ui::Rect{0, 0, 10, 10})),
      fail_(std::make_shared<ui::Button>(ui::Rect{0, 0, 21, 21})),
      activity_(std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray)),
      status_(std::make_shared<ui::Label>(ui::Rect{0, 0, 10, 10})) {
    back_->setTag(kIMCellBodyTag);
    back_->setUserInteractionEnabled(true);
    click_->setBackgroundColor(ui::Color::clear());
    name_->setNumberOfLines(2);
    prepareStatusViews(*status_, *activity_, *fail_);
    // Later views lie on top. click_ follows the bubble, icon and labels so that it receives their
    // touches.
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             back_, icon_, name_, size_, click_, avatar_, fail_, activity_, status_})
        content_->addSubview(view);
}

std::string IMFileCell::iconNameForFile(const std::string& name) {
    if (endsWithAny(name, {".zip", ".rar"}))
        return "file_zip.png";
    if (endsWithAny(name, {".gif", ".jpg", ".jpeg", ".bmp", ".png"}))
        return "file_img.png";
    if (endsWithAny(name, {".txt"}))
        return "file_txt.png";
    // ".doc" does not match a name ending in ".docx", so each form needs its own entry.
    if (endsWithAny(name, {".doc", ".docx"}))
        return "file_doc.png";
    if (endsWithAny(name, {".xls", ".xlsx"}))
        return "file_xls.png";
    if (endsWithAny(name, {".ppt", ".pptx"}))
        return "file_ppt.png";
    return "ic_default_picture.png";
}

void IMFileCell::setImageForIconView(const std::string& text) {
    iconName_ = iconNameForFile(text);
    icon_->setImage(media::ImageResources::shared().imageNamed(iconName_));
}

// Fills the card from the body's name, url and size fields. A valid size settles both icon and
// size text at once; without one, the icon comes from the address and the size from the stored
// document.
void IMFileCell::beganTosSetCell() {
    const std::string body = field(mInfo().mMessage);
    const std::string name(messaging::body::fieldOf(body, "name="));
    const std::string url(messaging::body::fieldOf(body, "url="));
    const std::string sizeField(messaging::body::fieldOf(body, "size="));
    back_->setImage(bubbleImage(isOwn()));
    for (ui::Label* label : {name_.get(), size_.get()}) {
        label->setTextColor(ui::Color::black());
        label->setFont(ui::Font::system(13));
    }
    name_->setText(name);
    auto& services = chatCellServices();
    std::int64_t bytes = 0;
    const auto [end, ec] = std::from_chars(sizeField.data(), sizeField.data() + sizeField.size(), bytes);
    // The whole field must be a number: "12kb" stops early, "-5" fails the sign test, and a value
    // too large for 64 bits sets ec. Each of these takes the path below.
    if (!sizeField.empty() && ec == std::errc() && end == sizeField.data() + sizeField.size() &&
        bytes >= 0) {
        setImageForIconView(name);
        size_->setText(services.sizeText(bytes));
        return;
    }
    // Without a size: the icon from the address, the size from the copy here.
    std::string address = url.empty() || url == "kovara" ? std::string("url_error_20130206")
                                                         : url;
    // The length check makes sure at least one character is left after the first ten are dropped.
    if (address.size() >= 11)
        address = address.substr(10);
    setImageForIconView(address);
    // A received row keeps the file id in its URL column; an own one in the body.
    const std::string id = isOwn() ? url : field(mInfo().mBigImageOrRecordURL);
    const auto local = services.documentSize(id, name);
    // No local copy shows as "0 KB".
    size_->setText(local ? services.sizeText(*local) : std::string("0 KB"));
}

void IMFileCell::beganToLayout() {
    const double width = beginLayout();
    // The card's button lies over the bubble and takes its touches: the long
    // press for the message menu sits on it, beside its tap.
    makeGestures(*click_);
    layoutDateLine(width);
    layoutAvatar(avatar_, width);
    beganTosSetCell();
    applyStatusLine();
    applySendingState();
    // A third of the text height, (75 - 10) / 3 or about 21.7. The name has two lines and takes
    // two parts, the size takes one.
    const double f = (kIconHeight - 10) / 3;
    if (isOwn()) {
        back_->setFrame({30, 30, width - 95, kBubbleHeight});
        icon_->setFrame({40, 40, kIconWidth, kIconHeight});
        const double x = icon_->frame().maxX() + 10;
        // The 38 is ten before the icon, ten after it and 18 at the right edge. In a 320 wide row
        // the bubble is 225 wide, so the text gets 119, from 118 to 237, inside a bubble ending at
        // 255.
        const double w = back_->frame().width() - kIconWidth - 38;
        name_->setFrame({x, 30, w, 2 * f});
        size_->setFrame({x, 2 * f + 40, w, f});
        click_->setFrame(back_->frame());
        // The button is 21 high, so taking off 10.5 centres it on the bubble, at the same height
        // as the spinner.
        fail_->setFrame({5, 30 + kBubbleHeight / 2 - 10.5, 21, 21});
        activity_->setCenter({15, 30 + kBubbleHeight / 2});
    } else {
        // Used when there is no name line; the bubble then starts at 40. A line ending at 50 moves
        // it to 60.
        double top = 30;
        if (ui::View* nameLine = ensureNameLine()) {
            nameLine->setFrame({10 + 45 + 10 + 8, 30, nameLine->frame().width(),
                                nameLine->frame().height()});
            top = nameLine->frame().maxY();
        }
        const double g = top + 10;
        // At a width of 320 the bubble runs from 65 to 282. The icon is inset by 18 on the
        // avatar's side, and the text, 111 wide, ends at 272.
        back_->setFrame({10 + 45 + 10, g, width - (10 + 45 + 18) - 30, kBubbleHeight});
        click_->setFrame(back_->frame());
        icon_->setFrame({10 + 45 + 10 + 18, g + 10, kIconWidth, kIconHeight});
        const double x = icon_->frame().maxX() + 10;
        const double w = back_->frame().width() - kIconWidth - 38;
        name_->setFrame({x, g + 10, w, 2 * f});
        size_->setFrame({x, g + 2 * f + 20, w, f});
        // Comes after applySendingState, so a received row ends up without a resend button
        // whatever its status.
        fail_->setHidden(true);
    }
    layoutContentView(width);
    hideStatusViews();
}
