// The leader's invitations: the status and layout tables, the list's paging
// and its race with a refresh, a decision applied to its invitation by id,
// the detail's grid and buttons, and the pictures of both screens.

#include "business/invite/TDInviteDetailViewController.h"
#include "business/invite/TDInviteViewController.h"

#include <set>

#include "business/invite/TDInviteCell.h"
#include "business/testing/BusinessTest.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "processes/found/TDFoundViewController.h"
#include "ui/controls/NavigationBarStyle.h"

namespace business {
namespace {

using foundation::Json;

// The number is the row's identity: 4 gives "A4" and "P4", while the people are the same in each
// row, so a test tells rows apart by AUDIT_ID. The default status "0" is the pending one.
Json invitation(int n, const std::string& status = "0") {
    const std::string id = std::to_string(n);
    return {{"AUDIT_ID", "A" + id},
            {"PRO_ID", "P" + id},
            {"PRO_NAME", "智慧园区" + id},
            {"INVITEE_NAME", "王芳"},
            {"PRO_MANAGER_NAME", "李明"},
            {"MANAGER_PHONE", "13800000001"},
            {"CIRCLE_LOGO", ""},
            {"AUDIT_STATUS", status}};
}

// Rows run from `from` to `from + count - 1`, shaped as a successful reply. The status follows the
// number modulo 3: 1 gives "0", 2 gives "2" and 3 gives "0" again. So page(1, 9) holds A2, A5 and
// A8 as refused and the rest as pending, and a "1" seen later can only come from a decision.
Json page(int from, int count) {
    Json rows = Json::array();
    for (int i = from; i < from + count; ++i)
        rows.push_back(invitation(i, i % 3 == 1 ? "0" : std::to_string(i % 3)));
    return {{"STATUS", "0"}, {"AUDITLIST", rows}};
}

// An unknown status such as "7" must give neither buttons nor a label, so that a row with a state
// the client does not know offers no decision.
TEST(InviteTables, TheStatusShowsButtonsOrItsText) {
    struct Case {
        const char* status;
        bool buttons;
        std::optional<std::string> label;
    } cases[] = {{"0", true, std::nullopt},
                 {"1", false, "已同意"},
                 {"2", false, "已拒绝"},
                 {"7", false, std::nullopt},
                 {"", false, std::nullopt}};
    for (const Case& c : cases) {
        const InviteStatusShown shown = inviteStatusShown(c.status);
        EXPECT_EQ(shown.buttons, c.buttons) << c.status;
        EXPECT_EQ(shown.label, c.label) << c.status;
    }
    EXPECT_EQ(inviteDecisionToast("1"), "邀请成功");
    EXPECT_EQ(inviteDecisionToast("2"), "拒绝成功");
}

// The item width follows from the gaps: five gaps of 8 leave 280 of 320, which is 70 for each of
// four items. Item 3 then starts at 8 + 3 * 78 = 242, and item 4 wraps to x 8 one row of 80 lower.
TEST(InviteTables, TheMembersGridAndTheCreatorMark) {
    // 320 wide: gaps of 8, four items a row.
    EXPECT_EQ(inviteMemberFrame(0, 320), (ui::Rect{8, 0, 70, 80}));
    EXPECT_EQ(inviteMemberFrame(3, 320), (ui::Rect{242, 0, 70, 80}));
    EXPECT_EQ(inviteMemberFrame(4, 320), (ui::Rect{8, 80, 70, 80}));
    // The second argument is the height the block has with a single row. A fifth member opens a
    // second row and adds 80, so 120 becomes 200; four members or none leave the height as given.
    EXPECT_EQ(inviteMemberBlockHeight(5, 120), 200);
    EXPECT_EQ(inviteMemberBlockHeight(4, 120), 120);
    EXPECT_EQ(inviteMemberBlockHeight(0, 133), 133);
    // The mark and the name are centred together in the 70 wide item, the name starting 19 after
    // the mark. For a name of 24 that is (70 - 19 - 24) / 2 = 13.5. At 51 the pair fills the item,
    // so wider names are held to 51 and the mark stays at 0.
    struct Case {
        double width, markX, nameX, nameWidth;
    } cases[] = {{24, 13.5, 32.5, 24}, {51, 0, 19, 51}, {52, 0, 19, 51}, {90, 0, 19, 51}};
    for (const Case& c : cases) {
        const CreaterMarkLayout mark = createrMarkLayout(c.width);
        EXPECT_EQ(mark.markX, c.markX) << c.width;
        EXPECT_EQ(mark.nameX, c.nameX) << c.width;
        EXPECT_EQ(mark.nameWidth, c.nameWidth) << c.width;
    }
}

// Three buttons of 80 leave 80 of the 320, shared as four gaps of 20, hence 20, 120 and 220. Once
// decided, the phone button stands alone with a margin of 30 on both sides: 320 - 60 = 260.
TEST(InviteTables, TheBottomBarPendingAndDecided) {
    const InviteButtonsLayout pending = inviteButtonsLayout(true, 320, 80);
    EXPECT_EQ(pending.phoneX, 20);
    EXPECT_EQ(pending.acceptX, 120);
    EXPECT_EQ(pending.refuseX, 220);
    EXPECT_EQ(pending.phoneWidth, 80);
    const InviteButtonsLayout decided = inviteButtonsLayout(false, 320, 80);
    EXPECT_EQ(decided.phoneX, 30);
    EXPECT_EQ(decided.phoneWidth, 260);
}

class InviteTest : public testing::BusinessTest {
  protected:
    // Requests go to the fake server, and the person card is replaced by an empty controller whose
    // phone number is noted in `cards`. The lambda captures the fixture, so a controller built
    // from this context must not ask for a card after the test object is gone.
    InviteContext context() {
        InviteContext c;
        c.app = &app();
        c.server = fake;
        c.makePersonCard = [this](const std::string& mobile) {
            cards.push_back(mobile);
            return std::make_shared<ui::ViewController>();
        };
        return c;
    }
    // The plain root controller gives the list something to pop back to. Advancing the clock lets
    // the appearance happen, which sends the request for page 1; that request stays open until the
    // test answers it, so each test chooses the reply and its moment.
    void openList() {
        list = std::make_shared<TDInviteViewController>(context());
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        navstyle::setNavigationBGImage(*nav->navigationBar());
        window = ui.showWindow(nav);
        nav->pushViewController(list, false);
        ui.advance(0.5);
    }
    // The fields of the requests sent for one method, oldest first, so back() is the latest one.
    std::vector<Json> sent(const char* method = "leadershipAuditList") { return fake->fieldsOf(method); }

