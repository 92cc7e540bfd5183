#include "app/MySingletonTDMsg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr std::size_t kFullTimeLength = 19;  // "yyyy-MM-dd HH:mm:ss"
constexpr double kDateLineGapSeconds = 5 * 60;
constexpr std::int64_t kDay = 24 * 60 * 60;

// A "yyyy-MM-dd HH:mm:ss" text in exactly that form naming a real date: its
// seconds counted as if the wall time were UTC. Anything else is left to the
// date formatter, which reads more forms.
std::optional<std::int64_t> wallSeconds(std::string_view t) {
    if (t.size() != kFullTimeLength || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' ||
        t[16] != ':')
        return std::nullopt;
    auto field = [&t](std::size_t at, std::size_t digits) {
        int v = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    const int y = field(0, 4), mo = field(5, 2), d = field(8, 2);
    const int h = field(11, 2), mi = field(14, 2), s = field(17, 2);
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 ||
        s > 59)
        return std::nullopt;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0))
        return std::nullopt;
    // Days since 1970-01-01 of the proleptic Gregorian date (civil calendar).
    const int ye = y - (mo <= 2 ? 1 : 0);
    const int era = ye / 400;
    const int yoe = ye - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
    return days * kDay + h * 3600 + mi * 60 + s;
}

// Whether two of the local zone's wall times lie more than the date line's
// gap apart. Most message dates are read by hand: parsing with the date
// formatter, twice for each row of a page, was a good part of opening a chat.
bool moreThanTheGapApart(const std::string& later, const std::string& earlier) {
    const foundation::TimeZone zone = foundation::TimeZone::local();
    const auto a = wallSeconds(later);
    const auto b = wallSeconds(earlier);
    if (a && b) {
        const std::int64_t apart = *a > *b ? *a - *b : *b - *a;
        // No zone moves its clocks by a day.
        if (apart > kDay)
            return true;
        // Without a change of the zone's offset around both, wall times are
        // as far apart as their clocks say.
        const auto offsetAt = [&zone](std::int64_t seconds) {
            return zone.secondsFromGMT(
                foundation::Date::fromSecondsSince1970(static_cast<double>(seconds)));
        };
        if (offsetAt(std::min(*a, *b) - kDay) == offsetAt(std::max(*a, *b) + kDay))
            return static_cast<double>(apart) > kDateLineGapSeconds;
    }
    auto now = foundation::parseDate(later, "yyyy-MM-dd HH:mm:ss", zone);
    auto before = foundation::parseDate(earlier, "yyyy-MM-dd HH:mm:ss", zone);
    if (!now || !before)
        return false;
    return std::fabs(now->secondsSince(*before)) > kDateLineGapSeconds;
}

}  // namespace

std::string MySingletonTDMsg::ownMobile() {
    return self().getUserMobile();
}

bool MySingletonTDMsg::isShowMsgDateByNewDate(const Text& newDate, const Text& newPhoneJID,
                                              const Text& preDate, const Text& prePhoneJID) const {
    if (!preDate)
        return true;
    if (!prePhoneJID || prePhoneJID->empty() || preDate->size() < kFullTimeLength)
        return true;
    if (!newDate || newDate->size() < kFullTimeLength)
        return false;
    if (newPhoneJID.value_or("") != *prePhoneJID)
        return true;
    // The whole times: minute fields alone put 10:03 of one day right after
    // 10:01 of the day before.
    return moreThanTheGapApart(newDate->substr(0, kFullTimeLength),
                               preDate->substr(0, kFullTimeLength));
}

std::string MySingletonTDMsg::getMsgInfoCellDate(const Text& date) const {
    if (!date)
        return {};
    if (date->size() <= 18)
        return *date;
    const foundation::Date now = foundation::Date::now();
    const auto hour = static_cast<std::int64_t>(std::floor(now.secondsSince1970() / 3600));
    std::string today = GlobalCache::objectAs<std::string>(
                            GlobalCache::getCachedObjectForObject(hour, GlobalCache::kListCellDate))
                            .value_or("");
    if (today.empty()) {
        today = foundation::formatDate(now, "yyyy-MM-dd");
        GlobalCache::cacheObjectForObject(today, hour, GlobalCache::kListCellDate);
    }
    if (date->compare(0, 10, today) == 0)
        return date->substr(11, 5);
    if (today.compare(0, 4, *date, 0, 4) == 0)
        return date->substr(5, 11);
    return date->substr(0, 16);
}

void MySingletonTDMsg::shakeDeviceForShakeMsg() {
    MySingleton& app = self();
    if (!app.isApplicationActive())
        return;
    const foundation::Date now = foundation::Date::now();
    {
        std::lock_guard lock(mutex_);
        const bool inBurst = lastPlayDate_ && lastPlayDate_->secondsSince(now) >= -1.0;
        lastPlayDate_ = now;
        if (inBurst) {
            debugTrace("连续收到振动消息 不振动....");
            return;
        }
    }
    debugTrace("收到振动消息 振动....");
    if (auto vibrator = app.vibrator())
        vibrator->playSystemSound(kVibrateSystemSoundId);
}

std::shared_ptr<ui::Label> MySingletonTDMsg::IMCellTDDeptAndUserNameByMobile(
    const std::string& mobile) {
    const double screenWidth = ui::Screen::main().bounds().size.width;
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(ui::Color::gray());
    label->setTextAlignment(ui::TextAlignment::Left);
    const ui::Font font = ui::Font::boldSystem(screenWidth > 320 ? 14 : 13);
    label->setFont(font);
    std::string text;
    // The system accounts are in no directory: they go by their fixed names
    // ("系统消息" for the one that sends project steps and tasks).
    if (mobile == kSystemNoticeAccount || mobile == kSystemMessageAccount || mobile == kVerifyMessageAccount)
        text = self().getNameByMobile(mobile);
    else if (auto store = self().contactsStore())
        text = store->getTDMsgCellNameByMobile(mobile);
    label->setText(text);
    ui::ParagraphStyle paragraph;
    paragraph.lineBreakMode = ui::LineBreakMode::WordWrap;
    ui::AttributedString measured(text);
    measured.setFont(measured.fullRange(), font);
    measured.setParagraphStyle(measured.fullRange(), paragraph);
    const ui::TextLayout layout = ui::TextMeasurer::current().layout(measured, screenWidth - 80);
    double height = 0;
    double width = 0;
    for (const ui::TextLine& line : layout.lines) {
        if (line.y + line.height > 30 && height > 0)
            break;
        height = std::min(line.y + line.height, 30.0);
        width = std::max(width, line.width);
    }
    label->setFrame({0, 0, width, height});
    return label;
}

std::string MySingletonTDMsg::TDGetPreviewImageName() const {
    return "previewImage_" + foundation::formatDate(foundation::Date::now(), "yyyyMMddHHmmss") +
           ".jpg";
}

std::string MySingletonTDMsg::getExpertNameById(const Text& id) {
    if (!id)
        return {};
    MySingleton& app = self();
    if (id->rfind(kDeptIdPrefix, 0) == 0) {
        auto store = app.contactsStore();
        if (!store)
            return {};
        return store->getTDDeptNameByOrgCode(app.getTDDefaultEnterCode(),
                                             id->substr(std::string_view(kDeptIdPrefix).size()));
    }
    return app.nameFromDBMobile(*id);
}
