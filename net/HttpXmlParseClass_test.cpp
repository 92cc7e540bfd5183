#include "net/HttpXmlParseClass.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(HttpXmlParseClass, FlattensElementsKeepingTheLastNonEmptyText) {
    struct Case {
        const char* xml;
        const char* key;
        const char* value;  // null: absent
    } cases[] = {
        {"<root><result>group1/M00/ab/cd/x.jpg</result></root>", "result",
         "group1/M00/ab/cd/x.jpg"},
        {"<r><a>one</a><b><a>two</a></b></r>", "a", "two"},
        {"<r><a>one</a><a>  </a></r>", "a", "one"},
        {"<r><a>\n  padded \t</a></r>", "a", "padded"},
        {"<r><a x='1'>t</a></r>", "x", nullptr},
        {"<r><a>x</a>after</r>", "a", "after"},
        {"<r><a>a&amp;b</a></r>", "a", "a&b"},
        {"<r><a><![CDATA[<raw>]]></a></r>", "a", "<raw>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        auto dict = HttpXmlParseClass::XmlParserFromResponseData(c.xml);
        auto it = dict.find(c.key);
        if (c.value) {
            ASSERT_NE(it, dict.end());
            EXPECT_EQ(it->second, c.value);
        } else {
            EXPECT_EQ(it, dict.end());
        }
    }
}

TEST(HttpXmlParseClass, StoredPathNeedsFourCharacters) {
    EXPECT_EQ(HttpXmlParseClass::storedPath("<r><result>abcd</result></r>"), "abcd");
    EXPECT_FALSE(HttpXmlParseClass::storedPath("<r><result>abc</result></r>"));
    EXPECT_FALSE(HttpXmlParseClass::storedPath("<r><other>abcdef</other></r>"));
}

TEST(HttpXmlParseClass, HostileDocumentsExpandNothingAndKeepWhatWasRead) {
    // Entities declared in a DTD are not expanded; the parse stops there.
    const std::string laughs =
        "<!DOCTYPE r [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]>"
        "<r><ok>kept</ok><x>&b;</x></r>";
    auto dict = HttpXmlParseClass::XmlParserFromResponseData(laughs);
    EXPECT_EQ(dict["ok"], "kept");
    if (dict.count("x")) {
        EXPECT_EQ(dict["x"].find("aaaa"), std::string::npos);
    }

    const std::string external =
        "<!DOCTYPE r [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><r><x>&e;</x></r>";
    auto ext = HttpXmlParseClass::XmlParserFromResponseData(external);
    if (ext.count("x")) {
        EXPECT_EQ(ext["x"].find("root:"), std::string::npos);
    }

    EXPECT_TRUE(HttpXmlParseClass::XmlParserFromResponseData("<r><a>cut").count("a") <= 1);
    EXPECT_TRUE(HttpXmlParseClass::XmlParserFromResponseData("").empty());
    EXPECT_TRUE(HttpXmlParseClass::XmlParserFromResponseData(
                    std::string(HttpXmlParseClass::kMaxReplyBytes + 1, '<'))
                    .empty());
}

// The shapes a misbehaving server bends its XML into are read without a
// throw, and what is kept stays within the reply's bound.
TEST(HttpXmlParseClass, BentRepliesAreReadWithinBounds) {
    auto nested = [](int depth, const std::string& inner) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += "<value>";
            close += "</value>";
        }
        return "<message><type>" + open + inner + close + "</type></message>";
    };
    const std::string huge(64 * 1024, 'h');
    const std::string cases[] = {
        "<message><type>a</type><type></type><type>7</type><status>0</status></message>",
        "<message><type><value>a</value></type></message>",
        "<message><type>" + huge + "</type></message>",
        nested(100, "a"),
        nested(50000, "a"),
        "<message>" + std::string(20000, 'x') + "<status/></message>",
    };
    for (const std::string& xml : cases) {
        SCOPED_TRACE(xml.substr(0, 80));
        HttpXmlParseClass::Dictionary dict;
        EXPECT_NO_THROW(dict = HttpXmlParseClass::XmlParserFromResponseData(xml));
        for (const auto& [key, text] : dict)
            EXPECT_LE(text.size(), HttpXmlParseClass::kMaxReplyBytes) << key;
    }
}

TEST(HttpXmlParseClass, WellFormedness) {
    EXPECT_TRUE(HttpXmlParseClass::isWellFormed("<?xml version='1.0'?><m><a>1</a></m>"));
    EXPECT_FALSE(HttpXmlParseClass::isWellFormed("<m><a>1</m>"));
    EXPECT_FALSE(HttpXmlParseClass::isWellFormed("{\"json\":1}"));
}

TEST(XmlEscape, EscapesTheFiveSpecialCharacters) {
    EXPECT_EQ(xmlEscape("<a href=\"x\">Tom & 'Jerry'</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; &apos;Jerry&apos;&lt;/a&gt;");
    EXPECT_EQ(xmlEscape("设备"), "设备");
}

}  // namespace
}  // namespace net