    // Members are destroyed in reverse order, so the measurer, declared first, outlives the
    // controllers and the window that lay out text with it.
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::shared_ptr<TDInviteViewController> list;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::vector<std::string> cards;
};

TEST_F(InviteTest, PagesOfNineAndAnEmptyOrFailedPageIsAskedForAgain) {
    openList();
    EXPECT_EQ(list->title(), "邀请审核");
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], (Json{{"page_no", "1"}, {"row_no", "9"}}));
    fake->answer("leadershipAuditList", page(1, 9));
    ASSERT_EQ(list->dataAry().size(), 9u);
    list->loadMore();
    EXPECT_EQ(sent().back()["page_no"], "2");
    // An empty page is the end of the list and not a failure: the rows stay, no alert appears, and
    // the page number falls back from 2 to 1 so that the next load asks for page 2 and does not
    // skip to 3.
    fake->answer("leadershipAuditList", {{"STATUS", "0"}, {"AUDITLIST", Json::array()}});
    EXPECT_EQ(list->dataAry().size(), 9u);
    EXPECT_EQ(list->pageNo(), 1);
    EXPECT_TRUE(prompts->alerts().empty());

    list->refreshList();
    fake->answer("leadershipAuditList", page(1, 9));
    list->loadMore();
    // A status other than "0" without a DESC brings the general message. The page number steps
    // back here too, which the repeated request for page "2" below confirms.
    fake->answer("leadershipAuditList", {{"STATUS", "1"}});
    ASSERT_EQ(prompts->alerts().size(), 1u);
    EXPECT_EQ(prompts->alerts()[0].title, "温馨提示");
    EXPECT_EQ(prompts->alerts()[0].message, "当前服务器繁忙或网络异常,请稍后再试!");
    EXPECT_EQ(list->pageNo(), 1);
    list->loadMore();
    EXPECT_EQ(sent().back()["page_no"], "2");
    // A failed connection arrives as an error without a reply and has a message of its own,
    // distinct from a refusal by the server. The nine rows already loaded survive it.
    fake->answer("leadershipAuditList", nullptr, foundation::Status::error("offline"));
    EXPECT_EQ(prompts->alerts().back().message, "连接失败，请检查你的网络设置。");
    EXPECT_EQ(list->dataAry().size(), 9u);
}

