// The notice list, a notice, the bulletins and the attachment strip drawn
// with the app's font and pictures and compared with the reference pictures
// in testdata/snapshots (UPDATE_SNAPSHOTS=1 rewrites them).

#include <cmath>

#include <gtest/gtest.h>

#include "notices/TDBulletinListViewController.h"
#include "notices/TDNoticeDetailViewController.h"
#include "notices/TDNoticeListViewController.h"
#include "notices/testing/NoticeTest.h"
#include "platform/media/ImageResources.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace notices {
namespace {

using foundation::Json;

// Shows one screen in a window with real text measuring and the app's pictures. The tests follow
// one order: show the screen, answer its request, advance the clock, then compare. Picture
// resources are shared by the whole process, so the fixture puts the old ones back.
class NoticeSnapshots : public testing::NoticeTest {
  protected:
    NoticeSnapshots() : font_(render::PangoTextMeasurer::create().value()) {
        auto& resources = media::ImageResources::shared();
        // Folder and scale must be read before reset, which replaces both; the destructor needs
        // them to restore the shared resources for later tests.
        previousFolder_ = resources.folder();
        previousScale_ = resources.screenScale();
        resources.reset(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
    }
    // The window and its controllers are let go first, while the app's pictures are still set.
    // This body also runs before the members are destroyed, so font_ outlives both.
    ~NoticeSnapshots() override {
        window.reset();
        nav.reset();
        media::ImageResources::shared().reset(previousFolder_, previousScale_);
    }

    ::testing::AssertionResult matches(const std::string& name) {
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }
    // Both pointers stay in the fixture: matches draws the window, and tests reach the top screen
    // through nav.
    void show(std::shared_ptr<ui::ViewController> screen) {
        nav = std::make_shared<ui::NavigationController>(std::move(screen));
        window = ui.showWindow(nav);
        ui.advance(0);
    }

    // Declared first so that it is destroyed last, after the window and the controllers that
    // measure text with it.
    ui::ScopedTextMeasurer font_;
    std::filesystem::path previousFolder_;
    double previousScale_ = 1;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(NoticeSnapshots, TheNoticeListWithReadAndUnreadNotices) {
    show(std::make_shared<TDNoticeListViewController>(context()));
    // The rows carry both values of READ_STATUS, so one picture covers both looks of a row.
    server->answer(
        "shownoticeandrole",
        {{"status", "0"},
         {"list", Json::array({{{"ID", "P1"}, {"TITLE", "机房割接通知"}, {"READ_STATUS", "0"},
                                {"PUBLISH_TIME", "2026-12-12 18:00:00"},
                                {"NOTICE_CONTENT", "今晚二十二点起机房割接，期间服务暂停。"}},
                               {{"ID", "N3"}, {"TITLE", "春节放假安排"}, {"READ_STATUS", "1"},
                                {"PUBLISH_TIME", "2026-01-04 11:00:00"},
                                {"NOTICE_CONTENT", "春节假期安排如下。"}},
                               {{"ID", "N2"}, {"TITLE", "专家值班表"}, {"READ_STATUS", "0"},
                                {"PUBLISH_TIME", "2026-01-03 10:00:00"},
                                {"NOTICE_CONTENT", "一月份专家值班安排。"}}})}});
    ui.advance(0.5);
    EXPECT_TRUE(matches("notice_list"));
}

TEST_F(NoticeSnapshots, ANoticeWithItsTextAndNoPictures) {
    show(std::make_shared<TDNoticeDetailViewController>(Json{{"ID", "P1"}, {"readStatus", "1"}},
                                                        "0", context()));
    // The empty PIC_URL gives the case without pictures, while the long title and content exercise
    // the text layout.
    server->answer("shownoticemessage",
                   {{"status", "0"}, {"TITLE", "机房割接通知：今晚二十二点起核心机房网络设备割接"},
                    {"READ_COUNT", "12"}, {"total", "40"}, {"G_NAME", "信息技术部"},
                    {"P_NAME", "系统管理员"}, {"PUBLISH_TIME", "2026-12-12 18:00:00"},
                    {"CONTENT", "各位同事：今晚二十二点至次日凌晨两点，核心机房进行网络设备割接，"
                                "期间专家问答与短流程服务暂停。请提前安排好工作，给您带来不便，敬请谅解。"},
                    {"PIC_URL", Json::array()}});
    ui.advance(0.5);
    EXPECT_TRUE(matches("notice_detail"));
    // The department, the person and the read count each follow their mark.
    auto* screen = dynamic_cast<TDNoticeDetailViewController*>(nav->topViewController());
    ASSERT_NE(screen, nullptr);
    // The picture comparison covers the whole window; this loop checks the geometry itself, so a
    // failure names the label that is out of place.
    for (ui::Label* label : {screen->issueDeptLb(), screen->issuePersonLb(), screen->readNumLb()}) {
        const ui::ImageView* mark = nullptr;
        // A label's mark is the sibling image view whose right edge lies 2 to the left of the
        // label: a mark ending at x = 30 belongs to a label starting at 32. The small tolerance
        // absorbs floating-point rounding in the sum. If several fit, the last one is taken.
        for (const auto& v : label->superview()->subviews())
            if (auto* image = dynamic_cast<ui::ImageView*>(v.get());
                image && std::abs(image->frame().maxX() + 2 - label->frame().minX()) < 1e-6)
                mark = image;
        // Has to be an ASSERT, since the next lines dereference mark.
        ASSERT_NE(mark, nullptr) << label->text();
        // A picture that failed to load could still leave a view with the right frame, so the
        // image is checked as well.
        EXPECT_FALSE(mark->image().isNull()) << label->text();
        EXPECT_DOUBLE_EQ(mark->frame().y(), label->frame().y()) << label->text();
    }
}

TEST_F(NoticeSnapshots, TheBulletinsWithANewOneAndItsAttachments) {
    show(std::make_shared<TDBulletinListViewController>(context()));
    // The first bulletin is later than last_read_time and counts as new. The second was published
    // at exactly 08:00:00, the same second, and counts as read. The attachment with an empty url
    // has no usable local name and gets no slot, so four of the five remain; the second bulletin
    // has none at all.
    server->answer(
        "qryAllAffiche",
        {{"status", "0"},
         {"last_read_time", "2026-01-04 08:00:00"},
         {"affiche",
          Json::array({{{"AFFICHE_TITLE", "年终总结"},
                        {"AFFICHE_CONTENT", "请各部门于月底前提交年终总结，模板见附件。"},
                        {"PUBLISH_DATE", "2026-12-12 09:30:00"},
                        {"attachments", Json::array({{{"url", "http://127.0.0.1:1/M00/00/AB/模板.docx"}},
                                                     {{"url", "http://127.0.0.1:1/M00/00/AB/数据.xlsx"}},
                                                     {{"url", "http://127.0.0.1:1/M00/00/AB/全部.zip"}},
                                                     {{"url", "http://127.0.0.1:1/M00/00/AB/制度.pdf"}},
                                                     {{"url", ""}}})}},
                       {{"AFFICHE_TITLE", "积分规则"},
                        {"AFFICHE_CONTENT", "社区积分规则更新。"},
                        {"PUBLISH_DATE", "2026-01-04 08:00:00"},
                        {"attachments", Json::array()}}})}});
    ui.advance(0.5);
    EXPECT_TRUE(matches("bulletin_list"));
}

// Five slots of seven attachments: one downloading (dimmed), one failed.
TEST_F(NoticeSnapshots, TheAttachmentStripWhileDownloading) {
    // The strip needs no screen of its own, so an empty controller hosts it.
    auto screen = std::make_shared<ui::ViewController>();
    show(screen);
    auto strip = std::make_shared<TDAttachmentsView>(context(), ui::Rect{10, 84, 300, 64});
    Json list = Json::array();
    // The seven names have different endings, and there are more of them than the strip has slots.
    for (const char* name : {"a.doc", "b.xls", "c.ppt", "d.txt", "e.png", "f.zip", "g.rar"})
        list.push_back({{"url", std::string("http://127.0.0.1:1/M00/00/AB/") + name}});
    strip->initWithAttachmentList(list, "12");
    strip->setBackgroundColor(ui::Color::rgb255(249, 250, 251));
    screen->view()->addSubview(strip);
    strip->attachmentDidClick(2);
    strip->attachmentDidClick(4);
    // Downloads are recorded in the order they start, so index 1 is the one begun by
    // attachmentDidClick(4), and false makes it fail. The one from attachmentDidClick(2) is never
    // finished and is still running when the picture is taken.
    downloads.at(1).done(false);
    ui.advance(0.5);
    EXPECT_TRUE(matches("attachment_strip"));
}

}  // namespace
}  // namespace notices
