#include "app/MySingletonTDMsg.h"

#include <cmath>

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr std::size_t kFullTimeLength = 19;  // "yyyy-MM-dd HH:mm:ss"
constexpr double kDateLineGapSeconds = 5 * 60;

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
    auto now = foundation::parseDate(newDate->substr(0, kFullTimeLength), "yyyy-MM-dd HH:mm:ss");
    auto before = foundation::parseDate(preDate->substr(0, kFullTimeLength), "yyyy-MM-dd HH:mm:ss");
    if (!now || !before)
        return false;
    return std::fabs(now->secondsSince(*before)) > kDateLineGapSeconds;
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
    if (auto store = self().contactsStore())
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
