#include "app/MySingletonShare.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"

using foundation::Json;
using foundation::jsonMemberText;
using foundation::jsonMemberTextOr;

std::vector<std::string> MySingletonShare::getOauthPlatformInfo() {
    std::vector<std::string> platforms;
    for (const Json& item : self().userDefaults().array(kUserOauthPlatformInfoKey)) {
        if (item.is_string())
            platforms.push_back(item.get<std::string>());
    }
    return platforms;
}

void MySingletonShare::setOauthPlatformInfo(const std::string& platform, bool isOauth) {
    auto platforms = getOauthPlatformInfo();
    auto it = std::find(platforms.begin(), platforms.end(), platform);
    if (isOauth && it == platforms.end())
        platforms.push_back(platform);
    if (!isOauth)
        std::erase(platforms, platform);
    self().userDefaults().set(kUserOauthPlatformInfoKey, Json(platforms));
}

bool MySingletonShare::isOauthWithPlatform(const std::string& platform) {
    MySingleton& app = self();
    const Json accounts = app.userDefaults().dictionary(kUserSocialOauthInfoKey);
    if (jsonMemberText(accounts, platform) != app.getUserMobile())
        return false;
    auto share = app.sharePackage();
    return share && share->isAuthorised(platform) && !share->isTokenExpired(platform);
}

void MySingletonShare::setAccountOauthPlatform(const std::string& platform) {
    auto& defaults = self().userDefaults();
    Json accounts = defaults.dictionary(kUserSocialOauthInfoKey);
    accounts[platform] = self().getUserMobile();
    defaults.set(kUserSocialOauthInfoKey, std::move(accounts));
    defaults.synchronize();
}

void MySingletonShare::shareToWXWithPlatform(const std::string& platform, const std::string& style,
                                             const Json& dic) {
    auto share = self().sharePackage();
    if (!share)
        return;
    ShareContent content;
    const std::string text = jsonMemberTextOr(dic, kShareContentKey);
    if (style == "20" || style == "27") {
        content.messageType = 4;
        content.resourceType = 1;
        content.resourceUrl = jsonMemberTextOr(dic, kShareResUrlKey);
        content.link = jsonMemberTextOr(dic, kShareWXWebUrlKey);
        if (auto title = jsonMemberText(dic, kShareWXTitleKey); title && !title->empty())
            content.title = title;
    } else if (style == "1") {
        content.messageType = 1;
    } else if (style == "14" || style == "15") {
        content.messageType = 4;
        content.link = jsonMemberTextOr(dic, kShareWXWebUrlKey);
        content.title = "帖子分享";
    } else {
        return;
    }
    content.identifier = self().getRandomId();
    content.toTimeline = platform == share->messengerTimelinePlatform();
    share->post(platform, text, content, nullptr);
}

void MySingletonShare::shareToWeiBoWithPlatform(const std::string& platform,
                                                const std::string& text) {
    auto share = self().sharePackage();
    if (!share)
        return;
    const auto openEditor = [this, share, platform, text] {
        share->openEditor(platform, text,
                          [this](const ShareResponse& response) { didFinishShare(response); });
    };
    if (isOauthWithPlatform(platform)) {
        openEditor();
        return;
    }
    share->cancelAuthorisation(platform, [this, openEditor](int code) {
        if (code == 200) {
            openEditor();
            return;
        }
        if (auto prompts = self().userPrompts()) {
            AlertRequest alert;
            alert.message =
                foundation::localizedString("微博分享失败!") + "Error:" + std::to_string(code);
            alert.cancelButton = foundation::localizedString("确定");
            prompts->showAlert(alert, nullptr);
        }
    });
}

void MySingletonShare::didFinishShare(const ShareResponse& response) {
    if (response.code != 200 || response.platforms.empty())
        return;
    const std::string& platform = response.platforms.front();
    if (platform == kSharePlatformSina || platform == kSharePlatformTencent)
        setAccountOauthPlatform(platform);
}
