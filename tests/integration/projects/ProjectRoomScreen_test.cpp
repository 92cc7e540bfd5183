// Members' project rooms open on the stack, each over its own engine:
// texts go both ways, a task the office assigns through the control route
// reaches the open rooms as its card, and the project's end takes the
// input away in the open rooms without reopening them. Three members write
// text through the "@" picker, a picture, a voice clip and a location, each
// reaching the other two rooms; a stage the office records reaches every
// room as its row, which opens the business task detail.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/testing/AppTestEnvironment.h"
#include "chat/screen/cells/IMLocationCell.h"
#include "chat/screen/cells/IMPicCell.h"
#include "chat/screen/cells/IMRecCell.h"
#include "chat/screen/core/ChatEngine.h"
#include "chat/screen/core/ChatFileTransfer.h"
#include "chat/screen/core/ChatPictureSender.h"
#include "chat/screen/core/IMMentionView.h"
#include "chat/screen/core/TDMentionPersonViewController.h"
#include "chat/screen/location/LocationServiceViewController.h"
#include "chat/screen/project/AssignTaskCell.h"
#include "chat/screen/project/ICTIMViewController.h"
#include "net/AFNetworkManager.h"
#include "net/ServiceAddresses.h"
#include "platform/av/AudioSystem.h"
#include "platform/av/testing/AudioFixtures.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/location/LocationManager.h"
#include "platform/media/ImageResources.h"
#include "platform/media/SampleMedia.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "projects/cells/TDNPTaskCell.h"
#include "projects/tasks/TDNPTaskDetailViewController.h"
#include "projects/tasks/TDTaskDetailViewController.h"
#include "app/services/UserPrompts.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/ClockPump.h"
#include "tests/integration/projects/StackProjectServer.h"
#include "tests/integration/questions/WorkRoomMember.h"

namespace integration {
namespace {

using foundation::Json;

constexpr const char* kCreator = "13800000001";
constexpr const char* kMember = "13800000002";
constexpr const char* kThird = "13800000004";

class RoomMember : public WorkRoomMember {
  public:
    explicit RoomMember(const std::string& user) : WorkRoomMember(user), mobile(user) {}