TEST_F(InviteTest, ARefreshOverlappingALoadMoreShowsNoRowTwice) {
    openList();
    fake->answer("leadershipAuditList", page(1, 9));
    list->loadMore();     // page 2 in flight
    list->refreshList();  // page 1 again
    // A refresh empties the list at once, before its reply is there.
    EXPECT_TRUE(list->dataAry().empty());
    // Replies are handed out in the order of the requests, so the late page 2 comes first. It
    // brings A10 to A12; if it were let in, the list would end with twelve rows and begin with
    // A10.
    fake->answer("leadershipAuditList", page(10, 3));  // the overtaken page 2
    fake->answer("leadershipAuditList", page(1, 9));
    ASSERT_EQ(list->dataAry().size(), 9u);
    std::set<std::string> ids;
    for (const Json& row : list->dataAry())
        ids.insert(row["AUDIT_ID"].get<std::string>());
    // The set folds equal ids together, so nine ids from nine rows mean that none is repeated.
    EXPECT_EQ(ids.size(), 9u);
    EXPECT_EQ(list->dataAry()[0]["AUDIT_ID"], "A1");
}

TEST_F(InviteTest, ADecisionIsAppliedToItsInvitationWhereverItsRowMoved) {
    openList();
    fake->answer("leadershipAuditList", page(1, 9));
    // Accept the fourth row ("A4", pending).
    list->buttonTapped(3 + TDInviteCell::kAcceptTag);
    ASSERT_EQ(sent("leadershipAudit").size(), 1u);
    // Both ids are read from the tapped row: AUDIT_ID goes out as audit_id and PRO_ID as
    // pro_circle_id.
    EXPECT_EQ(sent("leadershipAudit")[0],
              (Json{{"audit_type", "1"}, {"audit_id", "A4"}, {"pro_circle_id", "P4"}}));
    EXPECT_EQ(prompts->waiting(), "加载中...");
    // Meanwhile a refresh brings a new invitation first: "A4" is the fifth row now.
    list->refreshList();
    // The number 40 lies outside 1 to 9, so the new row cannot be confused with another. Inserting
    // it in front moves "A4" from index 3 to 4 while its accept is still unanswered.
    Json moved = page(1, 9);
    moved["AUDITLIST"].insert(moved["AUDITLIST"].begin(), invitation(40));
    fake->answer("leadershipAuditList", moved);
    fake->answer("leadershipAudit", {{"STATUS", "0"}});
    EXPECT_FALSE(prompts->waiting());
    EXPECT_EQ(prompts->hints().back(), "邀请成功");
    EXPECT_EQ(list->dataAry()[4]["AUDIT_ID"], "A4");
    EXPECT_EQ(list->dataAry()[4]["AUDIT_STATUS"], "1");
    // Index 3 now holds "A3", which is pending. A decision applied by the remembered index would
    // have turned this row to "1" in place of "A4".
    EXPECT_EQ(list->dataAry()[3]["AUDIT_STATUS"], "0");  // the row at the tapped index
    // A refuse is asked for once more: "取消" sends nothing.
    list->buttonTapped(0 + TDInviteCell::kRefuseTag);
    EXPECT_EQ(sent("leadershipAudit").size(), 1u);
    ASSERT_EQ(prompts->alerts().back().message, "确定拒绝该邀请吗？");
    // Button 0 of the alert cancels and button 1 confirms; the request goes out only after the
    // confirmation.
    prompts->tap(0);
    EXPECT_EQ(sent("leadershipAudit").size(), 1u);
    // A refuse that fails leaves the row as it was.
    list->buttonTapped(0 + TDInviteCell::kRefuseTag);
    prompts->tap(1);
    EXPECT_EQ(sent("leadershipAudit").back()["audit_type"], "2");
    // When the server gives a DESC, that text is shown in place of the general message. The row
    // concerned is the new "A40", which stays pending and can be decided again.
    fake->answer("leadershipAudit", {{"STATUS", "1"}, {"DESC", "该邀请已审核"}});
    EXPECT_EQ(prompts->alerts().back().message, "该邀请已审核");
    EXPECT_EQ(list->dataAry()[0]["AUDIT_STATUS"], "0");
    // Tags outside the list do nothing.
    list->buttonTapped(40 + TDInviteCell::kAcceptTag);
    list->buttonTapped(TDInviteCell::kAcceptTag - 1);
    // Two requests in all: the accept and the one confirmed refuse. Neither the cancelled refuse
    // nor the stray tags added any.
    EXPECT_EQ(sent("leadershipAudit").size(), 2u);
}

