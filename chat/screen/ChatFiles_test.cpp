// Documents, uploads and resending in the chat screen over a real store:
// the resend sheet, uploads of only the files without a file id, the failed
// look for kinds that cannot be resent, the text sent through the composer,
// document taps (open, fetch by id, refuse without one) and sending a
// picked document.

#include <gtest/gtest.h>

#include <fstream>

#include "app/MySingleton.h"
#include "app/services/MessageComposer.h"
#include "app/services/UserPrompts.h"
#include "chat/screen/DocumentPickerViewController.h"
#include "chat/screen/IMInfoViewController.h"
#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/cells/IMFileCell.h"
#include "chat/screen/core/ChatDocuments.h"
#include "chat/screen/core/ChatResend.h"
#include "chat/screen/core/ChatRowStatus.h"
#include "chat/screen/testing/FakeChatFileService.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "chat/screen/testing/RecordingFileTransfer.h"
#include "messaging/body/MessageBody.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "app/testing/TempDirectory.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/MenuController.h"

namespace chatscreen {
namespace {

// Runs a chat's resend, upload and document paths against a real store, with the file service, the
// file transfer and the message engine replaced by recording ones. A test puts rows in the store,
// opens the chat, acts through the row's own buttons and then compares the uploads asked for, the
// messages sent and the columns stored. No upload ends by itself: the transfer keeps each request
// with its callback until the test answers it, so the state in between can be checked too. A file
// goes out only once its ids are known, which is why many checks come in pairs, nothing sent
// before the answer and one message after it.
constexpr const char* kPeer = "13800000002";
constexpr const char* kRoom = "room-1";
// Both have the form of an id the file server gives. The form matters, because the chat takes an
// answer such as "short" for a refusal and would not store it.
constexpr const char* kSmallId = "group1/M00/00/01/small0001.jpg";
constexpr const char* kBigId = "group1/M00/00/01/big00001.jpg";

// The base fixture supplies the store, the engine, the clock and the chat; this one adds a file
// service with folders in a temporary directory and the record of the uploads.
class ChatFiles : public testing::IMInfoTest {
  protected:
    // The members declared further down are already built when this body runs, so dir_ and
    // transfer can be used. The chat gets the same objects the test keeps, and so what it does
    // through them can be read back from fake and transfer.
    ChatFiles() {
        fake = std::make_shared<chatcore::testing::FakeChatFileService>(dir_.path());
        fileService = fake;
        files = transfer;
    }
    // The pending uploads hold the chat's upload state, which holds the transfer.
    ~ChatFiles() override { transfer->uploads.clear(); }

