// A short process with a picture, a video, a voice clip and a scanned code,
// opened from its status screen in the whole app on the stack: 李娜
// (13800000003) submitted it; the pictures tab shows the picture and the
// video's first frame, the video plays in the movie player from the file
// server, the picture opens the photo browser, the clip is fetched into
// its slot, and the code opens its popup.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "media/MoviePlayerViewController.h"
#include "media/VHPhotoBrowser.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/NavigationController.h"
#include "platform/video/testing/TestClips.h"
#include "processes/status/TDShortProStatusViewController.h"
#include "questions/detail/QueDetailCellView2.h"
#include "questions/detail/QueDetailVoiceCellView.h"
#include "shell/AppDelegate.h"
#include "shell/AppProcessScreens.h"
#include "shell/VeskoMain.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/Waits.h"
#include "tests/integration/media/FileProxyUpload.h"

namespace integration {
namespace {

using foundation::Json;

const std::string kSubmitter = "13800000003";
constexpr int kFoundTab = 3;

TEST(ProcessAttachments, EachAttachmentOpensFromTheStatusScreen) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kSubmitter);
    ASSERT_TRUE(delegate);
    struct Quit {
        AppDelegate& app;
        ~Quit() { shell::quitApp(app, MySingleton::instance()); }
    } quit{*delegate};
    MySingleton& app = MySingleton::instance();

    // The files as the ask screen would have uploaded them.
    const auto pictureBytes = media::pngRepresentation(media::Image(media::Bitmap(40, 30, 0xFF2E9E5Bu)));
    ASSERT_TRUE(pictureBytes.isOk());
    const std::string picture = uploadToFileProxy(stack().httpBase, *pictureBytes, "p.png");
    const auto clipFile = root.path() / "v.mp4";
    ASSERT_TRUE(video::testing::writeClip(clipFile.string(), {160, 120, 1.0, 10, 0, true}));
    const auto videoBytes = foundation::files::readFile(clipFile, 1 << 24);
    ASSERT_TRUE(videoBytes.isOk());
    const std::string video = uploadToFileProxy(stack().httpBase, *videoBytes, "v.mp4");
    const std::string voice = uploadToFileProxy(stack().httpBase, std::string(4000, 'v'), "clip.caf");
    ASSERT_FALSE(picture.empty() || video.empty() || voice.empty());

    Json submitted;
    JsonRpcMethods::instance().TDJsonCommitShortProByInfo(
        {{"sp_id", "SP01"},
         {"sp_note", "会议室投影仪无法开机"},
         {"need_done_date", "2026-12-31"},
         {"camera_list", {{{"type", "image"}, {"value", picture}}, {{"type", "video"}, {"value", video}}}},
         {"voice_list", {{{"attachmentUrl", voice}, {"voice_index", "0"}}}},
         {"scancode_list", {{{"type", "text"}, {"value", "SN-2026-0042"}}}}},
        [&](const Json& reply, const foundation::Status&) { submitted = reply; });
    ASSERT_TRUE(waitUntil([&] { return !submitted.is_null(); }));
    ASSERT_EQ(foundation::jsonMemberTextOr(submitted, "status"), "0") << submitted.dump();
    Json rows;
    JsonRpcMethods::instance().TDJsonQueryMyShortProListByPageNo(
        "1", "0", [&](const Json& reply, const foundation::Status&) {
            rows = foundation::jsonMemberArray(reply, "sp_info_list");
        });
    ASSERT_TRUE(waitUntil([&] { return !rows.is_null(); }));
    ASSERT_FALSE(rows.empty());

    // Its status screen, pushed on the found tab as the list does.
    delegate->setSelectedBar(kFoundTab);
    auto* nav = dynamic_cast<ui::NavigationController*>(delegate->getTabbarViewControllers().at(kFoundTab).get());
    ASSERT_NE(nav, nullptr);
    Json row = rows[0];
    row["myName"] = "李娜";
    auto status = std::dynamic_pointer_cast<processes::TDShortProStatusViewController>(
        shell::makeShortProStatus(app, row));
    nav->pushViewController(status, false);
    ASSERT_TRUE(waitUntil([&] { return status->statusLabel()->text() == "待处理"; }));
    auto* pictures = dynamic_cast<questions::QueDetailCellView2*>(status->detailCellView());
    auto* clips = dynamic_cast<questions::QueDetailVoiceCellView*>(status->detailVoiceCellView());
    ASSERT_NE(pictures, nullptr);
    ASSERT_NE(clips, nullptr);

    // The pictures tab: the picture and the video's first frame.
    EXPECT_EQ(status->selectedTab(), processes::TDShortProStatusViewController::kCameraTab);
    EXPECT_EQ(pictures->addressAt(0), picture);
    EXPECT_EQ(pictures->addressAt(1), video);
    EXPECT_FALSE(pictures->videoMarkAt(1)->isHidden());
    ASSERT_TRUE(waitUntil([&] { return pictures->cacheInfo().count(video) == 1; }))
        << "no first frame of the video";

    // What the screen presented: the toolkit presents from the outermost
    // controller holding it, here the window's tab bar.
    ASSERT_NE(delegate->window()->rootViewController(), nullptr);
    auto presented = [&]() -> ui::ViewController* {
        return delegate->window()->rootViewController()->presentedViewController();
    };

    // The video plays from the file server.
    pictures->showContentAction(1);
    photos::MoviePlayerViewController* player = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        player = dynamic_cast<photos::MoviePlayerViewController*>(presented());
        return player && player->framesShown() > 0;
    })) << (player ? player->messageLabel()->text() : "no player");
    EXPECT_EQ(player->url(), video);
    player->doneAction();
    ASSERT_TRUE(waitUntil([&] { return presented() == nullptr; }));

    // The picture opens the photo browser over the navigation; its back
    // closes it.
    pictures->showContentAction(0);
    std::shared_ptr<photos::VHPhotoBrowser> browser;
    ASSERT_TRUE(waitUntil([&] { return (browser = photos::VHPhotoBrowser::shownOver(*nav)) != nullptr; }));
    browser->backAction();
    browser.reset();
    ASSERT_TRUE(waitUntil([&] { return photos::VHPhotoBrowser::shownOver(*nav) == nullptr; }));

    // The clip comes from the file server into its slot.
    status->showTab(processes::TDShortProStatusViewController::kVoiceTab);
    ASSERT_TRUE(waitUntil([&] { return clips->clipAt(0) != nullptr; })) << "the clip never came";
    EXPECT_FALSE(clips->isWaitingAt(0));

    // The code opens its popup.
    status->showTab(processes::TDShortProStatusViewController::kScanTab);
    EXPECT_EQ(pictures->textAt(0)->text(), "SN-2026-0042");
    pictures->showContentAction(0);
    ASSERT_TRUE(waitUntil([&] { return pictures->resultView() != nullptr; }));

    status->backAction();
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() != status.get(); }));
}

}  // namespace
}  // namespace integration
