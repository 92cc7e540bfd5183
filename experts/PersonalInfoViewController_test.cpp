// The person card: its rows for the user's own number and for someone
// else's, the favourite button and the pending favourites it leaves, the
// copy of the mobile; with snapshots of both cards.

#include "experts/PersonalInfoViewController.h"

#include <gtest/gtest.h>

#include "net/NetError.h"
#include "account/testing/FixedAvatarPicker.h"
#include "media/UIImagePickerController.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/CameraSource.h"
#include "app/MySingletonAvatar.h"
#include "app/MySingletonPath.h"
#include "app/MySingletonSettings.h"
#include "app/testing/AppTestEnvironment.h"
#include "experts/DescriptionViewControllers.h"
#include "experts/PersonOtherInfoTableViewCell.h"
#include "experts/SingletonSharedData.h"
#include "experts/TDShotProcessTable.h"
#include "net/JsonRpcMethods.h"
#include "platform/media/ImageResources.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/ShownActionSheet.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace experts {
namespace {

using foundation::Json;

// Six of the nine kinds earned, with their descriptions.
Json nineMedals() {
    Json list = Json::array();
    // The two arrays pair up by index, and the loop bound of 9 has to match both lengths. "SL"
    // comes first with "12" and "SM" second with "3", which is what the strip test reads back as
    // medals 1 and 2.
    const char* kinds[] = {"SL", "SM", "TR", "GS", "NX", "HD", "YY", "WRM", "ZG"};
    const char* counts[] = {"12", "3", "1", "0", "6", "0", "2", "0", "1"};
    for (int i = 0; i < 9; ++i)
        list.push_back(
            {{"TYPE", kinds[i]}, {"NUM", counts[i]}, {"DESC", std::string(kinds[i]) + "勋章"}});
    // The list sits under data and XZ_ORDER with a status of "0" beside data;
    // MedalFailuresGoToTheHintAndLeaveTheStrip breaks this shape one piece at a time.
    return {{"status", "0"}, {"data", {{"XZ_ORDER", list}, {"JF_TOTAL", "120"}}}};
}

// A host with no server behind it: it records what the card asks for and shows, and answers from
// the fields below. Replies run inside the call itself, so the answers must be set before a card
// is opened. With `hold` set, the detail and favourite replies are stored instead, and the test
// runs them when it likes.
class CardHost : public PersonCardHost {
  public:
    MySingleton& app() override { return env.app(); }
    // A set `appPicker` wins over the fixed one, so the camera test can swap the picker without
    // another host.
    account::AvatarPicker& avatarPicker() override { return appPicker ? *appPicker : picker; }
    // Only records the picture. The outcome reaches the card as a notice posted on `centre`, so
    // the waiting view stays up until a test posts one.
    void sendPersonalPicture(const Json& input) override { pictures.push_back(input); }
    foundation::NotificationCenter& center() override { return centre; }

    // A card opened for this number is the own card; the other numbers in these tests belong to
    // someone else.
    std::string userMobile() override { return "13800000001"; }
    std::string nameOf(const std::string& mobile) override {
        // An unlisted number comes back as its own name, which is how the card can tell that the
        // directory has no name for it.
        if (mobile == "13800000001")
            return ownListed ? "陈明" : mobile;
        return "张三";
    }
    void personDetail(const std::string& mobile, Reply reply) override {
        asked.push_back(mobile);
        // The reply is moved away, not copied, so `held` is the host's only hold on it and
        // clearing the list drops what the reply captured.
        if (hold)
            held.push_back(std::move(reply));
        else
            reply(detail, detailError);
    }
    void medals(const std::string& mobile, Reply reply) override {
        // Answered at once even when `hold` is set, so a held list contains detail and favourite
        // replies only.
        medalsAsked.push_back(mobile);
        reply(medalReply, medalError);
    }
    void addTopContact(const std::string&, Reply reply) override {
        // The favourite succeeds whichever number is given; what the tests look at is what the
        // card does with the success.
        if (hold)
            held.push_back(std::move(reply));
        else
            reply({{"status", "0"}}, {});
    }
    // Removing a favourite ignores `hold` and succeeds at once.
    void delTopContact(const std::string&, Reply reply) override { reply({{"status", "0"}}, {}); }
    // A balance, not a flag: it returns to 0 only when showWaiting and endWaiting were called
    // equally often, so a missing or doubled end shows up as 1 or -1.
    void showWaiting(const std::string&) override { ++waiting; }
    void endWaiting() override { --waiting; }
    void toast(const std::string& text) override { toasts.push_back(text); }
    void alert(const std::string& title, const std::string& message,
               const std::string& button) override {
        alerts.push_back(message);
        // Title and button are joined by a bar, so an alert without a title reads "|确定". The
        // message is kept apart in `alerts`, at the same index.
        alertLooks.push_back(title + "|" + button);
    }
    void hint(const std::string& message) override { hints.push_back(message); }
    void showAvatar(const std::shared_ptr<ui::ImageView>& view,
                    const std::string& mobile) override {
        // The number is noted so that a test can tell whose avatar was asked for; the picture is
        // the same for everyone.
        avatars.push_back(mobile);
        view->setImage(avatar);
    }
    void copyToPasteboard(const std::string& text) override { copied = text; }

