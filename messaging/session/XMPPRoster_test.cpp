/*
 * Drives the roster through handleIq with IQs written as XML text and checks what it holds, what
 * it answers and what reaches the disk. Most tests follow one path: fetchRequest gives the id, an
 * answer or push carrying XML goes in, and then a second XMPPRoster loads the same file to stand
 * for a restart. The order matters, because an answer counts only while its id is awaited, and
 * because load itself folds a journal into the file, which changes what a later load finds there.
 */
#include "messaging/session/XMPPRoster.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/foundation/TemporaryDirectory.h"

namespace messaging {
namespace {

using xmpp::Element;

// Uses EXPECT and not ASSERT because gtest's ASSERT macros need a function that returns void.
// After a failure the test goes on with an empty Element, and the message shows the XML that did
// not parse.
Element parse(const std::string& xml, const xmpp::ParseLimits& limits = {}) {
    auto e = Element::parse(xml, limits);
    EXPECT_TRUE(e.isOk()) << xml;
    return e.isOk() ? *e : Element();
}

// gtest builds a new fixture for each test, so no items, awaited id or reply carry over from one
// test to the next.
class RosterTest : public ::testing::Test {
  protected:
    // No roster file exists yet, so this load leaves the roster empty. It is still needed: it sets
    // the path, and without a path the roster neither saves nor journals.
    void SetUp() override { roster.load(file()); }
    std::filesystem::path file() const { return dir / "roster.json"; }

