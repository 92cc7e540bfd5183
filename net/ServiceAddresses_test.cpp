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
                  std::string("https://biz.example:9060/httpserver/") + c.module +
                      "/apis/m1_send_verify_code/v1.0");
    }
    EXPECT_EQ(a.getJsonUrlByType("m", "1234"), "");
    EXPECT_EQ(a.getJsonUrlV2ByType("m", "9102"), a.getJsonUrlByType("m", "9100"));
}

// Every call carries a credential, so every production address is https.
TEST(ServiceAddresses, EveryAddressOfTheProductionLayoutIsHttps) {
    const auto a = ServiceAddresses::forHost("biz.example");
    for (const std::string* base : {&a.businessBase, &a.imHttpBase, &a.imHttpsBase,
                                    &a.imReportBase, &a.webPageBase, &a.publicAccountBase}) {
        EXPECT_TRUE(base->starts_with("https://biz.example")) << *base;
    }
}

TEST(ServiceAddresses, PathsOfTheServices) {
    auto a = ServiceAddresses::forHost("h");
    EXPECT_EQ(a.businessRest("tokenservice", "qrytoken"),
              "https://h:9060/throwbill/CXF/rest/tokenservice/qrytoken");
    EXPECT_EQ(a.forumRest("showTalkList"),
              "https://h:9060/voktForum/CXF/rest/knowledgeCommunity/showTalkList");
    EXPECT_EQ(a.getContactServer(), "https://h:9060/addressbook/fileurl/contactsyn/contact!fileurl");
    EXPECT_EQ(a.imHttpsBase, "https://h:9110/");
    EXPECT_EQ(a.getJsonPublicAccountUrlByType(""), "");
    EXPECT_EQ(a.getJsonPublicAccountUrlByType("news"), "https://h/mti-bin/news/v1.0");
    auto local = ServiceAddresses::forSingleBase("http://127.0.0.1:5", "conference.d");
    EXPECT_EQ(local.imHttpBase, "http://127.0.0.1:5/");
    EXPECT_EQ(a.knowledgePage(), "https://h:9090/downloadapp/AppStoreFrontier/tips.html");
    EXPECT_EQ(local.knowledgePage(),
              "http://127.0.0.1:5/downloadapp/AppStoreFrontier/tips.html");
    EXPECT_EQ(
        local.fileProxyUpload(),
        "http://127.0.0.1:5/dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=");
}

}  // namespace
}  // namespace net