    // The defaults make an own text message whose sending failed, the row that shows a resend
    // button, so a test names only the columns it is about.
    struct Row {
        std::string style = "1";
        std::string message = "kovara";
        std::string status = "4";
        std::string from = "1";
        // In a URL column "kovara" counts as no file id, so a row that leaves both at their
        // defaults still has its files to upload.
        std::string bigURL = "kovara", smallURL = "kovara", bigName = "kovara", smallName = "kovara";
    };
    // The two modes fill the store's columns differently: in a room `jid` is the room and the
    // sender is a fixed number, in a chat `jid` is the other person and the room column holds a
    // fixed word. All rows get the same time, so their order in the list is the order of the
    // calls.
    void put(const std::string& mode, const std::string& jid, const std::string& id, const Row& r) {
        const std::string room = mode == "room" ? jid : "XMPP_MODE_IS_CHAT";
        const std::string phone = mode == "room" ? std::string("13800000001") : jid;
        // A failed assertion here leaves only this helper; the test is marked as failed but runs
        // on.
        ASSERT_EQ(store->receivedIMToDBandMode(mode, room, phone, id, r.message, r.status,
                                               std::string("2026-01-05 09:00:00"), r.style, r.from,
                                               std::string("0"), std::string("kovara"), r.bigURL,
                                               r.smallURL, r.bigName, r.smallName),
                  0);
    }
    // Null when the id is not in the list or its cell is no ChatCell. The pointer is borrowed from
    // the screen, so ask for it again after anything that may rebuild the row.
    ChatCell* cellOf(const std::string& id) {
        auto index = chat->core().rows().indexOf(id);
        return index ? dynamic_cast<ChatCell*>(chat->core().rows().cellAt(*index).get()) : nullptr;
    }
    // Taps the row's resend button and answers the sheet with `button`
    // (0 the first choice after "No").
    std::shared_ptr<ui::ActionSheet> askResend(const std::string& id) {
        ChatCell* cell = cellOf(id);
        // An ASSERT cannot be used in a function that returns a value, so the failure is noted
        // here and the return follows by hand.
        EXPECT_NE(cell, nullptr);
        if (!cell)
            return nullptr;
        cell->resendButton()->sendActions(ui::ControlEvent::TouchUpInside);
        settle();
        // The sheet comes back still open, so the caller can read its titles first or pass it on
        // to choose.
        return chat->core().resend().sheet();
    }
    // `other` counts from the first button after the cancel one: 0 tries again, 1 is the text
    // message that only text rows offer. The sheet must not be null. Moving the clock lets the
    // choice take effect before the caller checks anything.
    void choose(const std::shared_ptr<ui::ActionSheet>& sheet, int other) {
        sheet->clickButton(sheet->firstOtherButtonIndex() + other);
        ui.advance(1);
    }
    // Returns the name so that the call can stand inside a Row's initializer. The stream is a
    // temporary and closes at the end of its statement, so the bytes are on disk before the chat
    // asks for the file's size.
    std::string picture(const std::string& name, const std::string& bytes) {
        std::ofstream(std::filesystem::path(fake->pictureFolder()) / name) << bytes;
        return name;
    }
    // The files of the uploads not yet answered, as folder/name.
    std::vector<std::string> pendingUploads() const {
        std::vector<std::string> out;
        // Answered uploads stay in the transfer's list, so the ones still open begin at answered_.
        for (std::size_t i = answered_; i < transfer->uploads.size(); ++i)
            out.push_back(transfer->uploads[i].folder + "/" + transfer->uploads[i].fileName);
        return out;
    }
    // Answers the pending uploads in order: a file id, a refusal, or nothing
    // for a cut transfer.
    void answer(const std::vector<std::optional<std::string>>& answers) {
        // The count moves on before the callback runs, so whatever the callback sets off already
        // sees this upload as answered. More answers than uploads make at() throw, which fails the
        // test.
        for (const auto& a : answers)
            transfer->uploads.at(answered_++).done(a);
    }

    TempDirectory dir_;
    std::shared_ptr<chatcore::testing::FakeChatFileService> fake;
    std::shared_ptr<chatcore::testing::RecordingFileTransfer> transfer =
        std::make_shared<chatcore::testing::RecordingFileTransfer>();
    // Index of the first upload without an answer. Uploads can therefore be answered only in the
    // order they were asked for.
    std::size_t answered_ = 0;
};

// The text row "t" and the picture row "p" get the same title and the same first choice, but
// different tags and a different number of buttons.
TEST_F(ChatFiles, TheResendSheetOffersATextMessageOnlyForTexts) {
    put("chat", kPeer, "t", {.style = "1", .message = "hi"});
    put("chat", kPeer, "p", {.style = "2", .bigName = "b.jpg", .smallName = "s.jpg"});
    open("chat", kPeer);
    struct Case {
        const char* id;
        int tag;
        int choices;
    };
    for (const Case c : {Case{"t", 1903, 2}, Case{"p", 1902, 1}}) {
        auto sheet = askResend(c.id);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title(), "此信息尚未送达!");
        EXPECT_EQ(sheet->tag(), c.tag) << c.id;
        // The cancel button is counted too: three buttons for the text, two for the picture.
        EXPECT_EQ(sheet->numberOfButtons(), c.choices + 1) << c.id;
        EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->firstOtherButtonIndex()), "再试一次");
        // Cancelling has to leave no trace: after both rounds nothing may have been sent or
        // uploaded.
        sheet->clickButton(sheet->cancelButtonIndex());
        ui.advance(1);
    }
    EXPECT_TRUE(engine_->sent.empty());
    EXPECT_TRUE(transfer->uploads.empty());
}

