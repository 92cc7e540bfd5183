// The nickname, password and avatar step against a scripted server and a
// picker that hands over fixed pictures.

#include "account/SetNicknameViewController.h"

#include <gtest/gtest.h>

#include "account/DownloadContactsViewController.h"
#include "account/testing/AccountTest.h"
#include "account/testing/FixedAvatarPicker.h"
#include "media/UIImagePickerController.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/CameraSource.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/TableView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

namespace account {
namespace {

using foundation::Json;

using FixedPicker = testing::FixedAvatarPicker;

// Puts the screen on top of a plain root controller, so that it has a navigation stack to push the
// next step onto. The server is scripted: requests pile up in its lists and a test answers them
// when it chooses.
class SetNicknameTest : public testing::AccountTest {
  protected:
    SetNicknameTest() {
        // Expected later as the first element of each password change, until one succeeds.
        env.app().setUserPassword("556677");  // the server-issued one
        // With this code the user name sent is the bare number, without a dialling prefix.
        services->countryCode().setUserCountryCode("0086");
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        // picker has its default initializer, so it is already set when the constructor body runs.
        screen = std::make_shared<SetNicknameViewController>(context(), picker);
        screen->snvcPhoneNmuString = "13912345678";
        nav->pushViewController(screen, false);
        window = ui.showWindow(nav);
        // Lets the screen appear: submit() needs the bar button, which viewWillAppear installs.
        ui.advance(1);
    }
    void fill(const std::string& nickname, const std::string& password,
              const std::string& confirmation) {
        screen->cellView1TF()->setText(nickname);
        screen->cellView2TF()->setText(password);
        screen->cellView3TF()->setText(confirmation);
    }
    // Goes through the bar item rather than calling onClickRightBar, so the button's binding is
    // tested too.
    void submit() { screen->navigationItem().rightBarButtonItem()->trigger(); }

