// Pictures in the chat screen, over a real store with a recording engine and
// recorded file transfers: the picker's choice prepared off the main thread,
// stored, uploaded and sent once both file ids are in; failed uploads; the
// original-size option; thumbnails fetched for received rows; the viewer
// opened from a row.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/MySingleton.h"
#include "chat/screen/cells/IMPicCell.h"
#include "chat/screen/cells/MyViewSingleton.h"
#include "chat/screen/core/ChatPicturePreparation.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "chat/screen/testing/RecordingFileTransfer.h"
#include "chat/screen/viewer/LookBigImageViewController.h"
#include "media/IRAQPhotoPickerController.h"
#include "media/PhotoPicking.h"
#include "media/QRCodeViewController.h"
#include "media/TDImageEditorViewController.h"
#include "media/TDScanResultView.h"
#include "media/TDShowSysImagePicker.h"
#include "media/UIImagePickerController.h"
#include "messaging/body/MessageBody.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageResources.h"
#include "platform/media/SampleMedia.h"
#include "platform/ui/testing/TouchSynthesizer.h"

namespace {

using chatcore::ChatPictureSender;
namespace files = foundation::files;

// Chat fixture whose file transfers wait to be answered by hand. A test opens the chat, starts a
// send or has rows to fetch thumbnails for, runs the queued work with settle(), then answers
// entries in the recorder's uploads or downloads and checks the store, the engine's sent list and
// the cells.
class IMInfoPictures : public chatscreen::testing::IMInfoTest {
  protected:
    // The base set-up comes first because the lines below already use the engine it provides. The
    // tests call open() in their own bodies, so the recorder and the library are in place before a
    // chat exists.
    void SetUp() override {
        IMInfoTest::SetUp();
        // This is the inherited member, not the namespace alias of the same name. In
        // files::writeAtomically the alias is still found, because name lookup before :: passes
        // over variables.
        files = recorder;
        // Statuses reported by the engine are written to the test's store, so a row read back with
        // rowOf() reflects them. The store is reached through this when the call comes, not
        // captured now.
        engine_->applyStatus = [this](int status, const std::string& id) {
            store->changeStatus(status, id);
        };
        photoLibrary = std::make_shared<media::PhotoLibrary>(libraryDir.path() / "Pictures",
                                                             libraryDir.path() / "thumbs");
        std::filesystem::create_directories(libraryDir.path() / "Pictures");
    }

    // A JPEG in the photo library; its bytes.
    std::string addToLibrary(const std::string& name, int w, int h, int seed) {
        // The same bytes are written and returned, so a test can compare a stored copy with them
        // byte for byte.
        const std::string jpeg = *media::jpegRepresentation(media::samplePicture(w, h, seed), 0.9);
        EXPECT_TRUE(files::writeAtomically(libraryDir.path() / "Pictures" / name, jpeg).isOk());
        return jpeg;
    }
    // Reads the first album only. A failed read and a library without albums both give an empty
    // list, so a caller that indexes the result needs at least one addToLibrary() before it.
    std::vector<media::PhotoAsset> libraryAssets() {
        auto albums = photoLibrary->albums();
        return albums.isOk() && !albums->empty() ? albums->front().assets
                                                 : std::vector<media::PhotoAsset>{};
    }
    // The picker's answer when the user chose every picture of the library.
    photos::IRAQPickerResult everyPicture() {
        photos::IRAQPickerResult result;
        result.ActionType = "select";
        result.isOriginal = "NO";
        result.assets = std::make_shared<photos::SelectionDictionary>();
        // Entries are keyed by the asset's url, which leaves one entry per picture.
        for (const auto& asset : libraryAssets())
            (*result.assets)[asset.url] = asset;
        return result;
    }
    std::filesystem::path pictureFolder() { return env.app().getImageInfoPath(); }
    MessageInfo rowOf(const std::string& id) { return store->GetOneMessageInfoByID(id); }
    // Reads the store, not the rows on screen, so it also shows whether a refused picture left a
    // row behind. The default jid is the peer most tests here open.
    std::vector<MessageInfo> pictureRows(const std::string& jid = "13900000002") {
        return store->getAllImageMessagesByMode("chat", jid);
    }
    // A missing file and bytes that do not decode both come back as an empty image, so the size
    // check in the test fails instead of the helper stopping the run.
    media::Image pictureFile(const std::string& name) {
        auto bytes = files::readFile(pictureFolder() / name);
        return bytes.isOk() ? media::decodeImage(*bytes).valueOr(media::Image()) : media::Image();
    }

