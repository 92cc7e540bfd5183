// The find-expert screen over a generated directory, drawn with the app's
// font and compared with the reference pictures in testdata/snapshots
// (UPDATE_SNAPSHOTS=1 rewrites them).

#include <gtest/gtest.h>

#include <map>

#include "experts/ExpertViewController.h"
#include "experts/SingletonSharedData.h"
#include "experts/TDDepartmentViewController.h"
#include "experts/testing/ExpertDirectoryFixture.h"
#include "net/DirectorySync.h"
#include "experts/testing/ProjectReply.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace experts {
namespace {

using foundation::Json;
using testing::kLiSi;
using testing::kZhangSan;

// Plays the app around the screen. Answers come inside the call unless holdReplies is set, so most
// tests can look at the result in the next line. Of the room creation only createGroup is
// recorded; the other room calls do nothing, and a creation started here goes no further than its
// request.
class ScreenHost : public ExpertScreenHost {
  public:
    ScreenHost(DBAction& contacts, std::string enterCode, Json answer)
        : contacts_(contacts), enterCode_(std::move(enterCode)), answer_(std::move(answer)) {}
    DBAction& contacts() override { return contacts_; }
    std::string enterCode() override { return enterCode_; }
    // Stays D0 whatever writeUserGroup was given, so a screen opened again starts on the own
    // region.
    std::string userCityId() override { return "D0"; }
    // Each region's kept answer; the one given at the start for the others.
    Json cachedAnswer(const std::string& group) override {
        // An answer written through writeCache wins over the starting one. It lives in the host
        // and not in the screen, so a second screen on the same host finds it too.
        auto it = kept_.find(group);
        return it != kept_.end() ? it->second : answer_;
    }
    void queryOnlineExperts(std::function<void(const Json&, const foundation::Status&)> reply) override {
        // The transport is good in this call; a refusal is played through the status inside
        // onlineReply.
        reply(onlineReply, foundation::Status::ok());
    }
    void showPersonCard(const std::string& mobile, const std::optional<std::string>&) override {
        cards.push_back(mobile);
    }
    void showDescription(const std::string& id, const std::string&) override { descriptions.push_back(id); }
    // A plain picture per person, as the avatar files would give.
    void showAvatar(const std::shared_ptr<ui::ImageView>& view, const std::string& mobile) override {
        avatars.push_back(mobile);
        // Eight by eight points of one colour. It makes the picture non-null, which is how a test
        // tells a tile with an expert from other views.
        view->setImage(ui::Image(media::Bitmap(8, 8, 0xFF4477AAu)));
    }
    void fetchAnswer(const std::string& group,
                     std::function<void(const Json&, const foundation::Status&)> reply) override {
        // Recorded before the answer is given or held, so a test can check which group was asked
        // for while the load still runs.
        fetched.push_back(group);
        // There is one slot: a second fetch while the first is held replaces the kept callback, so
        // a test answers each load before it starts the next.
        if (holdReplies)
            held = std::move(reply);
        else
            reply(nextAnswer, nextError);
    }
    void writeCache(const std::string& group, const Json& answer) override {
        written.push_back(group);
        kept_[group] = answer;
    }
    void writeUserGroup(const std::string& group) override { userGroups.push_back(group); }
    void toast(const std::string& text) override { toasts.push_back(text); }
    foundation::NotificationCenter& center() override { return center_; }
    foundation::QueuePtr searchQueue() override { return queue; }
    bool isContactLoading() override { return loading; }
    double currentProgressPercent() override { return progress; }
    std::string userMobile() override { return testing::kOwnMobile; }
    std::string nameOf(const std::string& mobile) override {
        // Falls back to the mobile for a person the contacts do not know, so a known mobile never
        // gives an empty name.
        return contacts_.getTDNameByMobile(mobile).value_or(mobile);
    }
    std::string imServer() override { return "kovara.local"; }
    std::string conferenceHost() override { return "conference.kovara.local"; }
    std::string creationRecord() override { return ""; }
    std::string nowText() override { return ""; }
    // The tests here stop at the group request, which needs no message store. A step that does
    // reach for it ends the run at once instead of working on a false store.
    IMDBAction& store() override { std::abort(); }
    void createGroup(const Json& input) override { created.push_back(input); }
    void addMembers(const Json&, const std::vector<std::string>&) override {}
    void saveExpertGroup(const std::string&, const std::string&, const Json&, SaveReply) override {}
    void leaveRoom(const std::string&) override {}
    void joinRoom(const std::string&) override {}
    void showWaiting(const std::string&) override {}
    void endWaiting() override {}
    void alert(const std::string&, const std::string& message, const std::string&) override {
        alerts.push_back(message);
    }
    void openRoom(const std::string&) override {}
    std::optional<Json> cachedProjects() override { return projects; }
    void fetchProjects(std::function<void(bool)> done) override {
        ++projectFetches;
        // The new projects are kept before done is called, so a callback that reads cachedProjects
        // finds them. With nextProjects unset the old ones stay and done gets false.
        if (nextProjects)
            projects = nextProjects;
        done(nextProjects.has_value());
    }