// The big picture has no id and the small one has, so a single upload is due, and the message
// waits for its answer.
TEST_F(ChatFiles, APictureUploadsOnlyThePartWithoutAnIdThenSendsOnce) {
    // b.jpg is written with 3000 bytes because its size goes into the body that is expected below;
    // the content does not matter.
    put("chat", kPeer, "p",
        {.style = "2", .smallURL = kSmallId, .bigName = picture("b.jpg", std::string(3000, 'x')),
         .smallName = picture("s.jpg", "y")});
    open("chat", kPeer);
    choose(askResend("p"), 0);
    EXPECT_EQ(pendingUploads(), (std::vector<std::string>{fake->pictureFolder() + "/b.jpg"}));
    // Spinning while it travels.
    auto* spinner = dynamic_cast<ui::ActivityIndicatorView*>(
        cellOf("p")->viewWithTag(chatcore::kSendingIndicatorTag));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    // The body needs both ids, so nothing may leave while the big picture is still on its way.
    EXPECT_TRUE(engine_->sent.empty());

    answer({kBigId});
    const auto body = messaging::body::pictureBody(kBigId, kSmallId, 3000);
    ASSERT_TRUE(body.isOk());
    ASSERT_EQ(engine_->sent.size(), 1u);
    EXPECT_EQ(engine_->sent[0].messageId, "p");
    EXPECT_EQ(engine_->sent[0].body, *body);
    // Indexing a map makes a zero entry for an unknown key, so 15 also shows that a wait was set
    // for this message at all.
    EXPECT_EQ(engine_->waits["p"], 15);
    const MessageInfo stored = store->GetOneMessageInfoByID("p");
    // The id and the finished body are both written back to the row; the second resend below lives
    // on them.
    EXPECT_EQ(stored.mBigImageOrRecordURL, kBigId);
    EXPECT_EQ(stored.mMessage, *body);

    // Both ids there now: a second resend sends the stored body, uploads nothing.
    choose(askResend("p"), 0);
    // This is the total over both rounds: the one upload is the answered one from before.
    EXPECT_EQ(transfer->uploads.size(), 1u);
    ASSERT_EQ(engine_->sent.size(), 2u);
    EXPECT_EQ(engine_->sent[1].body, *body);
}

// Both rows lack both ids, so each resend asks for two uploads. In each case the first succeeds
// and the second fails, once by a refusal and once by a cut transfer.
TEST_F(ChatFiles, ARefusedOrCutUploadLeavesTheRowFailedAndSendsNothing) {
    // The two pictures are not written to the folder; the uploads are asked for all the same, and
    // the recording transfer answers as the test tells it.
    put("chat", kPeer, "p", {.style = "2", .status = "4", .bigName = "b.jpg", .smallName = "s.jpg"});
    put("chat", kPeer, "q", {.style = "2", .status = "4", .bigName = "b.jpg", .smallName = "s.jpg"});
    open("chat", kPeer);
    struct Case {
        const char* id;
        std::vector<std::optional<std::string>> answers;
    };
    // A short answer is no file id; none at all is a cut transfer.
    for (const Case& c : {Case{"p", {kBigId, "short"}}, Case{"q", {kBigId, std::nullopt}}}) {
        choose(askResend(c.id), 0);
        // The list starts behind the answered uploads, so the second round counts the two of "q"
        // and not those of "p" again.
        ASSERT_EQ(pendingUploads().size(), 2u) << c.id;
        answer(c.answers);
        settle();
        EXPECT_EQ(store->GetOneMessageInfoByID(c.id).mMessageStatus, "4") << c.id;
        // The part that did arrive keeps its id even though the message failed, which spares its
        // upload the next time.
        EXPECT_EQ(store->GetOneMessageInfoByID(c.id).mBigImageOrRecordURL, kBigId) << c.id;
        EXPECT_FALSE(cellOf(c.id)->resendButton()->isHidden()) << c.id;
    }
    EXPECT_TRUE(engine_->sent.empty());
    // The resend after the cut uploads only the small picture.
    choose(askResend("q"), 0);
    // The big picture's id was stored in the round before, so only s.jpg is left to send.
    EXPECT_EQ(pendingUploads(), (std::vector<std::string>{fake->pictureFolder() + "/s.jpg"}));
}

