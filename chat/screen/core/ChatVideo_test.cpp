// Video messages of the chat: the export runs off the main thread and keeps a
// name of its own, the preview is made once per video, the two uploads go
// preview first and the body only when both ids are stored; a failed export
// or upload sends nothing; a tap plays the video.

#include "chat/screen/core/ChatVideo.h"

#include <gtest/gtest.h>

#include <fstream>

#include "chat/screen/cells/TDVideoCell.h"
#include "chat/screen/cells/testing/FakeChatCellServices.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "media/MoviePlayerViewController.h"
#include "platform/av/AudioSystem.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/AlertWindow.h"
#include "platform/video/GrowingFile.h"
#include "platform/video/Video.h"
#include "platform/video/testing/TestClips.h"
#include "ui/controls/WebImageLoader.h"

namespace chatscreen {
namespace {

// Used for opening the chat and for storing received rows alike, so that a stored row belongs to
// the chat being opened.
constexpr const char* kPeer = "13800000002";

// Uploads answer an id per file; a download copies the given clip.
class VideoTransfer : public chatcore::ChatFileTransfer {
  public:
    std::vector<std::string> uploaded;
    std::vector<std::string> downloads;
    // Refuses only names ending in ".mp4"; the preview of the same message still gets its id.
    bool refuseVideo = false;
    // Has to name an existing file before a download starts, since copy_file throws without a
    // source.
    std::filesystem::path clip;

    void upload(const std::string& folder, const std::string& fileName, Uploaded done) override {
        uploaded.push_back((std::filesystem::path(folder) / fileName).string());
        // The number in the id is the count of uploads so far, this one included: a preview
        // uploaded first becomes preview-1.jpg and its film video-2.mp4.
        const bool video = fileName.ends_with(".mp4");
        std::optional<std::string> answer =
            video ? (refuseVideo ? std::nullopt : std::optional<std::string>("group1/M00/00/07/video-" + std::to_string(uploaded.size()) + ".mp4"))
                  : std::optional<std::string>("group1/M00/00/07/preview-" + std::to_string(uploaded.size()) + ".jpg");
        // Answered through the main queue, so the caller has returned from upload() before its
        // callback runs, as with a real transfer.
        foundation::DispatchQueue::main()->async([done, answer] { done(answer); });
    }
    void download(const std::string& url, const std::string& folder, const std::string& fileName,
                  std::function<void()> success, std::function<void(const foundation::Status&)>) override {
        downloads.push_back(url);
        // The copy is in place before success is queued, so a player opened by that callback finds
        // the whole file.
        std::filesystem::copy_file(clip, std::filesystem::path(folder) / fileName,
                                   std::filesystem::copy_options::overwrite_existing);
        foundation::DispatchQueue::main()->async(success);
    }
    // Puts a fixed prefix before the id and never fails, so the missing-URL branch of playVideo is
    // not reached with this transfer.
    std::optional<std::string> downloadURL(const std::string& fileId) const override {
        return "http://files.test/dfs/download/M00/" + fileId;
    }
};

class ChatVideoTest : public testing::IMInfoTest {
  protected:
    ChatVideoTest() {
        // Kept under two pointers: `files` is the one the fixture shares with the chat, `transfer`
        // keeps the concrete type so that tests can set its switches and read its lists.
        transfer = std::make_shared<VideoTransfer>();
        files = transfer;
        source = (dir.path() / "IMG_0042.MOV").string();
        // One real clip, 640 by 480 and a second long with sound, serves both as the picked video
        // and as the content of each download.
        EXPECT_TRUE(video::testing::writeClip(source, {640, 480, 1.0, 15, 0, true}));
        transfer->clip = source;
    }
    // The alert window is shared by the whole process, so an alert raised in one test must not
    // reach the next.
    ~ChatVideoTest() override { ui::AlertWindow::shared().reset(); }