    foundation::QueuePtr queue = foundation::DispatchQueue::serial("test.expert-search");
    std::vector<std::string> cards, descriptions, alerts, avatars;
    Json onlineReply{{"status", "0"}, {"result", Json::array({kZhangSan})}};
    std::vector<Json> created;
    std::vector<std::string> fetched, written, toasts, userGroups;
    Json nextAnswer;
    foundation::Status nextError = foundation::Status::ok();
    // The server's answer comes later, when the test gives it.
    bool holdReplies = false;
    // The background directory sync.
    bool loading = false;
    // Handed on without scaling: 0.5 is expected as 0.5 on the progress line.
    double progress = 0;
    // Tests take it out with std::exchange, which empties the slot before the callback runs. The
    // callback is then used once, and a fetch made from inside it could be held again.
    std::function<void(const Json&, const foundation::Status&)> held;
    std::optional<Json> projects;      // kept
    std::optional<Json> nextProjects;  // what a fetch keeps; nothing: it fails
    int projectFetches = 0;

  private:
    DBAction& contacts_;
    std::string enterCode_;
    Json answer_;
    std::map<std::string, Json> kept_;
    foundation::NotificationCenter center_;
};

// Puts the screen in a navigation controller in a window, over the generated directory, with two
// favourites in the answer. The helpers find rows by code or mobile and not by fixed positions, as
// opening a row moves those below it.
class ExpertScreen : public testing::ExpertDirectoryFixture {
  protected:
    ui::testing::UiTestEnvironment ui;
    // Sets the app's font for as long as this member lives. It and the environment are declared
    // before the screen and the window, so they are still there when those are destroyed.
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::unique_ptr<ScreenHost> host;
    std::shared_ptr<ExpertViewController> screen;
    std::shared_ptr<ui::Window> window;

    void SetUp() override {
        ExpertDirectoryFixture::SetUp();
        // The shared data is one object for the whole process; without the reset a favourite added
        // in one test would show up in the next.
        SingletonSharedData::instance().reset();
        // One favourite is a bare mobile and the other an object with CONTACT_STAFF_ID, so both
        // forms are read in every test. This comes before the host is made, because the host takes
        // its own copy of the answer.
        answer["constacts"] = Json::array({kLiSi, Json{{"CONTACT_STAFF_ID", kZhangSan}}});
        host = std::make_unique<ScreenHost>(*store, options.enterCode, answer);
        screen = std::make_shared<ExpertViewController>(*host);
        window = ui.showWindow(std::make_shared<ui::NavigationController>(screen));
        // Gives the screen a second of test time to settle before a test looks at it or draws it.
        ui.advance(1);
    }
    void TearDown() override {
        SingletonSharedData::instance().reset();
        ExpertDirectoryFixture::TearDown();
    }