    foundation::testing::TemporaryDirectory libraryDir;
    // The same object as the inherited files member, kept under its concrete type so that tests
    // can reach uploads, downloads and answerPicture().
    std::shared_ptr<chatcore::testing::RecordingFileTransfer> recorder =
        std::make_shared<chatcore::testing::RecordingFileTransfer>();
};

// The sizes sit on both sides of each step: 51200 bytes gives no quality at all, 51201 to 54044
// gives 1.0, 54045 to 60799 gives 0.9, and from 60800 on it is 0.8. Moving a limit by one byte
// breaks a case.
TEST(ChatPicturePreparation, RecompressQuality) {
    const struct {
        std::size_t bytes;
        std::optional<float> quality;
    } cases[] = {{51200, std::nullopt}, {51201, 1.0f}, {54044, 1.0f}, {54045, 0.9f},
                 {60799, 0.9f},         {60800, 0.8f}, {5000000, 0.8f}};
    for (const auto& c : cases) {
        const auto q = chatcore::recompressQuality(c.bytes);
        // Has to be an ASSERT: it guarantees that when q holds a value the expected one does too,
        // so both can be dereferenced below.
        ASSERT_EQ(q.has_value(), c.quality.has_value()) << c.bytes;
        if (q)
            EXPECT_FLOAT_EQ(*q, *c.quality) << c.bytes;
    }
}

// The small size follows the shape, not the exact ratio: 400 by 300 is 1.33 to 1 but becomes 130
// by 100, which is 1.3 to 1. Portrait swaps the two sides and a square becomes 100 by 100.
TEST(ChatPicturePreparation, SmallPictures) {
    const struct {
        int w, h, sw, sh;
    } cases[] = {{400, 300, 130, 100}, {300, 400, 100, 130}, {500, 500, 100, 100}};
    for (const auto& c : cases) {
        const auto small = chatcore::smallPictureOf(media::samplePicture(c.w, c.h, 2));
        EXPECT_EQ(small.pixelWidth(), c.sw);
        EXPECT_EQ(small.pixelHeight(), c.sh);
    }
}

TEST_F(IMInfoPictures, PicturesArePreparedOffTheMainThreadAndSentOnceBothIdsAreIn) {
    // One landscape and one portrait picture, both wider than 640 pixels, so that the compressed
    // width and the shape of the small picture can be checked on different rows.
    addToLibrary("a.jpg", 1600, 1200, 1);
    addToLibrary("b.jpg", 900, 1200, 2);
    open("chat", "13900000002");
    // A queue of the test's own holds the preparation back until settle(), which makes the count
    // of two pictures still in preparation observable.
    auto prep = foundation::DispatchQueue::serial("test.prepare");
    chat->core().pictures().setPreparationQueue(prep);
    chat->core().pictures().sendAssets(photoLibrary, libraryAssets(), false);
    // Nothing was done on the main thread: the choice waits for its queue.
    EXPECT_EQ(chat->core().pictures().preparing(), 2);
    settle();
    ASSERT_EQ(chat->core().pictures().preparing(), 0);
    const auto rows = pictureRows();
    ASSERT_EQ(rows.size(), 2u);
    // Two uploads per picture, the big file and then the small one. Picture i therefore owns
    // entries 2 * i and 2 * i + 1, which the loop below relies on.
    ASSERT_EQ(recorder->uploads.size(), 4u);
    EXPECT_EQ(chat->core().rows().size(), 2);
    for (std::size_t i = 0; i < 2; ++i) {
        const MessageInfo& row = rows[i];
        const std::string id = row.mMessageID.value_or("");
        EXPECT_EQ(row.mStyle, "2");
        EXPECT_EQ(row.mMessageStatus, "0");
        // Both URL fields hold this value until an upload delivers a file id; the end of the test
        // sees the big one replaced.
        EXPECT_EQ(row.mBigImageOrRecordURL, "kovara");
        EXPECT_EQ(row.mSmallImageURL, "kovara");
        // The id is already in the engine's waiting list although nothing has been sent, so the
        // message counts as pending while its files upload.
        EXPECT_NE(std::find(engine_->waiting.begin(), engine_->waiting.end(), id),
                  engine_->waiting.end());
        EXPECT_EQ(engine_->waits.count(id), 0u);  // reserved, no watcher yet
        EXPECT_EQ(recorder->uploads[2 * i].fileName, row.mBigImaggOrRecordName.value_or(""));
        EXPECT_EQ(recorder->uploads[2 * i + 1].fileName, row.mSmallImageNameOrRecordTime.value_or(""));
        EXPECT_EQ(recorder->uploads[2 * i].folder, pictureFolder().string());
    }
    // Compressed to twice the screen's width; the small pictures by shape.
    EXPECT_EQ(pictureFile(rows[0].mBigImaggOrRecordName.value_or("")).pixelWidth(), 640);
    // The second row is the 900 by 1200 picture, so its small version is the portrait one, 100 by
    // 130.
    EXPECT_EQ(pictureFile(rows[1].mSmallImageNameOrRecordTime.value_or("")).pixelHeight(), 130);
    EXPECT_TRUE(engine_->sent.empty());

    const std::string id = rows[0].mMessageID.value_or("");
    // The index counts pictures, not uploads: 0 answers both the big and the small file of the
    // first picture. The second picture stays unanswered, and one message goes out all the same.
    recorder->answerPicture(0, "group1/M00/00/01/big0.jpg", "group1/M00/00/01/small0.jpg");
    ASSERT_EQ(engine_->sent.size(), 1u);
    // The size in the body is that of the compressed file in the picture folder, not of the 1600
    // by 1200 original, so it is read from disk after preparation.
    const auto size = std::filesystem::file_size(pictureFolder() / rows[0].mBigImaggOrRecordName.value_or(""));
    const std::string body = messaging::body::pictureBody("group1/M00/00/01/big0.jpg",
                                                          "group1/M00/00/01/small0.jpg",
                                                          static_cast<std::int64_t>(size))
                                 .value();
    EXPECT_EQ(engine_->sent[0].body, body);
    EXPECT_EQ(engine_->sent[0].to, "13900000002");
    EXPECT_EQ(engine_->sent[0].messageId, id);
    // The watcher starts with the send: the same id had no entry in waits before the uploads were
    // answered. If it were still absent, the lookup would yield 0 and the check would fail.
    EXPECT_EQ(engine_->waits[id], 15);
    // The stored row takes over the very body that was sent.
    EXPECT_EQ(rowOf(id).mMessage, body);
    EXPECT_EQ(rowOf(id).mBigImageOrRecordURL, "group1/M00/00/01/big0.jpg");
}

// Uploads end in any order; the pictures of a choice still go out in the
// order picked, and a failed one holds nobody up.
TEST_F(IMInfoPictures, AChoiceGoesOutInTheOrderPicked) {
    open("chat", "13900000002");
    chat->core().pictures().sendPicArray({media::samplePicture(200, 150, 1), media::samplePicture(150, 200, 2),
                                          media::samplePicture(120, 120, 3)});
    settle();
    ASSERT_EQ(recorder->uploads.size(), 6u);
    const auto rows = pictureRows();
    ASSERT_EQ(rows.size(), 3u);
    // Pictures 2 and 1 are complete here, yet both are held because picture 0, picked before them,
    // is still undecided.
    recorder->answerPicture(2, "group1/M00/00/03/big2.jpg", "group1/M00/00/03/small2.jpg");
    recorder->answerPicture(1, "group1/M00/00/03/big1.jpg", "group1/M00/00/03/small1.jpg");
    EXPECT_TRUE(engine_->sent.empty());
    // No answer for either file is a failed transfer. It settles picture 0, which releases the two
    // held ones in picked order: rows[1], then rows[2].
    recorder->answerPicture(0, std::nullopt, std::nullopt);
    ASSERT_EQ(engine_->sent.size(), 2u);
    EXPECT_EQ(engine_->sent[0].messageId, rows[1].mMessageID.value_or(""));
    EXPECT_EQ(engine_->sent[1].messageId, rows[2].mMessageID.value_or(""));
    EXPECT_EQ(rowOf(rows[0].mMessageID.value_or("")).mMessageStatus, "4");
}

// A file id is judged on its own: in the first case the big answer is too short and its field
// keeps the old value, while the good small id is stored. One bad id is enough to give the row
// status 4 and stop the send.
TEST_F(IMInfoPictures, AFailedUploadFailsTheRowAndSendsNothing) {
    const struct {
        const char* name;
        std::optional<std::string> bigAnswer, smallAnswer;
        const char* big;
        const char* small;
    } cases[] = {
        {"short big answer", "group1/M0", "group1/M00/00/01/s.jpg", "kovara", "group1/M00/00/01/s.jpg"},
        {"transfer error", std::nullopt, std::nullopt, "kovara", "kovara"},
    };
    open("chat", "13900000002");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both recordings are emptied for each case, so that index 0 below means this case's
        // picture and a message from an earlier case cannot be mistaken for a new one.
        recorder->uploads.clear();
        engine_->sent.clear();
        chat->core().pictures().sendPicArray({media::samplePicture(200, 150, 3)});
        settle();
        ASSERT_EQ(recorder->uploads.size(), 2u);
        recorder->answerPicture(0, c.bigAnswer, c.smallAnswer);
        // Failed rows stay in the chat, so the picture of this case is the last row, not the
        // first.
        const std::string id = chat->core().rows().rows().back().mMessageID.value_or("");
        EXPECT_EQ(rowOf(id).mMessageStatus, "4");
        EXPECT_EQ(rowOf(id).mBigImageOrRecordURL, c.big);
        EXPECT_EQ(rowOf(id).mSmallImageURL, c.small);
        EXPECT_TRUE(engine_->sent.empty());
    }
}