TEST_F(InviteTest, ModalClosesByDismissalAndPushedByPopping) {
    openList();
    // Without a type set the list counts as pushed, so closing it pops the navigation stack. The
    // clock then runs on so that the transition is over before the check.
    list->popToPushView();
    ui.advance(0.6);
    EXPECT_NE(nav->topViewController(), list.get());

    auto modal = std::make_shared<TDInviteViewController>(context());
    modal->setTypeStr("1");
    auto host = std::make_shared<ui::ViewController>();
    auto w = ui.showWindow(host);
    // The list sits inside a navigation controller of its own, so what the host presents is that
    // wrapper. Type "1" has to dismiss the whole of it; a pop would leave the list as the root and
    // the wrapper on screen.
    host->presentViewController(std::make_shared<ui::NavigationController>(modal), false);
    ui.advance(0.5);
    ASSERT_NE(host->presentedViewController(), nullptr);
    modal->popToPushView();
    ui.advance(0.6);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(InviteTest, TheListAsItShows) {
    openList();
    // Three rows put both looks into the picture: numbers 1 and 3 are pending with buttons, number
    // 2 is refused with its text.
    fake->answer("leadershipAuditList", page(1, 3));
    ui.advance(0.3);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_invites"));
}

// The manager's text stays inside its frame, clear of the border, a long
// name too (cut, with the frame at its widest).
TEST_F(InviteTest, TheManagersTextKeepsClearOfItsFrame) {
    openList();
    Json rows = page(1, 2);
    // Only the second row gets the long name, 24 characters; the first keeps the short one, so the
    // loop checks the same limits on both.
    rows["AUDITLIST"][1]["PRO_MANAGER_NAME"] = "欧阳明远欧阳明远欧阳明远欧阳明远欧阳明远欧阳明远";
    fake->answer("leadershipAuditList", rows);
    ui.advance(0.3);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        auto* cell = dynamic_cast<TDInviteCell*>(list->listTableView()->cellForRow({0, row}));
        ASSERT_NE(cell, nullptr);
        // The label's frame is measured from the box's own corner, so it is compared with the
        // box's bounds and not with its frame in the cell.
        const ui::Rect box = cell->managerBox()->bounds();
        const ui::Rect text = cell->managerLabel()->frame();
        EXPECT_LE(box.width(), cell->bounds().width() - 115);
        EXPECT_GE(text.x(), 4);
        EXPECT_LE(text.maxX(), box.width() - 4);
        EXPECT_GE(text.y(), 2);
        EXPECT_LE(text.maxY(), box.height() - 2);
        EXPECT_LE(cell->managerBox()->frame().maxY(), TDInviteCell::kHeight - 4);
    }
}

