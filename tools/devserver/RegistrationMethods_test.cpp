// Registration and recovery through the method table, on the seed's accounts
// and a virtual clock: codes come from the SMS outbox as a phone would read
// them, and every sign-in checks the password set last.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "tools/devserver/AccountControl.h"
#include "tools/devserver/Methods.h"
#include "tools/devserver/testing/SeededAccountsTest.h"

namespace devserver {
namespace {

using foundation::Json;

constexpr const char* kAlice = "13800000001";  // seed account, nickname 张伟
// The same spelling a phone sends, with 0086 in front. The account it creates also answers to the
// bare 13912345678, which the registration test checks.
constexpr const char* kNewNumber = "008613912345678";

class RegistrationMethodsTest : public testing::SeededAccountsTest {
  protected:
    // Base class members are built before this body runs, so `context` can be dereferenced here.
    // gtest makes a new fixture for each test, so accounts, codes and texts from one test do not
    // reach the next.
    RegistrationMethodsTest() { addRegistrationMethods(rpc, *context); }

    std::string status(const std::string& method, Json body,
                       Endpoint endpoint = Endpoint::kAuth) {
        // The reply's status is converted to std::string on return. A status that is not a text
        // makes that conversion throw, which fails the test instead of comparing equal to
        // something by accident.
        return call(method, std::move(body), endpoint)["status"];
    }
    // The digits of the last text sent to `number` that match `pattern`.
    std::string lastSms(const std::string& number, const char* pattern) {
        // The outbox lists a number's texts oldest first, so back() is the newest. With no text at
        // all the result is empty, and so it is when the pattern finds nothing; callers that need
        // a code must check for that.
        Json texts = context->sms.sent(number);
        if (texts.empty())
            return {};
        std::smatch match;
        // The text needs a named string: std::smatch keeps iterators into what was searched, so
        // match[1] below is valid only while `text` lives. The pattern must have one capture
        // group, the digits.
        std::string text = texts.back()["text"];
        return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : "";
    }
    std::string sendCode(const std::string& number) {
        // Expects the send to be accepted, so a test that asks twice for one number has to move
        // the clock past a minute in between. EXPECT does not stop the helper: after a refusal it
        // would still return the code of an earlier text.
        EXPECT_EQ(status("m1_send_verify_code", {{"mobile", number}}), "0");
        return lastSms(number, "验证码是([0-9]+)");
    }
    // Returns the status instead of asserting it, because the tests use it both ways: "0" for the
    // password set last and "3" for one that is wrong or replaced.
    std::string signIn(const std::string& name, const std::string& password) {
        return status("m1_contact_login", {{"username", name}, {"password", password}},
                      Endpoint::kContactsPlugin);
    }
};

TEST_F(RegistrationMethodsTest, CodesAreFourDigitsAndGoOutOnceAMinute) {
    const std::string code = sendCode(kNewNumber);
    EXPECT_TRUE(std::regex_match(code, std::regex("[0-9]{4}"))) << code;
    // The second request falls in the same virtual minute and is refused with "3". The outbox
    // count below proves that the refusal also sent no text.
    EXPECT_EQ(status("m1_send_verify_code", {{"mobile", kNewNumber}}), "3");
    EXPECT_EQ(context->sms.sent(kNewNumber).size(), 1u);
    // One second past the minute, so the limit no longer holds and sendCode can expect "0" again.
    later(61);
    EXPECT_FALSE(sendCode(kNewNumber).empty());
    // A number with letters after its prefix is a different refusal, "2", from one that asks too
    // soon.
    EXPECT_EQ(status("m1_send_verify_code", {{"mobile", "0086abc"}}), "2");
}

TEST_F(RegistrationMethodsTest, RegistrationCreatesAnAccountThatSignsIn) {
    const std::string code = sendCode(kNewNumber);
    // Picks a code sure to differ from the random one: 4827 gives "1111", and 1111 itself gives
    // "2222". A fixed wrong code would now and then be the right one.
    const std::string wrong = code == "1111" ? "2222" : "1111";
    EXPECT_EQ(status("m1_register_via_mobile", {{"mobile", kNewNumber}, {"verify_code", wrong}}),
              "4");
    // The same code still works after one wrong try, so a mismatch alone does not use it up.
    Json created = call("m1_register_via_mobile", {{"mobile", kNewNumber}, {"verify_code", code}});
    // ASSERT, because the password read next exists only in a successful reply.
    ASSERT_EQ(created["status"], "0");
    const std::string password = created["password"];
    EXPECT_EQ(signIn(kNewNumber, password), "0");
    EXPECT_EQ(signIn("13912345678", password), "0");
    EXPECT_EQ(signIn(kNewNumber, password + "x"), "3");
    // The code is used up; a new one finds the number registered and issues
    // the password the phone signs in with next.
    EXPECT_EQ(status("m1_register_via_mobile", {{"mobile", kNewNumber}, {"verify_code", code}}),
              "3");
    // The first code was sent less than a minute ago on the virtual clock, so without this step
    // the sendCode below would be refused.
    later(61);
    Json again = call("m1_register_via_mobile",
                      {{"mobile", kNewNumber}, {"verify_code", sendCode(kNewNumber)}});
    ASSERT_EQ(again["status"], "5");
    EXPECT_EQ(signIn(kNewNumber, again["password"]), "0");
    // The second registration replaced the password, so the one issued first must now fail.
    // Checking only the new one would not show that.
    EXPECT_EQ(signIn(kNewNumber, password), "3");
}

TEST_F(RegistrationMethodsTest, ExpiredOrNeverSentCodesAnswerThree) {
    EXPECT_EQ(status("m1_register_via_mobile", {{"mobile", kNewNumber}, {"verify_code", "1234"}}),
              "3");
    const std::string code = sendCode(kNewNumber);
    // Moves the clock by exactly the lifetime, not one second more. This pins the boundary: a code
    // whose age equals kLifetimeSeconds has already expired and is answered like one never sent.
    later(VerificationCodes::kLifetimeSeconds);
    EXPECT_EQ(status("m1_register_via_mobile", {{"mobile", kNewNumber}, {"verify_code", code}}),
              "3");
}

TEST_F(RegistrationMethodsTest, TooManyWrongTriesThrowTheCodeAway) {
    const std::string code = sendCode(kNewNumber);
    const std::string wrong = code == "1111" ? "2222" : "1111";
    // Every wrong try up to and including the last allowed one is answered "4". The loss of the
    // code shows only in the call after the loop, where even the right code gets "3".
    for (int i = 0; i < VerificationCodes::kMaxWrongTries; ++i) {
        EXPECT_EQ(
            status("m1_register_via_mobile", {{"mobile", kNewNumber}, {"verify_code", wrong}}),
            "4");
    }
    EXPECT_EQ(status("m1_register_via_mobile", {{"mobile", kNewNumber}, {"verify_code", code}}),
              "3");
}

TEST_F(RegistrationMethodsTest, RecoveryTextsANewPasswordThatReplacesTheOld) {
    const std::string number = std::string("0086") + kAlice;
    // No code was ever sent to this number, yet the answer is "2" and not the "3" of a missing
    // code: an unknown account is reported ahead of the state of its code.
    EXPECT_EQ(status("m1_contact_findPwd", {{"username", "008619900000000"}, {"verify_code", "1"}}),
              "2");
    const std::string code = sendCode(number);
    EXPECT_EQ(status("m1_contact_findPwd",
                     {{"username", number}, {"verify_code", code == "1111" ? "2222" : "1111"}}),
              "4");
    ASSERT_EQ(status("m1_contact_findPwd", {{"username", number}, {"verify_code", code}}), "0");
    // The new password is read from the text sent to the number. Its pattern differs from that of
    // the codes, so a leftover code message would give an empty string and fail the size check.
    const std::string password = lastSms(number, "新密码是([0-9]+)");
    ASSERT_EQ(password.size(), 6u);
    // The seed password stops working as soon as recovery succeeds, and the new one is accepted by
    // both sign-in methods below.
    EXPECT_EQ(signIn(number, "123456"), "3");
    EXPECT_EQ(signIn(number, password), "0");
    EXPECT_EQ(status("m1_contact_voktlogin", {{"username", number}, {"password", password}}), "0");
    // The spent code is answered "3" right after the recovery and "5" once 61 seconds have passed,
    // so the answer to the same request depends on the clock as well as on the code.
    EXPECT_EQ(status("m1_contact_findPwd", {{"username", number}, {"verify_code", code}}), "3");
    later(61);
    EXPECT_EQ(status("m1_contact_findPwd", {{"username", number}, {"verify_code", code}}), "5");
}

TEST_F(RegistrationMethodsTest, SessionRenewalChecksThePasswordAfterAChange) {
    // Shows that the seed password works beforehand, so the "3" further down can only come from
    // the change.
    ASSERT_EQ(signIn(kAlice, "123456"), "0");
    ASSERT_EQ(status("m1_contact_updatePwd",
                     {{"username", kAlice}, {"password", "123456"}, {"new_password", "654321"}},
                     Endpoint::kContactsPlugin),
              "0");
    EXPECT_EQ(signIn(kAlice, "123456"), "3");
    Json renewed = call("m1_contact_login", {{"username", kAlice}, {"password", "654321"}},
                        Endpoint::kContactsPlugin);
    EXPECT_EQ(renewed["status"], "0");
    // Signing in with the changed password must also hand out a session id, not just a good
    // status.
    EXPECT_FALSE(renewed["sessionId"].get<std::string>().empty());
}

TEST_F(RegistrationMethodsTest, NicknameTakenByAnotherAccountAnswersFour) {
    // The rows run in order against one set of accounts, and the order matters: 13800000002 takes
    // 新名字 in the fifth row, which is why Alice gets "4" for it in the sixth. Moving or removing a
    // row changes what later rows should expect.
    struct Case {
        const char* user;
        std::string nickname;
        const char* status;
    } cases[] = {
        {"13800000002", "张伟", "4"},          // Alice's
        {kAlice, "张伟", "0"},                 // her own stays hers
        {kAlice, std::string(97, 'x'), "3"},  // too long
        {"19900000000", "某人", "2"},          // no such account
        {"13800000002", "新名字", "0"},
        {kAlice, "新名字", "4"},               // taken by the change above
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nickname);
        // Each user changes the nickname signed in on a connection of its own.
        caller.clear();
        (void)signIn(c.user, "123456");
        // The sign-in before this has its status dropped because 19900000000 has no account to
        // sign in to. That row checks that the nickname method itself answers "2".
        EXPECT_EQ(status("m1_contact_nickname_upd", {{"username", c.user}, {"nickname", c.nickname}},
                         Endpoint::kCommon),
                  c.status);
    }
}

}  // namespace
}  // namespace devserver

