// Notices and bulletins on the stack as a user meets them: the operator
// publishes a notice with a picture (the stack's control call); the ticker
// shows it and the badge counts it; a tap on its title opens it, the read is
// recorded once, and closing it drops the badge; the notice list shows it
// read. The operator publishes a bulletin with an attachment: the bulletin
// list behind the notice list's "公告" marks it new, its attachment is
// downloaded and then opened through the open-in port's stand-in, and a
// clear empties the list for good.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>

#include "app/MySingleton.h"
#include "app/services/DocumentOpener.h"
#include "home/FirstViewController.h"
#include "net/JsonRpcMethods.h"
#include "notices/NoticeViewController.h"
#include "notices/TDBulletinListViewController.h"
#include "notices/TDNoticeDetailVController.h"
#include "notices/TDNoticeDetailViewController.h"
#include "notices/TDNoticeListViewController.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"

namespace integration {
namespace {

using foundation::Json;

const std::string kUser = "13800000003";

Json control(const std::string& path, const Json& body) {
    httplib::Client client = controlClient();
    auto reply = client.Post(path, body.dump(), "application/json");
    if (!reply || reply->status != 200)
        return {{"error", reply ? reply->body : "no answer"}};
    return Json::parse(reply->body);
}

TEST(Notices, APublishedNoticeIsShownOpenedReadOnceAndABulletinOpensItsAttachment) {
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kUser);
    ASSERT_TRUE(delegate);
    MySingleton& services = MySingleton::instance();
    auto* homeNav = dynamic_cast<ui::NavigationController*>(
        delegate->getTabbarViewControllers().at(0).get());
    ASSERT_NE(homeNav, nullptr);
    auto* home = dynamic_cast<home::FirstViewController*>(homeNav->viewControllers().at(0).get());
    ASSERT_NE(home, nullptr);
    auto badge = [&] {
        return home->noticeBadgeView()->isHidden() ? std::string()
                                                   : home->noticeBadgeLabel()->text();
    };
    auto presented = [&]() -> ui::NavigationController* {
        return dynamic_cast<ui::NavigationController*>(
            delegate->MainTabBarController()->presentedViewController());
    };
    ASSERT_TRUE(waitUntil([&] { return badge() == "3"; })) << badge();

    // The operator publishes a notice with one picture.
    const std::string png = foundation::base64Encode(std::string("\x89PNG\r\n\x1a\n", 8));
    const Json published =
        control("/_control/notice", {{"title", "机房割接通知"}, {"content", "今晚机房割接。"},
                                     {"dept", "信息技术部"}, {"person", "张三"},
                                     {"pictures", Json::array({{{"name", "p.png"}, {"base64", png}}})}});
    ASSERT_EQ(published.value("status", ""), "0") << published.dump();
    const std::string id = published.value("id", "");
    ASSERT_TRUE(waitUntil([&] {
        const auto titles = home->noticeScrollLabelView()->titles();
        return !titles.empty() && titles[0] == "  机房割接通知 ";
    }));
    ASSERT_TRUE(waitUntil([&] { return badge() == "4"; })) << badge();

