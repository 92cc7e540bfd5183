// The business forms: the new form's checks, bound and request, its date;
// both show forms' rows from their detail replies, the buttons and the end
// bar by state, the ratings with the loaded ids, the further information;
// the rows; and the pictures of each.

#include "business/forms/TDAddBusinessViewController.h"
#include "business/forms/TDNPBusinessViewController.h"

#include "business/forms/TDBaseInfoCell.h"
#include "business/testing/BusinessTest.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "processes/status/TDShortProStatusViewController.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/ScreenWaitingView.h"
#include "ui/controls/testing/LongTexts.h"

namespace business {
namespace {

using foundation::Json;

// Builds a successful detail reply of the second service. `version` decides how many rows the form
// makes of it ("0" gives 10, "2" gives 24) and `state` goes into SJ_STATE2, the member the form
// takes its state from. The rating and project room tests read PROJECT_ID, SHEET_ID, CREATE_PHONE
// and PROJECT_CIRCLE_NAME back, so changing a value here changes what they must expect. SJ_ISREAL
// and a remark are left out, and the row test relies on that.
Json npDetail(const char* version, const char* state = "16") {
    return {{"STATUS", "0"},
            {"BUSINESS_CODE2", "SJ20261213090001"},
            {"CREATE_DEPT", "市场部"},
            {"CUSTOMER_NAME", "岭南科技"},
            {"BUSINESS_NAME", "园区专线"},
            {"SJ_BAOLIAO_INFO", "新建园区需要两条互联网专线，并覆盖园区WLAN。"},
            {"VIP_CODE", "VIP0001"},
            {"EXPECT_CONTRACT_VAL", "2027-01-31"},
            {"CUSTOMER_ADDRESS", "广州市天河区科韵路16号"},
            {"CUSTOMER_CONTACT", "陈经理"},
            {"CUSTOMER_PHONE", "02088886666"},
            {"SHEET_DATE2", "2026-12-13"},
            {"SJ_INFO_PERSON", "张伟"},
            {"SJ_INFO_TIME2", "2026-12-13"},
            {"SJ_INFO_PHONE", "13800000001"},
            {"YS_TYPE", "3"},
            {"YS_TYPE3", "19"},
            {"YS_TYPE2", "1"},
            {"SJ_EXPECT_PRICE", "待评估"},
            {"SJ_ISPANHUO", "1"},
            {"SJ_STATE", "2"},
            {"SJ_ISSTAFF", "0"},
            {"SJ_STATE2", state},
            {"PROJECT_ID", "BC1"},
            {"SHEET_ID", "SJ20261213090001"},
            {"CREATE_PHONE", "13800000001"},
            {"PROJECT_CIRCLE_NAME", "园区专线项目包"},
            {"VERSION_NO", version}};
}

// Rows are addressed by position, so a row inserted in secondServiceRows shifts each index below
// it here and in the form tests that read busDetailAry, such as row 14 for the operating unit.
TEST(SecondServiceRows, TheVersionChoosesTheRowsAndCodesShowTheirTexts) {
    EXPECT_EQ(secondServiceRows(npDetail("0")).size(), 10u);
    const LabelRows rows = secondServiceRows(npDetail("2"));
    // A fatal check, because the lines below index up to 23 and a shorter list would be read out
    // of its bounds.
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[0].infoContent, "SJ20261213090001");
    EXPECT_EQ(rows[15].infoContent, "综合类");
    EXPECT_EQ(rows[16].infoContent, "其他");     // item kind 19
    EXPECT_EQ(rows[17].infoContent, "IWIFI");
    EXPECT_EQ(rows[19].infoContent, "是");
    EXPECT_EQ(rows[20].infoContent, "无");      // no remark sent
    EXPECT_EQ(rows[21].infoContent, "售中");
    EXPECT_EQ(rows[23].infoContent, "否");      // SJ_ISREAL absent
    // The unit is the parent department and the department joined by "-=-", both taken from the
    // object nested under STAFFMANAGES and RETURNVALUE.
    EXPECT_EQ(operatingUnit({{"STAFFMANAGES", {{"RETURNVALUE", {{"PARENTDEPMENTNAME", "政企部"},
                                                                 {"DEPMENTNAME", "市场部"}}}}}}),
              "政企部-=-市场部");
    // STAFFMANAGES can also arrive as a plain text instead of an object. Both names then count as
    // empty and only the separator is left, without an error from reaching into a text.
    EXPECT_EQ(operatingUnit({{"STAFFMANAGES", "1"}}), "-=-");
}

// Covers how the first service turns codes into texts: a known code gives its text, a code outside
// its table gives an empty text, and a missing free text gives "无".
TEST(FirstServiceRows, CodesFlagsAndMissingValues) {
    const Json d = {{"BUSINESS_TITILE", "SJ1"}, {"PRO_BUSINESS_TYPES", "9"}, {"HOW_IMPORTANT", "1"},
                    {"IS_SUPPORT", "0"},        {"BUSINESS_TYPES", "5"},     {"BUSINESS_ACTION", "1"}};
    // The rows come in three groups, infoAry, typeAry and needAry. Here most members are absent
    // from the reply, so the same call shows both the translated codes and the fallbacks.
    const FirstServiceRows rows = firstServiceRows(&d);
    ASSERT_EQ(rows.infoAry.size(), 11u);
    EXPECT_EQ(rows.infoAry[0].infoContent, "SJ1");
    EXPECT_EQ(rows.infoAry[2].infoContent, "无");
    EXPECT_EQ(rows.infoAry[10].infoName, "更多非必填项");
    EXPECT_EQ(rows.typeAry[0].infoContent, "");  // 9 of eight types
    // Only the beginning is compared, since the text for importance 1 goes on after "重大".
    EXPECT_TRUE(rows.typeAry[1].infoContent.starts_with("重大"));
    EXPECT_EQ(rows.needAry[0].infoContent, "否");
    EXPECT_EQ(rows.needAry[1].infoContent, "其他");
    EXPECT_EQ(rows.needAry[2].infoContent, "售前");
    EXPECT_EQ(rows.needAry[4].infoContent, "无");

    // Mixes a valid code with two that have no text: industry 9 is "校园" in row 3, while IS_BID "2"
    // is neither yes nor no and leaves row 8 empty. With IS_BID "1" the same row reads "是" in the
    // further information test below.
    const Json other = {{"CUSTOMER_INDUSTRY_TYPES", "9"}, {"IS_BID", "2"}, {"COVERAGE_AREA", "0"}};
    const LabelRows more = otherBusinessRows(&other);
    ASSERT_EQ(more.size(), 14u);
    EXPECT_EQ(more[0].infoContent, "无");
    EXPECT_EQ(more[3].infoContent, "校园");
    EXPECT_EQ(more[8].infoContent, "");
    EXPECT_EQ(more[11].infoContent, "");
    // A null detail is allowed and still yields the rows: the free text falls back to "无" and the
    // coded rows stay empty, just as with a reply that lacks the members.
    const LabelRows none = otherBusinessRows(nullptr);
    EXPECT_EQ(none[0].infoContent, "无");
    EXPECT_EQ(none[3].infoContent, "");
    EXPECT_EQ(none[8].infoContent, "");
}

// The table pins both halves of FormButtons. States 0, 1, 15, 16, 17 and 18 show the service desk
// alone, while 2, 3, 4 and an empty state show the project package. Only 17 and 3 bring an end
// bar, each with its own tag, and the tag decides which request a rating sends.
TEST(FormStates, ButtonsAndEndBarByState) {
    struct Case {
        const char* state;
        bool deskOnly;
        int endTag;
    } cases[] = {{"0", true, 0},   {"1", true, 0},           {"15", true, 0}, {"16", true, 0},
                 {"18", true, 0},  {"17", true, kEndBusinessTag}, {"3", false, kEndItemTag},
                 {"2", false, 0},  {"4", false, 0},          {"", false, 0}};
    // The state is streamed into both checks so that a failure names the row of the table it came
    // from.
    for (const Case& c : cases) {
        EXPECT_EQ(formButtonsOfState(c.state).serviceDeskOnly, c.deskOnly) << c.state;
        EXPECT_EQ(formButtonsOfState(c.state).endTag, c.endTag) << c.state;
    }
    // Notices count their states differently from details: 7 stands for 3 and 8 for 4, while 17
    // keeps its number. An empty or unlisted notice state such as "9" falls back to 2, which shows
    // the project package without an end bar.
    for (auto [notice, state] : {std::pair{"17", "17"}, {"7", "3"}, {"8", "4"}, {"", "2"}, {"9", "2"}})
        EXPECT_EQ(stateOfNotice(notice), state);
}

// Runs the forms against a fake server that records each call and answers only when a test tells
// it to, so a test can look at the form between request and reply. Chats, project rooms, list
// reports and the found tab are recorded in the members at the end instead of being opened.
class FormTest : public testing::BusinessTest {
  protected:
    // The three required rows filled and submitted; the submit times out.
    void submitUnanswered(TDNPBusinessViewController& form) {
        // Customer name, opportunity name and description must all be filled, or submit() stops at
        // its checks and there is no request left to answer.
        form.setRowText(0, "岭南科技");
        form.setRowText(1, "园区专线");
        form.setRowText(2, "两条专线");
        form.submit();
        // The error status stands for an answer that never came. That differs from a reply with a
        // STATUS other than "0", which is an answer and ends the request id.
        fake->answer("newBusiness", Json(), foundation::Status::error("timed out"));
    }
    // The service desk's latest business notice as the engine keeps it.
    void storeDeskNotice(const std::string& text, const std::string& state) {
        // Each argument is a string, so a swapped pair still compiles. The ones that matter here
        // are the second, the service desk's group, the fourth, the notice text, and the eleventh,
        // the notice state. The group must equal the queGroupId that show() sets, otherwise the
        // form finds no notice.
        store->saveTDExpand100xMessageAndMode(std::string("room"), std::string("dorva_7_13800000001_1"),
                                              std::string(""), text, std::string("2026-12-13 09:00:00"),
                                              std::string("1006"), std::string("NB1"), std::string("1"),
                                              std::string(""), std::string(""), state, std::string(""),
                                              std::string(""), std::string(""), std::string(""), std::string(""),
                                              std::string(""), std::string(""), std::string(""), std::string(""),
                                              std::string(""));
    }
    // Wires the form to the fixture's own store, server and notification center. The lambdas
    // capture the fixture, so a form built from this context must not call them after the test has
    // ended.
    BusinessFormContext context() {
        BusinessFormContext c;
        c.app = &app();
        c.store = [this] { return store; };
        c.server = fake;
        c.center = &center;
        // Keeps a copy of the opening for the test to check and hands back an empty screen, so no
        // real chat is built.
        c.makeChat = [this](const IMChatOpening& opening) {
            chats.push_back(opening);
            return std::make_shared<ui::ViewController>();
        };
        c.makeProjectRoom = [this](const ProjectRoomOpening& room) {
            rooms.push_back(room);
            return std::make_shared<ui::ViewController>();
        };
        c.selectFoundTab = [this] { ++foundShown; };
        return c;
    }
    // Shows an existing opportunity the way the list does: the public fields are set first, then
    // the form is pushed. The order matters, because the form reads its ids and state as soon as
    // it is loaded and appears. `state` is only what the list knew, and a loaded detail replaces
    // it.
    void show(std::shared_ptr<BusinessFormScreen> form, const char* state) {
        form->businessId = "NB1";
        form->queGroupId = "dorva_7_13800000001_1";
        form->itemGroupId = "dorva_5_bc1_1a";
        form->businessState = state;
        form->businessTitle = "SJ20261213090001";
        form->projectType = form->businessId == "HB1" ? "1" : "0";
        form->isReloadTableView = [this](bool changed) { reported.push_back(changed); };
        screen = form;
        // An empty root lies under the form, so popping has a screen to return to and a form can
        // be left or covered as in the app.
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        navstyle::setNavigationBGImage(*nav->navigationBar());
        window = ui.showWindow(nav);
        nav->pushViewController(form, false);
        ui.advance(0.5);
    }
    // The new form is presented in a navigation controller of its own instead of being pushed, so
    // leaving it means dismissing `nav` from its presenter. A second call in the same test
    // replaces `nav` and `window` with fresh ones.
    std::shared_ptr<TDNPBusinessViewController> newForm() {
        auto form = std::make_shared<TDNPBusinessViewController>(context(), kSecondServiceNew);
        nav = std::make_shared<ui::NavigationController>(form);
        navstyle::setNavigationBGImage(*nav->navigationBar());
        auto root = std::make_shared<ui::ViewController>();
        window = ui.showWindow(root);
        root->presentViewController(nav, false);
        ui.advance(0.5);
        return form;
    }
    // Gives the right-hand items in bar order. An item whose custom view is missing or is no badge
    // button reads "space", so {"space", "服务台"} means one button beside a spacer and two real
    // titles mean that both rooms are offered.
    std::vector<std::string> rightTitles() {
        std::vector<std::string> out;
        for (const auto& item : screen->navigationItem().rightBarButtonItems()) {
            auto* badge = dynamic_cast<processes::TDShortProDetailRightView*>(item->customView().get());
            out.push_back(badge ? badge->titleLabel()->text() : std::string("space"));
        }
        return out;
    }