namespace devserver {
namespace {

TEST_F(RegistrationMethodsTest, TheSeededOneKeyNumberGetsNoCodeButFour) {
    // The test loads the SMS regions itself, and a failed load stops it here; otherwise a code
    // sent for lack of regions would look like a fault in the method.
    ASSERT_TRUE(loadSmsRegions(*context).isOk());
    // Three spellings of one number, with 0086, with +86 and bare, must all meet the same refusal,
    // so the region rule cannot depend on how the client writes the prefix.
    for (const char* number : {"008613955550100", "+8613955550100", "13955550100"}) {
        const Json reply = call("m1_send_verify_code", {{"mobile", number}});
        EXPECT_EQ(reply["status"], "4") << number;
        EXPECT_EQ(reply["desc"], "您所在的地区无法接收验证码短信");
    }
    // Asking the outbox for the bare number is enough for all three spellings, since texts are
    // filed per number and not per spelling.
    EXPECT_TRUE(context->sms.sent("13955550100").empty());
    // Its neighbours get their codes.
    EXPECT_FALSE(sendCode("008613955550101").empty());
}

TEST_F(RegistrationMethodsTest, BindingAnotherPlatformsAccountNeedsTheNumbersCode) {
    auto query = [this](const std::string& account) {
        return call("m1_auth_oaccount", {{"account", account}, {"opt", "0"}});
    };
    // The connection has just authorised the account on its platform.
    auto authorise = [this](const char* platform, const char* usid) {
        // Puts the authorisation in the cookie that later calls carry. Each call replaces the
        // previous cookie, so the connection stands for one authorised account at a time, stamped
        // with the current virtual time.
        cookies = std::string(kAuthorisedCookie) + "=" +
                  context->microblogs.rememberAuthorised(platform, usid,
                                                         ServerContext::nowSeconds());
    };
    EXPECT_EQ(query("2810000099")["status"], "2");

    // A new number: the right code binds it and makes its account.
    const std::string code = sendCode(kNewNumber);
    // Not on a connection that authorised no account, nor another: the code
    // stays unused.
    for (const char* usid : {"", "2810000098"}) {
        if (*usid)
            authorise("sina", usid);
        const Json elsewhere = call("m1_banding_oaccount", {{"account", "2810000099"},
                                                            {"opt", "0"},
                                                            {"mobile", kNewNumber},
                                                            {"ver_code", code}});
        EXPECT_EQ(elsewhere["status"], "1") << usid;
        EXPECT_FALSE(elsewhere.contains("pwd")) << usid;
    }
    authorise("sina", "2810000099");
    const Json wrong = call("m1_banding_oaccount", {{"account", "2810000099"},
                                                    {"opt", "0"},
                                                    {"mobile", kNewNumber},
                                                    {"ver_code", code == "0000" ? "1111" : "0000"}});
    EXPECT_EQ(wrong["status"], "2");
    EXPECT_EQ(wrong["desc"], "验证码错误");
    // The same code binds now, after two refused connections and one wrong code, which proves that
    // none of those attempts consumed it.
    const Json bound = call("m1_banding_oaccount", {{"account", "2810000099"},
                                                    {"opt", "0"},
                                                    {"mobile", kNewNumber},
                                                    {"ver_code", code}});
    ASSERT_EQ(bound["status"], "0") << bound.dump();
    const std::string password = bound["pwd"];
    EXPECT_EQ(signIn(kNewNumber, password), "0");
    const Json found = query("2810000099");
    EXPECT_EQ(found["status"], "0");
    // The list holds the number as it was sent when binding, with its 0086 prefix.
    EXPECT_EQ(found["list"], Json::array({kNewNumber}));
    EXPECT_EQ(found["pwd"], password);
    // The code is used up.
    authorise("sina", "2810000098");
    EXPECT_EQ(call("m1_banding_oaccount", {{"account", "2810000098"},
                                           {"opt", "0"},
                                           {"mobile", kNewNumber},
                                           {"ver_code", code}})["status"],
              "3");
    // The bound account's password goes to no connection that authorised
    // another account, however well it names this one.
    const Json named = query("2810000099");
    EXPECT_EQ(named["status"], "1");
    EXPECT_FALSE(named.contains("pwd"));
    later(MicroblogAuth::kAuthorisedSeconds + 1);
    // Authorises the very account queried below and then lets that authorisation age one second
    // past its limit. The refusal is therefore about age and not about a different account, as it
    // was just above.
    authorise("sina", "2810000099");
    later(MicroblogAuth::kAuthorisedSeconds + 1);
    EXPECT_EQ(query("2810000099")["status"], "1") << "an authorisation long ago";

    // A registered number keeps its password.
    const std::string aliceCode = sendCode(std::string("0086") + kAlice);
    authorise("tencent", "3920000077");
    const Json alice = call("m1_banding_oaccount", {{"account", "3920000077"},
                                                    {"opt", "1"},
                                                    {"mobile", std::string("0086") + kAlice},
                                                    {"ver_code", aliceCode}});
    // Alice had an account before the binding, so the reply carries her seed password; a newly
    // issued one would lock out her other devices.
    EXPECT_EQ(alice["pwd"], "123456");
    EXPECT_EQ(call("m1_auth_oaccount", {{"account", "3920000077"}, {"opt", "1"}})["list"],
              Json::array({std::string("0086") + kAlice}));
    // The account was bound with opt "1". Under opt "0" the same digits name a different account,
    // which nobody has bound. An opt outside the known kinds, such as "7", gets "1".
    EXPECT_EQ(query("3920000077")["status"], "2") << "the kind of account counts";
    EXPECT_EQ(call("m1_auth_oaccount", {{"account", "x"}, {"opt", "7"}})["status"], "1");
}

// Plays both sides of one-key registration: query() is the phone asking for its account by device
// id, and text() is an SMS arriving at the gateway. The latter calls receiveGatewaySms directly,
// bypassing the method table.
class OneKeyGatewayTest : public RegistrationMethodsTest {
  protected:
    Json query(const std::string& deviceId) {
        return call("get_a_key_2", {{"imsiNumber", deviceId}}, Endpoint::kContactsPlugin);
    }
    GatewayReply text(const std::string& from, const std::string& to, const std::string& body) {
        return receiveGatewaySms(*context, Json{{"from", from}, {"to", to}, {"body", body}}.dump());
    }
};

TEST_F(OneKeyGatewayTest, TheTextToTheGatewayMakesTheAccountTheQuerySignsInWith) {
    Json number = call("get_a_key_1", {{"imsiNumber", "DEV-1"}}, Endpoint::kContactsPlugin);
    ASSERT_EQ(number["status"], "0");
    // The phone learns from the first call where to send its text, and the test uses that number
    // instead of a constant, so the two steps are checked together.
    const std::string gateway = number["mobile"];
    // Before the text arrives the device has no account, and the phone would see "1" while it
    // waits.
    EXPECT_EQ(query("DEV-1")["status"], "1");

    EXPECT_EQ(text("+8613955550100", gateway, "DEV-1").body["status"], "0");
    Json account = query("DEV-1");
    ASSERT_EQ(account["status"], "0");
    // The sender +8613955550100 comes back split into the bare mobile and the country code 0086;
    // joined again, they form a name that signs in.
    EXPECT_EQ(account["mobile"], "13955550100");
    EXPECT_EQ(account["cc"], "0086");
    EXPECT_EQ(signIn("008613955550100", account["password"]), "0");
    EXPECT_EQ(query("DEV-2")["status"], "1");  // another device has nothing

    // A second run from the same phone issues a new password for the same account.
    EXPECT_EQ(text("008613955550100", gateway, "DEV-1").body["status"], "0");
    // The second text spells the sender with 0086 instead of +86 and still reaches the account
    // made by the first.
    Json again = query("DEV-1");
    EXPECT_EQ(signIn("008613955550100", again["password"]), "0");
}

TEST_F(OneKeyGatewayTest, BadTextsAreRefusedAndOtherNumbersGetTheirTextLogged) {
    // HTTP 400 with "2" marks a request that is malformed: no JSON, a sender that is no number, an
    // empty receiver or an overlong body. A well-formed text that is no device id, like "two
    // words", gets HTTP 200 with "3".
    struct Case {
        std::string body;
        int http;
        const char* status;
    } cases[] = {
        {"not json", 400, "2"},
        {Json{{"from", "abc"}, {"to", kOneKeyGatewayNumber}, {"body", "D"}}.dump(), 400, "2"},
        {Json{{"from", "+8613955550101"}, {"to", ""}, {"body", "D"}}.dump(), 400, "2"},
        {Json{{"from", "+8613955550101"}, {"to", kOneKeyGatewayNumber}, {"body", std::string(2000, 'x')}}.dump(),
         400, "2"},
        {Json{{"from", "+8613955550101"}, {"to", kOneKeyGatewayNumber}, {"body", "two words"}}.dump(),
         200, "3"},
    };
    for (const auto& c : cases) {
        // The trace is cut to 60 bytes because one row carries a body of more than 2000.
        SCOPED_TRACE(c.body.substr(0, 60));
        GatewayReply reply = receiveGatewaySms(*context, c.body);
        EXPECT_EQ(reply.httpStatus, c.http);
        EXPECT_EQ(reply.body["status"], c.status);
    }
    // The refused rows used this sender, so finding no account for it shows that a refusal leaves
    // nothing behind.
    EXPECT_FALSE(context->accounts.snapshot()->findByMobile("13955550101"));

    // A receiver other than the gateway number makes this an ordinary text: it lands unchanged in
    // that number's outbox and is not read as a device id.
    EXPECT_EQ(text("+8613955550101", "13800000002", "下班见").body["status"], "0");
    ASSERT_EQ(context->sms.sent("13800000002").size(), 1u);
    EXPECT_EQ(context->sms.sent("13800000002")[0]["text"], "下班见");
}

}  // namespace
}  // namespace devserver
