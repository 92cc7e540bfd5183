#pragma once
// Product texts and app keys that differ between deployments, by key: from
// the custom-information package the server delivers as a zip (installed in
// "CustomInfoPath"), else from the app's own table "CustomDisplay". Values
// read are kept in the "CustomInfo" cache category until a new package is
// installed.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "app/MySingletonCategory.h"
#include "platform/foundation/LocalizedStrings.h"

// Value keys the app reads.
inline constexpr const char* kCustomInfoSupportUserNameKey = "support.username";
inline constexpr const char* kCustomInfoSupportNickNameKey = "support.nickname";
inline constexpr const char* kCustomInfoMapAppKey = "MAP_APPKEY";
inline constexpr const char* kCustomInfoSocialAppKey = "SOCIAL_APPKEY";
// Keys whose value names a picture file; the look-up answers its path.
inline constexpr const char* kCustomInfoSettingPictureKey = "res.setting";
inline constexpr const char* kCustomInfoPullDownPictureKey = "res.pulldown";

class MySingletonCustomInfo : public MySingletonCategory<MySingletonCustomInfo> {
  public:
    // Asks the server for the current package and installs it when offered.
    void gotoQueryCustomInfo();
    // Downloads, unpacks and installs the package; the version is stored once
    // the install is complete. A package that cannot be unpacked changes nothing.
    void downLoadCustomInfoZipByUrl(const std::string& url, const std::string& version);
    // The text of the key, or the path of a picture key; nothing only when
    // neither the package nor the app's resources have it.
    std::optional<std::string> getCustomInfoValueForKey(const std::string& key);

    // The app's own table "CustomDisplay" (one JSON file per language in the
    // resources folder "CustomDisplay"), loaded on first use.
    foundation::LocalizedStrings& customDisplayTable();

    // The unpacking and install step, run once the archive is downloaded.
    void installCustomInfoArchive(const std::filesystem::path& archive, const std::string& version);

  private:
    std::optional<std::string> valueFromPackage(const std::string& key);
    std::optional<std::string> valueFromCustomDisplay(const std::string& key);

    std::once_flag customDisplayOnce_;
    foundation::LocalizedStrings customDisplay_;
};