    AppTestEnvironment env;
    account::testing::FixedAvatarPicker picker;
    // The app's own picker (the photo folder and the camera port), when set.
    std::shared_ptr<account::AvatarPicker> appPicker;
    foundation::NotificationCenter centre;
    std::vector<Json> pictures;
    // Null until a test sets it, and a null or empty reply counts as a failure to the card, so a
    // test that wants a filled card needs at least a status of "0".
    Json detail;
    foundation::Status detailError = foundation::Status::ok();
    Json medalReply = nineMedals();
    foundation::Status medalError = foundation::Status::ok();
    std::vector<std::string> asked, medalsAsked, toasts, alerts, alertLooks, hints, avatars;
    // One flat colour, which keeps the avatar in the snapshots the same from run to run.
    ui::Image avatar = ui::Image(media::Bitmap(8, 8, 0xFF5B8DEFu));
    std::string copied;
    int waiting = 0;
    // Whether the directory lists the user's own number.
    bool ownListed = true;
    // Replies to the detail and the favourite wait here when `hold`.
    bool hold = false;
    std::vector<Reply> held;
};

// Opens cards against a CardHost and reads them back through their rows. Members are destroyed in
// reverse order, so the window and the card go before the host they refer to, and the host goes
// before the user interface environment.
class PersonCard : public ::testing::Test {
  protected:
    ui::testing::UiTestEnvironment ui;
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    CardHost host;
    std::shared_ptr<PersonalInfoViewController> card;
    std::shared_ptr<ui::Window> window;