    // Searches only the rows the list holds now, so a department under a closed parent gives kNone
    // until that parent is opened.
    std::size_t rowOf(TDDepartmentView& list, const std::string& code) {
        for (std::size_t i = 0; i < list.rows().size(); ++i)
            if (list.rows()[i].code == code)
                return i;
        return kNone;
    }
    std::size_t expertRowOf(TDDepartmentView& list, const std::string& mobile) {
        // Expert rows carry an index into the directory and no mobile, so the mobile is first
        // turned into that index.
        return list.rows().findExpert(screen->directory()->expertIndex(mobile));
    }
    // Opens the tree down to 张三's row; its index, or kNone.
    std::size_t openDownToZhang(TDDepartmentView& tree) {
        // The order is from parent to child: each tap adds the rows among which the next code is
        // looked up.
        for (const char* code : {"H1", "H2", "V0"})
            tree.tapRow(rowOf(tree, code));
        return expertRowOf(tree, kZhangSan);
    }
    // Plays typing by hand: begin editing enters search mode, then the text is set and the change
    // is reported. When it returns, the results are on the screen.
    void type(const std::string& text) {
        screen->shouldBeginEditing(*screen->expertSearchBar());
        screen->expertSearchBar()->setText(text);
        screen->textDidChange(*screen->expertSearchBar(), text);
        // An empty block on the serial queue returns only after the search queued before it has
        // finished. Only then can runMain deliver what that search sent back to the main queue;
        // the other way round it could find nothing.
        host->queue->sync([] {});
        ui.runMain();
        ui.advance(0.1);
    }
    ::testing::AssertionResult matches(const std::string& name) {
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }
};

TEST_F(ExpertScreen, DepartmentTreeOpenedDownToAnExpertWithTheBar) {
    auto& tree = *screen->departmentContentView();
    const std::size_t zhang = openDownToZhang(tree);
    ASSERT_NE(zhang, kNone);
    tree.tapRow(zhang);  // ticked: the bar comes up
    EXPECT_EQ(screen->toolBarView()->selectMemberArray(), std::vector<std::string>{kZhangSan});
    // Brings H1 to the top so that the picture does not depend on where opening the rows left the
    // list.
    tree.tableView()->scrollToRow({0, static_cast<int>(rowOf(tree, "H1"))},
                                  ui::TableViewScrollPosition::Top, false);
    // Time for the bar to finish coming up, so the picture is drawn at rest.
    ui.advance(0.5);
    EXPECT_TRUE(matches("find_expert_department_tree"));
}

TEST_F(ExpertScreen, SubjectTreeAndFavourites) {
    screen->selectPage(1);
    auto& subjects = *screen->subjectContentView();
    subjects.tapRow(rowOf(subjects, "V0"));
    ui.advance(0.5);
    EXPECT_TRUE(matches("find_expert_subjects"));
    screen->selectPage(2);
    ui.advance(0.5);
    // The two favourites that the fixture put into the answer.
    EXPECT_EQ(screen->favoriteExpertContentView()->rows().size(), 2u);
    EXPECT_TRUE(matches("find_expert_favourites"));
}

TEST_F(ExpertScreen, SearchWithItsMarks) {
    type("张三");
    auto& search = *screen->aExpertSearchView();
    ASSERT_EQ(search.rows().size(), 1u);
    search.tapRow(0);
    // Row 1 exists only because the tap before it opened row 0: the search began with a single
    // row.
    search.tapRow(1);
    ui.advance(0.5);
    EXPECT_TRUE(matches("find_expert_search"));
}

// A refused online list shows the server's words only when they are a text.
TEST_F(ExpertScreen, ARefusedOnlineListShowsOnlyATextAsTheServersWords) {
    const char* kServerError = "服务器异常,无法同步专家信息。请稍后再试，或联系系统管理人员。";
    // A number, an array that holds a text and a missing desc all fall back to the fixed text;
    // only a plain string is shown as it came.
    const std::vector<std::pair<Json, std::string>> cases{
        {Json{{"status", "1"}, {"desc", "专家库维护中"}}, "专家库维护中"},
        {Json{{"status", "1"}, {"desc", 15}}, kServerError},
        {Json{{"status", "1"}, {"desc", Json::array({"专家库维护中"})}}, kServerError},
        {Json{{"status", "1"}}, kServerError},
    };
    for (const auto& [reply, alert] : cases) {
        SCOPED_TRACE(reply.dump());
        // One host serves all the cases, so the alert of the case before would spoil the exact
        // comparison below.
        host->alerts.clear();
        host->onlineReply = reply;
        screen->getOnlineExpertList();
        EXPECT_EQ(host->alerts, std::vector<std::string>{alert});
    }
}

TEST_F(ExpertScreen, ASixthTickIsRefusedAndTheBarLeadsToTheRoom) {
    const auto& experts = screen->directory()->experts();
    auto& bar = *screen->toolBarView();
    // The sixth pass, with i at 5, meets a full bar: the selection stays at five and one alert
    // names the limit.
    for (std::size_t i = 0; i < 6; ++i)
        screen->didSelectExpertMobile(experts[i].mobile);
    EXPECT_EQ(bar.selectMemberArray().size(), 5u);
    EXPECT_EQ(host->alerts, std::vector<std::string>{"选专家不能多于5个"});
    ui.advance(0.5);
    EXPECT_TRUE(matches("find_expert_selection_bar"));
    // Tiles count from 0, so this is the last of the five, and four experts remain for the room.
    bar.tapTile(4);
    EXPECT_EQ(bar.selectMemberArray().size(), 4u);
    // Enter hands the ticked experts to the room creation. Its request is recorded inside the
    // call, and the prefix holds the user's own mobile.
    bar.enterBtnAction();
    ASSERT_EQ(host->created.size(), 1u);
    EXPECT_EQ(host->created[0]["roomPreStr"], std::string("dv_2_") + testing::kOwnMobile + "_0");
}

// A finger on a row's avatar opens the card and ticks no one; on a
// department's information icon, its description; on a bar tile, the tile's
// expert goes.
TEST_F(ExpertScreen, AvatarsOpenTheCardInfoIconsTheDescriptionAndATileTapRemoves) {
    auto& tree = *screen->departmentContentView();
    const std::size_t zhang = openDownToZhang(tree);
    ASSERT_NE(zhang, kNone);
    // The row is scrolled into view and given time for layout first, because the tap needs a real
    // cell and its views.
    tree.tableView()->scrollToRow({0, static_cast<int>(zhang)}, ui::TableViewScrollPosition::Top,
                                  false);
    ui.advance(0.5);
    ui::TableViewCell* cell = tree.tableView()->cellForRow({0, static_cast<int>(zhang)});
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->contentView()->viewWithTag(12), nullptr);
    // A tap at the avatar's place goes through touch handling, so it would also show a touch that
    // reached the row and ticked the expert.
    ui::testing::tap(*cell->contentView()->viewWithTag(12));
    ui.advance(0.5);
    EXPECT_EQ(host->cards, std::vector<std::string>{kZhangSan});
    EXPECT_TRUE(screen->toolBarView()->selectMemberArray().empty()) << "the avatar ticks no one";
    EXPECT_NE(std::find(host->avatars.begin(), host->avatars.end(), kZhangSan), host->avatars.end());