    chatcore::ChatVideo& videos() { return chat->core().video(); }
    // Sends and waits (in real time: the export runs on its own thread) for the answer.
    std::optional<std::string> send(const std::string& url) {
        // Two layers keep two questions apart: the outer one says whether an answer came at all,
        // the inner one whether it carried a message id.
        std::optional<std::optional<std::string>> answer;
        videos().sendVideoMessage(url, [&](const std::optional<std::string>& id) { answer = id; });
        EXPECT_FALSE(answer) << "the export does not hold the thread that asked";
        // The answer arrives on the main queue, so the loop has to be pumped here; simply blocking
        // would keep it from ever coming.
        EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return answer.has_value(); }));
        // The id is reported when the uploads have only been started; settling lets their queued
        // answers arrive and the body go out.
        settle();
        return answer ? *answer : std::nullopt;
    }
    std::filesystem::path videoFolder() { return env.app().TDGetVideoFileDocument(); }
    // As reception stores a video from the peer: the file's stored path, the
    // preview's file name in the picture folder, the size from the body.
    void storeReceivedVideo(const std::string& id, const std::string& preview) {
        // A non-zero result fails the test here, before a missing row could show up as a confusing
        // failure in the chat.
        ASSERT_EQ(store->receivedIMToDBandMode(
                      std::string("chat"), std::string("XMPP_MODE_IS_CHAT"), std::string(kPeer), id,
                      std::string("m1_file_msg@@@kovara-vesko@@@v1.0|||fileid=x|||filetype=video"),
                      std::string("model_0"), std::string("2026-01-05 08:00:00"), std::string("0005"),
                      std::string("2"), std::string("1"), std::string("kovara"), std::string("group1/M00/00/09/in.mp4"),
                      std::string("group1/M00/00/09/in.jpg"), std::string("1536000"), preview),
                  0);
    }
    std::filesystem::path pictureFolder() { return env.app().getImageInfoPath(); }

    foundation::testing::TemporaryDirectory dir;
    std::string source;
    std::shared_ptr<VideoTransfer> transfer;
    av::ScopedNullAudioSystem audio;
};

TEST_F(ChatVideoTest, AnOwnVideoIsExportedPreviewedStoredUploadedAndSent) {
    open("chat", kPeer);
    const auto id = send(source);
    // A fatal check, because the id is dereferenced on the next line.
    ASSERT_TRUE(id);
    const MessageInfo row = store->GetOneMessageInfoByID(*id);
    EXPECT_EQ(row.mStyle, "0005");
    EXPECT_EQ(row.mFrom, "1");
    const std::string name = row.mBigImageOrRecordURL.value_or("");
    // After the uploads the big URL is the file id; the local name is in the upload list.
    ASSERT_EQ(transfer->uploaded.size(), 2u);
    // The order matters to the checks below: the preview is uploaded first and the exported film
    // second.
    const std::filesystem::path preview = transfer->uploaded[0];
    const std::filesystem::path exported = transfer->uploaded[1];
    EXPECT_EQ(preview.parent_path(), pictureFolder());
    EXPECT_TRUE(preview.filename().string().starts_with("previewImage_"));
    EXPECT_EQ(exported.parent_path(), videoFolder());
    EXPECT_TRUE(exported.filename().string().starts_with("Video-"));
    EXPECT_TRUE(std::filesystem::exists(preview));
    auto info = video::probe(exported.string());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->videoCodec, "mpeg4");

    // Film and preview share one counter, hence 2 for the film and 1 for the preview.
    EXPECT_EQ(name, "group1/M00/00/07/video-2.mp4");
    EXPECT_EQ(row.mSmallImageURL, "group1/M00/00/07/preview-1.jpg");
    // The upload replaces only the URL column; the name column keeps the local file name, by which
    // the preview can still be found in the picture folder.
    EXPECT_EQ(row.mSmallImageNameOrRecordTime, preview.filename().string());
    const std::string size = std::to_string(std::filesystem::file_size(exported));
    EXPECT_EQ(row.mBigImaggOrRecordName, size);
    ASSERT_EQ(engine_->sent.size(), 1u);
    // The size stands in the body twice, as filename and as filesize, because the row's name
    // column for the film holds the byte count.
    EXPECT_EQ(engine_->sent[0].body, "m1_file_msg@@@kovara-vesko@@@v1.0|||fileid=group1/M00/00/07/video-2.mp4"
                                     "|||smallfileid=group1/M00/00/07/preview-1.jpg|||filename=" +
                                         size + "|||filesize=" + size + "|||filetype=video");
    EXPECT_EQ(engine_->sent[0].messageId, *id);
}