    // Text is measured with real fonts, which the pictures and the title's width check need. It is
    // declared before the screens because members are destroyed in reverse order, so the measurer
    // outlives the screen, the navigation controller and the window.
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::shared_ptr<BusinessFormScreen> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::vector<IMChatOpening> chats;
    std::vector<ProjectRoomOpening> rooms;
    std::vector<bool> reported;
    int foundShown = 0;
};

// Each submit() reports only the first failing check, so filling one row moves the alert on to the
// next: customer name, opportunity name, description, then the description's length.
TEST_F(FormTest, TheNewFormChecksItsRequiredFieldsInOrderAndBoundsTheDescription) {
    auto form = newForm();
    EXPECT_EQ(form->title(), "提商机");
    form->submit();
    EXPECT_EQ(prompts->alerts().back().message, "客户名称不能为空");
    form->setRowText(0, "岭南科技");
    form->submit();
    EXPECT_EQ(prompts->alerts().back().message, "商机名称不能为空");
    form->setRowText(1, "园区专线");
    form->submit();
    EXPECT_EQ(prompts->alerts().back().message, "商机描述不能为空");
    // 1,001 characters, one more than the form allows. The repeated character takes three bytes in
    // UTF-8, so the text's size in bytes is 3,003.
    std::string long1001;
    for (int i = 0; i < 1001; ++i)
        long1001 += "商";
    form->setRowText(2, long1001);
    form->submit();
    EXPECT_EQ(prompts->alerts().back().message, "商机描述不能超过1000字");
    // None of the four refused submissions reached the server.
    EXPECT_TRUE(fake->calls.empty());
    form->setRowText(2, "  ");  // spaces pass
    form->submit();
    ASSERT_EQ(fake->fieldsOf("newBusiness").size(), 1u);
    Json sent = fake->fieldsOf("newBusiness")[0];
    // The request id is generated, so it can only be checked for being there. It is erased
    // afterwards so that the remaining members can be compared exactly, including the optional
    // ones, which are sent as empty texts instead of being left out.
    EXPECT_FALSE(foundation::jsonMemberTextOr(sent, "request_id", "").empty());
    sent.erase("request_id");
    EXPECT_EQ(sent,
              (Json{{"customer_name", "岭南科技"}, {"business_name", "园区专线"}, {"business_desc", "  "},
                    {"vip_card_number", ""}, {"expect_contract_validity", ""}, {"customer_address", ""},
                    {"customer_contact", ""}, {"customer_phone", ""}}));
}

// ‹ on the new form: an empty one closes at once; a written one asks, and
// "取消" keeps the text.
TEST_F(FormTest, LeavingAWrittenNewFormAsksFirst) {
    auto form = newForm();
    // The presenter is kept because its presentedViewController tells whether the form is still
    // open: null once it has been dismissed.
    auto* root = nav->presentingViewController();
    ASSERT_NE(root, nullptr);
    form->popNewForm();
    ui.advance(1);
    EXPECT_TRUE(prompts->alerts().empty());
    EXPECT_EQ(root->presentedViewController(), nullptr);

    form = newForm();
    root = nav->presentingViewController();
    // An optional row is enough to count as written. The question depends on any text being lost,
    // not on the required rows.
    form->setRowText(5, "广州市天河区");
    form->popNewForm();
    ui.advance(1);
    ASSERT_EQ(prompts->alerts().back().message, "退出后已填写的内容将不会保存，确定退出吗？");
    // Button 0 is "取消" and keeps the form presented. Button 1, tapped further down, confirms and
    // dismisses it.
    prompts->tap(0);
    ui.advance(1);
    EXPECT_NE(root->presentedViewController(), nullptr);
    form->popNewForm();
    prompts->tap(1);
    ui.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(fake->calls.empty());
}

TEST_F(FormTest, TheFieldBeingEditedStaysAboveTheKeyboard) {
    auto form = newForm();
    auto* table = form->listTableView();
    const double top = table->frame().origin.y;
    // The last row lies where the keyboard comes up.
    const int last = static_cast<int>(form->addBusAry().size()) - 1;
    // Scrolls the last row into view first, so that it has a cell whose text field can take the
    // focus.
    table->scrollToRow({0, last}, ui::TableViewScrollPosition::Bottom, false);
    ui.advance(0.1);
    auto* cell = dynamic_cast<TDBaseInfoCell*>(table->cellForRow({0, last}));
    ASSERT_NE(cell, nullptr);
    cell->contentText()->becomeFirstResponder();
    ui.advance(0.5);
    ASSERT_TRUE(ui::Keyboard::shared().isVisible());
    EXPECT_LT(table->frame().origin.y, top);
    // Puts the row into the coordinates of the form's view: the table's own top, plus the row's
    // place in the content, minus how far the content is scrolled. With a table at -150, a row at
    // 600 and an offset of 200, the row's top is at 250.
    const ui::Rect row = table->rectForRow({0, last});
    const double rowTop = table->frame().origin.y + row.origin.y - table->contentOffset().y;
    // The keyboard's frame is given in window coordinates, so its top is converted into the form's
    // view before the two are compared.
    const double keyboardTop =
        form->view()->convertPointFrom({0, ui::Keyboard::shared().frame().origin.y}, nullptr).y;
    // The row must start at least 60 points above the keyboard, with half a point allowed for
    // rounding. With the keyboard's top at 400, a row top of 340.5 still passes and 341 does not.
    EXPECT_LE(rowTop, keyboardTop - 60 + 0.5);
    form->view()->endEditing(true);
    ui.advance(0.5);
    // The table must return to exactly 0 when editing ends. A shift left over here would add up
    // with each field that is edited.
    EXPECT_EQ(table->frame().origin.y, 0);
}

// Shows both kinds of answer. A STATUS other than "0" alerts the server's DESC and leaves the form
// filled in, and "0" gives the hint, sets the isCanPushToBusinessList default and calls
// selectFoundTab once.
TEST_F(FormTest, ARaisedOpportunityClosesTheFormAndShowsTheFoundTab) {
    auto form = newForm();
    for (int row : {0, 1, 2})
        form->setRowText(row, "x");
    form->submit();
    fake->answer("newBusiness", {{"STATUS", "1"}, {"DESC", "暂无商机管理员"}});
    EXPECT_EQ(prompts->alerts().back().message, "暂无商机管理员");
    EXPECT_EQ(form->addBusAry()[0].infoContent, "x");  // kept
    form->submit();
    fake->answer("newBusiness", {{"STATUS", "0"}, {"BUSINESS_ID", "NB9"}});
    ui.advance(1);
    EXPECT_EQ(prompts->hints().back(), "提交成功");
    EXPECT_EQ(app().userDefaults().string("isCanPushToBusinessList"), "1");
    EXPECT_EQ(foundShown, 1);
}

// A submission whose answer never came may have arrived: the alert says so
// and where to look, and every retry sends what it sent with its request id,
// so the server takes it once (a change made meanwhile could not reach an
// opportunity the server already made). An answer ends the id: the next
// submission is new and sends the form as it stands.
TEST_F(FormTest, ASubmissionWithoutAnAnswerIsRetriedWithItsRequestId) {
    auto form = newForm();
    submitUnanswered(*form);
    EXPECT_EQ(prompts->alerts().back().message,
              "未收到服务器的答复，商机可能已经提交成功，请先到“发现”中的“我的商机”查看；再次提交不会重复创建。");
    form->setRowText(2, "两条专线，一主一备");  // corrected before the retry
    form->submit();
    // A second timeout: the id has to survive any number of unanswered tries, not just the first.
    fake->answer("newBusiness", Json(), foundation::Status::error("timed out"));
    form->submit();
    // A refusal is still an answer, so it ends the id although no opportunity was made.
    fake->answer("newBusiness", {{"STATUS", "1"}, {"DESC", "暂无商机管理员"}});
    form->submit();
    const auto sent = fake->fieldsOf("newBusiness");
    ASSERT_EQ(sent.size(), 4u);
    const std::string first = foundation::jsonMemberTextOr(sent[0], "request_id", "");
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(foundation::jsonMemberTextOr(sent[1], "request_id", ""), first);
    EXPECT_EQ(foundation::jsonMemberTextOr(sent[2], "request_id", ""), first);
    // The server answered the third: the fourth is a submission of its own.
    const std::string fourth = foundation::jsonMemberTextOr(sent[3], "request_id", "");
    EXPECT_FALSE(fourth.empty());
    EXPECT_NE(fourth, first);
    // The first three requests carry the description as first sent, although it was corrected
    // before the second. Only the fourth, with its new id, carries the correction.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(foundation::jsonMemberTextOr(sent[static_cast<std::size_t>(i)], "business_desc", ""), "两条专线") << i;
    EXPECT_EQ(foundation::jsonMemberTextOr(sent[3], "business_desc", ""), "两条专线，一主一备");
    // The form does not look the opportunity up in the list by itself. It leaves that to the user,
    // as the alert says.
    EXPECT_TRUE(fake->fieldsOf("hdbusinesslist").empty());
}

// A retry the server answers made the opportunity as it was first sent: the
// user who changed the form meanwhile is told that the changes were not sent
// and where to look; without changes only the success shows.
TEST_F(FormTest, ARetryAfterChangesSaysTheChangesWereNotSent) {
    // Both runs go through the same unanswered submission and differ only in the edit before the
    // retry, so the extra alert can come from nothing else.
    for (const bool changed : {true, false}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        auto form = newForm();
        submitUnanswered(*form);
        if (changed)
            form->setRowText(2, "两条专线，一主一备");
        // Counted after the unanswered submission, because that one raises an alert of its own.
        // From here on one more alert is expected with changes and none without.
        const auto alertsBefore = prompts->alerts().size();
        form->submit();
        fake->answer("newBusiness", {{"STATUS", "0"}, {"BUSINESS_ID", "NB5"}});
        ui.advance(1);
        EXPECT_EQ(prompts->hints().back(), "提交成功");
        ASSERT_EQ(prompts->alerts().size(), alertsBefore + (changed ? 1 : 0));
        if (changed)
            EXPECT_EQ(prompts->alerts().back().message,
                      "商机已按首次提交的内容提交，未收到答复后所做的修改没有提交，请到“发现”中的“我的商机”查看。");
    }
}

TEST_F(FormTest, TheChosenDateIsWrittenInTheCalendarYear) {
    auto form = newForm();
    // Row 4 is the contract date. Selecting it brings up the date picker, which rests at 100 when
    // open and below 400 once a date has been chosen, hence the waits for the animation.
    form->didSelectRow(*form->listTableView(), {0, 4});
    ui.advance(0.6);
    EXPECT_EQ(form->dateView()->frame().y(), 100);
    // The last day of a year tells a calendar year from a week-based one. 31 December 2026 is a
    // Thursday, and where the week containing 1 January counts as the first, it already belongs to
    // 2027, so a week-year pattern would write 2027-12-31.
    const auto date = foundation::DateFormatter("yyyy-MM-dd HH:mm").parse("2026-12-31 12:00");
    ASSERT_TRUE(date);
    form->chooseDate(*date);
    ui.advance(0.6);
    EXPECT_EQ(form->addBusAry()[4].infoContent, "2026-12-31");
    EXPECT_GT(form->dateView()->frame().y(), 400);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_np_new"));
}

// Two requests run one after the other: the sheet is loaded first, and its reply triggers the
// request for the operating unit, which fills in row 14 afterwards. The list's state 15 gives way
// to the 16 of the detail.
TEST_F(FormTest, TheShowFormLoadsTheSheetAndTheUnit) {
    auto form = std::make_shared<TDNPBusinessViewController>(context(), kSecondServiceShow);
    show(form, "15");
    EXPECT_EQ(fake->fieldsOf("qryNBBusinessDetail"), std::vector<Json>{(Json{{"project_no", "NB1"}})});
    EXPECT_EQ(rightTitles(), (std::vector<std::string>{"space", "服务台"}));
    fake->answer("qryNBBusinessDetail", npDetail("2"));
    EXPECT_EQ(form->busDetailAry().size(), 24u);
    EXPECT_EQ(fake->fieldsOf("getManageUtil"), std::vector<Json>{(Json{{"opr_type", "1"}})});
    fake->answer("getManageUtil", {{"STATUS", "0"},
                                   {"STAFFMANAGES", {{"RETURNVALUE", {{"PARENTDEPMENTNAME", "广州分公司"},
                                                                      {"DEPMENTNAME", "政企客户部"}}}}}});
    EXPECT_EQ(form->busDetailAry()[14].infoContent, "广州分公司-=-政企客户部");
    EXPECT_EQ(form->businessState, "16");
    ui.advance(0.3);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_np_show"));

    // The service desk opens as the business chat.
    form->pushToIMInfoVC();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].imViewType, IMChatOpening::kBusiness);
    EXPECT_EQ(chats[0].imJID, "dorva_7_13800000001_1");
    EXPECT_EQ(chats[0].businessId, "NB1");
    EXPECT_EQ(chats[0].businessType, "0");
    EXPECT_EQ(chats[0].queState, "16");
}

