// The submitter against a scripted server: what a question with every kind
// of attachment sends, that each file keeps its own upload, and that every
// failure (an attachment, an upload, the transport, the reply, the ids the
// reply names) ends visibly with the form and its files left as they were.

#include "questions/submit/AskSubmitter.h"

#include <gtest/gtest.h>

#include <tuple>

#include <filesystem>

#include "app/testing/TestPictures.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/SampleMedia.h"
#include "questions/submit/testing/FakeAskSubmitHost.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace questions {
namespace {

using foundation::Json;
namespace fs = std::filesystem;

// The room named in an outcome when a test leaves the scripted reply alone. The failure tests look
// it up in the store to prove that no member row was written.
constexpr const char* kRoom = "dorva_1_13800000003_0_7_1";
// Expected whenever a question fails and the reply gives no "desc" of its own to show.
constexpr const char* kFailed = "问题提交失败，请稍后再试，或联系系统管理人员。";

// Runs the real submitter and a real message store against a scripted host, all on the test's main
// run loop. A test first changes the host's public fields (upload ids, reply, invitation answer),
// then submits, then reads what the host recorded.
class AskSubmitterTest : public MessageStoreTest {
  protected:
    void SetUp() override {
        MessageStoreTest::SetUp();
        fresh();
    }
    // A new store, folder, host and submitter (for each case of a table).
    void fresh() {
        // The number goes into both the store's file name and the folder name, for example
        // IM_ask2.db and ask2, so no row or file of an earlier case can be seen by the next one.
        ++generation;
        store = open("IM_ask" + std::to_string(generation) + ".db");
        root = fs::path(env.documents()) / ("ask" + std::to_string(generation));
        host = std::make_shared<testing::FakeAskSubmitHost>(env.app(), store, root);
        submitter = AskSubmitter::create(host);
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "album");
        photo = (root / "album" / "IMG_0001.JPG").string();
        ASSERT_TRUE(foundation::files::writeAtomically(
            photo, media::jpegRepresentation(testPicture(1280, 960), 0.9).valueOr({})));
        // These bytes are plain text, which no picture decoder accepts. The failure table relies
        // on that when it puts this path where a picture belongs.
        clip = (root / "album" / "IMG_0002.MOV").string();
        ASSERT_TRUE(foundation::files::writeAtomically(clip, "a video"));
        // The clip lies in the same "tmp" folder where the submission writes its own copies, so
        // madeFiles() has to leave it out by name.
        voice = (root / "tmp" / "13800000003-rec-1-recorder.caf").string();
        ASSERT_TRUE(foundation::files::writeAtomically(voice, "a voice clip"));
    }

    // Two pictures (a file and a camera shot), a video, a voice clip, a text
    // code and a picture code.
    AskForm fullForm() const {
        AskForm form;
        form.description = "打印机卡纸";
        // A picture is either a path without an image or an image with an empty path. Both kinds
        // are here, so both ways of reading one are covered.
        form.pictures = {{photo, std::nullopt}, {"", testPicture(300, 400)}};
        form.videos = {clip};
        form.voiceClips = {voice};
        form.scanTexts = {"SN-4711"};
        form.scanPictures = {{"", testPicture(200, 200)}};
        form.urgent = true;
        return form;
    }
    // One id for each uploaded file, in list order: two pictures, the video, the voice clip, the
    // scanned picture. The text code needs no upload. Other tests spoil a single file by its
    // index, so fileIds[2] is the video.
    void allUploadsAnswer() {
        host->fileIds = {"group1/M00/00/01/p1.jpg", "group1/M00/00/01/p2.jpg",
                         "group1/M00/00/02/v1.mp4", "group1/M00/00/03/a1.caf",
                         "group1/M00/00/01/s1.jpg"};
    }

