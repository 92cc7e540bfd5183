/*
 * Answers the system themes' requests by passing each one on, either to the singleton or to a hook
 * that may be unset. Every hook is tested before use, since calling an empty std::function throws.
 * Most calls simply do nothing without their hook, but two must still answer: the selected index
 * and the picture request. The object holds only the singleton reference and the hooks, so its
 * calls need no order among themselves.
 */
#include "messaging/system/AppSystemServices.h"

#include "app/MySingleton.h"
#include "app/neighbours/MessageStore.h"
#include "platform/foundation/UserDefaults.h"
#include "store/messages/IMDBAction.h"

namespace messaging::system {

// The singleton is held by reference and must outlive this object; the hooks are moved in and not
// replaced afterwards.
AppSystemServices::AppSystemServices(MySingleton& app, Hooks hooks)
    : app_(app), hooks_(std::move(hooks)) {}

std::string AppSystemServices::getNameByMobile(const std::string& mobile) {
    return app_.getNameByMobile(mobile);
}

std::string AppSystemServices::databaseVersion() {
    return app_.userDefaults().string(kIMDBCurrentVersionKey);
}

std::string AppSystemServices::getBusinessItemRoomIDStr() {
    return std::string(kBusinessItemRoomIDStr);
}

std::string AppSystemServices::createUUIDForMessage() {
    return app_.createUUIDForMessage();
}

void AppSystemServices::changeRoomNewSubject(const std::string& subject, const std::string& room) {
    if (hooks_.changeRoomNewSubject)
        hooks_.changeRoomNewSubject(subject, room);
}

void AppSystemServices::updateRoomSubjectWhenRoomMemberChange(const std::string& room) {
    if (hooks_.updateRoomSubjectWhenRoomMemberChange)
        hooks_.updateRoomSubjectWhenRoomMemberChange(room);
}

void AppSystemServices::goToJsonQueryOneRoomAndMemberList(const foundation::Json& request) {
    if (hooks_.goToJsonQueryOneRoomAndMemberList)
        hooks_.goToJsonQueryOneRoomAndMemberList(request);
}

void AppSystemServices::deleteMessageFiles(const MessageInfo& message) {
    app_.deleteFileFromSandBox(kDeleteMessageFileAction, MessageFileFields::of(message));
}

// Without a hook the answer is -1, which no zero-based index can equal.
int AppSystemServices::getSelectedIndex() {
    return hooks_.getSelectedIndex ? hooks_.getSelectedIndex() : -1;
}

void AppSystemServices::popTabToRoot(int tab, bool select) {
    if (hooks_.popTabToRoot)
        hooks_.popTabToRoot(tab, select);
}

std::string AppSystemServices::getRedPacketsRoomIDPreStr() {
    return app_.getRedPacketsRoomIDPreStr();
}

std::string AppSystemServices::getInviteMessagePreStr() {
    return app_.getInviteMessagePreStr();
}

std::string AppSystemServices::userLoginDate() {
    return app_.userLoginDate();
}

std::optional<std::string> AppSystemServices::getAvailableTimeWithMillisecond(
    const std::string& milliseconds) {
    return app_.getAvailableTimeWithMillisecond(milliseconds);
}

void AppSystemServices::reSignInForSwitchAccount(int flag) {
    if (hooks_.reSignInForSwitchAccount)
        hooks_.reSignInForSwitchAccount(flag);
}

void AppSystemServices::checkOutUpdate() {
    app_.checkOutUpdate();
}

std::string AppSystemServices::getImageTimeStampForMobile(const std::string& mobile) {
    return app_.getImageTimeStampForMobile(mobile);
}

// No saved file gives an empty name, which the avatar push handler takes as an outdated picture.
std::string AppSystemServices::getImageFileNameForMobile(const std::string& mobile) {
    return app_.getSaveImageFile(mobile).value_or("");
}

void AppSystemServices::JsonDownloadOthersPicture(const foundation::Json& input,
                                                  std::function<void()> done) {
    // `done` has to run even when nothing is requested: askNextAvatars gives back its slot only
    // there. Without a hook it runs before this call returns; with one, the hook takes over the
    // duty of calling it.
    if (hooks_.JsonDownloadOthersPicture)
        hooks_.JsonDownloadOthersPicture(input, std::move(done));
    else if (done)
        done();
}

}  // namespace messaging::system