// With long names, a long title and a description of 1,000 characters the
// show form still looks finished: nothing cut, covered or overflowing.
TEST_F(FormTest, TheShowFormWithLongTexts) {
    auto form = std::make_shared<TDNPBusinessViewController>(context(), kSecondServiceShow);
    show(form, "15");
    Json detail = npDetail("2");
    detail["CUSTOMER_NAME"] = controls::testing::longName() + "科技有限公司";
    detail["BUSINESS_NAME"] = controls::testing::longTitle();
    detail["SJ_BAOLIAO_INFO"] = controls::testing::longText();
    detail["CUSTOMER_ADDRESS"] = "广州市天河区科韵路16号" + controls::testing::longTitle();
    detail["CUSTOMER_CONTACT"] = controls::testing::longName();
    detail["SJ_INFO_PERSON"] = controls::testing::longName();
    fake->answer("qryNBBusinessDetail", detail);
    // A successful reply without STAFFMANAGES, so the picture also shows the form without a unit.
    fake->answer("getManageUtil", {{"STATUS", "0"}});
    ui.advance(0.3);
    EXPECT_TRUE(
        render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_np_show_long"));
}

// Follows state 17 to its end: rate, finish, load again, lose the end bar, and tell the list on
// leaving.
TEST_F(FormTest, AStateOfSeventeenRatesAndFinishesAndTheListHearsOfIt) {
    auto form = std::make_shared<TDNPBusinessViewController>(context(), kSecondServiceShow);
    show(form, "15");
    fake->answer("qryNBBusinessDetail", npDetail("0", "17"));
    EXPECT_EQ(form->busDetailAry().size(), 10u);
    EXPECT_FALSE(form->bottomView()->isHidden());
    EXPECT_EQ(form->endBtn()->tag(), kEndBusinessTag);
    form->endBusiness();
    ASSERT_TRUE(form->currentSheet());
    // The sheet's buttons 0 to 4 are the ratings from 5 down to 1 and button 5 cancels, so the
    // level is 5 minus the index: button 0 sends com_level 5, and button 2 in the next test sends
    // 3.
    form->currentSheet()->clickButton(5);  // 取消
    ui.advance(0.5);
    EXPECT_TRUE(fake->fieldsOf("applyFinishOrFinsh").empty());
    form->endBusiness();
    form->currentSheet()->clickButton(0);
    ui.advance(0.5);
    ASSERT_EQ(fake->fieldsOf("applyFinishOrFinsh"),
              std::vector<Json>{(Json{{"oper_type", "18"}, {"com_level", "5"}, {"business_id", "NB1"},
                                      {"sj_type", "0"}})});
    fake->answer("applyFinishOrFinsh", {{"STATUS", "0"}});
    EXPECT_EQ(prompts->hints().back(), "评价成功");
    // The successful rating marks the form as changed, and popToPushView() hands that flag to the
    // list. The form also loads its detail again instead of assuming the new state, so the end bar
    // goes only when the reply says 18.
    EXPECT_TRUE(form->isReload());
    EXPECT_EQ(fake->fieldsOf("qryNBBusinessDetail").size(), 2u);  // loaded again
    fake->answer("qryNBBusinessDetail", npDetail("0", "18"));
    EXPECT_TRUE(form->bottomView()->isHidden());
    form->popToPushView();
    EXPECT_EQ(reported, std::vector<bool>{true});
}

// Closing an item needs the circle's and the question's ids, which only the detail holds. State 3
// therefore shows no end bar until the detail is there, and endBusiness() opens no sheet before
// that.
TEST_F(FormTest, TheItemsRatingIsOfferedOnlyWithALoadedDetailAndCarriesItsIds) {
    auto form = std::make_shared<TDNPBusinessViewController>(context(), kSecondServiceShow);
    show(form, "3");
    // Not loaded yet: no end bar, so no request without ids.
    EXPECT_TRUE(form->bottomView()->isHidden());
    form->endBusiness();
    EXPECT_FALSE(form->currentSheet());
    fake->answer("qryNBBusinessDetail", npDetail("2", "3"));
    EXPECT_FALSE(form->bottomView()->isHidden());
    EXPECT_EQ(rightTitles(), (std::vector<std::string>{"space", "项目包"}));
    form->endBusiness();
    form->currentSheet()->clickButton(2);
    ui.advance(0.5);
    ASSERT_EQ(fake->fieldsOf("applyClosureAndClosure"),
              std::vector<Json>{(Json{{"oper_type", "4"}, {"com_level", "3"}, {"business_id", "NB1"},
                                      {"pro_circle_id", "BC1"}, {"question_id", "SJ20261213090001"}})});
    // This refusal carries its text under the lower-case "desc", while the new form's refusal uses
    // "DESC", and the alert has to find either. A refused rating must not mark the form as
    // changed.
    fake->answer("applyClosureAndClosure", {{"STATUS", "3"}, {"desc", "项目尚未结项"}});
    EXPECT_EQ(prompts->alerts().back().message, "项目尚未结项");
    EXPECT_FALSE(form->isReload());
    // The project package opens the project room with the detail's ids.
    form->pushToICTIMInfoVC();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].imJID, "dorva_5_bc1_1a");
    EXPECT_EQ(rooms[0].imCircleId, "BC1");
    EXPECT_EQ(rooms[0].businessNo, "SJ20261213090001");
    EXPECT_EQ(rooms[0].imBusinessId, "NB1");
    EXPECT_EQ(rooms[0].businessType, "0");
    EXPECT_EQ(rooms[0].imCProjectState, "3");
    EXPECT_EQ(rooms[0].imCQueId, "");
    EXPECT_EQ(rooms[0].imCreatPhone, "13800000001");
    EXPECT_EQ(rooms[0].otherName, "园区专线项目包");
    EXPECT_FALSE(rooms[0].isPrentTo);
    // The room rated the item: the form hears it and loads the rated state.
    ASSERT_TRUE(rooms[0].isReloadTableView);
    const auto loads = fake->fieldsOf("qryNBBusinessDetail").size();
    rooms[0].isReloadTableView(true);
    EXPECT_TRUE(form->isReload());
    EXPECT_EQ(fake->fieldsOf("qryNBBusinessDetail").size(), loads + 1);
    fake->answer("qryNBBusinessDetail", npDetail("2", "4"));
    EXPECT_TRUE(form->bottomView()->isHidden());
}