class InviteDetailTest : public InviteTest {
  protected:
    // Both ids are set before the push, because the appearance already sends the detail request
    // with the audit id. The item id is needed later, when a decision sends it as pro_circle_id.
    void openDetail() {
        detail = std::make_shared<TDInviteDetailViewController>(context());
        detail->setInviteId("A1");
        detail->setItemId("P1");
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        navstyle::setNavigationBGImage(*nav->navigationBar());
        window = ui.showWindow(nav);
        nav->pushViewController(detail, false);
        ui.advance(0.5);
    }
    // Member 0 carries the name and the phone of the manager, so exactly the first item should get
    // the creator mark. The phone ends in the member's number, 1 for the first; this keeps eleven
    // digits for up to nine members. Names repeat after five.
    static Json reply(const std::string& status, int members) {
        Json list = Json::array();
        const char* names[] = {"李明", "张伟", "王芳", "陈静", "刘洋"};
        for (int i = 0; i < members; ++i)
            list.push_back({{"PHONE_NO", "1380000000" + std::to_string(i + 1)}, {"MEMBER_NAME", names[i % 5]}});
        return {{"STATUS", "0"},
                {"BUSINESS_DETAILS", "项目经理李明邀请王芳加入项目智慧园区"},
                {"PRO_NAME", "智慧园区"},
                {"PRO_DESC", "智慧园区项目的交付与支撑"},
                {"PRO_MANAGER_NAME", "李明"},
                {"MANAGER_PHONE", "13800000001"},
                {"AUDIT_STATUS", status},
                {"PRO_MEMBERS", list}};
    }

    std::shared_ptr<TDInviteDetailViewController> detail;
};

TEST_F(InviteDetailTest, PendingShowsThreeButtonsAndAnAcceptLeavesThePhoneAlone) {
    openDetail();
    EXPECT_EQ(detail->title(), "邀请详情");
    ASSERT_EQ(sent("leadershipAuditDetails").size(), 1u);
    EXPECT_EQ(sent("leadershipAuditDetails")[0], (Json{{"audit_id", "A1"}}));
    fake->answer("leadershipAuditDetails", reply("0", 5));
    EXPECT_EQ(detail->createrPhone(), "13800000001");
    EXPECT_FALSE(detail->sureBtn()->isHidden());
    EXPECT_FALSE(detail->refuseBtn()->isHidden());
    // Five members: two rows, the block 200 high; only the manager is marked.
    ASSERT_EQ(detail->memberItems().size(), 5u);
    EXPECT_EQ(detail->personBackView()->frame().height(), 200);
    EXPECT_FALSE(detail->memberItems()[0]->createrView()->isHidden());
    EXPECT_TRUE(detail->memberItems()[1]->createrView()->isHidden());
    EXPECT_EQ(detail->memberItems()[4]->frame().y(), 80);

    detail->sureInvite();
    EXPECT_EQ(sent("leadershipAudit")[0],
              (Json{{"audit_type", "1"}, {"audit_id", "A1"}, {"pro_circle_id", "P1"}}));
    fake->answer("leadershipAudit", {{"STATUS", "0"}});
    EXPECT_EQ(prompts->hints().back(), "邀请成功");
    // The accept switches the open screen to its decided layout by itself: both decision buttons
    // go and the phone button moves to the lone position at 30.
    EXPECT_TRUE(detail->sureBtn()->isHidden());
    EXPECT_EQ(detail->phoneBtn()->frame().x(), 30);
    EXPECT_EQ(sent("leadershipAuditDetails").size(), 1u);  // not fetched again

    // The tag less kMemberTag is the member's index. Index 2 is the third member, whose phone ends
    // in 3; index 5 is one past the five members and must open no card.
    detail->memberTapped(TDInviteDetailViewController::kMemberTag + 2);
    detail->memberTapped(TDInviteDetailViewController::kMemberTag + 5);
    EXPECT_EQ(cards, std::vector<std::string>{"13800000003"});
}

