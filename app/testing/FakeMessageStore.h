#pragma once
// An in-memory stand-in for the message store: messages with a date and a
// sending state, conversation rows, and a log of the writes cleaning makes.

#include <map>
#include <mutex>

#include "app/neighbours/MessageStore.h"

class FakeMessageStore : public MessageStore {
  public:
    struct Message {
        MessageFileFields files;
        std::string date;  // "yyyy-MM-dd HH:mm:ss"
        bool waitingOrFailed = false;
    };

    std::vector<Message> messages;
    std::vector<ConversationListRow> rows;
    std::map<std::string, std::string> spare2;  // JID -> newest-message status
    std::vector<foundation::Json> listUpdates;
    // Reported by countMessageInfoTable() instead of the list's size when set.
    std::optional<int> countOverride;
    // A store that cannot write (a full disk): the writers change nothing
    // and answer 1.
    bool cannotWrite = false;

    std::vector<MessageFileFields> getAllFailAndWaitingMessages() override {
        std::lock_guard lock(mutex_);
        std::vector<MessageFileFields> out;
        for (const Message& m : messages) {
            if (m.waitingOrFailed)
                out.push_back(m.files);
        }
        return out;
    }
    std::vector<MessageFileFields> getAllMessagesInfoForCleanCache() override {
        std::lock_guard lock(mutex_);
        std::vector<MessageFileFields> out;
        for (const Message& m : messages)
            out.push_back(m.files);
        return out;
    }
    int countMessageInfoTable() override {
        std::lock_guard lock(mutex_);
        return countOverride.value_or(static_cast<int>(messages.size()));
    }
    int delMsgByDate(const std::string& date) override {
        std::lock_guard lock(mutex_);
        if (cannotWrite)
            return 1;
        std::erase_if(messages, [&](const Message& m) { return m.date < date; });
        return 0;
    }
    std::vector<ConversationListRow> getMessageList() override {
        std::lock_guard lock(mutex_);
        return rows;
    }
    int setAttSpare2ByJid(const std::string& jid, const std::string& value) override {
        std::lock_guard lock(mutex_);
        spare2[jid] = value;
        return 0;
    }
    int updateAllMessageToTable1(const foundation::Json& update) override {
        std::lock_guard lock(mutex_);
        if (cannotWrite)
            return 1;
        listUpdates.push_back(update);
        for (const auto& [key, value] : update.items()) {
            const std::string jid = value.value("k_jid", key);
            const bool room = value.value("k_mode", "") == "room";
            for (ConversationListRow& row : rows) {
                if ((row.mode == "room") == room && (room ? row.roomJID : row.phoneJID) == jid)
                    row.date = value.value("k_date", "");
            }
        }
        return 0;
    }

  private:
    std::mutex mutex_;
};
