// The personal page: its sections by entitlement and by the screens the app
// gives, the number as shown, the row actions and the version check.

#include "account/MineViewController.h"

#include <gtest/gtest.h>

#include "app/GlobalCache.h"

#include "account/MinePersonCell.h"
#include "account/MineRedPacketsViewController.h"
#include "account/ModifyPasswordController.h"
#include "account/TDAboutViewController.h"
#include "account/testing/AccountTest.h"
#include "app/services/AddressBook.h"
#include "app/services/MailComposer.h"
#include "app/services/MessageComposer.h"
#include "app/services/UserPrompts.h"
#include "app/MySingleton.h"
#include "app/testing/FakeServerClient.h"
#include "platform/ui/ImageView.h"
#include "ui/controls/ColleaguePickerViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"

namespace account {
namespace {

using foundation::Json;

// Shared setup for the page's tests: the page sits as root of a navigation controller in a window,
// and the tests then call it directly and look at what it pushed, showed or sent. The fake
// services record calls instead of acting on them.
class MinePageTest : public testing::AccountTest {
  protected:
    // Sign-in and the server client come before the test body, so a page opened there starts with
    // both in place.
    MinePageTest() {
        signInUser();
        env.app().setServerClient(serverClient);
    }
    // May be called again within a test. Each call builds a new page from its own copy of the
    // routes and replaces screen, nav and window, so a table reference taken earlier belongs to
    // the former page.
    void open(MineViewController::Routes routes = {}) {
        screen = std::make_shared<MineViewController>(context(), std::move(routes));
        nav = std::make_shared<ui::NavigationController>(screen);
        window = ui.showWindow(nav);
        // Lets what showing the window sets off run before the test looks at the page.
        ui.advance(1);
    }
    // Flattens the sections into one list in display order. The person row is known by section id
    // 0 and gets a fixed marker. Section boundaries are lost here, so tests that care about them
    // ask numberOfSections.
    std::vector<std::string> texts() const {
        std::vector<std::string> all;
        for (const auto& section : screen->sections())
            for (const auto& row : section)
                all.push_back(row.sectionId == 0 ? "<person>" : row.text);
        return all;
    }
    // Calls the table delegate directly, so it works even while another screen is on top.
    // Positions are those of the current sections: {1, 0} is the password row on a plain page, but
    // the red-packet row when that is shown.
    void tap(int section, int row) {
        screen->didSelectRow(*screen->mineTableView(), ui::IndexPath{section, row});
        ui.advance(1);
    }

