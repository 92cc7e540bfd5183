// The older notice list with its markup rows and the second notice detail it
// hands its rows over to: what they ask, show and send, and snapshots of both
// (UPDATE_SNAPSHOTS=1 rewrites them).

#include <cmath>

#include <gtest/gtest.h>

#include "media/TDBigImageViewController.h"
#include "notices/NoticeCell.h"
#include "notices/NoticeViewController.h"
#include "notices/TDNoticeDetailVController.h"
#include "notices/TDNoticeListViewController.h"
#include "notices/testing/NoticeTest.h"
#include "platform/media/ImageResources.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Window.h"

namespace notices {
namespace {

using foundation::Json;

// The three announcements differ in their pictures: N1 has an empty list, N2 has two and N3 lacks
// the member altogether. Tests pick them by row, so N2 has to stay at row 1.
Json announcements() {
    return {{"status", "0"},
            {"announceList",
             Json::array({{{"ID", "N1"}, {"announce_date", "2026-01-02 09:00:00"},
                           {"announce_desc", "本周六凌晨系统升级，请 #提前保存# 工作。"},
                           {"announce_images", Json::array()}},
                          {{"ID", "N2"}, {"announce_date", "2026-01-03 10:00:00"},
                           {"announce_desc", "一月份专家值班安排见下图。"},
                           {"announce_images",
                            Json::array({{{"thumbnail", "http://127.0.0.1:1/s1.png"},
                                          {"original", "http://127.0.0.1:1/b1.png"}},
                                         {{"thumbnail", "http://127.0.0.1:1/s2.png"},
                                          {"original", "http://127.0.0.1:1/b2.png"}}})}},
                          {{"ID", "N3"}, {"announce_date", "2026-01-04 11:00:00"},
                           {"announce_desc", "食堂开放时间调整。"}}})}};
}

// READ_COUNT and total come out together in the count label as "12 (30)". Called without an
// argument, the reply has an empty picture list, which leaves the detail's picture strip without
// any room.
Json detailReply(Json pictures = Json::array()) {
    return {{"status", "0"}, {"TITLE", "机房割接通知"}, {"READ_COUNT", "12"}, {"total", "30"},
            {"G_NAME", "信息技术部"}, {"P_NAME", "系统管理员"},
            {"PUBLISH_TIME", "2026-12-12 18:00:00"}, {"CONTENT", "今晚二十二点起机房割接。"},
            {"PIC_URL", std::move(pictures)}};
}

// Gives each test real text measuring and the app's own images at scale 2, both of which the
// expected heights and snapshots depend on. The image resources are shared by the whole process,
// so the destructor puts back the folder and scale it found.
class OlderNotices : public testing::NoticeTest {
  protected:
    OlderNotices() : font_(render::PangoTextMeasurer::create().value()) {
        auto& resources = media::ImageResources::shared();
        // Folder and scale must be read before the reset below, which overwrites them.
        previousFolder_ = resources.folder();
        previousScale_ = resources.screenScale();
        resources.reset(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
    }
    ~OlderNotices() override {
        // The observer's callback uses this fixture, so it is removed first. The window and the
        // navigation controller go next, while the test's images are still in place.
        center.removeObserver(this);
        window.reset();
        nav.reset();
        media::ImageResources::shared().reset(previousFolder_, previousScale_);
    }
    ::testing::AssertionResult matches(const std::string& name) {
        // Compares the whole window, so show() must have run before; until then the window pointer
        // is null.
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }
    // Puts the screen at the root of a fresh navigation controller in a fresh window. A second
    // call in the same test replaces both, which the test with odd values uses on each pass of its
    // loop.
    template <typename Screen>
    std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen) {
        nav = std::make_shared<ui::NavigationController>(screen);
        window = ui.showWindow(nav);
        ui.advance(0);
        return screen;
    }
    // The read status decides whether the detail sends a read record: with "0" it does once the
    // notice has arrived, with "1" it does not. N7 is the ID that the record is later checked for.
    std::shared_ptr<TDNoticeDetailVController> detail(const char* readStatus, const char* type) {
        auto d = std::make_shared<TDNoticeDetailVController>(context());
        d->setNoticeInfo({{"ID", "N7"}, {"readStatus", readStatus}});
        d->setType(type);
        return d;
    }

