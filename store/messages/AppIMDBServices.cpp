/*
 * Connects the message store to the running app through a single singleton reference. Plain
 * lookups pass straight to the singleton, while those that need sign-in, contacts, the server
 * client or the messaging engine fetch that neighbour during the call and fall back when it is
 * absent. The two reports about the store's file become alerts queued on the main queue. No state
 * is kept here between calls.
 */
#include "store/messages/AppIMDBServices.h"

#include "app/MySingleton.h"
#include "app/services/UserPrompts.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "store/messages/MessageInfo.h"

std::string AppIMDBServices::userName() {
    return app_.userDefaults().string(kUserNameKey);
}

std::string AppIMDBServices::documentsFolder() {
    return app_.getIphoneLocationDocumentPath();
}

std::string AppIMDBServices::userMobile() {
    return app_.getUserMobile();
}

std::string AppIMDBServices::userRoleType() {
    // The same answer for whoever is signed in; the singleton is not asked.
    return "0";
}

foundation::UserDefaults& AppIMDBServices::userDefaults() {
    return app_.userDefaults();
}

void AppIMDBServices::messageStoreSetAside(const std::filesystem::path& damaged,
                                           const std::filesystem::path& aside) {
    (void)damaged;
    // The text is put together before queueing, since aside is a reference that may be gone when
    // the main queue runs the block.
    AlertRequest alert;
    alert.title = "提示";
    alert.message =
        "聊天记录文件已损坏，无法读写。原文件已原样保留在：\n" + aside.string() +
        "\n新消息将保存到新的聊天记录中。如需找回以前的聊天记录，请保留该文件并联系管理员。";
    alert.cancelButton = "确定";
    // The block captures the singleton's pointer and a copy of the alert, not this services
    // object, so it may run after this object is gone. The singleton itself must still be alive
    // then.
    MySingleton* app = &app_;
    foundation::DispatchQueue::main()->async([app, alert] {
        // Looked up when the block runs, not when it is queued; with no prompts installed by then,
        // the alert is dropped.
        if (auto prompts = app->userPrompts())
            prompts->showAlert(alert, nullptr);
    });
}

void AppIMDBServices::messageStoreCheckFailing(const std::filesystem::path& file,
                                               const std::string& error) {
    (void)file;
    (void)error;
    // Neither the path nor the error text reaches the user: the alert reads the same for each
    // failure.
    AlertRequest alert;
    alert.title = "提示";
    alert.message = "暂时无法读取聊天记录文件，新消息将在读取恢复后接收。请检查存储空间，稍后再试。";
    alert.cancelButton = "确定";
    MySingleton* app = &app_;
    foundation::DispatchQueue::main()->async([app, alert] {
        if (auto prompts = app->userPrompts())
            prompts->showAlert(alert, nullptr);
    });
}

std::string AppIMDBServices::getJIDWithCountryCode(const std::string& number) {
    const auto signIn = app_.signIn();
    // Without a sign-in the caller gets a bare number, so the result is not certain to be a full
    // JID.
    return signIn ? signIn->getJIDWithCountryCode(number) : number;
}

bool AppIMDBServices::isVeskoUserForMobile(const std::string& number) {
    const auto contacts = app_.contactsStore();
    // False covers both "not registered" and "no contacts store yet"; a caller cannot tell them
    // apart.
    return contacts && contacts->isVeskoUserForMobile(number);
}

void AppIMDBServices::JsonContactIsOnlineASynArray(const std::vector<std::string>& numbers) {
    // Without a server client the query is dropped, and the caller is not told.
    if (const auto server = app_.serverClient())
        server->JsonContactIsOnlineASynArray(numbers);
}

std::string AppIMDBServices::nameFromDBMobile(const std::string& mobile) {
    return app_.nameFromDBMobile(mobile);
}

std::string AppIMDBServices::getNameByMobile(const std::string& mobile) {
    return app_.getNameByMobile(mobile);
}

std::optional<std::string> AppIMDBServices::getUserCountryCode() {
    const auto signIn = app_.signIn();
    return signIn ? signIn->getUserCountryCode() : std::nullopt;
}

void AppIMDBServices::setUserCountryCode(const std::string& code) {
    // Without a sign-in the code is not kept anywhere, so a later getUserCountryCode will not
    // return it on account of this call.
    if (const auto signIn = app_.signIn())
        signIn->setUserCountryCode(code);
}

void AppIMDBServices::downLoadExprfileFrist() {
    app_.downLoadExprfileFrist();
}

void AppIMDBServices::deleteMessageFiles(const MessageInfo& message) {
    // Hands over only the file fields taken from the message; the message's row in the store is
    // not touched here.
    app_.deleteFileFromSandBox(kDeleteMessageFileAction, MessageFileFields::of(message));
}

std::string AppIMDBServices::getDescStringByIMStatus(const std::string& status,
                                                     const std::string& mode,
                                                     const std::string& from) {
    const auto engine = app_.messagingEngine();
    return engine ? engine->getDescStringByIMStatus(status, mode, from) : std::string();
}

double AppIMDBServices::getAndCacheIMCellHeightForMessage(const std::string& message,
                                                          const std::string& messageId,
                                                          const std::string& style,
                                                          const std::string& desc) {
    return app_.getAndCacheIMCellHeightForMessage(message, messageId, style, desc);
}

std::string AppIMDBServices::getStringFromBody(const std::string& body, const std::string& key) {
    return app_.getStringFromBody(body, key);
}

std::map<std::string, std::string> AppIMDBServices::parseExtenedMessage(const std::string& body) {
    return app_.parseExtenedMessage(body);
}

std::string AppIMDBServices::getStringWithBase64Decoded(const std::string& base64,
                                                        const std::string& fallback) {
    return app_.getStringWithBase64Decoded(base64, fallback);
}
