// The person card: its rows for the user's own number and for someone
// else's, the favourite button and the pending favourites it leaves, the
// copy of the mobile; with snapshots of both cards.

#include "experts/PersonalInfoViewController.h"

#include <gtest/gtest.h>

#include "app/MySingletonAvatar.h"
#include "app/MySingletonPath.h"
#include "app/MySingletonSettings.h"
#include "app/testing/AppTestEnvironment.h"
#include "experts/SingletonSharedData.h"
#include "net/JsonRpcMethods.h"
#include "account/testing/FixedAvatarPicker.h"
#include "platform/ui/testing/ShownActionSheet.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace experts {
namespace {

using foundation::Json;

class CardHost : public PersonCardHost {
  public:
    MySingleton& app() override { return env.app(); }
    account::AvatarPicker& avatarPicker() override { return picker; }
    void sendPersonalPicture(const Json& input) override { pictures.push_back(input); }
    foundation::NotificationCenter& center() override { return centre; }

    std::string userMobile() override { return "13800000001"; }
    std::string nameOf(const std::string& mobile) override {
        return mobile == "13800000001" ? "陈明" : "张三";
    }
    void personDetail(const std::string& mobile, Reply reply) override {
        asked.push_back(mobile);
        reply(detail, foundation::Status::ok());
    }
    void medals(const std::string&, Reply reply) override {
        Json list = Json::array();
        for (const char* kind : {"SL", "SM", "TR"})
            list.push_back({{"TYPE", kind}, {"NUM", "2"}, {"DESC", "d"}});
        reply({{"status", "0"}, {"data", {{"XZ_ORDER", list}}}}, foundation::Status::ok());
    }
    void addTopContact(const std::string&, Reply reply) override { reply({{"status", "0"}}, {}); }
    void delTopContact(const std::string&, Reply reply) override { reply({{"status", "0"}}, {}); }
    void showWaiting(const std::string&) override { ++waiting; }
    void endWaiting() override { --waiting; }
    void toast(const std::string& text) override { toasts.push_back(text); }
    void alert(const std::string& message) override { alerts.push_back(message); }
    void copyToPasteboard(const std::string& text) override { copied = text; }

    AppTestEnvironment env;
    account::testing::FixedAvatarPicker picker;
    foundation::NotificationCenter centre;
    std::vector<Json> pictures;
    Json detail;
    std::vector<std::string> asked, toasts, alerts;
    std::string copied;
    int waiting = 0;
};

class PersonCard : public ::testing::Test {
  protected:
    ui::testing::UiTestEnvironment ui;
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    CardHost host;
    std::shared_ptr<PersonalInfoViewController> card;
    std::shared_ptr<ui::Window> window;

    void SetUp() override { SingletonSharedData::instance().reset(); }
    void TearDown() override { SingletonSharedData::instance().reset(); }

