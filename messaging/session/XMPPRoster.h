#pragma once
// The user's roster: fetched from the server after every sign-in, changed by
// the server's roster pushes, and kept in a JSON file of the user's folder so
// that it is known before the fetch answers. It tells known contacts (whose
// subscription requests are accepted by themselves) from unknown ones.
//
// The file holds the whole roster (a JSON array of items); each push since
// it was written is a line appended to a journal beside it (the file's name
// and ".journal"), read over the file at load. The file is written again
// once the journal outgrows it, so a push costs writes in proportion to
// itself, not to the roster.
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
    // Each fetch gets an id of its own, this and a fresh token.
    static constexpr const char* kFetchIdPrefix = "roster_fetch_";
    // At most this many items are kept; a larger roster is cut.
    static constexpr std::size_t kMaxItems = 10000;
    // The bound of the fetch's result: kMaxItems items of some 400 bytes
    // (three times an ordinary one), far above a stanza's bound. Beyond it
    // the result is skipped as it comes and the saved roster stays.
    static constexpr std::size_t kMaxFetchBytes = 4 << 20;

    // Reads the file when there is one; a broken file counts as an empty roster.
    void load(std::filesystem::path file);
    std::vector<RosterItem> items() const;
    std::optional<RosterItem> item(const std::string& bareJid) const;
    // A contact that is in the roster with a subscription or a pending one.
    bool isKnown(const std::string& bareJid) const;
    // The item's name, else the JID itself.
    std::string displayName(const std::string& bareJid) const;

    // The IQ that asks the server for the roster; its answer is awaited from
    // now on (an earlier fetch's answer no longer counts).
    xmpp::Element fetchRequest();
    // Handles a roster IQ: the answer to the fetch (replaces the items) or a
    // push from the server (changes one item); an error answer (the stream's
    // own when the result was skipped) keeps the items. Both count only from our own
    // server: no from, the user's own bare address `ownBareJid` or its
    // domain (a reply comes from whom the request went to); the answer
    // also only with the id of the fetch awaited. Returns whether the IQ was
    // a roster IQ; `reply` is set to the result a push must be answered with.
    bool handleIq(const xmpp::Element& iq, const std::string& ownBareJid,
                  std::optional<xmpp::Element>& reply);
    void clear();

    // Notes that the user was told of `bareJid`'s subscription request;
    // false when the user had been told already. The server hands a pending
    // request again at every sign-in; the user hears of it once. Kept beside
    // the roster file, at most kMaxToldRequests (the oldest go first).
    static constexpr std::size_t kMaxToldRequests = 1000;
    bool noteRequestTold(const std::string& bareJid);

  private:
    static std::optional<RosterItem> readItem(const xmpp::Element& item);
    // Writes the whole roster and empties the journal.
    void saveLocked();
    // Notes one push in the journal (or writes the whole roster, when the
    // journal would outgrow it).
    void journalLocked(const RosterItem& pushed);
    // Applies a pushed item (subscription "remove": takes it out).
    void applyLocked(RosterItem item);
    std::filesystem::path toldFileLocked() const;
    std::filesystem::path journalFileLocked() const;

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    std::vector<RosterItem> items_;
    std::uintmax_t savedBytes_ = 0;    // the roster file's size
    std::uintmax_t journalBytes_ = 0;  // the journal's
    std::string awaitedFetchId_;       // empty: no fetch awaits its answer
    std::vector<std::string> told_;    // oldest first
};

}  // namespace messaging