// The unread message is stored before the form is shown, so both buttons are expected from the
// first appearance, with the state of the list alone and no detail loaded.
TEST_F(FormTest, AnUnreadServiceDeskShowsBesideTheProjectPackage) {
    store->insertMessageListandMode(std::string("room"), std::string("dorva_7_13800000001_1"),
                                    std::string("服务台"), std::string("消息"),
                                    std::string("2026-12-13 09:00:00"), std::string("1"),
                                    std::string("1"), std::string("0"));
    auto form = std::make_shared<TDNPBusinessViewController>(context(), kSecondServiceShow);
    show(form, "3");
    EXPECT_EQ(rightTitles(), (std::vector<std::string>{"项目包", "服务台"}));
    // Beside both buttons the number still shows whole, in a smaller font.
    nav->navigationBar()->layoutIfNeeded();
    ui::Label* title = nav->navigationBar()->titleLabel();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "SJ20261213090001");
    // sizeThatFits gives the width the whole number needs in its current font. If that is more
    // than the label's frame, the number is cut.
    EXPECT_LE(title->sizeThatFits({0, 0}).width, title->frame().width() + 0.5) << "the number is cut";
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_np_show_two_buttons"));
    // Opening the service desk also clears its unread count in the store, not just the badge on
    // the button.
    form->pushToIMInfoVC();
    EXPECT_EQ(store->GetOneQueListInfoByJID("dorva_7_13800000001_1").mLook.value_or(""), "0");
}

