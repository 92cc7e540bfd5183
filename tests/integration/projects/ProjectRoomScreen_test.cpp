// Two members' project rooms open on the stack, each over its own engine:
// texts go both ways, a task the office assigns through the control route
// reaches both open rooms as its card, and the project's end takes the
// input away in the open rooms without reopening them.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/testing/AppTestEnvironment.h"
#include "chat/screen/core/ChatEngine.h"
#include "chat/screen/project/AssignTaskCell.h"
#include "chat/screen/project/ICTIMViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "tests/integration/questions/WorkRoomMember.h"

namespace integration {
namespace {

using foundation::Json;

constexpr const char* kCreator = "13800000001";
constexpr const char* kMember = "13800000002";

class RoomMember : public WorkRoomMember {
  public:
    using WorkRoomMember::WorkRoomMember;

    // The member's project room over its own engine and store, in a window.
    void open(ui::testing::UiTestEnvironment& ui, AppTestEnvironment& env, const Json& item) {
        ICTIMViewController::Dependencies deps;
        deps.store = [engine = rig().enginePtr()] { return engine->store(); };
        deps.app = &env.app();
        deps.engine = chatcore::engineOf(rig().enginePtr());
        deps.center = &rig().center();
        deps.memberRecords = [](const std::vector<std::string>& mobiles) {
            std::vector<Json> out;
            for (const auto& m : mobiles)
                out.push_back({{"mobile", m}, {"name", m}, {"deptname", ""}});
            return out;
        };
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
    bool pumpUntil(const std::function<bool()>& done) {
        return waitUntil([&] {
            foundation::work_tracker::waitIdle();
            ui.advance(0.5);
            return done();
        });
    }

    AppTestEnvironment env;
    ui::testing::UiTestEnvironment ui;
    std::filesystem::path previousPictures;
    std::unique_ptr<RoomMember> creator;
    std::unique_ptr<RoomMember> member;
};

TEST_F(ProjectRoomScreenOnStack, TextsTasksAndTheEndReachBothOpenRooms) {
    ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
    ASSERT_EQ(postJson("_control/reset", Json::object()).value("status", ""), "0");
    const Json list = rest("businessService/getProjectList", Json::object(), kMember);
    ASSERT_EQ(list.value("STATUS", ""), "0") << list.dump();
    const Json item = list["PROJECTLIST"][0];
    const std::string room = item.value("GROUP_ID", "");
    const std::string circle = item.value("CIRCLE_ID", "");

    creator = std::make_unique<RoomMember>(kCreator);
    member = std::make_unique<RoomMember>(kMember);
    ASSERT_TRUE(creator->signIn());
    ASSERT_TRUE(member->signIn());
    creator->enter(room);
    member->enter(room);
    ASSERT_TRUE(occupies(room, kCreator));
    ASSERT_TRUE(occupies(room, kMember));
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
    const Json task = postJson("_control/project/task", {{"circle_id", circle},
                                                         {"receivers", Json::array({kMember})},
                                                         {"desc", "安装核心交换机"},
                                                         {"limit_time", "2027-02-01 18:00:00"}});
    ASSERT_EQ(task.value("status", ""), "0") << task.dump();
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
}

}  // namespace
}  // namespace integration