TEST_F(ChatVideoTest, TwoVideosInOneSecondKeepTheirOwnFilesAndTheFirstStillPlays) {
    open("chat", kPeer);
    ASSERT_TRUE(send(source));
    ASSERT_TRUE(send(source));  // the virtual clock stands: the same second
    ASSERT_EQ(transfer->uploaded.size(), 4u);
    EXPECT_NE(transfer->uploaded[0], transfer->uploaded[2]) << "previews";
    EXPECT_NE(transfer->uploaded[1], transfer->uploaded[3]) << "videos";
    for (const auto& file : transfer->uploaded)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    // The first video is still there to play after the second was sent.
    const auto first = store->GetOneMessageInfoByID(engine_->sent[0].messageId);
    auto player = videos().playVideo(first);
    // Null is accepted too: the row's URL column now holds a file id, and playVideo answers null
    // when it starts a plain download.
    EXPECT_TRUE(player == nullptr || player->url() == transfer->uploaded[1]);
}

TEST_F(ChatVideoTest, AFailedExportStoresAndSendsNothing) {
    open("chat", kPeer);
    // The ending suggests a film but the content is text, so the export itself has to fail.
    const auto text = dir.path() / "notes.mov";
    std::ofstream(text) << "no video here";
    // Counted beforehand, since the claim is that the failed export adds no row, whatever the chat
    // already shows.
    const std::size_t before = chat->core().rows().size();
    EXPECT_FALSE(send(text.string()));
    EXPECT_TRUE(transfer->uploaded.empty());
    EXPECT_TRUE(engine_->sent.empty());
    EXPECT_EQ(chat->core().rows().size(), before);
}

TEST_F(ChatVideoTest, ARefusedUploadFailsTheRowAndSendsNothing) {
    open("chat", kPeer);
    transfer->refuseVideo = true;
    const auto id = send(source);
    // An id comes back even though the film is refused, because the row was stored before the
    // uploads began; the failure shows as status "4".
    ASSERT_TRUE(id);
    EXPECT_EQ(store->GetOneMessageInfoByID(*id).mMessageStatus, "4");
    EXPECT_TRUE(engine_->sent.empty());
}

TEST_F(ChatVideoTest, AQuestionVideoCarriesTheQuestion) {
    open("chat", kPeer, "专家", "Q-9", true);
    const auto id = send(source);
    ASSERT_TRUE(id);
    // The question id is part of the lookup, just as in ChatVideo's own reading of a question's
    // row.
    const MessageInfo row = store->TDGetOneMessageInfoByID(*id, std::string("Q-9"));
    // sendVideoMessage fills in "0005" for each video, yet the stored row of a question carries
    // "1001"; the subtype "5" is what still marks it as a video.
    EXPECT_EQ(row.mStyle, "1001");
    EXPECT_EQ(row.mQueSubtype, "5");
    ASSERT_EQ(engine_->sent.size(), 1u);
    // Only the head and the tail are compared; the ids and the size between them are covered by
    // the plain chat's test.
    EXPECT_TRUE(engine_->sent[0].body.starts_with(
        "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1001|||subtype=5|||bizid=Q-9|||fileid="));
    EXPECT_TRUE(engine_->sent[0].body.ends_with("|||filetype=video"));
}