    // Submits and turns the main run loop until the outcome arrives. If none arrives, the
    // expectation fails and a default outcome is returned, so the caller's checks still run.
    AskOutcome submit(const AskForm& form) {
        std::optional<AskOutcome> outcome;
        int calls = 0;
        submitter->submitQuestion(form, [&](const AskOutcome& o) {
            ++calls;
            outcome = o;
        });
        EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return outcome.has_value(); }));
        // Work still pending after the outcome is finished and the loop drained before the calls
        // are counted; otherwise a second, late callback would go unnoticed.
        host->settle();
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_EQ(calls, 1);
        return outcome.value_or(AskOutcome{});
    }

    // The files the submission made for its uploads.
    std::vector<std::string> madeFiles() const {
        // Directories are skipped because one failure case puts a directory where a JPEG should
        // go, and that one is the test's own. The iterator gives no fixed order, so callers should
        // compare only emptiness or sort first.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root / "tmp"))
            if (entry.path().string() != voice && !entry.is_directory())
                names.push_back(entry.path().filename().string());
        return names;
    }
    void expectFormUntouched() const {
        EXPECT_TRUE(fs::exists(photo));
        EXPECT_TRUE(fs::exists(clip));
        EXPECT_TRUE(fs::exists(voice));
        // front() is safe on an empty list here, since gtest evaluates the streamed message only
        // when the expectation has failed.
        EXPECT_TRUE(madeFiles().empty()) << madeFiles().front();
        // A submitter that still counted as running would refuse the user's next attempt.
        EXPECT_FALSE(submitter->running());
    }

    int generation = 0;
    fs::path root;
    std::string photo, clip, voice;
    std::shared_ptr<testing::FakeAskSubmitHost> host;
    std::shared_ptr<AskSubmitter> submitter;
};

// Follows one full form from upload to local copies, so a change in any step between them shows up
// here first.
TEST_F(AskSubmitterTest, AQuestionWithEveryAttachmentGoesOutWhole) {
    allUploadsAnswer();
    const AskOutcome outcome = submit(fullForm());
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.roomId, kRoom);
    EXPECT_EQ(outcome.questionId, "Q7");
    EXPECT_EQ(outcome.serialNo, "TD20260105Q7");
    EXPECT_EQ(outcome.dispatcher, "13800000002");

    // Uploaded one list, in kind order, each labelled with its kind.
    ASSERT_EQ(host->uploads.size(), 1u);
    const Json& objects = host->uploads[0];
    ASSERT_EQ(objects.size(), 5u);
    // The scanned picture is a picture like the first two but has a label of its own, and it comes
    // last, after the voice clip.
    const char* kinds[] = {"camera_image", "camera_image", "camera_video", "Audio", "Scan"};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(objects[i]["UPLOAD_FILE_TYPE"], kinds[i]);
    // Entry 3 is the voice clip. It is uploaded from the place where it was recorded, with folder
    // and file name given separately.
    EXPECT_EQ(objects[3]["UPLOAD_FILE_DOCUMET"], (root / "tmp").string());
    EXPECT_EQ(objects[3]["UPLOAD_FILE_NAME"], "13800000003-rec-1-recorder.caf");

    // Pictures redrawn 640 pixels wide with their proportional height.
    auto drawn = media::decodeImage(
        foundation::files::readFile(root / "tmp" / "13800000003-pic-2-big.jpg").valueOr({}));
    // Reading the copy after the outcome also shows that a successful submission leaves its JPEGs
    // in "tmp"; the kept pictures below point at them.
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->pixelWidth(), 640);
    // The camera shot is 300 by 400, so it is enlarged: 400 x 640 / 300 = 853.3, which is cut to
    // 853.
    EXPECT_EQ(drawn->pixelHeight(), 853);

    // The address keeps the id's own leading "/" after "M00/", as the phones send it.
    const std::string base = "http://files.test/dfs/download/M00/";
    ASSERT_EQ(host->requests.size(), 1u);
    // The id "group1/M00/00/01/p1.jpg" loses "group1/M00" and the rest, "/00/01/p1.jpg", is
    // appended to the base, which gives the double slash. The video shares the list with the
    // pictures, and the description gets a trailing space. The whole object is compared, so an
    // added field fails too.
    EXPECT_EQ(host->requests[0],
              (Json{{"question_content", "打印机卡纸 "},
                    {"question_image", Json::array({{{"type", "image"}, {"value", base + "/00/01/p1.jpg"}},
                                                    {{"type", "image"}, {"value", base + "/00/01/p2.jpg"}},
                                                    {{"type", "video"}, {"value", base + "/00/02/v1.mp4"}}})},
                    {"question_voice",
                     Json::array({{{"attachmentUrl", base + "/00/03/a1.caf"}, {"voice_index", "voice0"}}})},
                    {"scan_code", Json::array({{{"type", "text"}, {"value", "SN-4711"}},
                                               {{"type", "image"}, {"value", base + "/00/01/s1.jpg"}}})},
                    {"is_urgent", "Y"}}));
    // Exactly one feedback goes out, built from the room and question ids of the reply.
    EXPECT_EQ(host->feedbacks, std::vector<Json>{(Json{{"gp_id", kRoom}, {"que_id", "Q7"}})});

    // The dispatcher is invited into the room; the outcome waits for the answer.
    ASSERT_EQ(host->invitations.size(), 1u);
    // Both ids get their domain here. The userJID is the asker, who sends the invitation; the
    // dispatcher's number travels separately in the invited list.
    EXPECT_EQ(host->invitations[0],
              (Json{{"addMode", "contacts_add"},
                    {"roomJID", std::string(kRoom) + "@conference.kovara.local"},
                    {"userJID", "13800000003@kovara.local"}}));
    EXPECT_EQ(host->invited[0], std::vector<std::string>{"13800000002"});
    // The asker's row comes from creating the room. The dispatcher's is written only after an
    // invitation answered with status "0", so both steps must have finished before the outcome.
    EXPECT_EQ(store->getRoomMember(kRoom), (std::vector<std::string>{"13800000003", "13800000002"}));

    // Local copies: the pictures (not the scan) under their addresses, the
    // clip moved into the voice folder and mapped.
    EXPECT_EQ(host->keptPictures.size(), 2u);
    EXPECT_EQ(host->keptPictures[base + "/00/01/p1.jpg"],
              (root / "tmp" / "13800000003-pic-1-big.jpg").string());
    // The clip may leave "tmp" only after success; after a failure expectFormUntouched() demands
    // that it is still there.
    EXPECT_FALSE(fs::exists(voice));
    EXPECT_TRUE(fs::exists(root / "voice" / "13800000003-rec-1-recorder.caf"));
    // The list maps the download address to the bare file name, without the folder.
    EXPECT_EQ(foundation::PropertyList::readFile(root / "voice" / "13800000003_Voice.plist").valueOr({}),
              (Json{{base + "/00/03/a1.caf", "13800000003-rec-1-recorder.caf"}}));
}

