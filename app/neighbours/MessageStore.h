#pragma once
// What the application core asks of the message store (`IMDBAction`) for
// storage cleaning and chat-history cleaning. The store implements this and
// installs itself with MySingleton::setMessageStore(); until then, tests use
// FakeMessageStore.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

// The fields of a stored message that name its local files. Unset fields of
// the store's record read as the empty text.
struct MessageFileFields {
    std::string style;
    std::string message;  // the body; a file message names its document here
    std::string bigImageOrRecordURL;
    std::string smallImageURL;
    std::string bigImaggOrRecordName;
    std::string smallImageNameOrRecordTime;

    // From any record with the store's field names (MessageInfo), whose
    // fields are texts or optional texts.
    template <class Record>
    static MessageFileFields of(const Record& record) {
        return {text(record.mStyle),
                text(record.mMessage),
                text(record.mBigImageOrRecordURL),
                text(record.mSmallImageURL),
                text(record.mBigImaggOrRecordName),
                text(record.mSmallImageNameOrRecordTime)};
    }

  private:
    static std::string text(const std::string& value) { return value; }
    static std::string text(const std::optional<std::string>& value) {
        return value.value_or(std::string());
    }
};

// A conversation-list row as cleaning reads it.
struct ConversationListRow {
    std::string mode;
    std::string roomJID;
    std::string phoneJID;
    std::string date;
};

class MessageStore {
  public:
    virtual ~MessageStore() = default;

    // Messages still waiting to be sent or whose sending failed.
    virtual std::vector<MessageFileFields> getAllFailAndWaitingMessages() = 0;
    // Every message of the store.
    virtual std::vector<MessageFileFields> getAllMessagesInfoForCleanCache() = 0;
    virtual int countMessageInfoTable() = 0;
    // Deletes the messages dated before `date` ("yyyy-MM-dd"); 0 on success.
    virtual int delMsgByDate(const std::string& date) = 0;
    virtual std::vector<ConversationListRow> getMessageList() = 0;
    virtual int setAttSpare2ByJid(const std::string& jid, const std::string& spare2) = 0;
    // Key -> {"k_mode", "k_subtitle", "k_date", "k_style"} (and "k_jid",
    // "k_queid", "k_cleared" as the store reads them), all in one transaction.
    virtual int updateAllMessageToTable1(const foundation::Json& rows) = 0;
    // Closes the store's database file so it can be deleted; the next use
    // opens it again. A store without a file of its own has nothing to close.
    virtual void closeDatabase() {}
};
