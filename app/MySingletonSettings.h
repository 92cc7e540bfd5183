#pragma once
// The signed-in account and a few switches, kept in the user defaults under
// fixed keys, with memory copies of the values read most often; the per-user
// record list; last-read message dates; saved conversation names.
//
// Getters read memory first, then the defaults, and answer the documented
// fallback when neither holds a value.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/MySingletonCategory.h"
#include "platform/foundation/Json.h"

// Keys of the user defaults owned by the services singleton.
inline constexpr std::string_view kUserNameKey = "User_Name";
inline constexpr std::string_view kUserMobileKey = "User_Mobile";
inline constexpr std::string_view kUserPasswordKey = "User_Password";
inline constexpr std::string_view kUserIMAccountKey = "User_IM_Account";
inline constexpr std::string_view kUserIMPasswordKey = "User_IM_PWD";
inline constexpr std::string_view kUserSipAccountKey = "User_SIP_Account";
inline constexpr std::string_view kUserSipPasswordKey = "User_SIP_PWD";
inline constexpr std::string_view kUserSessionIdKey = "User_SessionId";
inline constexpr std::string_view kUserDBArrayKey = "User_DB_Array";
inline constexpr std::string_view kUserDBIsInitKey = "User_DB_IsInit";
inline constexpr std::string_view kDBCurrentAppVersionKey = "DBCurrentAppVersion";
inline constexpr std::string_view kUserBindingKey = "User_Binding";
inline constexpr std::string_view kUserNickNameKey = "User_NickName";
inline constexpr std::string_view kUserLabelKey = "User_Label";
inline constexpr std::string_view kUserServerListKey = "User_Server_List";
inline constexpr std::string_view kUserTimeStampKey = "User_TimeStamp";
inline constexpr std::string_view kUserBGURLKey = "User_BG_URL";
inline constexpr std::string_view kDeviceTokenKey = "Device_Token";
inline constexpr std::string_view kUserCustomInfoVersionKey = "User_CustomInfo_Version";
inline constexpr std::string_view kUserSMSInviteTemplateKey = "User_SMS_Invite_Template";
inline constexpr std::string_view kUserQueryMessageStatusTimeKey = "User_Query_Message_Status_Time";
inline constexpr std::string_view kCloudSyncSwitchKey = "CloudSync_Switch";
inline constexpr std::string_view kVeskoUserArrayKey = "VeskoUserArray";
inline constexpr std::string_view kIMChatNewsNameKey = "IM_Chat_News_Name";

// Fields of a user record in "User_DB_Array".
inline constexpr std::string_view kUserRecordNameField = "name";
inline constexpr std::string_view kUserRecordSigninStatusField = "User_Signin_Status";
inline constexpr std::string_view kUserRecordLastTimeField = "User_LastTime";
inline constexpr std::string_view kSigninStatusSignedIn = "is_Already_Signin";
inline constexpr std::string_view kSigninStatusQuit = "Quit_Signin";

// What the getters answer while nothing is stored (kept in memory only).
inline constexpr std::string_view kNoMobileText = "no mobile error error...";
inline constexpr std::string_view kNoSessionIdText = "SessionId_NO_NO_NO";

// Key texts of the stored passwords: DES takes the first 8 bytes of the login
// key, the gesture pattern's AES the first 16.
inline constexpr std::string_view kLoginPasswordKeyText = "qwo2npem6bvu9txhrgac";
inline constexpr std::string_view kIMPasswordKeyText = "hy3ktenw7mqo2xcb";

class MySingletonSettings : public MySingletonCategory<MySingletonSettings> {
  public:
    std::string getUserMobile();
    void setUserMobile(const std::string& mobile);

    // The login password, decrypted; nothing when absent or undecryptable.
    std::optional<std::string> getUserPassword();
    // 0 when stored, 1 when it could not be encrypted (nothing is stored).
    int setUserPassword(std::string_view password);

    // The messaging account, else the mobile.
    std::string getIMAccount();
    // Nothing removes the key. Answers 0.
    int setIMAccount(const std::optional<std::string>& account);
    // The messaging password, decrypted, else the login password.
    std::optional<std::string> getIMPassword();
    // Stored as the server sends it (already encrypted). Answers 0.
    int setIMPassword(const std::optional<std::string>& password);
    std::string getSipAccount();
    int setSipAccount(const std::optional<std::string>& account);
    std::optional<std::string> getSipPassword();
    int setSipPassword(const std::optional<std::string>& password);

    std::string getUserSessionId();
    void setUserSessionId(const std::string& sessionId);

    std::string getUserBinding();
    void setUserBinding();
    std::string getCustomInfoVersion();
    void setCustomInfoVersion(const std::string& version);
    std::string getSMSInviteTemplate();
    void setSMSInviteTemplate(const std::string& text);
    std::string getMessageStatusTime();
    void setMessageStatusTime(const std::string& time);
    void setCurrentDbVersion(const std::string& version);
    bool getCloudSyncSwitchStatus();
    void setCloudSyncSwitch(bool on);

    // Mobiles known to be registered users.
    std::vector<std::string> getVeskoUserArray();
    // Appends the new ones (and marks each in the "VeskoUser" cache category).
    void setVeskoUserArrayForArray(const std::vector<std::string>& mobiles);

    // The current user's record is the first whose name is "User_Name".
    void setUserSigninStatus(const std::string& status);
    // "NO" without a record of the current user; nothing when it has no status.
    std::optional<std::string> getUserSigninStatus();
    // Nothing removes the time.
    void setLastTime(const std::optional<std::string>& time);
    // "yyyyMMddHHmmss" of the last directory download (seconds above 59 are
    // repaired and stored); "0" when there is none.
    std::string getLastTime();
    void setUserDBIsInit();
    // "YES" when the current user has a record and a contacts database file.
    // A database file without a record is deleted.
    std::string getUserDBIsInit();

    // The date of the newest message seen in a conversation, per signed-in
    // mobile, saved to the "AccountLastReadMsg.plist" category file.
    void setLastReadMsgDate(std::string_view date, std::string_view conversationKey);
    std::optional<std::string> getLastReadMsgDateByAccount(std::string_view conversationKey);

    void setChatNewsName(const std::string& name, const std::string& jid);
    std::optional<std::string> getChatNewsNameByJid(const std::string& jid);

  private:
    // A stored text; numbers read as their decimal text, other kinds as nothing.
    std::optional<std::string> storedText(std::string_view key);
    void synchronize();
    // Replaces one field of the current user's record and writes the list back.
    void updateCurrentUserRecord(std::string_view field, const std::optional<std::string>& value);
    std::optional<foundation::Json> currentUserRecord();
    void loadLastReadDatesOnce();
    void loadVeskoUsersLocked();

    std::mutex mutex_;
    std::string KRUserMobile_;                   // guarded by mutex_
    std::string KRUserSessionId_;                // guarded by mutex_
    foundation::Json KRIMChatNewsNameInfo_;      // guarded by mutex_
    std::vector<std::string> KRVeskoUserArray_;  // guarded by mutex_
    std::once_flag lastReadLoaded_;
};