// The short process shares the preparation and upload of files with a question, but has its own
// request fields, reply fields and rule for room ids.
TEST_F(AskSubmitterTest, AShortProcessSendsTheSameFilesUnderItsOwnNamesAndMakesNoRoom) {
    allUploadsAnswer();
    // Its reply names the room "im_group_id" and the number "serial_no". The room starts with
    // "dorva_0_", a kind that a question's reply may not name.
    host->reply = {{"status", "0"}, {"sid", "S1"}, {"im_group_id", "dorva_0_13800000003_9"},
                   {"serial_no", "SP1"}};
    AskForm form = fullForm();
    std::optional<AskOutcome> outcome;
    submitter->submitShortProcess(form, {"SP01", "2026-12-20"},
                                  [&](const AskOutcome& o) { outcome = o; });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return outcome.has_value(); }));
    host->settle();
    ASSERT_TRUE(outcome->ok) << outcome->message;
    EXPECT_EQ(outcome->roomId, "dorva_0_13800000003_9");
    ASSERT_EQ(host->requests.size(), 1u);
    const Json& request = host->requests[0];
    // Unlike "question_content", the note carries no trailing space.
    EXPECT_EQ(request["sp_note"], "打印机卡纸");
    EXPECT_EQ(request["sp_id"], "SP01");
    EXPECT_EQ(request["need_done_date"], "2026-12-20");
    // Two pictures and one video make the three entries.
    EXPECT_EQ(request["camera_list"].size(), 3u);
    EXPECT_EQ(request["voice_list"].size(), 1u);
    EXPECT_EQ(request["scancode_list"][0]["value"], "SN-4711");
    EXPECT_FALSE(request.contains("is_urgent"));
    EXPECT_TRUE(host->invitations.empty());

    // A refusal keeps the form; a room id that is no process room is not kept.
    for (const auto& [reply, ok, message] :
         std::vector<std::tuple<Json, bool, std::string>>{
             {{{"status", "1"}, {"desc", "流程不存在"}}, false, "流程不存在"},
             {{{"status", "1"}}, false, kShortProSubmitFailed},
             {{{"status", "0"}, {"im_group_id", "../../x"}}, true, ""}}) {
        host->reply = reply;
        // Without the reset the wait below would be satisfied at once by the previous round's
        // outcome. The same submitter serves all the rounds, so each must also have ended cleanly
        // for the next to start.
        outcome.reset();
        AskForm text;
        text.description = "网络故障";
        submitter->submitShortProcess(text, {"SP02", "2026-12-20"},
                                      [&](const AskOutcome& o) { outcome = o; });
        ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->ok, ok) << reply.dump();
        EXPECT_EQ(outcome->message, message);
        EXPECT_EQ(outcome->roomId, "");
    }
}