// A video has two parts, its preview picture and the film; each keeps its id
// once uploaded. The film's column holds the exported file's own name until
// its id replaces it. A resend uploads only what is still missing (a row
// with the preview's id but not the film's once sent its "kovara" column as
// the body) and sends the body with both ids.
TEST_F(ChatFiles, AVideoResendUploadsOnlyThePartWithoutAnId) {
    constexpr const char* kFilmId = "group1/M00/00/02/film0001.mp4";
    // The two parts lie in different folders, the preview among the pictures and the film among
    // the videos, so a mixed-up folder shows in the comparison.
    const std::string pictures = fake->pictureFolder() + "/preview.jpg";
    const std::string film = fake->videoFolder() + "/Video-1.mp4";
    struct Case {
        const char* id;
        const char* bigURL;
        const char* smallURL;
        std::vector<std::string> uploads;
    };
    // The four ways a row can stand: film missing, preview missing, both missing, none missing.
    // With both missing the preview is expected first and the film second.
    const Case cases[] = {
        {"film", "Video-1.mp4", kSmallId, {film}},
        {"preview", kFilmId, "kovara", {pictures}},
        {"both", "Video-1.mp4", "kovara", {pictures, film}},
        {"none", kFilmId, kSmallId, {}},
    };
    // The film's file name sits in the big URL column, so bigName is free to carry "2048", which
    // the expected body takes up.
    for (const Case& c : cases)
        put("chat", kPeer, c.id,
            {.style = "0005", .bigURL = c.bigURL, .smallURL = c.smallURL, .bigName = "2048",
             .smallName = "preview.jpg"});
    open("chat", kPeer);
    // One body serves all four rows: whichever part was uploaded late, the message must come out
    // the same.
    const auto body = messaging::body::videoBody(kFilmId, kSmallId, "2048", 2048);
    ASSERT_TRUE(body.isOk());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The rows share one engine, so each round counts from where the last one ended.
        const std::size_t sentBefore = engine_->sent.size();
        choose(askResend(c.id), 0);
        ASSERT_EQ(pendingUploads(), c.uploads);
        if (!c.uploads.empty()) {
            EXPECT_EQ(engine_->sent.size(), sentBefore) << "nothing leaves before the uploads end";
        }
        std::vector<std::optional<std::string>> answers;
        // The answers are built in the order of the uploads, since they are handed out by
        // position: for "both" that is the preview's id and then the film's.
        for (const auto& file : c.uploads)
            answers.push_back(file == film ? kFilmId : kSmallId);
        answer(answers);
        // For "none" there was nothing to answer, so this message went out with the choice itself.
        ASSERT_EQ(engine_->sent.size(), sentBefore + 1);
        EXPECT_EQ(engine_->sent.back().messageId, c.id);
        EXPECT_EQ(engine_->sent.back().body, *body);
        EXPECT_EQ(store->GetOneMessageInfoByID(c.id).mMessage, *body);
    }
}

