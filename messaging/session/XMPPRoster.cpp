#include "messaging/session/XMPPRoster.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "messaging/body/Authority.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"
#include "platform/xmpp/Jid.h"

namespace messaging {

using foundation::Json;

namespace {

// The most a roster of kMaxItems fetched items takes as JSON (its text at
// most twice its XML, and some 128 bytes of names an item); anything larger
// was not written by us. The journal is rewritten into the file before it
// grows past the file (or kMinJournalBytes).
constexpr std::uintmax_t kMaxFileBytes =
    2 * XMPPRoster::kMaxFetchBytes + XMPPRoster::kMaxItems * 128;
constexpr std::uintmax_t kMinJournalBytes = 64 * 1024;

std::string lineOf(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Appends `bytes` to `file`; false when not all of it was written.
bool append(const std::filesystem::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return ::close(fd) == 0 && ok;
}

Json toJson(const RosterItem& item) {
    return Json{{"jid", item.jid},
                {"name", item.name},
                {"subscription", item.subscription},
                {"ask", item.ask},
                {"groups", item.groups}};
}

std::optional<RosterItem> fromJson(const Json& value) {
    if (!value.is_object())
        return std::nullopt;
    auto text = [&](const char* key) {
        auto it = value.find(key);
        return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    RosterItem item{text("jid"), text("name"), text("subscription"), text("ask"), {}};
    if (item.jid.empty())
        return std::nullopt;
    if (auto groups = value.find("groups"); groups != value.end() && groups->is_array()) {
        for (const auto& g : *groups) {
            if (g.is_string())
                item.groups.push_back(g.get<std::string>());
        }
    }
    return item;
}

std::string bareOf(std::string_view jid) {
    auto parsed = xmpp::Jid::parse(jid);
    return parsed.isOk() ? parsed->bareString() : std::string();
}

}  // namespace

void XMPPRoster::load(std::filesystem::path file) {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
    items_.clear();
    told_.clear();
    if (auto told = foundation::files::readFile(toldFileLocked(), kMaxFileBytes); told.isOk()) {
        const Json stored = Json::parse(*told, nullptr, false);
        if (stored.is_array()) {
            for (const auto& jid : stored) {
                if (jid.is_string() && told_.size() < kMaxToldRequests)
                    told_.push_back(jid.get<std::string>());
            }
        }
    }
    savedBytes_ = journalBytes_ = 0;
    if (auto text = foundation::files::readFile(file_, kMaxFileBytes); text.isOk()) {
        savedBytes_ = text->size();
        const Json stored = Json::parse(*text, nullptr, false);
        if (stored.is_array()) {
            for (const auto& value : stored) {
                if (items_.size() >= kMaxItems)
                    break;
                if (auto item = fromJson(value))
                    items_.push_back(std::move(*item));
            }
        }
    }
    auto journal = foundation::files::readFile(journalFileLocked(), kMaxFileBytes);
    if (!journal.isOk() || journal->empty())
        return;
    // Each whole line is one push, in order; a line cut short by an end
    // amid its write is no push.
    std::string_view rest = *journal;
    for (auto end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        const Json value = Json::parse(rest.substr(0, end), nullptr, false);
        rest.remove_prefix(end + 1);
        if (auto item = fromJson(value))
            applyLocked(std::move(*item));
    }
    // Written whole again, so a cut line is never appended to.
    saveLocked();
}

std::vector<RosterItem> XMPPRoster::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

std::optional<RosterItem> XMPPRoster::item(const std::string& bareJid) const {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const RosterItem& i) { return i.jid == bareJid; });
    return it == items_.end() ? std::nullopt : std::optional<RosterItem>(*it);
}

bool XMPPRoster::isKnown(const std::string& bareJid) const {
    auto found = item(bareJid);
    return found && (found->subscription == "to" || found->subscription == "both" ||
                     found->subscription == "from" || found->ask == "subscribe");
}

std::string XMPPRoster::displayName(const std::string& bareJid) const {
    auto found = item(bareJid);
    return found && !found->name.empty() ? found->name : bareJid;
}

xmpp::Element XMPPRoster::fetchRequest() {
    // An id nobody else can know: a peer's result with a guessed id is no answer.
    std::string id = kFetchIdPrefix + foundation::newUuidString();
    {
        std::lock_guard lock(mutex_);
        awaitedFetchId_ = id;
    }
    return xmpp::Element("iq")
        .setAttr("type", "get")
        .setAttr("id", std::move(id))
        .addChild(xmpp::Element("query", kNamespace));
}

std::optional<RosterItem> XMPPRoster::readItem(const xmpp::Element& element) {
    const std::string jid = bareOf(element.attr("jid"));
    if (jid.empty())
        return std::nullopt;
    RosterItem item{
        jid,
        std::string(element.attr("name")),
        std::string(element.hasAttr("subscription") ? element.attr("subscription") : "none"),
        std::string(element.attr("ask")),
        {}};
    for (const auto* group : element.childrenNamed("group"))
        item.groups.push_back(group->text());
    return item;
}

bool XMPPRoster::handleIq(const xmpp::Element& iq, const std::string& ownBareJid,
                          std::optional<xmpp::Element>& reply) {
    const std::string_view type = iq.attr("type");
    const std::string_view from = iq.attr("from");
    if (type == "result" || type == "error") {
        std::lock_guard lock(mutex_);
        if (awaitedFetchId_.empty() || iq.attr("id") != awaitedFetchId_ ||
            !authority::isOwnServerForRoster(from, ownBareJid))
            return false;
        awaitedFetchId_.clear();
        if (type == "error") {
            // The saved roster stays; the stream's own error says a result
            // that was too large to read.
            std::string why = "the server refused";
            if (const auto* error = iq.child("error")) {
                if (const auto* text = error->child("text"))
                    why = text->text();
            }
            std::cerr << "vesko: the roster was not fetched (" << why << "); the saved one stays\n";
            return true;
        }
    }
    if (type == "result") {
        // A result without the roster (one that only says nothing changed)
        // leaves the saved one as it is.
        const auto* query = iq.child("query", kNamespace);
        if (!query)
            return true;
        std::vector<RosterItem> fetched;
        for (const auto* element : query->childrenNamed("item")) {
            if (fetched.size() >= kMaxItems)
                break;
            if (auto item = readItem(*element); item && item->subscription != "remove")
                fetched.push_back(std::move(*item));
        }
        std::lock_guard lock(mutex_);
        items_ = std::move(fetched);
        saveLocked();
        return true;
    }
    if (type != "set")
        return false;
    const auto* query = iq.child("query", kNamespace);
    if (!query)
        return false;
    // Only the server (no from, or its domain) or the user's own account may push.
    if (!authority::isOwnServerForRoster(from, ownBareJid))
        return false;
    const auto elements = query->childrenNamed("item");
    if (elements.size() == 1) {
        if (auto item = readItem(*elements.front())) {
            std::lock_guard lock(mutex_);
            applyLocked(*item);
            journalLocked(*item);
        }
    }
    xmpp::Element result("iq");
    result.setAttr("type", "result");
    result.setAttr("id", std::string(iq.attr("id")));
    if (!from.empty())
        result.setAttr("to", std::string(from));
    reply = std::move(result);
    return true;
}

void XMPPRoster::applyLocked(RosterItem item) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const RosterItem& i) { return i.jid == item.jid; });
    if (item.subscription == "remove") {
        if (it != items_.end())
            items_.erase(it);
    } else if (it != items_.end()) {
        *it = std::move(item);
    } else if (items_.size() < kMaxItems) {
        items_.push_back(std::move(item));
    }
}

