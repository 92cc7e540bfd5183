/*
 * Covers the secret comparison, the credential names, and the journal's rewriting of bodies and
 * queries. One sign-in object is sent through the journal as plain JSON, as a form field and as an
 * encrypted form field, and the same checks are made on what comes out each time. Bodies that must
 * pass through unchanged and the XML report follow.
 */
#include "tools/devserver/ControlAccess.h"

#include <gtest/gtest.h>

#include "platform/foundation/Codecs.h"
#include "platform/foundation/Json.h"
#include "tools/devserver/Crypto.h"

namespace devserver {
namespace {

using foundation::Json;

TEST(ControlAccess, TheSecretMatchesOnlyItselfAndNothingWithoutOne) {
    // The wrong secrets are near misses: one letter short, one letter long, and a different case.
    // The last two rows show that an empty configured secret matches nothing, not even an empty
    // one.
    struct Case {
        const char* configured;
        const char* given;
        bool matches;
    } cases[] = {
        {"s3cret", "s3cret", true},   {"s3cret", "", false},       {"s3cret", "s3cre", false},
        {"s3cret", "s3cretx", false}, {"s3cret", "S3CRET", false}, {"", "", false},
        {"", "anything", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controlSecretMatches(c.configured, c.given), c.matches)
            << c.configured << "/" << c.given;
}

// The members the app's requests carry credentials in, and look-alikes that
// carry none.
TEST(ControlAccess, CredentialMembersByName) {
    // The names reach different rules: "newPwd" needs the lower-casing, "tokens" the plural
    // ending, and "code" the match of a whole name.
    for (const char* name : {"password", "pwd", "newPwd", "oldPwd", "new_password", "im_pwd",
                             "sip_pwd", "token", "access_token", "devicetoken", "tokens", "code",
                             "ver_code", "verify_code", "verifyCode", "Cookie", "secret"})
        EXPECT_TRUE(isCredentialMember(name)) << name;
    // The names ending in "_code" would be blanked if "code" were matched as an ending.
    for (const char* name : {"username", "phone_no", "enter_code", "sp_code", "cat_code",
                             "region_code", "type", "mobile", "user_id", "question_id"})
        EXPECT_FALSE(isCredentialMember(name)) << name;
}

TEST(ControlAccess, TheJournalBlanksCredentialsInEveryShapeABodyTakes) {
    // Credentials sit at the top, in a nested object, and in an object inside an array, so both
    // branches of the recursion are used. The username must survive, which shows that the rest of
    // the body is kept.
    const Json signIn = {{"type", "m1_contact_voktlogin"},
                         {"username", "13800000001"},
                         {"password", "hunter22"},
                         {"nested", {{"token", "T0K"}, {"list", Json::array({{{"pwd", "p"}}})}}}};
    auto blankedOf = [](const Json& json) {
        EXPECT_EQ(json["username"], "13800000001");
        EXPECT_EQ(json["password"], "");
        EXPECT_EQ(json["nested"]["token"], "");
        EXPECT_EQ(json["nested"]["list"][0]["pwd"], "");
    };
    // The key that fits is the second one, so the journal has to pass over a key that does not fit
    // before it finds it.
    const std::vector<std::string> keys = {"other-key", "kovara-app-key"};
    const foundation::JsonLimits limits;

    // Plain JSON.
    const std::string plain = journalBody(signIn.dump(), keys, limits);
    // Searching the raw text finds the password wherever it might have been left, which the look
    // at single members below would not.
    EXPECT_EQ(plain.find("hunter22"), std::string::npos);
    blankedOf(Json::parse(plain));

    // A form whose requestJson is JSON, with a credential field of its own.
    const std::string form =
        "requestJson=" +
        foundation::percentEncode(signIn.dump(), foundation::PercentEncodingSet::Unreserved) +
        "&password=hunter22&appid=com.kovara";
    const std::string kept = journalBody(form, keys, limits);
    EXPECT_EQ(kept.find("hunter22"), std::string::npos) << kept;
    // The checks below cut the value out by position, so they make sense only if the field name is
    // still in front.
    ASSERT_TRUE(kept.starts_with("requestJson=")) << kept;
    EXPECT_TRUE(kept.ends_with("&password=&appid=com.kovara")) << kept;
    // 12 is the length of "requestJson=", so this takes the text from there up to the next "&".
    const std::string value = kept.substr(12, kept.find('&') - 12);
    blankedOf(Json::parse(foundation::percentDecode(value).value()));

    // A form whose requestJson is encrypted under an app key: kept
    // encrypted, in the same letter case, with the credentials blanked.
    const std::string hex = foundation::hexEncode(
        aes128EcbEncrypt(signIn.dump(), "kovara-app-key").value(), foundation::HexCase::Upper);
    const std::string cipherKept = journalBody("requestJson=" + hex, keys, limits);
    ASSERT_TRUE(cipherKept.starts_with("requestJson=")) << cipherKept;
    const std::string cipherValue = cipherKept.substr(12);
    // Decoding the value and encoding it in upper case gives back the same text only if it was in
    // upper case already.
    EXPECT_EQ(foundation::hexEncode(foundation::hexDecode(cipherValue).value(),
                                    foundation::HexCase::Upper),
              cipherValue);
    blankedOf(Json::parse(
        aes128EcbDecrypt(foundation::hexDecode(cipherValue).value(), "kovara-app-key").value()));

    // What carries no JSON passes as it came.
    for (const std::string other :
         {std::string("<?xml version=\"1.0\"?><message/>"), std::string("bytes"), std::string(),
          std::string("--b\r\nContent-Disposition: form-data; name=\"f\"")})
        EXPECT_EQ(journalBody(other, keys, limits), other);
    // Nor does JSON nested past the bounds, which the server refuses unread:
    // the journal never parses it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // 100000 levels of nesting are far past the default limits. Inside a form field the same text
    // is not hex either, so it also comes back unchanged.
    EXPECT_EQ(journalBody(deep, keys, limits), deep);
    EXPECT_EQ(journalBody("requestJson=" + deep, keys, limits), "requestJson=" + deep);

    // The phone's push-token report keeps its number, not its token.
    EXPECT_EQ(journalBody("<message version='1.0.1'><type>m2d_report_device</type><extension>13800000001"
                          "</extension><device><devicetoken>ab12</devicetoken></device></message>",
                          keys, limits),
              "<message version='1.0.1'><type>m2d_report_device</type><extension>13800000001"
              "</extension><device><devicetoken></devicetoken></device></message>");

    // "token" is caught by its ending and "verify_code" by "verif"; the names, their order and the
    // other values stay.
    EXPECT_EQ(journalQuery("type=upload&token=abc&fileNameOrId=a.jpg&verify_code=1234"),
              "type=upload&token=&fileNameOrId=a.jpg&verify_code=");
    EXPECT_EQ(journalQuery(""), "");
}

}  // namespace
}  // namespace devserver