    const int h1 = static_cast<int>(rowOf(tree, "H1"));
    tree.tableView()->scrollToRow({0, h1}, ui::TableViewScrollPosition::Top, false);
    ui.advance(0.5);
    ui::TableViewCell* dept = tree.tableView()->cellForRow({0, h1});
    ASSERT_NE(dept, nullptr);
    ASSERT_NE(dept->contentView()->viewWithTag(4), nullptr);
    // H1 was opened on the way down to 张三, so if this tap reached the row it would close it.
    ui::testing::tap(*dept->contentView()->viewWithTag(4));
    ui.advance(0.5);
    EXPECT_EQ(host->descriptions, std::vector<std::string>{"H1"});
    EXPECT_EQ(tree.rows()[rowOf(tree, "H1")].open, true) << "the icon does not close the row";

    // Two ticked; a finger on the first tile removes that expert.
    const auto& experts = screen->directory()->experts();
    screen->didSelectExpertMobile(experts[0].mobile);
    screen->didSelectExpertMobile(experts[1].mobile);
    ui.advance(0.5);
    auto& bar = *screen->toolBarView();
    // Walks the bar depth first and returns the first view with tag 1 that directly holds an image
    // view with a picture. It is a std::function because a lambda held in auto could not call
    // itself by name.
    std::function<ui::View*(ui::View&)> findTile = [&](ui::View& in) -> ui::View* {
        for (const auto& child : in.subviews()) {
            const auto& parts = child->subviews();
            // The tag alone is not enough: the picture tells a tile filled with an expert from
            // another view that has the same tag.
            if (child->tag() == 1 && std::any_of(parts.begin(), parts.end(), [](const auto& part) {
                    auto* picture = dynamic_cast<ui::ImageView*>(part.get());
                    return picture && !picture->image().isNull();
                }))
                return child.get();
            if (auto* found = findTile(*child))
                return found;
        }
        return nullptr;
    };
    ui::View* first = findTile(bar);
    ASSERT_NE(first, nullptr) << "the first tile, with its avatar picture";
    ui::testing::tap(*first);
    ui.advance(0.5);
    // The second expert is the one left, which shows that the tap removed the tile it hit and not
    // the last one added.
    EXPECT_EQ(bar.selectMemberArray(), std::vector<std::string>{experts[1].mobile});
}

TEST_F(ExpertScreen, APickedDepartmentBecomesTheRootOnlyAfterItsAnswer) {
    const std::size_t before = screen->departmentContentView()->rows().size();
    // Three loads of D1 follow: a broken transport, an answer with a refusing status, and a good
    // one. Only the last may move the root.
    host->nextError = foundation::Status::error("down");
    screen->loadInitTDData("D1");
    EXPECT_EQ(screen->defaultDeptId(), "D0");
    EXPECT_EQ(screen->departmentContentView()->rows().size(), before);
    EXPECT_EQ(host->toasts.size(), 1u);
    host->nextError = foundation::Status::ok();
    // The transport is good but the status is not "0", so the answer must be neither cached nor
    // taken as the user's group.
    host->nextAnswer = {{"status", "1"}};
    screen->loadInitTDData("D1");
    EXPECT_EQ(screen->defaultDeptId(), "D0");
    EXPECT_TRUE(host->written.empty());
    EXPECT_TRUE(host->userGroups.empty());

    host->nextAnswer = answer;
    screen->loadInitTDData("D1");
    EXPECT_EQ(screen->defaultDeptId(), "D1");
    EXPECT_EQ(host->written, std::vector<std::string>{"D1"});
    // The user's group is kept once, when it changes.
    EXPECT_EQ(host->userGroups, std::vector<std::string>{"D1"});
    // D1 is the root already, so this load must not add a second entry to the groups.
    screen->loadInitTDData("D1");
    EXPECT_EQ(host->userGroups, std::vector<std::string>{"D1"});
    EXPECT_EQ(screen->directory()->root(), "D1");
    // A fresh tree: nothing of the old root's rows is left.
    for (const auto& row : screen->departmentContentView()->rows().rows())
        EXPECT_NE(row.code, "H1");
}

