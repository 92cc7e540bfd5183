#pragma once
// What the application core and the message store ask of the messaging
// engine (`XMPPDelegate`). The engine implements this; until it is wired in,
// tests use FakeMessagingEngine.

#include <optional>
#include <string>

// Session status codes of the engine.
inline constexpr int kXmppStatusLaunching = 1;
inline constexpr int kXmppStatusConnected = 3;
inline constexpr int kXmppStatusDisconnected = 5;
inline constexpr int kXmppStatusConnecting = 7;

class MessagingEngine {
  public:
    virtual ~MessagingEngine() = default;

    virtual void setIsXmppStatus(int status) = 0;
    virtual int isXmppStatus() const = 0;
    // Sets the stream up once and connects; may be called again while down.
    virtual void xmppInit() = 0;
    virtual void disconnectXMPP() = 0;
    // The app is ending: disconnects, takes in what the stream hands over
    // until it has closed, and returns once no work of the engine runs.
    virtual void finishForExit() { disconnectXMPP(); }
    virtual bool isXmppDisconnect() const = 0;
    // Writes the status of a message and announces it; unknown ids are ignored.
    virtual void changeImStatus(int status, const std::string& messageId) = 0;
    virtual bool ishaveMessageIDInWaitingSendArray(const std::string& messageId) const = 0;
    // The peer JID for "chat" and "gs", the room JID for "room", else nothing.
    virtual std::optional<std::string> JIDByMode(const std::string& mode,
                                                 const std::string& roomJid,
                                                 const std::string& phoneJid) const = 0;
    // The status line under a message bubble; never fails.
    virtual std::string getDescStringByIMStatus(const std::string& status, const std::string& mode,
                                                const std::string& from) const = 0;
    virtual void alertNew900MessageNotice(const std::string& type, const std::string& body,
                                          int tag) = 0;
};