    foundation::testing::TemporaryDirectory dir;
    XMPPRoster roster;
    std::optional<Element> reply;
    // The bare address handed to handleIq. Its domain, kovara.local, is what a server's own "from"
    // is compared with.
    const std::string own = "13800000001@kovara.local";
};

TEST_F(RosterTest, TheFetchReplacesTheItemsAndSurvivesARestart) {
    const Element request = roster.fetchRequest();
    const std::string id(request.attr("id"));
    EXPECT_TRUE(id.starts_with(XMPPRoster::kFetchIdPrefix));
    // Compares the whole text, so the order of the attributes, type before id, is fixed here too.
    EXPECT_EQ(request.toString(),
              "<iq type=\"get\" id=\"" + id + "\"><query xmlns=\"jabber:iq:roster\"/></iq>");
    // Three items go in and two stay. Bad@@jid does not parse and is dropped without failing the
    // rest. The last one loses its /phone and its domain becomes lower case; it has no
    // subscription, which reads as "none", and is known only through ask='subscribe'.
    ASSERT_TRUE(
        roster.handleIq(parse("<iq type='result' id='" + id +
                              "'><query xmlns='jabber:iq:roster'>"
                              "<item jid='13900000002@kovara.local' name='Li' subscription='both'>"
                              "<group>Team</group></item>"
                              "<item jid='Bad@@jid'/>"
                              "<item jid='13900000003@Kovara.Local/phone' ask='subscribe'/>"
                              "</query></iq>"),
                        own, reply));
    // An answer to our own fetch needs no answer back; only a push sets the reply.
    EXPECT_FALSE(reply);
    EXPECT_EQ(roster.items().size(), 2u);
    EXPECT_TRUE(roster.isKnown("13900000002@kovara.local"));
    EXPECT_TRUE(roster.isKnown("13900000003@kovara.local"));
    EXPECT_EQ(roster.displayName("13900000002@kovara.local"), "Li");
    // A JID that is not in the roster is its own display name.
    EXPECT_EQ(roster.displayName("13900000009@kovara.local"), "13900000009@kovara.local");

    // The fetch result was written as a whole file at once, so a second roster on the same path
    // reads equal items, groups included.
    XMPPRoster again;
    again.load(file());
    EXPECT_EQ(again.items(), roster.items());
    EXPECT_EQ(again.item("13900000002@kovara.local")->groups, std::vector<std::string>{"Team"});
}

TEST_F(RosterTest, PushesChangeOneItemAndAreAnswered) {
    // A push with no "from" counts as the server's own. The item is new, so it is appended.
    ASSERT_TRUE(roster.handleIq(
        parse("<iq type='set' id='p1'><query xmlns='jabber:iq:roster'>"
              "<item jid='13900000002@kovara.local' subscription='to'/></query></iq>"),
        own, reply));
    ASSERT_TRUE(reply);
    // The reply repeats the push's id and has no "to", because the push named no sender.
    EXPECT_EQ(reply->toString(), "<iq type=\"result\" id=\"p1\"/>");
    EXPECT_TRUE(roster.isKnown("13900000002@kovara.local"));

    // The user's own account may push as well, here with a resource in its address. Subscription
    // "remove" takes the item out.
    ASSERT_TRUE(roster.handleIq(
        parse("<iq type='set' id='p2' from='13800000001@kovara.local/pc'>"
              "<query xmlns='jabber:iq:roster'>"
              "<item jid='13900000002@kovara.local' subscription='remove'/></query></iq>"),
        own, reply));
    EXPECT_TRUE(roster.items().empty());
}

TEST_F(RosterTest, PushesFromAnyoneElseAreNotRosterPushes) {
    reply.reset();
    // The sender shares our domain but is another account, so the push is refused before its item
    // is read, and it gets no reply that would confirm it.
    EXPECT_FALSE(
        roster.handleIq(parse("<iq type='set' id='p1' from='13900000002@kovara.local/x'>"
                              "<query xmlns='jabber:iq:roster'>"
                              "<item jid='evil@kovara.local' subscription='both'/></query></iq>"),
                        own, reply));
    EXPECT_FALSE(reply);
    EXPECT_TRUE(roster.items().empty());
    // A "get" is neither an answer nor a push, so it is left for another handler.
    EXPECT_FALSE(roster.handleIq(parse("<iq type='get' id='x'><ping xmlns='urn:xmpp:ping'/></iq>"),
                                 own, reply));
}

// A reply counts only from whom the request went to: our own server.
TEST_F(RosterTest, OnlyOurServersAnswerToTheAwaitedFetchReplacesTheRoster) {
    // Puts one contact in first, so that a refused answer can be seen to leave it there.
    ASSERT_TRUE(roster.handleIq(
        parse("<iq type='set' id='p1'><query xmlns='jabber:iq:roster'>"
              "<item jid='13900000002@kovara.local' subscription='both'/></query></iq>"),
        own, reply));
    const std::string id(roster.fetchRequest().attr("id"));
    const std::string forged =
        "<query xmlns='jabber:iq:roster'>"
        "<item jid='evil@kovara.local' subscription='both'/></query>";
    // Each case breaks one condition. Those with the right id come from the wrong sender, and the
    // one with no "from", which would pass as the server's, has an id without the fresh token.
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
        // A refused answer must not end the wait: the id is cleared only after both checks pass,
        // which is why the genuine answer below still counts with the same id.
        EXPECT_FALSE(roster.handleIq(parse(c.iq), own, reply)) << c.what;
        EXPECT_FALSE(roster.isKnown("evil@kovara.local")) << c.what;
        EXPECT_TRUE(roster.isKnown("13900000002@kovara.local")) << c.what;
    }
    // The server's own answer, from its domain, is the roster.
    ASSERT_TRUE(roster.handleIq(
        parse("<iq type='result' id='" + id +
              "' from='kovara.local'><query xmlns='jabber:iq:roster'>"
              "<item jid='13900000004@kovara.local' subscription='both'/></query></iq>"),
        own, reply));
    EXPECT_TRUE(roster.isKnown("13900000004@kovara.local"));
    // The answer replaces the whole roster and is not merged, so a contact missing from it is
    // gone.
    EXPECT_FALSE(roster.isKnown("13900000002@kovara.local"));
    // Answered once: the same id again is nobody's answer.
    EXPECT_FALSE(roster.handleIq(parse("<iq type='result' id='" + id + "'>" + forged + "</iq>"),
                                 own, reply));
    EXPECT_FALSE(roster.isKnown("evil@kovara.local"));
}

// Makes a distinct JID for each number: 1 gives 139000010001 and 9999 gives 139000019999. The
// names and the group are Chinese, so they take three bytes a character in UTF-8.
std::string itemXml(int i, const char* subscription = "both") {
    return "<item jid='1390000" + std::to_string(10000 + i) + "@kovara.local' name='同事" +
           std::to_string(i) + "' subscription='" + subscription + "'><group>部门</group></item>";
}

// The whole roster a server can hold comes in one result and is kept whole;
// the items beyond it are cut.
TEST_F(RosterTest, AFetchOfTenThousandItemsIsKeptWhole) {
    const std::string id(roster.fetchRequest().attr("id"));
    std::string items;
    // Five more than the limit, 10005 in all, so the cut is exercised as well.
    for (int i = 0; i < static_cast<int>(XMPPRoster::kMaxItems) + 5; ++i)
        items += itemXml(i);
    const std::string result = "<iq type='result' id='" + id +
                               "'><query xmlns='jabber:iq:roster'>" + items + "</query></iq>";
    // Within the bound the stream reads it with.
    EXPECT_LT(result.size(), XMPPRoster::kMaxFetchBytes);
    // Read here as the stream reads it: whole, however many elements.
    ASSERT_TRUE(roster.handleIq(parse(result, {result.size(), 32, 100000}), own, reply));
    ASSERT_EQ(roster.items().size(), XMPPRoster::kMaxItems);
    // The last item kept has number 9999, the ten thousandth from zero; numbers 10000 to 10004 are
    // cut.
    EXPECT_TRUE(roster.isKnown("139000019999@kovara.local"));
    // The saved JSON must also fit the bound load reads with, 2 * 4194304 + 10000 * 128 = 9668608
    // bytes, or the restart would find an empty roster.
    XMPPRoster again;
    again.load(file());
    EXPECT_EQ(again.items(), roster.items());
}

// What leaves the saved roster as it is: the server's error, the stream's
// own when the result was too large to read, and a result that carries no
// roster. None of them makes every contact unknown.
TEST_F(RosterTest, AFetchThatBringsNoRosterKeepsTheSavedOne) {
    // A push goes to the journal, so the contact is on disk before any whole roster has been
    // written.
    ASSERT_TRUE(roster.handleIq(parse("<iq type='set' id='p1'><query xmlns='jabber:iq:roster'>" +
                                      itemXml(1) + "</query></iq>"),
                                own, reply));
    const struct {
        const char* what;
        const char* answer;  // %s: the fetch's id
    } cases[] = {
        {"the server's error",
         "<iq type='error' id='%s' from='kovara.local'><error type='cancel'>"
         "<service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"},
        {"the stream's, for a skipped result",
         "<iq type='error' id='%s'><error type='wait'>"
         "<resource-constraint xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
         "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>too large</text></error></iq>"},
        {"a result without the roster", "<iq type='result' id='%s'/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fetch of its own, since an accepted answer, even an error, ends the
        // wait for its id.
        const std::string id(roster.fetchRequest().attr("id"));
        std::string answer = c.answer;
        answer.replace(answer.find("%s"), 2, id);
        // True although nothing changes: the IQ was the awaited answer and has been dealt with.
        EXPECT_TRUE(roster.handleIq(parse(answer), own, reply));
        EXPECT_TRUE(roster.isKnown("139000010001@kovara.local"));
        XMPPRoster again;
        again.load(file());
        EXPECT_EQ(again.items(), roster.items());
        EXPECT_EQ(again.items().size(), 1u);
    }
}

// Pushes are kept between restarts, a file of the whole roster as it was
// always written is read as before, and a push cut short by an end amid
// its write is no push.
TEST_F(RosterTest, PushesSurviveARestartOverTheSavedRoster) {
    const std::string id(roster.fetchRequest().attr("id"));
    ASSERT_TRUE(
        roster.handleIq(parse("<iq type='result' id='" + id + "'><query xmlns='jabber:iq:roster'>" +
                              itemXml(1) + itemXml(2) + "</query></iq>"),
                        own, reply));
    // An ASSERT that fails in here leaves the lambda, not the test; the comparison of the items
    // below then fails as well.
    const auto push = [&](const std::string& item) {
        ASSERT_TRUE(roster.handleIq(parse("<iq type='set' id='p'><query xmlns='jabber:iq:roster'>" +
                                          item + "</query></iq>"),
                                    own, reply));
    };
    push(itemXml(3, "to"));
    push(itemXml(1, "remove"));
    push("<item jid='139000010002@kovara.local' name='新名字' subscription='from'/>");
    // Item 1 is removed, 3 was appended, and 2 is replaced where it stood, so 2 still comes before
    // 3.
    const std::vector<std::string> expected = {"139000010002@kovara.local",
                                               "139000010003@kovara.local"};
    auto jids = [](const std::vector<RosterItem>& items) {
        std::vector<std::string> out;
        for (const auto& i : items)
            out.push_back(i.jid);
        return out;
    };
    ASSERT_EQ(jids(roster.items()), expected);
    {
        XMPPRoster again;
        again.load(file());
        // Compares order and all fields. The push for item 2 carried no group, so its old group
        // must be gone after the replay too.
        EXPECT_EQ(again.items(), roster.items());
        EXPECT_EQ(again.displayName("139000010002@kovara.local"), "新名字");
    }
    // The next push after the restart, then an end amid one more.
    XMPPRoster restarted;
    // The load above already folded the journal into the file, so the push below starts a new
    // journal.
    restarted.load(file());
    ASSERT_TRUE(restarted.handleIq(parse("<iq type='set' id='p'><query xmlns='jabber:iq:roster'>" +
                                         itemXml(4) + "</query></iq>"),
                                   own, reply));
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before the next load. They end without a newline, which marks the line as cut.
    std::ofstream(file().string() + ".journal", std::ios::app) << R"({"jid":"13900)";
    XMPPRoster afterCut;
    afterCut.load(file());
    EXPECT_EQ(afterCut.items(), restarted.items());
    // Items 2, 3 and 4: the whole line before the cut one still counts.
    EXPECT_EQ(afterCut.items().size(), 3u);
}

// Wherever they come from, the bytes a process passes to write().
std::optional<std::uint64_t> bytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // The file is pairs of a name with its colon and a number, so reading word by word is enough.
    while (io >> key >> value) {
        if (key == "wchar:")
            return value;
    }
    // Reached when the file cannot be opened, as on systems without /proc, or has no such entry.
    return std::nullopt;
}