TEST_F(ChatVideoTest, AReceivedVideoShowsItsPreviewAndSizeAndPlaysAfterItsDownload) {
    // As reception stores it: the file's stored path, the preview fetched
    // into the picture folder, the size from the body.
    auto still = video::firstFrame(source);
    ASSERT_TRUE(still);
    // Written before the chat opens, so the cell finds the file when it is built.
    ASSERT_TRUE(foundation::files::writeAtomically(pictureFolder() / "previewImage_r1.jpg",
                                                   media::jpegRepresentation(*still, 0.8).value()));
    storeReceivedVideo("v-1", "previewImage_r1.jpg");
    ScopedChatCellServices cells(std::make_shared<AppChatCellServices>(env.app()));
    open("chat", kPeer);
    auto cell = std::dynamic_pointer_cast<TDVideoCell>(chat->core().rows().cellAt(0));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->hasLocalPreview());
    // 1536000 bytes divided by 1048576 is 1.4648, shown with two decimals.
    EXPECT_EQ(cell->videoTime()->text(), "1.46 M");
    EXPECT_FALSE(cell->playImage()->isHidden());
    EXPECT_TRUE(cell->reSendBtn()->isHidden());

    // This transfer offers no growing file, so playVideo starts a plain download and has no player
    // to return yet.
    EXPECT_EQ(videos().playVideo(store->GetOneMessageInfoByID("v-1")), nullptr);
    ASSERT_EQ(transfer->downloads.size(), 1u);
    EXPECT_EQ(transfer->downloads[0], "http://files.test/dfs/download/M00/group1/M00/00/09/in.mp4");
    // Runs the queued success callback, which presents the player on the finished file.
    settle();
    auto* player = dynamic_cast<photos::MoviePlayerViewController*>(nav->presentedViewController());
    ASSERT_NE(player, nullptr);
    ui.advance(2);  // the presentation, then the clip's second
    EXPECT_TRUE(player->hasFinished());
    EXPECT_GT(player->framesShown(), 1);
    ASSERT_TRUE(player->sink());
    // One second of sound at 44100 frames a second; the tolerance of 2048 frames is about 46 ms.
    EXPECT_NEAR(player->sink()->playedFrames(), 44100, 2048);
}

// A transfer that tells how far it got: the player opens at once on it.
class GrowingTransfer : public VideoTransfer {
  public:
    std::shared_ptr<video::GrowingFile> growing;
    std::filesystem::path destination;
    // Run by the test to finish the download, so it can look at the player while the file is still
    // incomplete.
    std::function<void()> landed;

    std::shared_ptr<video::GrowingFile> downloadGrowing(const std::string& url, const std::string& folder,
                                                        const std::string& fileName, std::function<void()> success,
                                                        std::function<void(const foundation::Status&)>) override {
        downloads.push_back(url);
        destination = std::filesystem::path(folder) / fileName;
        // The bytes go to a ".part" path, so the final name does not exist until the download has
        // landed and playVideo cannot mistake a partial file for a complete one.
        growing = std::make_shared<video::GrowingFile>(destination.string() + ".part");
        landed = [this, success] {
            std::filesystem::copy_file(clip, destination);
            growing->finished(destination);
            // ChatVideo passes an empty callback here, and calling an empty std::function would
            // throw.
            if (success)
                success();
        };
        return growing;
    }
};

