/*
 * Stands in for the messaging engine by writing down calls instead of sending anything. Most calls
 * add to a list of their own and to the shared events list, so a test can check both the arguments
 * and the order across different calls. Two hooks, isStored and applyStatus, connect the fake to a
 * test's message store; left empty, the fake works without one. The remaining queries answer from
 * plain fields or fixed tables that the test can predict.
 */
#pragma once
// A messaging engine for chat tests: records what the chat core hands it,
// in order, with the store's row count at each send (to check that a row is
// stored before its body leaves).

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chat/screen/core/ChatEngine.h"

namespace chatcore::testing {

class FakeChatEngine : public ChatEngine {
  public:
    struct Sent {
        std::string to, body, messageId, mode;
        bool storedFirst = false;
    };
    std::vector<Sent> sent;
    std::vector<std::string> waiting;
    std::map<std::string, int> waits;
    std::multiset<std::string> active;
    // Status changes, xmppInit, leaving and joining a room are logged here too, with the status,
    // room or key joined to the word, as in "status2" or "active+" followed by the key.
    std::vector<std::string> events;  // "send", "wait", "active+", "active-"
    // Whether the message id is stored at the moment it is sent.
    std::function<bool(const std::string& messageId)> isStored;

    void sendMessageTo(const std::string& to, const std::string& body,
                       const std::string& messageId, const std::string& mode) override {
        // The store is asked before the entry is added, so storedFirst tells whether the row was
        // there at the moment of sending. Without the hook it stays false.
        sent.push_back({to, body, messageId, mode, isStored ? isStored(messageId) : false});
        events.push_back("send");
    }
    void addIDInWaitSendArray(const std::string& messageId) override {
        waiting.push_back(messageId);
        events.push_back("wait");
    }
    void startWaitSendOperation(const std::string& messageId, int seconds) override {
        // Leaves no event, and a second wait for the same id replaces the first one's seconds.
        waits[messageId] = seconds;
    }
    void setActiveJIDByValue(const std::string& key) override {
        active.insert(key);
        events.push_back("active+" + key);
    }
    void removeActiveJIDByValue(const std::string& key) override {
        // Erasing by key drops all copies in the multiset, so one removal ends a key that was set
        // active twice.
        active.erase(key);
        events.push_back("active-" + key);
    }
    bool isActiveJIDByKey(const std::string& key) const override { return active.count(key) > 0; }
    std::map<std::string, std::string> xmppMessageParamByMode(const std::string& mode,
                                                              const std::string& jid) const override {
        if (mode == "chat")
            return {{"roomJID", "XMPP_MODE_IS_CHAT"}, {"phoneJID", jid}};
        // In a room the conversation's id is the room and the phone is the own number; in the
        // other two modes the id is the phone and the room is a fixed marker.
        if (mode == "room")
            return {{"roomJID", jid}, {"phoneJID", ownMobile}};
        if (mode == "gs")
            return {{"roomJID", "XMPP_MODE_IS_GS"}, {"phoneJID", jid}};
        return {};
    }
    // Status changes asked for, in order; applied to the store when set.
    std::vector<std::pair<std::string, int>> statusChanges;
    std::function<void(int status, const std::string& messageId)> applyStatus;
    void changeImStatus(int status, const std::string& messageId) override {
        // Recorded before applyStatus runs, so the hook already sees this change in both lists.
        statusChanges.emplace_back(messageId, status);
        events.push_back("status" + std::to_string(status));
        if (applyStatus)
            applyStatus(status, messageId);
    }
    std::string getDescStringByIMStatus(const std::string& status, const std::string& mode,
                                        const std::string& from) const override {
        (void)mode;
        // Just rows with from "1", the own ones, have a status text; others get an empty string,
        // as does an unknown status.
        if (from != "1")
            return {};
        static const std::map<std::string, std::string> texts{
            {"0", "Waiting"}, {"1", "Sent"}, {"2", "Delivered"}, {"3", "Read"}, {"4", "Failed"}};
        auto it = texts.find(status);
        return it == texts.end() ? std::string() : it->second;
    }

    int isXmppStatus() const override { return status; }
    void xmppInit() override { events.push_back("xmppInit"); }
    void leaveRoom(const std::string& room) override { events.push_back("leave " + room); }
    void joinRoom(const std::string& room) override { events.push_back("join " + room); }

    std::string ownMobile = "13800000001";
    int status = 0;
};

}  // namespace chatcore::testing