    void SetUp() override {
        // The shared data is one object for the whole process; without the reset, a pending
        // favourite left by one test would be seen by the next.
        SingletonSharedData::instance().reset();
        // The app's own pictures: medals and the default avatar.
        media::ImageResources::shared().reset(
            std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
    }
    void TearDown() override {
        SingletonSharedData::instance().reset();
        // The picture folder is process-wide too, so it is emptied again for tests that do not
        // expect the app's images.
        media::ImageResources::shared().reset({}, 2);
    }

    // Puts a new card at the root of a new navigation controller and replaces the previous one, so
    // a test may call it repeatedly. Set the host's replies first: without `hold` they are
    // delivered while the card is loading.
    void open(const std::string& mobile) {
        card = std::make_shared<PersonalInfoViewController>(host, mobile);
        window = ui.showWindow(std::make_shared<ui::NavigationController>(card));
        ui.advance(1);
    }
    std::vector<std::string> captions() const {
        std::vector<std::string> list;
        // The button row is written as "[button]" whatever its caption, so one comparison checks
        // both the order of the rows and the place of the button.
        for (const auto& row : card->rows())
            list.push_back(row.isFavouriteButton ? "[button]" : row.caption);
        return list;
    }
    std::string value(const std::string& caption) const {
        for (const auto& row : card->rows())
            if (row.caption == caption)
                return row.value;
        // A text that is no card value, so a missing row is not mistaken for a row whose value is
        // empty.
        return "(no row)";
    }
    ui::ViewController* top() const {
        // Null when the card is in no navigation controller, which makes a comparison fail instead
        // of crashing.
        return card->navigationController() ? card->navigationController()->topViewController()
                                            : nullptr;
    }
    int rowOf(const std::string& caption) const {
        for (std::size_t i = 0; i < card->rows().size(); ++i)
            if (card->rows()[i].caption == caption)
                return static_cast<int>(i);
        // Callers that index with the result, such as `select`, need the caption to be on the
        // card; -1 is no valid row.
        return -1;
    }
    void select(const std::string& caption) {
        // Section 1 holds the rows listed by `rows()`; section 0 holds the header and, on an
        // expert's card, the medal strip. The tap is given to the card directly, without a touch.
        card->didSelectRow(*card->tableView(), {1, rowOf(caption)});
        ui.advance(1);
    }
    void back() {
        card->navigationController()->popViewController(false);
        ui.advance(1);
    }
    ::testing::AssertionResult matches(const std::string& name) {
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }
};

TEST_F(PersonCard, OwnCardShowsNumbersSubjectAndNoStars) {
    // The reply says expert with a level of 4, yet the own card is expected to show neither stars
    // nor the introduction and favourite rows. That makes -1 mean "no level shown" here, as
    // opposed to 0 for a level that could not be read.
    host.detail = {{"status", "0"}, {"position", "工程师"}, {"parentDept", "省公司"},
                   {"department", "数据中心"}, {"marketNo", "M001"}, {"busiNo", "B002"},
                   {"subject", "数据库"}, {"is_expert", "Y"}, {"icr", "4"},
                   {"shortFlow", Json::array({{{"flowname", "开户"}}, {{"flowname", "销户"}}})}};
    open("13800000001");
    EXPECT_TRUE(card->isOwnCard());
    EXPECT_EQ(card->expertLevel(), -1);
    EXPECT_EQ(captions(), (std::vector<std::string>{"职位", "上级单位", "本级单位", "营销工号",
                                                    "受理工号", "所属专业", "负责短流程"}));
    // Two processes are shown as the first name followed by "...", and the disclosure mark says
    // that the row opens the full list.
    EXPECT_EQ(card->rows().back().value, "开户...");
    EXPECT_TRUE(card->rows().back().disclosure);
    EXPECT_EQ(host.waiting, 0);
    EXPECT_TRUE(matches("person_card_own"));
}

// The header names the person: the directory's name; on the own card of an
// account the directory does not list, the nickname the user chose, and the
// number only when there is none. Another person is never named by the
// user's nickname.
TEST_F(PersonCard, TheHeaderShowsTheOwnNicknameWhereTheDirectoryHasNoName) {
    // The app's own idea of the user must agree with the host's `userMobile`, or the two would
    // disagree on whose card this is.
    host.env.app().setUserMobile("13800000001");
    // The last case is the guard: the nickname is set but the card is someone else's, so the
    // directory's "张三" must win.
    const struct {
        const char* card;
        bool listed;
        const char* nickname;
        const char* shown;
    } cases[] = {
        {"13800000001", true, "小陈", "陈明"},
        {"13800000001", false, "小陈", "小陈"},
        {"13800000001", false, "", "13800000001"},
        {"13800000002", false, "小陈", "张三"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.card) + " " + c.nickname);
        host.ownListed = c.listed;
        // The nickname is stored before the card opens, and an empty one is written too, so that
        // the value from the case before does not linger.
        host.env.app().userDefaults().set(kUserNickNameKey, Json(c.nickname));
        // A bare success keeps the failure alert out of the way; the header does not depend on the
        // detail here.
        host.detail = {{"status", "0"}};
        open(c.card);
        auto cell = std::dynamic_pointer_cast<account::MinePersonCell>(
            card->cellForRow(*card->tableView(), {0, 0}));
        // A fatal check, since the next line goes through the pointer.
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->mineNameLabel()->text(), c.shown);
    }
}