// A full disk: a picture whose row or files cannot be written is refused and
// said, never shown as sent; nothing of it is left behind.
TEST_F(IMInfoPictures, APictureThatCannotBeStoredIsRefusedAndSaid) {
    open("chat", "13900000002");
    int refused = 0;
    chat->core().pictures().onNotStored = [&] { ++refused; };

    // From here every write to the database fails. The fault must stay in place through settle(),
    // since the picture is stored by queued work, and is lifted before the store is read again.
    store->dbQueue().setWriteFault([] { return true; });
    chat->core().pictures().sendPicArray({media::samplePicture(200, 150, 1)});
    settle();
    store->dbQueue().setWriteFault(nullptr);
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(pictureRows().empty());
    // Whether the folder was created before the refusal is left open; what counts is that it holds
    // no file.
    EXPECT_TRUE(!std::filesystem::exists(pictureFolder()) ||
                std::filesystem::is_empty(pictureFolder()));

    // The picture folder cannot take the files.
    std::filesystem::remove_all(pictureFolder());
    // A plain file now stands at the folder's path, so nothing can be written inside it. The
    // database works again in this half, and still no row may remain for a picture without files.
    ASSERT_TRUE(files::writeAtomically(pictureFolder(), "not a folder").isOk());
    chat->core().pictures().sendPicArray({media::samplePicture(200, 150, 2)});
    settle();
    EXPECT_EQ(refused, 2);
    EXPECT_TRUE(pictureRows().empty());
    // Covers both halves, as the recorder was not emptied in between: neither refused picture
    // reached the upload stage.
    EXPECT_TRUE(recorder->uploads.empty());
    EXPECT_TRUE(engine_->sent.empty());
}

