#pragma once
// The room and system themes' services from the services singleton. What
// belongs to neighbours the singleton does not hold (the room sync, the tab
// bar, the sign-in's account switch, the avatar request of the server
// client) comes through hooks that whoever builds the engine sets; a hook
// left empty does nothing.

#include <functional>

#include "messaging/system/SystemServices.h"

class MySingleton;

namespace messaging::system {

class AppSystemServices : public SystemServices {
  public:
    struct Hooks {
        std::function<void(const std::string& subject, const std::string& room)>
            changeRoomNewSubject;
        std::function<void(const std::string& room)> updateRoomSubjectWhenRoomMemberChange;
        std::function<void(const foundation::Json& request)> goToJsonQueryOneRoomAndMemberList;
        std::function<int()> getSelectedIndex;
        std::function<void(int tab, bool select)> popTabToRoot;
        std::function<void(int flag)> reSignInForSwitchAccount;
        std::function<void(const foundation::Json& input, std::function<void()> done)>
            JsonDownloadOthersPicture;
    };

    AppSystemServices(MySingleton& app, Hooks hooks);

    std::string getNameByMobile(const std::string& mobile) override;
    std::string databaseVersion() override;
    std::string getBusinessItemRoomIDStr() override;
    std::string createUUIDForMessage() override;
    void changeRoomNewSubject(const std::string& subject, const std::string& room) override;
    void updateRoomSubjectWhenRoomMemberChange(const std::string& room) override;
    void goToJsonQueryOneRoomAndMemberList(const foundation::Json& request) override;
    void deleteMessageFiles(const MessageInfo& message) override;
    int getSelectedIndex() override;
    void popTabToRoot(int tab, bool select) override;

    std::string getRedPacketsRoomIDPreStr() override;
    std::string getInviteMessagePreStr() override;
    std::string userLoginDate() override;
    std::optional<std::string> getAvailableTimeWithMillisecond(
        const std::string& milliseconds) override;
    void reSignInForSwitchAccount(int flag) override;
    void checkOutUpdate() override;
    std::string getImageTimeStampForMobile(const std::string& mobile) override;
    std::string getImageFileNameForMobile(const std::string& mobile) override;
    void JsonDownloadOthersPicture(const foundation::Json& input,
                                   std::function<void()> done) override;

  private:
    MySingleton& app_;
    Hooks hooks_;
};

}  // namespace messaging::system
