#include "tools/devserver/UpdateOffer.h"

#include <gtest/gtest.h>

#include "tools/devserver/Methods.h"

namespace devserver {
namespace {

TEST(UpdateOfferTest, ControlCallsAreCheckedBeforeTheyOffer) {
    const struct {
        const char* version;
        const char* url;
        std::string notes;
        bool accepted;
    } cases[] = {
        {"2.0.1", "http://127.0.0.1:9090/install/index.html", "修复了已知问题", true},
        {"10", "https://example.com/app", "", true},
        {"2.0.1-beta", "http://h/x", "", false},
        {"2..1", "http://h/x", "", false},
        {".2", "http://h/x", "", false},
        {"1234567890.1234567890.1234567890.1", "http://h/x", "", false},
        {"2.0", "javascript:alert(1)", "", false},
        {"2.0", "file:///etc/passwd", "", false},
        {"2.0", "-http://h/x", "", false},
        {"2.0", "http://h/a b", "", false},
        {"2.0", "http://h/\n", "", false},
        {"2.0", "http://", "", false},
        {"2.0", "http://h/x", std::string(2049, 'x'), false},
    };
    for (const auto& c : cases) {
        auto offer = versionOfferFrom(c.version, c.url, c.notes);
        EXPECT_EQ(offer.isOk(), c.accepted) << c.version << " " << c.url;
    }
}

TEST(UpdateOfferTest, BothAnswersNameTheOfferOrNone) {
    const VersionOffer offer{"2.0.1", "http://h/install?a=1&b=2", "新版本 <更快>"};
    const struct {
        std::optional<VersionOffer> offer;
        const char* isupdate;
        const char* versionInfo;
    } cases[] = {
        {std::nullopt, "0",
         "<versioninfo><version>0</version><content></content><url></url></versioninfo>"},
        {offer, "1",
         "<versioninfo><version>2.0.1</version><content>新版本 &lt;更快&gt;</content>"
         "<url>http://h/install?a=1&amp;b=2</url></versioninfo>"},
    };
    for (const auto& c : cases) {
        const auto reply = clientUpdateReply(c.offer);
        EXPECT_EQ(reply["status"], "0");
        EXPECT_EQ(reply["isupdate"], c.isupdate);
        EXPECT_EQ(versionInfoXml(c.offer), c.versionInfo);
        const std::string report =
            conferenceServiceReply("<message><id>7</id><type>m2d_report_login_device</type></message>",
                                   c.offer);
        EXPECT_NE(report.find(c.versionInfo), std::string::npos) << report;
    }
    // Other reports carry no versioninfo, offer or not.
    EXPECT_EQ(conferenceServiceReply("<message><id>7</id><type>m2d_report_device</type></message>",
                                     offer)
                  .find("versioninfo"),
              std::string::npos);
}

}  // namespace
}  // namespace devserver
