// The notice list, the notice detail and the bulletin list over a scripted
// server: what each asks, shows and sends, the read record sent once, and
// the attachment strip's downloads and openings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "media/VHPhotoBrowser.h"
#include "platform/media/ImageCodec.h"
#include "notices/TDBulletinListViewController.h"
#include "notices/TDNoticeDetailViewController.h"
#include "notices/TDNoticeListViewController.h"
#include "notices/testing/NoticeTest.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"

namespace notices {
namespace {

using foundation::Json;
using testing::NoticeTest;

Json noticeList() {
    return {{"status", "0"},
            {"list", Json::array({{{"ID", "N1"}, {"TITLE", "系统升级通知"}, {"READ_STATUS", "0"},
                                   {"PUBLISH_TIME", "2026-01-02 09:00:00"},
                                   {"NOTICE_CONTENT", "本周六凌晨系统升级。"}},
                                  {{"ID", "N2"}, {"TITLE", "专家值班表"}, {"READ_STATUS", "1"},
                                   {"PUBLISH_TIME", "2026-01-03 10:00:00"},
                                   {"NOTICE_CONTENT", "一月份专家值班安排。"}}})}};
}

class NoticeScreens : public NoticeTest {
  protected:
    template <typename Screen>
    std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen) {
        nav = std::make_shared<ui::NavigationController>(screen);
        window = ui.showWindow(nav);
        ui.advance(0);
        return screen;
    }
    int posted(const char* name) {
        return int(std::count(notices_.begin(), notices_.end(), std::string(name)));
    }
    void observe() {
        center.addObserver(this, kNewNoticeMessage,
                           [this](const foundation::Notification& n) { notices_.push_back(n.name); });
    }
    ~NoticeScreens() override { center.removeObserver(this); }

    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::vector<std::string> notices_;
};

TEST_F(NoticeScreens, TheListShowsBothKindsAndHandsTheDetailTheReadState) {
    observe();
    auto list = show(std::make_shared<TDNoticeListViewController>(context()));
    ASSERT_EQ(server->of("shownoticeandrole").size(), 1u);
    EXPECT_EQ(server->requests[0].fields["read_status"], "1");
    EXPECT_EQ(server->requests[0].fields["phone_no"], testing::kUser);
    server->answer("shownoticeandrole", noticeList());
    ASSERT_EQ(list->noticeTableView()->numberOfRows(0), 2);
    auto* first = dynamic_cast<TDNoticeTableViewCell*>(list->noticeTableView()->cellForRow({0, 0}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->noticeTitleLb()->text(), "系统升级通知");
    EXPECT_EQ(first->noticeTimerLb()->text(), "2026-01-02 09:00:00");
    // The time in its 100 points, the whole date and time in them; the
    // title has the rest of the row from 55 points on.
    first->layoutIfNeeded();
    const double width = first->contentView()->bounds().width();
    EXPECT_EQ(first->noticeTimerLb()->frame(), (ui::Rect{width - 110, 5, 100, 25}));
    EXPECT_LE(ui::TextMeasurer::current().size("2026-01-02 09:00:00", first->noticeTimerLb()->font()).width,
              100.0);
    EXPECT_EQ(first->noticeTitleLb()->frame(), (ui::Rect{55, 5, width - 165, 25}));
    EXPECT_EQ(first->noticeDetailLb()->text(), "本周六凌晨系统升级。");
    EXPECT_EQ(first->noticeTitleLb()->textColor(), ui::Color::black());

    // The first tap on the unread notice: the detail is pushed with "0" and
    // sends the read record once; back on the list the row is grey.
    list->didSelectRow(*list->noticeTableView(), {0, 0});
    ui.advance(1);
    auto* detail = dynamic_cast<TDNoticeDetailViewController*>(nav->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->noticeInfo()["readStatus"], "0");
    EXPECT_EQ(detail->type(), "1");
    ASSERT_EQ(server->of("insertreadrecode").size(), 1u);
    EXPECT_EQ(server->of("insertreadrecode")[0]->fields["read_id"], "N1");
    detail->changeReadStatus();
    EXPECT_EQ(server->of("insertreadrecode").size(), 1u);
    detail->backFirstPageAction();
    ui.advance(1);
    EXPECT_EQ(nav->topViewController(), list.get());
    EXPECT_EQ(posted(kNewNoticeMessage), 0);  // a pushed detail posts nothing
    first = dynamic_cast<TDNoticeTableViewCell*>(list->noticeTableView()->cellForRow({0, 0}));
    EXPECT_EQ(first->noticeTitleLb()->textColor(), ui::Color::lightGray());

    // The second tap hands "1": no second read record.
    list->didSelectRow(*list->noticeTableView(), {0, 0});
    ui.advance(1);
    detail = dynamic_cast<TDNoticeDetailViewController*>(nav->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->noticeInfo()["readStatus"], "1");
    EXPECT_EQ(server->of("insertreadrecode").size(), 1u);
    detail->backFirstPageAction();
    ui.advance(1);

    // Leaving the list always tells the app.
    list->backFirstPageAction();
    EXPECT_EQ(posted(kNewNoticeMessage), 1);
}

TEST_F(NoticeScreens, ListFailuresAlertAndAnEmptyListKeepsTheRows) {
    auto list = show(std::make_shared<TDNoticeListViewController>(context()));
    // A pull while the first load runs starts nothing.
    ASSERT_TRUE(list->refreshView() && list->refreshView()->onPull);
    list->refreshView()->onPull();
    EXPECT_EQ(server->of("shownoticeandrole").size(), 1u);
    server->answer("shownoticeandrole", noticeList());
    list->refreshView()->onPull();
    EXPECT_EQ(server->of("shownoticeandrole").size(), 2u);
    server->answer("shownoticeandrole", noticeList());
    list->loadNoticeData();
    server->answer("shownoticeandrole", {{"status", "0"}, {"list", Json::array()}});
    EXPECT_EQ(list->noticeTableView()->numberOfRows(0), 2);
    list->loadNoticeData();
    server->answer("shownoticeandrole", {{"status", "3"}});
    list->loadNoticeData();
    server->answer("shownoticeandrole", {{"status", "3"}, {"desc", "无权限"}});
    list->loadNoticeData();
    server->answer("shownoticeandrole", nullptr, foundation::Status::error("down"));
    list->loadNoticeData();
    server->answer("shownoticeandrole", "garbage");
    EXPECT_EQ(alerts, (std::vector<std::string>{"当前服务器繁忙或网络异常,请稍后再试!", "无权限",
                                                "连接失败，请检查你的网络设置。",
                                                "当前服务器繁忙或网络异常,请稍后再试!"}));
    EXPECT_EQ(list->noticeTableView()->numberOfRows(0), 2);
    EXPECT_FALSE(list->isLoading());
}

TEST_F(NoticeScreens, TheDetailShowsTheNoticeAndOffersAllItsPictures) {
    observe();
    Json pictures = Json::array();
    for (int i = 0; i < 7; ++i)
        pictures.push_back({{"thumbnail", "http://127.0.0.1:1/s" + std::to_string(i) + ".png"},
                            {"original", "http://127.0.0.1:1/b" + std::to_string(i) + ".png"}});
    auto detail = show(std::make_shared<TDNoticeDetailViewController>(
        Json{{"ID", "N7"}, {"readStatus", "1"}}, "0", context()));
    ASSERT_EQ(server->of("shownoticemessage").size(), 1u);
    EXPECT_EQ(server->of("shownoticemessage")[0]->fields["id"], "N7");
    EXPECT_TRUE(server->of("insertreadrecode").empty());  // handed over as read
    server->answer("shownoticemessage", {{"status", "0"}, {"TITLE", "机房割接"},
                                         {"READ_COUNT", 3}, {"total", "25"},
                                         {"G_NAME", "信息技术部"}, {"P_NAME", "张三"},
                                         {"PUBLISH_TIME", "2026-12-12 18:00"},
                                         {"CONTENT", "今晚机房割接。"}, {"PIC_URL", pictures}});
    EXPECT_EQ(detail->titleLb()->text(), "机房割接");
    EXPECT_EQ(detail->readNumLb()->text(), "3 (25)");
    EXPECT_EQ(detail->issueDeptLb()->text(), "信息技术部");
    EXPECT_EQ(detail->issuePersonLb()->text(), "张三");
    EXPECT_EQ(detail->issueTimeLb()->text(), "2026-12-12 18:00");
    EXPECT_EQ(detail->noticeDetailLb()->text(), "今晚机房割接。");
    EXPECT_EQ(detail->titleLb()->frame().height(), 40);  // one line still gets 40
    EXPECT_EQ(detail->titleView()->frame().height(), 70);
    EXPECT_EQ(detail->bigImageArray().size(), 7u);
    // Seven pictures in the strip, the first five inside it (320 wide: gap 12.5).
    const double starts[] = {12.5, 70, 127.5, 185, 242.5};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(detail->attachmentView()->viewWithTag(10000 + i)->frame().x(), starts[i]);
    EXPECT_GE(detail->attachmentView()->viewWithTag(10005)->frame().x(),
              detail->attachmentView()->bounds().width());
    // The second picture opens the browser on its full-size picture, offering all seven.
    detail->showPhotoGraph(1);
    photos::VHPhotoBrowser* browser = nullptr;
    for (const auto& child : nav->childViewControllers())
        if (auto* b = dynamic_cast<photos::VHPhotoBrowser*>(child.get()))
            browser = b;
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->photos()->size(), 7u);
    EXPECT_EQ(browser->currentPhotoIndex(), 1u);
    EXPECT_EQ(browser->photos()->at(1)->url, "http://127.0.0.1:1/b1.png");
    browser->backAction();
    ui.advance(1);
    detail->backFirstPageAction();
    EXPECT_EQ(posted(kNewNoticeMessage), 1);
}

TEST_F(NoticeScreens, ANoticeWithoutPicturesShowsNoEmptyTile) {
    auto detail = show(std::make_shared<TDNoticeDetailViewController>(
        Json{{"ID", "N8"}, {"readStatus", "1"}}, "0", context()));
    server->answer("shownoticemessage", {{"status", "0"}, {"TITLE", "放假通知"}, {"CONTENT", "元旦放假一天。"}});
    EXPECT_EQ(detail->titleLb()->text(), "放假通知");
    EXPECT_TRUE(detail->attachmentView()->isHidden());
    EXPECT_TRUE(detail->attachmentView()->subviews().empty());
}

TEST_F(NoticeScreens, AFailedDetailLeavesThePageBlank) {
    auto detail = show(std::make_shared<TDNoticeDetailViewController>(
        Json{{"ID", "N7"}, {"readStatus", "0"}}, "0", context()));
    EXPECT_EQ(server->of("insertreadrecode").size(), 1u);
    server->answer("shownoticemessage", {{"status", "1"}, {"TITLE", "x"}});
    server->answer("shownoticemessage", {{"TITLE", "x"}});
    server->answer("shownoticemessage", nullptr, foundation::Status::error("down"));
    EXPECT_TRUE(detail->noticeDetailInfo().empty());
    EXPECT_TRUE(alerts.empty());
}

Json bulletinReply(const std::string& lastRead) {
    return {{"status", "0"},
            {"last_read_time", lastRead},
            {"affiche",
             Json::array({{{"AFFICHE_TITLE", "新规"}, {"AFFICHE_CONTENT", "积分新规。"},
                           {"PUBLISH_DATE", "2016-03-02 08:00:00"},
                           {"attachments", Json::array({{{"url", "http://127.0.0.1:1/M00/00/AB/a.doc"}},
                                                        {{"url", ""}},
                                                        {{"url", ".."}},
                                                        {{"url", "http://127.0.0.1:1/M00/00/AB/b.zip"}}})}},
                          {{"AFFICHE_TITLE", "欢迎"}, {"AFFICHE_CONTENT", "欢迎使用。"},
                           {"PUBLISH_DATE", "2016-03-01 09:00:00"}}})}};
}

TEST_F(NoticeScreens, BulletinsAreMarkedNewSavedAsReadAndCleared) {
    auto list = show(std::make_shared<TDBulletinListViewController>(context()));
    ASSERT_EQ(server->of("qryAllAffiche").size(), 1u);
    EXPECT_EQ(server->requests[0].fields, (Json{{"start", "1"}, {"rows", "10"}}));
    server->answer("qryAllAffiche", bulletinReply("2016-03-01 09:00:00"));
    ASSERT_EQ(list->bulletinTableView()->numberOfRows(0), 2);
    EXPECT_EQ(list->bulletinList()[0]["readStatus"], "0");
    EXPECT_EQ(list->bulletinList()[1]["readStatus"], "1");
    auto* cell = dynamic_cast<TDBulletinViewCell*>(list->bulletinTableView()->cellForRow({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->nameLabel()->text(), "新规");
    EXPECT_EQ(cell->timeLabel()->text(), "16/03/02 08:00");
    EXPECT_FALSE(cell->img()->isHidden());
    ASSERT_EQ(server->of("saveReadTime").size(), 1u);
    EXPECT_EQ(server->of("saveReadTime")[0]->fields,
              (Json{{"read_time", "2016-03-02 08:00:00"}, {"clean_time", ""}}));

    list->clearNotice();
    EXPECT_EQ(list->bulletinTableView()->numberOfRows(0), 0);
    ASSERT_EQ(server->of("saveReadTime").size(), 2u);
    EXPECT_EQ(server->of("saveReadTime")[1]->fields,
              (Json{{"read_time", ""}, {"clean_time", "2016-03-02 08:00:00"}}));
    list->clearNotice();  // an empty list sends nothing
    EXPECT_EQ(server->of("saveReadTime").size(), 2u);
}

// A title or a text of another type than a JSON string counts as absent: the
// row shows nothing for it, never the number or the data.
TEST_F(NoticeScreens, ListsShowOnlyTextsAsTitlesAndContents) {
    const std::vector<Json> odd = {15, Json::array({1, 7}), Json{{"a", 1}}, nullptr};
    for (const Json& value : odd) {
        SCOPED_TRACE(value.dump());
        auto list = show(std::make_shared<TDNoticeListViewController>(context()));
        server->answer("shownoticeandrole",
                       {{"status", "0"},
                        {"list", Json::array({{{"ID", "N1"}, {"TITLE", value}, {"READ_STATUS", "0"},
                                               {"PUBLISH_TIME", "2026-01-02 09:00:00"},
                                               {"NOTICE_CONTENT", value}}})}});
        ASSERT_EQ(list->noticeTableView()->numberOfRows(0), 1);
        auto* row = dynamic_cast<TDNoticeTableViewCell*>(list->noticeTableView()->cellForRow({0, 0}));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->noticeTitleLb()->text(), "");
        EXPECT_EQ(row->noticeDetailLb()->text(), "");
        EXPECT_EQ(row->noticeTimerLb()->text(), "2026-01-02 09:00:00");

        auto bulletins = show(std::make_shared<TDBulletinListViewController>(context()));
        server->answer("qryAllAffiche",
                       {{"status", "0"},
                        {"last_read_time", ""},
                        {"affiche", Json::array({{{"AFFICHE_TITLE", value}, {"AFFICHE_CONTENT", value},
                                                  {"PUBLISH_DATE", "2016-03-02 08:00:00"}}})}});
        ASSERT_EQ(bulletins->bulletinTableView()->numberOfRows(0), 1);
        auto* cell = dynamic_cast<TDBulletinViewCell*>(bulletins->bulletinTableView()->cellForRow({0, 0}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->nameLabel()->text(), "");
        EXPECT_EQ(cell->contentLabel()->text(), "");
        EXPECT_EQ(cell->timeLabel()->text(), "16/03/02 08:00");
    }
}

TEST_F(NoticeScreens, BulletinFailuresAlert) {
    auto list = show(std::make_shared<TDBulletinListViewController>(context()));
    server->answer("qryAllAffiche", {{"status", "1"}});
    list->loadBulletinListData();
    server->answer("qryAllAffiche", nullptr, foundation::Status::error("down"));
    list->loadBulletinListData();
    server->answer("qryAllAffiche", nullptr);
    list->loadBulletinListData();
    server->answer("qryAllAffiche", {{"status", "0"}, {"last_read_time", ""}});
    EXPECT_EQ(alerts, (std::vector<std::string>{"操作失败，请稍后再试！", "网络错误，请检查网络设置！",
                                                "当前服务器繁忙，请稍后再试！"}));
    EXPECT_EQ(list->bulletinTableView()->numberOfRows(0), 0);
    EXPECT_TRUE(server->of("saveReadTime").empty());
}

// Unusable addresses get no slot; a tap downloads once, a tap meanwhile does
// nothing, a failure dims the slot and a later tap tries again; the file
// there opens through the open-in port, and nothing but a regular file does.
TEST_F(NoticeScreens, TheStripDownloadsThenOpensOnlyRegularFiles) {
    auto list = show(std::make_shared<TDBulletinListViewController>(context()));
    server->answer("qryAllAffiche", bulletinReply(""));
    TDAttachmentsView* strip = list->attachmentsOfRow(0);
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->dataList().size(), 2u);
    EXPECT_FALSE(strip->slot(0)->isHidden());
    EXPECT_FALSE(strip->slot(1)->isHidden());
    EXPECT_TRUE(strip->slot(2)->isHidden());

    strip->attachmentDidClick(1);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].folder, folder.path().string());
    EXPECT_EQ(downloads[0].name, attachmentLocalName(strip->dataList()[0]).value());
    EXPECT_DOUBLE_EQ(strip->slot(0)->alpha(), 0.5);
    strip->attachmentDidClick(1);
    EXPECT_EQ(downloads.size(), 1u);
    downloads[0].done(false);
    EXPECT_DOUBLE_EQ(strip->slot(0)->alpha(), 0.2);
    strip->attachmentDidClick(1);
    ASSERT_EQ(downloads.size(), 2u);
    std::ofstream(folder.path() / downloads[1].name) << "doc";
    downloads[1].done(true);
    EXPECT_DOUBLE_EQ(strip->slot(0)->alpha(), 1.0);
    EXPECT_TRUE(opener->opened().empty());  // not opened by itself
    strip->attachmentDidClick(1);
    EXPECT_EQ(opener->opened(),
              (std::vector<std::string>{(folder.path() / downloads[1].name).string()}));

