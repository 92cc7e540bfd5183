#include <gtest/gtest.h>

#include <fstream>

#include "app/testing/CoreServicesTest.h"
#include "app/testing/TempDirectory.h"
#include "app/testing/TestPictures.h"
#include "platform/media/ImageResources.h"

namespace {

namespace fs = std::filesystem;
using foundation::Json;

class ExpressionTest : public CoreServicesTest {
  protected:
    ExpressionTest() {
        media::ImageResources::shared().reset(resources.path(), 2);
        app.setUserMobile("13800000000");
    }
    ~ExpressionTest() override { media::ImageResources::shared().reset({}, 2); }
    TempDirectory resources;
};

TEST_F(ExpressionTest, TheResourceCopyWinsThenTheExpressionFolder) {
    std::ofstream(resources.path() / "smile.gif") << "r";
    std::ofstream(fs::path(app.getExprfilePath()) / "smile.gif") << "s";
    std::ofstream(fs::path(app.getExprfilePath()) / "wink.gif") << "s";
    EXPECT_EQ(app.getExpressionPathByName("smile.gif"), (resources.path() / "smile.gif").string());
    EXPECT_EQ(app.getExpressionPathByName("wink.gif"),
              (fs::path(app.getExprfilePath()) / "wink.gif").string());
    EXPECT_EQ(app.getExpressionPathByName("cry.gif"), kNoPathText);
    EXPECT_EQ(app.getExpressionPathByName(""), kNoPathText);
    EXPECT_FALSE(app.isHasInResourceOrSandbox(""));
    EXPECT_TRUE(app.isHasInResourceOrSandbox("wink.gif"));
    // A name from a message cannot reach other files.
    EXPECT_EQ(app.getExpressionPathByName("../Vesko-ExprFile/wink.gif"), kNoPathText);
}

TEST_F(ExpressionTest, RequestsNameTheirAction) {
    app.updateExprfilePassive("m-1", "smile");
    app.updateExprfileDriving("wink");
    app.downLoadExprfileFrist();
    auto sent = server->requestsOf("get_expression_url");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], (Json{{"527_mobile", "13800000000"},
                             {"527_action", kExprUpdatePassive},
                             {"527_ID", "m-1"},
                             {"527_name", "smile"}}));
    EXPECT_EQ(sent[1]["527_action"], kExprUpdateDriving);
    EXPECT_EQ(sent[1]["527_ID"], "");
    EXPECT_EQ(sent[2]["527_action"], kExprDownloadOnly);
    EXPECT_EQ(sent[2]["527_name"], "");
}

TEST_F(ExpressionTest, AnswersWriteNothing) {
    app.JsonDownloadExprfileNotice({{"notice_status", "0"}, {"notice_url", "http://e/desc.txt"}});
    app.JsonDownloadExprfileNotice({{"status", "1"}});
    app.JsonDownloadExprfileNotice({{"notice_status", "1"}});
    EXPECT_TRUE(fs::is_empty(app.getExprfilePath()));
}

TEST_F(ExpressionTest, NormalizedPicturesKeepTheirSize) {
    const media::Image picture = testPicture(3, 2).withScale(2);
    const media::Image normal = app.normalize(picture);
    EXPECT_EQ(normal.width(), 1.5);
    EXPECT_EQ(normal.pixel(2, 1), picture.pixel(2, 1));
    EXPECT_FALSE(normal.sharesPixelsWith(picture));
}

}  // namespace