    std::shared_ptr<FixedPicker> picker = std::make_shared<FixedPicker>();
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<SetNicknameViewController> screen;
    std::shared_ptr<ui::Window> window;
};

TEST_F(SetNicknameTest, FormIsCheckedInOrderBeforeAnyRequest) {
    // Each row passes the checks of the rows before it and fails the next. Lengths 5 and 21 lie
    // just outside 6 to 20, and the last row shows that 6 is accepted, because it gets as far as
    // the mismatch.
    struct Case {
        const char* nickname;
        const char* password;
        const char* confirmation;
        const char* message;
    } cases[] = {
        {"", "", "", "请设置您的昵称!"},
        {"Jack", "", "", "请设置登录密码!"},
        {"Jack", "123456", "", "请确认登录密码!"},
        {"Jack", "12345", "12345", "密码长度不对，请重新输入!(6~20位)"},
        {"Jack", "123456789012345678901", "123456789012345678901", "密码长度不对，请重新输入!(6~20位)"},
        {"Jack", "123456", "654321", "密码不一致,请重新输入."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        fill(c.nickname, c.password, c.confirmation);
        submit();
        ASSERT_NE(lastAlert(), nullptr);
        EXPECT_EQ(lastAlert()->message(), c.message);
        // Closes this case's alert before the next one submits on the same screen.
        tapAlert(0);
    }
    // Six refusals and no nickname request: the form is judged entirely on the device.
    EXPECT_TRUE(server->registrationCalls.empty());
}

TEST_F(SetNicknameTest, TakenNicknameStopsBeforeThePassword) {
    fill("张伟", "abcdef", "abcdef");
    submit();
    ASSERT_EQ(server->registrationCalls.size(), 1u);
    // The second half of a recorded call is the JSON that was sent.
    EXPECT_EQ(server->registrationCalls[0].second,
              Json({{"144_username", "13912345678"}, {"144_nickname", "张伟"}}));
    server->nicknameAnswer(Json{{"status", "4"}}, foundation::Status::ok());
    EXPECT_EQ(lastAlert()->message(), "设置失败，昵称已存在!");
    // The wait ends on a refusal as well, not only on success.
    EXPECT_FALSE(host->waiting);
    // Only status "0" leads from the nickname to the password request.
    EXPECT_TRUE(server->passwordChanges.empty());
}

// After a failed password change, "注册" again does not ask for the nickname
// the server already accepted (it would answer "taken" for the user's own).
TEST_F(SetNicknameTest, RetryAfterAFailedPasswordChangeSkipsTheAcceptedNickname) {
    fill("Jack", "abcdef", "abcdef");
    submit();
    server->nicknameAnswer(Json{{"status", "0"}}, foundation::Status::ok());
    // The nickname is saved as soon as it is accepted, while the password change is still open.
    EXPECT_EQ(env.defaults().object(kUserNickNameKey), Json("Jack"));
    ASSERT_EQ(server->passwordChanges.size(), 1u);
    // Current password first, new one second.
    EXPECT_EQ(server->passwordChanges[0], (std::vector<std::string>{"556677", "abcdef"}));
    server->passwordAnswer(Json{{"status", "4"}}, foundation::Status::ok());
    EXPECT_EQ(lastAlert()->message(), "新密码不合法.");
    tapAlert(0);
    // The refused change must not touch the stored password, or the retry would send a wrong
    // current one.
    EXPECT_EQ(env.app().getUserPassword(), "556677");

    submit();
    // Still the single call from the first attempt: the nickname matches the accepted one, so
    // submit goes straight to the password.
    EXPECT_EQ(server->registrationCalls.size(), 1u);
    ASSERT_EQ(server->passwordChanges.size(), 2u);
    // The reply names no SIP account, and the step still succeeds.
    server->passwordAnswer(Json{{"status", "0"}, {"im_username", "13912345678"}, {"im_pwd", "x"}},
                           foundation::Status::ok());
    EXPECT_EQ(env.app().getUserPassword(), "abcdef");
    // The next screen is pushed with animation, so time passes before the top of the stack is
    // checked.
    ui.advance(1);
    EXPECT_NE(dynamic_cast<DownloadContactsViewController*>(nav->topViewController()), nullptr);
}

// Two pictures picked before the first answer: only one upload is in flight,
// and the button shows the picture of the answer it got.
TEST_F(SetNicknameTest, SecondAvatarWaitsForTheFirstAnswer) {
    // Two colours make the two encoded pictures differ, which the comparisons below rely on.
    // didPickAvatar is called directly, bypassing sheet and picker.
    screen->didPickAvatar(ui::Image(media::Bitmap(40, 40, 0xFF3366CCu)));
    screen->didPickAvatar(ui::Image(media::Bitmap(40, 40, 0xFFCC3333u)));
    ASSERT_EQ(server->registrationCalls.size(), 1u);
    // A copy, so it stays valid when the list of calls grows.
    const std::string first = server->registrationCalls[0].second["147_photo_content"];
    server->answer(kJsonSetPersonalPictureNotice,
                   {{"json_notice_status", "0"}, {"json_notice_timestamp", "20260101000000"}});
    // The first answer releases the second picture, which goes out at once.
    ASSERT_EQ(server->registrationCalls.size(), 2u);
    const std::string second = server->registrationCalls[1].second["147_photo_content"];
    EXPECT_NE(first, second);
    // The first answer was a success, yet nothing is taken over while a newer picture is on its
    // way.
    EXPECT_TRUE(screen->base64String().empty());
    server->answer(kJsonSetPersonalPictureNotice,
                   {{"json_notice_status", "0"}, {"json_notice_timestamp", "20260101000001"}});
    EXPECT_EQ(screen->base64String(), second);
    // The stored time stamp is the one from the second answer, ending in 01.
    EXPECT_EQ(env.defaults().object(kUserTimeStampKey), Json("20260101000001"));
    EXPECT_EQ(lastAlert()->message(), "头像设置成功!");
}

TEST_F(SetNicknameTest, AvatarSheetOffersTheLibraryAndNotTheMissingCamera) {
    // Taps the button titled `title` of the sheet on screen.
    auto tapSheet = [this](const std::string& title) {
        // Opens a fresh sheet for each tap. The lambda returns nothing because ASSERT_NE needs
        // that, and a failure leaves only the lambda, not the test.
        screen->onClickSetAvatar();
        ui.advance(1);
        ui::ActionSheet* sheet = nullptr;
        // The sheet is looked up among the alert window's overlays, where showInView has placed
        // it.
        for (const auto& overlay : ui::AlertWindow::shared().overlays()) {
            for (const auto& child : overlay->subviews()) {
                if (auto* found = dynamic_cast<ui::ActionSheet*>(child.get()))
                    sheet = found;
            }
        }
        ASSERT_NE(sheet, nullptr);
        for (int i = 0; i < sheet->numberOfButtons(); ++i) {
            if (sheet->buttonTitleAtIndex(i) == title) {
                sheet->clickButton(i);
                break;
            }
        }
        ui.advance(1);
    };
    tapSheet("拍照");
    // The tap on "拍照" stops at isSourceAvailable, so the picker is never asked for a picture.
    EXPECT_TRUE(picker->picks.empty());
    tapSheet("从相册选取");
    // Exactly one entry, so the earlier camera tap left no trace.
    EXPECT_EQ(picker->picks, std::vector<AvatarPicker::Source>{AvatarPicker::Source::PhotoLibrary});
    ASSERT_EQ(server->registrationCalls.size(), 1u);
    EXPECT_EQ(server->registrationCalls[0].second["147_photo_type"], "jpg");
}

// The photo library as the app has it: a folder shown as a list over the
// screen. Picking a picture closes the list, and the upload's answer reaches
// the screen although the list covered it while the user chose.
TEST_F(SetNicknameTest, APictureFromTheLibraryFolderClosesThePickerAndIsAnswered) {
    ::foundation::testing::TemporaryDirectory library;
    auto png = media::pngRepresentation(ui::Image(media::Bitmap(64, 48, 0xFF2A9D8Fu)));
    ASSERT_TRUE(png.isOk());
    // The file has to be in the folder before the list is opened.
    ASSERT_TRUE(foundation::files::writeAtomically(library.path() / "one.png", *png).isOk());
    // A second screen with the real folder picker goes above the fixture's own. The one beneath
    // has no upload under way, so the answer below concerns only this one.
    auto folderScreen = std::make_shared<SetNicknameViewController>(
        context(), AvatarPicker::photoLibraryFolder(library.path()));
    folderScreen->snvcPhoneNmuString = "13912345678";
    nav->pushViewController(folderScreen, false);
    ui.advance(1);

    // Never shown: it only supplies titles and indexes for clickedButtonAtIndex, which goes by the
    // title.
    auto sheet = std::make_shared<ui::ActionSheet>("", std::weak_ptr<ui::ActionSheetDelegate>{},
                                                   "No", "",
                                                   std::vector<std::string>{"拍照", "从相册选取"});
    for (int i = 0; i < sheet->numberOfButtons(); ++i) {
        if (sheet->buttonTitleAtIndex(i) == "从相册选取")
            folderScreen->clickedButtonAtIndex(*sheet, i);
    }
    ui.advance(1);
    // The list comes inside a navigation controller of its own, hence the step to its top
    // controller.
    auto* shown = dynamic_cast<ui::NavigationController*>(nav->presentedViewController());
    ASSERT_NE(shown, nullptr) << "the library list is presented";
    auto* list = shown->topViewController();
    auto* table = dynamic_cast<ui::TableView*>(list->view());
    ASSERT_NE(table, nullptr);
    // One file in the folder gives one row.
    ASSERT_EQ(table->dataSource()->numberOfRows(*table, 0), 1);
    // The picture's row is tapped as a finger does: below the bar, not under it.
    ASSERT_EQ(table->visibleCells().size(), 1u);
    ui::testing::tap(*table->visibleCells()[0]);
    ui.advance(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr) << "the list closes after the pick";
    ASSERT_EQ(server->registrationCalls.size(), 1u);
    // The upload has begun and is still unanswered.
    EXPECT_TRUE(host->waiting);

    server->answer(kJsonSetPersonalPictureNotice,
                   {{"json_notice_status", "0"}, {"json_notice_timestamp", "20260101000002"}});
    EXPECT_FALSE(host->waiting) << "the wait ends with the answer";
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), "头像设置成功!");
    // Filled only when the server accepts the picture.
    EXPECT_FALSE(folderScreen->base64String().empty());
}

// "拍照" takes the picture through the camera port, as the chat does: the
// system image picker shows the camera, its shutter takes a picture, the
// picture goes up as the avatar and the picker closes.
TEST_F(SetNicknameTest, TakingAPictureUsesTheCameraPortAndUploadsIt) {
    // The camera is shared by the whole process and has to be in place before "拍照" is tapped.
    media::setSharedCamera(media::testPatternCameraSource(320, 240));
    ::foundation::testing::TemporaryDirectory library;
    auto cameraScreen = std::make_shared<SetNicknameViewController>(
        context(), AvatarPicker::photoLibraryFolder(library.path()));
    cameraScreen->snvcPhoneNmuString = "13912345678";
    nav->pushViewController(cameraScreen, false);
    ui.advance(1);

    auto sheet = std::make_shared<ui::ActionSheet>("", std::weak_ptr<ui::ActionSheetDelegate>{},
                                                   "No", "",
                                                   std::vector<std::string>{"拍照", "从相册选取"});
    // -1 means not found. The index is kept because the same button is tapped again at the end.
    int takePicture = -1;
    for (int i = 0; i < sheet->numberOfButtons(); ++i) {
        if (sheet->buttonTitleAtIndex(i) == "拍照")
            takePicture = i;
    }
    ASSERT_GE(takePicture, 0);
    cameraScreen->clickedButtonAtIndex(*sheet, takePicture);
    ui.advance(1);
    auto* camera = dynamic_cast<photos::UIImagePickerController*>(nav->presentedViewController());
    ASSERT_NE(camera, nullptr) << "the camera is presented";
    EXPECT_EQ(camera->sourceType(), photos::UIImagePickerControllerSourceType::Camera);
    EXPECT_TRUE(camera->allowsEditing());
    // Stands in for the user's press on the shutter.
    camera->takePicture();
    ui.advance(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr) << "the camera closes after the picture";
    ASSERT_EQ(server->registrationCalls.size(), 1u);
    // Camera pictures are sent as jpg, like those from the library.
    EXPECT_EQ(server->registrationCalls[0].second["147_photo_type"], "jpg");
    EXPECT_TRUE(host->waiting);
    server->answer(kJsonSetPersonalPictureNotice,
                   {{"json_notice_status", "0"}, {"json_notice_timestamp", "20260101000003"}});
    EXPECT_FALSE(cameraScreen->base64String().empty());

    // Without a camera the same tap opens nothing.
    media::setSharedCamera(media::noCameraSource());
    // Same sheet, same button: only the camera has changed, so availability must be asked at each
    // tap and not remembered.
    cameraScreen->clickedButtonAtIndex(*sheet, takePicture);
    ui.advance(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // Leaves a working camera behind for whatever runs next in this process.
    media::setSharedCamera(media::testPatternCameraSource(640, 480));
}

}  // namespace
}  // namespace account