// A form without attachments skips the upload step altogether and goes straight to the request.
TEST_F(AskSubmitterTest, TextOnlyQuestionSendsEmptyListsAndNoVoices) {
    // With no dispatcher in the reply there is nobody to invite, so the outcome must come without
    // waiting for an invitation's answer.
    host->reply.erase("td_dispatcher");
    AskForm form;
    form.description = "无法登录";
    const AskOutcome outcome = submit(form);
    ASSERT_TRUE(outcome.ok);
    EXPECT_TRUE(host->uploads.empty());
    // Pictures and codes are sent as empty arrays, while "question_voice" is left out entirely.
    EXPECT_EQ(host->requests[0], (Json{{"question_content", "无法登录 "},
                                       {"question_image", Json::array()},
                                       {"scan_code", Json::array()},
                                       {"is_urgent", "N"}}));
    EXPECT_TRUE(host->invitations.empty());
    EXPECT_EQ(outcome.dispatcher, "");
}

TEST_F(AskSubmitterTest, EveryFileKeepsItsOwnUploadWhateverOrderTheAnswersCome) {
    allUploadsAnswer();
    // The scan is answered first and the second picture last. If ids were handed out by arrival,
    // the first picture would get the scan's address.
    host->answerOrder = {4, 2, 0, 3, 1};
    const AskOutcome outcome = submit(fullForm());
    ASSERT_TRUE(outcome.ok) << outcome.message;
    // The address keeps the id's own leading "/" after "M00/", as the phones send it.
    const std::string base = "http://files.test/dfs/download/M00/";
    const Json& request = host->requests.at(0);
    EXPECT_EQ(request["question_image"][0]["value"], base + "/00/01/p1.jpg");
    EXPECT_EQ(request["question_image"][1]["value"], base + "/00/01/p2.jpg");
    EXPECT_EQ(request["question_image"][2]["value"], base + "/00/02/v1.mp4");
    EXPECT_EQ(request["question_voice"][0]["attachmentUrl"], base + "/00/03/a1.caf");
    EXPECT_EQ(request["scan_code"][1]["value"], base + "/00/01/s1.jpg");
    // The local copy must follow the same pairing, or the chat would show one picture under
    // another's address.
    EXPECT_EQ(host->keptPictures[base + "/00/01/p2.jpg"],
              (root / "tmp" / "13800000003-pic-2-big.jpg").string());
}