// A push writes bytes in proportion to itself, not to the roster: the
// roster's file is written again only once the pushes since it outgrew it.
TEST_F(RosterTest, PushesWriteInProportionToThemselves) {
    const auto before = bytesWritten();
    if (!before)
        GTEST_SKIP() << "no /proc/self/io here";
    // A journal line is a little over 100 bytes, so the 64 KiB floor is passed after some 600
    // pushes. 2000 pushes therefore include rewrites of the file as well as appends.
    constexpr int kPushes = 2000;
    for (int i = 0; i < kPushes; ++i) {
        ASSERT_TRUE(roster.handleIq(parse("<iq type='set' id='p'><query xmlns='jabber:iq:roster'>" +
                                          itemXml(i) + "</query></iq>"),
                                    own, reply));
    }
    const auto written = *bytesWritten() - *before;
    const auto size = std::filesystem::file_size(file());
    // The journal is removed at each rewrite and may be absent now; file_size would throw for a
    // missing file.
    const auto journal = std::filesystem::exists(file().string() + ".journal")
                             ? std::filesystem::file_size(file().string() + ".journal")
                             : 0;
    // Rewriting the whole roster at each push would write ~kPushes / 2 times its size.
    EXPECT_LT(written, 8 * (size + journal)) << written << " bytes for a roster of " << size;
    XMPPRoster again;
    again.load(file());
    EXPECT_EQ(again.items().size(), static_cast<std::size_t>(kPushes));
}

TEST_F(RosterTest, ABrokenFileIsAnEmptyRoster) {
    // The closing bracket is missing, so the text does not parse at all and nothing of it is used.
    std::ofstream(file()) << "[{\"jid\": 5}, \"x\", {\"name\": \"no jid\"}";
    XMPPRoster broken;
    broken.load(file());
    EXPECT_TRUE(broken.items().empty());
    // This text parses, so it is judged entry by entry: the number 7 is no object and is skipped,
    // and of the groups only the string is kept.
    std::ofstream(file()) << "[{\"jid\": \"a@b\", \"groups\": [1, \"g\"]}, 7]";
    broken.load(file());
    ASSERT_EQ(broken.items().size(), 1u);
    EXPECT_EQ(broken.items()[0].groups, std::vector<std::string>{"g"});
}

}  // namespace
}  // namespace messaging