// Ten pictures are offered and nine rows result. The files p0.jpg to p9.jpg sort in the order they
// were added, so row i is compared with bytes[i] and p9.jpg is the one left out.
TEST_F(IMInfoPictures, OriginalSizeSendsTheFilesOwnBytesAndNineAtMost) {
    std::vector<std::string> bytes;
    for (int i = 0; i < 10; ++i)
        bytes.push_back(addToLibrary("p" + std::to_string(i) + ".jpg", 320, 240, i));
    open("chat", "13900000002");
    chat->core().pictures().sendAssets(photoLibrary, libraryAssets(), true);
    settle();
    const auto rows = pictureRows();
    ASSERT_EQ(rows.size(), 9u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // With the original option the big file has to be the library's file itself; decoding it
        // and encoding it again would change the bytes even at the same size.
        auto stored = files::readFile(pictureFolder() / rows[i].mBigImaggOrRecordName.value_or(""));
        ASSERT_TRUE(stored.isOk());
        EXPECT_EQ(*stored, bytes[i]) << i;
    }
}

// In a question chat the same picture path produces another kind of message: the body carries
// subtype 3 and the question's id next to the file id, and the row's style is 1001 instead of the
// 2 of a plain chat.
TEST_F(IMInfoPictures, QuestionPicturesCarryTheQuestion) {
    open("chat", "13900000002", "张伟", "Q42", true);
    chat->core().pictures().sendPicArray({media::samplePicture(120, 120, 4)});
    settle();
    ASSERT_EQ(recorder->uploads.size(), 2u);
    recorder->answerPicture(0, "group1/M00/00/02/big.jpg", "group1/M00/00/02/small.jpg");
    ASSERT_EQ(engine_->sent.size(), 1u);
    const std::string& body = engine_->sent[0].body;
    EXPECT_EQ(messaging::body::fieldOf(body, "subtype="), "3");
    EXPECT_EQ(messaging::body::fieldOf(body, "bizid="), "Q42");
    EXPECT_EQ(messaging::body::fieldOf(body, "fileid="), "group1/M00/00/02/big.jpg");
    EXPECT_EQ(rowOf(engine_->sent[0].messageId).mStyle, "1001");
}

TEST_F(IMInfoPictures, ThePickerShowsTheWaitingViewUntilThePicturesAreStored) {
    addToLibrary("a.jpg", 400, 300, 1);
    open("chat", "13900000002");
    auto prompts = std::dynamic_pointer_cast<RecordingUserPrompts>(env.app().userPrompts());
    ASSERT_NE(prompts, nullptr);
    // Cancelled: nothing sent, no waiting view.
    chat->chatPanelItemSelected("Fun_Pic");
    // The picker is there after the queued work has run, not as soon as the panel item is chosen.
    settle();
    ASSERT_NE(chat->photoPicker(), nullptr);
    EXPECT_EQ(chat->photoPicker()->maxSelectNum(), 9);
    chat->photoPicker()->handleCancel();
    settle();
    EXPECT_TRUE(prompts->waitingTexts().empty());
    EXPECT_TRUE(pictureRows().empty());

    chat->chatPanelItemSelected("Fun_Pic");
    settle();
    // The waiting text is checked before settle(), so it has to appear within this call. It is
    // gone once the row is stored, though no upload has been answered: it covers the preparation,
    // not the transfer.
    chat->photoPicker()->sendDidSelectImageyYAssetsInfo(everyPicture());
    EXPECT_EQ(prompts->waiting(), "正在处理...");
    settle();
    EXPECT_FALSE(prompts->waiting().has_value());
    EXPECT_EQ(pictureRows().size(), 1u);
    // The chat lets go of the picker after a choice, so the next use of the panel item starts with
    // a new one.
    EXPECT_EQ(chat->photoPicker(), nullptr);
}

