#include "tools/devserver/UserState.h"

#include <algorithm>

#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

std::string UserState::verifyCodeFor(std::string_view mobile) {
    return std::string(mobile.size() > 6 ? mobile.substr(mobile.size() - 6) : mobile);
}

void UserState::clear() {
    std::lock_guard lock(mutex_);
    nicknames_.clear();
    photos_.clear();
    passwords_.clear();
    sessions_.clear();
    checkedSessions_.clear();
    signedIn_.clear();
    callerSessions_.clear();
    callerSessionOrder_.clear();
    bindings_.clear();
    rooms_.clear();
    operations_.clear();
}

void UserState::addOperation(const std::string& mobile, Json operation) {
    std::lock_guard lock(mutex_);
    Json& list = operations_[mobile];
    if (!list.is_array())
        list = Json::array();
    list.push_back(std::move(operation));
    // Only recent changes matter to a terminal that asks.
    while (list.size() > 500)
        list.erase(list.begin());
}

Json UserState::operationsSince(const std::string& mobile, const std::string& since) const {
    std::lock_guard lock(mutex_);
    Json out = Json::array();
    auto it = operations_.find(mobile);
    if (it == operations_.end())
        return out;
    for (const auto& op : it->second) {
        if (since.empty() || op.value("optime_compact", "") > since)
            out.push_back(op);
    }
    return out;
}

std::optional<std::string> UserState::nickname(const std::string& mobile) const {
    std::lock_guard lock(mutex_);
    auto it = nicknames_.find(mobile);
    return it == nicknames_.end() ? std::nullopt : std::optional(it->second);
}

void UserState::setNickname(const std::string& mobile, std::string nickname) {
    std::lock_guard lock(mutex_);
    nicknames_[mobile] = std::move(nickname);
}

std::optional<Photo> UserState::photo(const std::string& mobile) const {
    std::lock_guard lock(mutex_);
    auto it = photos_.find(mobile);
    return it == photos_.end() ? std::nullopt : std::optional(it->second);
}

void UserState::setPhoto(const std::string& mobile, Photo photo) {
    std::lock_guard lock(mutex_);
    photos_[mobile] = std::move(photo);
}

std::optional<std::string> UserState::password(const std::string& mobile) const {
    std::lock_guard lock(mutex_);
    auto it = passwords_.find(mobile);
    return it == passwords_.end() ? std::nullopt : std::optional(it->second);
}

void UserState::setPassword(const std::string& mobile, std::string password) {
    std::lock_guard lock(mutex_);
    passwords_[mobile] = std::move(password);
}

bool UserState::isRegistered(const std::string& mobile) const {
    std::lock_guard lock(mutex_);
    return passwords_.count(mobile) > 0;
}

void UserState::setSession(const std::string& mobile, std::string sessionId) {
    std::lock_guard lock(mutex_);
    sessions_[mobile] = std::move(sessionId);
}

std::optional<std::string> UserState::session(const std::string& mobile) const {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(mobile);
    return it == sessions_.end() ? std::nullopt : std::optional(it->second);
}

void UserState::expireSession(const std::string& mobile) {
    std::lock_guard lock(mutex_);
    sessions_.erase(mobile);
    checkedSessions_.insert(mobile);
}

bool UserState::sessionValid(const std::string& mobile, const std::string& sessionId) const {
    std::lock_guard lock(mutex_);
    if (!checkedSessions_.count(mobile))
        return true;
    auto it = sessions_.find(mobile);
    return it != sessions_.end() && !sessionId.empty() && it->second == sessionId;
}

void UserState::noteSignIn(const std::string& mobile) {
    std::lock_guard lock(mutex_);
    signedIn_.insert(mobile);
}

bool UserState::hasSignedIn(const std::string& mobile) const {
    std::lock_guard lock(mutex_);
    return signedIn_.count(mobile) > 0;
}

std::string UserState::openCallerSession(const std::string& mobile) {
    std::string key = randomHex(16);
    std::lock_guard lock(mutex_);
    while (callerSessionOrder_.size() >= kMaxCallerSessions) {
        callerSessions_.erase(callerSessionOrder_.front());
        callerSessionOrder_.pop_front();
    }
    callerSessions_[key] = mobile;
    callerSessionOrder_.push_back(key);
    return key;
}

std::optional<std::string> UserState::callerOfSession(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = key.empty() ? callerSessions_.end() : callerSessions_.find(key);
    return it == callerSessions_.end() ? std::nullopt : std::optional(it->second);
}

void UserState::bind(const std::string& account, const std::string& opt,
                     const std::string& mobile) {
    std::lock_guard lock(mutex_);
    bindings_[opt + "\x1f" + account] = mobile;
}

std::optional<std::string> UserState::boundMobile(const std::string& account,
                                                  const std::string& opt) const {
    std::lock_guard lock(mutex_);
    auto it = bindings_.find(opt + "\x1f" + account);
    return it == bindings_.end() ? std::nullopt : std::optional(it->second);
}

std::string UserState::createRoom(const std::string& prefix, const std::string& creator,
                                  const std::string& subject) {
    // Clients take room messages by the id's parts cut at "_": ids of three
    // parts only their owner, ids of five only when the id names the reader.
    // A room its invited members share has neither count. Without a prefix
    // the id says only that it is a room: "gz" ids are the operator's
    // service accounts, never a room a user made.
    const std::string base = prefix.empty() ? std::string("room") : prefix;
    std::string room = base + "_" + randomHex(8);
    const auto parts = std::count(room.begin(), room.end(), '_') + 1;
    if (parts == 3 || parts == 5)
        room = base + "_" + randomHex(4) + "_" + randomHex(8);
    for (char& c : room)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    registerRoom(room, creator, subject);
    return room;
}

void UserState::registerRoom(const std::string& room, const std::string& creator,
                             const std::string& subject) {
    std::lock_guard lock(mutex_);
    rooms_[room] = Json{{"creator", creator}, {"subject", subject}, {"members", Json::array()}};
}

bool UserState::hasRoom(const std::string& room) const {
    std::lock_guard lock(mutex_);
    return rooms_.count(room) > 0;
}

std::optional<std::string> UserState::roomCreator(const std::string& room) const {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(room);
    if (it == rooms_.end())
        return std::nullopt;
    auto creator = it->second.find("creator");
    if (creator == it->second.end() || !creator->is_string() || creator->get<std::string>().empty())
        return std::nullopt;
    return creator->get<std::string>();
}

void UserState::addMember(const std::string& room, const std::string& memberJid) {
    std::lock_guard lock(mutex_);
    Json& members = rooms_[room]["members"];
    if (!members.is_array())
        members = Json::array();
    for (const auto& member : members) {
        if (member == memberJid)
            return;
    }
    members.push_back(memberJid);
}

bool UserState::removeMember(const std::string& room, const std::string& memberJid) {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(room);
    if (it == rooms_.end())
        return false;
    Json& members = it->second["members"];
    for (auto member = members.begin(); member != members.end(); ++member) {
        if (*member == memberJid) {
            members.erase(member);
            return true;
        }
    }
    return false;
}

Json UserState::roomMembers(const std::string& room) const {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(room);
    return it == rooms_.end() ? Json::array() : it->second["members"];
}

}  // namespace devserver