    // The same object is given to the app, so replies a test sets after opening the page still
    // reach it.
    std::shared_ptr<FakeServerClient> serverClient = std::make_shared<FakeServerClient>();
    std::shared_ptr<MineViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

// With no routes there are 8 rows in 4 sections: the person, then three rows (password, pattern,
// sync), three more (SMS, version, About), and log-off alone.
TEST_F(MinePageTest, RowsAreThoseWhoseScreensExist) {
    open();
    EXPECT_EQ(texts(), (std::vector<std::string>{"<person>", "修改登录密码", "修改手势密码",
                                                 "通讯录一键同步", "短信分享", "版本检测", "关于",
                                                 "退出登录"}));
    EXPECT_EQ(screen->numberOfSections(*screen->mineTableView()), 4);
    EXPECT_EQ(screen->heightForRow(*screen->mineTableView(), {0, 0}), 95);
    EXPECT_EQ(screen->heightForRow(*screen->mineTableView(), {1, 0}), 45);

    MineViewController::Routes routes;
    auto blank = [] { return std::make_shared<ui::ViewController>(); };
    routes.makeKnowledge = blank;
    routes.makeQRShare = blank;
    routes.makeRedPackets = blank;
    open(routes);
    // The 8 basic rows plus knowledge and QR share make 10. An 11th would mean the red-packet row
    // appeared on the strength of its route alone, as no welfare id is set here.
    EXPECT_EQ(texts().size(), 10u) << "red packets need the entitlement as well";
}

// Every row below the person shows its picture beside its text, the
// red-packet row too.
TEST_F(MinePageTest, EveryRowHasItsIcon) {
    // The welfare id is the entitlement half of the red-packet condition; makeRedPackets below is
    // the other half.
    env.app().setUserWelfareId("1");
    MineViewController::Routes routes;
    auto blank = [] { return std::make_shared<ui::ViewController>(); };
    routes.makeKnowledge = blank;
    routes.makeQRShare = blank;
    routes.makeRedPackets = blank;
    open(routes);
    auto& table = *screen->mineTableView();
    int plainRows = 0;
    for (int section = 0; section < screen->numberOfSections(table); ++section) {
        const auto& rows = screen->sections()[static_cast<std::size_t>(section)];
        for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
            if (rows[static_cast<std::size_t>(row)].sectionId < 1)
                continue;
            SCOPED_TRACE(rows[static_cast<std::size_t>(row)].icon);
            ++plainRows;
            auto cell = screen->cellForRow(table, {section, row});
            ASSERT_NE(cell, nullptr);
            // Looks only at direct children of the content view and keeps the last image view
            // found. An icon nested deeper in a cell would not be found and would fail the test.
            const ui::ImageView* icon = nullptr;
            for (const auto& view : cell->contentView()->subviews())
                if (auto* image = dynamic_cast<const ui::ImageView*>(view.get()))
                    icon = image;
            ASSERT_NE(icon, nullptr);
            EXPECT_FALSE(icon->image().isNull());
        }
    }
    // The 7 basic rows below the person plus red packets, knowledge and QR share. The count also
    // keeps the loop from passing without having checked anything.
    EXPECT_EQ(plainRows, 10);
}

TEST_F(MinePageTest, RedPacketRowShowsUnreadAndOpeningMarksThemRead) {
    env.app().setUserWelfareId("1");
    // The routes capture this by reference, so the test can change the number behind the page's
    // back while the page is open.
    int unread = 3;
    std::vector<int> marked;
    MineViewController::Routes routes;
    routes.makeRedPackets = [] { return std::make_shared<ui::ViewController>(); };
    routes.unreadRedPackets = [&] { return unread; };
    routes.markRedPacketsRead = [&](int count) {
        marked.push_back(count);
        // Marking as read has to lower the source too, because the page's count is expected to be
        // 0 after the tap.
        unread = 0;
    };
    open(routes);
    // The red-packet row is a section of its own right after the person, which makes 5 sections
    // instead of 4 and moves the password rows down to section 2.
    ASSERT_EQ(screen->numberOfSections(*screen->mineTableView()), 5);
    EXPECT_EQ(screen->redPacketsCount(), 3);
    auto row = std::dynamic_pointer_cast<MineRedPacketsTableViewCell>(
        screen->cellForRow(*screen->mineTableView(), {1, 0}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->packetsNumLabel()->text(), "3");

    // A packet notice for another prefix changes nothing; a red-packet one recounts.
    unread = 4;
    // The third element of the notice decides. The source already says 4 here, yet the page must
    // still say 3: it keeps its own count and does not refresh it on unrelated notices.
    center.post("ListNewMessage", Json::array({"chat", "room", "900_invite_"}));
    EXPECT_EQ(screen->redPacketsCount(), 3);
    center.post("ListNewMessage", Json::array({"chat", "room", "900_redpackets_"}));
    EXPECT_EQ(screen->redPacketsCount(), 4);

    tap(1, 0);
    // The count passed on is the refreshed 4, not the 3 the page opened with. The page then shows
    // 0 and has pushed the screen, hence two controllers on the stack.
    EXPECT_EQ(marked, (std::vector<int>{4}));
    EXPECT_EQ(screen->redPacketsCount(), 0);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    tap(1, 0);  // nothing unread: only opens
    EXPECT_EQ(marked.size(), 1u);
}

// In the app the page is a tab: its last row, signing out, scrolls clear of
// the see-through tab bar instead of staying under it.
TEST_F(MinePageTest, LastRowScrollsClearOfTheTabBar) {
    // Built by hand instead of through open(), because here the navigation controller has to sit
    // inside a tab bar controller before the window is shown.
    screen = std::make_shared<MineViewController>(context(), MineViewController::Routes{});
    nav = std::make_shared<ui::NavigationController>(screen);
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({nav});
    window = ui.showWindow(tabs);
    ui.advance(1);
    // The precondition of the check below: content runs underneath a translucent bar, so the table
    // needs a bottom inset as high as the bar.
    ASSERT_TRUE(tabs->tabBar()->isTranslucent());
    EXPECT_DOUBLE_EQ(screen->mineTableView()->contentInset().bottom, ui::TabBar::kHeight);
}

// The page outlives a sign-out: the next account's page opens at its top,
// the same account's where it was left.
TEST_F(MinePageTest, TheNextAccountsPageOpensAtItsTop) {
    struct Case {
        const char* next;
        bool kept;
    };
    for (const Case& c : {Case{testing::kMobile, true}, Case{"13800000003", false}}) {
        SCOPED_TRACE(c.next);
        // Each round starts again from the default account and a fresh page, since the round
        // before may have ended with someone else signed in.
        signInUser();
        open();
        ui::TableView& table = *screen->mineTableView();
        table.setContentOffset({0, 20});
        // The order is the point: the page leaves the screen under the first account, the account
        // changes while it is away, and viewWillAppear is where the page must notice.
        screen->viewWillDisappear(false);
        signInUser(c.next);
        screen->viewWillAppear(false);
        // The top of a table with an inset is minus that inset, not 0; an offset of 0 would leave
        // the first row partly under whatever the inset makes room for.
        EXPECT_DOUBLE_EQ(table.contentOffset().y, c.kept ? 20 : -table.contentInset().top);
    }
}

TEST_F(MinePageTest, PersonRowShowsTheNumberWithPlusForDoubleZero) {
    // Only a leading double zero is replaced: 00254... loses both zeros and gains a plus, while a
    // number starting with 1 comes back unchanged.
    EXPECT_EQ(MineViewController::shownMobile("00254712345678"), "+254712345678");
    EXPECT_EQ(MineViewController::shownMobile("13800000001"), "13800000001");
    open();
    auto cell = std::dynamic_pointer_cast<MinePersonCell>(
        screen->cellForRow(*screen->mineTableView(), {0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->mineMobileNumLabel()->text(), testing::kMobile);
    // The star view stays hidden until a level is given; level 2 then reveals it.
    EXPECT_TRUE(cell->expertStarView()->isHidden());
    cell->refreshExpertStarLevel(2);
    EXPECT_FALSE(cell->expertStarView()->isHidden());
}

TEST_F(MinePageTest, AnAccountTheDirectoryLacksShowsItsNickname) {
    // Opens a new page for each answer, so the name comes from the data as it is now. A cell of
    // the wrong type yields a marker text, which fails as a readable mismatch instead of a null
    // access.
    auto nameShown = [&] {
        open();
        auto cell = std::dynamic_pointer_cast<MinePersonCell>(
            screen->cellForRow(*screen->mineTableView(), {0, 0}));
        return cell ? cell->mineNameLabel()->text() : std::string("<no cell>");
    };
    // Neither the directory nor a nickname: the number, as the store answers.
    EXPECT_EQ(nameShown(), testing::kMobile);
    env.app().userDefaults().set(kUserNickNameKey, "小科");
    EXPECT_EQ(nameShown(), "小科");
    // The nickname is still set at this point, so this step proves precedence and not merely that
    // the directory is read.
    contacts->names[testing::kMobile] = "张伟";
    EXPECT_EQ(nameShown(), "张伟") << "the directory's name comes first";
}

TEST_F(MinePageTest, RowsOpenTheirScreens) {
    open();
    tap(1, 0);
    EXPECT_NE(dynamic_cast<ModifyPasswordController*>(nav->topViewController()), nullptr);
    // Returns to the page without animation, so that the last check finds a screen pushed by its
    // own tap.
    nav->popViewController(false);
    ui.advance(1);
    tap(1, 1);
    // This row is checked through the host: changing the pattern is a lock operation requested
    // from it.
    EXPECT_EQ(host->lockOperations, std::vector<int>{kGestureLockChangePattern});
    tap(2, 2);
    EXPECT_NE(dynamic_cast<TDAboutViewController*>(nav->topViewController()), nullptr);
}

// "短信分享" opens the text-message composer with the download page and no
// recipients; a device that cannot send says so instead.
TEST_F(MinePageTest, SmsShareOpensTheComposer) {
    auto composer = std::make_shared<RecordingMessageComposer>();
    env.app().setMessageComposer(composer);
    open();
    tap(2, 0);
    const auto shown = composer->open();
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(shown->recipients.empty());
    EXPECT_TRUE(shown->body.starts_with("下载地址：https://"));
    // The host name is left unpinned; only scheme, port and path are checked. The space after the
    // path separates the link from the words that follow it.
    EXPECT_NE(shown->body.find(":9090/install/AppStoreFrontier/index20.html "), std::string::npos);
    EXPECT_TRUE(shown->body.ends_with("有Kerul，No疑问！"));
    EXPECT_TRUE(composer->finish(MessageComposeResult::Cancelled));
    // Cancelling is the user's own choice, so it must not raise an alert.
    EXPECT_EQ(lastAlert(), nullptr);

    // Swapped in while the page is open: the page has to ask the app for the composer at each tap
    // and not keep the first one it got.
    env.app().setMessageComposer(std::make_shared<RecordingMessageComposer>(kMessageComposerNoService));
    tap(2, 0);
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), "该设备没有短信功能");
}

TEST_F(MinePageTest, ContactSyncRunsOnlyWhenConfirmed) {
    auto prompts = std::make_shared<RecordingUserPrompts>();
    env.app().setUserPrompts(prompts);
    open();
    tap(1, 2);
    // Button 0 declines and must leave no trace, neither a sync nor a hint. Button 1 below
    // confirms.
    tapAlert(0);
    EXPECT_TRUE(server->directorySyncs.empty());
    EXPECT_TRUE(prompts->hints().empty());
    tap(1, 2);
    EXPECT_EQ(lastAlert()->tag(), kSyncContactsAlertTag);
    tapAlert(1);
    // Exactly one entry, with both flags true, also shows that the declined round did not start a
    // sync late.
    EXPECT_EQ(server->directorySyncs, (std::vector<std::pair<bool, bool>>{{true, true}}));
    // The jump to the home tab that follows comes with a word of what runs.
    EXPECT_EQ(prompts->hints(), (std::vector<std::string>{"通讯录同步中，完成后自动更新"}));
}

// Covers the answers in turn: up to date, a refusal with the server's own words, a refusal without
// them, and a reply with no status at all. The generic texts differ by only a few words, so whole
// messages are compared.
TEST_F(MinePageTest, VersionCheckAnswers) {
    struct Case {
        Json reply;
        const char* message;
    } cases[] = {
        {Json{{"status", "0"}, {"isupdate", "0"}}, "您目前已是最新版本."},
        {Json{{"status", "5"}, {"desc", "服务维护中"}}, "服务维护中"},
        {Json{{"status", "5"}}, "检测更新失败，服务器或网络异常。请稍后再试，或联系系统管理人员。"},
        {Json::object(), "检测更新失败，服务器异常。请稍后再试，或联系系统管理人员。"},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        serverClient->replies["getclientupdate"] = c.reply;
        tap(2, 1);
        // The waiting indicator has to be gone by the time the answer shows, whatever the answer
        // was.
        EXPECT_FALSE(host->waiting);
        ASSERT_NE(lastAlert(), nullptr);
        EXPECT_EQ(lastAlert()->message(), c.message);
        // Closes the alert so that the next round's lastAlert is its own and not this one.
        tapAlert(0);
    }
    // With no reply registered the request itself fails, and the text changes to one that asks the
    // user to check the network settings.
    serverClient->replies.erase("getclientupdate");
    tap(2, 1);
    EXPECT_EQ(lastAlert()->message(),
              "检测更新失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。");
}

}  // namespace
}  // namespace account

namespace account {
namespace {

// Adds the support account and the bar's routes to the page fixture. The base constructor runs
// first, so the user is already signed in here.
class MineBarTest : public MinePageTest {
  protected:
    MineBarTest() {
        // Another test of the program may have looked the keys up already.
        GlobalCache::clearCachedObjects(GlobalCache::kCustomInfo);
        // Both languages get the same entries, so the tests do not depend on which one is in use.
        for (const char* language : {"zh", "en"})
            env.app().customDisplayTable().loadTableFromJson(
                language, R"({"support.username": "10000", "support.nickname": "客服中心"})");
    }
    MineViewController::Routes chatRoutes() {
        MineViewController::Routes routes;
        // Joins the three arguments into one string, so a single comparison covers mode, key and
        // name together.
        routes.makeChat = [this](const std::string& mode, const std::string& jid, const std::string& name) {
            chats.push_back(mode + "|" + jid + "|" + name);
            return std::make_shared<ui::ViewController>();
        };
        // Ignores the search text and returns the same three people each time. The second has no
        // mail address, which matters to invitations by mail.
        routes.searchColleagues = [](const std::string&) {
            return std::vector<controls::Colleague>{{"张三", "13900000001", "zhang@kovara.test"},
                                                    {"李四", "13900000002", ""},
                                                    {"王五", "13900000003", "wang@kovara.test"}};
        };
        return routes;
    }
    std::vector<std::string> chats;
};

// "客服" opens the chat with the support account under its nickname; the
// page's rows stay as they were.
TEST_F(MineBarTest, TheSupportChatOpensFromTheBar) {
    open(chatRoutes());
    // Still the 8 rows of a plain page: these routes add bar buttons, not rows.
    EXPECT_EQ(texts().size(), 8u);
    auto left = screen->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->title(), "客服");
    // The routes used here give neither a message store nor a badge callback, so this also shows
    // that the chat opens without them.
    screen->chatVeskoGroup();
    ui.advance(1);
    EXPECT_EQ(chats, std::vector<std::string>{"chat|10000|客服中心"});
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Without the bar's routes the page has no bar buttons.
    open();
    EXPECT_FALSE(screen->navigationItem().leftBarButtonItem());
    EXPECT_FALSE(screen->navigationItem().rightBarButtonItem());
}

// A picked contact replaces an earlier one of the same mobile; unpicking
// removes the first of that mobile; an empty mobile changes nothing.
TEST_F(MineBarTest, PickedContactsAreKeptOncePerMobile) {
    open(chatRoutes());
    screen->contactsSelectingDic({{"mobile", "1"}, {"email", "a@x.test"}});
    screen->contactsSelectingDic({{"mobile", "2"}});
    // The earlier pick of mobile 1 is removed and the new one goes to the end, so the order
    // becomes 2, 1. Order counts, because recipients are listed in it.
    screen->contactsSelectingDic({{"mobile", "1"}, {"email", "b@x.test"}});
    ASSERT_EQ(screen->selectUserInfo().size(), 2u);
    EXPECT_EQ(screen->selectUserInfo()[0]["mobile"], "2");
    EXPECT_EQ(screen->selectUserInfo()[1]["email"], "b@x.test");
    // Neither the empty mobile nor the unknown 9 matches a pick, so both must remain.
    screen->contactsSelecting("");
    screen->contactsSelecting("9");
    EXPECT_EQ(screen->selectUserInfo().size(), 2u);
    screen->contactsSelecting("2");
    ASSERT_EQ(screen->selectUserInfo().size(), 1u);
    // An unknown channel sends nothing and keeps the picks.
    screen->setSelectType("other");
    screen->gotoSendVesko();
    EXPECT_EQ(screen->selectUserInfo().size(), 1u);
}

// "邀请" > "短信邀请": the picked colleagues' numbers get the invitation text.
TEST_F(MineBarTest, AnInvitationByTextGoesToThePickedNumbers) {
    auto composer = std::make_shared<RecordingMessageComposer>();
    env.app().setMessageComposer(composer);
    open(chatRoutes());
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->title(), "邀请");
    screen->offerInvitation();
    auto sheet = screen->invitationSheet();
    ASSERT_TRUE(sheet);
    // The button is found by its title, so the test does not rely on the sheet's order. The -1
    // stays if the title is missing, and the assertion below stops before it is used as an index.
    int byText = -1;
    for (int i = 0; i < sheet->numberOfButtons(); ++i)
        if (sheet->buttonTitleAtIndex(i) == "短信邀请")
            byText = i;
    ASSERT_GE(byText, 0);
    screen->clickedButtonAtIndex(*sheet, byText);
    ui.advance(1);
    auto* picker = dynamic_cast<controls::ColleaguePickerViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(screen->selectType(), kInviteFriendByMsg);
    // Row 1 is ticked and unticked again, leaving rows 2 and 0. The recipients follow the order of
    // ticking, not that of the list, so the number ending in 3 comes before the one ending in 1.
    picker->toggleRow(2);
    picker->toggleRow(0);
    picker->toggleRow(1);
    picker->toggleRow(1);
    EXPECT_EQ(screen->selectUserInfo().size(), 2u);
    picker->doneAction();
    ui.advance(1);
    const auto shown = composer->open();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->recipients, (std::vector<std::string>{"13900000003", "13900000001"}));
    EXPECT_TRUE(shown->body.starts_with("这个用起来很不错，让工作轻松了，一起来用一下。客户端下载地址：https://"));
    // The picks are cleared once the composer is up, while it is still open, so a later invitation
    // does not start with old names.
    EXPECT_TRUE(screen->selectUserInfo().empty());

