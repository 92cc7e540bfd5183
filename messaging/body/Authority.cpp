/*
 * Decides from the addresses and text of a message who is speaking and what that speaker may bring
 * about: messages, rooms, invitations, sign-outs, receipts. The functions keep no state; what they
 * need to know about rooms and readers comes in as arguments or callbacks. Where a domain decides,
 * the sender goes through addressOf and the expected domain through preparedDomain, so both sides
 * have the same prepared form. The later rules build on the earlier ones: chatSenderOf sorts the
 * sender for chatExtensionRule, and mayImportHistoryLine leads through mayTakeNewRoomMessage to
 * roomIdRule.
 */
#include "messaging/body/Authority.h"

#include <string>

#include "app/IdRules.h"
#include "app/RoomIdPrefixes.h"
#include "messaging/body/MessageBody.h"
#include "messaging/body/MessageKinds.h"
#include "platform/xmpp/Jid.h"

namespace messaging::authority {

namespace {

// `ok` tells a parsed address from a failed one. An empty node cannot do that, because a bare
// server address has none either.
struct Address {
    std::string node, domain, resource;
    bool ok = false;
};

// Prepared, so that case and spelling do not tell two addresses apart.
Address addressOf(std::string_view text) {
    auto jid = xmpp::Jid::parse(text);
    if (!jid.isOk())
        return {};
    return {jid->node(), jid->domain(), jid->resource(), true};
}

std::string preparedDomain(std::string_view domain) {
    auto jid = xmpp::Jid::parse(domain);
    return jid.isOk() && jid->node().empty() ? jid->domain() : std::string();
}

// "yyyy-MM-dd HH:mm:ss", the one form in which text order is time order.
bool isDateTime(std::string_view text) {
    if (text.size() != 19)
        return false;
    // Checks the shape alone: separators at 4, 7, 10, 13 and 16, digits elsewhere. Fixed width and
    // fixed separators are what let maySignOut compare two times as text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok = i == 4 || i == 7     ? c == '-'
                        : i == 10            ? c == ' '
                        : i == 13 || i == 16 ? c == ':'
                                             : c >= '0' && c <= '9';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

// ---- The operator and our servers ----

bool isSystemAccount(std::string_view from, std::string_view domain) {
    const Address address = addressOf(from);
    const std::string own = preparedDomain(domain);
    return address.ok && !own.empty() && address.node == kinds::kSystemAccount &&
           address.domain == own;
}

bool isServerOrSystemAccount(std::string_view from, std::string_view domain) {
    // An empty node is the server itself, so both "example.org" and the system account at that
    // domain pass. The resource plays no part.
    const Address address = addressOf(from);
    const std::string own = preparedDomain(domain);
    return address.ok && !own.empty() && address.domain == own &&
           (address.node.empty() || address.node == kinds::kSystemAccount);
}

bool isOnHost(std::string_view from, std::string_view host) {
    const Address address = addressOf(from);
    const std::string prepared = preparedDomain(host);
    return address.ok && !prepared.empty() && address.domain == prepared;
}

bool isColleagueAddress(std::string_view from, std::string_view domain) {
    // The node must be present but is not compared with the system account, so a caller that tells
    // the two apart has to ask isSystemAccount first, as chatSenderOf does.
    const Address address = addressOf(from);
    const std::string own = preparedDomain(domain);
    return address.ok && !own.empty() && !address.node.empty() && address.domain == own;
}

bool mayAcceptSubscription(std::string_view from, std::string_view domain, bool known) {
    return known && isColleagueAddress(from, domain);
}

bool isOwnServerForRoster(std::string_view from, std::string_view ownBareJid) {
    // In XMPP a stanza without a sender is taken as coming from the user's own account, so an
    // absent address is accepted here.
    if (from.empty())
        return true;
    auto sender = xmpp::Jid::parse(from);
    auto own = xmpp::Jid::parse(ownBareJid);
    if (!sender.isOk() || !own.isOk())
        return false;
    if (sender->bareString() == own->bareString())
        return true;
    // Besides the own account, with whatever resource, the bare domain is accepted.
    // "example.org/x" is refused because of its resource.
    return sender->node().empty() && sender->resource().empty() &&
           sender->domain() == own->domain();
}

bool isServiceAccountChat(std::string_view mode, std::string_view peer) {
    return mode == kinds::kModeChat && ids::isServiceAccount(peer);
}

ChatSender chatSenderOf(std::string_view from, std::string_view domain) {
    // The order matters, since the tests overlap. Once accounts with a node at the domain are
    // taken by the first two, the third is left with the server's own address.
    if (isSystemAccount(from, domain))
        return ChatSender::kSystemAccount;
    if (isColleagueAddress(from, domain))
        return ChatSender::kColleague;
    if (isServerOrSystemAccount(from, domain))
        return ChatSender::kServer;
    return ChatSender::kNobody;
}

ChatExtensionRule chatExtensionRule(ChatSender sender, std::string_view type, std::string_view body,
                                    bool hdClient) {
    using R = ChatExtensionRule;
    // The first matching test wins. Type "1001", for example, ends in three ways: kSystemNotice
    // from the system account, kAnswer from a colleague whose body is a work item notice, and
    // kMessage from a colleague otherwise.
    if (sender == ChatSender::kNobody)
        return R::kDrop;
    if (sender == ChatSender::kServer) {
        if (type == "0")
            return R::kAvatarPush;
        return type == "15" ? R::kRoomOperation : R::kDrop;
    }
    const bool system = sender == ChatSender::kSystemAccount;
    // Holds for colleagues and the system account alike. Type "11" without hdClient matches none
    // of the later tests and ends as kMessage.
    if ((type == "11" && hdClient) || type == "12")
        return R::kAnswer;
    // Whose picture changed is the server's word: one message may ask for
    // many pictures.
    if (type == "0")
        return system ? R::kAvatarPush : R::kAnswer;
    // A question's notice is said in its room by the system account.
    if (type == "1001" && !system && isWorkItemNotice(body))
        return R::kAnswer;
    if (type == "23")
        return system ? R::kReadState : R::kAnswer;
    if (system && (type == "1001" || type == "1005" || type == "1006"))
        return R::kSystemNotice;
    return R::kMessage;
}

// ---- Work items and questions ----

bool isWorkItemNotice(std::string_view body) {
    // The form is checked before the fields, so a body that formOf does not class as an extension
    // is no notice, whatever "type=" text it contains.
    if (body::formOf(body) != body::BodyForm::kExtension)
        return false;
    const std::string_view type = body::fieldOf(body, "type=");
    if (type == "1002" || type == "1003" || type == "1006")
        return true;
    // Type "1001" is shared with other content, so here the subtype decides: "51" is a notice,
    // another value is not.
    return type == "1001" && body::fieldOf(body, "subtype=") == "51";
}

bool mayTakeRoomMessage(std::string_view member, std::string_view body) {
    return member == kinds::kSystemAccount || !isWorkItemNotice(body);
}

bool maySetQuestion(std::string_view mode, std::string_view member) {
    return mode == kinds::kModeRoom && member == kinds::kSystemAccount;
}

std::string questionSpeaker(std::string_view mode, std::string_view member, std::string_view body) {
    // The system account posts on behalf of someone else here, so the speaker is read from the
    // body's "sid=". In the other cases the member is the speaker.
    if (maySetQuestion(mode, member))
        return std::string(body::fieldOf(body, "sid="));
    return std::string(member);
}

bool mayActAsAsker(std::string_view roomId, std::string_view userMobile) {
    const std::string asker = ids::RoomId::parse(roomId).mobile();
    // A room id without a mobile names no asker and so rules nobody out.
    return asker.empty() || asker == userMobile;
}

bool isOwnQuestionRoom(std::string_view roomId, std::string_view userMobile) {
    // Unlike mayActAsAsker, this needs a positive match. The check for an empty userMobile keeps
    // it from equalling the empty mobile of an id that has none.
    return !userMobile.empty() && roomId.starts_with(kQueRoomIDPreStr) &&
           ids::RoomId::parse(roomId).mobile() == userMobile;
}

bool roomIdNamesOwner(std::string_view roomId) {
    return ids::RoomId::parse(roomId).parts() >= 4;
}

// ---- Rooms ----

RoomIdRule roomIdRule(std::string_view roomId, std::string_view ownMobile) {
    const ids::RoomId id = ids::RoomId::parse(roomId);
    // By number of parts: below 2 is rejected, 3 depends on ownership, and 5 is accepted for kinds
    // "5" and "7" but otherwise only if made by ownMobile. The remaining counts, such as 2 or 4,
    // are accepted.
    if (id.parts() < 2)
        return RoomIdRule::kReject;
    if (id.parts() == 3)
        return RoomIdRule::kOwnerOnly;
    if (id.parts() == 5 && id.kind() != "5" && id.kind() != "7")
        return id.isMadeBy(ownMobile) ? RoomIdRule::kAccept : RoomIdRule::kReject;
    return RoomIdRule::kAccept;
}

std::optional<std::string> usersRoomOf(std::string_view from, std::string_view host,
                                       const UsersRooms& rooms) {
    const Address address = addressOf(from);
    const std::string prepared = preparedDomain(host);
    if (!address.ok || prepared.empty() || address.domain != prepared || address.node.empty())
        return std::nullopt;
    // Either callback may be unset, which counts as a no. The node returned is the prepared one,
    // so it may be spelled differently from the text in `from`.
    if ((rooms.entered && rooms.entered(address.node)) ||
        (rooms.listed && rooms.listed(address.node)))
        return address.node;
    return std::nullopt;
}

bool isOwnEcho(std::string_view member, std::string_view ownMobile) {
    return !member.empty() && member == ownMobile;
}

bool mayTakeNewRoomMessage(std::string_view roomId, std::string_view member,
                           std::string_view body, std::string_view ownMobile,
                           const std::function<bool(const std::string& room)>& ownsRoom) {
    // The notice rule comes first, so a forbidden notice is refused even in an acceptable room.
    // ownsRoom is asked for kOwnerOnly alone, and leaving it unset refuses.
    if (!mayTakeRoomMessage(member, body))
        return false;
    switch (roomIdRule(roomId, ownMobile)) {
        case RoomIdRule::kReject:
            return false;
        case RoomIdRule::kOwnerOnly:
            return ownsRoom && ownsRoom(std::string(roomId));
        case RoomIdRule::kAccept:
            return true;
    }
    return false;
}

bool mayImportHistoryLine(bool chat, std::string_view key, std::string_view sender,
                          std::string_view body, std::string_view ownMobile,
                          const std::function<bool(const std::string& room)>& ownsRoom) {
    if (key.empty() || key == kinds::kSystemAccount)
        return false;
    // In a chat the key is not a room id, so roomIdRule must not judge it; just the notice rule
    // applies.
    if (chat)
        return mayTakeRoomMessage(sender, body);
    return mayTakeNewRoomMessage(key, sender, body, ownMobile, ownsRoom);
}

bool mayTakeInExpertGroup(std::string_view member, std::string_view groupState) {
    return member == kinds::kSystemAccount || groupState != kExpertGroupEnded;
}

bool mayAnnounceRoom(std::string_view from, std::string_view domain) {
    return isServerOrSystemAccount(from, domain);
}

bool isRoomItself(std::string_view from, std::string_view host) {
    const Address address = addressOf(from);
    const std::string prepared = preparedDomain(host);
    // In a conference room a resource is an occupant's nick, so "r1@host" is the room and
    // "r1@host/Ann" is someone in it.
    return address.ok && !prepared.empty() && address.domain == prepared &&
           !address.node.empty() && address.resource.empty();
}

bool isRoomToItsOccupant(std::string_view from, std::string_view host, std::string_view nick) {
    const auto occupant = xmpp::Jid::parse(from);
    const std::string prepared = preparedDomain(host);
    if (!occupant.isOk() || prepared.empty() || occupant->domain() != prepared ||
        occupant->node().empty())
        return false;
    // The nick is parsed as part of a full address, so it gets the same preparation as the
    // resource in `from` before the two are compared.
    const auto own = xmpp::Jid::parse(occupant->bareString() + "/" + std::string(nick));
    return own.isOk() && *own == *occupant;
}

InvitationRule invitationRule(const std::set<std::string>& byInviter,
                              const std::set<std::string>& byAll, const std::string& room) {
    // A room already counted adds nothing to either set, so it is let through even at the limit.
    // For a new room the inviter's limit is tested first and is the one reported when both are
    // full.
    if (byInviter.count(room) > 0 || byAll.count(room) > 0)
        return InvitationRule::kBring;
    if (byInviter.size() >= kMaxRoomsPerInviter)
        return InvitationRule::kInviterFull;
    return byAll.size() < kMaxInvitedRooms ? InvitationRule::kBring : InvitationRule::kAllFull;
}

// ---- Stamps ----

bool isServerStamp(std::string_view stampFrom, std::string_view messageFrom,
                   std::string_view domain, std::string_view host) {
    const std::string server = preparedDomain(domain);
    const std::string conference = preparedDomain(host);
    const Address by = addressOf(stampFrom);
    if (server.empty() || conference.empty() || !by.ok || !by.resource.empty())
        return false;
    if (by.node.empty())
        return by.domain == server || by.domain == conference;
    // A room speaks for the messages it carried, no other room's.
    const Address sender = addressOf(messageFrom);
    // A stamp by "r1@host" holds for a message from "r1@host/Ann" but not for one from
    // "r2@host/Ann".
    return by.domain == conference && sender.ok && sender.domain == conference &&
           sender.node == by.node;
}

// ---- The user's account ----

bool maySignOut(const SignOutNotice& notice, std::string_view ownMobile,
                std::string_view ownResource, std::string_view loginDate) {
    const std::string_view terminal = notice.terminal;
    const bool otherPhone = terminal.starts_with("ios_") || terminal.starts_with("3_android");
    // These prefixes are narrower cases of the two above: "ios_e_1" also starts with "ios_", so it
    // has to be excluded separately.
    const bool enterprise = terminal.starts_with("ios_e_") || terminal.starts_with("3_android_e");
    // Both times must have the fixed form before they are compared as text. The notice must be
    // strictly later than the login; an equal time does not sign out.
    return notice.user == ownMobile && terminal != ownResource && otherPhone && !enterprise &&
           isDateTime(notice.time) && isDateTime(loginDate) && notice.time > loginDate;
}

// ---- Receipts ----

bool mayMoveReceipt(std::string_view from, std::string_view domain,
                    const std::optional<OwnMessage>& message, const Readers& readers) {
    const Address sender = addressOf(from);
    const std::string own = preparedDomain(domain);
    if (!message || !sender.ok || own.empty() || sender.domain != own)
        return false;
    const std::string& reader = sender.node;
    if (reader.empty())
        return true;  // the server itself
    if (message->mode == kinds::kModeChat) {
        if (reader == message->peer)
            return true;
        // The peer may be stored under another form of the reader's name, so the known forms are
        // tried after the direct comparison fails.
        if (readers.formsOf)
            for (const auto& form : readers.formsOf(reader))
                if (form == message->peer)
                    return true;
        return false;
    }
    // Here the reader must belong to the message's group. An unset isMember refuses, as does a
    // mode not handled above.
    if (message->mode == kinds::kModeRoom || message->mode == kinds::kModeGroupSend)
        return readers.isMember && readers.isMember(message->group, reader);
    return false;
}

bool thisTerminalAnswers(std::string_view from, std::string_view to, std::string_view ownMobile) {
    const std::string_view writer = xmpp::nodeOf(from);
    // With own mobile A, a message from A to B is not answered here, while B to A and A to A are.
    // A sender without a node is answered too.
    return writer.empty() || writer != ownMobile || writer == xmpp::nodeOf(to);
}

bool isOwnReadState(std::string_view reader, std::string_view relation,
                    std::string_view ownMobile) {
    return reader == ownMobile &&
           (relation.starts_with("chat#") || relation.starts_with("groupchat#"));
}

}  // namespace messaging::authority
