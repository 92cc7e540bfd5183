/*
 * Stands in for the app around the submitter in tests: messages go to a real store, files to
 * folders under a given root, and calls to the server, the engine and the screen end up in public
 * fields. A test sets the answer fields first, runs the submitter, then reads the recordings.
 * Uploads and question requests are answered inside the call itself, while the member add is
 * answered by a notice posted later on the main queue. Blocks waiting on the host's serial work
 * queue are done once settle() returns.
 */
#pragma once
// The submitter's host for tests: a real message store, a private temporary
// folder, and the server, the engine and the screen as recordings whose
// answers the test scripts.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/MySingleton.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "questions/submit/AskSubmitter.h"

namespace questions::testing {

class FakeAskSubmitHost : public AskSubmitHost {
  public:
    using Json = foundation::Json;

    // The app is kept by reference and must outlive the host; the store is shared, so the test can
    // look at the same one the submitter writes to.
    FakeAskSubmitHost(MySingleton& app, std::shared_ptr<IMDBAction> store,
                      std::filesystem::path root)
        : app_(app), store_(std::move(store)), root_(std::move(root)) {}

    // --- What the test scripts ---
    // The id each upload answers, by the object's position in the list; a
    // missing id fails that upload (and, as the upload manager does, ends
    // the list there). Answers go in `answerOrder` when given.
    std::vector<std::optional<std::string>> fileIds;
    // Each position must exist in the uploaded list: {1, 0} answers the second object before the
    // first. An object whose position is left out gets no objectDone, though the list can still
    // end with ok.
    std::vector<std::size_t> answerOrder;
    Json reply = Json{{"status", "0"},
                      {"question_id", "Q7"},
                      {"td_groupid", "dorva_1_13800000003_0_7_1"},
                      {"td_qno", "TD20260105Q7"},
                      {"td_dispatcher", "13800000002"}};
    foundation::Status replyError = foundation::Status::ok();
    bool exportFails = false;
    // The member add's answer, posted for the room it named; none: the test answers.
    std::optional<std::string> invitationAnswer = "0";

    // --- What the test reads ---
    std::vector<Json> uploads;   // every list handed to upload()
    // askQuestion and commitShortProcess both append here in call order, so a test has to tell
    // them apart by content.
    std::vector<Json> requests;  // every new-question request
    std::vector<Json> feedbacks, invitations;
    std::vector<std::vector<std::string>> invited;
    std::vector<std::string> engine, alerts;
    std::map<std::string, std::string> keptPictures;  // address -> file
    foundation::NotificationCenter notices;

    // --- The room ---
    std::string userMobile() override { return "13800000003"; }
    std::string nameOf(const std::string& mobile) override {
        return mobile == "13800000003" ? "张三" : mobile;
    }
    std::string timeText(foundation::Date date) override { return app_.xmppCurrentTime(date); }
    std::string creationRecord() override { return "13800000003_C_20260105093000_1.0"; }
    // The counter rises before use, so the ids run notice-1, notice-2 and so on, and a test can
    // name them in advance.
    std::string newMessageId() override { return "notice-" + std::to_string(++messages_); }
    double noticeRowHeight(const std::string&, const std::string&) override { return 61.5; }
    std::shared_ptr<IMDBAction> messageStore() override { return store_; }
    void leaveRoom(const std::string& room) override { record("leave " + room); }
    void joinRoom(const std::string& room) override { record("join " + room); }
    // A serial queue of the host's own, where the app's host hands out the global one: settle()
    // relies on blocks running in order, so that its empty block comes after those already queued.
    foundation::QueuePtr workQueue() override { return work_; }

    // --- Files ---
    std::string temporaryFolder() override { return (root_ / "tmp").string(); }
    std::string voiceFolder() override { return (root_ / "voice").string(); }
    std::string pictureFileName() override {
        return "13800000003-pic-" + std::to_string(++pictures_) + "-big.jpg";
    }
    int pictureWidthPixels() override { return 640; }
    // Copies the source instead of converting it and returns the bare file name, not the path. The
    // number is used up even when the copy fails, but not when exportFails stops the call before
    // it.
    foundation::Result<std::string> exportVideo(const std::string& source,
                                                const std::string& folder) override {
        if (exportFails)
            return foundation::Status::error("the export failed");
        const std::string name = "Video-" + std::to_string(++videos_) + ".mp4";
        if (auto copied = foundation::files::copy(source, std::filesystem::path(folder) / name); !copied)
            return copied;
        return name;
    }
    void keepPicture(const std::string& address, const std::string& file) override {
        // Shares its lock with the engine record, so a picture may be kept from the work queue
        // while another thread records a call.
        std::lock_guard lock(mutex_);
        keptPictures[address] = file;
    }