TEST_F(ExpertScreen, FavouritesOfAnotherRegionKeepTheirRowsAfterTheRegionChanges) {
    auto& favourites = *screen->favoriteExpertContentView();
    ASSERT_EQ(favourites.rows().size(), 2u);
    // The picked region holds none of the favourites among its experts.
    // The server's favourite row gives its level; so does the card's pending one.
    Json contacts = Json::array({kLiSi, Json{{"CONTACT_STAFF_ID", kZhangSan}, {"ICR", "5"}}});
    const std::string added = "13700000077";
    // Added before the load, so it is still pending when the D1 answer is built in and comes
    // third, after the two the server lists.
    SingletonSharedData::instance().addFavoriteExpert(added, host->userMobile(),
                                                      Json{{"mobile", added}, {"ICR", "3"}});
    host->nextAnswer = {{"status", "0"}, {"experts", Json::array()}, {"constacts", contacts}};
    screen->loadInitTDData("D1");
    // With no experts in the new region, the rows cannot take their names and levels from the
    // directory.
    ASSERT_EQ(screen->directory()->experts().size(), 0u);
    ASSERT_EQ(favourites.rows().size(), 3u);
    struct Row {
        std::string mobile;
        // Empty for 李四, who comes as a bare mobile and so has no ICR; the texts "5" and "3" of the
        // other two become the numbers 5 and 3.
        std::optional<int> level;
    } const rows[] = {{kLiSi, std::nullopt}, {kZhangSan, 5}, {added, 3}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(favourites.favourites()[i].mobile, rows[i].mobile);
        EXPECT_EQ(favourites.favourites()[i].name, host->nameOf(rows[i].mobile));
        EXPECT_EQ(favourites.favourites()[i].level, rows[i].level) << rows[i].mobile;
    }
    // A tap ticks the expert into the bar as anywhere else.
    favourites.tapRow(1);
    ASSERT_NE(screen->toolBarView(), nullptr);
    EXPECT_EQ(screen->toolBarView()->selectMemberArray(), std::vector<std::string>{kZhangSan});
}

TEST_F(ExpertScreen, AFavouriteMadeElsewhereIsListedBackInTheOwnRegion) {
    // Made on the card: pending until a directory answer lists it.
    const std::string added = "13700000077";
    // Put in under the user's own mobile, with the level as a text, before any answer lists it.
    SingletonSharedData::instance().addFavoriteExpert(added, host->userMobile(),
                                                      Json{{"mobile", added}, {"ICR", "3"}});
    // Another region's answer lists it among the user's favourites.
    Json contacts = answer["constacts"];
    contacts.push_back({{"CONTACT_STAFF_ID", added}, {"ICR", "3"}});
    host->nextAnswer = {{"status", "0"}, {"experts", Json::array()}, {"constacts", contacts}};
    screen->loadInitTDData("D1");
    // The new favourite is now both pending and in the D1 answer, yet it must show once: three
    // rows, not four.
    ASSERT_EQ(screen->favoriteExpertContentView()->rows().size(), 3u);

    // Opened again, the screen starts on the own region from its kept answer.
    screen = std::make_shared<ExpertViewController>(*host);
    window = ui.showWindow(std::make_shared<ui::NavigationController>(screen));
    ui.advance(1);
    ASSERT_EQ(screen->defaultDeptId(), "D0");
    auto& favourites = *screen->favoriteExpertContentView();
    ASSERT_EQ(favourites.rows().size(), 3u);
    EXPECT_EQ(favourites.favourites()[2].mobile, added);
    EXPECT_EQ(favourites.favourites()[2].level, 3);
    // The own region's experts are its own still.
    EXPECT_FALSE(screen->directory()->experts().empty());
}