TEST_F(FormTest, TheFirstServicesFormShowsItsSectionsAndTheFurtherInformation) {
    auto form = std::make_shared<TDAddBusinessViewController>(context());
    show(form, "16");
    EXPECT_EQ(fake->fieldsOf("hdbusinessdetails"), std::vector<Json>{(Json{{"business_id", "NB1"}})});
    fake->answer("hdbusinessdetails",
                 {{"STATUS", "0"}, {"BUSINESS_TITILE", "SJ20261213090001"}, {"CREATE_DEPT", "市场部"},
                  {"CUSTOMER_NAME", "广州科韵智谷产业园"}, {"BUSINESS_NAME", "智慧园区专线扩容"},
                  {"BUSINESS_DESC", "园区新入驻企业40家，需扩容互联网专线并建设园区WLAN覆盖。"},
                  {"VIP_CARD_NUMBER", "VIP20260018"}, {"EXPECT_CONTRACT_VALIDITY", "2027-06-30"},
                  {"CUSTOMER_ADDRESS", "广州市天河区科韵路16号"}, {"CUSTOMER_CONTACT", "陈经理"},
                  {"CUSTOMER_PHONE", "02088886666"}, {"PRO_BUSINESS_TYPES", "3"}, {"HOW_IMPORTANT", "2"},
                  {"IS_SUPPORT", "1"}, {"BUSINESS_TYPES", "2"}, {"BUSINESS_ACTION", "1"},
                  {"NEED_SUP_DEPT", "政企客户部"}, {"REMARK", "客户要求年底前完成方案评审"},
                  {"BUSINESS_STATUS", "16"}, {"SALESMAN_CODE", "XS0451"}, {"CUSTOMER_INDUSTRY_TYPES", "4"},
                  {"IS_BID", "1"}, {"COMPETITIVE_INFO", "友商已提交初步方案，报价较高，客户倾向于我方的一体化服务。"}});
    EXPECT_EQ(dynamic_cast<TDAddBusinessViewController&>(*form).rows().typeAry[0].infoContent, "ICT项目");
    ui.advance(0.3);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_hd_show"));
    // Row 10 of the first section is "更多非必填项", the one that opens the further information. That
    // screen is filled from the detail already loaded.
    form->didSelectRow(*form->listTableView(), {0, 10});
    ui.advance(0.6);
    auto* more = dynamic_cast<TDOtherBusViewController*>(nav->topViewController());
    ASSERT_TRUE(more);
    EXPECT_EQ(more->dataAry()[0].infoContent, "XS0451");
    EXPECT_EQ(more->dataAry()[3].infoContent, "制造业");
    EXPECT_EQ(more->dataAry()[8].infoContent, "是");
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_other_info"));
}

