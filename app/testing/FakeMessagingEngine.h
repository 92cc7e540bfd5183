#pragma once
// An in-memory stand-in for the messaging engine: a session status, a
// waiting-send list and a log of status changes.

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "app/neighbours/MessagingEngine.h"

class FakeMessagingEngine : public MessagingEngine {
  public:
    std::set<std::string> waiting;                           // ids still being sent
    std::vector<std::pair<std::string, int>> statusChanges;  // (message id, status)
    int connectCount = 0;
    // A connect that starts nothing (an engine waiting for a store that can
    // keep messages): the status stays as it was.
    bool refusesToConnect = false;

    void setIsXmppStatus(int status) override { status_ = status; }
    int isXmppStatus() const override { return status_; }
    void xmppInit() override {
        ++connectCount;
        if (!refusesToConnect)
            status_ = kXmppStatusConnected;
    }
    void disconnectXMPP() override { status_ = kXmppStatusDisconnected; }
    bool isXmppDisconnect() const override { return status_ == kXmppStatusDisconnected; }
    void changeImStatus(int status, const std::string& messageId) override {
        std::lock_guard lock(mutex_);
        statusChanges.emplace_back(messageId, status);
    }
    bool ishaveMessageIDInWaitingSendArray(const std::string& messageId) const override {
        std::lock_guard lock(mutex_);
        return waiting.count(messageId) > 0;
    }
    std::optional<std::string> JIDByMode(const std::string& mode, const std::string& roomJid,
                                         const std::string& phoneJid) const override {
        if (mode == "chat" || mode == "gs")
            return phoneJid;
        if (mode == "room")
            return roomJid;
        return std::nullopt;
    }
    std::string getDescStringByIMStatus(const std::string&, const std::string&,
                                        const std::string&) const override {
        return "";
    }
    void alertNew900MessageNotice(const std::string&, const std::string&, int) override {}

  private:
    std::atomic<int> status_{kXmppStatusLaunching};
    mutable std::mutex mutex_;
};