TEST_F(ExpertScreen, TheAllDepartmentsPanelMovesTheRootToAPickedDepartment) {
    ui::testing::tap(*screen->rightButton());
    ui.advance(0.6);
    auto* panel = screen->showAllDeptsView();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isOpen());
    ASSERT_GE(panel->newDataSource().size(), 1u);
    EXPECT_EQ(panel->currentDeptId(), "D0");
    EXPECT_TRUE(matches("find_expert_all_departments"));

    // Pick the first department that is not the root; its answer is late.
    panel->tableView()->layoutIfNeeded();
    auto* cell = dynamic_cast<TDShowDeptsCell*>(panel->tableView()->cellForRow({0, 0}));
    ASSERT_NE(cell, nullptr);
    const auto& row = panel->newDataSource()[0];
    ASSERT_EQ(row.size(), 2u);
    // One row shows two departments, one in each half of the cell. If D0 is in the first half the
    // second is picked, otherwise the first, so the pick is never the present root.
    const bool firstIsRoot = row[0]["deptid"] == "D0";
    const std::string picked = row[firstIsRoot ? 1 : 0]["deptid"];
    // Set before the tap; otherwise the answer would come inside it and the running indicator
    // could not be seen.
    host->holdReplies = true;
    ui::testing::tap(firstIsRoot ? *cell->secondHalf() : *cell->firstHalf());
    EXPECT_EQ(host->fetched, std::vector<std::string>{picked});
    EXPECT_TRUE(screen->activityIndicator()->isAnimating());
    ui.advance(0.6);
    // The panel closes on the pick and does not wait for the answer, which is still held here.
    EXPECT_FALSE(panel->isOpen());

    // A failed load keeps the root and puts the highlight back on it.
    std::exchange(host->held, nullptr)(Json(), foundation::Status::error("down"));
    EXPECT_FALSE(screen->activityIndicator()->isAnimating());
    EXPECT_EQ(screen->defaultDeptId(), "D0");
    EXPECT_EQ(panel->currentDeptId(), "D0");

    // Picked again with a good answer, the department is the new root.
    screen->showAllDeptsAction();
    ui.advance(0.6);
    ui::testing::tap(firstIsRoot ? *cell->secondHalf() : *cell->firstHalf());
    std::exchange(host->held, nullptr)(answer, foundation::Status::ok());
    EXPECT_EQ(screen->defaultDeptId(), picked);
    EXPECT_EQ(panel->currentDeptId(), picked);
    // Not while searching.
    ui.advance(0.6);
    // The time before this lets the panel close fully, so the check below can only fail if the
    // button opened it again during the search.
    type("张");
    screen->showAllDeptsAction();
    ui.advance(0.6);
    EXPECT_FALSE(panel->isOpen());
}

TEST_F(ExpertScreen, TheFavouritesPullReloadsAndTheControlAlwaysEnds) {
    screen->selectPage(2);
    ui.advance(0.5);
    auto& favourites = *screen->favoriteExpertContentView();
    ASSERT_NE(favourites.refreshView(), nullptr);
    const auto state = [&] { return favourites.refreshView()->state(); };
    const auto pullDown = [&] {
        // Pulls the list down by 300 points, from 40 to 340, far enough to start a reload.
        ui::testing::drag(*favourites.tableView(), {160, 40}, {160, 340}, 10, 0.3);
        ui.advance(1);
    };
    // Holding the answer keeps the control in its refreshing state long enough to be checked and
    // drawn.
    host->holdReplies = true;

    // A failed reload ends the control and keeps the list.
    pullDown();
    ASSERT_EQ(host->fetched, std::vector<std::string>{"D0"});
    EXPECT_EQ(state(), PullRefreshView::State::kRefreshing);
    EXPECT_TRUE(matches("find_expert_favourites_refreshing"));
    std::exchange(host->held, nullptr)(Json(), foundation::Status::error("down"));
    EXPECT_EQ(state(), PullRefreshView::State::kIdle);
    EXPECT_FALSE(favourites.isLoading());
    EXPECT_EQ(host->toasts.size(), 1u);
    EXPECT_EQ(favourites.rows().size(), 2u);

    // Too soon after the last accepted pull: refused with the toast.
    pullDown();
    EXPECT_EQ(host->fetched.size(), 1u);
    EXPECT_EQ(host->toasts.back(), kPullTooSoonText);
    EXPECT_EQ(state(), PullRefreshView::State::kIdle);

    // Five minutes on, a good answer with a new favourite is cached and shown.
    ui.advance(301);
    pullDown();
    ASSERT_EQ(host->fetched.size(), 2u);
    Json fresh = answer;
    // An expert of the directory who is not a favourite yet, so the list grows from two rows to
    // three.
    const std::string added = screen->directory()->experts()[3].mobile;
    fresh["constacts"].push_back(Json{{"CONTACT_STAFF_ID", added}});
    std::exchange(host->held, nullptr)(fresh, foundation::Status::ok());
    EXPECT_EQ(state(), PullRefreshView::State::kIdle);
    // Exactly one entry: the failed load before it left the cache alone.
    EXPECT_EQ(host->written, std::vector<std::string>{"D0"});
    EXPECT_EQ(favourites.rows().size(), 3u);
}

