// Reading what tools/stack/start leaves for the fixture.
#include <gtest/gtest.h>

#include "tests/integration/StackFixture.h"

namespace integration {
namespace {

const char* kFullEnv =
    "XMPP_HOST=127.0.0.1\n"
    "XMPP_PORT=4222\n"
    "XMPP_DOMAIN=kovara.local\n"
    "MUC_DOMAIN=conference.kovara.local\n"
    "HTTP_BASE=http://127.0.0.1:8080/\n"
    "PROSODY_ADMIN=http://127.0.0.1:5280\n"
    "ADMIN_SECRET=s3cret=with=equals\n"
    "PROSODY_PID=101\n"
    "DEVSERVER_PID=\n"
    "WATCHDOG_PID=103\n"
    "CA_CERT=/tmp/x/tls/server.crt\n"
    "ACCOUNTS_FILE=/tmp/x/accounts.json\n";

TEST(StackEnvTest, ReadsEveryKey) {
    auto info = parseStackEnv(kFullEnv);
    ASSERT_TRUE(info.isOk()) << info.status().message();
    EXPECT_EQ(info->xmppHost, "127.0.0.1");
    EXPECT_EQ(info->xmppPort, 4222);
    EXPECT_EQ(info->mucDomain, "conference.kovara.local");
    EXPECT_EQ(info->adminSecret, "s3cret=with=equals");
    EXPECT_EQ(info->prosodyPid, 101);
    EXPECT_EQ(info->devserverPid, 0);
    EXPECT_TRUE(info->hasDevserver());
    EXPECT_EQ(info->jidOf("13800000001"), "13800000001@kovara.local");
    EXPECT_EQ(info->roomJidOf("r_1"), "r_1@conference.kovara.local");
}

TEST(StackEnvTest, RefusesBrokenFiles) {
    struct Case {
        const char* name;
        std::string text;
    };
    auto without = [](const std::string& key) {
        std::string text = kFullEnv;
        auto at = text.find(key + "=");
        return text.erase(at, text.find('\n', at) - at + 1);
    };
    auto replaced = [](const std::string& line, const std::string& by) {
        std::string text = kFullEnv;
        return text.replace(text.find(line), line.size(), by);
    };
    const Case cases[] = {
        {"no port", without("XMPP_PORT")},
        {"no secret", without("ADMIN_SECRET")},
        {"no CA", without("CA_CERT")},
        {"port not a number", replaced("XMPP_PORT=4222", "XMPP_PORT=42x")},
        {"port too large", replaced("XMPP_PORT=4222", "XMPP_PORT=70000")},
        {"negative pid", replaced("PROSODY_PID=101", "PROSODY_PID=-1")},
        {"line without =", std::string(kFullEnv) + "garbage\n"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parseStackEnv(c.text).isOk()) << c.name;
    }
}

TEST(StackEnvTest, ReadsAccountsAndRefusesMalformedOnes) {
    auto accounts =
        parseAccounts(R"([{"username":"900","password":"p"},{"username":"1","password":""}])");
    ASSERT_TRUE(accounts.isOk()) << accounts.status().message();
    ASSERT_EQ(accounts->size(), 2u);
    EXPECT_EQ((*accounts)[0].username, "900");
    EXPECT_EQ((*accounts)[1].password, "");

    for (const char* bad :
         {"", "{}", "[1]", R"([{"username":"a"}])", R"([{"username":1,"password":"p"}])", "[{"}) {
        EXPECT_FALSE(parseAccounts(bad).isOk()) << bad;
    }
}

}  // namespace
}  // namespace integration
