// The mail gateway keeps what a phone hands it and refuses, with a reason
// and nothing kept, every request a real gateway could not deliver.

#include "tools/devserver/MailOutbox.h"

#include <gtest/gtest.h>

#include "platform/foundation/Codecs.h"

namespace devserver {
namespace {

using foundation::Json;

const foundation::JsonLimits kLimits{1 << 20, 32};

// A mail that passes the checks, with two recipients and one attachment. The cases that go over a
// limit count on those numbers, so changing them here can turn such a case into an allowed mail.
Json goodMail() {
    return {{"from", "desk@kovara.local"},
            {"to", {"li.na@kovara.local", "wang@kovara.local"}},
            {"subject", "帖子分享"},
            {"body", "新帖,http://bbs.kovara.local/t/1"},
            {"isHTML", false},
            {"attachments",
             {{{"name", "报告.pdf"},
               {"type", "application/pdf"},
               {"data", foundation::base64Encode("%PDF-1.4 tiny")}}}}};
}

// Goes through one mail with open recipients and one with blind copies, in the same outbox.
TEST(MailOutbox, KeepsADeliveredMailAndReadsItBackByRecipient) {
    MailOutbox outbox;
    auto reply = outbox.receive(goodMail().dump(), kLimits, 1767574800);
    EXPECT_EQ(reply.httpStatus, 200);
    EXPECT_EQ(reply.body["status"], "0");

    Json all = outbox.sent("");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["from"], "desk@kovara.local");
    EXPECT_EQ(all[0]["subject"], "帖子分享");
    EXPECT_EQ(all[0]["body"], "新帖,http://bbs.kovara.local/t/1");
    EXPECT_EQ(all[0]["isHTML"], false);
    // The whole object is compared, so this also shows that the data itself isn't kept. "%PDF-1.4
    // tiny" is 13 bytes before encoding, and it is that size which is reported.
    EXPECT_EQ(all[0]["attachments"][0], (Json{{"name", "报告.pdf"},
                                              {"type", "application/pdf"},
                                              {"size", 13}}));
    // The second of the two recipients, so the search must look beyond the first entry.
    EXPECT_EQ(outbox.sent("wang@kovara.local").size(), 1u);
    EXPECT_TRUE(outbox.sent("nobody@kovara.local").empty());
    // The request had no "bcc"; it reads back as an empty array and not as a missing key.
    EXPECT_EQ(all[0]["bcc"], Json::array());

    // Blind copies reach their recipients, who find the mail by their address.
    Json blind = goodMail();
    blind["to"] = {"li.na@kovara.local"};
    blind["bcc"] = {"wang@kovara.local", "zhang@kovara.local"};
    ASSERT_EQ(outbox.receive(blind.dump(), kLimits, 1767574800).httpStatus, 200);
    const Json toZhang = outbox.sent("zhang@kovara.local");
    // Two mails are kept by now, but the first never went to this address.
    ASSERT_EQ(toZhang.size(), 1u);
    EXPECT_EQ(toZhang[0]["to"], Json::array({"li.na@kovara.local"}));
    // The control API shows the blind recipients in full, unlike a mail as its readers would see
    // it.
    EXPECT_EQ(toZhang[0]["bcc"], Json::array({"wang@kovara.local", "zhang@kovara.local"}));
    outbox.clear();
    EXPECT_TRUE(outbox.sent("").empty());
}

// Each case breaks one thing in a fresh good mail, so a refusal can be put down to that one
// change.
TEST(MailOutbox, RefusesWhatItCannotDeliverAndKeepsNothing) {
    struct Case {
        const char* what;
        std::function<void(Json&)> spoil;
    };
    const Case cases[] = {
        {"no from", [](Json& m) { m.erase("from"); }},
        {"from not an address", [](Json& m) { m["from"] = "desk"; }},
        {"to missing", [](Json& m) { m.erase("to"); }},
        {"to empty", [](Json& m) { m["to"] = Json::array(); }},
        {"to a string", [](Json& m) { m["to"] = "li.na@kovara.local"; }},
        {"to with a bad address", [](Json& m) { m["to"].push_back("a@b"); }},
        {"to too long", [](Json& m) {
             m["to"] = Json::array();
             // The <= makes 51 addresses, one over the limit. They are well formed, so it is the
             // count that is refused.
             for (std::size_t i = 0; i <= MailOutbox::kMaxRecipients; ++i)
                 m["to"].push_back("u" + std::to_string(i) + "@kovara.local");
         }},
        {"bcc a string", [](Json& m) { m["bcc"] = "wang@kovara.local"; }},
        {"bcc with a bad address", [](Json& m) { m["bcc"] = {"a@b"}; }},
        {"to and bcc too long", [](Json& m) {
             m["bcc"] = Json::array();
             // Makes 49 addresses, within the limit on their own; with the two already in "to"
             // they come to 51.
             for (std::size_t i = 0; i + 1 < MailOutbox::kMaxRecipients; ++i)
                 m["bcc"].push_back("u" + std::to_string(i) + "@kovara.local");
         }},
        {"subject a number", [](Json& m) { m["subject"] = 7; }},
        {"body too large", [](Json& m) { m["body"] = std::string(MailOutbox::kMaxBodyBytes + 1, 'x'); }},
        {"isHTML a text", [](Json& m) { m["isHTML"] = "no"; }},
        {"attachment climbing out", [](Json& m) { m["attachments"][0]["name"] = "../../etc/passwd"; }},
        {"attachment not Base64", [](Json& m) { m["attachments"][0]["data"] = "%%%"; }},
        {"too many attachments", [](Json& m) {
             // Adds 10 copies to the attachment already there, which makes 11 with a limit of 10.
             for (std::size_t i = 0; i < MailOutbox::kMaxAttachments; ++i)
                 m["attachments"].push_back(m["attachments"][0]);
         }},
    };
    // One outbox serves all the cases, so the check at the end shows that none of them left a mail
    // behind.
    MailOutbox outbox;
    for (const Case& c : cases) {
        Json mail = goodMail();
        c.spoil(mail);
        auto reply = outbox.receive(mail.dump(), kLimits, 0);
        EXPECT_EQ(reply.httpStatus, 400) << c.what;
        // The code tells a refusal apart from the "0" of a delivered mail, besides the HTTP
        // status.
        EXPECT_EQ(reply.body["status"], "2") << c.what;
    }
    // Text that doesn't parse and valid JSON that isn't an object are both refused before a field
    // is read.
    EXPECT_EQ(outbox.receive("not json", kLimits, 0).httpStatus, 400);
    EXPECT_EQ(outbox.receive("[1,2]", kLimits, 0).httpStatus, 400);
    EXPECT_TRUE(outbox.sent("").empty());
}

}  // namespace
}  // namespace devserver