    // The member's project room over its own engine and store, in a window;
    // `files` carries its pictures and voice clips, `project` its project
    // screens (stage rows open the business task detail).
    void open(ui::testing::UiTestEnvironment& ui, AppTestEnvironment& env, const Json& item,
              std::shared_ptr<chatcore::ChatFileTransfer> files = nullptr,
              std::optional<projects::ProjectContext> project = std::nullopt) {
        ICTIMViewController::Dependencies deps;
        deps.store = [engine = rig().enginePtr()] { return engine->store(); };
        deps.app = &env.app();
        deps.engine = chatcore::engineOf(rig().enginePtr());
        deps.center = &rig().center();
        deps.files = std::move(files);
        // Named as the stores name the signed-in user when they look for a mention.
        deps.memberRecords = [engine = rig().enginePtr()](const std::vector<std::string>& mobiles) {
            std::vector<Json> out;
            for (const auto& m : mobiles)
                out.push_back({{"mobile", m}, {"name", engine->store()->services().nameFromDBMobile(m)}, {"deptname", ""}});
            return out;
        };
        if (project) {
            deps.links.makeTaskDetail = [context = *project](const std::string& task, const std::string& stage) {
                return std::make_shared<projects::TDNPTaskDetailViewController>(context, task, stage);
            };
            deps.taskStageCell = [](const MessageInfo& row, std::function<void()> openTask)
                -> std::shared_ptr<ui::TableViewCell> { return projects::TDNPTaskCell::roomRow(row, std::move(openTask)); };
        }
        room = std::make_shared<ICTIMViewController>(ICTIMViewController::Opening::fromFoundItem(item),
                                                     std::move(deps));
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window = ui.showWindow(nav);
        nav->pushViewController(room, false);
        ui.advance(1);
    }
    void close() {
        room.reset();
        nav.reset();
        window.reset();
    }
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> texts;
        for (const auto& row : room->core().rows().rows())
            texts.push_back(row.mMessage.value_or(""));
        return texts;
    }
    bool shows(const std::string& text) const {
        const auto texts = shownTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // The shown row of a message id, or null.
    const MessageInfo* shownRow(const std::string& id) const {
        auto& rows = room->core().rows();
        const auto index = rows.indexOf(id);
        return index ? &rows.row(*index) : nullptr;
    }
    template <class Cell>
    std::shared_ptr<Cell> cellOf(const std::string& id) const {
        auto& rows = room->core().rows();
        const auto index = rows.indexOf(id);
        return index ? std::dynamic_pointer_cast<Cell>(rows.cellAt(*index)) : nullptr;
    }
    // The id of the newest own row of a style once the server took it
    // ("2" delivered, "3" in a room), or empty.
    std::string lastSent(const std::string& style) {
        const auto& rows = room->core().rows().rows();
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            if (row->mStyle != style || row->mFrom != "1")
                continue;
            const std::string status = rig().statusOf(row->mMessageID.value_or(""));
            return status == "2" || status == "3" ? row->mMessageID.value_or("") : "";
        }
        return "";
    }
    // The members the room sync would list, those the room's invitations left out.
    void addMembers(const std::string& roomId, std::initializer_list<const char*> mobiles) {
        const auto known = rig().store().getRoomMember(roomId);
        for (const char* m : mobiles)
            if (std::find(known.begin(), known.end(), m) == known.end())
                rig().store().insertNewMember(roomId, std::string("member"), std::string(m), std::string("member"));
    }
    // The member's project screens over the stack's business server, as the
    // member's app core `app`. The engine announces project steps on the
    // app's default centre, as on the phone.
    projects::ProjectContext projectContext(MySingleton& app) {
        projects::ProjectContext context;
        context.app = &app;
        context.center = &foundation::NotificationCenter::defaultCenter();
        context.server = std::make_shared<StackProjectServer>(mobile);
        return context;
    }
    // What the room shows, for a failure's message.
    std::string describeRows() {
        std::string out;
        for (const auto& row : room->core().rows().rows())
            out += row.mStyle.value_or("?") + "/" + row.mFrom.value_or("?") + "/" +
                   rig().statusOf(row.mMessageID.value_or("")) + " ";
        return out;
    }

    const std::string mobile;

    std::shared_ptr<ICTIMViewController> room;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

class ProjectRoomScreenOnStack : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& pictures = media::ImageResources::shared();
        previousPictures = pictures.folder();
        pictures.reset(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
        env.app().setUserMobile(kCreator);
    }
    void TearDown() override {
        ui::Keyboard::shared().reset();
        if (creator)
            creator->close();
        if (member)
            member->close();
        ui.advance(1);
        media::ImageResources::shared().reset(previousPictures, 2);
    }
    // The seeded projects afresh; the first of the member's list, or null.
    Json firstProject() {
        if (!stack().hasDevserver()) {
            ADD_FAILURE() << "the stack runs without its devserver";
            return Json();
        }
        EXPECT_EQ(postJson("_control/reset", Json::object()).value("status", ""), "0");
        const Json list = rest("businessService/getProjectList", Json::object(), kMember);
        EXPECT_EQ(list.value("STATUS", ""), "0") << list.dump();
        return foundation::jsonElement(foundation::jsonMemberArray(list, "PROJECTLIST"), 0);
    }
    bool pumpUntil(const std::function<bool()>& done) {
        return integration::pumpUntil(ui, done, 0.5);
    }
    // The creator's and the member's phones signed in and in `room`.
    ::testing::AssertionResult bothInRoom(const std::string& room) {
        creator = std::make_unique<RoomMember>(kCreator);
        member = std::make_unique<RoomMember>(kMember);
        if (!creator->signIn() || !member->signIn())
            return ::testing::AssertionFailure() << "not signed in";
        creator->enter(room);
        member->enter(room);
        if (!occupies(room, kCreator) || !occupies(room, kMember))
            return ::testing::AssertionFailure() << "not in " << room;
        return ::testing::AssertionSuccess();
    }
    // The office assigns the member a task in `circle`; its id, empty when refused.
    std::string assignTask(const std::string& circle) {
        const Json task = postJson("_control/project/task", {{"circle_id", circle},
                                                             {"receivers", Json::array({kMember})},
                                                             {"desc", "安装核心交换机"},
                                                             {"limit_time", "2027-02-01 18:00:00"}});
        EXPECT_EQ(task.value("status", ""), "0") << task.dump();
        return task.value("task_id", "");
    }