    // A tap on its title in the ticker opens it.
    home->gotoNoticeDetail(0);
    notices::TDNoticeDetailViewController* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto* nav = presented();
        detail = nav ? dynamic_cast<notices::TDNoticeDetailViewController*>(nav->topViewController())
                     : nullptr;
        return detail && !detail->noticeDetailInfo().empty();
    }));
    EXPECT_EQ(detail->noticeInfo().value("ID", ""), id);
    EXPECT_EQ(detail->titleLb()->text(), "机房割接通知");
    EXPECT_EQ(detail->issueDeptLb()->text(), "信息技术部");
    EXPECT_EQ(detail->issuePersonLb()->text(), "张三");
    EXPECT_EQ(detail->noticeDetailLb()->text(), "今晚机房割接。");
    ASSERT_EQ(detail->bigImageArray().size(), 1u);
    EXPECT_NE(detail->bigImageArray()[0].find("/dfs/download/M00/"), std::string::npos);
    EXPECT_TRUE(detail->readRecordSent());

    // Closing it tells the home tab: the badge drops and the ticker leaves it out.
    detail->backFirstPageAction();
    ASSERT_TRUE(waitUntil([&] { return badge() == "3"; })) << badge();
    ASSERT_TRUE(waitUntil([&] { return presented() == nullptr; }));
    EXPECT_NE(home->noticeScrollLabelView()->titles().at(0), "  机房割接通知 ");

    // Read once: the detail's own showing and its read record count one reader.
    std::optional<Json> shown;
    JsonRpcMethods::instance().TDJsonNoticeDetails(
        {{"id", id}}, [&](const Json& reply, const foundation::Status&) { shown = reply; });
    ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }));
    EXPECT_EQ(shown->value("READ_COUNT", ""), "1") << shown->dump();

    // The notice list shows it first, read.
    home->clickDownNoticeView();
    notices::TDNoticeListViewController* list = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto* nav = presented();
        list = nav ? dynamic_cast<notices::TDNoticeListViewController*>(nav->topViewController())
                   : nullptr;
        return list && !list->noticeArray().empty();
    }));
    EXPECT_EQ(list->noticeArray()[0].value("ID", ""), id);
    EXPECT_EQ(list->noticeArray()[0].value("READ_STATUS", ""), "1");

    // Modal screens are presented by the outermost container: the last one shown.
    auto topNav = [&]() -> ui::NavigationController* {
        ui::ViewController* top = delegate->MainTabBarController();
        while (top && top->presentedViewController())
            top = top->presentedViewController();
        return dynamic_cast<ui::NavigationController*>(top);
    };
    // The older list behind "往期" shows it first and hands it over to the
    // second detail.
    const auto items = list->navigationItem().rightBarButtonItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->title(), "往期");
    items[1]->trigger();
    notices::NoticeViewController* older = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto* nav = topNav();
        older = nav ? dynamic_cast<notices::NoticeViewController*>(nav->topViewController()) : nullptr;
        return older && !older->noticeArray().empty();
    }));
    ASSERT_EQ(older->noticeArray().size(), 2u);
    EXPECT_EQ(older->noticeArray()[0].value("ID", ""), id);
    EXPECT_EQ(older->noticeArray()[0].value("announce_desc", ""), "今晚机房割接。");
    older->didSelectRow(*older->noticeListtable(), {0, 0});
    notices::TDNoticeDetailVController* second = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto* nav = topNav();
        second = nav ? dynamic_cast<notices::TDNoticeDetailVController*>(nav->topViewController()) : nullptr;
        return second && second->titleLabel()->text() == "机房割接通知";
    }));
    EXPECT_EQ(second->departLabel()->text(), "信息技术部");
    EXPECT_EQ(second->bigAry().size(), 1u);
    second->backFirstPageAction();
    ASSERT_TRUE(waitUntil([&] { return topNav() && topNav()->topViewController() == older; }));
    older->backFirstPageAction();
    ASSERT_TRUE(waitUntil([&] { return topNav() && topNav()->topViewController() == list; }));

    // The bulletins behind "公告": a first look saves the newest date as read;
    // a bulletin the operator publishes then, with an attachment, is new.
    auto opener = std::make_shared<RecordingDocumentOpener>();
    services.setDocumentOpener(opener);
    items[0]->trigger();
    notices::TDBulletinListViewController* bulletins = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Modal screens are presented by the outermost container: the last one shown.
        ui::ViewController* top = delegate->MainTabBarController();
        while (top && top->presentedViewController())
            top = top->presentedViewController();
        auto* nav = dynamic_cast<ui::NavigationController*>(top);
        bulletins = nav ? dynamic_cast<notices::TDBulletinListViewController*>(nav->topViewController())
                        : nullptr;
        return bulletins && bulletins->bulletinList().size() == 2;
    }));
    EXPECT_EQ(bulletins->bulletinList()[0].value("readStatus", ""), "1");
    const Json bulletin =
        control("/_control/bulletin",
                {{"title", "年终总结"}, {"content", "模板见附件。"},
                 {"attachments", Json::array({{{"name", "report.txt"},
                                               {"base64", foundation::base64Encode("模板")}}})}});
    ASSERT_EQ(bulletin.value("status", ""), "0") << bulletin.dump();
    // The first look's read time reached the server (the list's save is not waited on).
    auto loadBulletins = [] {
        std::optional<Json> reply;
        JsonRpcMethods::instance().TDBulletinList(
            "1", "10", [&](const Json& r, const foundation::Status&) { reply = r; });
        waitUntil([&] { return reply.has_value(); });
        return reply.value_or(Json::object());
    };
    // Asked again every tenth of a second until it holds, for as long as a
    // loaded machine may need.
    auto eventually = [&](const std::function<bool(const Json&)>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (holds(loadBulletins()))
                return true;
            waitUntil([] { return false; }, std::chrono::milliseconds(100));
        }
        return false;
    };
    ASSERT_TRUE(eventually([](const Json& r) { return !r.value("last_read_time", "").empty(); }));
    bulletins->loadBulletinListData();
    ASSERT_TRUE(waitUntil([&] { return bulletins->bulletinList().size() == 3; }));
    EXPECT_EQ(bulletins->bulletinList()[0].value("AFFICHE_TITLE", ""), "年终总结");
    EXPECT_EQ(bulletins->bulletinList()[0].value("readStatus", ""), "0");
    EXPECT_EQ(bulletins->bulletinList()[2].value("AFFICHE_TITLE", ""), "欢迎");

    notices::TDAttachmentsView* strip = bulletins->attachmentsOfRow(0);
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->dataList().size(), 1u);
    const auto local = std::filesystem::path(services.getTDNoticeLocalFileDocument()) /
                       notices::attachmentLocalName(strip->dataList()[0]).value();
    strip->attachmentDidClick(1);
    ASSERT_TRUE(waitUntil([&] { return !strip->isDownloading(strip->dataList()[0]); }));
    ASSERT_TRUE(std::filesystem::is_regular_file(local));
    EXPECT_TRUE(opener->opened().empty());
    strip->attachmentDidClick(1);
    EXPECT_EQ(opener->opened(), (std::vector<std::string>{local.string()}));

    // Cleared: gone, and still gone when the list loads again.
    bulletins->clearNotice();
    EXPECT_TRUE(bulletins->bulletinList().empty());
    ASSERT_TRUE(eventually([](const Json& r) { return r.value("affiche", Json::array()).empty(); }));

    shell::quitApp(*delegate, services);
}

}  // namespace
}  // namespace integration
