#include "messaging/session/XMPPRoster.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/TemporaryDirectory.h"

namespace messaging {
namespace {

using xmpp::Element;

Element parse(const std::string& xml) {
    auto e = Element::parse(xml);
    EXPECT_TRUE(e.isOk()) << xml;
    return e.isOk() ? *e : Element();
}

class RosterTest : public ::testing::Test {
  protected:
    void SetUp() override { roster.load(file()); }
    std::filesystem::path file() const { return dir / "roster.json"; }

    foundation::testing::TemporaryDirectory dir;
    XMPPRoster roster;
    std::optional<Element> reply;
    const std::string own = "13800000001@kovara.local";
};

TEST_F(RosterTest, TheFetchReplacesTheItemsAndSurvivesARestart) {
    const Element request = roster.fetchRequest();
    const std::string id(request.attr("id"));
    EXPECT_TRUE(id.starts_with(XMPPRoster::kFetchIdPrefix));
    EXPECT_EQ(request.toString(), "<iq type=\"get\" id=\"" + id +
                                      "\"><query xmlns=\"jabber:iq:roster\"/></iq>");
    ASSERT_TRUE(
        roster.handleIq(parse("<iq type='result' id='" + id + "'><query xmlns='jabber:iq:roster'>"
                              "<item jid='13900000002@kovara.local' name='Li' subscription='both'>"
                              "<group>Team</group></item>"
                              "<item jid='Bad@@jid'/>"
                              "<item jid='13900000003@Kovara.Local/phone' ask='subscribe'/>"
                              "</query></iq>"),
                        own, reply));
    EXPECT_FALSE(reply);
    EXPECT_EQ(roster.items().size(), 2u);
    EXPECT_TRUE(roster.isKnown("13900000002@kovara.local"));
    EXPECT_TRUE(roster.isKnown("13900000003@kovara.local"));
    EXPECT_EQ(roster.displayName("13900000002@kovara.local"), "Li");
    EXPECT_EQ(roster.displayName("13900000009@kovara.local"), "13900000009@kovara.local");

    XMPPRoster again;
    again.load(file());
    EXPECT_EQ(again.items(), roster.items());
    EXPECT_EQ(again.item("13900000002@kovara.local")->groups, std::vector<std::string>{"Team"});
}

TEST_F(RosterTest, PushesChangeOneItemAndAreAnswered) {
    ASSERT_TRUE(roster.handleIq(
        parse("<iq type='set' id='p1'><query xmlns='jabber:iq:roster'>"
              "<item jid='13900000002@kovara.local' subscription='to'/></query></iq>"),
        own, reply));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->toString(), "<iq type=\"result\" id=\"p1\"/>");
    EXPECT_TRUE(roster.isKnown("13900000002@kovara.local"));

    ASSERT_TRUE(roster.handleIq(
        parse("<iq type='set' id='p2' from='13800000001@kovara.local/pc'>"
              "<query xmlns='jabber:iq:roster'>"
              "<item jid='13900000002@kovara.local' subscription='remove'/></query></iq>"),
        own, reply));
    EXPECT_TRUE(roster.items().empty());
}

TEST_F(RosterTest, PushesFromAnyoneElseAreNotRosterPushes) {
    reply.reset();
    EXPECT_FALSE(
        roster.handleIq(parse("<iq type='set' id='p1' from='13900000002@kovara.local/x'>"
                              "<query xmlns='jabber:iq:roster'>"
                              "<item jid='evil@kovara.local' subscription='both'/></query></iq>"),
                        own, reply));
    EXPECT_FALSE(reply);
    EXPECT_TRUE(roster.items().empty());
    EXPECT_FALSE(roster.handleIq(parse("<iq type='get' id='x'><ping xmlns='urn:xmpp:ping'/></iq>"),
                                 own, reply));
}

// A reply counts only from whom the request went to: our own server.
TEST_F(RosterTest, OnlyOurServersAnswerToTheAwaitedFetchReplacesTheRoster) {
    ASSERT_TRUE(roster.handleIq(
        parse("<iq type='set' id='p1'><query xmlns='jabber:iq:roster'>"
              "<item jid='13900000002@kovara.local' subscription='both'/></query></iq>"),
        own, reply));
    const std::string id(roster.fetchRequest().attr("id"));
    const std::string forged = "<query xmlns='jabber:iq:roster'>"
                               "<item jid='evil@kovara.local' subscription='both'/></query>";
    struct Case {
        std::string iq;
        const char* what;
    } refused[] = {
        {"<iq type='result' id='" + id + "' from='evil@kovara.local/x'>" + forged + "</iq>",
         "a peer's result with the fetch's id"},
        {"<iq type='result' id='" + id + "' from='kovara.evil'>" + forged + "</iq>",
         "another server's"},
        {"<iq type='result' id='roster_fetch'>" + forged + "</iq>", "another id"},
        {"<iq type='error' id='" + id + "' from='evil@kovara.local/x'/>", "a peer's error"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(roster.handleIq(parse(c.iq), own, reply)) << c.what;
        EXPECT_FALSE(roster.isKnown("evil@kovara.local")) << c.what;
        EXPECT_TRUE(roster.isKnown("13900000002@kovara.local")) << c.what;
    }
    // The server's own answer, from its domain, is the roster.
    ASSERT_TRUE(roster.handleIq(
        parse("<iq type='result' id='" + id + "' from='kovara.local'><query xmlns='jabber:iq:roster'>"
              "<item jid='13900000004@kovara.local' subscription='both'/></query></iq>"),
        own, reply));
    EXPECT_TRUE(roster.isKnown("13900000004@kovara.local"));
    EXPECT_FALSE(roster.isKnown("13900000002@kovara.local"));
    // Answered once: the same id again is nobody's answer.
    EXPECT_FALSE(roster.handleIq(parse("<iq type='result' id='" + id + "'>" + forged + "</iq>"),
                                 own, reply));
    EXPECT_FALSE(roster.isKnown("evil@kovara.local"));
}

TEST_F(RosterTest, ABrokenFileIsAnEmptyRoster) {
    std::ofstream(file()) << "[{\"jid\": 5}, \"x\", {\"name\": \"no jid\"}";
    XMPPRoster broken;
    broken.load(file());
    EXPECT_TRUE(broken.items().empty());
    std::ofstream(file()) << "[{\"jid\": \"a@b\", \"groups\": [1, \"g\"]}, 7]";
    broken.load(file());
    ASSERT_EQ(broken.items().size(), 1u);
    EXPECT_EQ(broken.items()[0].groups, std::vector<std::string>{"g"});
}

}  // namespace
}  // namespace messaging
