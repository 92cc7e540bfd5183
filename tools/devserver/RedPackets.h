#pragma once
// Red packets of the staff service: what each user was granted, in integer
// fen, shown to the phone as decimal yuan ("1.50"). A control route grants a
// packet and sends the system account's packet notice through Prosody.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "tools/devserver/ServerContext.h"

namespace httplib {
class Server;
}

namespace devserver {

// "12", "1.5", "0.05" → fen; anything else (signs, three decimals, huge) → none.
std::optional<std::int64_t> fenOfYuan(std::string_view yuan);
// 150 → "1.50".
std::string yuanOfFen(std::int64_t fen);

// The user's packets in the business state, made with the hidden welcome
// packet of the system operator on first use.
foundation::Json& packetsOf(foundation::Json& data, const std::string& mobile);
// What `mobile` paid out: the packets of every user whose operator it is
// (the rewards it gave), in fen.
std::int64_t paidOutFen(const foundation::Json& data, const std::string& mobile);
// The list reply's `data`: what the user received (the packets taken, their
// count and sum), what it paid out, and the page `pageNo` of `pageSize`.
foundation::Json packetListData(const foundation::Json& packets, std::int64_t paidOutFen,
                                int pageNo, int pageSize);
// Marks the packet taken once: "0" on success, "2" when already taken, "1" unknown.
std::string claimPacket(foundation::Json& packets, const std::string& questionId,
                        const std::string& type);

// Sends the user the system account's notice of a new packet for
// `question`; an error when the messaging server is not there to carry it.
foundation::Status sendPacketNotice(const ServerContext& context, const Account& account,
                                    const std::string& question, std::int64_t fen);

// POST /_control/redpacket?mobile=&money=<yuan>[&type=1][&question=][&title=]:
// grants a packet and sends the notice from "900"; answers {"status","question_id"}.
void addRedPacketControlRoutes(httplib::Server& http, ServerContext& context);

}  // namespace devserver