    AppTestEnvironment env;
    ui::testing::UiTestEnvironment ui;
    std::filesystem::path previousPictures;
    std::unique_ptr<RoomMember> creator;
    std::unique_ptr<RoomMember> member;
};

TEST_F(ProjectRoomScreenOnStack, TextsTasksAndTheEndReachBothOpenRooms) {
    const Json item = firstProject();
    ASSERT_TRUE(item.is_object());
    const std::string room = item.value("GROUP_ID", "");
    const std::string circle = item.value("CIRCLE_ID", "");
    ASSERT_TRUE(bothInRoom(room));
    creator->open(ui, env, item);
    member->open(ui, env, item);
    EXPECT_FALSE(member->room->core().inputOff());

    // Text both ways.
    creator->room->core().textView()->setText("今天下午三点开项目例会");
    creator->room->core().sendDraft();
    EXPECT_TRUE(pumpUntil([&] { return member->shows("今天下午三点开项目例会"); }));
    member->room->core().textView()->setText("收到，准时参加");
    member->room->core().sendDraft();
    EXPECT_TRUE(pumpUntil([&] { return creator->shows("收到，准时参加"); }));

    // A task said in the room reaches both open rooms as its card.
    ASSERT_FALSE(assignTask(circle).empty());
    for (RoomMember* m : {creator.get(), member.get()}) {
        ASSERT_TRUE(pumpUntil([&] { return m->shows("安装核心交换机"); }));
        auto& rows = m->room->core().rows();
        const auto index = rows.size() - 1;
        EXPECT_NE(std::dynamic_pointer_cast<AssignTaskCell>(rows.cellAt(index)), nullptr);
    }

    // Closed, then rated by the creator: the end takes the input away live.
    ASSERT_EQ(postJson("_control/project/state", {{"circle_id", circle}, {"state", "3"}})
                  .value("status", ""),
              "0");
    EXPECT_TRUE(pumpUntil([&] { return member->room->imCProjectState() == "3"; }));
    const Json rated = rest("businessService/applyClosureAndClosure",
                            {{"oper_type", "4"},
                             {"com_level", "5"},
                             {"business_id", item["BUSINESS_DETAILS"][0].value("BUSINESS_ID", "")},
                             {"pro_circle_id", circle},
                             {"question_id", item.value("QUESTION_ID", "")}},
                            kCreator);
    ASSERT_EQ(rated.value("STATUS", ""), "0") << rated.dump();
    EXPECT_TRUE(pumpUntil([&] { return member->room->core().inputOff(); }));
    EXPECT_TRUE(pumpUntil([&] { return creator->room->core().inputOff(); }));

    // After a restart the room opens from a list read before the rating: the
    // stored notices keep it finished, with neither rating nor input.
    Json stale = item;
    stale["PROJECT_STATUS"] = "3";
    for (RoomMember* m : {creator.get(), member.get()}) {
        m->close();
        m->open(ui, env, stale);
        EXPECT_EQ(m->room->imCProjectState(), "4") << m->mobile;
        EXPECT_TRUE(m->room->core().inputOff()) << m->mobile;
        EXPECT_FALSE(m->room->isShowStatusBtn()) << m->mobile;
    }
}

// Each side keeps its task detail open while the other acts: the creator's
// follows the member's report ("验收" comes up), the member's follows the
// acceptance ("完成情况" and the button say "已完成"); and the creator's open
// room offers the rating as soon as the project is closed.
TEST_F(ProjectRoomScreenOnStack, OpenTaskDetailsAndTheRoomFollowTheServer) {
    const Json item = firstProject();
    ASSERT_TRUE(item.is_object());
    const std::string room = item.value("GROUP_ID", "");
    const std::string circle = item.value("CIRCLE_ID", "");
    ASSERT_TRUE(bothInRoom(room));
    const std::string taskId = assignTask(circle);
    ASSERT_FALSE(taskId.empty());

    // Each phone its own app core, signed in as its user.
    struct Phone {
        AppTestEnvironment env;
        std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
        std::shared_ptr<projects::TDTaskDetailViewController> detail;
        std::shared_ptr<ui::NavigationController> nav;
        std::shared_ptr<ui::Window> window;
    };
    auto openDetail = [&](Phone& phone, RoomMember& who) {
        phone.env.app().setUserMobile(who.mobile);
        phone.env.app().setUserPrompts(phone.prompts);
        phone.detail = std::make_shared<projects::TDTaskDetailViewController>(
            who.projectContext(phone.env.app()), taskId, circle);
        phone.nav = std::make_shared<ui::NavigationController>(phone.detail);
        phone.window = ui.showWindow(phone.nav);
    };
    auto title = [](Phone& phone) { return phone.detail->agreeBtn()->currentTitle(); };
    auto mine = std::make_unique<Phone>();
    auto theirs = std::make_unique<Phone>();
    openDetail(*mine, *member);
    ASSERT_TRUE(pumpUntil([&] { return title(*mine) == "接收"; }));
    mine->detail->agreeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(pumpUntil([&] { return title(*mine) == "我已完成"; }));
    openDetail(*theirs, *creator);
    ASSERT_TRUE(pumpUntil([&] { return title(*theirs) == "已接收"; }));

    // The member reports it done: the creator's open detail offers the acceptance.
    mine->detail->agreeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(pumpUntil([&] { return title(*mine) == "待验收"; }));
    EXPECT_EQ(mine->detail->statusLabel()->text(), "未完成");
    EXPECT_TRUE(pumpUntil([&] { return title(*theirs) == "验收"; })) << title(*theirs);
    EXPECT_FALSE(theirs->detail->refuseBtn()->isHidden());

    // The creator accepts: the member's open detail says it is done.
    theirs->detail->agreeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(pumpUntil([&] { return mine->detail->statusLabel()->text() == "已完成"; }));
    EXPECT_EQ(title(*mine), "已完成");
    EXPECT_FALSE(mine->detail->agreeBtn()->isEnabled());
    EXPECT_TRUE(mine->prompts->alerts().empty());
    EXPECT_TRUE(theirs->prompts->alerts().empty());
    mine.reset();
    theirs.reset();

    // The creator's room, open while the project is closed, asks for the rating.
    creator->open(ui, env, item);
    ASSERT_FALSE(creator->room->statusBtn()->isSelected());
    ASSERT_EQ(postJson("_control/project/state", {{"circle_id", circle}, {"state", "3"}})
                  .value("status", ""),
              "0");
    EXPECT_TRUE(pumpUntil([&] { return creator->room->statusBtn()->isSelected(); }));
    const ui::Label& prompt = *creator->room->statusLabel();
    EXPECT_EQ(prompt.attributedText() ? prompt.attributedText()->string() : prompt.text(),
              item.value("CIRCLE_NAME", "") + "[" +
                  item["BUSINESS_DETAILS"][0].value("BUSINESS_ID", "") + "]已结项，请对本次支撑给出评价");
    EXPECT_TRUE(creator->room->clickBtn()->isEnabled());
}

// Three members' phones in one process: the app's user is whoever acts;
// files go through the stack's file server, the microphone is a 3 s WAV
// file and the position is scripted.
class ProjectRoomOfThree : public ProjectRoomScreenOnStack {
  protected:
    void SetUp() override {
        ProjectRoomScreenOnStack::SetUp();
        net::AFNetworkManager::Options options;
        options.addresses = net::ServiceAddresses::forSingleBase(stack().httpBase, stack().mucDomain);
        manager = net::AFNetworkManager::create(env.app(), options);
        files = chatcore::managerTransfer(manager, manager);
        location::LocationSource::setShared(positions);
        // The map screen asks whether the phone is online.
        env.app().installNetworkMonitor();
        env.app().nwStatusRefresher()->nwStatusRefresh();
    }
    void TearDown() override {
        if (third)
            third->close();
        ProjectRoomScreenOnStack::TearDown();
        location::LocationSource::setShared(nullptr);
        env.app().setNwStatusRefresher(nullptr);
    }
    void as(const RoomMember& who) { env.app().setUserMobile(who.mobile); }
    std::vector<RoomMember*> everyone() { return {creator.get(), member.get(), third.get()}; }
    projects::ProjectContext projectOf(const std::string& mobile) {
        projects::ProjectContext context;
        context.app = &env.app();
        context.center = &projectCenter;
        context.server = std::make_shared<StackProjectServer>(mobile);
        return context;
    }
    // Every room but the writer's shows `id` as a row of `style`.
    bool othersShow(const RoomMember& writer, const std::string& id, const std::string& style) {
        for (RoomMember* m : everyone()) {
            if (m == &writer)
                continue;
            const MessageInfo* row = m->shownRow(id);
            if (!row || row->mStyle != style)
                return false;
        }
        return true;
    }
    // The writer types "@", picks `mentioned` in the member chooser and
    // sends `words` after the name; the id of the sent row.
    std::string mention(RoomMember& writer, const RoomMember& mentioned, const std::string& words) {
        as(writer);
        auto& core = writer.room->core();
        core.textView()->internalTextView()->becomeFirstResponder();
        ui.advance(1);
        ui::Keyboard::shared().insertText("@");
        ui.advance(1);
        auto* picker = dynamic_cast<TDMentionPersonViewController*>(writer.nav->topViewController());
        if (!picker) {
            ADD_FAILURE() << writer.mobile << ": no member chooser after \"@\"";
            return "";
        }
        const auto& members = picker->roomMemberExceptSelfArray();
        int pick = -1;
        for (std::size_t i = 0; i < members.size(); ++i) {
            EXPECT_NE(members[i].value("mobile", ""), writer.mobile) << "the writer is offered";
            if (members[i].value("mobile", "") == mentioned.mobile)
                pick = static_cast<int>(i);
        }
        if (pick < 0) {
            ADD_FAILURE() << mentioned.mobile << " is not among the members offered";
            return "";
        }
        picker->didSelectRow(*picker->chatMemberTableView(), {0, pick});
        ui.advance(1);
        EXPECT_EQ(writer.nav->topViewController(), writer.room.get());
        core.textView()->internalTextView()->becomeFirstResponder();
        ui.advance(1);
        ui::Keyboard::shared().insertText(words);
        ui::Keyboard::shared().pressReturn();
        return core.rows().rows().back().mMessageID.value_or("");
    }