TEST_F(PersonCard, TheOwnAvatarIsChangedFromTheHeader) {
    // Taps the header and then the sheet's button titled `title`; false
    // when no sheet came up.
    const auto tapHeaderThen = [this](const std::string& title) {
        // Section 0, row 0 is the header.
        card->didSelectRow(*card->tableView(), {0, 0});
        ui.advance(1);
        ui::ActionSheet* sheet = ui::testing::shownActionSheet();
        // Returning false instead of failing lets the last step use the same lambda to prove that
        // no sheet appears.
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
    // The sheet was up and the button was clicked, but the picker was not asked for anything.
    EXPECT_TRUE(host.picker.picks.empty());
    ASSERT_TRUE(tapHeaderThen("Choose from gallery"));
    // The picture goes to the host at once when one is chosen; nothing is saved until the notice
    // with the result arrives.
    ASSERT_EQ(host.pictures.size(), 1u);
    EXPECT_EQ(host.pictures[0]["147_photo_type"], "jpg");
    EXPECT_FALSE(host.pictures[0]["147_photo_content"].get<std::string>().empty());
    // Still 1 because the test has not posted the answer yet.
    EXPECT_EQ(host.waiting, 1);

    // Refused: nothing written, the reason told.
    host.centre.post(kJsonSetPersonalPictureNotice, {{"json_notice_status", "3"}});
    // The refusal must end the waiting view as well; only the wording and the saved file differ
    // from a success.
    EXPECT_EQ(host.waiting, 0);
    EXPECT_EQ(host.alerts.back(), "头像图片过大!");
    EXPECT_EQ(host.alertLooks.back(), "|确定");  // no title
    // Built from the app's own folder and file name, so the check follows the place the card
    // writes to. The same path is tested for absence here and for presence after the accepted
    // notice, which shows that the notice causes the write.
    const auto file = std::filesystem::path(host.env.app().getSpecialImagePath()) /
                      host.env.app().getUserAvatarImageName("jpg");
    EXPECT_FALSE(std::filesystem::exists(file));

    // Accepted: the avatar file and the time stamp are kept, the header shows it.
    ASSERT_TRUE(tapHeaderThen("Choose from gallery"));
    // The time stamp comes with the notice and is checked below in the defaults, beside the avatar
    // file.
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
    // A new card for another number, with the picks emptied; the tap on its header must bring up
    // no sheet at all.
    open("13900000002");
    EXPECT_FALSE(tapHeaderThen("Choose from gallery"));
}

// The own card takes a new photo through the camera port, as the chat does.
TEST_F(PersonCard, TheOwnCardTakesANewPhotoThroughTheCameraPort) {
    // The camera is shared by the whole process, so it is replaced here and set again at the end
    // of the test.
    media::setSharedCamera(media::testPatternCameraSource(320, 240));
    foundation::testing::TemporaryDirectory library;
    // Takes the place of the fixed picker through `CardHost::avatarPicker`, which returns this one
    // once it is set.
    host.appPicker = account::AvatarPicker::photoLibraryFolder(library.path());
    host.detail = {{"status", "0"}, {"position", "工程师"}};
    open("13800000001");
    card->didSelectRow(*card->tableView(), {0, 0});
    ui.advance(1);
    ui::ActionSheet* sheet = ui::testing::shownActionSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(ui::testing::clickActionSheetButton(*sheet, "Take a new photo"));
    ui.advance(1);
    // Either the card or its navigation controller may be the one that presents the camera, so
    // both are tried before the test gives up.
    auto* camera = dynamic_cast<photos::UIImagePickerController*>(card->presentedViewController());
    if (!camera && card->navigationController())
        camera = dynamic_cast<photos::UIImagePickerController*>(
            card->navigationController()->presentedViewController());
    ASSERT_NE(camera, nullptr) << "the camera is presented";
    camera->takePicture();
    ui.advance(1);
    // From here a camera photo follows the same way as one from the gallery: one picture sent as
    // jpg, and the waiting view up until a notice comes.
    ASSERT_EQ(host.pictures.size(), 1u);
    EXPECT_EQ(host.pictures[0]["147_photo_type"], "jpg");
    EXPECT_EQ(host.waiting, 1);
    // A test pattern of 640 by 480 is left as the shared camera for whatever runs next.
    media::setSharedCamera(media::testPatternCameraSource(640, 480));
}

TEST_F(PersonCard, AnotherExpertsCardHasMedalsIntroductionAndFavourite) {
    // `icr` is a number here and a text in other replies. `isContact` of "0" means not yet a
    // favourite, so the button starts with tag 0.
    host.detail = {{"status", "0"}, {"position", "高级工程师"}, {"parentDept", "省公司"},
                   {"department", "存储组"}, {"is_expert", "Y"}, {"icr", 3},
                   {"staff_desc", "数据库调优"}, {"isContact", "0"}};
    open("13900000002");
    EXPECT_EQ(card->expertLevel(), 3);
    EXPECT_EQ(captions(), (std::vector<std::string>{"职位", "上级单位", "本级单位", "专家介绍",
                                                    "[button]"}));
    // Kinds with a count of "0" are kept: nine entries, although only six are earned.
    EXPECT_EQ(card->medalArr().size(), 9u);
    EXPECT_EQ(host.medalsAsked, std::vector<std::string>{"13900000002"});
    EXPECT_EQ(host.avatars.back(), "13900000002");  // through the app's avatar loading
    ASSERT_EQ(card->favouriteTag(), 0);
    EXPECT_TRUE(matches("person_card_other"));

    // Each press flips the button: tag 0 adds and becomes 1, tag 1 removes and becomes 0.
    card->onClickSaveBtn();
    EXPECT_EQ(card->favouriteTag(), 1);
    EXPECT_EQ(host.toasts.back(), "收藏成功");
    // The arguments are the person, the user's own number and the direction: true for a pending
    // addition, false for a pending removal.
    EXPECT_TRUE(SingletonSharedData::instance().isExists("13900000002", "13800000001", true));
    card->onClickSaveBtn();
    EXPECT_EQ(card->favouriteTag(), 0);
    EXPECT_TRUE(SingletonSharedData::instance().isExists("13900000002", "13800000001", false));
    // The removal replaces the addition noted before. The two must not stand side by side for the
    // same person.
    EXPECT_FALSE(SingletonSharedData::instance().isExists("13900000002", "13800000001", true));
}

// The card is left before the server answers: the waiting view still ends,
// a failure is still said, and a favourite the server took is still kept.
TEST_F(PersonCard, RepliesAfterTheCardWentEndTheWaitingAndKeepWhatTheServerTook) {
    // Set before the first card is made, because the card asks for its detail as soon as it is
    // shown.
    host.hold = true;
    // Shared as the app shares it (the fixture keeps the host itself).
    std::shared_ptr<PersonCardHost> sharedHost(std::shared_ptr<void>(), &host);
    CardHost* shared = &host;
    // Lets go of the window first, since its navigation controller holds the card, then of the
    // last pointer. The weak pointer then shows whether a waiting reply still keeps the card
    // alive.
    auto leave = [&](std::shared_ptr<PersonalInfoViewController>& shown) {
        std::weak_ptr<PersonalInfoViewController> gone = shown;
        window.reset();
        shown.reset();
        ui.advance(1);
        EXPECT_TRUE(gone.expired()) << "nothing in flight holds the card";
    };

    card = std::make_shared<PersonalInfoViewController>(sharedHost, "13900000002");
    window = ui.showWindow(std::make_shared<ui::NavigationController>(card));
    ui.advance(1);
    ASSERT_EQ(shared->held.size(), 1u);
    // The reply is moved out and the list emptied before it runs, so that a request made from
    // inside the reply would not disturb the list it came from. The favourite is then the only
    // entry.
    auto detail = std::move(shared->held.back());
    shared->held.clear();
    detail({{"status", "0"}, {"is_expert", "Y"}, {"icr", 3}, {"isContact", "0"}}, foundation::Status::ok());
    ASSERT_EQ(card->favouriteTag(), 0);
    card->onClickSaveBtn();
    EXPECT_EQ(shared->waiting, 1);
    // The favourite is now in flight, and this is the moment at which the card is dropped.
    ASSERT_EQ(shared->held.size(), 1u);
    leave(card);
    // Runs with the card already destroyed, so whatever it does must go through the shared host
    // and shared data and not through the card.
    shared->held.back()({{"status", "0"}}, foundation::Status::ok());
    EXPECT_EQ(shared->waiting, 0);
    EXPECT_EQ(shared->toasts.back(), "收藏成功");
    EXPECT_TRUE(SingletonSharedData::instance().isExists("13900000002", "13800000001", true));

    // The spent reply is dropped so that the count of 1 below refers to the new card's detail.
    shared->held.clear();
    card = std::make_shared<PersonalInfoViewController>(sharedHost, "13900000003");
    window = ui.showWindow(std::make_shared<ui::NavigationController>(card));
    ui.advance(1);
    ASSERT_EQ(shared->held.size(), 1u);
    // The waiting view belongs to the unanswered detail request and has to be ended by its reply,
    // even though the card is gone by then.
    EXPECT_EQ(shared->waiting, 1);
    leave(card);
    // A transport failure with an empty reply; the alert must still reach the user without a card
    // to show it.
    shared->held.back()(Json(), foundation::Status::error("down"));
    EXPECT_EQ(shared->waiting, 0);
    EXPECT_FALSE(shared->alerts.empty());
    shared->held.clear();
}

TEST_F(PersonCard, ANonExpertHasNoButtonAndAFailureIsToldOnce) {
    // No `is_expert` at all, so the card has neither introduction nor button, and the favourite
    // tag is unset rather than 0.
    host.detail = {{"status", "0"}, {"position", "客服"}};
    open("0085261234567");
    EXPECT_EQ(card->favouriteTag(), std::nullopt);
    EXPECT_EQ(captions(), (std::vector<std::string>{"职位", "上级单位", "本级单位"}));
    card->longPressCopy();
    // The copied number loses the leading "00": 0085261234567 becomes 85261234567.
    EXPECT_EQ(host.copied, "85261234567");
    EXPECT_EQ(host.toasts.back(), "手机号码已复制");

    host.detail = {{"status", "1"}, {"desc", "查无此人"}};
    open("13900000009");
    // The whole list is compared, so this also shows that the good card before raised no alert.
    // The server's own text "查无此人" is not shown; the general message is.
    EXPECT_EQ(host.alerts, std::vector<std::string>{"当前服务器繁忙或网络异常,请稍后再试!"});
    EXPECT_EQ(host.waiting, 0);
}

TEST_F(PersonCard, AFailedDetailSaysSoAndLeavesNothingLoading) {
    // Each case gives the reply, the transport status and the one alert expected. Only a true
    // transport error blames the network; an unreadable, empty, refused or oddly typed reply gets
    // the server message.
    struct Case {
        const char* name;
        Json reply;
        foundation::Status error;
        const char* alert;
    } cases[] = {
        {"transport", Json(), foundation::Status::error("timed out"),
         "连接失败，请检查你的网络设置。"},
        {"no reply", Json::object(), foundation::Status::ok(),
         "当前服务器繁忙或网络异常,请稍后再试!"},
        // A reply no one can read is the server's fault, not the network's.
        {"unreadable", Json(), net::clientError("JSON nesting deeper than 64"),
         "当前服务器繁忙或网络异常,请稍后再试!"},
        {"refused",
         {{"status", "1"}, {"desc", "x"}},
         foundation::Status::ok(),
         "当前服务器繁忙或网络异常,请稍后再试!"},
        {"status of another type",
         {{"status", Json::array({"0"})}, {"position", "p"}},
         foundation::Status::ok(),
         "当前服务器繁忙或网络异常,请稍后再试!"},
    };
    for (const auto& c : cases) {
        // The own card and someone else's have different rows, so each failure is tried on both.
        for (const char* mobile : {"13800000001", "13900000002"}) {
            // Cleared per card, so that the comparison below means exactly one alert for this
            // opening.
            host.alerts.clear();
            host.alertLooks.clear();
            host.detail = c.reply;
            host.detailError = c.error;
            open(mobile);
            EXPECT_EQ(host.alerts, std::vector<std::string>{c.alert}) << c.name << " " << mobile;
            EXPECT_EQ(host.alertLooks.back(), "温馨提示|确认");
            for (const auto& row : card->rows())
                EXPECT_EQ(row.value, "") << c.name << " " << mobile << " " << row.caption;
            EXPECT_EQ(host.waiting, 0) << c.name;
        }
    }
    // Pictures the card opened last: another person's, after the status of the wrong type.
    EXPECT_TRUE(matches("person_card_failed"));
}

TEST_F(PersonCard, MedalFailuresGoToTheHintAndLeaveTheStrip) {
    // `hints` is the full list expected, so an empty one means that nothing may be said; `medals`
    // is the number of entries the card keeps afterwards.
    struct Case {
        Json reply;
        foundation::Status error;
        std::vector<std::string> hints;
        std::size_t medals;
    } cases[] = {
        {Json(), foundation::Status::error("timed out"), {"网络异常"}, 0},
        // The parser's complaint is no hint.
        {Json(), net::clientError("JSON nesting deeper than 64"), {"网络异常或服务器异常"}, 0},
        {Json::object(), foundation::Status::ok(), {"网络异常或服务器异常"}, 0},
        {{{"status", "1"}, {"desc", "无权查看"}}, foundation::Status::ok(), {"无权查看"}, 0},
        {{{"status", "1"}}, foundation::Status::ok(), {"服务器异常"}, 0},
        // Good, but no list where it belongs: no medals, all counts "0".
        {{{"status", "0"}}, foundation::Status::ok(), {}, 0},
        {{{"status", "0"}, {"data", {{"XZ_ORDER", {{"TYPE", "SL"}}}}}},
         foundation::Status::ok(),
         {},
         0},
        {{{"status", "0"}, {"data", "XZ_ORDER"}}, foundation::Status::ok(), {}, 0},
        {nineMedals(), foundation::Status::ok(), {}, 9},
    };
    // The detail succeeds for an expert in each case, so that anything said comes from the medals
    // alone.
    host.detail = {{"status", "0"}, {"is_expert", "Y"}};
    for (const auto& c : cases) {
        host.hints.clear();
        host.medalReply = c.reply;
        host.medalError = c.error;
        open("13900000002");
        EXPECT_EQ(host.hints, c.hints) << c.reply.dump();
        EXPECT_EQ(card->medalArr().size(), c.medals) << c.reply.dump();
    }
    // The own card asks for no medals.
    host.medalsAsked.clear();
    // Clearing the list first matters, because the cards opened in the loop above all asked for
    // medals.
    open("13800000001");
    EXPECT_TRUE(host.medalsAsked.empty());
}

TEST_F(PersonCard, RepliesOfTheWrongTypeCountAsAbsent) {
    // `level` is what the stars show and `favourite` is the button's tag, unset when `isContact`
    // is missing or unusable. As the cases show, "0", "1" and the number 1 are read, while true is
    // not. An `is_expert` of "N" still gives the introduction and the button, but its level stays
    // 0 although `icr` says "4".
    struct Case {
        const char* name;
        Json detail;
        std::vector<std::string> captions;
        int level;
        std::optional<int> favourite;
    } cases[] = {
        {"is_expert a list",
         {{"status", "0"}, {"is_expert", Json::array({"Y"})}, {"isContact", "1"}},
         {"职位", "上级单位", "本级单位"},
         0,
         std::nullopt},
        {"shortFlow a text",
         {{"status", "0"}, {"shortFlow", "开户"}},
         {"职位", "上级单位", "本级单位"},
         0,
         std::nullopt},
        {"shortFlow an object",
         {{"status", "0"}, {"shortFlow", {{"flowname", "开户"}}}},
         {"职位", "上级单位", "本级单位"},
         0,
         std::nullopt},
        {"icr null",
         {{"status", "0"}, {"is_expert", "Y"}, {"icr", nullptr}, {"isContact", "0"}},
         {"职位", "上级单位", "本级单位", "专家介绍", "[button]"},
         0,
         0},
        {"icr a word",
         {{"status", "0"}, {"is_expert", "Y"}, {"icr", "高"}, {"isContact", 1}},
         {"职位", "上级单位", "本级单位", "专家介绍", "[button]"},
         0,
         1},
        {"icr a number",
         {{"status", "0"}, {"is_expert", "Y"}, {"icr", 4}, {"isContact", true}},
         {"职位", "上级单位", "本级单位", "专家介绍", "[button]"},
         4,
         std::nullopt},
        {"is_expert N",
         {{"status", "0"}, {"is_expert", "N"}, {"icr", "4"}},
         {"职位", "上级单位", "本级单位", "专家介绍", "[button]"},
         0,
         std::nullopt},
        {"records of another type",
         {{"status", "0"}, {"shortFlow", Json::array({"开户", {{"flowname", 7}}})}},
         {"职位", "上级单位", "本级单位", "负责短流程"},
         0,
         std::nullopt},
    };
    for (const auto& c : cases) {
        host.detail = c.detail;
        // Someone else's number, since the own card would have level -1 and other rows.
        open("13900000002");
        EXPECT_EQ(captions(), c.captions) << c.name;
        EXPECT_EQ(card->expertLevel(), c.level) << c.name;
        EXPECT_EQ(card->favouriteTag(), c.favourite) << c.name;
    }
    // The first record is no record: an empty name, then "..." for two.
    EXPECT_EQ(value("负责短流程"), "...");
    // Names and the introduction are only texts: of another type, a number
    // included, they read as empty; the own card's numbers read as digits.
    host.detail = {{"status", "0"},    {"position", Json::array()}, {"parentDept", {{"a", 1}}},
                   {"department", 12}, {"is_expert", "Y"},          {"staff_desc", 15}};
    open("13900000002");
    EXPECT_EQ(value("职位"), "");
    EXPECT_EQ(value("上级单位"), "");
    EXPECT_EQ(value("本级单位"), "");
    EXPECT_EQ(value("专家介绍"), "");
    host.detail = {{"status", "0"}, {"position", 3}, {"marketNo", 1001}, {"subject", 7},
                   {"shortFlow", Json::array({{{"flowname", 9}}})}};
    open("13800000001");
    EXPECT_EQ(value("职位"), "");
    EXPECT_EQ(value("营销工号"), "1001");
    // With a numeric subject and no `is_expert`, the row 所属专业 is left out, while 受理工号 stays
    // although the reply has no `busiNo`.
    EXPECT_EQ(captions(), (std::vector<std::string>{"职位", "上级单位", "本级单位", "营销工号", "受理工号",
                                                    "负责短流程"}));
    // One record whose name is a number: the row exists, its value is empty, and no "..." follows
    // because there is no second record.
    EXPECT_EQ(value("负责短流程"), "");
}

TEST_F(PersonCard, TheMedalStripShowsPicturesAndATapOpensTheDescription) {
    host.detail = {{"status", "0"}, {"position", "高级工程师"},       {"is_expert", "Y"},
                   {"icr", "5"},    {"staff_desc", "网络与终端专家"}, {"isContact", "1"}};
    open("13900000002");
    // The medal strip is the second row of section 0, below the header.
    auto* strip =
        dynamic_cast<PersonOtherInfoTableViewCell*>(card->tableView()->cellForRow({0, 1}));
    ASSERT_NE(strip, nullptr);
    // Medals are counted from 1, so label 1 belongs to "SL" and its count "12".
    EXPECT_EQ(strip->medalLabel(1)->text(), "12");
    EXPECT_FALSE(strip->medalImageView(1)->image().isNull());
    // The content width for nine medals; the strip scrolls when this is wider than what is
    // visible.
    EXPECT_EQ(strip->meDalScrollView()->contentSize().width, 455);

    ui::View* second = strip->medalImageView(2);
    // The tap is given in the picture's own coordinates, so half its width and height hit the
    // middle.
    ui::testing::tap(*second, {second->bounds().width() / 2, second->bounds().height() / 2});
    ui.advance(1);
    auto* description = dynamic_cast<ExpertDesViewController*>(top());
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->title(), "勋章介绍");
    // Picture 2 is "SM", so its description must open; "SL勋章" here would mean that the index is
    // off by one.
    EXPECT_EQ(description->ExpDesTextView()->text(), "SM勋章");
    EXPECT_TRUE(matches("person_card_medal_description"));
    back();
    EXPECT_EQ(top(), card.get());
}

