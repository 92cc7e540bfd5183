#include <gtest/gtest.h>

#include <fstream>

#include "app/testing/CoreServicesTest.h"
#include "app/testing/TempDirectory.h"
#include "app/testing/TestPictures.h"
#include "platform/foundation/NotificationCenter.h"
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

// A pack on the fake file server: its description and two pictures.
struct Pack {
    static constexpr const char* kDescription = "http://files.test/dfs/download/M00/expression/exprfile.txt";
    static constexpr const char* kBase = "http://files.test/dfs/download/M00/expression/";
    static std::string line(const std::string& suburl, const Json& names) {
        Json list = Json::array();
        for (const auto& name : names)
            list.push_back({{"name", name}, {"desc", "d"}});
        return Json{{"image", "tab.png"}, {"selected_image", "tab_sel.png"}, {"suburl", suburl},
                    {"list", list}}
                   .dump();
    }
};

TEST_F(ExpressionTest, APackComesOnceWithItsPicturesAndTellsTheRowsThatAsked) {
    server->downloads[Pack::kDescription] =
        Pack::line(Pack::kBase, Json::array({"a.gif", "b.gif", "../up.gif", "exprfile.txt"})) + "\n\n" +
        // Pictures from another server are never fetched.
        Pack::line("http://elsewhere.test/x/", Json::array({"c.gif"})) + "\nnot json\n";
    for (const char* name : {"tab.png", "tab_sel.png", "a.gif", "b.gif", "c.gif"})
        server->downloads[std::string(Pack::kBase) + name] = std::string("GIF8-") + name;
    server->downloads["http://elsewhere.test/x/c.gif"] = "x";
    std::vector<Json> told;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        this, kNewExpDownloadCompleteNotice,
        [&](const foundation::Notification& n) { told.push_back(n.object); });

    // Every draw of two rows missing "a.gif" asks once.
    for (int draw = 0; draw < 3; ++draw) {
        app.updateExprfilePassive("m-1", "a.gif");
        app.updateExprfilePassive("m-2", "a.gif");
    }
    ASSERT_EQ(server->requestsOf("get_expression_url").size(), 1u);
    const Json answer = {{"notice_status", "0"}, {"notice_url", Pack::kDescription},
                         {"notice_ID", "m-1"}, {"notice_action", kExprUpdatePassive}};
    app.JsonDownloadExprfileNotice(answer);
    app.JsonDownloadExprfileNotice(answer);  // the same pack again: nothing more

    const fs::path folder = app.getExprfilePath();
    EXPECT_EQ(app.getExpressionPathByName("a.gif"), (folder / "a.gif").string());
    EXPECT_TRUE(fs::exists(folder / "tab_sel.png"));
    EXPECT_TRUE(fs::exists(folder / "exprfile.txt"));
    EXPECT_FALSE(fs::exists(folder / "exprfile.txt.new"));
    EXPECT_FALSE(fs::exists(folder / "c.gif"));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "up.gif"));
    int fetched = 0;
    for (const auto& call : server->calls)
        fetched += call.rfind("download ", 0) == 0;
    EXPECT_EQ(fetched, 5);  // the description, the two tabs, a and b
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], Json::array({"m-1", "m-2"}));

    // "a.gif" is there now; a row still missing "a.gif" does not ask again,
    // a new name does.
    app.updateExprfilePassive("m-3", "a.gif");
    app.updateExprfilePassive("m-4", "z.gif");
    EXPECT_EQ(server->requestsOf("get_expression_url").size(), 2u);
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
}

// The user's update fetches the pack at a known address again: what the
// server holds there now, with only the pictures the phone lacks; so does
// any ask once the folder lost the pack.
TEST_F(ExpressionTest, AnUpdateOrALostPackFetchesAKnownPackAgain) {
    server->downloads[Pack::kDescription] = Pack::line(Pack::kBase, Json::array({"a.gif"}));
    for (const char* name : {"tab.png", "tab_sel.png", "a.gif", "b.gif"})
        server->downloads[std::string(Pack::kBase) + name] = std::string("GIF8-") + name;
    auto answer = [](const char* action) {
        return Json{{"notice_status", "0"}, {"notice_url", Pack::kDescription},
                    {"notice_action", action}};
    };
    auto downloads = [&] {
        int n = 0;
        for (const auto& call : server->calls)
            n += call.rfind("download ", 0) == 0;
        return n;
    };
    app.JsonDownloadExprfileNotice(answer(kExprUpdatePassive));
    ASSERT_EQ(downloads(), 4);
    server->downloads[Pack::kDescription] = Pack::line(Pack::kBase, Json::array({"a.gif", "b.gif"}));
    app.JsonDownloadExprfileNotice(answer(kExprUpdatePassive));
    EXPECT_EQ(downloads(), 4);
    app.JsonDownloadExprfileNotice(answer(kExprUpdateDriving));
    EXPECT_EQ(downloads(), 6);  // the description and b.gif
    const fs::path folder = app.getExprfilePath();
    EXPECT_TRUE(fs::exists(folder / "b.gif"));
    std::ifstream in(folder / "exprfile.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("b.gif"), std::string::npos);

    // A folder emptied since (cleaned storage) gets the pack again.
    fs::remove_all(folder);
    fs::create_directories(folder);
    app.JsonDownloadExprfileNotice(answer(kExprUpdatePassive));
    EXPECT_TRUE(fs::exists(folder / "a.gif"));
    EXPECT_TRUE(fs::exists(folder / "exprfile.txt"));
}

TEST_F(ExpressionTest, AFailedPackMayBeAskedForAgain) {
    app.updateExprfilePassive("m-1", "a.gif");
    app.JsonDownloadExprfileNotice({{"notice_status", "0"}, {"notice_url", Pack::kDescription}});
    EXPECT_FALSE(fs::exists(fs::path(app.getExprfilePath()) / "exprfile.txt"));
    app.updateExprfilePassive("m-1", "a.gif");
    EXPECT_EQ(server->requestsOf("get_expression_url").size(), 2u);
    // An answer that is no address fetches nothing and also allows a new ask.
    app.JsonDownloadExprfileNotice({{"notice_status", "0"}, {"notice_url", "file:///etc/passwd"}});
    app.updateExprfilePassive("m-1", "a.gif");
    EXPECT_EQ(server->requestsOf("get_expression_url").size(), 3u);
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