TEST_F(ExpertScreen, TheSyncPanelCoversThePagesAndTheNewDirectoryIsShownAfter) {
    // Set before the screen appears, as this is the case of a sync that is already running when
    // the user arrives and whose start notice was missed.
    host->loading = true;
    host->progress = 0.5;
    screen->viewWillAppear(false);
    ui.advance(0.2);
    auto& panel = screen->syncPanel();
    ASSERT_FALSE(panel.loadingContactView()->isHidden());
    EXPECT_TRUE(screen->contentMainView()->isHidden());
    EXPECT_DOUBLE_EQ(panel.progressLine()->percent(), 0.5);
    EXPECT_TRUE(matches("find_expert_sync_panel"));

    // The sync writes a new answer with one more favourite.
    Json fresh = answer;
    fresh["constacts"].push_back(Json{{"CONTACT_STAFF_ID", screen->directory()->experts()[3].mobile}});
    // The new answer is kept and the loading flag cleared before the success notice goes out,
    // since the screen reads both from the host in response to it.
    host->writeCache("D0", fresh);
    host->loading = false;
    host->center().post(net::kJsonContactInfoBackSynSuccess);
    ui.advance(0.5);
    // The new directory comes with a delay: half a second after the notice the old two favourites
    // still show, and after a full second there are three.
    EXPECT_EQ(screen->favoriteExpertContentView()->rows().size(), 2u);
    ui.advance(0.5);
    EXPECT_TRUE(panel.loadingContactView()->isHidden());
    EXPECT_FALSE(screen->contentMainView()->isHidden());
    EXPECT_EQ(screen->favoriteExpertContentView()->rows().size(), 3u);

    // A failed sync: the toast, and the pages as they were.
    host->center().post(net::kJsonContactInfoBackSynStart);
    EXPECT_FALSE(panel.loadingContactView()->isHidden());
    host->center().post(net::kJsonContactInfoBackSynError);
    EXPECT_TRUE(panel.loadingContactView()->isHidden());
    EXPECT_FALSE(screen->contentMainView()->isHidden());
    ASSERT_FALSE(host->toasts.empty());
    EXPECT_EQ(host->toasts.back(),
              "服务器或网络异常,无法同步专家信息。请稍后再试，或联系系统管理人员。");
    // The third favourite stays, so a failed sync does not undo what the one before it brought.
    EXPECT_EQ(screen->favoriteExpertContentView()->rows().size(), 3u);
}

TEST_F(ExpertScreen, TheProjectPageFetchesOnceOpensProjectsAndListsASubProjectsPeople) {
    // Nothing kept and the fetch fails: an empty page, fetched only once.
    screen->selectPage(ExpertViewController::kProjectsPage);
    screen->selectPage(0);
    screen->selectPage(ExpertViewController::kProjectsPage);
    // Leaving the page and coming back does not try again after a failure; a later fetch needs a
    // pull.
    EXPECT_EQ(host->projectFetches, 1);
    auto& projects = *screen->projectsView();
    EXPECT_EQ(projects.rows().size(), 0u);
    EXPECT_FALSE(projects.isLoading());

    // A pull fetches it; the tree lists the top projects.
    host->nextProjects = testing::projectReply();
    // Calls the refresh handler directly, in place of a finger's drag.
    projects.slimeRefreshStartRefresh();
    EXPECT_EQ(host->projectFetches, 2);
    ASSERT_EQ(projects.rows().size(), 3u);
    projects.tapRow(0);  // 智慧园区: its sub-project, then its own people
    // Three top projects and the two rows under the first: S1 at index 1 and a person at index 2.
    ASSERT_EQ(projects.rows().size(), 5u);
    EXPECT_EQ(projects.rows()[1].code, "S1");
    projects.tapRow(2);  // 李四 is ticked through the bar
    EXPECT_EQ(screen->toolBarView()->selectMemberArray(), std::vector<std::string>{testing::kLi});
    ui.advance(0.5);
    EXPECT_TRUE(matches("find_expert_projects"));

    // A sub-project does not open: its people are listed on their own screen.
    projects.tapRow(1);
    // Lets the push finish, so that the people's screen is on top before it is looked up.
    ui.advance(1);
    EXPECT_EQ(projects.rows().size(), 5u);
    auto* level = dynamic_cast<TDDepartmentViewController*>(
        screen->navigationController()->topViewController());
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->dataSource().size(), 1u);
    EXPECT_EQ(level->dataSource()[0]["phone"], testing::kZhang);
    // The flag is a text and not a bool. Only 李四 is in the bar, so the one person listed here
    // shows as not ticked.
    EXPECT_EQ(level->dataSource()[0]["isSelectKey"], "NO");
    EXPECT_TRUE(matches("find_expert_project_people"));
    // Closing the project removes everything below it.
    screen->navigationController()->popViewController(false);
    projects.tapRow(0);
    EXPECT_EQ(projects.rows().size(), 3u);
}