    // --- The server ---
    void upload(const Json& objects, ObjectDone objectDone, ListDone listDone) override {
        uploads.push_back(objects);
        std::vector<std::size_t> order = answerOrder;
        if (order.empty())
            for (std::size_t i = 0; i < objects.size(); ++i)
                order.push_back(i);
        // With ids {"a", none} and three objects, the first gets objectDone, the second ends the
        // list with an error and the third is never reached. An empty fileIds therefore fails the
        // first object, while an empty list goes straight to ok. listDone runs exactly once on
        // either path.
        for (std::size_t i : order) {
            const std::optional<std::string> id = i < fileIds.size() ? fileIds[i] : std::nullopt;
            if (!id) {
                listDone(foundation::Status::error("the upload failed"));
                return;
            }
            objectDone(objects[i], *id);
        }
        listDone(foundation::Status::ok());
    }
    std::string fileDownloadBase() override { return "http://files.test/dfs/download/M00/"; }
    // Answers before returning: an ok replyError sends the scripted reply, a failed one sends an
    // empty Json, and the status itself goes along in both cases.
    void askQuestion(const Json& request, Reply answer) override {
        requests.push_back(request);
        answer(replyError ? reply : Json(), replyError);
    }
    void commitShortProcess(const Json& request, Reply answer) override {
        requests.push_back(request);
        answer(replyError ? reply : Json(), replyError);
    }
    void feedbackGroup(const Json& group) override { feedbacks.push_back(group); }
    void addMembers(const Json& input, const std::vector<std::string>& members) override {
        invitations.push_back(input);
        invited.push_back(members);
        if (!invitationAnswer)
            return;
        // Cuts the address at '@', since answerInvitation adds the conference host again; without
        // an '@', find gives npos and the whole text is kept.
        const std::string roomJid = foundation::jsonMemberTextOr(input, "roomJID");
        // Posting through the main queue lets addMembers return before the notice arrives. The
        // status is copied now, so changing invitationAnswer later doesn't alter this answer; the
        // host itself is captured by pointer and must live until the block has run.
        foundation::DispatchQueue::main()->async([this, status = *invitationAnswer, roomJid] {
            answerInvitation(status, roomJid.substr(0, roomJid.find('@')));
        });
    }
    std::string imServer() override { return "kovara.local"; }
    std::string conferenceHost() override { return "conference.kovara.local"; }
    foundation::NotificationCenter& center() override { return notices; }

    // --- The screen ---
    void alert(const std::string& message) override { alerts.push_back(message); }

    // The server's answer to the member add.
    void answerInvitation(const std::string& status, const std::string& room) {
        // The member list is fixed to the dispatcher named in the default reply, whatever members
        // were invited.
        notices.post("ContactsAddMemberCompleteNotice",
                     Json{{"status", status},
                          {"roomJID", room + "@conference.kovara.local"},
                          {"memberlist", Json::array({"13800000002"})}});
    }
    // Waits for what the work queue still holds (local copies, the room's rows).
    void settle() { work_->sync([] {}); }
    // Returns a copy made under the lock, so the test can compare it while other threads go on
    // recording.
    std::vector<std::string> engineCalls() {
        std::lock_guard lock(mutex_);
        return engine;
    }

  private:
    void record(const std::string& call) {
        std::lock_guard lock(mutex_);
        engine.push_back(call);
    }

    MySingleton& app_;
    std::shared_ptr<IMDBAction> store_;
    std::filesystem::path root_;
    foundation::QueuePtr work_ = foundation::DispatchQueue::serial("test.ask-work");
    // Guards engine and keptPictures.
    std::mutex mutex_;
    int messages_ = 0;
    int pictures_ = 0;
    int videos_ = 0;
};

}  // namespace questions::testing
