#include <gtest/gtest.h>

#include <regex>

#include "app/MySingleton.h"
#include "app/testing/AppTestEnvironment.h"

namespace {

class StringTest : public ::testing::Test {
  protected:
    AppTestEnvironment env;
    MySingleton& app = env.app();
};

TEST_F(StringTest, FileNameAndType) {
    struct Case {
        const char* name;
        const char* fileName;
        const char* fileType;
    };
    const Case cases[] = {
        {"report.pdf", "report", "pdf"}, {"archive.tar.gz", "archive.tar", "gz"},
        {"README", "README", "未知"},    {"", "未知", "未知"},
        {".profile", "", "profile"},     {"trailing.", "trailing", ""},
    };
    for (const Case& c : cases) {
        auto parts = app.getFileNameAndType(c.name);
        EXPECT_EQ(parts.fileName, c.fileName) << c.name;
        EXPECT_EQ(parts.fileType, c.fileType) << c.name;
    }
}

TEST_F(StringTest, MediaFileNames) {
    const std::regex voice(R"(13800000000-2026-01-05-09-30-[1-9]\d{7}-recorder\.caf)");
    const std::regex picture(R"(13800000000-2026-01-05-09-30-[1-9]\d{7}-2\.jpg)");
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(std::regex_match(
            app.getImageFileName("13800000000", "2026-01-05-09-30", "recorder"), voice));
        EXPECT_TRUE(std::regex_match(app.getImageFileName("13800000000", "2026-01-05-09-30", "2"),
                                     picture));
    }
}

TEST_F(StringTest, AvatarTimestampFromTheFileMap) {
    app.setSaveImageFile("13800000000", "image13800000000_20150101120000_.jpg");
    app.setSaveImageFile("broken", "image_only.jpg");
    EXPECT_EQ(app.getImageTimeStampForMobile("13800000000"), "20150101120000");
    EXPECT_EQ(app.getImageTimeStampForMobile("broken"), "");
    EXPECT_EQ(app.getImageTimeStampForMobile("unknown"), "");
}

TEST_F(StringTest, FieldLookupInABody) {
    const std::string body =
        "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=2|||coor=gcj02|||long=116.3|||lat=39.9"
        "|||loc=北京 海淀";
    struct Case {
        std::string body;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {body, "lat=", "39.9"},
        {body, "loc=", "北京 海淀"},  // the last field runs to the end
        {body, "subtype=", ""},
        {"", "lat=", ""},
        {body, "", ""},
        // A key that also occurs inside an earlier value is found there first.
        {"|||url=http://h/?type=9|||type=2", "type=", "9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app.getStringFromBody(c.body, c.key), c.value) << c.key;
}

TEST_F(StringTest, ParseExtendedMessage) {
    auto fields = app.parseExtenedMessage(
        "m1_extend_msg@@@kovara-vesko@@@v1.0|||url=http://h/a?x=1&y=2|||flag|||type=1|||type=2");
    EXPECT_EQ(fields["m1_extend_msg@@@kovara-vesko@@@v1.0"], "");
    EXPECT_EQ(fields["url"], "http://h/a?x=1&y=2");  // the value keeps its "="
    EXPECT_EQ(fields["flag"], "");
    EXPECT_EQ(fields["type"], "2");  // the later field wins
    EXPECT_EQ(fields.size(), 4u);
}

TEST_F(StringTest, JidParsing) {
    EXPECT_EQ(app.parsingFullJid("13800000000@im.example/ios_abc"), "13800000000");
    EXPECT_EQ(app.parsingFullJid("nojid"), "nojid");
    EXPECT_EQ(app.parsingRoomJID("room1@conference.h/13800000000_nick"), "room1@conference.h");
    EXPECT_EQ(app.parsingRoomJID("room1@conference.h"), "");
    EXPECT_EQ(app.parsingMemberJID("room1@conference.h/13800000000_nick"), "13800000000");
    EXPECT_EQ(app.parsingMemberJID("room1@conference.h/13800000000"), "13800000000");
    EXPECT_EQ(app.parsingMemberJID("room1@conference.h"), "");
}

TEST_F(StringTest, LocationBodies) {
    using foundation::Json;
    EXPECT_EQ(app.locationMsgStrFromDic(Json{{"lat", "39.9"}, {"loc", "天安门"}}),
              "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=2|||coor=|||long=|||lat=39.9"
              "|||loc=天安门");
    EXPECT_EQ(
        app.locationMsgStrFromDic(Json{
            {"coor", "gcj02"}, {"long", 116.5}, {"lat", "39.9"}, {"loc", "x"}, {"subtype", "3"}}),
        "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=2|||coor=gcj02|||long=116.5"
        "|||lat=39.9|||loc=x|||subtype=3");
    EXPECT_EQ(app.locationMsgStrFromDic(nullptr), std::nullopt);

    auto question = app.TDLocationMsgStrFromDic(Json{{"lat", "1"}, {"subtype", "8"}}, "Q42");
    ASSERT_TRUE(question);
    EXPECT_EQ(*question,
              "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1001|||type=1001|||subtype=6"
              "|||bizid=Q42|||coor=|||long=|||lat=1|||loc=|||subtype=8");
    EXPECT_EQ(app.parseExtenedMessage(*question)["subtype"], "8");
    EXPECT_EQ(app.TDLocationMsgStrFromDic(Json::object(), std::nullopt), std::nullopt);
}

TEST_F(StringTest, MobileMasking) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"13812345678", "1381234****"},
        {"008613812345678", "+861381234****"},
        {"1234", "1234"},
        {"12345", "1****"},
        {"0012", "+12"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app.HandlePrivacyByMobile(c.in), c.out) << c.in;
}