// Every way a submission can fail: the form and its files stay, the copies
// made for the upload go, no room is made, and the user is told.
TEST_F(AskSubmitterTest, EveryFailureKeepsTheFormAndSaysSo) {
    // Arranging a case means spoiling one thing in an otherwise complete host and form. The
    // default message and "sent" fit the failures that happen before the request.
    struct Case {
        std::string name;
        std::function<void(testing::FakeAskSubmitHost&, AskForm&)> arrange;
        std::string message = kFailed;
        bool sent = false;  // the request went out
    };
    // The first seven cases stop before the request and the last five after it. "group1/M00" has
    // ten characters and leaves nothing to build an address from. The cases that need the folder
    // capture "this", not a path, so they see the root that fresh() made for their own round.
    const std::vector<Case> cases = {
        {"an upload id too short", [](auto& h, auto&) { h.fileIds[1] = "group1/M00"; }},
        {"the third upload fails", [](auto& h, auto&) { h.fileIds[2] = std::nullopt; }},
        {"an upload answers without an id", [](auto& h, auto&) { h.fileIds[4] = ""; }},
        {"the video export fails", [](auto& h, auto&) { h.exportFails = true; }},
        {"a picture that is no picture",
         [](auto&, auto& f) { f.pictures[0].path = f.videos[0]; }},
        {"a JPEG that cannot be written",
         [this](auto&, auto&) { fs::create_directories(root / "tmp" / "13800000003-pic-2-big.jpg"); }},
        {"a voice clip whose file is gone",
         [this](auto&, auto& f) { f.voiceClips.push_back((root / "tmp" / "gone.caf").string()); }},
        {"a transport error",
         [](auto& h, auto&) { h.replyError = foundation::Status::error("connection refused"); },
         kFailed, true},
        {"no reply", [](auto& h, auto&) { h.reply = Json(); }, kFailed, true},
        {"a reply without status", [](auto& h, auto&) { h.reply.erase("status"); }, kFailed, true},
        {"a refusal with its reason",
         [](auto& h, auto&) { h.reply = {{"status", "3"}, {"desc", "问题内容不能为空"}}; },
         "问题内容不能为空", true},
        {"a refusal without reason", [](auto& h, auto&) { h.reply = {{"status", "3"}}; }, kFailed,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: arrange() changes the ids set by allUploadsAnswer() and the form made
        // here, so it has to come after both, and all of them after fresh().
        fresh();
        allUploadsAnswer();
        AskForm form = fullForm();
        c.arrange(*host, form);
        const AskOutcome outcome = submit(form);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(host->requests.size(), c.sent ? 1u : 0u);
        expectFormUntouched();
        EXPECT_TRUE(host->invitations.empty());
        // The engine calls are the leave and join that creating a room sends; none may happen for
        // a question that was not accepted.
        EXPECT_TRUE(host->engineCalls().empty());
        EXPECT_TRUE(host->keptPictures.empty());
        EXPECT_TRUE(store->getRoomMember(kRoom).empty());
    }
}

// The server took the question: a part of its reply that the app will not
// use leaves that part out, and the question counts as submitted, so no
// retry makes a second one.
TEST_F(AskSubmitterTest, AnAcceptedQuestionIsSubmittedWhateverElseTheReplyHolds) {
    // Each case damages one field of a reply whose status still says accepted.
    struct Case {
        std::string name;
        std::function<void(Json&)> arrange;
        bool room;  // the room is made and named in the outcome
    };
    // A missing question id drops the room as well, though the room id itself is good. Only the
    // last case keeps the room, because there just the dispatcher is unusable.
    const std::vector<Case> cases = {
        {"a room of another kind", [](Json& r) { r["td_groupid"] = "dorva_0_13800000003_7"; }, false},
        {"a room that is an address", [](Json& r) { r["td_groupid"] = "dorva_1_x@evil.example/res"; }, false},
        {"a room that climbs folders", [](Json& r) { r["td_groupid"] = "dorva_1/../../x"; }, false},
        {"a room id of the wrong type", [](Json& r) { r["td_groupid"] = 17; }, false},
        {"no room", [](Json& r) { r.erase("td_groupid"); }, false},
        {"no question id", [](Json& r) { r.erase("question_id"); }, false},
        {"a dispatcher that is an address",
         [](Json& r) { r["td_dispatcher"] = "13800000002@kovara.local"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        allUploadsAnswer();
        c.arrange(host->reply);
        const AskOutcome outcome = submit(fullForm());
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.message, "");
        EXPECT_EQ(host->requests.size(), 1u);
        // This holds in all the cases: without a room the dispatcher is dropped too, even when the
        // reply names a valid number.
        EXPECT_EQ(outcome.dispatcher, "");
        EXPECT_TRUE(host->invitations.empty());
        EXPECT_EQ(outcome.roomId.empty(), !c.room);
        if (!c.room) {
            EXPECT_TRUE(host->engineCalls().empty());
            EXPECT_TRUE(store->getRoomMember(kRoom).empty());
        }
    }
}

// Uses one submitter for both attempts, so a failure that left state behind would show in the
// second.
TEST_F(AskSubmitterTest, AFailedSubmissionCanBeSentAgain) {
    allUploadsAnswer();
    host->fileIds[2] = std::nullopt;
    EXPECT_FALSE(submit(fullForm()).ok);
    // Puts the video's id back; nothing else is reset between the attempts.
    allUploadsAnswer();
    const AskOutcome again = submit(fullForm());
    ASSERT_TRUE(again.ok) << again.message;
    ASSERT_EQ(host->uploads.size(), 2u);
    EXPECT_EQ(host->uploads[1].size(), 5u);  // everything goes up again
}

// The digits are those of a valid mobile number, but as a JSON number they are not converted to
// text.
TEST_F(AskSubmitterTest, ADispatcherOfTheWrongTypeCountsAsAbsent) {
    host->reply["td_dispatcher"] = 13800000002;
    // An empty form goes through, so the submitter itself does not insist on a description; a
    // caller that wants one has to check before.
    const AskOutcome outcome = submit(AskForm{});
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.dispatcher, "");
    EXPECT_TRUE(host->invitations.empty());
}

// The answer decides about the dispatcher's membership, not about the question, which stays
// submitted whatever the status is.
TEST_F(AskSubmitterTest, TheOutcomeWaitsForTheInvitationsAnswer) {
    struct Case {
        std::string status;
        std::vector<std::string> members;
        bool alerted;
    };
    // Status "0" adds the dispatcher, "1" adds nobody and alerts the user, "2" adds nobody and
    // says nothing.
    for (const Case& c : {Case{"0", {"13800000003", "13800000002"}, false},
                          Case{"1", {"13800000003"}, true}, Case{"2", {"13800000003"}, false}}) {
        SCOPED_TRACE(c.status);
        fresh();
        // Keeps the host from answering by itself, so the test can look at the submission while it
        // waits.
        host->invitationAnswer = std::nullopt;
        std::optional<AskOutcome> outcome;
        submitter->submitQuestion(AskForm{}, [&](const AskOutcome& o) { outcome = o; });
        ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !host->invitations.empty(); }));
        host->answerInvitation("0", "dorva_1_13800000003_0_6_1");  // another room's
        EXPECT_FALSE(outcome);
        host->answerInvitation(c.status, kRoom);
        // The run loop is not turned between the answer and this check: the outcome is delivered
        // from within the answer's handling.
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(outcome->ok);
        EXPECT_EQ(host->alerts.size(), c.alerted ? 1u : 0u);
        EXPECT_EQ(store->getRoomMember(kRoom), c.members);
        // In the cases "1" and "2" this late "0" would add the dispatcher if the submitter were
        // still listening.
        host->answerInvitation("0", kRoom);  // heard once only
        EXPECT_EQ(store->getRoomMember(kRoom), c.members);
    }
}