    // A folder or a link where the second one's file would be is not opened.
    const auto second = folder.path() / attachmentLocalName(strip->dataList()[1]).value();
    std::filesystem::create_symlink("/etc/passwd", second);
    strip->attachmentDidClick(2);
    std::filesystem::remove(second);
    std::filesystem::create_directory(second);
    strip->attachmentDidClick(2);
    EXPECT_EQ(opener->opened().size(), 1u);
    EXPECT_EQ(downloads.size(), 2u);
    for (int tag : {0, 3, 6})
        strip->attachmentDidClick(tag);
    EXPECT_EQ(downloads.size(), 2u);
}

// A picture attachment, once there, shows in the app's picture browser as
// every other picture does; a file that only claims to be one, and every
// other kind, goes to the open-in port.
TEST_F(NoticeScreens, APictureAttachmentOpensInThePictureBrowser) {
    auto list = show(std::make_shared<TDBulletinListViewController>(context()));
    server->answer("qryAllAffiche",
                   {{"status", "0"},
                    {"last_read_time", ""},
                    {"affiche", Json::array({{{"AFFICHE_TITLE", "值班表"}, {"AFFICHE_CONTENT", "见附件。"},
                                              {"PUBLISH_DATE", "2016-03-02 08:00:00"},
                                              {"attachments",
                                               Json::array({{{"url", "http://127.0.0.1:1/M00/00/AB/duty.PNG"}},
                                                            {{"url", "http://127.0.0.1:1/M00/00/AB/fake.jpg"}}})}}})}});
    TDAttachmentsView* strip = list->attachmentsOfRow(0);
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->dataList().size(), 2u);
    const auto png = media::pngRepresentation(media::Image(media::Bitmap(6, 4, 0xFF2C9CEFu)));
    ASSERT_TRUE(png.isOk());
    for (int tag : {1, 2}) {
        strip->attachmentDidClick(tag);
        ASSERT_EQ(downloads.size(), static_cast<std::size_t>(tag));
        std::ofstream(folder.path() / downloads.back().name, std::ios::binary)
            << (tag == 1 ? *png : std::string("not a picture"));
        downloads.back().done(true);
    }

    strip->attachmentDidClick(1);
    photos::VHPhotoBrowser* browser = nullptr;
    for (const auto& child : nav->childViewControllers())
        if (auto* b = dynamic_cast<photos::VHPhotoBrowser*>(child.get()))
            browser = b;
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->photos()->size(), 1u);
    EXPECT_EQ(browser->photos()->at(0)->image.width(), 6);
    EXPECT_TRUE(opener->opened().empty());
    EXPECT_TRUE(alerts.empty());
    browser->backAction();
    ui.advance(1);

    strip->attachmentDidClick(2);
    EXPECT_EQ(opener->opened(),
              (std::vector<std::string>{(folder.path() / downloads[1].name).string()}));
}

TEST_F(NoticeScreens, AStripShowsTheFirstFiveUsableAttachments) {
    TDAttachmentsView strip(context());
    Json list = Json::array();
    for (int i = 0; i < 7; ++i)
        list.push_back({{"url", "http://127.0.0.1:1/f" + std::to_string(i) + ".txt"}});
    strip.initWithAttachmentList(list, "12");
    EXPECT_EQ(strip.priKeyId(), "12");
    for (int i = 0; i < TDAttachmentsView::kSlots; ++i)
        EXPECT_FALSE(strip.slot(i)->isHidden()) << i;
    strip.attachmentDidClick(5);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].url, "http://127.0.0.1:1/f4.txt");
}

}  // namespace
}  // namespace notices
