#include <gtest/gtest.h>

#include "app/testing/CoreServicesTest.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using foundation::Json;

class ShareTest : public CoreServicesTest {
  protected:
    ShareTest() { app.setUserMobile("13800000000"); }
    const Json dic = {{kShareContentKey, "text"},
                      {kShareResUrlKey, "http://res/p.png"},
                      {kShareWXWebUrlKey, "http://web/page"},
                      {kShareWXTitleKey, "Title"}};
};

TEST_F(ShareTest, PlatformsAreAddedOnceAndRemoved) {
    app.setOauthPlatformInfo("sina", true);
    app.setOauthPlatformInfo("sina", true);
    app.setOauthPlatformInfo("tencent", true);
    app.setOauthPlatformInfo("sina", false);
    EXPECT_EQ(app.getOauthPlatformInfo(), std::vector<std::string>{"tencent"});
}

TEST_F(ShareTest, AuthorisationBelongsToTheAccountThatGaveIt) {
    share->authorised = {"sina"};
    EXPECT_FALSE(app.isOauthWithPlatform("sina"));
    app.setAccountOauthPlatform("sina");
    EXPECT_TRUE(app.isOauthWithPlatform("sina"));
    share->expired = {"sina"};
    EXPECT_FALSE(app.isOauthWithPlatform("sina"));
    share->expired.clear();
    app.setUserMobile("13900000000");  // another account on the same phone
    EXPECT_FALSE(app.isOauthWithPlatform("sina"));
}

TEST_F(ShareTest, MessengerPostsByStyle) {
    app.shareToWXWithPlatform(kSharePlatformWechatSession, "20", dic);
    app.shareToWXWithPlatform(kSharePlatformWechatSession, "1", dic);
    app.shareToWXWithPlatform(kSharePlatformWechatTimeline, "14", dic);
    app.shareToWXWithPlatform(kSharePlatformWechatSession, "3", dic);
    auto posts = share->posts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].text, "text");
    EXPECT_EQ(posts[0].content.messageType, 4);
    EXPECT_EQ(posts[0].content.resourceType, 1);
    EXPECT_EQ(posts[0].content.resourceUrl, "http://res/p.png");
    EXPECT_EQ(posts[0].content.title, "Title");
    EXPECT_FALSE(posts[0].content.toTimeline);
    EXPECT_EQ(posts[1].content.messageType, 1);
    EXPECT_TRUE(posts[1].content.link.empty());
    EXPECT_EQ(posts[2].content.title, "帖子分享");
    EXPECT_TRUE(posts[2].content.toTimeline);
    EXPECT_EQ(posts[2].content.identifier.size(), 6u);
}

TEST_F(ShareTest, MicroblogSharingAuthorisesAgainFirstAndRecordsTheAccount) {
    app.shareToWeiBoWithPlatform("sina", "hello");
    EXPECT_EQ(share->requests(), (std::vector<std::string>{"cancel sina", "editor sina"}));
    // The editor's success recorded the account: the next share goes straight on.
    share->authorised = {"sina"};
    app.shareToWeiBoWithPlatform("sina", "again");
    EXPECT_EQ(share->requests().back(), "editor sina");
    EXPECT_EQ(share->requests().size(), 3u);

    share->cancelCode = 500;
    app.shareToWeiBoWithPlatform("tencent", "hello");
    auto alerts = prompts->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "微博分享失败!Error:500");
}

TEST_F(ShareTest, OnlyTheMicroblogPlatformsAreRecorded) {
    app.didFinishShare({200, {"wxsession"}});
    app.didFinishShare({500, {"sina"}});
    EXPECT_TRUE(env.defaults().dictionary(kUserSocialOauthInfoKey).empty());
    app.didFinishShare({200, {"tencent"}});
    EXPECT_EQ(env.defaults().dictionary(kUserSocialOauthInfoKey)["tencent"], "13800000000");
}

}  // namespace