    foundation::NotificationCenter projectCenter;
    foundation::testing::TemporaryDirectory wavs;
    av::ScopedNullAudioSystem audio{av::testing::writeToneWav(wavs / "speech.wav", 3.0)};
    std::shared_ptr<location::ScriptedLocationSource> positions =
        std::make_shared<location::ScriptedLocationSource>();
    std::shared_ptr<net::AFNetworkManager> manager;
    std::shared_ptr<chatcore::ChatFileTransfer> files;
    std::unique_ptr<RoomMember> third;
};

TEST_F(ProjectRoomOfThree, EveryKindReachesTheOtherRoomsAndAStageRowOpensItsTask) {
    const Json item = firstProject();
    ASSERT_TRUE(item.is_object());
    const std::string room = item.value("GROUP_ID", "");
    const std::string circle = item.value("CIRCLE_ID", "");

    creator = std::make_unique<RoomMember>(kCreator);
    member = std::make_unique<RoomMember>(kMember);
    third = std::make_unique<RoomMember>(kThird);
    for (RoomMember* m : everyone()) {
        ASSERT_TRUE(m->signIn()) << m->mobile;
        m->enter(room);
    }
    for (RoomMember* m : everyone()) {
        ASSERT_TRUE(occupies(room, m->mobile)) << m->mobile;
        m->addMembers(room, {kCreator, kMember, kThird});
    }
    for (RoomMember* m : everyone()) {
        as(*m);
        m->open(ui, env, item, files, projectOf(m->mobile));
    }

    // Text with a mention, both ways: the mentioned member's room shows the bar.
    const std::string toMember = mention(*creator, *member, "请看一下门禁图纸");
    ASSERT_FALSE(toMember.empty());
    EXPECT_TRUE(pumpUntil([&] { return othersShow(*creator, toMember, "1"); }));
    EXPECT_TRUE(pumpUntil([&] { return !member->room->core().mentionBar()->isHidden(); }));
    EXPECT_TRUE(third->room->core().mentionBar()->isHidden());
    const std::string toCreator = mention(*member, *creator, "图纸已看，明天给意见");
    ASSERT_FALSE(toCreator.empty());
    EXPECT_TRUE(pumpUntil([&] { return othersShow(*member, toCreator, "1"); }));
    EXPECT_TRUE(pumpUntil([&] { return !creator->room->core().mentionBar()->isHidden(); }));
    EXPECT_NE(member->shownRow(toMember)->mMessage.value_or("").find("请看一下门禁图纸"), std::string::npos);

    // A picture from the creator, through the file server.
    as(*creator);
    creator->room->core().pictures().sendPicArray({media::samplePicture(1200, 900, 3)});
    std::string picture;
    ASSERT_TRUE(pumpUntil([&] { return !(picture = creator->lastSent("2")).empty(); }))
        << creator->describeRows();
    EXPECT_TRUE(pumpUntil([&] { return othersShow(*creator, picture, "2"); }));
    for (RoomMember* m : {member.get(), third.get()})
        EXPECT_NE(m->cellOf<IMPicCell>(picture), nullptr) << m->mobile;

    // A voice clip held three seconds by the member.
    as(*member);
    auto* speak = dynamic_cast<ui::Button*>(
        member->room->core().inputBar()->viewWithTag(chatcore::ChatCore::kHoldToTalkTag));
    ASSERT_NE(speak, nullptr);
    speak->sendActions(ui::ControlEvent::TouchDown);
    ui.advance(3.15);
    speak->sendActions(ui::ControlEvent::TouchUpInside);
    ui.advance(0);
    std::string voice;
    ASSERT_TRUE(pumpUntil([&] { return !(voice = member->lastSent("3")).empty(); }));
    EXPECT_TRUE(pumpUntil([&] { return othersShow(*member, voice, "3"); }));
    for (RoomMember* m : {creator.get(), third.get()})
        EXPECT_NE(m->cellOf<IMRecCell>(voice), nullptr) << m->mobile;

    // A location from the third member, through the room's location item.
    as(*third);
    third->room->chatPanelItemSelected("Fun_Loc");
    ui.advance(1);
    auto* map = dynamic_cast<LocationServiceViewController*>(third->nav->topViewController());
    ASSERT_NE(map, nullptr);
    positions->deliver(location::Coordinate2D{31.2433, 121.4905});
    ASSERT_TRUE(pumpUntil([&] { return map->strAddr().has_value(); }));
    const std::string address = *map->strAddr();
    map->sendLocation();
    ui.advance(1);
    std::string place;
    ASSERT_TRUE(pumpUntil([&] { return !(place = third->lastSent("7")).empty(); }));
    EXPECT_TRUE(pumpUntil([&] { return othersShow(*third, place, "7"); }));
    for (RoomMember* m : {creator.get(), member.get()}) {
        EXPECT_EQ(m->shownRow(place)->mSmallImageNameOrRecordTime, address) << m->mobile;
        EXPECT_NE(m->cellOf<IMLocationCell>(place), nullptr) << m->mobile;
    }

    // The office records the contract stage: every room shows its row, and
    // the member's opens the business task detail of that stage.
    ASSERT_EQ(postJson("_control/project/stage",
                       {{"circle_id", circle}, {"stage", "2"}, {"handler_phones", Json::array({kMember})}})
                  .value("status", ""),
              "0");
    auto stageRow = [](const RoomMember& m) -> std::string {
        for (const auto& row : m.room->core().rows().rows())
            if (row.mStyle == "1006" && row.mQueSubtype == "6")
                return row.mMessageID.value_or("");
        return "";
    };
    for (RoomMember* m : everyone())
        ASSERT_TRUE(pumpUntil([&] { return !stageRow(*m).empty(); })) << m->mobile;
    as(*member);
    auto cell = member->cellOf<projects::TDNPTaskCell>(stageRow(*member));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->statusLabel()->text(), "合同");
    cell->clickBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ui.advance(1);
    auto* detail = dynamic_cast<projects::TDNPTaskDetailViewController*>(member->nav->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return detail->statusLabel()->text() == "合同"; }))
        << detail->statusLabel()->text();
    EXPECT_EQ(detail->numberLabel()->text(), "1人");
}

}  // namespace
}  // namespace integration