TEST_F(StringTest, ChineseAndBase64Helpers) {
    EXPECT_TRUE(app.isChineseForStr("张 三"));
    EXPECT_TRUE(app.isChineseForStr("café"));
    EXPECT_FALSE(app.isChineseForStr("plain ascii"));
    EXPECT_FALSE(app.isChineseForStr(""));
    EXPECT_EQ(app.chineseDealWithForStr("张 三 丰"), "张三丰");
    EXPECT_EQ(app.chineseDealWithForStr("John Smith"), "John Smith");

    EXPECT_EQ(app.getStringWithBase64Decoded("5byg5LiJ", "x"), "张三");
    EXPECT_EQ(app.getStringWithBase64Decoded("5byg\n5LiJ", "x"), "张三");
    EXPECT_EQ(app.getStringWithBase64Decoded("//79", "fallback"), "fallback");  // not UTF-8
}

// --- Escaping of message texts ---

TEST_F(StringTest, OutgoingTextEscaping) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"你好，世界", "你好，世界"},              // no emoji: unchanged
        {"ok \x01\x08 text\t\n", "ok  text\t\n"},  // XML-illegal controls dropped
        {"hi😀", "hi\\ud83d\\ude00"},               // emoji: the whole text escaped
        {"中😀", "\\u4e2d\\ud83d\\ude00"},
        {"é\\😀", "\\351\\\\\\ud83d\\ude00"},  // Latin-1 in octal, backslash doubled
        {"\xef\xbf\xbe😀", "\\ud83d\\ude00"},  // U+FFFE is not an XML character
    };
    for (const Case& c : cases)
        EXPECT_EQ(app.treatUtfCharOf4Bytes(c.in), c.out) << c.in;
}

TEST_F(StringTest, IncomingTextDecoding) {
    for (std::string text : {"中文 and 😀 and é\\", "plain", "👨‍👩‍👧 family"}) {
        EXPECT_EQ(app.decodingUtfCharOf4Bytes(app.treatUtfCharOf4Bytes(text)), text);
    }
    // Upper-case hex from other clients reads too.
    EXPECT_EQ(app.decodingUtfCharOf4Bytes("\\uD83D\\uDE00"), "😀");
    // Not non-lossy ASCII: returned as it came.
    for (std::string text : {"已经是中文", "bad \\q escape", "\\ud83d alone", "\\u12"}) {
        EXPECT_EQ(app.decodingUtfCharOf4Bytes(text), text);
    }
    EXPECT_TRUE(app.isContainSysExpByStr("a😀"));
    EXPECT_FALSE(app.isContainSysExpByStr("中文"));
}

TEST_F(StringTest, PercentEncoding) {
    EXPECT_EQ(
        app.string2UTF8("a b=c&d/e?f#g:h@i+j,k;l!m$n'o(p)q*r\"s<t>u~v-w.x_y"),
        "a%20b%3Dc%26d%2Fe%3Ff%23g%3Ah%40i%2Bj%2Ck%3Bl%21m%24n%27o%28p%29q%2Ar%22s%3Ct%3Eu~v-w"
        ".x_y");
    EXPECT_EQ(app.string2UTF8("中\n\t\xef\xbf\xbc"), "%E4%B8%AD%0A%09%EF%BF%BC");
}

TEST_F(StringTest, MarkupProcessing) {
    EXPECT_EQ(app.handleHTMLByString("\\ud83d\\ude00 [\\u5fae\\u7b11]"), "😀 [微笑]");
    app.setMarkupProcessor([](std::string_view text) {
        std::string out(text);
        if (auto at = out.find("[微笑]"); at != std::string::npos)
            out.replace(at, 8, "☺");
        return out;
    });
    EXPECT_EQ(app.handleHTMLByString("\\ud83d\\ude00 [\\u5fae\\u7b11]"), "😀 ☺");
}

}  // namespace