TEST_F(PersonCard, RowsOpenTheIntroductionAndTheListOfShortProcesses) {
    host.detail = {
        {"status", "0"},
        {"position", "高级工程师"},
        {"parentDept", "Kerul演示企业"},
        {"department", "技术支持部"},
        {"is_expert", "Y"},
        {"icr", "5"},
        {"staff_desc", "网络与终端专家"},
        {"isContact", "1"},
        {"shortFlow", Json::array({{{"flowname", "电脑报修"}}, {{"flowname", "账号开通"}}})}};
    open("13900000002");
    EXPECT_EQ(captions(), (std::vector<std::string>{"职位", "上级单位", "本级单位", "专家介绍",
                                                    "负责短流程", "[button]"}));
    EXPECT_EQ(value("负责短流程"), "电脑报修...");
    // Row 5 is the button: three unit rows, the introduction and the processes come before it.
    // With a process row on the card it is 80 high.
    EXPECT_EQ(card->heightForRow(*card->tableView(), {1, 5}), 80);
    EXPECT_TRUE(matches("person_card_expert_with_processes"));

    select("专家介绍");
    auto* introduction = dynamic_cast<ExpertDesViewController*>(top());
    ASSERT_NE(introduction, nullptr);
    EXPECT_EQ(introduction->title(), "专家介绍");
    EXPECT_EQ(introduction->ExpDesTextView()->text(), "网络与终端专家");
    back();

    select("负责短流程");
    auto* list = dynamic_cast<TDShotProcessTable*>(top());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->title(), "短流程列表");
    // The row shows only "电脑报修...", but the list gets both names in the order of the reply.
    EXPECT_EQ(list->listArray(), (std::vector<std::string>{"电脑报修", "账号开通"}));
    EXPECT_EQ(list->TDShotTable()->visibleCells().size(), 2u);
    EXPECT_TRUE(matches("short_process_list"));
    list->didSelectRow(*list->TDShotTable(), {0, 1});  // for reading only
    ui.advance(1);
    // Selecting a process must push nothing, so the list itself is still on top.
    EXPECT_EQ(top(), list);
    list->backAction();
    ui.advance(1);
    EXPECT_EQ(top(), card.get());

    // One process: its name alone, and the row opens nothing; an empty
    // introduction opens the screen's no-information text.
    host.detail = {{"status", "0"},
                   {"is_expert", "N"},
                   {"staff_desc", ""},
                   {"shortFlow", Json::array({{{"flowname", "电脑报修"}}})}};
    open("13900000002");
    EXPECT_EQ(value("负责短流程"), "电脑报修");
    EXPECT_FALSE(card->rows()[static_cast<std::size_t>(rowOf("负责短流程"))].disclosure);
    select("负责短流程");
    // The row has no disclosure, and a tap leaves the card on top.
    EXPECT_EQ(top(), card.get());
    // The height follows from the process row being there, not from how many processes it has: one
    // is enough for 80.
    EXPECT_EQ(card->heightForRow(*card->tableView(), {1, 5}), 80);
    select("专家介绍");
    introduction = dynamic_cast<ExpertDesViewController*>(top());
    ASSERT_NE(introduction, nullptr);
    EXPECT_EQ(introduction->ExpDesTextView()->text(), "暂无专家信息");

    // A non-expert without processes: the button row is an ordinary 60.
    host.detail = {{"status", "0"}, {"is_expert", "N"}, {"isContact", "0"}};
    open("13900000002");
    // Without the process row the button moves up from row 5 to row 4.
    EXPECT_EQ(card->heightForRow(*card->tableView(), {1, 4}), 60);
}

}  // namespace
}  // namespace experts
