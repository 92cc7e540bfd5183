#pragma once
// Posting chat content through the social share package, and which platforms
// the signed-in account has authorised.

#include <string>
#include <vector>

#include "app/MySingletonCategory.h"
#include "app/services/SharePackage.h"
#include "platform/foundation/Json.h"

inline constexpr const char* kUserOauthPlatformInfoKey = "User_OauthPlatformInfo";
inline constexpr const char* kUserSocialOauthInfoKey = "User_SOCIAL_Oauth_Info";

// Keys of the share dictionary.
inline constexpr const char* kShareContentKey = "k_share_content";
inline constexpr const char* kShareResUrlKey = "k_share_res_url";
inline constexpr const char* kShareWXWebUrlKey = "k_share_wx_web_url";
inline constexpr const char* kShareWXTitleKey = "k_share_wx_title";

class MySingletonShare : public MySingletonCategory<MySingletonShare> {
  public:
    std::vector<std::string> getOauthPlatformInfo();
    // Adds or removes the platform; stored without synchronising.
    void setOauthPlatformInfo(const std::string& platform, bool isOauth);
    // The signed-in account authorised the platform and its token is valid.
    bool isOauthWithPlatform(const std::string& platform);
    void setAccountOauthPlatform(const std::string& platform);

    // Posts a message of `style` to the messenger's chat or timeline; styles
    // without a rule share nothing.
    void shareToWXWithPlatform(const std::string& platform, const std::string& style,
                               const foundation::Json& dic);
    // Opens the share editor for the microblog, authorising again first when
    // the account's authorisation is not valid.
    void shareToWeiBoWithPlatform(const std::string& platform, const std::string& text);
    // The share package's answer: records which account authorised.
    void didFinishShare(const ShareResponse& response);
};