// A failed voice clip uploads its clip again from the voice folder
// and goes out with the voice body.
TEST_F(ChatFiles, AVoiceResendUploadsTheClipAndSendsItsBody) {
    constexpr const char* kClipId = "group1/M00/00/03/clip0001.caf";
    // The clip's file name is in bigName. The "YES" in smallURL is not taken for a file id, and
    // the clip is still uploaded.
    put("chat", kPeer, "v", {.style = "3", .smallURL = "YES", .bigName = "rec-1.caf", .smallName = "03"});
    open("chat", kPeer);
    choose(askResend("v"), 0);
    EXPECT_EQ(pendingUploads(), (std::vector<std::string>{fake->voiceFolder() + "/rec-1.caf"}));
    EXPECT_TRUE(engine_->sent.empty());
    answer({kClipId});
    ASSERT_EQ(engine_->sent.size(), 1u);
    EXPECT_EQ(engine_->sent[0].messageId, "v");
    EXPECT_EQ(engine_->sent[0].body, *messaging::body::voiceBody(kClipId));
    // The clip's id goes into the same column as a big picture's, so a later resend can find it
    // there.
    EXPECT_EQ(store->GetOneMessageInfoByID("v").mBigImageOrRecordURL, kClipId);
}

// Nothing will ever answer for such a row, so the indicator has to stop and the button has to come
// back by itself; otherwise the row would spin for good.
TEST_F(ChatFiles, AKindWithoutAResendPathGetsItsFailedLookBack) {
    put("chat", kPeer, "m", {.style = "16", .message = "music"});
    open("chat", kPeer);
    choose(askResend("m"), 0);
    ChatCell* cell = cellOf("m");
    EXPECT_FALSE(cell->resendButton()->isHidden());
    EXPECT_TRUE(cell->resendButton()->isEnabled());
    EXPECT_FALSE(cell->sendingIndicator()->isAnimating());
    EXPECT_TRUE(engine_->sent.empty());
}

// The message itself is delayed: the room is left and joined at once, and the text follows.
TEST_F(ChatFiles, InARoomTheResendRejoinsAndSendsFourSecondsLater) {
    put("room", kRoom, "t", {.style = "1", .message = "hello"});
    open("room", kRoom);
    choose(askResend("t"), 0);
    EXPECT_TRUE(engine_->sent.empty());
    const auto& e = engine_->events;
    EXPECT_NE(std::find(e.begin(), e.end(), std::string("leave ") + kRoom), e.end());
    EXPECT_NE(std::find(e.begin(), e.end(), std::string("join ") + kRoom), e.end());
    // choose has already moved the clock by 1, so 5 seconds have passed since the choice when the
    // message is looked for, and only 1 when none was allowed.
    ui.advance(4);
    ASSERT_EQ(engine_->sent.size(), 1u);
    EXPECT_EQ(engine_->sent[0].body, "hello");
    EXPECT_EQ(engine_->sent[0].messageId, "t");
}

// Taken in a room, where the recipients cannot be the chat's address and have to be looked up as
// the stored members.
TEST_F(ChatFiles, AFailedTextGoesThroughTheComposerToThePeerOrTheMembers) {
    auto composer = std::make_shared<RecordingMessageComposer>();
    env.app().setMessageComposer(composer);
    ASSERT_EQ(store->insertAllMemberForThisRoom(
                  kRoom, foundation::Json::array({{{"userJID", "13800000002"}, {"role", "member"}},
                                                  {{"userJID", "13800000003"}, {"role", "member"}}})),
              0);
    put("room", kRoom, "t", {.style = "1", .message = "会议改到三点"});
    open("room", kRoom);
    // Choice 1 is the text message. The row's text has to reach the composer unchanged, while the
    // engine gets nothing.
    choose(askResend("t"), 1);
    ui.advance(1);
    auto open = composer->open();
    ASSERT_TRUE(open);
    std::vector<std::string> members = open->recipients;
    // Sorted because the order of the members is not part of what is tested.
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::string>{"13800000002", "13800000003"}));
    EXPECT_EQ(open->body, "会议改到三点");
    EXPECT_TRUE(engine_->sent.empty());
}