    env.app().setMessageComposer(std::make_shared<RecordingMessageComposer>(kMessageComposerNoService));
    screen->sendSystemMessageForMobileArray({"13900000001"});
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), "该设备没有短信功能");
}

// An address book that answers with the entries it was built with and does not fail.
class FixedAddressBook : public AddressBook {
  public:
    explicit FixedAddressBook(std::vector<AddressBookEntry> entries) : entries_(std::move(entries)) {}
    foundation::Result<std::vector<AddressBookEntry>> allEntries() override { return entries_; }

  private:
    std::vector<AddressBookEntry> entries_;
};

// The mail invitation's picker offers the colleagues a mail can reach: with
// the directory's address, else the one the phone's address book keeps for
// their number (however it is written); a ticked colleague is the mail's
// addressee. With nobody to reach, the picker says why.
TEST_F(MineBarTest, TheMailInvitationAddressesTheTickedColleague) {
    auto mail = std::make_shared<RecordingMailComposer>();
    env.app().setMailComposer(mail);
    // The first entry writes its number with country code, space and dashes, yet must match the
    // directory's 13900000002, and its first mail address wins. The second person is only in the
    // phone, not among the colleagues, and must not be offered.
    env.app().setAddressBook(std::make_shared<FixedAddressBook>(std::vector<AddressBookEntry>{
        {"李四", "", "", {"+86 139-0000-0002"}, {"li@book.test", "li@home.test"}},
        {"赵六", "", "", {"13900000009"}, {"zhao@book.test"}}}));
    auto routes = chatRoutes();
    // Unlike the fixture's list, the third colleague has no address here. Neither the directory
    // nor the phone can supply one, so he is left out.
    routes.searchColleagues = [](const std::string&) {
        return std::vector<controls::Colleague>{{"张三", "13900000001", "zhang@kovara.test"},
                                                {"李四", "13900000002", ""},
                                                {"王五", "13900000003", ""}};
    };
    open(routes);
    screen->pickInvitees(kInviteFriendByEmail);
    ui.advance(1);
    auto* picker = dynamic_cast<controls::ColleaguePickerViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    std::vector<std::string> offered;
    for (const auto& person : picker->rows())
        offered.push_back(person.name + " " + person.email);
    EXPECT_EQ(offered, (std::vector<std::string>{"张三 zhang@kovara.test", "李四 li@book.test"}));
    EXPECT_EQ(picker->shownEmptyText(), "");
    // Row 1 of the filtered list is the colleague whose address came from the phone. The mail
    // below shows that the address filled in for the picker travels with the pick.
    picker->toggleRow(1);
    picker->doneAction();
    ui.advance(1);
    auto shown = mail->open();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->recipients, std::vector<std::string>{"li@book.test"});
    EXPECT_TRUE(shown->bccRecipients.empty());
    mail->finish(MailComposeResult::Cancelled);
    ui.advance(1);

    env.app().setAddressBook(std::make_shared<FixedAddressBook>(std::vector<AddressBookEntry>{}));
    // open() copied the routes earlier, so changing them here affects only the page opened next.
    routes.searchColleagues = [](const std::string&) {
        return std::vector<controls::Colleague>{{"王五", "13900000003", ""}};
    };
    open(routes);
    screen->pickInvitees(kInviteFriendByEmail);
    ui.advance(1);
    picker = dynamic_cast<controls::ColleaguePickerViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->rows().empty());
    EXPECT_NE(picker->shownEmptyText(), "");
}

