#include "tools/devserver/XmlMangler.h"

#include <gtest/gtest.h>

#include <string>

namespace devserver {
namespace {

constexpr const char* kReply =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><message version='1.0.1'><id>a1</id>"
    "<type>m2d_report_login_device</type><status>0</status><versioninfo><version>9.1</version>"
    "<content>新版 &amp; 更快</content><url>http://h/a.ipa</url></versioninfo></message>";

std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

TEST(XmlMangler, EachBendKeepsTheRootAndBendsTheRest) {
    struct Case {
        Mangling how;
        bool (*shows)(const std::string&);
    } cases[] = {
        {Mangling::kDrop, [](const std::string& x) { return x.size() < std::string(kReply).size(); }},
        {Mangling::kSwap, [](const std::string& x) { return x.find("<id><value>a1</value></id>") != std::string::npos; }},
        {Mangling::kArrays, [](const std::string& x) { return count(x, "<version>") == 3 * 3; }},
        {Mangling::kHuge, [](const std::string& x) { return x.size() > 64 * 1024; }},
        {Mangling::kDeep, [](const std::string& x) { return count(x, "<value>") >= 100; }},
        {Mangling::kMixed, [](const std::string& x) { return x != kReply; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.how));
        const std::string bent = mangledXml(kReply, c.how, 3);
        EXPECT_TRUE(bent.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><message version='1.0.1'>"));
        EXPECT_TRUE(bent.ends_with("</message>"));
        EXPECT_TRUE(c.shows(bent)) << bent.substr(0, 400);
        EXPECT_EQ(mangledXml(kReply, c.how, 3), bent) << "the same seed bends the same way";
    }
}

TEST(XmlMangler, ADocumentItCannotReadLeavesAsItCame) {
    for (const char* text : {"", "not xml", "<a><b></a>", "<a>", "<?xml"})
        EXPECT_EQ(mangledXml(text, Mangling::kDrop, 1), text);
}

}  // namespace
}  // namespace devserver