TEST_F(ChatFiles, ADocumentTapOpensItFetchingItFirstByItsIdOnly) {
    // The body is the same in all three rows; only the file id column differs. What gets fetched
    // therefore shows that a received row goes by its column and not by the url in its body.
    const std::string body = "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=8|||url=group1/M00/00/04/"
                             "d0c.pdf|||name=report.pdf|||size=2048";
    put("chat", kPeer, "here", {.style = "8", .message = body, .status = "0", .from = "2", .bigURL = "/00/04/d0c.pdf"});
    put("chat", kPeer, "away", {.style = "8", .message = body, .status = "0", .from = "2", .bigURL = "/00/04/e0c.pdf"});
    put("chat", kPeer, "noid", {.style = "8", .message = body, .status = "0", .from = "2"});
    // `local` is keyed by message id and means the file is already here; `remote` is keyed by file
    // id and names the file a download brings.
    fake->local["here"] = "/docs/report.pdf";
    fake->remote["/00/04/e0c.pdf"] = "e0c-report.pdf";
    open("chat", kPeer);
    for (const char* id : {"here", "away", "noid"}) {
        auto* cell = dynamic_cast<IMFileCell*>(cellOf(id));
        ASSERT_NE(cell, nullptr) << id;
        EXPECT_EQ(cell->ifcNameLabel()->text(), "report.pdf");
        // 2048 bytes divided by 1024 give 2.00.
        EXPECT_EQ(cell->ifcSizeLabel()->text(), "2.00 KB");
        EXPECT_EQ(cell->iconName(), "ic_default_picture.png");
        cell->ifcClickBtn()->sendActions(ui::ControlEvent::TouchUpInside);
        settle();
    }
    // The list holds the requests, refused ones included. "here" is absent because its file was
    // local, and "noid" shows up with its bare column value, for which the fake has no file.
    EXPECT_EQ(fake->downloads, (std::vector<std::string>{"/00/04/e0c.pdf", "kovara"}));
    ASSERT_EQ(fake->opened.size(), 2u);
    EXPECT_EQ(fake->opened[0], "/docs/report.pdf");
    EXPECT_EQ(std::filesystem::path(fake->opened[1]).filename(), "e0c-report.pdf");
    // The row without a file id fetches nothing and says so.
    const ui::AlertView* alert = nullptr;
    // Other overlays fail the cast; among several alerts the last one in the list is kept.
    for (const auto& overlay : ui::AlertWindow::shared().overlays())
        if (auto* shown = dynamic_cast<const ui::AlertView*>(overlay.get()))
            alert = shown;
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "下载失败");
}

// A document row, received or own, answers a long press with the message
// menu, whose "删除" takes that one message away; a tap still opens it.
TEST_F(ChatFiles, ALongPressOnADocumentOffersTheMenuAndDeletesItAlone) {
    const std::string body = "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=8|||url=group1/M00/00/04/"
                             "d0c.pdf|||name=report.pdf|||size=2048";
    put("chat", kPeer, "got", {.style = "8", .message = body, .status = "0", .from = "2", .bigURL = "/00/04/d0c.pdf"});
    put("chat", kPeer, "sent", {.style = "8", .message = body, .status = "1", .from = "1"});
    put("chat", kPeer, "later", {.style = "1", .message = "收到", .status = "0", .from = "2"});
    fake->local["got"] = "/docs/report.pdf";
    open("chat", kPeer);
    auto& menu = ui::MenuController::shared();
    // A document has no text to copy, so its menu lacks the copy item that text rows have, for own
    // and received rows alike.
    for (const char* id : {"sent", "got"}) {
        SCOPED_TRACE(id);
        auto* cell = dynamic_cast<IMFileCell*>(cellOf(id));
        ASSERT_NE(cell, nullptr);
        ui::Button& card = *cell->ifcClickBtn();
        ui::testing::longPress(card, ui::testing::centreOf(card));
        ASSERT_TRUE(menu.isMenuVisible());
        std::vector<std::string> titles;
        for (const auto& item : menu.visibleItems())
            titles.push_back(item.title);
        EXPECT_EQ(titles, (std::vector<std::string>{"删除", "删除全部"}));
        // The press and the tap land on the same button, so a long press must not also count as a
        // tap and open the file.
        EXPECT_TRUE(fake->opened.empty());
        // The menu is shared by the process. Left open, it would satisfy the next round's
        // visibility check without any press.
        menu.setMenuVisible(false);
    }
    ui::testing::tap(*dynamic_cast<IMFileCell*>(cellOf("got"))->ifcClickBtn(),
                     ui::testing::centreOf(*dynamic_cast<IMFileCell*>(cellOf("got"))->ifcClickBtn()));
    settle();
    EXPECT_EQ(fake->opened, std::vector<std::string>{"/docs/report.pdf"});

    ui::Button& card = *dynamic_cast<IMFileCell*>(cellOf("got"))->ifcClickBtn();
    ui::testing::longPress(card, ui::testing::centreOf(card));
    const auto items = menu.visibleItems();
    ASSERT_FALSE(items.empty());
    // The item is performed by its index, so its title is made sure of first: the next one would
    // delete the whole chat.
    ASSERT_EQ(items[0].title, "删除");
    EXPECT_TRUE(menu.performItem(0));
    settle();
    std::vector<std::string> left;
    for (const auto& row : chat->core().rows().rows())
        left.push_back(row.mMessageID.value_or(""));
    EXPECT_EQ(left, (std::vector<std::string>{"sent", "later"}));
}

