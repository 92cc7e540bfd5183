#include "app/MySingletonNames.h"

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "app/MySingletonSettings.h"
#include "app/avatar/AvatarLoader.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"
#include "platform/media/ImageResources.h"

std::optional<std::string> MySingletonNames::fixedName(const std::string& mobile) {
    if (mobile == kSystemNoticeAccount)
        return "系统通知";
    if (mobile == kSystemMessageAccount)
        return "系统消息";
    if (mobile == kVerifyMessageAccount)
        return "验证消息";
    auto support = self().getCustomInfoValueForKey(kCustomInfoSupportUserNameKey);
    if (support && !support->empty() && mobile == *support)
        return self().getCustomInfoValueForKey(kCustomInfoSupportNickNameKey).value_or(mobile);
    return std::nullopt;
}

std::optional<std::string> MySingletonNames::getCacheNameByMobile(const std::string& mobile) {
    if (auto name = fixedName(mobile))
        return name;
    if (auto name = self().getChatNewsNameByJid(mobile))
        return name;
    return GlobalCache::getCached<std::string>(mobile, GlobalCache::kUserName);
}

std::string MySingletonNames::getNameByMobile(const std::string& mobile) {
    if (auto name = getCacheNameByMobile(mobile))
        return *name;
    if (auto store = self().contactsStore()) {
        auto name = store->getTDNameByMobile(mobile);
        if (name && !name->empty()) {
            GlobalCache::cacheObject(*name, mobile, GlobalCache::kUserName);
            return *name;
        }
    }
    return mobile;
}

std::string MySingletonNames::ownDisplayName() {
    return ownDisplayName(getNameByMobile(self().getUserMobile()));
}

std::string MySingletonNames::ownDisplayName(const std::string& name) {
    if (name.empty() || name == self().getUserMobile()) {
        const auto nickname = self().userDefaults().object(kUserNickNameKey);
        if (nickname && nickname->is_string() && !nickname->get<std::string>().empty())
            return nickname->get<std::string>();
    }
    return name;
}

std::string MySingletonNames::createUUIDForMessage() const {
    std::string id = foundation::newUuidString();
    debugTrace("===0317 IM 生成新消息ID:%s", id.c_str());
    return id;
}

std::string MySingletonNames::jidWithCountryCode(const std::string& number) {
    auto signIn = self().signIn();
    return signIn ? signIn->getJIDWithCountryCode(number) : number;
}

void MySingletonNames::setImage(const std::shared_ptr<ui::ImageView>& view,
                                const std::string& jid) {
    self().avatarLoader().setImageWithID(view, jidWithCountryCode(jid));
}

void MySingletonNames::setBtnImage(const std::shared_ptr<ui::Button>& button,
                                   const std::string& jid) {
    const ui::Image placeholder =
        media::ImageResources::shared().imageNamed(kDefaultAvatarImageName);
    auto signIn = self().signIn();
    const auto code = signIn ? signIn->getUserCountryCode() : std::nullopt;
    AvatarLoader& loader = self().avatarLoader();
    if (code == "0086" || jid.rfind("00", 0) == 0) {
        loader.setImageWithVeskoID(button, jid, placeholder);
        return;
    }
    // Either form may be the one the directory knows; the button shows the
    // later request's picture.
    loader.setImageWithVeskoID(button, "0086" + jid, placeholder);
    loader.setImageWithVeskoID(button, "+86" + jid, placeholder);
}
