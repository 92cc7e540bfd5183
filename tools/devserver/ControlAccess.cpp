/*
 * Compares the control secret, and rewrites request bodies and queries so that credential values
 * are blanked before they are kept. journalBody tells the shape of a body from its text and passes
 * it to the JSON, XML or form path; the form path looks into each field for JSON again, decrypting
 * it if need be. The paths share isCredentialMember as their one test of a name, so a change there
 * reaches them all. Text that fits none of the shapes is returned unchanged.
 */
#include "tools/devserver/ControlAccess.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/Json.h"
#include "tools/devserver/Crypto.h"

namespace devserver {

using foundation::Json;

namespace {

using Digest = std::array<unsigned char, EVP_MAX_MD_SIZE>;

// Digest has room for OpenSSL's largest hash, but SHA-256 fills the first 32 bytes. The length
// check ties the result to that number, which the comparison in controlSecretMatches relies on.
bool sha256(std::string_view text, Digest& digest) {
    unsigned int length = 0;
    return EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) ==
               1 &&
           length == 32;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char may hold for bytes above 127.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Blanks every credential member of `json`, at any depth.
void blankCredentials(Json& json) {
    if (json.is_object()) {
        // A member with a credential name is replaced whole, even if it holds an object or array;
        // any other member is searched further. The recursion goes as deep as the value nests, so
        // blankedJson passes in only what parsed within its limits.
        for (auto member = json.begin(); member != json.end(); ++member) {
            if (isCredentialMember(member.key()))
                *member = "";
            else
                blankCredentials(*member);
        }
    } else if (json.is_array()) {
        for (Json& item : json)
            blankCredentials(item);
    }
}

// The JSON text with its credentials blanked, or nothing when it is no JSON
// object or array within the server's bounds.
std::optional<std::string> blankedJson(std::string_view text, const foundation::JsonLimits& limits) {
    auto parsed = foundation::parseBoundedJson(text, limits);
    // A bare number or string has no members to blank, so it counts as no JSON here and the caller
    // keeps its own text.
    if (!parsed || !(parsed->is_object() || parsed->is_array()))
        return std::nullopt;
    Json json = std::move(parsed).value();
    blankCredentials(json);
    // Written compactly, so the spacing of the original is lost. Bytes that are not valid UTF-8
    // are replaced, where the default handler would throw.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// An AES block is 16 bytes, or 32 hex digits, so ciphertext has a whole number of such groups: 64
// digits are two blocks, and 40 digits cannot be ciphertext.
bool isCipherHex(std::string_view text) {
    return !text.empty() && text.size() % 32 == 0 &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// A form field's value as the journal keeps it: JSON (plain or encrypted
// under an app key, and kept encrypted under it) with its credentials
// blanked; anything else unchanged.
std::string journalFieldValue(std::string_view value, const std::vector<std::string>& appKeys,
                              const foundation::JsonLimits& limits) {
    // In a form "+" means a space. It must be replaced before decoding, or a real plus sent as %2B
    // would turn into a space too: "a+b%2Bc" gives "a b+c".
    std::string spaced(value);
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    auto text = foundation::percentDecode(spaced);
    if (!text)
        return std::string(value);
    // The JSON is percent-encoded again because a bare "&" or "=" inside it would otherwise read
    // as a field boundary.
    if (auto plain = blankedJson(*text, limits))
        return foundation::percentEncode(*plain, foundation::PercentEncodingSet::Unreserved);
    if (!isCipherHex(*text))
        return std::string(value);
    auto cipher = foundation::hexDecode(*text);
    if (!cipher)
        return std::string(value);
    // The case of the digits is noted here so the new ciphertext can be written the same way; one
    // capital letter is enough to choose upper case.
    const bool upper = std::any_of(text->begin(), text->end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c));
    });
    // Nothing in the field says which key was used, so they are tried in turn. ECB authenticates
    // nothing, and a wrong key may yield garbage without an error, so a key counts as the right
    // one only when its output parses as JSON.
    for (const std::string& key : appKeys) {
        auto plain = aes128EcbDecrypt(*cipher, key);
        if (!plain)
            continue;
        auto blanked = blankedJson(*plain, limits);
        if (!blanked)
            continue;
        auto again = aes128EcbEncrypt(*blanked, key);
        if (!again)
            break;
        return foundation::hexEncode(
            *again, upper ? foundation::HexCase::Upper : foundation::HexCase::Lower);
    }
    // Encrypted under a key the server does not hold: kept as it came, as
    // unreadable as it was.
    return std::string(value);
}

// `name=value&...` with each credential field's value blanked and each other
// value passed through `value`.
template <typename ValueOf>
std::string journalFields(std::string_view text, ValueOf&& valueOf) {
    std::string out;
    std::size_t start = 0;
    // The bound includes text.size() so that an empty last field is still visited: for "a=1&" the
    // second round starts at 4, writes the "&" and adds nothing after it. An empty text gives an
    // empty result.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view field = text.substr(start, end - start);
        if (start > 0)
            out += '&';
        // Only the first "=" separates name from value, so a value may contain more of them.
        const std::size_t equals = field.find('=');
        if (equals == std::string_view::npos) {
            out += field;
        } else {
            const std::string_view name = field.substr(0, equals);
            out += name;
            out += '=';
            // The name is judged in decoded form, so "pass%77ord" is recognised as "password", but
            // written out as it came. A name that does not decode is judged raw.
            auto decodedName = foundation::percentDecode(name);
            if (!isCredentialMember(decodedName ? std::string_view(*decodedName) : name))
                out += valueOf(field.substr(equals + 1));
        }
        start = end + 1;
    }
    return out;
}