TEST_F(InviteDetailTest, ADecidedInvitationAndAFailedFetch) {
    openDetail();
    fake->answer("leadershipAuditDetails", {{"STATUS", "1"}, {"DESC", "邀请不存在"}});
    EXPECT_EQ(prompts->alerts().back().message, "邀请不存在");
    // The failed reply leaves the phone number unset, so the call that follows has to cope with
    // having none.
    EXPECT_FALSE(detail->createrPhone());
    detail->callLeader();  // nothing to call yet
    ui.advance(0.6);
    // Calling the appearance by hand stands for coming back to the screen: it fetches the detail
    // again and gives the test a second request to answer.
    detail->viewWillAppear(false);
    fake->answer("leadershipAuditDetails", reply("2", 3));
    EXPECT_TRUE(detail->sureBtn()->isHidden());
    EXPECT_TRUE(detail->refuseBtn()->isHidden());
    // The 60 is the margin of 30 on both sides of the lone phone button.
    EXPECT_EQ(detail->phoneBtn()->frame().width(), detail->view()->bounds().width() - 60);
}

// Names, titles and descriptions are words: a member of another type counts
// as absent and shows as an empty text, never as data.
TEST_F(InviteDetailTest, OnlyTextsAreShownAsWords) {
    // A number, an array, an object and a null stand for the types that are not text.
    for (const Json& value : {Json(15), Json::array({1, 7}), Json{{"a", 1}}, Json(nullptr)}) {
        SCOPED_TRACE(value.dump());
        TDInviteCell cell;
        Json record = invitation(1);
        for (const char* key : {"PRO_NAME", "INVITEE_NAME", "PRO_MANAGER_NAME"})
            record[key] = value;
        cell.setInvite(record, 0);
        EXPECT_EQ(cell.titleLabel()->text(), "");
        ASSERT_TRUE(cell.inviteLabel()->attributedText());
        // The fixed words around the two names remain, so the label reads as the sentence without
        // its names.
        EXPECT_EQ(cell.inviteLabel()->attributedText()->string(), "邀请加入项目");
        EXPECT_EQ(cell.managerLabel()->text(), "项目经理: ");

        // Each turn opens a fresh detail and answers its request before the next begins, so a
        // reply never reaches the controller of another turn.
        openDetail();
        Json answer = reply("0", 1);
        for (const char* key : {"BUSINESS_DETAILS", "PRO_NAME", "PRO_DESC", "PRO_MANAGER_NAME"})
            answer[key] = value;
        fake->answer("leadershipAuditDetails", answer);
        EXPECT_EQ(detail->descLabel()->text(), "");
        EXPECT_EQ(detail->itemLabel()->text(), "");
        EXPECT_EQ(detail->itemDescLabel()->text(), "");
        EXPECT_EQ(detail->personLabel()->text(), "");
        // The phone was left valid in the reply, so its showing proves that the wrong types blank
        // their own labels only and do not discard the whole reply.
        EXPECT_EQ(detail->phoneLabel()->text(), "13800000001");
    }
}

TEST_F(InviteDetailTest, TheDetailAsItShows) {
    openDetail();
    // Five members and a pending status bring the two-row grid, the creator mark and all three
    // buttons into one picture.
    fake->answer("leadershipAuditDetails", reply("0", 5));
    ui.advance(0.3);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_invite_detail"));
}

}  // namespace
}  // namespace business