    void observe() {
        // Registered under this fixture's address, the key by which the destructor removes it
        // again.
        center.addObserver(this, kNewNoticeMessage, [this](const foundation::Notification&) { ++posted_; });
    }
    int posted() const { return posted_; }

    ui::ScopedTextMeasurer font_;
    int posted_ = 0;
    std::filesystem::path previousFolder_;
    double previousScale_ = 1;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(OlderNotices, TheListShowsDatesAndMarkedTextAndHandsARowOver) {
    auto list = show(std::make_shared<NoticeViewController>(context()));
    EXPECT_EQ(list->title(), "通知公告");
    // One request right after showing proves that the list asks by itself when it loads, and only
    // once. The assertion also protects the access to requests[0] below.
    ASSERT_EQ(server->of("shownoticeandrole").size(), 1u);
    EXPECT_EQ(server->requests[0].fields, (Json{{"start_index", "0"}, {"end_index", "1"}}));
    server->answer("shownoticeandrole", announcements());
    ui.advance(0.5);
    ui::TableView& table = *list->noticeListtable();
    ASSERT_EQ(table.numberOfRows(0), 3);
    EXPECT_TRUE(matches("older_notice_list"));

    // Text only: the date, one markup label at (50, 0), the plain label empty.
    auto* first = dynamic_cast<NoticeCell*>(table.cellForRow({0, 0}));
    // The cast gives null both for a row without a cell and for a cell of another class, so the
    // test stops here instead of reading through a null pointer.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->dateLabel()->text(), "2026-01-02 09:00:00");
    ASSERT_NE(first->markupLabel(), nullptr);
    EXPECT_EQ(first->markupLabel()->frame().origin, (ui::Point{50, 0}));
    EXPECT_EQ(first->markupLabel()->attributedText()->string(), "本周六凌晨系统升级，请 #提前保存# 工作。");
    EXPECT_EQ(first->danTextLabel()->text(), "");
    // Just a lower bound, since the exact height follows from the measured text.
    EXPECT_GE(list->heightForRow(table, {0, 0}), 50);
    // Filling a reused cell again leaves one markup label.
    first->setCellData();
    // Counted by tag, because the text view may hold other subviews besides the markup label.
    int labels = 0;
    for (const auto& v : first->danTextView()->subviews())
        labels += v->tag() == NoticeCell::kMarkupLabelTag ? 1 : 0;
    EXPECT_EQ(labels, 1);
    // An announcement without the picture list counts as text only.
    EXPECT_FALSE(NoticeCell::hasPictures(announcements()["announceList"][2]));

    // With pictures: taller by 182 than its measured text, the pictures in its strip.
    auto* second = dynamic_cast<NoticeCell*>(table.cellForRow({0, 1}));
    ASSERT_NE(second, nullptr);
    EXPECT_DOUBLE_EQ(list->heightForRow(table, {0, 1}),
                     env.app().getTDNoticeMsgHeightForMessage(std::string("一月份专家值班安排见下图。")) + 182);
    // The number of pictures selects the layout: two or more use this view with its scrolling
    // strip, a single one uses DuoTextView, and none uses danTextView. The views for the other
    // cases must be hidden, or a reused row would show two texts.
    EXPECT_FALSE(second->DuoPictureTextView()->isHidden());
    EXPECT_TRUE(second->danTextView()->isHidden());
    EXPECT_EQ(second->imageScrollView()->subviews().size(), 2u);
    // Both kinds start their text at the same margin of the row.
    first->layoutIfNeeded();
    second->layoutIfNeeded();
    // The two labels sit in different parent views, so their frames cannot be compared directly.
    // Converting both to the row's content view gives them a common origin; this needs both rows
    // laid out first.
    const auto left = [](NoticeCell& row, ui::View& text) {
        return text.convertRect(text.bounds(), row.contentView()).x();
    };
    EXPECT_DOUBLE_EQ(left(*first, *first->markupLabel()), left(*second, *second->duoTextLabel()));

    // A row opens the second detail pushed, on the same notice.
    list->didSelectRow(table, {0, 1});
    ui.advance(1);
    auto* opened = dynamic_cast<TDNoticeDetailVController*>(nav->topViewController());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->type(), "1");
    EXPECT_EQ(opened->noticeInfo()["ID"], "N2");
    // Nothing in the test asks for the notice: the detail sends this request itself when it comes
    // on screen.
    ASSERT_EQ(server->of("shownoticemessage").size(), 1u);
    EXPECT_EQ(server->of("shownoticemessage")[0]->fields["id"], "N2");
    // On a pushed detail this goes back one step to the list. The layout test calls the same
    // method on a detail that is the root, where it posts a message.
    opened->backFirstPageAction();
    ui.advance(1);
    EXPECT_EQ(nav->topViewController(), list.get());

