#include "net/ServiceAddresses.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(ServiceAddresses, PortKeysChooseTheModuleOnTheBusinessPort) {
    auto a = ServiceAddresses::forHost("biz.example");
    struct Case {
        const char* port;
        const char* module;
    } cases[] = {{"9100", "auth"},
                 {"9102", "auth"},
                 {"9106", "common"},
                 {"9108", "contact"},
                 {"9110", "contact"}};
    for (const auto& c : cases) {
        EXPECT_EQ(a.getJsonUrlByType("m1_send_verify_code", c.port),
                  std::string("http://biz.example:9060/httpserver/") + c.module +
                      "/apis/m1_send_verify_code/v1.0");
    }
    EXPECT_EQ(a.getJsonUrlByType("m", "1234"), "");
    EXPECT_EQ(a.getJsonUrlV2ByType("m", "9102"), a.getJsonUrlByType("m", "9100"));
}

TEST(ServiceAddresses, PathsOfTheServices) {
    auto a = ServiceAddresses::forHost("h");
    EXPECT_EQ(a.businessRest("tokenservice", "qrytoken"),
              "http://h:9060/throwbill/CXF/rest/tokenservice/qrytoken");
    EXPECT_EQ(a.forumRest("showTalkList"),
              "http://h:9060/voktForum/CXF/rest/knowledgeCommunity/showTalkList");
    EXPECT_EQ(a.getContactServer(), "http://h:9060/addressbook/fileurl/contactsyn/contact!fileurl");
    EXPECT_EQ(a.imHttpsBase, "https://h:9110/");
    EXPECT_EQ(a.getJsonPublicAccountUrlByType(""), "");
    EXPECT_EQ(a.getJsonPublicAccountUrlByType("news"), "http://h/mti-bin/news/v1.0");
    auto local = ServiceAddresses::forSingleBase("http://127.0.0.1:5", "conference.d");
    EXPECT_EQ(local.imHttpBase, "http://127.0.0.1:5/");
    EXPECT_EQ(a.knowledgePage(), "http://h:9090/downloadapp/AppStoreFrontier/tips.html");
    EXPECT_EQ(local.knowledgePage(),
              "http://127.0.0.1:5/downloadapp/AppStoreFrontier/tips.html");
    EXPECT_EQ(
        local.fileProxyUpload(),
        "http://127.0.0.1:5/dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=");
}

}  // namespace
}  // namespace net