TEST_F(FormTest, ABurstOfProjectRoomMessagesRefreshesOnceASecondAfterTheFirst) {
    auto form = std::make_shared<TDNPBusinessViewController>(context(), kSecondServiceShow);
    show(form, "2");
    // No detail yet: the service desk's latest notice decides.
    storeDeskNotice("办结", "17");
    // The first post starts the one-second wait and the two that follow join it. At 0.5 seconds
    // nothing has changed, and at 1.1 the form has refreshed. The post for another group must not
    // count.
    for (int i = 0; i < 3; ++i)
        center.post("ListNewMessage", Json::array({"room", "dorva_5_bc1_1a"}));
    center.post("ListNewMessage", Json::array({"room", "dorva_5_other"}));
    ui.advance(0.5);
    EXPECT_EQ(form->businessState, "2");
    ui.advance(0.6);
    EXPECT_EQ(form->businessState, "17");
    // State 17 shows its end bar without a detail, unlike state 3: its rating sends only the
    // opportunity's id and type, which the list has already set.
    EXPECT_FALSE(form->bottomView()->isHidden());
}

// The open form follows the item: when the service desk's business notice
// moves on (the administrator moved it to a circle), the detail is loaded
// again and the project package appears; other desk messages change nothing.
TEST_F(FormTest, AnOpenFormShowsTheProjectPackageOnceTheItemIsInACircle) {
    auto form = std::make_shared<TDNPBusinessViewController>(context(), kSecondServiceShow);
    show(form, "1");
    fake->answer("qryNBBusinessDetail", npDetail("2", "1"));
    ASSERT_EQ(rightTitles(), (std::vector<std::string>{"space", "服务台"}));
    // Loads are counted from here, so the checks below see only what the messages cause and not
    // the first load.
    const auto loads = fake->fieldsOf("qryNBBusinessDetail").size();
    // A plain message in the service desk: nothing moved.
    center.post("ListNewMessage", Json::array({"room", "dorva_7_13800000001_1"}));
    // Just over the one-second wait, so a refresh that was going to come has come, and an
    // unchanged count means that none was due.
    ui.advance(1.1);
    EXPECT_EQ(fake->fieldsOf("qryNBBusinessDetail").size(), loads);
    // The store is written before the post, since the post only names the group and the form reads
    // the notice's state from the store.
    storeDeskNotice("商机已转入项目圈", "3");
    center.post("ListNewMessage", Json::array({"room", "dorva_7_13800000001_1"}));
    ui.advance(1.1);
    ASSERT_EQ(fake->fieldsOf("qryNBBusinessDetail").size(), loads + 1);
    fake->answer("qryNBBusinessDetail", npDetail("2", "3"));
    EXPECT_EQ(rightTitles(), (std::vector<std::string>{"space", "项目包"}));
    EXPECT_FALSE(form->bottomView()->isHidden());
}

