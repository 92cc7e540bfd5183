#pragma once
// Settings of the question module: the expert-directory cache fetched after
// sign-in, fixed prefixes and codes, the device type sent to the server, the
// largest picture size, the record of short-process descriptions read, and
// the conversion of server JSON into texts.

#include <functional>
#include <optional>
#include <string>

#include "app/MySingletonCategory.h"
#include "app/RoomIdPrefixes.h"
#include "platform/foundation/Json.h"

inline constexpr const char* kTDShortProHasReadDescFileName = "TD_ShortProHasReadDesc.plist";
inline constexpr const char* kTDFindExpertABDeptsListInfoStem =
    "kGlobalCacheCategoryTDFindExpertABDeptsListInfo";
inline constexpr const char* kTDFindExpertUserDeptInfoStem =
    "kGlobalCacheCategoryTDFindExpertUserDeptInfo";
inline constexpr const char* kTDFindExpertProjectsInfoStem =
    "kGlobalCacheCategoryTDFindExpertProjectsInfo";

class MySingletonTD : public MySingletonCategory<MySingletonTD> {
  public:
    // Fetches the expert-directory organisation and keeps the reply in the
    // question-module folder, "<stem>_<mobile>_<city id>.plist".
    void loadInitTDData();
    // The file the expert-directory reply of the user and city lies in;
    // nothing when the mobile or city cannot be part of a file name.
    std::optional<std::string> expertDirectoryCacheFile();

    // Fetches the user's project directory and keeps it: the reply's
    // default group under the user's mobile in "<stem>_<mobile>.plist", the
    // reply in "<stem>_<mobile>_<default group>.plist". `done` (optional)
    // runs on the main queue once the files are written, or at once with
    // false on any failure.
    void loadTDProjectsListData(std::function<void(bool stored)> done = {});
    // The kept project reply of a group ("-1": the file without group part,
    // which holds no reply); nothing when missing or unreadable.
    std::optional<foundation::Json> getFindExpertProjectsCacheInfo(const std::string& group);
    // The default group the last project fetch recorded for the user.
    std::optional<std::string> getFindExpertProjectsDefaultGroup();

    // The record read from its file, or an empty dictionary.
    foundation::Json getTDShortProHasReadDescDic();
    void writeTDShortProHasReadDescDic(const foundation::Json& dic);

    // "ipad" only for the model "iPad", else "iphone".
    std::string getDeviceType() const;
    // The main screen in pixels.
    double getScaleImageMaxWidht() const;
    double getScaleImageMaxHeight() const;

    // `source` with every value turned into text: numbers by their decimal
    // text, nulls removed, dictionaries and arrays converted inside; into
    // `result` when given.
    foundation::Json stringValueFormDic(
        const foundation::Json& source,
        std::optional<foundation::Json> result = std::nullopt) const;

    std::string getRedPacketsRoomIDPreStr() const { return std::string(kRedPacketsRoomIDPreStr); }
    std::string getGrabQueRoomIDPreStr() const { return std::string(kGrabQueRoomIDPreStr); }
    // The default enterprise of the expert directory (deployment setting).
    std::string getTDDefaultEnterCode() const;
    std::string getUserRoleType() const { return "0"; }
    // "yyyy-MM-dd HH:mm:ss" of milliseconds since 1970; nothing for no text.
    std::optional<std::string> getQueDateFormatByTimes(const std::string& milliseconds) const;
};