// The chat goes away (an account switch, a sign-out) while the choice is
// prepared: nothing is stored, no file is left, the waiting view ends.
TEST_F(IMInfoPictures, AChatClosedWhilePreparingLeavesNoWaitingViewAndNoFiles) {
    addToLibrary("a.jpg", 400, 300, 1);
    open("chat", "13900000002");
    auto prompts = std::dynamic_pointer_cast<RecordingUserPrompts>(env.app().userPrompts());
    chat->chatPanelItemSelected("Fun_Pic");
    settle();
    // The choice has to be still unprepared when the chat goes away, so preparation is put on a
    // queue that waits for settle(). The queue outlives the chat, and its work then runs with no
    // chat to report to.
    auto prep = foundation::DispatchQueue::serial("test.prepare");
    chat->core().pictures().setPreparationQueue(prep);
    chat->photoPicker()->sendDidSelectImageyYAssetsInfo(everyPicture());
    ASSERT_TRUE(prompts->waiting().has_value());
    // Both holds on the chat are dropped, the navigation stack's by the pop and the fixture's by
    // the reset. With either one left the chat would live on and the test would show nothing.
    nav->popViewController(false);
    chat.reset();
    settle();
    EXPECT_FALSE(prompts->waiting().has_value());
    EXPECT_TRUE(pictureRows().empty());
    EXPECT_TRUE(recorder->uploads.empty());
    std::error_code ec;
    // With an error code is_empty does not throw, but it returns false for a missing folder. The
    // folder must therefore exist here and hold no files.
    EXPECT_TRUE(std::filesystem::is_empty(pictureFolder(), ec));
}

// A received picture whose thumbnail is not on the phone: the row shows the
// loading picture, fetches the thumbnail by the server's id, and shows it.
TEST_F(IMInfoPictures, ReceivedThumbnailsAreFetchedAndShown) {
    for (const char* id : {"in-1", "in-2"}) {
        ASSERT_EQ(store->receivedIMToDBandMode(
                      std::string("chat"), std::string("XMPP_MODE_IS_CHAT"), std::string("13900000002"),
                      std::string(id), std::string("m1_file_msg@@@kovara-vesko@@@v1.0|||filesize=2048"),
                      std::string("model_0"), std::string("2026-01-05 08:00:00"), std::string("2"),
                      std::string("2"), std::string("0"), std::string("kovara"),
                      std::string("/00/01/") + id + "-big.jpg", std::string("/00/01/") + id + "-small.jpg",
                      std::string("kovara"), std::string("kovara")),
                  0);
    }
    open("chat", "13900000002");
    ASSERT_EQ(recorder->downloads.size(), 2u);
    // The stored path /00/01/in-1-small.jpg is appended to a download base ending in M00, and its
    // last part becomes the local file name. The small path is used, not the big one.
    EXPECT_EQ(recorder->downloads[0].url, "http://files.test/dfs/download/M00/00/01/in-1-small.jpg");
    EXPECT_EQ(recorder->downloads[0].fileName, "in-1-small.jpg");
    EXPECT_EQ(recorder->downloads[0].folder, pictureFolder().string());
    auto loading = media::ImageResources::shared().imageNamed("Loading.png");
    auto first = std::dynamic_pointer_cast<IMPicCell>(chat->core().rows().cellAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ipcMessagePic().pixelWidth(), loading.pixelWidth());
    // Taken from the filesize=2048 in the message body, 2048 / 1024 = 2.00, so it can be shown
    // before any file has arrived.
    EXPECT_EQ(first->ipcDataLabel()->text(), "2.00 KB");

    // The first arrives (portrait), the second fails each time it is asked for.
    const std::string jpeg = *media::jpegRepresentation(media::samplePicture(100, 130, 5), 1.0);
    // The recorder transfers nothing itself, so the file is put in place before success is
    // reported, as a real download would leave it.
    ASSERT_TRUE(files::writeAtomically(pictureFolder() / "in-1-small.jpg", jpeg).isOk());
    recorder->downloads[0].success();
    recorder->downloads[1].failure(foundation::Status::error("404"));
    settle();
    auto shown = std::dynamic_pointer_cast<IMPicCell>(chat->core().rows().cellAt(0));
    EXPECT_EQ(shown->ipcMessagePic().pixelHeight(), 130);
    // The button takes the picture's size: a thumbnail 100 by 130 gives a height of 130.
    EXPECT_EQ(shown->ipcImageBtn()->frame().height(), 130);
    // Entry 1 was the first request for in-2 and has failed; each round lets a minute pass,
    // expects one more request and fails it too. That makes three attempts in all, after which the
    // row shows the failure picture.
    for (std::size_t again = 2; again < 4; ++again) {
        ui.advance(60);
        ASSERT_EQ(recorder->downloads.size(), again + 1);
        recorder->downloads[again].failure(foundation::Status::error("404"));
        settle();
    }
    auto failed = std::dynamic_pointer_cast<IMPicCell>(chat->core().rows().cellAt(1));
    EXPECT_EQ(failed->ipcMessagePic().pixelWidth(),
              media::ImageResources::shared().imageNamed("Loadfail.png").pixelWidth());
    EXPECT_DOUBLE_EQ(failed->ipcImageBtn()->alpha(), 1.0);

    // A tap on a picture opens the viewer on it.
    shown->ipcImageBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    auto* viewer = dynamic_cast<LookBigImageViewController*>(nav->topViewController());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->lbiJid, "13900000002");
    EXPECT_EQ(viewer->curMessageID, "in-1");
    // The viewer counts both picture rows, including the one whose thumbnail could not be fetched.
    EXPECT_EQ(viewer->imageCount(), 2);
}