    void open(const std::string& mobile) {
        card = std::make_shared<PersonalInfoViewController>(host, mobile);
        window = ui.showWindow(std::make_shared<ui::NavigationController>(card));
        ui.advance(1);
    }
    std::vector<std::string> captions() const {
        std::vector<std::string> list;
        for (const auto& row : card->rows())
            list.push_back(row.isFavouriteButton ? "[button]" : row.caption);
        return list;
    }
    ::testing::AssertionResult matches(const std::string& name) {
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }
};

TEST_F(PersonCard, OwnCardShowsNumbersSubjectAndNoStars) {
    host.detail = {{"status", "0"}, {"position", "工程师"}, {"parentDept", "省公司"},
                   {"department", "数据中心"}, {"marketNo", "M001"}, {"busiNo", "B002"},
                   {"subject", "数据库"}, {"is_expert", "Y"}, {"icr", "4"},
                   {"shortFlow", Json::array({{{"flowname", "开户"}}, {{"flowname", "销户"}}})}};
    open("13800000001");
    EXPECT_TRUE(card->isOwnCard());
    EXPECT_EQ(card->expertLevel(), -1);
    EXPECT_EQ(captions(), (std::vector<std::string>{"职位", "上级单位", "本级单位", "营销工号",
                                                    "受理工号", "所属专业", "负责短流程"}));
    EXPECT_EQ(card->rows().back().value, "开户...");
    EXPECT_TRUE(card->rows().back().disclosure);
    EXPECT_EQ(host.waiting, 0);
    EXPECT_TRUE(matches("person_card_own"));
}

TEST_F(PersonCard, TheOwnAvatarIsChangedFromTheHeader) {
    // Taps the header and then the sheet's button titled `title`; false
    // when no sheet came up.
    const auto tapHeaderThen = [this](const std::string& title) {
        card->didSelectRow(*card->tableView(), {0, 0});
        ui.advance(1);
        ui::ActionSheet* sheet = ui::testing::shownActionSheet();
        if (!sheet)
            return false;
        EXPECT_EQ(sheet->title(), "Set profile photo");
        EXPECT_TRUE(ui::testing::clickActionSheetButton(*sheet, title));
        ui.advance(1);
        return true;
    };
    host.detail = {{"status", "0"}, {"position", "工程师"}};
    open("13800000001");
    ASSERT_TRUE(tapHeaderThen("Take a new photo"));  // no camera here: nothing
    EXPECT_TRUE(host.picker.picks.empty());
    ASSERT_TRUE(tapHeaderThen("Choose from gallery"));
    ASSERT_EQ(host.pictures.size(), 1u);
    EXPECT_EQ(host.pictures[0]["147_photo_type"], "jpg");
    EXPECT_FALSE(host.pictures[0]["147_photo_content"].get<std::string>().empty());
    EXPECT_EQ(host.waiting, 1);

    // Refused: nothing written, the reason told.
    host.centre.post(kJsonSetPersonalPictureNotice, {{"json_notice_status", "3"}});
    EXPECT_EQ(host.waiting, 0);
    EXPECT_EQ(host.alerts.back(), "头像图片过大!");
    const auto file = std::filesystem::path(host.env.app().getSpecialImagePath()) /
                      host.env.app().getUserAvatarImageName("jpg");
    EXPECT_FALSE(std::filesystem::exists(file));

    // Accepted: the avatar file and the time stamp are kept, the header shows it.
    ASSERT_TRUE(tapHeaderThen("Choose from gallery"));
    host.centre.post(kJsonSetPersonalPictureNotice,
                     {{"json_notice_status", "0"}, {"json_notice_timestamp", "20261212"}});
    EXPECT_EQ(host.waiting, 0);
    EXPECT_EQ(host.alerts.back(), "头像设置成功!");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(host.env.defaults().object(kUserTimeStampKey), Json("20261212"));
    ui.advance(1);
    EXPECT_TRUE(matches("person_card_own_new_avatar"));

    // Someone else's header offers no avatar change.
    host.picker.picks.clear();
    open("13900000002");
    EXPECT_FALSE(tapHeaderThen("Choose from gallery"));
}

TEST_F(PersonCard, AnotherExpertsCardHasMedalsIntroductionAndFavourite) {
    host.detail = {{"status", "0"}, {"position", "高级工程师"}, {"parentDept", "省公司"},
                   {"department", "存储组"}, {"is_expert", "Y"}, {"icr", 3},
                   {"staff_desc", "数据库调优"}, {"isContact", "0"}};
    open("13900000002");
    EXPECT_EQ(card->expertLevel(), 3);
    EXPECT_EQ(captions(), (std::vector<std::string>{"职位", "上级单位", "本级单位", "专家介绍",
                                                    "[button]"}));
    EXPECT_EQ(card->medalArr().size(), 3u);
    ASSERT_EQ(card->favouriteTag(), 0);
    EXPECT_TRUE(matches("person_card_other"));

    card->onClickSaveBtn();
    EXPECT_EQ(card->favouriteTag(), 1);
    EXPECT_EQ(host.toasts.back(), "收藏成功");
    EXPECT_TRUE(SingletonSharedData::instance().isExists("13900000002", "13800000001", true));
    card->onClickSaveBtn();
    EXPECT_EQ(card->favouriteTag(), 0);
    EXPECT_TRUE(SingletonSharedData::instance().isExists("13900000002", "13800000001", false));
    EXPECT_FALSE(SingletonSharedData::instance().isExists("13900000002", "13800000001", true));
}

TEST_F(PersonCard, ANonExpertHasNoButtonAndAFailureIsToldOnce) {
    host.detail = {{"status", "0"}, {"position", "客服"}};
    open("0085261234567");
    EXPECT_EQ(card->favouriteTag(), std::nullopt);
    EXPECT_EQ(captions(), (std::vector<std::string>{"职位", "上级单位", "本级单位"}));
    card->longPressCopy();
    EXPECT_EQ(host.copied, "85261234567");
    EXPECT_EQ(host.toasts.back(), "手机号码已复制");

    host.detail = {{"status", "1"}, {"desc", "查无此人"}};
    open("13900000009");
    EXPECT_EQ(host.alerts, std::vector<std::string>{"查无此人"});
    EXPECT_EQ(host.waiting, 0);
}

}  // namespace
}  // namespace experts
