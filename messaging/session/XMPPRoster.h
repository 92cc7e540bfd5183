#pragma once
// The user's roster: fetched from the server after every sign-in, changed by
// the server's roster pushes, and kept in a JSON file of the user's folder so
// that it is known before the fetch answers. It tells known contacts (whose
// subscription requests are accepted by themselves) from unknown ones.
//
// Thread-safe; the engine feeds it from its queue.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/xmpp/Element.h"

namespace messaging {

struct RosterItem {
    std::string jid;  // bare
    std::string name;
    std::string subscription;  // "none", "to", "from", "both"
    std::string ask;           // "subscribe" while a request of ours is pending
    std::vector<std::string> groups;

    bool operator==(const RosterItem&) const = default;
};

class XMPPRoster {
  public:
    static constexpr const char* kNamespace = "jabber:iq:roster";
    static constexpr const char* kFetchId = "roster_fetch";
    // At most this many items are kept; a larger roster is cut.
    static constexpr std::size_t kMaxItems = 10000;

    // Reads the file when there is one; a broken file counts as an empty roster.
    void load(std::filesystem::path file);
    std::vector<RosterItem> items() const;
    std::optional<RosterItem> item(const std::string& bareJid) const;
    // A contact that is in the roster with a subscription or a pending one.
    bool isKnown(const std::string& bareJid) const;
    // The item's name, else the JID itself.
    std::string displayName(const std::string& bareJid) const;

    // The IQ that asks the server for the roster.
    static xmpp::Element fetchRequest();
    // Handles a roster IQ: the answer to the fetch (replaces the items) or a
    // push from the server (changes one item). `ownBareJid` is the only other
    // sender a push may come from. Returns whether the IQ was a roster IQ;
    // `reply` is set to the result a push must be answered with.
    bool handleIq(const xmpp::Element& iq, const std::string& ownBareJid,
                  std::optional<xmpp::Element>& reply);
    void clear();

  private:
    static std::optional<RosterItem> readItem(const xmpp::Element& item);
    void saveLocked() const;

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    std::vector<RosterItem> items_;
};

}  // namespace messaging