// An XML text with the text of each credential element (<devicetoken>...)
// blanked; one pass over it.
std::string blankedXml(std::string_view xml) {
    std::string out;
    out.reserve(xml.size());
    std::size_t at = 0;
    // Text before `at` has been either copied or left out on purpose, and each round moves `at`
    // past one more tag.
    while (at < xml.size()) {
        const std::size_t open = xml.find('<', at);
        if (open == std::string_view::npos) {
            out += xml.substr(at);
            break;
        }
        const std::size_t close = xml.find('>', open);
        if (close == std::string_view::npos) {
            out += xml.substr(at);
            break;
        }
        out += xml.substr(at, close + 1 - at);
        at = close + 1;
        const std::string_view name = xml.substr(open + 1, close - open - 1);
        if (name.empty() || name.front() == '/' || !isCredentialMember(name))
            continue;
        // Only the text between the tags is skipped. For "<devicetoken>ab12</devicetoken>" `at`
        // goes from 13 to 17, and the next round copies the closing tag.
        const std::size_t end = xml.find("</" + std::string(name) + ">", at);
        if (end != std::string_view::npos)
            at = end;  // the element's text is left out
    }
    return out;
}

bool looksLikeForm(std::string_view body) {
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return false;
    // A form's field names are plain words.
    const std::string_view name = body.substr(0, equals);
    // This keeps multipart bodies out of the form path: the text before their first "=" holds
    // spaces, colons and line breaks, none of which are accepted here.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
               c == '%' || c == '[' || c == ']';
    });
}

}  // namespace

bool controlSecretMatches(std::string_view configured, std::string_view given) {
    // Without this check an empty secret given to a server that has none configured would match.
    if (configured.empty())
        return false;
    Digest wanted{};
    Digest got{};
    if (!sha256(configured, wanted) || !sha256(given, got))
        return false;
    // CRYPTO_memcmp needs two buffers of one length, which the digests provide whatever the
    // lengths of the secrets.
    return CRYPTO_memcmp(wanted.data(), got.data(), 32) == 0;
}

// Applies three rules to the lower-cased name, from loosest to strictest: a part found anywhere,
// an ending, and a whole name. "verifyCode" is caught by "verif" and "devicetoken" by its ending.
bool isCredentialMember(std::string_view name) {
    const std::string n = lowered(name);
    for (std::string_view part : {"pwd", "password", "passwd", "secret", "cookie", "verif"}) {
        if (n.find(part) != std::string::npos)
            return true;
    }
    if (n.ends_with("token") || n.ends_with("tokens"))
        return true;
    // These must match in full, because many harmless names end in "code", such as "region_code"
    // or "enter_code".
    for (std::string_view code : {"code", "ver_code", "vercode", "sms_code", "smscode",
                                  "dynamic_code", "auth_code", "authcode"}) {
        if (n == code)
            return true;
    }
    return false;
}

std::string journalBody(std::string_view body, const std::vector<std::string>& appKeys,
                        const foundation::JsonLimits& limits) {
    // Blanked JSON is returned as it was written anew; the shapes below are tried only when the
    // body is no object or array within the limits.
    if (auto json = blankedJson(body, limits))
        return *json;
    if (body.starts_with("<?xml") || body.starts_with("<message"))
        return blankedXml(body);
    if (!looksLikeForm(body))
        return std::string(body);
    return journalFields(
        body, [&](std::string_view value) { return journalFieldValue(value, appKeys, limits); });
}

// Other values are copied as they are: unlike a form body, a query is not searched for JSON inside
// its fields.
std::string journalQuery(std::string_view query) {
    return journalFields(query, [](std::string_view value) { return std::string(value); });
}

}  // namespace devserver
