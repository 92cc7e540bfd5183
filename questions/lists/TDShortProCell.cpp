#include "questions/lists/TDShortProCell.h"

#include <cstdio>

#include "app/avatar/AvatarLoader.h"
#include "chat/parts/TextValue.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Overlay.h"
#include "platform/media/ImageResources.h"

namespace questions {
namespace {

using foundation::Json;

constexpr const char* kDeptIdPrefix = "dept_";
constexpr double kStatusWidth = 80;
constexpr double kOrderWidth = 18;
constexpr double kHandlerRightMargin = 70;
// Where the title and the handler line start, clear of the unread badge.
constexpr double kTextX = 70;

std::string L(const char* key) { return foundation::LocalizedStrings::shared().localizedString(key); }

std::string text(const Json& record, std::string_view key) {
    return foundation::jsonMemberTextOr(record, key);
}

RowStatus red(const char* t) { return {L(t), ui::Color::red()}; }
RowStatus green(const char* t) { return {L(t), ui::Color::green()}; }
RowStatus grey(const char* t) { return {L(t), ui::Color::lightGray()}; }

std::shared_ptr<ui::Label> makeLabel(double size, const ui::Color& color) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::system(size));
    label->setTextColor(color);
    return label;
}

}  // namespace

RowStatus shortProcessRowStatus(const Json& record) {
    const std::string status = text(record, "sp_status");
    if (status == "0")
        return red("待处理");
    if (status == "1")
        return red("处理中");
    if (status == "2")
        return green("申请办结");
    if (status == "3")
        return grey("已结案");
    if (status == "4")
        return grey("已撤单");
    if (status == "5")
        return text(record, "current_handler_id").empty() ? green("退单待撤单") : red("处理中");
    // An unknown state shows nothing rather than the previous record's.
    return {};
}

RowStatus questionRowStatus(const Json& record, int kind) {
    const bool expertGroup = kind == kClosedExpertGroups || kind == kOpenExpertGroups;
    if (!expertGroup && text(record, "is_busi_order") == "1") {
        if (kind == kClosedQuestions)
            return grey("已结案");
        if (kind == kOpenQuestions)
            return red("处理中");
    }
    const std::string status = text(record, "question_status");
    const bool handled = !text(record, "handler").empty();
    if (status == "0" || status == "1")
        return handled ? red("处理中") : red("待处理");
    if (status == "3")
        return grey("已结案");
    if (status == "4") {
        if (expertGroup || handled)
            return grey("已退单");
        return green("退单待撤单");
    }
    if (status == "5")
        return grey("已撤单");
    if (status == "6")
        return green("待结案");
    return {};
}

std::string expertGroupRowTime(const std::string& time, foundation::Date now) {
    const auto date = foundation::parseDate(time, "yyyy-MM-dd HH:mm:ss");
    if (!date)
        return time;  // kept as the server wrote it
    const foundation::Calendar calendar;
    const auto when = calendar.components(*date);
    const auto today = calendar.components(now);
    char out[32];
    if (calendar.isSameDay(*date, now))
        std::snprintf(out, sizeof out, "%02d:%02d", when.hour, when.minute);
    else if (when.year == today.year)
        std::snprintf(out, sizeof out, "%02d/%02d", when.month, when.day);
    else
        std::snprintf(out, sizeof out, "%d/%02d/%02d", when.year, when.month, when.day);
    return out;
}

TDShortProCell::TDShortProCell(AvatarLoader& avatars, std::string reuseIdentifier)
    : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)), avatars_(avatars) {
    setFrame({0, 0, 320, kRowHeight});
    contentView()->setFrame(bounds());
    statusImageView_ = std::make_shared<ui::ImageView>(ui::Rect{10, 10, 45, 45});
    statusImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    statusImageView_->setClipsToBounds(true);
    statusImageView_->setCornerRadius(4);
    nameLabel_ = makeLabel(16, ui::Color::black());
    serialLabel_ = makeLabel(13, ui::Color::darkGray());
    timesLabel_ = makeLabel(11, ui::Color::gray());
    timesLabel_->setTextAlignment(ui::TextAlignment::Right);
    // The status label ends 5 points from the row's edge (or the order
    // marker); its text starts at the label's left, so no status word runs
    // up to the window's edge.
    statusNameLabel_ = makeLabel(13, ui::Color::red());
    orderView_ = makeLabel(11, ui::Color::white());
    orderView_->setText(L("商"));
    orderView_->setTextAlignment(ui::TextAlignment::Center);
    orderView_->setBackgroundColor(ui::Color::orange());
    orderView_->setCornerRadius(3);
    orderView_->setClipsToBounds(true);
    orderView_->setHidden(true);
    badgeView_ = std::make_shared<ui::View>(ui::Rect{51, 5, 18, 18});
    badgeView_->setHidden(true);
    ui::setOverlays(*badgeView_, statusImageView_, ui::OverlayPlace::TopRight);
    badgeImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 18, 18});
    badgeImageView_->setContentMode(ui::ContentMode::ScaleToFill);
    badgeLabel_ = makeLabel(12, ui::Color::white());
    badgeLabel_->setTextAlignment(ui::TextAlignment::Center);
    badgeView_->addSubview(badgeImageView_);
    badgeView_->addSubview(badgeLabel_);
    auto* content = contentView();
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             statusImageView_, nameLabel_, serialLabel_, timesLabel_, statusNameLabel_,
             orderView_, badgeView_})
        content->addSubview(view);
    layoutSubviews();
    placeStatus(false);
}

void TDShortProCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    contentView()->setFrame(bounds());
    const double width = bounds().width();
    // The texts start past the badge, which reaches x 69 from the picture's
    // corner.
    nameLabel_->setFrame({kTextX, 10, width - kTextX - 118, 20});
    timesLabel_->setFrame({width - 112, 12, 104, 16});
    orderView_->setFrame({width - 10 - kOrderWidth, 39, kOrderWidth, 16});
    // The status and the handler line keep their places from setCellInfo.
    const ui::Rect status = statusNameLabel_->frame();
    statusNameLabel_->setFrame({status.x(), 38, kStatusWidth, 18});
    const double handler = serialLabel_->frame().width();
    serialLabel_->setFrame({kTextX, 38, handler, 18});
}

void TDShortProCell::placeStatus(bool businessOrder) {
    const double width = bounds().width();
    const double right = businessOrder ? orderView_->frame().x() - 5 : width - 5;
    const double x = right - kStatusWidth;
    statusNameLabel_->setFrame({x, 38, kStatusWidth, 18});
    serialLabel_->setFrame({kTextX, 38, std::max(0.0, x - kHandlerRightMargin), 18});
}

void TDShortProCell::showStatus(const RowStatus& status) {
    statusNameLabel_->setHidden(status.text.empty());
    statusNameLabel_->setText(status.text);
    statusNameLabel_->setTextColor(status.text.empty() ? ui::Color::clear() : status.color);
}

void TDShortProCell::fillCommon(const std::string& titleKey, const std::string& handlerKey,
                                const std::string& avatarKey, bool checkHandlerPresence) {
    nameLabel_->setText(text(cellInfo_, titleKey) + "[" + text(cellInfo_, "serial_no") + "]");
    const std::string handler = text(cellInfo_, handlerKey);
    serialLabel_->setText(handler.empty() ? L("处理人:无") : L("处理人: ") + handler);
    const std::string avatar = text(cellInfo_, avatarKey);
    const bool department = avatar.starts_with(kDeptIdPrefix);
    if (department || (checkHandlerPresence && avatar.empty()))
        avatars_.setImageWithID(statusImageView_, "");
    else
        avatars_.setImageWithID(statusImageView_, avatar);

    const std::string look = text(cellInfo_, "Look");
    const std::int64_t unread = chatparts::integerValue(std::string_view(look));
    badgeView_->setHidden(look.empty() || unread <= 0);
    if (!badgeView_->isHidden()) {
        auto& pictures = media::ImageResources::shared();
        badgeLabel_->setText(unread < 100 ? look : "99+");
        ui::Rect frame{51, 5, 18, 18};
        const char* picture = "IM-Badge.png";
        if (unread >= 100) {
            frame = {39, 4, 26, 15};
            picture = "IM-Badge3.png";
        } else if (unread >= 10) {
            frame = {43, 5, 23, 18};
            picture = "IM-Badge2.png";
        }
        badgeView_->setFrame(frame);
        badgeImageView_->setFrame({0, 0, frame.width(), frame.height()});
        badgeLabel_->setFrame({0, 0, frame.width(), frame.height()});
        badgeImageView_->setImage(pictures.imageNamed(picture));
    }
}

void TDShortProCell::setCellInfo(const Json& info, int type) {
    cellInfo_ = info.is_object() ? info : Json::object();
    msgListType_ = type;
    switch (type) {
        case kOpenShortProcesses:
        case kClosedShortProcesses:
            fillCommon("myName", "current_handler_name", "current_handler_id", true);
            timesLabel_->setText(text(cellInfo_, "create_time"));
            orderView_->setHidden(true);
            placeStatus(false);
            showStatus(shortProcessRowStatus(cellInfo_));
            break;
        case kOpenQuestions:
        case kClosedQuestions: {
            fillCommon("asker", "handler", "handler_phone", true);
            timesLabel_->setText(text(cellInfo_, "question_time"));
            const bool order = text(cellInfo_, "is_busi_order") == "1";
            orderView_->setHidden(!order);
            placeStatus(order);
            showStatus(questionRowStatus(cellInfo_, type));
            break;
        }
        case kClosedExpertGroups:
        case kOpenExpertGroups:
            fillCommon("asker", "handler", "handler_phone", false);
            timesLabel_->setText(expertGroupRowTime(text(cellInfo_, "question_time"),
                                                    foundation::Date::now()));
            showStatus(questionRowStatus(cellInfo_, type));
            break;
        default:
            break;
    }
}

}  // namespace questions
