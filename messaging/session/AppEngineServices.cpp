/*
 * Answers the engine's questions about account, paths, contacts and server from the services
 * singleton, and passes badges and alerts to callbacks held in Settings. Account values are
 * fetched from the singleton on each call and not cached here, so a change there shows in the next
 * answer. Requests go through the server client, which may be absent; depending on the operation,
 * that is reported to the caller or the request is dropped. Callbacks that were not set turn their
 * operation into a no-op.
 */
#include "messaging/session/AppEngineServices.h"

#include <algorithm>
#include <filesystem>

#include "app/MySingleton.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/SafeName.h"
#include "store/contacts/DBAction.h"

namespace messaging {

using foundation::Json;

// With default Settings the application counts as active, and badge changes and alerts go nowhere
// because their callbacks are empty.
AppEngineServices::AppEngineServices(MySingleton& app) : AppEngineServices(app, Settings{}) {}

// app is kept as a reference, so it must outlive this object.
AppEngineServices::AppEngineServices(MySingleton& app, Settings settings)
    : app_(app), settings_(std::move(settings)) {}

std::string AppEngineServices::getUserMobile() {
    return app_.getUserMobile();
}

std::string AppEngineServices::getIMAccount() {
    return app_.getIMAccount();
}

std::optional<std::string> AppEngineServices::getIMPassword() {
    return app_.getIMPassword();
}

std::string AppEngineServices::getIMServer() {
    return app_.getIMServer();
}

std::string AppEngineServices::getIMResourceName() {
    return app_.getIMResourceName();
}

// Works on a copy, so the derived file server address is never written back to settings_. It is
// built anew on each call and follows a changed IM server, while a configured address takes
// precedence.
ConnectionSettings AppEngineServices::connectionSettings() {
    ConnectionSettings settings = settings_.connection;
    if (settings.fileServerBase.empty())
        settings.fileServerBase = "https://" + app_.getIMServer() + ":9060/";
    return settings;
}

std::string AppEngineServices::userDataFolder() {
    // The number becomes a path component, and joining an absolute path with / would discard the
    // base folder. A value that safeFileName refuses is therefore replaced by its MD5Str result,
    // which still depends on the account.
    std::string mobile = app_.getUserMobile();
    if (!foundation::safeFileName(mobile).isOk())
        mobile = app_.MD5Str(mobile);
    return MySingletonPath::folderOnDemand(
        (std::filesystem::path(app_.getUserInfoPath()) / mobile).string());
}

// An empty callback counts as active; testing it first also avoids the exception that calling an
// empty std::function throws.
bool AppEngineServices::isApplicationActive() {
    return !settings_.isApplicationActive || settings_.isApplicationActive();
}

bool AppEngineServices::isVeskoHD() {
    return app_.isVeskoHD();
}

std::string AppEngineServices::deviceModel() {
    return foundation::DeviceInfo::current().model;
}

std::string AppEngineServices::getUserRoleType() {
    return "0";
}

// Builds the list from most to least specific, starting with the number as given. "+86123" with
// code "0086" gives "+86123", "86123" and "123". An empty number gives an empty list.
std::vector<std::string> AppEngineServices::numberVariants(const std::string& mobile,
                                                           const std::string& countryCode) {
    std::vector<std::string> variants;
    // Skips empty values and duplicates, so the steps below can add without checking: "123" has no
    // prefix to lose and is listed once, and "+86" with code 86 leaves no empty variant.
    auto add = [&](std::string value) {
        if (!value.empty() && std::find(variants.begin(), variants.end(), value) == variants.end())
            variants.push_back(std::move(value));
    };
    // The code may come as "+86", "0086" or "86"; all three end up as "86", the form in which it
    // follows a stripped prefix.
    std::string code = countryCode;
    if (code.starts_with("+"))
        code.erase(0, 1);
    else if (code.starts_with("00"))
        code.erase(0, 2);

    add(mobile);
    std::string bare = mobile;
    if (bare.starts_with("+"))
        bare.erase(0, 1);
    else if (bare.starts_with("00"))
        bare.erase(0, 2);
    add(bare);
    // The code is cut only if a "+" or "00" was removed, which is what bare != mobile tests.
    // "86123" stays whole, since without a prefix its leading 86 may belong to the number itself.
    if (!code.empty() && bare != mobile && bare.starts_with(code))
        add(bare.substr(code.size()));
    return variants;
}

std::vector<std::string> AppEngineServices::dealWithCountryCodeForMobile(
    const std::string& mobile) {
    const auto signIn = app_.signIn();
    // Without a sign-in object or a stored country code, "0086" is assumed.
    const auto code = signIn ? signIn->getUserCountryCode() : std::nullopt;
    return numberVariants(mobile, code.value_or("0086"));
}

void AppEngineServices::optVeskoUserForMobile(const std::string& mobile) {
    // Only a store that is open: reception never opens the contacts file.
    if (const auto contacts = DBAction::existingInstance())
        contacts->optVeskoUserForMobile(mobile);
}

std::string AppEngineServices::getNameByMobile(const std::string& mobile) {
    return app_.getNameByMobile(mobile);
}

std::optional<std::string> AppEngineServices::getLastReadMsgDateByAccount(const std::string& key) {
    return app_.getLastReadMsgDateByAccount(key);
}

// Both parameters are strings with the date first, so swapped arguments would still compile.
void AppEngineServices::setLastReadMsgDate(const std::string& date, const std::string& key) {
    app_.setLastReadMsgDate(date, key);
}

std::string AppEngineServices::getMessageStatusTime() {
    return app_.getMessageStatusTime();
}

void AppEngineServices::setMessageStatusTime(const std::string& time) {
    app_.setMessageStatusTime(time);
}

// Without a server client, completion runs at once on the caller's thread, before this returns;
// otherwise it runs later on a global queue thread. Callers must cope with both and move to the
// main thread themselves for screen work. On failure the Json is null and the status tells why.
void AppEngineServices::queryMessageStatus(const std::string& lastQueryTime,
                                           Completion completion) {
    const auto server = app_.serverClient();
    if (!server) {
        completion(nullptr, foundation::Status::error("no server client"));
        return;
    }
    Json request{{"version", app_.getCurrJsonVersion()},
                 {"id", app_.getRandomId()},
                 {"type", "get_msg_status"},
                 {"action", "request"},
                 {"username", app_.getUserMobile()},
                 {"lastQueryTime", lastQueryTime}};
    // The base is joined as it stands, so it has to end with a slash.
    const std::string endpoint =
        app_.businessServerBase() + "httpserver/contact/apis/get_msg_status/v1.0";
    // The call blocks its thread until the reply.
    foundation::DispatchQueue::global()->async(
        [server, endpoint, request = std::move(request), completion = std::move(completion)] {
            auto reply = server->callMethodDorvaSync(endpoint, "get_msg_status", request);
            if (reply.isOk()) {
                completion(*reply, foundation::Status::ok());
            } else {
                completion(nullptr, reply.status());
            }
        });
}

// deleteRoomAndHistory arrives here with "reduce" and the room's unread count.
void AppEngineServices::changeBadgeMode(const std::string& mode, int num,
                                        const std::string& fromJID) {
    if (settings_.changeBadgeMode)
        settings_.changeBadgeMode(mode, num, fromJID);
}

std::string AppEngineServices::localizedString(const std::string& key) {
    // The foundation:: qualifier is needed; without it the name would find this method and recurse
    // forever.
    return foundation::localizedString(key);
}

std::string AppEngineServices::decodingUtfCharOf4Bytes(const std::string& text) {
    return app_.decodingUtfCharOf4Bytes(text);
}

double AppEngineServices::getAndCacheIMCellHeightForMessage(const std::string&, const std::string&,
                                                            const std::string&,
                                                            const std::string&) {
    // Row heights are measured by the chat display rules; 0 lets the chat
    // screen measure the row itself when it first draws it.
    return 0;
}

void AppEngineServices::showAlert(const std::string& title, const std::string& message,
                                  const std::string& buttonTitle) {
    if (settings_.showAlert)
        settings_.showAlert(title, message, buttonTitle);
}

void AppEngineServices::dismissAlert(const std::string& title, const std::string& message) {
    if (settings_.dismissAlert)
        settings_.dismissAlert(title, message);
}

void AppEngineServices::showSessionAlert(const std::string& title, const std::string& message,
                                         const std::string& buttonTitle) {
    if (settings_.showSessionAlert)
        settings_.showSessionAlert(title, message, buttonTitle);
}

void AppEngineServices::dismissSessionAlerts() {
    if (settings_.dismissSessionAlerts)
        settings_.dismissSessionAlerts();
}

void AppEngineServices::messagingCredentialRefused() {
    if (settings_.messagingCredentialRefused)
        settings_.messagingCredentialRefused();
}

std::string AppEngineServices::getImageInfoPath() {
    return app_.getImageInfoPath();
}

std::string AppEngineServices::getAvInfoPath() {
    return app_.getAvInfoPath();
}

std::string AppEngineServices::getFileInfoPath() {
    return app_.getFileInfoPath();
}

void AppEngineServices::download(const std::string& url, const std::string& folder,
                                 const std::string& fileName, std::function<void()> success,
                                 std::function<void(const foundation::Status&)> failure) {
    const auto server = app_.serverClient();
    if (!server) {
        // The missing client is reported through failure before this returns, so the caller is not
        // left waiting for a callback.
        if (failure)
            failure(foundation::Status::error("no server client"));
        return;
    }
    server->setDownloadWithURL(url, folder, fileName, nullptr, std::move(success),
                               std::move(failure));
}

bool AppEngineServices::isHasInResourceOrSandbox(const std::string& expressionName) {
    // A name that safeJoin refuses counts as not present, and isOk() must be tested before path is
    // dereferenced.
    auto path = foundation::safeJoin(app_.getExprfilePath(), expressionName);
    return path.isOk() && std::filesystem::exists(*path);
}

void AppEngineServices::updateExprfilePassive(const std::string& messageId,
                                              const std::string& expressionName) {
    // Without a server client the request is dropped, and the caller is not told.
    if (const auto server = app_.serverClient()) {
        server->JsonDownloadExprfile(Json{{"527_mobile", app_.getUserMobile()},
                                          {"527_action", "ASI_Update_File_Passive"},
                                          {"527_ID", messageId},
                                          {"527_name", expressionName}});
    }
}

}  // namespace messaging