// The tabs answer a finger, a swiped page takes its tab along, and what the
// page shown is decides the search and the project page's first fetch.
TEST_F(ExpertScreen, TabsAndSwipesMoveThePageAndTheSearchFollowsIt) {
    // The screen hands the pages out as a plain view; the cast gives access to the offset, which
    // is the page number times the width of one page.
    auto* scroll = dynamic_cast<ui::ScrollView*>(screen->contentMainView());
    ASSERT_NE(scroll, nullptr);
    const double width = scroll->bounds().width();
    const double middle = scroll->bounds().height() / 2;
    ui::testing::tap(*screen->tabLabel(1));
    ui.advance(1);
    EXPECT_EQ(screen->currentPage(), 1);
    EXPECT_EQ(scroll->contentOffset().x, width);
    EXPECT_FALSE(screen->tabLabel(1)->textColor() == ui::Color::black());
    EXPECT_TRUE(screen->tabLabel(0)->textColor() == ui::Color::black());

    // A swipe to the favourites, then one to the projects, which fetches them.
    for (int page : {2, ExpertViewController::kProjectsPage}) {
        SCOPED_TRACE(page);
        // The points lie in the scrolled content, so they start on the page before the target.
        // With a width of 320 and page 2, the finger goes from 576 to 352, seven tenths of a page
        // to the left.
        ui::testing::swipe(*scroll, {width * (page - 1) + width * 0.8, middle},
                           {width * (page - 1) + width * 0.1, middle});
        ui.advance(1);
        EXPECT_EQ(screen->currentPage(), page);
        EXPECT_EQ(scroll->contentOffset().x, width * page);
        EXPECT_FALSE(screen->tabLabel(page)->textColor() == ui::Color::black());
        EXPECT_TRUE(screen->tabLabel(page - 1)->textColor() == ui::Color::black());
    }
    EXPECT_EQ(host->projectFetches, 1) << "the project page is fetched when first shown";

    // Searching on the project page searches the projects.
    host->projects = testing::projectReply();
    // The screen does not see the host's new projects by itself; this makes it read the kept ones
    // before the search.
    screen->reloadProjects();
    type("网络");
    // The same typing shows the expert results on other pages; here the page reached by the swipe
    // picks the project results.
    EXPECT_FALSE(screen->projectsSearchView()->isHidden());
    EXPECT_TRUE(screen->aExpertSearchView()->isHidden());
}

TEST_F(ExpertScreen, TheProjectSearchShowsWhatMatchedWithItsMarks) {
    host->projects = testing::projectReply();
    screen->reloadProjects();
    screen->selectPage(ExpertViewController::kProjectsPage);
    type("网络");
    auto& search = *screen->projectsSearchView();
    EXPECT_FALSE(search.isHidden());
    EXPECT_TRUE(screen->aExpertSearchView()->isHidden());
    ASSERT_EQ(search.rows().size(), 2u);  // 王五's project, then 园区网络's
    EXPECT_EQ(search.rows()[0].code, "T2");
    search.tapRow(0);
    // Opening the first match adds one row, the person at index 1; the second match moves down to
    // index 2.
    ASSERT_EQ(search.rows().size(), 3u);
    // A person's row holds an index into the tree's staff list, so the mobile is looked up there.
    EXPECT_EQ(search.projectTree()->staff[search.rows()[1].expert].mobile, testing::kWang);
    ui.advance(0.5);
    EXPECT_TRUE(matches("find_expert_project_search"));
    screen->cancelExpertSearch();
    EXPECT_TRUE(search.isHidden());
    // Leaving the search empties the results as well as hiding them, so the next search does not
    // begin with old rows.
    EXPECT_EQ(search.rows().size(), 0u);
}

// Search mode takes the whole screen: the navigation bar goes, the search
// bar stands under the status bar; a card from the results brings the bar
// back first, and so does leaving search mode.
TEST_F(ExpertScreen, SearchModeHidesTheNavigationBarUntilACardOpensOrTheSearchEnds) {
    auto* nav = screen->navigationController();
    ASSERT_NE(nav, nullptr);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(screen->expertSearchBar()->frame().origin.y, 0);
    type("zhang");
    EXPECT_TRUE(nav->isNavigationBarHidden());
    // With the navigation bar gone the search bar would lie under the status bar at 0, so it moves
    // down by that height, and the results start where it ends.
    EXPECT_EQ(screen->expertSearchBar()->frame().origin.y, ui::Screen::kStatusBarHeight);
    EXPECT_EQ(screen->aExpertSearchView()->frame().origin.y,
              ui::Screen::kStatusBarHeight + screen->expertSearchBar()->frame().size.height);

    // Calls the handler that an avatar tap in the results would reach.
    screen->aExpertSearchView()->handleDidClickAvatarImageEvent(testing::kZhangSan, std::nullopt);
    EXPECT_FALSE(nav->isNavigationBarHidden()) << "the card opens under the bar";
    ASSERT_EQ(host->cards.size(), 1u);
    // The search was never ended, so coming back has to hide the navigation bar once more.
    screen->viewWillAppear(false);  // back from the card, still searching
    EXPECT_TRUE(nav->isNavigationBarHidden());

    screen->cancelExpertSearch();
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(screen->expertSearchBar()->frame().origin.y, 0);
}

}  // namespace
}  // namespace experts
