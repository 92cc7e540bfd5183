#include "platform/xmpp/Element.h"

#include <gtest/gtest.h>

#include <string>

namespace xmpp {
namespace {

TEST(ElementTest, ChatMessageSerialisesWithAttributesAndChildrenInBuildOrder) {
    Element message("message");
    message.setAttr("type", "chat")
        .setAttr("to", "13800000002@kovara.local")
        .setAttr("id", "m-1")
        .addChild(Element("body").setText("你好 & <hi>"))
        .addChild(Element("delay")
                      .setAttr("xmlns", "urn:xmpp:delay")
                      .setAttr("from", "kovara_delay_fromAttribute")
                      .setAttr("stamp", "2026-01-05 17:30:00"))
        .addChild(Element("x", "jabber:x:vesko_devicetype").setAttr("value", "99"));

    EXPECT_EQ(message.toString(),
              "<message type=\"chat\" to=\"13800000002@kovara.local\" id=\"m-1\">"
              "<body>你好 &amp; &lt;hi&gt;</body>"
              "<delay xmlns=\"urn:xmpp:delay\" from=\"kovara_delay_fromAttribute\" "
              "stamp=\"2026-01-05 17:30:00\"/>"
              "<x xmlns=\"jabber:x:vesko_devicetype\" value=\"99\"/>"
              "</message>");
}

TEST(ElementTest, NamespaceIsWrittenOnlyWhereItChanges) {
    Element iq("iq");
    iq.setAttr("type", "set")
        .addChild(Element("query", "http://jabber.org/protocol/muc#owner")
                      .addChild(Element("x", "jabber:x:data")
                                    .setAttr("type", "submit")
                                    .addChild(Element("field")
                                                  .setAttr("var", "FORM_TYPE")
                                                  .addChild(Element("value").setText("v")))));
    EXPECT_EQ(iq.toString(),
              "<iq type=\"set\"><query xmlns=\"http://jabber.org/protocol/muc#owner\">"
              "<x xmlns=\"jabber:x:data\" type=\"submit\"><field var=\"FORM_TYPE\">"
              "<value>v</value></field></x></query></iq>");
}

TEST(ElementTest, EscapesTextAndAttributeValues) {
    struct Case {
        std::string text;
        std::string attr;
        std::string xml;
    };
    const Case cases[] = {
        {"a&b", "a&b", "<e v=\"a&amp;b\">a&amp;b</e>"},
        {"<>", "<>", "<e v=\"&lt;&gt;\">&lt;&gt;</e>"},
        {"say \"hi\" 'x'", "say \"hi\" 'x'", "<e v=\"say &quot;hi&quot; 'x'\">say \"hi\" 'x'</e>"},
        {"line\nnext\ttab", "line\nnext\ttab", "<e v=\"line&#10;next&#9;tab\">line\nnext\ttab</e>"},
        {"cr\r", "cr\r", "<e v=\"cr&#13;\">cr&#13;</e>"},
        // XML cannot carry most control characters: they are dropped.
        {"bell\x07!", "nul\x01", "<e v=\"nul\">bell!</e>"},
        // Broken UTF-8 becomes U+FFFD instead of breaking the stream.
        {"bad\xC3(", "\xFF", "<e v=\"\xEF\xBF\xBD\">bad\xEF\xBF\xBD(</e>"},
        {"emoji 😀", "中文", "<e v=\"中文\">emoji 😀</e>"},
    };
    for (const auto& c : cases) {
        Element e("e");
        e.setAttr("v", c.attr).setText(c.text);
        EXPECT_EQ(e.toString(), c.xml) << c.text;
    }
}

TEST(ElementTest, SetAttrReplacesInPlaceAndXmlnsSetsTheNamespace) {
    Element e("presence");
    e.setAttr("from", "a")
        .setAttr("to", "b")
        .setAttr("from", "c")
        .setAttr("xmlns", "jabber:client");
    ASSERT_EQ(e.attributes().size(), 2u);
    EXPECT_EQ(e.attributes()[0], (Attribute{"from", "c"}));
    EXPECT_EQ(e.attributes()[1], (Attribute{"to", "b"}));
    EXPECT_EQ(e.ns(), "jabber:client");
    EXPECT_TRUE(e.hasAttr("to"));
    EXPECT_EQ(e.attr("missing"), "");
    EXPECT_TRUE(e.removeAttr("to"));
    EXPECT_FALSE(e.removeAttr("to"));
    EXPECT_FALSE(e.hasAttr("to"));
}

TEST(ElementTest, FindsChildrenByNameAndNamespace) {
    auto parsed = Element::parse(
        "<presence xmlns='jabber:client' from='r@conference.kovara.local/n'>"
        "<x xmlns='vcard-temp:x:update'/>"
        "<x xmlns='http://jabber.org/protocol/muc#user'><item role='moderator'/>"
        "<status code='110'/><status code='201'/></x>"
        "<status>here</status></presence>");
    ASSERT_TRUE(parsed.isOk()) << parsed.status().message();
    const Element& p = *parsed;
    const Element* muc = p.child("x", "http://jabber.org/protocol/muc#user");
    ASSERT_NE(muc, nullptr);
    EXPECT_EQ(muc->child("status")->attr("code"), "110");
    EXPECT_EQ(muc->childrenNamed("status").size(), 2u);
    EXPECT_EQ(p.child("x")->ns(), "vcard-temp:x:update");
    EXPECT_EQ(p.child("x", "urn:none"), nullptr);
    // A child in its parent's namespace matches that namespace.
    EXPECT_EQ(p.childText("status", "jabber:client"), "here");
    EXPECT_EQ(p.childText("status"), "here");
    EXPECT_EQ(p.childText("body"), "");
}

TEST(ElementTest, ParseKeepsAttributesTextAndInheritedNamespaces) {
    auto parsed = Element::parse(
        "<message xmlns=\"jabber:client\" type=\"chat\" id=\"7\" from=\"a@b/c\">"
        "<body>m1_file_msg@@@kovara-vesko@@@v1.0|||fileid=x&amp;y</body>"
        "<delay xmlns=\"urn:xmpp:delay\" stamp=\"2026-01-05 09:30:00\"/></message>");
    ASSERT_TRUE(parsed.isOk()) << parsed.status().message();
    const Element& m = *parsed;
    EXPECT_EQ(m.name(), "message");
    EXPECT_EQ(m.ns(), "jabber:client");
    EXPECT_EQ(m.attr("type"), "chat");
    EXPECT_FALSE(m.hasAttr("xmlns"));
    EXPECT_EQ(m.childText("body"), "m1_file_msg@@@kovara-vesko@@@v1.0|||fileid=x&y");
    EXPECT_EQ(m.child("body")->ns(), "");
    EXPECT_EQ(m.child("delay", "urn:xmpp:delay")->attr("stamp"), "2026-01-05 09:30:00");
}

TEST(ElementTest, ParseOfWhatWasSerialisedGivesTheSameElement) {
    Element e("iq");
    e.setAttr("type", "get")
        .setAttr("note", "tab\tline\nquote\" amp& cr\r")
        .addChild(Element("query", "urn:q").setText("  spaced  <text> \r\n"))
        .addChild(Element("empty"));
    auto back = Element::parse(e.toString());
    ASSERT_TRUE(back.isOk()) << back.status().message();
    EXPECT_EQ(*back, e);
}

TEST(ElementTest, ParseNormalisesPrefixedNames) {
    auto parsed = Element::parse(
        "<s:error xmlns:s='http://etherx.jabber.org/streams' xml:lang='en'>"
        "<conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></s:error>");
    ASSERT_TRUE(parsed.isOk()) << parsed.status().message();
    EXPECT_EQ(parsed->name(), "error");
    EXPECT_EQ(parsed->ns(), "http://etherx.jabber.org/streams");
    EXPECT_EQ(parsed->attr("xml:lang"), "en");
    EXPECT_NE(parsed->child("conflict", "urn:ietf:params:xml:ns:xmpp-streams"), nullptr);
    EXPECT_EQ(parsed->toString(),
              "<error xmlns=\"http://etherx.jabber.org/streams\" xml:lang=\"en\">"
              "<conflict xmlns=\"urn:ietf:params:xml:ns:xmpp-streams\"/></error>");
}

std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}

TEST(ElementTest, RejectsHostileOrBrokenInputWithAnError) {
    std::string wide = "<r>";
    for (int i = 0; i < 200; ++i)
        wide += "<i/>";
    wide += "</r>";
    ParseLimits tight;
    tight.maxBytes = 64;
    tight.maxDepth = 4;
    tight.maxElements = 100;

    struct Case {
        const char* what;
        std::string xml;
        ParseLimits limits;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"not XML", "hello", {}},
        {"unclosed", "<message><body>x</message>", {}},
        {"two roots", "<a/><b/>", {}},
        {"entity expansion",
         "<!DOCTYPE l [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>]>"
         "<l>&b;&b;&b;</l>",
         {}},
        {"external entity", "<!DOCTYPE l [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><l>&x;</l>", {}},
        {"undeclared entity", "<l>&nope;</l>", {}},
        {"too deep", nested(5), tight},
        {"deeper than libxml2 allows", nested(100000), {}},
        {"too large", std::string("<a>") + std::string(100, 'x') + "</a>", tight},
        {"too many elements", wide, tight},
    };
    for (const auto& c : cases) {
        auto r = Element::parse(c.xml, c.limits);
        EXPECT_FALSE(r.isOk()) << c.what;
        if (!r.isOk()) {
            EXPECT_FALSE(r.status().message().empty()) << c.what;
        }
    }
    // Right at the limits is fine.
    EXPECT_TRUE(Element::parse(nested(4), tight).isOk());
}

TEST(ElementTest, SanitiseKeepsCleanTextAndRepairsTheRest) {
    EXPECT_TRUE(isCleanXmlText("plain, 中文, tab\t, lf\n"));
    EXPECT_FALSE(isCleanXmlText(std::string("nul\0", 4)));
    EXPECT_FALSE(isCleanXmlText("\xED\xA0\x80"));  // an encoded surrogate
    EXPECT_FALSE(isCleanXmlText("\xC0\xAF"));      // an overlong slash
    EXPECT_EQ(sanitizeXmlText(std::string("a\0b\x1F"
                                          "c",
                                          5)),
              "abc");
    EXPECT_EQ(sanitizeXmlText("\xEF\xBF\xBE"), "");  // U+FFFE is no XML character
    EXPECT_EQ(sanitizeXmlText("x\xE4\xB8"), "x\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace xmpp