// A second submission is refused, not queued, while the first is under way.
TEST_F(AskSubmitterTest, OneSubmissionAtATime) {
    host->invitationAnswer = std::nullopt;
    std::vector<AskOutcome> outcomes;
    submitter->submitQuestion(AskForm{}, [&](const AskOutcome& o) { outcomes.push_back(o); });
    submitter->submitQuestion(AskForm{}, [&](const AskOutcome& o) { outcomes.push_back(o); });
    // The refusal comes before the second call returns, with an empty message, so a caller has no
    // text to show for it.
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].ok);
    EXPECT_EQ(outcomes[0].message, "");
    EXPECT_EQ(host->uploads.size() + host->requests.size(), 0u);  // the first is still preparing
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !host->invitations.empty(); }));
    host->answerInvitation("0", kRoom);
    // The refused call did not disturb the first, which still delivers its own outcome.
    EXPECT_EQ(outcomes.size(), 2u);
}

TEST(AskAttachments, DownloadAddresses) {
    const std::string base = "http://h:9060/dfs/download/M00/";
    struct Case {
        std::string id;
        std::optional<std::string> address;
    };
    // An id needs more than ten characters. Only a leading "group1/M00" is cut off: "group1/M00/"
    // has eleven characters and leaves "/", whereas "M00/00/01/abc.jpg" is appended whole.
    for (const Case& c : {Case{"group1/M00/00/01/abc.jpg", base + "/00/01/abc.jpg"},
                          Case{"M00/00/01/abc.jpg", base + "M00/00/01/abc.jpg"},
                          Case{"abcdefghijk", base + "abcdefghijk"},
                          Case{"group1/M00/", base + "/"}, Case{"group1/M00", std::nullopt},
                          Case{"abcdefghij", std::nullopt}, Case{"", std::nullopt}})
        EXPECT_EQ(downloadAddress(base, c.id), c.address) << c.id;
}