void XMPPRoster::clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
    saveLocked();
}

std::filesystem::path XMPPRoster::journalFileLocked() const {
    if (file_.empty())
        return {};
    std::filesystem::path journal = file_;
    journal += ".journal";
    return journal;
}

std::filesystem::path XMPPRoster::toldFileLocked() const {
    if (file_.empty())
        return {};
    std::filesystem::path told = file_;
    told += ".requests";
    return told;
}

bool XMPPRoster::noteRequestTold(const std::string& bareJid) {
    std::lock_guard lock(mutex_);
    if (std::find(told_.begin(), told_.end(), bareJid) != told_.end())
        return false;
    if (told_.size() >= kMaxToldRequests)
        told_.erase(told_.begin());
    told_.push_back(bareJid);
    if (!file_.empty()) {
        (void)foundation::files::writeAtomically(
            toldFileLocked(), Json(told_).dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    return true;
}

void XMPPRoster::saveLocked() {
    if (file_.empty())
        return;
    Json all = Json::array();
    for (const auto& item : items_)
        all.push_back(toJson(item));
    const std::string text = lineOf(all);
    // The journal goes first: pushes older than the file must never be read
    // over it. A roster that cannot be written is fetched again at the next
    // sign-in.
    (void)foundation::files::remove(journalFileLocked());
    journalBytes_ = 0;
    if (foundation::files::writeAtomically(file_, text).isOk())
        savedBytes_ = text.size();
}

void XMPPRoster::journalLocked(const RosterItem& pushed) {
    if (file_.empty())
        return;
    const std::string line = lineOf(toJson(pushed)) + "\n";
    if (journalBytes_ + line.size() > std::max(savedBytes_, kMinJournalBytes)) {
        saveLocked();
        return;
    }
    if (append(journalFileLocked(), line)) {
        journalBytes_ += line.size();
    } else {
        // What part of the line went is unknown: the whole roster is written instead.
        saveLocked();
    }
}

}  // namespace messaging