// A form covered by another screen (the service desk, the package) while the
// item moves on follows it when the user comes back: the notice that came
// meanwhile loads the detail again. A return with nothing new loads nothing.
TEST_F(FormTest, ACoveredFormFollowsTheItemWhenTheUserComesBack) {
    auto form = std::make_shared<TDNPBusinessViewController>(context(), kSecondServiceShow);
    show(form, "1");
    fake->answer("qryNBBusinessDetail", npDetail("2", "1"));
    const auto loads = fake->fieldsOf("qryNBBusinessDetail").size();
    // First the return with nothing new: the form is covered and uncovered, and appearing again
    // must not load by itself.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    ui.advance(0.5);
    nav->popViewController(false);
    ui.advance(0.5);
    EXPECT_EQ(fake->fieldsOf("qryNBBusinessDetail").size(), loads);

    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    ui.advance(0.5);
    storeDeskNotice("商机已转入项目圈", "3");
    // This post arrives while the form is covered, and its wait runs out before the return.
    // Exactly one further load is expected in the end, so the message and the return must not each
    // cause one.
    center.post("ListNewMessage", Json::array({"room", "dorva_7_13800000001_1"}));
    ui.advance(1.1);
    nav->popViewController(false);
    ui.advance(0.5);
    ASSERT_EQ(fake->fieldsOf("qryNBBusinessDetail").size(), loads + 1);
    fake->answer("qryNBBusinessDetail", npDetail("2", "3"));
    EXPECT_EQ(rightTitles(), (std::vector<std::string>{"space", "项目包"}));
    EXPECT_FALSE(form->bottomView()->isHidden());
}

