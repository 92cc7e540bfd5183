#pragma once
// Small text forms of the operator's wire: China time stamps, random ids, XML
// escaping and the checks that network names must pass. Base64, hex, percent
// codings and UUIDs are foundation's (Codecs.h, Uuid.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

// The servers write every date in China time (a fixed UTC+8).
std::string chinaDateTime(std::int64_t unixSeconds);     // "yyyy-MM-dd HH:mm:ss"
std::string chinaCompactTime(std::int64_t unixSeconds);  // "yyyyMMddHHmmss"
// Reads "yyyyMMddHHmmss" in China time; nothing for any other text.
std::optional<std::int64_t> parseChinaCompactTime(std::string_view text);
// Reads an XMPP stamp ("2026-01-05T09:30:00Z", with optional fraction and
// offset) or a decimal count of seconds; nothing for any other text.
std::optional<std::int64_t> parseStamp(std::string_view text);

std::string xmlEscape(std::string_view text);

// Upper-case hex of `bytes` random bytes from the system's generator.
std::string randomHex(std::size_t bytes);
// A decimal number of `digits` digits without a leading zero.
std::string randomDigits(int digits);

// The node part of a JID as this system makes them (mobile numbers, room
// names such as "dv_2_13800000001_0"): letters, digits, '.', '_' and '-',
// 1 to 64 characters. Anything else from the network is refused, never
// escaped into a JID.
bool isSafeNode(std::string_view node);

// The part before the first '@' (the whole text when there is none).
std::string_view nodeOf(std::string_view jid);
// The part after the first '@' up to the first '/'.
std::string_view domainOf(std::string_view jid);
// The part after the first '/', or empty.
std::string_view resourceOf(std::string_view jid);

}  // namespace devserver