// A fetch shows the waiting view until it ends; one that ends after the
// user left the chat is kept for the next tap, not opened over whatever
// the user went to.
TEST_F(ChatFiles, AFetchWaitsInViewAndOneEndingAfterTheChatIsKeptNotOpened) {
    const std::string body = "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=8|||url=group1/M00/00/04/"
                             "d0c.pdf|||name=report.pdf|||size=2048";
    put("chat", kPeer, "a", {.style = "8", .message = body, .status = "0", .from = "2", .bigURL = "/00/04/a.pdf"});
    put("chat", kPeer, "b", {.style = "8", .message = body, .status = "0", .from = "2", .bigURL = "/00/04/b.pdf"});
    fake->remote["/00/04/a.pdf"] = "a-report.pdf";
    fake->remote["/00/04/b.pdf"] = "b-report.pdf";
    // Downloads now end only when the test calls the function kept in `held`, which leaves time to
    // look at the waiting view or to leave the chat.
    fake->hold = true;
    auto prompts = std::dynamic_pointer_cast<RecordingUserPrompts>(env.app().userPrompts());
    ASSERT_NE(prompts, nullptr);
    open("chat", kPeer);
    // Goes through the cell's button as a user would, so it works only while the chat is open.
    auto tap = [&](const char* id) {
        dynamic_cast<IMFileCell*>(cellOf(id))->ifcClickBtn()->sendActions(ui::ControlEvent::TouchUpInside);
        settle();
    };
    tap("a");
    EXPECT_EQ(prompts->waiting(), "下载中...");
    fake->held.at(0)();
    EXPECT_FALSE(prompts->waiting().has_value());
    ASSERT_EQ(fake->opened.size(), 1u);

    tap("b");
    EXPECT_EQ(prompts->waiting(), "下载中...");
    chat->backAction();
    ui.advance(1);
    // The download ends with its chat already closed. The waiting view must still go away, since
    // no screen is left that could remove it later, and the count of opened files stays at 1.
    fake->held.at(1)();
    EXPECT_FALSE(prompts->waiting().has_value());
    EXPECT_EQ(fake->opened.size(), 1u);
    // The file is kept under its message id, the place where the next tap looks first.
    EXPECT_EQ(fake->local.count("b"), 1u);
    fake->held.clear();  // they hold the service
}

