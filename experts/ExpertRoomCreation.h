#pragma once
// Turns the ticked experts into an expert discussion room: the room request,
// the owner's rows in the message store, a leave and a join, the member add,
// then the expert group saved with the application server; the room then
// opens through the conversation list.
//
// One creation runs at a time (a second press while one runs is ignored).
// The member-add answer is taken only for the room this creation made, and
// is taken whether or not the screen is on display, so the waiting view
// always ends. A failure after the room was made keeps the room, as the
// server keeps it: a failed member add says so ("您已创建了专家讨论组,但邀请好友失败了,
// 您可以重新邀请Ta.") and the owner invites again from the room; a failed save
// keeps the members the server took. Neither opens the room.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Result.h"

class IMDBAction;

namespace experts {

inline constexpr int kMaxExperts = 5;
inline constexpr const char* kTooManyExpertsFormat = "选专家不能多于%d个";

class ExpertRoomHost {
  public:
    using SaveReply = std::function<void(const foundation::Json&, const foundation::Status&)>;
    virtual ~ExpertRoomHost() = default;

    virtual std::string userMobile() = 0;
    virtual std::string nameOf(const std::string& mobile) = 0;  // never empty
    virtual std::string imServer() = 0;
    virtual std::string conferenceHost() = 0;
    virtual std::string creationRecord() = 0;  // "<mobile>_C_<time>_<version>"
    virtual std::string nowText() = 0;         // "yyyy-MM-dd HH:mm:ss"
    virtual IMDBAction& store() = 0;

    // The server: the answers come as CreateGroupCompleteNotice and
    // ContactsAddMemberCompleteNotice.
    virtual void createGroup(const foundation::Json& input) = 0;
    virtual void addMembers(const foundation::Json& input,
                            const std::vector<std::string>& members) = 0;
    virtual void saveExpertGroup(const std::string& groupId, const std::string& user,
                                 const foundation::Json& dic, SaveReply reply) = 0;
    // The engine.
    virtual void leaveRoom(const std::string& room) = 0;
    virtual void joinRoom(const std::string& room) = 0;
    // The screen.
    virtual void showWaiting(const std::string& text) = 0;
    virtual void endWaiting() = 0;
    virtual void alert(const std::string& title, const std::string& message,
                       const std::string& button) = 0;
    // Closes the find-expert screen and opens the room's chat.
    virtual void openRoom(const std::string& room) = 0;
};

class ExpertRoomCreation : public std::enable_shared_from_this<ExpertRoomCreation> {
  public:
    static std::shared_ptr<ExpertRoomCreation> create(ExpertRoomHost& host,
                                                      foundation::NotificationCenter& center);
    ~ExpertRoomCreation();

    // The bar's enter event. False (and nothing sent) when a creation runs or
    // nobody is ticked.
    bool start(const std::vector<std::string>& experts);
    bool running() const { return state_ != State::kIdle; }

    // What the request carried, for the screen and for tests.
    const std::string& roomSubject() const { return tmpRoomNames_; }
    const std::string& chiefExpert() const { return roomChiefExpertId_; }
    const std::string& memberList() const { return roomMembersStr_; }

    void createGroupComplete(const foundation::Json& notice);
    void membersAdded(const foundation::Json& notice);

  private:
    enum class State { kIdle, kCreating, kAddingMembers, kSaving };
    ExpertRoomCreation(ExpertRoomHost& host, foundation::NotificationCenter& center);
    // Member rows for the invited experts the store does not list yet.
    void recordMembers();
    void finish();

    ExpertRoomHost& host_;
    foundation::NotificationCenter& center_;
    State state_ = State::kIdle;
    std::vector<std::string> inviteJidArray_;
    std::string tmpRoomNames_;
    std::string roomChiefExpertId_;
    std::string roomMembersStr_;
    std::string roomId_;
};

// A name as one field of "name:mobile,name:mobile": its separators become
// their full-width forms.
std::string memberListName(const std::string& name);

}  // namespace experts
