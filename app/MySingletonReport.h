#pragma once
// Small services between the screens and the server client: the device and
// push-token reports, the read report of a conversation, contact labels, the
// server addresses, the own picture and the welcome picture, and deleting the
// local files of messages and of the message database.

#include <optional>
#include <string>

#include "app/MySingletonCategory.h"
#include "app/neighbours/MessageStore.h"
#include "platform/foundation/Json.h"

// Notices of this theme.
inline constexpr const char* kModifyIsSetAvatarNotice = "modifyIsSetAvatarNotice";
inline constexpr const char* kReloadAvatarNoticeName = "ReloadAvatarNotice";

// Actions of deleteFileFromSandBox().
inline constexpr const char* kDeleteIMDBAction = "Delete_IM_DB";
inline constexpr const char* kDeleteLicenseImageAction = "Delete_License_Image";
inline constexpr const char* kDeleteMessageFileAction = "Delete_Message_File";

inline constexpr const char* kWelcomeImageFileName = "Welcome_Image.png";
inline constexpr const char* kLicenseImageFileName = "License_Image.png";

class MySingletonReport : public MySingletonCategory<MySingletonReport> {
  public:
    // --- Reports ---
    void startOperationReportAPPInfo();
    // Only with a push token stored.
    void startOperationReportAPNSToken();
    // Tells the server the user opened the conversation's unread messages.
    void reportingOperationActionWithUnreadJid(const std::string& jid, const std::string& mode);

    // --- Labels ---
    void updateAllUserLabel();
    // Stores the labels of a batch reply (an array of {mobile, label}).
    void JsonQueryBatchLabelNotice(const foundation::Json& members);

    // --- Servers ---
    // The business server's address of the contact-file service.
    std::string getContactServer() const;
    // `sip_server` of the first server record; nothing without one.
    std::optional<std::string> getSipServer();

    // --- Own picture and welcome picture ---
    void yourAvatariIsUpload();
    // Installs the own picture fetched by the server client.
    void JsonDownLoadPersonalPictureNotice(const foundation::Json& notice);
    void welcomeBGIsUpload();
    // Starts the welcome-picture download when the address is new.
    void WelcomeBGNotice(const foundation::Json& notice);
    // 1: `data` arrived; 0: the connection failed.
    void didFinishLoadingBG(int status, const std::string& data, const std::string& url);

    // --- Files ---
    void deleteFileFromSandBox(const std::string& action,
                               const std::optional<MessageFileFields>& message);
    // Type "2" picture folder, "3" voice and video, "11" the document type folder.
    void deleteByFileName(const std::string& name, const std::string& type);
    // A file or folder directly in the documents folder.
    void removeDocumentPluginFileName(const std::string& name);
    // The enterprise-app records of the directory sync; nothing is kept.
    void synEnterAppInfoArray(const foundation::Json&) {}
};