TEST_F(ChatFiles, APickedDocumentIsStoredUploadedAndSentWithItsId) {
    // The file lies outside the document folder, yet the upload below is expected from inside it:
    // the chat sends its own copy and not the picked file.
    const auto picked = dir_.path() / "plan.txt";
    std::ofstream(picked) << std::string(100, 'p');
    open("chat", kPeer);
    ASSERT_TRUE(chat->core().documents().sendDocument(picked.string()));
    ASSERT_EQ(chat->core().rows().size(), 1);
    const MessageInfo row = chat->core().rows().row(0);
    // The own row is stored with style 11 although the body it sends says type=8.
    EXPECT_EQ(row.mStyle, "11");
    EXPECT_EQ(row.mMessageStatus, "0");
    EXPECT_NE(dynamic_cast<IMFileCell*>(chat->core().rows().cellAt(0).get()), nullptr);
    EXPECT_EQ(pendingUploads(), (std::vector<std::string>{fake->documentFolderFor("plan.txt") + "/plan.txt"}));
    answer({"group1/M00/00/09/f00d.txt"});
    ASSERT_EQ(engine_->sent.size(), 1u);
    // The size is that of the 100 bytes written above, and the url is the id from the answer.
    EXPECT_EQ(engine_->sent[0].body,
              "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=8|||url=group1/M00/00/09/f00d.txt"
              "|||name=plan.txt|||size=100");
    EXPECT_FALSE(chat->core().documents().sendDocument((dir_.path() / "missing.txt").string()));
}

// From the "+" panel: the picker comes up over the chat, a file is picked,
// and the chat ends on the new row, whole above the input bar.
TEST_F(ChatFiles, APickedDocumentEndsWithItsRowInView) {
    // Twelve texts go in first, so the new document is row 12, counted from 0, of 13.
    for (int i = 0; i < 12; ++i)
        storeMessage("chat", kPeer, "t" + std::to_string(i), "第" + std::to_string(i) + "条", "2", i * 60);
    const auto folder = dir_.path() / "documents";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "plan.txt") << std::string(100, 'p');
    std::shared_ptr<DocumentPickerViewController> picker;
    // Stands in for the app's way to the picker and keeps hold of it, so the test can pick a file.
    // It writes to a local variable by reference and must not be called once the test has ended.
    pickDocument = [&](ui::ViewController& from, std::function<void(std::optional<std::string>)> done) {
        picker = std::make_shared<DocumentPickerViewController>(folder, std::move(done));
        from.presentViewController(std::make_shared<ui::NavigationController>(picker), true);
    };
    open("chat", kPeer);
    chat->core().plusButton();
    ui.advance(1);
    chat->chatPanelItemSelected("Fun_File");
    ui.advance(1);
    ASSERT_NE(picker, nullptr);
    picker->pick(0);
    ui.advance(2);

    ASSERT_EQ(chat->core().rows().size(), 13);
    ASSERT_EQ(pendingUploads().size(), 1u);
    answer({"group1/M00/00/09/f00d.txt"});
    ui.advance(1);
    ui::TableView& table = *chat->core().tableView();
    const ui::Rect last = table.rectForRow({0, 12});
    // A scrolled table's bounds move with its content, so they can be compared directly with a
    // row's rectangle. The half point allows for rounding.
    const ui::Rect shown = table.bounds();
    EXPECT_LE(last.maxY(), shown.maxY() + 0.5) << "the new row reaches under the input bar";
    EXPECT_GE(chat->core().functionPanel()->frame().minY(), chat->view()->bounds().maxY()) << "the panel closed";
    EXPECT_GE(last.minY(), shown.minY());
    // The row's cell draws inside its row.
    auto* cell = dynamic_cast<ChatCell*>(chat->core().rows().cellAt(12).get());
    ASSERT_NE(cell, nullptr);
    double bottom = 0;
    // Finds the lowest edge of the visible parts in the cell's own coordinates, where the row's
    // height is the limit. Hidden views are left out because they may lie anywhere.
    for (const auto& view : cell->myContentView()->subviews())
        if (!view->isHidden())
            bottom = std::max(bottom, view->convertRect(view->bounds(), cell).maxY());
    EXPECT_LE(bottom, last.height()) << "the row's cell reaches under its row";
    // The bar's frame is given in its superview's coordinates, so the row is converted to those
    // before the two edges are compared.
    const ui::Rect inRoot = table.convertRect(last, chat->core().inputBar()->superview());
    EXPECT_LE(inRoot.maxY(), chat->core().inputBar()->frame().minY() + 0.5);
}

}  // namespace
}  // namespace chatscreen