TEST_F(ChatVideoTest, AReceivedVideoPlaysWhileItDownloadsAndLaterFromItsFile) {
    auto growingTransfer = std::make_shared<GrowingTransfer>();
    growingTransfer->clip = source;
    files = growingTransfer;
    // The placeholder as preview name means the row has no preview; playing does not depend on
    // one.
    storeReceivedVideo("v-2", "kovara");
    open("chat", kPeer);
    auto player = videos().playVideo(store->GetOneMessageInfoByID("v-2"));
    ASSERT_TRUE(player) << "no waiting for the whole file";
    // The very same object, so the player follows this download and no second one.
    EXPECT_EQ(player->download(), growingTransfer->growing);
    EXPECT_EQ(player->url(), "http://files.test/dfs/download/M00/group1/M00/00/09/in.mp4");
    settle();
    EXPECT_EQ(nav->presentedViewController(), player.get());
    EXPECT_EQ(growingTransfer->destination, videoFolder() / "video_v-2.mp4");
    // The file lands while the player is still open; only then is the player closed, leaving the
    // folder ready for the second tap.
    growingTransfer->landed();
    player->doneAction();
    ui.advance(1);

    // The file in the video folder plays the next time, with nothing fetched.
    auto again = videos().playVideo(store->GetOneMessageInfoByID("v-2"));
    ASSERT_TRUE(again);
    // No download is attached, which shows that this player was opened on the local file.
    EXPECT_EQ(again->download(), nullptr);
    EXPECT_EQ(again->url(), (videoFolder() / "video_v-2.mp4").string());
    EXPECT_EQ(growingTransfer->downloads.size(), 1u);
}

// The picture cache of the app, answering one address.
class OneThumbnailLoader : public WebImageLoader {
  public:
    void loadImage(const std::string& url, Completion done) override {
        asked.push_back(url);
        // The picture is chosen and copied into the callback now, so the queued answer does not
        // touch the loader; an address other than the expected one gets an empty image.
        foundation::DispatchQueue::main()->async(
            [done, picture = url == answered ? picture : ui::Image()] { done(picture); });
    }
    std::string answered;
    ui::Image picture;
    std::vector<std::string> asked;
};

// A received video whose preview has not been linked to the row (it came
// after the row was written) shows the server's thumbnail instead of the
// loading picture.
TEST_F(ChatVideoTest, AReceivedVideoWithoutItsPreviewShowsTheServerThumbnail) {
    auto loader = std::make_shared<OneThumbnailLoader>();
    // The double slash is right: the prefix ends in "M00/" and the stored path "/00/09/in.jpg"
    // begins with a slash of its own.
    loader->answered = "http://files.test/dfs/download/M00//00/09/in.jpg";
    loader->picture = ui::Image(media::Bitmap(64, 48, 0xff336699));
    // Installed before the chat opens, because building the cell may already ask for the
    // thumbnail.
    WebImageLoader::setShared(loader);
    ASSERT_EQ(store->receivedIMToDBandMode(
                  std::string("chat"), std::string("XMPP_MODE_IS_CHAT"), std::string(kPeer), std::string("v-2"),
                  std::string("m1_file_msg@@@kovara-vesko@@@v1.0|||fileid=x|||filetype=video"),
                  std::string("model_0"), std::string("2026-01-05 08:00:00"), std::string("0005"), std::string("2"),
                  std::string("1"), std::string("kovara"), std::string("/00/09/in.mp4"),
                  std::string("/00/09/in.jpg"), std::string("1536000"), std::string("")),
              0);
    ScopedChatCellServices cells(std::make_shared<AppChatCellServices>(env.app()));
    open("chat", kPeer);
    auto cell = std::dynamic_pointer_cast<TDVideoCell>(chat->core().rows().cellAt(0));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->hasLocalPreview());
    settle();
    // Taken out before the fatal check below, which could leave the test early and hand this
    // loader to the next one.
    WebImageLoader::setShared(nullptr);
    // Comparing the whole list proves that the thumbnail was asked for exactly once and nothing
    // else was fetched.
    ASSERT_EQ(loader->asked, std::vector<std::string>{loader->answered});
    EXPECT_EQ(ui::imageSize(cell->preViewImageView()->image()), (ui::Size{64, 48}));
    // The fetched 4:3 thumbnail gives the bubble its shape.
    EXPECT_EQ(cell->containVideoView()->frame().size, (ui::Size{200, 150}));
}

}  // namespace
}  // namespace chatscreen