// The detail's wait covers the form, not the bar: ‹ leaves at once, and the
// reply that comes later (a failure here) shows nothing.
TEST_F(FormTest, TheLoadingDetailCanBeLeftAndItsLateReplySaysNothing) {
    auto form = std::make_shared<TDNPBusinessViewController>(context(), kSecondServiceShow);
    show(form, "1");
    ASSERT_EQ(fake->fieldsOf("qryNBBusinessDetail").size(), 1u);
    // The wait belongs to the form's own screen, and the app-wide waiting view stays off. That is
    // what leaves the navigation bar usable during the load.
    EXPECT_TRUE(controls::screenWaiting(*form));
    EXPECT_FALSE(prompts->waiting());
    const auto alertsBefore = prompts->alerts().size();
    nav->popViewController(false);
    ui.advance(0.5);
    // The test holds two references to the form, `form` and `screen`. Both must go after the pop,
    // or the form would still be alive when the reply arrives and the late failure would not be
    // tested.
    form.reset();
    screen.reset();
    fake->answer("qryNBBusinessDetail", Json(), foundation::Status::error("timed out"));
    EXPECT_EQ(prompts->alerts().size(), alertsBefore);
    EXPECT_FALSE(prompts->waiting());
}

// A burst of conversations reaches the screens as one post that names none:
// the form looks at the desk's stored notice then, and moves on only when
// the item did.
TEST_F(FormTest, AGatheredPostMovesTheOpenFormOnlyWhenTheItemMoved) {
    auto form = std::make_shared<TDNPBusinessViewController>(context(), kSecondServiceShow);
    show(form, "1");
    fake->answer("qryNBBusinessDetail", npDetail("2", "1"));
    const auto loads = fake->fieldsOf("qryNBBusinessDetail").size();
    center.post("ListNewMessage", Json());
    // An empty second element names no conversation either, so this post is treated like the one
    // without a payload.
    center.post("ListNewMessage", Json::array({"chat", ""}));
    ui.advance(1.1);
    EXPECT_EQ(fake->fieldsOf("qryNBBusinessDetail").size(), loads);
    storeDeskNotice("商机已转入项目圈", "3");
    center.post("ListNewMessage", Json());
    ui.advance(1.1);
    // Exactly one load, and only because the stored notice changed: the same kind of post a moment
    // earlier caused none.
    ASSERT_EQ(fake->fieldsOf("qryNBBusinessDetail").size(), loads + 1);
    fake->answer("qryNBBusinessDetail", npDetail("2", "3"));
    EXPECT_EQ(rightTitles(), (std::vector<std::string>{"space", "项目包"}));
}

}  // namespace
}  // namespace business
