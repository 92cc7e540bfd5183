#pragma once
// The question's room on the phone, once the server accepted the question
// and made the room: the user as its owner, its subject, a first notice that
// tells the asker the question was accepted, its conversation settings, and
// a fresh presence in it (leave, then join). The store writes and the
// presences run on a work queue; the result comes on the main queue.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Date.h"
#include "messaging/questions/QuestionMessages.h"
#include "platform/foundation/DispatchQueue.h"

class IMDBAction;

namespace questions {

inline constexpr const char* kFirstQuestionNotice = "您的问题已提交成功，等待分派处理人";
// The state the first notice carries: none of the server's, and not closed.
inline constexpr const char* kFirstNoticeState = messaging::questions::kSubmittedNoticeState.data();
// The first notice is dated this long before the submission, so anything the
// server says in the room sorts after it.
inline constexpr double kFirstNoticeLeadSeconds = 30;

class QuestionRoomHost {
  public:
    virtual ~QuestionRoomHost() = default;

    virtual std::string userMobile() = 0;
    virtual std::string nameOf(const std::string& mobile) = 0;  // never empty
    virtual std::string timeText(foundation::Date date) = 0;   // "yyyy-MM-dd HH:mm:ss"
    virtual std::string creationRecord() = 0;                  // "<mobile>_C_<time>_<version>"
    virtual std::string newMessageId() = 0;
    // The stored row height of the notice.
    virtual double noticeRowHeight(const std::string& text, const std::string& messageId) = 0;
    virtual std::shared_ptr<IMDBAction> messageStore() = 0;  // null: nobody signed in
    virtual void leaveRoom(const std::string& room) = 0;
    virtual void joinRoom(const std::string& room) = 0;
    // Where the store writes and the presences run, never the main queue.
    virtual foundation::QueuePtr workQueue() = 0;
};

struct QuestionRoom {
    std::string roomId;      // bare room id, already checked
    std::string questionId;
    std::string serialNo;
};

// Gives the room its local state; `result` runs once on the main queue with
// the user's mobile number, whatever the store answered.
void TDCreateGroupAction(std::shared_ptr<QuestionRoomHost> host, const QuestionRoom& room,
                         std::function<void(const std::string& mobile)> result);

}  // namespace questions