// A thumbnail that arrives as something that is no picture (a few bytes named
// .png) is not taken for one: it is fetched again a bounded number of times
// after growing pauses, however often its row is redrawn meanwhile, then the
// row shows that it failed; a tap tries again and a good picture then shows.
TEST_F(IMInfoPictures, AThumbnailThatIsNoPictureIsFetchedAFewTimesThenShownFailed) {
    ASSERT_EQ(store->receivedIMToDBandMode(
                  std::string("chat"), std::string("XMPP_MODE_IS_CHAT"), std::string("13900000002"),
                  std::string("bad-1"), std::string("m1_file_msg@@@kovara-vesko@@@v1.0|||filesize=20"),
                  std::string("model_0"), std::string("2026-01-05 08:00:00"), std::string("2"),
                  std::string("2"), std::string("0"), std::string("kovara"),
                  std::string("/00/01/bad-big.png"), std::string("/00/01/bad-small.png"),
                  std::string("kovara"), std::string("kovara")),
              0);
    open("chat", "13900000002");
    const auto small = pictureFolder() / "bad-small.png";
    // Writes 20 bytes that decode to nothing and reports the newest download as done. An ASSERT
    // inside the lambda leaves only the lambda, which must return void for it to compile.
    auto answerGarbage = [&] {
        ASSERT_TRUE(files::writeAtomically(small, std::string(20, 'x')).isOk());
        recorder->downloads.back().success();
        settle();
    };
    // Looks the cell up anew on each call, so a check after a redraw sees the cell the row has
    // now.
    auto cell = [&] { return std::dynamic_pointer_cast<IMPicCell>(chat->core().rows().cellAt(0)); };
    const auto loading = media::ImageResources::shared().imageNamed("Loading.png");
    const auto loadfail = media::ImageResources::shared().imageNamed("Loadfail.png");
    ASSERT_EQ(recorder->downloads.size(), 1u);
    answerGarbage();
    // Redrawn meanwhile, the row asks for nothing more.
    chat->core().reloadCellByMsgId("bad-1");
    settle();
    // The failed attempt is followed by a pause, and a redraw during it must not start a download
    // of its own; otherwise scrolling alone could use up the attempts.
    EXPECT_EQ(recorder->downloads.size(), 1u);
    EXPECT_TRUE(cell()->ipcMessagePic().sharesPixelsWith(loading));
    EXPECT_FALSE(std::filesystem::exists(small));  // no picture: not kept
    // Ten minutes of the clock: two more attempts, each answered alike,
    // and nothing after them.
    std::size_t answered = 1;
    // The clock moves one second at a time so that a new request is noticed and answered before
    // the next pause begins. A single jump of 600 seconds would leave the second attempt
    // unanswered and the third would not come.
    for (int second = 0; second < 600; ++second) {
        ui.advance(1);
        if (recorder->downloads.size() > answered) {
            answered = recorder->downloads.size();
            answerGarbage();
        }
    }
    // The first fetch plus two retries; the rest of the ten minutes adds nothing.
    EXPECT_EQ(recorder->downloads.size(), 3u);
    EXPECT_TRUE(cell()->ipcMessagePic().sharesPixelsWith(loadfail));

    // A tap on the failed picture tries again; a real picture then shows.
    cell()->ipcImageBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    // The tap starts a fourth download although the automatic attempts are spent, and the row
    // returns to the loading picture. It does not open the viewer, unlike a tap on a thumbnail
    // that has loaded.
    ASSERT_EQ(recorder->downloads.size(), 4u);
    EXPECT_TRUE(cell()->ipcMessagePic().sharesPixelsWith(loading));
    EXPECT_EQ(dynamic_cast<LookBigImageViewController*>(nav->topViewController()), nullptr);
    const std::string jpeg = *media::jpegRepresentation(media::samplePicture(130, 100, 3), 1.0);
    ASSERT_TRUE(files::writeAtomically(small, jpeg).isOk());
    recorder->downloads.back().success();
    settle();
    EXPECT_EQ(cell()->ipcMessagePic().pixelWidth(), 130);
}

