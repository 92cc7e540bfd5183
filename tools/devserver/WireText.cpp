#include "tools/devserver/WireText.h"

#include "platform/foundation/Codecs.h"

#include <openssl/rand.h>

#include <array>
#include <cctype>
#include <charconv>
#include <ctime>
#include <random>

namespace devserver {

namespace {

constexpr std::int64_t kChinaOffsetSeconds = 8 * 3600;

std::tm chinaTm(std::int64_t unixSeconds) {
    std::time_t shifted = static_cast<std::time_t>(unixSeconds + kChinaOffsetSeconds);
    std::tm tm{};
    gmtime_r(&shifted, &tm);
    return tm;
}

std::string formatTm(const std::tm& tm, const char* pattern) {
    std::array<char, 32> buf{};
    std::size_t n = std::strftime(buf.data(), buf.size(), pattern, &tm);
    return std::string(buf.data(), n);
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<int> digitsAt(std::string_view text, std::size_t pos, std::size_t count) {
    if (pos + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::optional<std::int64_t> civilToUnix(int year, int month, int day, int hour, int minute,
                                        int second) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
           hour * 3600 + minute * 60 + second;
}

std::mt19937_64& rng() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

}  // namespace

std::string chinaDateTime(std::int64_t unixSeconds) {
    return formatTm(chinaTm(unixSeconds), "%Y-%m-%d %H:%M:%S");
}

std::string chinaCompactTime(std::int64_t unixSeconds) {
    return formatTm(chinaTm(unixSeconds), "%Y%m%d%H%M%S");
}

std::optional<std::int64_t> parseChinaCompactTime(std::string_view text) {
    if (text.size() != 14)
        return std::nullopt;
    auto y = digitsAt(text, 0, 4), mo = digitsAt(text, 4, 2), d = digitsAt(text, 6, 2);
    auto h = digitsAt(text, 8, 2), mi = digitsAt(text, 10, 2), s = digitsAt(text, 12, 2);
    if (!y || !mo || !d || !h || !mi || !s)
        return std::nullopt;
    auto local = civilToUnix(*y, *mo, *d, *h, *mi, *s);
    if (!local)
        return std::nullopt;
    return *local - kChinaOffsetSeconds;
}

std::optional<std::int64_t> parseStamp(std::string_view text) {
    if (text.empty() || text.size() > 40)
        return std::nullopt;
    bool allDigits = true;
    for (char c : text)
        allDigits = allDigits && std::isdigit(static_cast<unsigned char>(c));
    if (allDigits) {
        std::int64_t value = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || ptr != text.data() + text.size())
            return std::nullopt;
        return value;
    }
    // yyyy-MM-ddTHH:mm:ss[.fff](Z|+hh:mm|-hh:mm)
    auto y = digitsAt(text, 0, 4), mo = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
    auto h = digitsAt(text, 11, 2), mi = digitsAt(text, 14, 2), s = digitsAt(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != ' ') || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    auto value = civilToUnix(*y, *mo, *d, *h, *mi, *s);
    if (!value)
        return std::nullopt;
    std::size_t pos = 19;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])))
            ++pos;
    }
    if (pos == text.size() || text.substr(pos) == "Z")
        return value;
    if (text.size() - pos == 6 && (text[pos] == '+' || text[pos] == '-') && text[pos + 3] == ':') {
        auto oh = digitsAt(text, pos + 1, 2), om = digitsAt(text, pos + 4, 2);
        if (!oh || !om)
            return std::nullopt;
        std::int64_t offset = *oh * 3600 + *om * 60;
        return text[pos] == '+' ? *value - offset : *value + offset;
    }
    return std::nullopt;
}

std::string xmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
        for (char& c : raw)
            c = static_cast<char>(rng()() & 0xff);
    }
    return foundation::hexEncode(raw, foundation::HexCase::Upper);
}

std::string randomDigits(int digits) {
    std::uniform_int_distribution<int> first(1, 9), rest(0, 9);
    std::string out(1, static_cast<char>('0' + first(rng())));
    for (int i = 1; i < digits; ++i)
        out.push_back(static_cast<char>('0' + rest(rng())));
    return out;
}

bool isSafeNode(std::string_view node) {
    if (node.empty() || node.size() > 64)
        return false;
    for (char c : node) {
        bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string_view nodeOf(std::string_view jid) {
    return jid.substr(0, jid.find('@'));
}

std::string_view domainOf(std::string_view jid) {
    auto at = jid.find('@');
    if (at == std::string_view::npos)
        return {};
    auto rest = jid.substr(at + 1);
    return rest.substr(0, rest.find('/'));
}

std::string_view resourceOf(std::string_view jid) {
    auto slash = jid.find('/');
    return slash == std::string_view::npos ? std::string_view{} : jid.substr(slash + 1);
}

}  // namespace devserver