    // A failure changes nothing and says nothing.
    list->requestNewNotice();
    // Any status but "0" is refused before the list touches its rows, so the three from the first
    // reply remain.
    server->answer("shownoticeandrole", {{"status", "1"}});
    EXPECT_EQ(table.numberOfRows(0), 3);
    EXPECT_TRUE(alerts.empty());
}

// A notice with pictures, as the operator's newest often is: the row is as
// high as its date, its measured text and a band of pictures, and its parts
// fill it from top to bottom: the text in the text's band, the pictures,
// however many, in the band below it, none left over and none cut.
TEST_F(OlderNotices, ARowWithPicturesIsItsTextOverItsPictures) {
    auto list = show(std::make_shared<NoticeViewController>(context()));
    auto picture = [](int i) {
        return Json{{"thumbnail", "http://127.0.0.1:1/s" + std::to_string(i) + ".png"},
                    {"original", "http://127.0.0.1:1/b" + std::to_string(i) + ".png"}};
    };
    // N5 has one picture and N6 has three, so rows 0 and 1 cover the two picture layouts. N1 has
    // none; it is left out of the loop and only takes part in the row count and the snapshot.
    server->answer("shownoticeandrole",
                   {{"status", "0"},
                    {"announceList",
                     Json::array({{{"ID", "N5"}, {"announce_date", "2026-01-05 08:30:00"},
                                   {"announce_desc", "新版值班表已发布，请各位专家查看，并按新表安排各自的值班时间。"},
                                   {"announce_images", Json::array({picture(5)})}},
                                  {{"ID", "N6"}, {"announce_date", "2026-01-04 10:00:00"},
                                   {"announce_desc", "年会照片。"},
                                   {"announce_images", Json::array({picture(6), picture(7), picture(8)})}},
                                  {{"ID", "N1"}, {"announce_date", "2026-01-02 09:00:00"},
                                   {"announce_desc", "本周六凌晨系统升级。"},
                                   {"announce_images", Json::array()}}})}});
    ui.advance(0.5);
    ui::TableView& table = *list->noticeListtable();
    ASSERT_EQ(table.numberOfRows(0), 3);
    for (int r : {0, 1}) {
        // Adds the row number to a failure message, since the same checks run for both rows.
        SCOPED_TRACE(r);
        auto* row = dynamic_cast<NoticeCell*>(table.cellForRow({0, r}));
        ASSERT_NE(row, nullptr);
        row->layoutIfNeeded();
        // Uses the app's own measuring function, as the row height does. The texts must match
        // those in the reply above letter for letter, or the expected height belongs to another
        // text.
        const double measured = env.app().getTDNoticeMsgHeightForMessage(std::string(
            r == 0 ? "新版值班表已发布，请各位专家查看，并按新表安排各自的值班时间。" : "年会照片。"));
        const double height = list->heightForRow(table, {0, r});
        EXPECT_DOUBLE_EQ(height, measured + 182);
        // The area holds text and pictures. It starts where the date band ends and must reach
        // exactly to the row's bottom, so a gap or a cut shows up as a difference here.
        const ui::Rect area = row->noticeView()->frame();
        EXPECT_DOUBLE_EQ(area.y(), NoticeCell::kPictureDateHeight);
        EXPECT_DOUBLE_EQ(area.maxY(), height);  // the pictures end the row
        EXPECT_LE(row->dateLabel()->frame().maxY(), area.y());
        // The text from the top, as high as it was measured, its lines whole.
        const ui::Rect text = row->duoTextLabel()->frame();
        EXPECT_DOUBLE_EQ(text.y(), NoticeCell::kPictureMargin);
        // The measured value includes 10 that the label does not get. A measure of 60, for
        // example, means a label 50 high in a row 242 high.
        EXPECT_DOUBLE_EQ(text.height(), measured - 10);
        // Measures the text again at the width the label really received. Both sides are rounded
        // up, so a fraction does not fail the check: 40.3 needed against 40.2 given compares 41
        // with 41.
        const double needed = std::ceil(
            ui::TextMeasurer::current().size(*row->duoTextLabel()->attributedText(), text.width()).height);
        EXPECT_LE(needed, std::ceil(text.height()));
        // The pictures: squares in the band below the text, to the bottom.
        std::vector<ui::Rect> squares;
        if (r == 0) {
            EXPECT_FALSE(row->DuoTextView()->isHidden());
            squares.push_back(row->duoImageView()->frame());
        } else {
            EXPECT_FALSE(row->DuoPictureTextView()->isHidden());
            // With several pictures the strip itself must begin where the measured text height
            // ends and run down to the bottom of the area.
            ui::ScrollView& strip = *row->imageScrollView();
            EXPECT_DOUBLE_EQ(strip.frame().y(), measured);
            EXPECT_DOUBLE_EQ(strip.frame().maxY(), area.height());
            ASSERT_EQ(strip.subviews().size(), 3u);
            // The frames are relative to the strip, so they are converted to the view around it;
            // only then can they be compared with the text's frame and the area's height.
            for (const auto& v : strip.subviews())
                squares.push_back(strip.convertRect(v->frame(), row->DuoPictureTextView()));
        }
        // Each picture is a full square that starts no higher than the text's end. The margin left
        // below it equals the one above the text, so the content sits evenly in its area.
        for (const ui::Rect& square : squares) {
            EXPECT_DOUBLE_EQ(square.width(), NoticeCell::kPicture);
            EXPECT_DOUBLE_EQ(square.height(), NoticeCell::kPicture);
            EXPECT_GE(square.y(), text.maxY());
            EXPECT_DOUBLE_EQ(square.maxY() + NoticeCell::kPictureMargin, area.height());
        }
    }
    EXPECT_TRUE(matches("older_notice_list_one_picture"));
}

TEST_F(OlderNotices, TheNoticeListOpensTheOlderListFromItsBar) {
    auto list = std::make_shared<TDNoticeListViewController>(context());
    // The notice list creates the older list through this function, so it must be set before the
    // bar button is triggered. Building it here gives the older list the fixture's context and
    // thereby the fake server.
    list->makeOlderNoticeList = [this] { return std::make_shared<NoticeViewController>(context()); };
    show(list);
    const auto items = list->navigationItem().rightBarButtonItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->title(), "往期");
    items[0]->trigger();
    ui.advance(1);
    // The older list arrives inside its own navigation controller, presented over the first one,
    // and not as another page pushed onto it.
    auto* presented = dynamic_cast<ui::NavigationController*>(nav->presentedViewController());
    ASSERT_NE(presented, nullptr);
    auto* older = dynamic_cast<NoticeViewController*>(presented->topViewController());
    ASSERT_NE(older, nullptr);
    // Takes the branch with a navigation controller; the whole presented stack must be gone
    // afterwards, not just its top page.
    older->backFirstPageAction();
    ui.advance(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

// A notice read in the older list's detail is read in the notice list behind
// it at once, without pulling the list down.
TEST_F(OlderNotices, ANoticeReadFromTheOlderListShowsReadInTheNoticeList) {
    auto list = std::make_shared<TDNoticeListViewController>(context());
    list->makeOlderNoticeList = [this] { return std::make_shared<NoticeViewController>(context()); };
    show(list);
    // Both lists use the same request name, so the order of opening and answering decides which
    // screen gets which reply. This one must be answered before the older list is opened. The rows
    // differ in place too: "list" here, "announceList" there.
    server->answer("shownoticeandrole",
                   {{"status", "0"},
                    {"list", Json::array({{{"ID", "N2"}, {"TITLE", "值班安排"}, {"READ_STATUS", "0"}},
                                          {{"ID", "N9"}, {"TITLE", "别的通知"}, {"READ_STATUS", "0"}}})}});
    ASSERT_EQ(list->noticeArray().size(), 2u);
    list->navigationItem().rightBarButtonItems()[0]->trigger();
    ui.advance(1);
    auto* presented = dynamic_cast<ui::NavigationController*>(nav->presentedViewController());
    ASSERT_NE(presented, nullptr);
    auto* older = dynamic_cast<NoticeViewController*>(presented->topViewController());
    ASSERT_NE(older, nullptr);
    server->answer("shownoticeandrole", announcements());
    ui.advance(0.5);
    // Row 1 of the older list is N2, the ID that stands first in the notice list behind it.
    older->didSelectRow(*older->noticeListtable(), {0, 1});
    ui.advance(1);
    server->answer("shownoticemessage", detailReply());
    // No new list reply is given in between, so the change can come only from the detail's answer.
    // N9 must stay unread, which shows that the match is by ID and not for the whole list.
    EXPECT_EQ(list->noticeArray()[0]["READ_STATUS"], "1");
    EXPECT_EQ(list->noticeArray()[1]["READ_STATUS"], "0");
}

TEST_F(OlderNotices, TheDetailLaysItselfOutFromTheReply) {
    // Must come before the detail is closed, as messages posted earlier would not be counted.
    observe();
    auto d = show(detail("0", "0"));
    EXPECT_EQ(d->title(), "公告详情");
    ASSERT_EQ(server->of("shownoticemessage").size(), 1u);
    EXPECT_TRUE(server->of("insertreadrecode").empty());  // once the notice is here
    // Numbered from 0, so that the picture opened further down can be told by its number.
    Json pictures = Json::array();
    for (int i = 0; i < 3; ++i)
        pictures.push_back({{"thumbnail", "http://127.0.0.1:1/s" + std::to_string(i) + ".png"},
                            {"original", "http://127.0.0.1:1/b" + std::to_string(i) + ".png"}});
    server->answer("shownoticemessage", detailReply(pictures));
    ui.advance(0.5);
    EXPECT_EQ(d->countLabel()->text(), "12 (30)");
    EXPECT_EQ(d->timeLabel()->text(), "2026-12-12 18:00:00");
    // The read record follows the reply because this detail was opened as unread, and it carries
    // the ID handed over, not one from the reply.
    ASSERT_EQ(server->of("insertreadrecode").size(), 1u);
    EXPECT_EQ(server->of("insertreadrecode")[0]->fields["read_id"], "N7");
    EXPECT_TRUE(matches("notice_detail_second"));
    // Each of the department, the person and the read count has its mark
    // just before it, on its line.
    const std::pair<ui::ImageView*, ui::Label*> marks[] = {{d->departImage(), d->departLabel()},
                                                           {d->personImage(), d->personLabel()},
                                                           {d->countImage(), d->countLabel()}};
    for (const auto& [mark, label] : marks) {
        ASSERT_NE(mark, nullptr);
        EXPECT_FALSE(mark->image().isNull()) << label->text();
        EXPECT_FALSE(mark->isHidden());
        // A mark ends 2 before its label begins. The small tolerance allows for rounding in the
        // added widths.
        EXPECT_NEAR(mark->frame().maxX() + 2, label->frame().minX(), 1e-6) << label->text();
        EXPECT_NEAR(mark->frame().y(), label->frame().y(), 1e-6) << label->text();
    }

    // A short text gets H + 20; the strip lies under it.
    const double W = d->contentView()->bounds().width();
    // The expected height is measured with the width the text gets, W - 40, and a height limit too
    // large to matter.
    const double H = TDNoticeDetailVController::getSizeForView("今晚二十二点起机房割接。", {W - 40, 300000}, 14).height;
    EXPECT_DOUBLE_EQ(d->contectScrollView()->frame().height(), H + 20);
    EXPECT_DOUBLE_EQ(d->iconView()->frame().y(), d->contectScrollView()->frame().maxY());
    EXPECT_EQ(d->bigAry().size(), 3u);
    // Picture i has the tag 121212 + i and stands 55 further right than the one before, so the
    // three start at 10, 65 and 120.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d->iconView()->viewWithTag(121212 + i)->frame().x(), 10 + 55 * i);

    // The second picture full screen; back, the notice is asked for again.
    d->pushToBigImageView(121213);
    ui.advance(1);
    auto* big = dynamic_cast<photos::TDBigImageViewController*>(nav->presentedViewController());
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->imageUrl(), "http://127.0.0.1:1/b1.png");
    // Closing the picture brings the detail on screen again, and each appearance sends a new
    // request; hence two in total.
    big->dismissViewController(false);
    ui.advance(1);
    EXPECT_EQ(server->of("shownoticemessage").size(), 2u);
    server->answer("shownoticemessage", detailReply());
    // The first reply had three pictures, so this also shows that a later reply without any takes
    // the strip's room away again.
    EXPECT_EQ(d->iconView()->frame(), ui::Rect{});  // no pictures: no room below
    EXPECT_EQ(server->of("insertreadrecode").size(), 1u);  // sent once

    // Closing a presented one tells the app.
    d->backFirstPageAction();
    EXPECT_EQ(posted(), 1);
}

// Words of another type than a JSON string count as absent: the announcement
// and the detail show nothing for them, never the number or the data.
TEST_F(OlderNotices, OnlyTextsAreShownAsWords) {
    // A number, an array, an object and null stand for the values that are not text.
    const std::vector<Json> odd = {15, Json::array({1, 7}), Json{{"a", 1}}, nullptr};
    for (const Json& value : odd) {
        SCOPED_TRACE(value.dump());
        auto list = show(std::make_shared<NoticeViewController>(context()));
        // The date remains proper text, so a filled date beside an empty description shows that
        // only the odd member is dropped and not the whole announcement.
        server->answer("shownoticeandrole",
                       {{"status", "0"},
                        {"announceList", Json::array({{{"ID", "N1"}, {"announce_date", "2026-01-02 09:00:00"},
                                                       {"announce_desc", value}}})}});
        ui.advance(0.5);
        ASSERT_EQ(list->noticeListtable()->numberOfRows(0), 1);
        auto* row = dynamic_cast<NoticeCell*>(list->noticeListtable()->cellForRow({0, 0}));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->dateLabel()->text(), "2026-01-02 09:00:00");
        ASSERT_NE(row->markupLabel(), nullptr);
        EXPECT_EQ(row->markupLabel()->attributedText()->string(), "");

        // Showing the detail replaces the list's window; the list itself lives on through its own
        // pointer until the pass ends.
        auto d = show(detail("1", "1"));
        Json reply = detailReply();
        // Only the members shown as words are replaced. The counts keep their text, so the count
        // label must still read "12 (30)".
        for (const char* key : {"TITLE", "G_NAME", "P_NAME", "CONTENT"})
            reply[key] = value;
        server->answer("shownoticemessage", reply);
        EXPECT_EQ(d->titleLabel()->text(), "");
        EXPECT_EQ(d->departLabel()->text(), "");
        EXPECT_EQ(d->personLabel()->text(), "");
        EXPECT_EQ(d->contentLabel()->text(), "");
        EXPECT_EQ(d->countLabel()->text(), "12 (30)");
    }
}

TEST_F(OlderNotices, ALongInfoLineNarrowsOnlyTheDepartmentAndFailuresAlert) {
    auto d = show(detail("1", "1"));
    Json reply = detailReply();
    reply["G_NAME"] = "华北区域网络运营与维护保障中心第三分部";
    reply["P_NAME"] = "系统管理员";
    server->answer("shownoticemessage", reply);
    const double W = d->contentView()->bounds().width();
    // Person and read count are measured with ample width, which gives the full size they must
    // keep next to a long department name.
    const double F = TDNoticeDetailVController::getSizeForView("系统管理员", {1000, 20}, 14).width;
    const double I = TDNoticeDetailVController::getSizeForView("12 (30)", {1000, 20}, 14).width;
    EXPECT_DOUBLE_EQ(d->departLabel()->frame().width(), W - 80 - F - I);
    EXPECT_DOUBLE_EQ(d->personLabel()->frame().width(), F);
    EXPECT_TRUE(server->of("insertreadrecode").empty());  // handed over as read

    // Each appearance sends one request for the answer after it, so four calls give four failures:
    // no description, a description, a broken connection, and a description that is a number.
    d->viewWillAppear(false);
    server->answer("shownoticemessage", {{"status", "2"}});
    d->viewWillAppear(false);
    server->answer("shownoticemessage", {{"status", "2"}, {"desc", "公告已撤回"}});
    d->viewWillAppear(false);
    server->answer("shownoticemessage", nullptr, foundation::Status::error("down"));
    d->viewWillAppear(false);
    server->answer("shownoticemessage", {{"status", "2"}, {"desc", 15}});  // words only as a text
    // The order matters as well: the server's own words appear only in the second alert, and the
    // numeric description falls back to the general text of the first.
    EXPECT_EQ(alerts, (std::vector<std::string>{"当前服务器繁忙或网络异常,请稍后再试!", "公告已撤回",
                                                "连接失败，请检查你的网络设置。",
                                                "当前服务器繁忙或网络异常,请稍后再试!"}));
    EXPECT_EQ(d->titleLabel()->text(), "机房割接通知");  // kept
}

}  // namespace
}  // namespace notices
