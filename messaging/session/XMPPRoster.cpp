#include "messaging/session/XMPPRoster.h"

#include <algorithm>

#include "messaging/body/Authority.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"
#include "platform/xmpp/Jid.h"

namespace messaging {

using foundation::Json;

namespace {

// Roster files are small; anything larger was not written by us.
constexpr std::uintmax_t kMaxFileBytes = 8 << 20;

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
    auto text = foundation::files::readFile(file_, kMaxFileBytes);
    if (!text.isOk())
        return;
    const Json stored = Json::parse(*text, nullptr, false);
    if (!stored.is_array())
        return;
    for (const auto& value : stored) {
        if (items_.size() >= kMaxItems)
            break;
        if (auto item = fromJson(value))
            items_.push_back(std::move(*item));
    }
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
        if (type == "error")
            return true;  // the saved roster stays
    }
    if (type == "result") {
        std::vector<RosterItem> fetched;
        if (const auto* query = iq.child("query", kNamespace)) {
            for (const auto* element : query->childrenNamed("item")) {
                if (fetched.size() >= kMaxItems)
                    break;
                if (auto item = readItem(*element); item && item->subscription != "remove")
                    fetched.push_back(std::move(*item));
            }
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
            auto it = std::find_if(items_.begin(), items_.end(),
                                   [&](const RosterItem& i) { return i.jid == item->jid; });
            if (item->subscription == "remove") {
                if (it != items_.end())
                    items_.erase(it);
            } else if (it != items_.end()) {
                *it = std::move(*item);
            } else if (items_.size() < kMaxItems) {
                items_.push_back(std::move(*item));
            }
            saveLocked();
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

void XMPPRoster::clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
    saveLocked();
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

void XMPPRoster::saveLocked() const {
    if (file_.empty())
        return;
    Json all = Json::array();
    for (const auto& item : items_)
        all.push_back(toJson(item));
    // A roster that cannot be written is fetched again at the next sign-in.
    (void)foundation::files::writeAtomically(
        file_, all.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace messaging