TEST(AskAttachments, IdsAReplyMayName) {
    // The prefix alone is enough, and letters, digits, "_", "-" and "." may follow it.
    for (const char* room :
         {"dorva_1_13800000003_0_7_1", "dorva_1_13800000003_7", "dorva_1", "dorva_1_a-b.c"})
        EXPECT_TRUE(isQuestionRoomNode(room)) << room;
    // In an XMPP address "@" starts the domain and "/" the resource, so neither may occur in a
    // bare room id. Spaces, quotes and bytes outside ASCII are refused as well.
    for (const char* room : {"", "dorva_0_1", "dorva_", "x_dorva_1", "dorva_1 x", "dorva_1@c",
                             "dorva_1/r", "dorva_1'--", "dorva_1_\xe4\xb8\xad"})
        EXPECT_FALSE(isQuestionRoomNode(room)) << room;
    // Only allowed characters, but 208 of them: the length is limited too.
    EXPECT_FALSE(isQuestionRoomNode("dorva_1_" + std::string(200, '1')));
    // Digits only, with no plus sign or space. Fourteen digits still pass and twenty-one do not.
    for (const char* mobile : {"13800000002", "800", "00861380000000"})
        EXPECT_TRUE(isMobileNumber(mobile)) << mobile;
    for (const char* mobile : {"", "+8613800000002", "1380000000a", "138 0000", "123456789012345678901"})
        EXPECT_FALSE(isMobileNumber(mobile)) << mobile;
}

// Checks the scaling alone, without a submitter: the width is fixed and the height follows from
// the upright picture.
TEST(AskAttachments, PicturesAreDrawnAtTheWidth) {
    auto jpeg = askPictureJpeg({"", testPicture(400, 300)}, 200);
    ASSERT_TRUE(jpeg);
    auto image = media::decodeImage(*jpeg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 200);
    // 300 x 200 / 400 = 150.
    EXPECT_EQ(image->pixelHeight(), 150);
    // An image without pixels yields no JPEG, which a submission reports as a failed attachment.
    EXPECT_FALSE(askPictureJpeg({"", media::Image()}, 200));

    // A photo stored sideways (as cameras write portraits) comes out upright.
    foundation::testing::TemporaryDirectory dir;
    const auto file = dir.path() / "IMG_0003.JPG";
    ASSERT_TRUE(foundation::files::writeAtomically(
        file, media::jpegWithOrientation(media::samplePicture(1600, 1200, 3),
                                         media::ExifOrientation::kRight)
                  .valueOr({})));
    auto portrait = media::decodeImage(askPictureJpeg({file.string(), std::nullopt}, 300).valueOr({}));
    ASSERT_TRUE(portrait);
    EXPECT_EQ(portrait->pixelWidth(), 300);
    // Stored as 1600 by 1200 and turned upright, the photo is 1200 by 1600, so the height is 1600
    // x 300 / 1200 = 400. Scaling before the turn was taken into account would give 225.
    EXPECT_EQ(portrait->pixelHeight(), 400);

    // What the decoder cannot reduce far enough is blended down the rest of
    // the way, keeping its colour.
    const auto flat = dir.path() / "IMG_0004.JPG";
    ASSERT_TRUE(foundation::files::writeAtomically(
        flat, media::jpegRepresentation(testPicture(1000, 750, 0xff3366cc), 0.95).valueOr({})));
    auto blended = media::decodeImage(askPictureJpeg({flat.string(), std::nullopt}, 640).valueOr({}));
    ASSERT_TRUE(blended);
    EXPECT_EQ(blended->pixelWidth(), 640);
    // 750 x 640 / 1000 = 480.
    EXPECT_EQ(blended->pixelHeight(), 480);
    const std::uint32_t middle = blended->pixel(320, 240);
    // The colour passes through lossy JPEG twice, in the source file and in the result, so a small
    // difference is allowed. The middle pixel lies away from the edges, where blending could mix
    // in something else.
    EXPECT_NEAR(media::redOf(middle), 0x33, 6);
    EXPECT_NEAR(media::greenOf(middle), 0x66, 6);
    EXPECT_NEAR(media::blueOf(middle), 0xcc, 6);
    // A file that cannot be read gives an empty result, just as an empty image does.
    EXPECT_FALSE(askPictureJpeg({"/no/such/file.jpg", std::nullopt}, 200));
}

}  // namespace
}  // namespace questions
