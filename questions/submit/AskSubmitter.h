#pragma once
// The submitter behind the ask screen: the form's attachments become files
// on a work queue (pictures redrawn for upload, videos exported), go up one
// by one through the upload manager, their download addresses go into the
// new question, and an accepted question gets its room on the phone with
// the dispatcher the server named invited into it.
//
// What is mended against the phone's way:
// - Every attachment counts. A picture that cannot be drawn or written, a
//   video whose export fails, a voice clip whose file is gone, an upload
//   whose reply names no file (an id of 10 characters or fewer) or a failed
//   upload fails the whole submission with the failure text; nothing is
//   dropped while success is reported.
// - Each file carries its own upload: an address comes from that file's own
//   reply, so no file is ever paired with another one's address.
// - A transport error of the request shows the failure text too.
// - The reply's `td_groupid` must be a plain room node with the question
//   room prefix and `td_dispatcher`, when present, a mobile number; anything
//   else is refused and the submission reported failed, before any room id,
//   address or store key is made of it. Members of the wrong JSON type count
//   as absent.
// - The dispatcher's member row is kept under the room id, where the room's
//   other rows are.
// On any failure the form and its files are left as they were (only the
// copies made for the upload are removed) and the user can submit again.
//
// A short process goes the same way up to its request (addSpInfo); the
// server makes its room, so nothing is made on the phone.
//
// The screen keeps its waiting view up from the hand-over to the outcome,
// shows the outcome's message on failure and closes the form on success.
// Everything but the file work runs on the main queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Result.h"
#include "questions/AskSubmission.h"
#include "questions/submit/AskAttachments.h"
#include "questions/submit/QuestionRoomCreation.h"

namespace questions {

inline constexpr const char* kQuestionSubmitFailed = "问题提交失败，请稍后再试，或联系系统管理人员。";
inline constexpr const char* kDispatcherInviteFailed =
    "您已创建了专家讨论组,但邀请好友失败了,您可以重新邀请Ta.";

class AskSubmitHost : public QuestionRoomHost {
  public:
    using Reply = std::function<void(const foundation::Json& reply, const foundation::Status& error)>;
    // (the upload object as handed in, the stored file's id when the reply named one)
    using ObjectDone =
        std::function<void(const foundation::Json& object, const std::optional<std::string>& fileId)>;
    // Once, after the last object's success or at the first failure.
    using ListDone = std::function<void(const foundation::Status& error)>;

    // --- Files (the folder and names are asked on the main queue) ---
    virtual std::string temporaryFolder() = 0;
    virtual std::string voiceFolder() = 0;
    // A new name for a picture going up.
    virtual std::string pictureFileName() = 0;
    // Twice the screen's width in points.
    virtual int pictureWidthPixels() = 0;
    // On the work queue, blocking: exports the video into `folder` and
    // answers the new file's name.
    virtual foundation::Result<std::string> exportVideo(const std::string& source,
                                                        const std::string& folder) = 0;
    // Puts an uploaded picture's file into the picture cache under its address.
    virtual void keepPicture(const std::string& address, const std::string& file) = 0;

    // --- The server; every answer on the main queue ---
    virtual void upload(const foundation::Json& objects, ObjectDone objectDone,
                        ListDone listDone) = 0;
    // "<server>dfs/download/M00/"
    virtual std::string fileDownloadBase() = 0;
    virtual void askQuestion(const foundation::Json& request, Reply reply) = 0;
    // spservice/addSpInfo; a host without the service refuses.
    virtual void commitShortProcess(const foundation::Json& request, Reply reply) {
        (void)request;
        reply(nullptr, foundation::Status::error("no short-process service"));
    }
    virtual void feedbackGroup(const foundation::Json& group) = 0;
    // Answered by ContactsAddMemberCompleteNotice on center().
    virtual void addMembers(const foundation::Json& input,
                            const std::vector<std::string>& members) = 0;
    virtual std::string imServer() = 0;
    virtual std::string conferenceHost() = 0;
    virtual foundation::NotificationCenter& center() = 0;

    // --- The screen: a plain alert with "确定" ---
    virtual void alert(const std::string& message) = 0;
};

class AskSubmitter : public AskSubmitting, public std::enable_shared_from_this<AskSubmitter> {
  public:
    using Prepared = std::function<void(foundation::Result<std::vector<AttachmentFile>>)>;

    static std::shared_ptr<AskSubmitter> create(std::shared_ptr<AskSubmitHost> host);
    ~AskSubmitter() override;

    // One submission at a time: a second one while one runs is refused at
    // once (not ok, no message).
    void submitQuestion(const AskForm& form,
                        std::function<void(const AskOutcome&)> done) override;
    // The same one-at-a-time rule and failures; the outcome names the
    // reply's `im_group_id` only when it is a plain process room node.
    void submitShortProcess(const AskForm& form, const ShortProFields& fields,
                            std::function<void(const AskOutcome&)> done) override;
    bool running() const { return static_cast<bool>(current_); }

    // The first half of every submission, for the question and (later) the
    // short process alike: the files prepared and uploaded, each with its
    // address, in upload order; on failure the copies made for the upload
    // are gone. `done` runs on the main queue.
    void prepareAndUpload(const AskForm& form, Prepared done);

  private:
    struct Submission;
    explicit AskSubmitter(std::shared_ptr<AskSubmitHost> host);

    // One submission at a time: the files up, then `uploaded`; `failure`
    // is the text of a failed preparation or upload.
    void start(const AskForm& form, std::function<void(const AskOutcome&)> done, const char* failure,
               std::function<void(AskSubmitter&, const std::shared_ptr<Submission>&)> uploaded);
    void upload(std::shared_ptr<std::vector<AttachmentFile>> files, Prepared done);
    void send(const std::shared_ptr<Submission>& submission);
    void sendShortProcess(const std::shared_ptr<Submission>& submission, const ShortProFields& fields);
    void accepted(const std::shared_ptr<Submission>& submission, const foundation::Json& reply);
    void roomReady(const std::shared_ptr<Submission>& submission, const std::string& mobile);
    void invitationAnswered(const std::shared_ptr<Submission>& submission,
                            const foundation::Json& notice);
    void keepLocalCopies(const std::vector<AttachmentFile>& files);
    void fail(const std::shared_ptr<Submission>& submission, const std::string& message);
    void succeed(const std::shared_ptr<Submission>& submission);

    std::shared_ptr<AskSubmitHost> host_;
    std::shared_ptr<Submission> current_;  // main queue only
};

}  // namespace questions