// By mail: the first address is the addressee, the others blind copies;
// colleagues without an address are left out; a failed send says so, and a
// device without a mail account says that instead.
TEST_F(MineBarTest, AnInvitationByMailAddressesTheFirstAndBlindCopiesTheRest) {
    auto mail = std::make_shared<RecordingMailComposer>();
    env.app().setMailComposer(mail);
    open(chatRoutes());
    screen->setSelectType(kInviteFriendByEmail);
    screen->contactsSelectingDic({{"mobile", "1"}, {"email", "a@x.test"}});
    // A pick with an empty address. Of mobiles 1 to 4, the first becomes the addressee, this one
    // is dropped, and 3 and 4 become blind copies.
    screen->contactsSelectingDic({{"mobile", "2"}, {"email", ""}});
    screen->contactsSelectingDic({{"mobile", "3"}, {"email", "c@x.test"}});
    screen->contactsSelectingDic({{"mobile", "4"}, {"email", "d@x.test"}});
    screen->gotoSendVesko();
    auto shown = mail->open();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "New Message");
    EXPECT_EQ(shown->subject, "这个不错，一起来用一下。");
    EXPECT_EQ(shown->recipients, std::vector<std::string>{"a@x.test"});
    EXPECT_EQ(shown->bccRecipients, (std::vector<std::string>{"c@x.test", "d@x.test"}));
    EXPECT_TRUE(shown->body.starts_with("我刚下载了Kerul。\n\nKerul可以快速的找到同事"));
    EXPECT_NE(shown->body.find("\n\n下载地址是：https://"), std::string::npos);
    EXPECT_TRUE(mail->finish(MailComposeResult::Failed));
    ui.advance(1);
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), "Mail sending failed");
    tapAlert(0);

    // A single address leaves nothing for the blind copies, so that list must be empty and not
    // repeat the addressee.
    screen->sendEmailByArray({"only@x.test"});
    EXPECT_EQ(mail->open()->recipients, std::vector<std::string>{"only@x.test"});
    EXPECT_TRUE(mail->open()->bccRecipients.empty());
    EXPECT_TRUE(mail->finish(MailComposeResult::Sent));
    // A mail that was sent closes without a word; of the results tried here only a failure raises
    // an alert.
    EXPECT_EQ(lastAlert(), nullptr);
    // An empty list still opens a mail, just without an addressee, so the first address must not
    // be taken without checking that there is one.
    screen->sendEmailByArray({});
    EXPECT_TRUE(mail->open()->recipients.empty());
    mail->finish(MailComposeResult::Cancelled);

    // Built with false, the composer plays a device without a mail account. Only a fragment of the
    // alert's text is compared.
    env.app().setMailComposer(std::make_shared<RecordingMailComposer>(false));
    screen->sendEmailByArray({"a@x.test"});
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_NE(lastAlert()->message().find("您还没有设置您的‘邮件’"), std::string::npos);
}

}  // namespace
}  // namespace account
