/*
 * Feeds the guard streams in various splits and compares what its sink received with what should
 * have passed. Collect stands in for the parser and records forwarded bytes and drops, and Asker
 * adds awaited IQ results. The tests cover unchanged passing, holding back, the bounds, refusals
 * and reset. Each case gets a fresh guard, since depth and refusal carry over from one feed() to
 * the next.
 */
#include "platform/xmpp/StreamGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xmpp {
namespace {

// Opens the stream and brings the guard to depth 1, where stanzas begin. The XML declaration takes
// the first 21 characters; a case below cuts it off with substr(21).
const std::string kHeader =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>";

// Records what the guard hands on. Setting accept to false plays a parser that refuses: the bytes
// are still recorded, but forward() returns false.
struct Collect : StreamGuard::Sink {
    std::string forwarded;
    std::vector<std::string> drops;
    bool accept = true;
    bool forward(std::string_view bytes) override {
        forwarded.append(bytes);
        return accept;
    }
    void dropped(std::string_view name, std::string_view why) override {
        drops.push_back(std::string(name) + ": " + std::string(why));
    }
};

// Fed in pieces of every size from one byte up, what passes is the same.
TEST(StreamGuardTest, PassesAWellBehavedStreamUnchangedHoweverItIsSplit) {
    // Holds what could mislead a tokenizer: a '>' and '/' near quotes, both kinds of quote, text
    // between stanzas, self-closing tags, and a CDATA section with a tag and a "]]" that does not
    // end it.
    const std::string stream =
        kHeader +
        "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>"
        " <message id=\"a\" to='x'><body>1 &lt; 2 &amp; &#x4e2d;</body><x><y/></x></message>\n"
        "<presence/><iq type='get' id='b'><q a='&apos;&gt;/'/></iq>"
        "<message><body><![CDATA[<not/> a ]] tag]]></body></message></stream:stream>";
    // Sizes 1 to 8 split every multi-character token somewhere; after that the size grows by 37,
    // so 45, 82 and so on. substr() shortens the last piece.
    for (std::size_t piece = 1; piece <= stream.size(); piece += (piece < 8 ? 1 : 37)) {
        StreamGuard guard;
        Collect sink;
        for (std::size_t at = 0; at < stream.size(); at += piece)
            ASSERT_TRUE(guard.feed(std::string_view(stream).substr(at, piece), sink)) << piece;
        EXPECT_EQ(sink.forwarded, stream) << piece;
        EXPECT_TRUE(sink.drops.empty());
    }
}

// A stanza reaches the parser whole, never a part of it.
TEST(StreamGuardTest, HoldsAStanzaUntilItsEnd) {
    StreamGuard guard;
    Collect sink;
    ASSERT_TRUE(guard.feed(kHeader + "<message><body>hal", sink));
    // The header passes although it came in the same read as the unfinished stanza, and nothing of
    // that stanza does.
    EXPECT_EQ(sink.forwarded, kHeader);
    ASSERT_TRUE(guard.feed("f</body></message>", sink));
    EXPECT_EQ(sink.forwarded, kHeader + "<message><body>half</body></message>");
}

// Small limits keep the cases short. Each drop is expected once and with its reason, and the
// stanza behind it must still arrive, which shows that skipping ends at the right end tag.
TEST(StreamGuardTest, DropsAStanzaBeyondABoundAndKeepsTheRest) {
    StreamLimits limits;
    limits.maxStanzaBytes = 1000;
    limits.maxAttributes = 8;
    limits.maxDepth = 4;
    // Builds n attributes with distinct names: attrs(2) is " a0='v' a1='v'".
    auto attrs = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += " a" + std::to_string(i) + "='v'";
        return s;
    };
    // The tags of a message take 9 + 10 bytes, so the first two cases have 999 and 1019 bytes
    // against a bound of 1000. The value full of '>' shows that a quoted '>' does not end the tag.
    // For the depth, message, a, b and c make the allowed 4, and d is the fifth.
    const struct {
        const char* what;
        std::string stanza;
        const char* drop;  // nullptr: it passes
    } cases[] = {
        {"at the size bound", "<message>" + std::string(1000 - 20, 'x') + "</message>", nullptr},
        {"over the size bound", "<message>" + std::string(1000, 'x') + "</message>",
         "message: too large"},
        {"a huge attribute value", "<iq a='" + std::string(5000, '>') + "'/>", "iq: too large"},
        {"at the attribute bound", "<presence" + attrs(8) + "/>", nullptr},
        {"over the attribute bound", "<presence" + attrs(9) + "/>",
         "presence: too many attributes"},
        {"a child over the attribute bound", "<message><x" + attrs(9) + "/></message>",
         "message: too many attributes"},
        {"at the depth bound", "<message><a><b><c/></b></a></message>", nullptr},
        {"over the depth bound", "<message><a><b><c><d/></c></b></a></message>",
         "message: nested too deeply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamGuard guard(limits);
        Collect sink;
        const std::string after = "<message id='after'/>";
        ASSERT_TRUE(guard.feed(kHeader, sink));
        // Byte by byte too: a bound holds wherever a read ends.
        for (char ch : c.stanza + after)
            ASSERT_TRUE(guard.feed(std::string_view(&ch, 1), sink));
        // A single drop is expected even though bytes keep coming after the bound was crossed: the
        // report is made at the stanza's end, not at each byte.
        if (c.drop) {
            ASSERT_EQ(sink.drops.size(), 1u);
            EXPECT_EQ(sink.drops[0], c.drop);
            EXPECT_EQ(sink.forwarded, kHeader + after);
        } else {
            EXPECT_TRUE(sink.drops.empty());
            EXPECT_EQ(sink.forwarded, kHeader + c.stanza + after);
        }
    }
}

// An awaited result is read with the bound its asker names, found by its
// id in the start tag whatever the quotes, spaces and attribute order; any
// other stanza keeps the stream's. One beyond its own bound is reported to
// the asker as well.
TEST(StreamGuardTest, AnAwaitedResultHasTheBoundItsAskerNames) {
    StreamLimits limits;
    limits.maxStanzaBytes = 1000;
    // Awaits two ids: "r1" with a bound above the stream's 1000 and "small" with one below it.
    // Zero for other ids means nobody asked.
    struct Asker : Collect {
        std::vector<std::string> results;
        std::size_t resultBound(std::string_view id) override {
            return id == "r1" ? 5000 : id == "small" ? 10 : 0;
        }
        void droppedResult(std::string_view id, std::string_view why) override {
            results.push_back(std::string(id) + ": " + std::string(why));
        }
    };
    // 3015 bytes, over the stream's bound but within r1's 5000, so whether it passes depends only
    // on the bound that was picked.
    const std::string body = "<query>" + std::string(3000, 'x') + "</query>";
    // The dropped cases each miss one condition: the id, the type or the stanza's name. Only the
    // result beyond 5000 bytes is reported to the asker as well, because only there was a bound
    // named. The "small" stanza has 941 bytes, far over its own 10 but under 1000, so it passes.
    const struct {
        const char* what;
        std::string stanza;
        const char* drop;    // nullptr: it passes
        const char* result;  // what the asker hears of a dropped result
    } cases[] = {
        {"the awaited result", "<iq type='result' id='r1'>" + body + "</iq>", nullptr, nullptr},
        {"attributes the other way round, double quotes and spaces",
         "<iq  id = \"r1\"\ttype=\"result\" from='kovara.test'>" + body + "</iq>", nullptr,
         nullptr},
        {"an awaited error", "<iq type='error' id='r1'>" + body + "</iq>", nullptr, nullptr},
        {"another id", "<iq type='result' id='r2'>" + body + "</iq>", "iq: too large", nullptr},
        {"a get with the awaited id", "<iq type='get' id='r1'>" + body + "</iq>", "iq: too large",
         nullptr},
        {"a message with the awaited id", "<message type='result' id='r1'>" + body + "</message>",
         "message: too large", nullptr},
        {"an id that only starts like it", "<iq type='result' id='r10'>" + body + "</iq>",
         "iq: too large", nullptr},
        {"beyond its own bound",
         "<iq type='result' id='r1'><query>" + std::string(6000, 'x') + "</query></iq>",
         "iq: too large", "r1: too large"},
        {"a bound below the stream's keeps the stream's",
         "<iq type='result' id='small'><q>" + std::string(900, 'x') + "</q></iq>", nullptr,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamGuard guard(limits);
        Asker sink;
        const std::string after = "<message id='after'/>";
        ASSERT_TRUE(guard.feed(kHeader, sink));
        // Seven bytes at a time cuts the start tag and its attributes apart, so the id has to be
        // found in the held bytes and not within one read.
        for (std::size_t at = 0; at < c.stanza.size(); at += 7)
            ASSERT_TRUE(guard.feed(std::string_view(c.stanza).substr(at, 7), sink));
        // The stream's own bound again for what follows.
        const std::string big = "<message>" + std::string(2000, 'y') + "</message>";
        // At 2019 bytes this message would fit r1's 5000; its drop shows that the larger bound
        // ended with the result.
        ASSERT_TRUE(guard.feed(big + after, sink));
        // The big message is dropped in every case; the case's own drop came earlier in the stream
        // and so goes in front of it.
        std::vector<std::string> drops = {"message: too large"};
        if (c.drop) {
            drops.insert(drops.begin(), c.drop);
            EXPECT_EQ(sink.forwarded, kHeader + after);
        } else {
            EXPECT_EQ(sink.forwarded, kHeader + c.stanza + after);
        }
        EXPECT_EQ(sink.drops, drops);
        EXPECT_EQ(sink.results,
                  c.result ? std::vector<std::string>{c.result} : std::vector<std::string>{});
    }
}

TEST(StreamGuardTest, RefusesWhatXmppForbids) {
    // Enough for kHeader, but less than the 3000-character value of the long header below.
    StreamLimits limits;
    limits.maxHeaderBytes = 2000;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a DTD before the header",
         "<?xml version='1.0'?><!DOCTYPE s [<!ENTITY a 'b'>]>" + kHeader.substr(21)},
        {"a DTD after the header", kHeader + "<!DOCTYPE s [<!ENTITY a 'b'>]>"},
        {"a comment", kHeader + "<!-- x -->"},
        {"a comment inside a stanza", kHeader + "<message><!-- x --></message>"},
        {"CDATA between stanzas", kHeader + "<![CDATA[x]]>"},
        {"a processing instruction", kHeader + "<message><?pi x?></message>"},
        {"a second XML declaration", "<?xml version='1.0'?><?xml version='1.0'?>"},
        {"a header too long", "<stream:stream a='" + std::string(3000, 'x') + "'>"},
        {"a header with too many attributes", "<stream:stream" +
                                                  [] {
                                                      std::string s;
                                                      // These 100 attributes exceed the default of 64
                                                      // while the tag stays well below 2000 bytes, so it
                                                      // is the count that refuses the stream and not the
                                                      // length.
                                                      for (int i = 0; i < 100; ++i)
                                                          s += " a" + std::to_string(i) + "='v'";
                                                      return s;
                                                  }() +
                                                  ">"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamGuard guard(limits);
        Collect sink;
        EXPECT_FALSE(guard.feed(c.bytes, sink));
        // The reason must be set too, since feed() recognises a refused stream by it.
        EXPECT_FALSE(guard.refusal().empty());
        // Once refused, nothing more passes.
        const auto before = sink.forwarded.size();
        // A harmless stanza is refused as well. The size is compared with the earlier one, not
        // with zero, because the header may have passed before the refusal.
        EXPECT_FALSE(guard.feed("<message/>", sink));
        EXPECT_EQ(sink.forwarded.size(), before);
    }
}

TEST(StreamGuardTest, AParserThatRefusesRefusesTheStream) {
    StreamGuard guard;
    Collect sink;
    ASSERT_TRUE(guard.feed(kHeader, sink));
    // The header is accepted first, so the refusal comes from flushing a complete stanza and not
    // from the stream's opening.
    sink.accept = false;
    EXPECT_FALSE(guard.feed("<message/>", sink));
    EXPECT_FALSE(guard.refusal().empty());
}

TEST(StreamGuardTest, StartsOverWithANewStream) {
    StreamGuard guard;
    Collect sink;
    // Leaves the guard inside a stanza, at depth 3 and with bytes held.
    ASSERT_TRUE(guard.feed(kHeader + "<message><body>cut", sink));
    // Without this the next XML declaration would be refused as a processing instruction, because
    // the depth is no longer 0.
    guard.reset();
    sink.forwarded.clear();
    // A new stream may start with its own XML declaration.
    ASSERT_TRUE(guard.feed(kHeader + "<presence/>", sink));
    // The cut message is missing here, so its held bytes were discarded and not put in front of
    // the new stream.
    EXPECT_EQ(sink.forwarded, kHeader + "<presence/>");
}

}  // namespace
}  // namespace xmpp