// A finger held on a picture bubble turns it to the pressed bubble of its
// side until the finger lifts; a text bubble keeps its look.
TEST_F(IMInfoPictures, AHeldPictureBubbleLooksPressedUntilTheFingerLifts) {
    ASSERT_EQ(
        store->receivedIMToDBandMode(
            std::string("chat"), std::string("XMPP_MODE_IS_CHAT"), std::string("13900000002"),
            std::string("in-1"), std::string("m1_file_msg@@@kovara-vesko@@@v1.0|||filesize=2048"),
            std::string("model_0"), std::string("2026-01-05 08:00:00"), std::string("2"),
            std::string("2"), std::string("0"), std::string("kovara"),
            std::string("/00/01/in-1-big.jpg"), std::string("/00/01/in-1-small.jpg"),
            std::string("kovara"), std::string("kovara")),
        0);
    open("chat", "13900000002");
    auto cell = std::dynamic_pointer_cast<IMPicCell>(chat->core().rows().cellAt(0));
    ASSERT_NE(cell, nullptr);
    auto& holder = MyViewSingleton::instance();
    // Makes sure the pressed image was loaded at all, so that the comparisons below tell two real
    // pictures apart.
    ASSERT_FALSE(holder.IMBubbleLPress().isNull());
    auto* bubble = cell->ipcImageView();
    EXPECT_TRUE(bubble->image().sharesPixelsWith(holder.IMBubbleL()));
    auto* target = cell->ipcImageBtn();
    const ui::Point at = ui::testing::centreOf(*target);
    ui::testing::touchDown(*target, at);
    // The finger stays down for a second before the check, because a touch may become a press only
    // after a short delay.
    ui::testing::wait(1);
    EXPECT_TRUE(bubble->image().sharesPixelsWith(holder.IMBubbleLPress()));
    // The pressed image has to stretch like the normal one, or the bubble would be drawn distorted
    // around the picture while held.
    EXPECT_TRUE(bubble->image().isResizable());
    ui::testing::touchUp(*target, at);
    ui::testing::wait(0);
    EXPECT_TRUE(bubble->image().sharesPixelsWith(holder.IMBubbleL()));
}

// "拍照": a picture from the chooser opens the annotation editor with
// "发送"; only its confirmed picture is sent, a cancelled one is not.
TEST_F(IMInfoPictures, TheCameraItemsPictureGoesThroughTheEditorBeforeItIsSent) {
    addToLibrary("a.jpg", 400, 300, 1);
    photos::setSharedPhotoLibrary(photoLibrary);
    // The shared library is global to the process. The guard resets it when the test body ends,
    // also when an ASSERT returns early, so later tests do not see this one's folder.
    struct Restore {
        ~Restore() { photos::setSharedPhotoLibrary(nullptr); }
    } restore;
    open("chat", "13900000002");
    // Walks from the panel item through the sheet and the picker to the editor. ASSERT macros
    // cannot be used in a lambda that returns a value, so a step that did not appear gives a null
    // pointer, which the caller asserts on.
    auto pickOne = [&]() -> photos::TDImageEditorViewController* {
        chat->chatPanelItemSelected("Fun_Camera");
        settle();
        auto* sheet = chat->showSysImagePicker().albumActionSheet();
        if (!sheet)
            return nullptr;
        // "从手机相册中选择"
        sheet->actionSheet()->clickButton(sheet->actionSheet()->firstOtherButtonIndex());
        ui.advance(1);
        auto* picker = chat->showSysImagePicker().picker();
        if (!picker)
            return nullptr;
        // at(0) throws on an empty list, which is why a picture was added to the library first.
        picker->pickAsset(libraryAssets().at(0));
        ui.advance(2);
        return dynamic_cast<photos::TDImageEditorViewController*>(nav->presentedViewController());
    };
    auto* editor = pickOne();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->btnOk()->titleForState(0), "发送");
    EXPECT_EQ(editor->params(), (photos::EditorParams{{"index", ""}}));
    EXPECT_FALSE(editor->drawingImg().isNull());
    EXPECT_TRUE(pictureRows().empty());
    editor->cancelEditImgage();
    ui.advance(2);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(pictureRows().empty());

    // The whole path is walked a second time, so cancelling must also leave the chooser ready for
    // use again.
    editor = pickOne();
    ASSERT_NE(editor, nullptr);
    editor->didFinishEditImgage();
    ui.advance(2);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    const auto rows = pictureRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mFrom, "1");
    // One picture's big and small file. The cancelled round is counted here too and added no
    // upload.
    EXPECT_EQ(recorder->uploads.size(), 2u);
}

