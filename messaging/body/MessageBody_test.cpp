#include "messaging/body/MessageBody.h"

#include <gtest/gtest.h>

#include <string>

#include "app/testing/AppTestEnvironment.h"

namespace messaging::body {
namespace {

const std::string kExt(kExtendMarker);
const std::string kFile(kFileMarker);

TEST(MessageBodyTest, FormsAreToldByTheirMarkers) {
    struct Case {
        std::string body;
        BodyForm form;
    };
    const Case cases[] = {
        {"hello", BodyForm::kText},
        {"", BodyForm::kText},
        {kExt + "|||type=2", BodyForm::kExtension},
        {kExt, BodyForm::kExtension},
        {kFile + "|||fileid=x", BodyForm::kFile},
        {std::string(kChatroomMarker) + "|||opertype=1", BodyForm::kRoomMemberNotice},
        {std::string(kServerReceipt), BodyForm::kServerReceipt},
        {std::string(kPeerReceivedReceipt), BodyForm::kPeerReceived},
        {std::string(kPeerReadReceipt), BodyForm::kPeerRead},
        {std::string(kClientReceipt), BodyForm::kClientReceipt},
        // Receipts are whole bodies: a blank after the marker makes a text.
        {std::string(kServerReceipt) + " ", BodyForm::kText},
        {" " + std::string(kServerReceipt), BodyForm::kText},
        {std::string(kClientReadReceipt), BodyForm::kText},
        {std::string(kPeerReceivedReceipt) + "|||subtype=2", BodyForm::kText},
        // Markers are case-sensitive.
        {"M1_extend_msg@@@kovara-vesko@@@v1.0|||type=2", BodyForm::kText},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formOf(c.body), c.form) << c.body;
}

TEST(MessageBodyTest, KeyLookupTakesTheFirstOccurrenceUpToTheNextSeparator) {
    struct Case {
        std::string body;
        std::string key;
        std::string value;
    };
    const std::string question = kExt + "|||type=1001|||subtype=1|||bizid=7";
    const std::string picture =
        kFile + "|||fileid=group1/M00/big.jpg|||smallfileid=group1/M00/small.jpg|||filetype=pic";
    const Case cases[] = {
        {question, "type=", "1001"},
        {question, "subtype=", "1"},
        {question, "bizid=", "7"},  // the last field runs to the end
        {question, "text=", ""},
        {picture, "fileid=", "group1/M00/big.jpg"},
        {picture, "smallfileid=", "group1/M00/small.jpg"},
        // The search ignores field boundaries: "type=" inside "subtype=".
        {kExt + "|||subtype=5|||type=2", "type=", "5"},
        {kExt + "|||optjid=a|||jid=b", "jid=", "a"},
        // A value may hold "=", never "|||".
        {kExt + "|||type=15|||groupId=a=b", "groupId=", "a=b"},
        {kExt + "|||type=3|||name=x|||y|||desc=z", "name=", "x"},
        {kExt + "|||type=", "type=", ""},
        {"", "type=", ""},
        {question, "", ""},
        {"type=9", "type=", "9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fieldOf(c.body, c.key), c.value) << c.body << " / " << c.key;
}

TEST(MessageBodyTest, FullParseCutsEveryPieceAtItsFirstEquals) {
    const auto fields = parseFields(kExt + "|||type=15|||groupId=a=b|||flag|||type=16");
    const std::map<std::string, std::string> expected{
        {kExt, ""}, {"type", "16"}, {"groupId", "a=b"}, {"flag", ""}};
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(parseFields(""), (std::map<std::string, std::string>{{"", ""}}));
    EXPECT_EQ(parseFields("|||"), (std::map<std::string, std::string>{{"", ""}}));
}

TEST(MessageBodyTest, RoomLinksBeginWithHttpAndHoldTheMarker) {
    EXPECT_TRUE(isRoomLink("http://x.test/e0c9a7f3d2b84615?roomid=r1"));
    EXPECT_TRUE(isRoomLink("https://x.test/e0c9a7f3d2b84615?"));
    EXPECT_FALSE(isRoomLink("see http://x.test/e0c9a7f3d2b84615?roomid=r1"));
    EXPECT_FALSE(isRoomLink("http://x.test/other?roomid=r1"));
}

TEST(MessageBodyTest, TemplatesWriteTheirFieldsInReadingOrder) {
    struct Case {
        foundation::Result<std::string> built;
        std::string expected;
    };
    const Case cases[] = {
        {pictureBody("group1/M00/b.jpg", "group1/M00/s.jpg", 2048),
         kFile + "|||fileid=group1/M00/b.jpg|||smallfileid=group1/M00/s.jpg"
                 "|||filename=iphone_image_file|||filesize=2048|||filetype=pic"},
        {videoBody("group1/M00/v.mp4", "group1/M00/t.jpg", "v.mp4", 99),
         kFile + "|||fileid=group1/M00/v.mp4|||smallfileid=group1/M00/t.jpg"
                 "|||filename=v.mp4|||filesize=99|||filetype=video"},
        {voiceBody("group1/M00/a.caf"),
         kFile + "|||fileid=group1/M00/a.caf|||filename=iphone_recorder_file"
                 "|||filesize=2012|||filetype=call"},
        {locationBody("bd09ll", "116.3", "39.9", "北京"),
         kExt + "|||type=2|||coor=bd09ll|||long=116.3|||lat=39.9|||loc=北京"},
        {locationBody("bd09ll", "1", "2", "", std::string_view("3")),
         kExt + "|||type=2|||coor=bd09ll|||long=1|||lat=2|||loc=|||subtype=3"},
        {expressionBody("e01.gif", "[笑]"), kExt + "|||type=3|||name=e01.gif|||desc=[笑]"},
        {documentBody("group1/M00/d.pdf", "plan.pdf", "1200"),
         kExt + "|||type=8|||url=group1/M00/d.pdf|||name=plan.pdf|||size=1200"},
        {shakeBody(), kExt + "|||type=28"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.built.isOk()) << c.expected;
        EXPECT_EQ(*c.built, c.expected);
    }
    // What a builder writes, the readers read back.
    auto picture = pictureBody("group1/M00/b.jpg", "group1/M00/s.jpg", 1);
    EXPECT_EQ(fieldOf(*picture, "fileid="), "group1/M00/b.jpg");
    EXPECT_EQ(fieldOf(*picture, "filetype="), "pic");
    EXPECT_EQ(fieldOf(*locationBody("c", "1", "2", "p", std::string_view("9")), "type="), "2");
}

TEST(MessageBodyTest, BuildersRefuseAValueThatWouldForgeFields) {
    EXPECT_FALSE(locationBody("bd09ll", "1", "2", "x|||type=1004").isOk());
    EXPECT_FALSE(expressionBody("a|||b", "").isOk());
    EXPECT_FALSE(extensionBody("3|||subtype=9").isOk());
    EXPECT_TRUE(locationBody("bd09ll", "1", "2", "a||b|c=d").isOk());
}

TEST(MessageBodyTest, VeryLongBodiesAreReadWhole) {
    const std::string big(1 << 20, 'x');
    const std::string body = kExt + "|||type=3|||name=" + big + "|||desc=end";
    EXPECT_EQ(formOf(body), BodyForm::kExtension);
    EXPECT_EQ(fieldOf(body, "name=").size(), big.size());
    EXPECT_EQ(fieldOf(body, "desc="), "end");
    EXPECT_EQ(parseFields(body).at("name").size(), big.size());
    const std::string separators = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i)
            s += "|||k" + std::to_string(i % 7) + "=v";
        return s;
    }();
    EXPECT_EQ(parseFields(separators).size(), 8u);
}

// The services singleton reads bodies for the screens by the same rules.
TEST(MessageBodyTest, AgreesWithTheServicesSingletonsReaders) {
    AppTestEnvironment env;
    const std::string bodies[] = {
        kExt + "|||type=1001|||subtype=1|||bizid=7",
        kExt + "|||type=15|||groupId=a=b|||type=16",
        kFile + "|||fileid=f|||smallfileid=s",
        "plain=text|||",
        "",
    };
    for (const auto& b : bodies) {
        for (const char* key : {"type=", "subtype=", "fileid=", "groupId=", "plain=", ""})
            EXPECT_EQ(fieldOf(b, key), env.app().getStringFromBody(b, key)) << b << key;
        EXPECT_EQ(parseFields(b), env.app().parseExtenedMessage(b)) << b;
    }
}

}  // namespace
}  // namespace messaging::body