// The scan item opens the scanner for the chat; a code's text is sent as
// it is, without the typed text's emoji test; a blank one is refused.
TEST_F(IMInfoPictures, TheScanItemSendsTheScannedCode) {
    open("chat", "13900000002");
    const auto items = IMInfoViewController::panelItems();
    // Guards the index below; the item is then chosen by its own key, so the test follows the
    // panel's list and not a fixed name.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[1].title, "扫一扫");
    chat->chatPanelItemSelected(items[1].key);
    ui.advance(1);
    // The scanner is presented inside a navigation controller of its own, so it has to be
    // unwrapped before its class can be checked.
    auto* wrapper = dynamic_cast<ui::NavigationController*>(nav->presentedViewController());
    ASSERT_NE(wrapper, nullptr);
    auto* scanner = dynamic_cast<photos::QRCodeViewController*>(wrapper->topViewController());
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->comeFrom(), "IM");
    // Scanning shows the result first; the message goes out when the send button of the result
    // view is pressed.
    scanner->handleScanByResult("发票 😀 12345");
    settle();
    scanner->scanResultView().sendBtnAction();
    ui.advance(2);
    ASSERT_EQ(engine_->sent.size(), 1u);
    // The emoji takes four bytes in UTF-8, so the expected body is the text after the app's own
    // treatment of such characters, not the raw text.
    EXPECT_EQ(engine_->sent[0].body, env.app().treatUtfCharOf4Bytes("发票 😀 12345"));
    EXPECT_EQ(store->GetOneMessageInfoByID(engine_->sent[0].messageId).mStyle, "1");
    EXPECT_EQ(chat->core().rows().size(), 1);

    // A space, a tab and a space count as blank. The engine's list still holds one message
    // afterwards, so the refusal comes before anything is handed over.
    EXPECT_EQ(chat->core().sender().sendScannedText(" \t ").outcome,
              chatcore::ChatSender::Outcome::Blank);
    EXPECT_EQ(engine_->sent.size(), 1u);

}

// In a question chat a scanned text carries the question and the
// question's own fields as its newest message has them.
TEST_F(IMInfoPictures, AScannedTextInAQuestionChatCarriesTheQuestion) {
    // Puts one question message in the room before the chat is opened. Being the only one, it is
    // also the newest, so the fields checked at the end can come from nowhere else.
    ASSERT_EQ(store->TDReceivedIMToDBandMode(
                  "room", std::string("room-q"), std::string("13800000002"), std::string("q1"),
                  std::string("问题"), std::string("model_0"), std::string("2026-01-05 09:00:00"),
                  std::string("1001"), std::string("2"), std::string("1"), std::string("0"),
                  std::string("kovara"), std::string("kovara"), std::string("kovara"),
                  std::string("kovara"),
                  foundation::Json{{"bizid", "Q1"}, {"qno", "N-7"}, {"qcname", "打印"}, {"state", "2"},
                                   {"subtype", "1"}, {"sid", "S9"}, {"sname", "流程"}, {"stype", "3"}}),
              0);
    open("room", "room-q", "专家[N-7]", "Q1", true);
    const auto result = chat->core().sender().sendScannedText("12345");
    ASSERT_EQ(result.outcome, chatcore::ChatSender::Outcome::Sent);
    ASSERT_EQ(engine_->sent.size(), 1u);
    // The body carries just the question's id and the text, with subtype 1 where a picture has 3.
    // The other question fields are kept on the stored row.
    EXPECT_EQ(engine_->sent[0].body,
              "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1001|||subtype=1|||bizid=Q1|||text=12345");
    // Looked up by message id and question id together, which gives the row with its question
    // fields filled: N-7 comes from qno and S9 from sid of the message stored above.
    const auto row = store->TDGetOneMessageInfoByID(result.messageId, std::string("Q1"));
    EXPECT_EQ(row.mQueQno, "N-7");
    EXPECT_EQ(row.mQueQcname, "打印");
    EXPECT_EQ(row.mQueSid, "S9");
    EXPECT_EQ(row.mQueStype, "3");
}

}  // namespace
