/*
 * Takes one filled form at a time through a chain of callbacks: files are prepared on the work
 * queue, uploaded, and named in a request, and the reply decides how the submission ends. A
 * question whose reply names a usable room goes on to make that room and, when a dispatcher is
 * named, to invite them before it ends; a short process ends at its reply. The shared Submission
 * carries the state between steps, and current_ marks the one still running, so a late reply for
 * another submission is ignored. Both endings clear current_ before the form's callback runs.
 */
#include "questions/submit/AskSubmitter.h"

#include <algorithm>
#include <filesystem>

#include "app/RoomIdPrefixes.h"
#include "net/UploadObject.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SafeName.h"
#include "platform/ui/Alive.h"
#include "store/messages/IMDBAction.h"

namespace questions {

using foundation::Json;
using foundation::Result;
using foundation::Status;

namespace {

constexpr const char* kMembersAddedNotice = "ContactsAddMemberCompleteNotice";
// Ties an upload's answer to its own file.
constexpr const char* kFileIndexKey = "ASK_FILE_INDEX";

std::string L(const char* key) {
    return foundation::LocalizedStrings::shared().localizedString(key);
}

// A text member that is a JSON string; another type counts as absent.
std::optional<std::string> stringMember(const Json& reply, const char* key) {
    return foundation::jsonMemberString(reply, key);
}

}  // namespace

// State of one submission, shared by the callbacks of its steps. Its pointer is also its identity:
// a step compares it with current_ to see whether it is still wanted. room and dispatcher stay
// empty unless a reply fills them.
struct AskSubmitter::Submission {
    AskForm form;
    std::function<void(const AskOutcome&)> done;
    std::vector<AttachmentFile> files;
    QuestionRoom room;
    std::string dispatcher;
};

// The constructor is private, so make_shared cannot reach it. The object has to be owned by a
// shared_ptr for enable_shared_from_this to work.
std::shared_ptr<AskSubmitter> AskSubmitter::create(std::shared_ptr<AskSubmitHost> host) {
    return std::shared_ptr<AskSubmitter>(new AskSubmitter(std::move(host)));
}

AskSubmitter::AskSubmitter(std::shared_ptr<AskSubmitHost> host) : host_(std::move(host)) {}

// The observer in roomReady is registered under this raw pointer, so it must leave the center
// before the object is gone.
AskSubmitter::~AskSubmitter() { host_->center().removeObserver(this); }

void AskSubmitter::submitQuestion(const AskForm& form,
                                  std::function<void(const AskOutcome&)> done) {
    start(form, std::move(done), kQuestionSubmitFailed,
          [](AskSubmitter& self, const std::shared_ptr<Submission>& submission) { self.send(submission); });
}

// `failure` is kept as a bare pointer until the upload ends, so it must point to text that lives
// that long; both callers pass a constant. `uploaded` runs only after every file has its address.
void AskSubmitter::start(const AskForm& form, std::function<void(const AskOutcome&)> done,
                         const char* failure,
                         std::function<void(AskSubmitter&, const std::shared_ptr<Submission>&)> uploaded) {
    // The running submission is not disturbed; only the new caller hears the refusal, before this
    // call returns.
    if (current_) {
        if (done)
            done(AskOutcome{});
        return;
    }
    auto submission = std::make_shared<Submission>();
    submission->form = form;
    submission->done = std::move(done);
    current_ = submission;
    auto weak = ui::alive(this);
    prepareAndUpload(form, [weak, submission, failure, uploaded = std::move(uploaded)](
                               Result<std::vector<AttachmentFile>> files) {
        auto self = weak.lock();
        if (!self)
            return;
        // submission->files is still empty here, so fail() finds no copies to remove; the step
        // that failed has already removed its own.
        if (!files) {
            self->fail(submission, L(failure));
            return;
        }
        submission->files = std::move(files).value();
        uploaded(*self, submission);
    });
}

void AskSubmitter::submitShortProcess(const AskForm& form, const ShortProFields& fields,
                                      std::function<void(const AskOutcome&)> done) {
    // `fields` is copied into the callback because the request is built after the upload, when the
    // caller's reference may no longer be valid.
    start(form, std::move(done), kShortProSubmitFailed,
          [fields](AskSubmitter& self, const std::shared_ptr<Submission>& submission) {
              self.sendShortProcess(submission, fields);
          });
}

void AskSubmitter::sendShortProcess(const std::shared_ptr<Submission>& submission,
                                    const ShortProFields& fields) {
    auto weak = ui::alive(this);
    host_->commitShortProcess(
        newShortProRequest(submission->form, submission->files, fields),
        [weak, submission](const Json& reply, const Status& error) {
            auto self = weak.lock();
            if (!self || self->current_ != submission)
                return;
            const std::string failure = L(kShortProSubmitFailed);
            const auto status = foundation::jsonMemberString(reply, "status");
            // A Status is true when the call went well, so `!error` means the request failed. A
            // reply without a textual status is treated the same way.
            if (!error || !status) {
                self->fail(submission, failure);
                return;
            }
            // The status is compared as text. "0" goes on; "1" with the desc "busy" shows "busy";
            // "1" with an empty or absent desc shows the general failure text.
            if (*status != "0") {
                const std::string desc = foundation::jsonMemberString(reply, "desc").value_or("");
                self->fail(submission, desc.empty() ? failure : desc);
                return;
            }
            // The process stands on the server; a room id that is no plain
            // process room node is not kept (the list shows the process).
            const auto room = stringMember(reply, "im_group_id");
            if (room && room->starts_with(kShortProRoomIDPreStr) && foundation::safeFileName(*room))
                submission->room.roomId = *room;
            self->keepLocalCopies(submission->files);
            submission->room.serialNo = foundation::jsonMemberTextOr(reply, "serial_no");
            self->succeed(submission);
        });
}

void AskSubmitter::prepareAndUpload(const AskForm& form, Prepared done) {
    FilePreparation how;
    how.folder = host_->temporaryFolder();
    how.widthPixels = host_->pictureWidthPixels();
    // The names are taken here because the host is asked for them on the main queue. Two pictures
    // and one scan picture need three names: the first two for the pictures, the last for the
    // scan.
    for (std::size_t i = 0; i < form.pictures.size() + form.scanPictures.size(); ++i)
        how.pictureNames.push_back(host_->pictureFileName());
    // The host is captured rather than this object, so an export under way stays valid if the
    // submitter is destroyed meanwhile.
    how.exportVideo = [host = host_](const std::string& source, const std::string& folder) {
        return host->exportVideo(source, folder);
    };
    auto weak = ui::alive(this);
    host_->workQueue()->async([weak, form, how, done = std::move(done)] {
        auto prepared = prepareAskFiles(form, how);
        foundation::DispatchQueue::main()->async([weak, prepared = std::move(prepared), done] {
            auto self = weak.lock();
            if (!self) {
                // With the submitter gone no upload will follow, so the copies just made are
                // removed here.
                if (prepared)
                    removeMadeFiles(*prepared);
                return;
            }
            if (!prepared) {
                done(prepared.status());
                return;
            }
            // The list moves to shared ownership because the per-file and the final callback of
            // the upload both work on it after this function has returned.
            self->upload(std::make_shared<std::vector<AttachmentFile>>(*prepared), done);
        });
    });
}

void AskSubmitter::upload(std::shared_ptr<std::vector<AttachmentFile>> files, Prepared done) {
    // A form without attachments skips the upload and goes straight on with an empty list.
    if (files->empty()) {
        done(std::move(*files));
        return;
    }
    Json objects = Json::array();
    for (std::size_t i = 0; i < files->size(); ++i) {
        const AttachmentFile& file = (*files)[i];
        objects.push_back({{net::kUploadFileDocumentKey, file.folder},
                           {net::kUploadFileNameKey, file.name},
                           {net::kUploadFileTypeKey, uploadFileType(file.kind)},
                           {kFileIndexKey, std::to_string(i)}});
    }
    const std::string base = host_->fileDownloadBase();
    // Shared by all copies of the final callback, so that `done` runs once even if the end of the
    // list is reported again.
    auto answered = std::make_shared<bool>(false);
    host_->upload(
        objects,
        [files, base](const Json& object, const std::optional<std::string>& fileId) {
            // The index written into the object finds the file again, whatever order the answers
            // come in. With three files "2" selects the last one; "3" or a missing index is
            // ignored, and a file left without an address fails the completeness check below.
            const auto index = foundation::jsonMemberInteger(object, kFileIndexKey);
            if (!index || *index < 0 || static_cast<std::size_t>(*index) >= files->size())
                return;
            AttachmentFile& file = (*files)[static_cast<std::size_t>(*index)];
            // An id too short to name a file leaves the address empty: the
            // list then fails below instead of going out without it.
            if (auto address = downloadAddress(base, fileId.value_or(std::string())))
                file.address = *address;
        },
        [files, answered, done](const Status& error) {
            if (*answered)
                return;
            *answered = true;
            const bool complete =
                std::all_of(files->begin(), files->end(),
                            [](const AttachmentFile& file) { return !file.address.empty(); });
            if (!error || !complete) {
                removeMadeFiles(*files);
                // A list that ended well but lacks an address has no error of its own, so one is
                // made for it; otherwise the upload's error is passed on.
                done(error ? Status::error("an upload named no file") : error);
                return;
            }
            done(std::move(*files));
        });
}

void AskSubmitter::send(const std::shared_ptr<Submission>& submission) {
    auto weak = ui::alive(this);
    host_->askQuestion(newQuestionRequest(submission->form, submission->files),
                       [weak, submission](const Json& reply, const Status& error) {
                           auto self = weak.lock();
                           // The request may be answered after the submitter is gone or the
                           // submission has ended; neither may touch the current state.
                           if (!self || self->current_ != submission)
                               return;
                           const std::string failure = L(kQuestionSubmitFailed);
                           if (!error) {
                               self->fail(submission, failure);
                               return;
                           }
                           const auto status = foundation::jsonMemberString(reply, "status");
                           if (!status) {
                               self->fail(submission, failure);
                               return;
                           }
                           if (*status != "0") {
                               const std::string desc = foundation::jsonMemberString(reply, "desc").value_or("");
                               self->fail(submission, desc.empty() ? failure : desc);
                               return;
                           }
                           self->accepted(submission, reply);
                       });
}

void AskSubmitter::accepted(const std::shared_ptr<Submission>& submission, const Json& reply) {
    const auto room = stringMember(reply, "td_groupid");
    const auto questionId = foundation::jsonMemberText(reply, "question_id");
    const auto dispatcher = stringMember(reply, "td_dispatcher");
    // The server has taken the question: whatever else its reply holds, it
    // is submitted, and a retry would make a second one. Never a room id, an
    // address or a store key is made of what the server should not have
    // sent; such a part is left out instead.
    const bool dispatcherOk = dispatcher && isMobileNumber(*dispatcher);
    // Without both a usable room id and a question id no room is made. The outcome is still ok,
    // but its room, question and serial fields are empty and nobody is invited.
    if (!room || !isQuestionRoomNode(*room) || !questionId || questionId->empty()) {
        keepLocalCopies(submission->files);
        submission->room = {};
        succeed(submission);
        return;
    }
    submission->room = {*room, *questionId, foundation::jsonMemberTextOr(reply, "td_qno")};
    submission->dispatcher = dispatcherOk ? *dispatcher : std::string();
    host_->feedbackGroup({{"gp_id", *room}, {"que_id", *questionId}});
    keepLocalCopies(submission->files);
    auto weak = ui::alive(this);
    TDCreateGroupAction(host_, submission->room, [weak, submission](const std::string& mobile) {
        if (auto self = weak.lock())
            self->roomReady(submission, mobile);
    });
}

void AskSubmitter::roomReady(const std::shared_ptr<Submission>& submission,
                             const std::string& mobile) {
    if (current_ != submission)
        return;
    if (submission->dispatcher.empty()) {
        succeed(submission);
        return;
    }
    auto weak = ui::alive(this);
    // The observer is in place before addMembers is called, so an answer posted during that call
    // is not missed.
    host_->center().addObserver(this, kMembersAddedNotice,
                                [weak, submission](const foundation::Notification& n) {
                                    if (auto self = weak.lock())
                                        self->invitationAnswered(submission, n.object);
                                });
    host_->addMembers({{"addMode", "contacts_add"},
                       {"roomJID", submission->room.roomId + "@" + host_->conferenceHost()},
                       {"userJID", mobile + "@" + host_->imServer()}},
                      {submission->dispatcher});
}

void AskSubmitter::invitationAnswered(const std::shared_ptr<Submission>& submission,
                                      const Json& notice) {
    const std::string roomJid = foundation::jsonMemberTextOr(notice, "roomJID");
    // The notice goes to every observer, so the room is checked by the part of roomJID before "@".
    // A "r1@conf" is compared as "r1"; without an "@" the whole text is compared.
    if (current_ != submission || roomJid.substr(0, roomJid.find('@')) != submission->room.roomId)
        return;  // another room's member add
    // Removed only after the room has matched, so notices for other rooms leave this one
    // listening. It is done before the submission ends, so the next one starts without an old
    // observer.
    host_->center().removeObserver(this, kMembersAddedNotice);
    const std::string status = foundation::jsonMemberTextOr(notice, "status");
    if (status == "1") {
        host_->alert(L(kDispatcherInviteFailed));
    } else if (status == "0") {
        if (auto store = host_->messageStore()) {
            const auto members = store->getRoomMember(submission->room.roomId);
            // The member may already be in the room's list; checking first avoids a second row.
            if (std::find(members.begin(), members.end(), submission->dispatcher) == members.end())
                store->insertNewMember(submission->room.roomId, std::string("member"),
                                       submission->dispatcher, std::string("member"));
        }
    }
    // The question stands on the server with its room whatever the
    // invitation's answer; the form closes.
    succeed(submission);
}

// The folder and the map's path are worked out before the switch to the work queue, and the file
// list is copied, so the file work does not depend on this object. Pictures go to the cache under
// their download address; voice clips move to the voice folder and are listed by address.
void AskSubmitter::keepLocalCopies(const std::vector<AttachmentFile>& files) {
    const std::string voiceFolder = host_->voiceFolder();
    const auto voiceMap = foundation::safeJoin(voiceFolder, host_->userMobile() + "_Voice.plist");
    host_->workQueue()->async([host = host_, files, voiceFolder, voiceMap] {
        for (const AttachmentFile& file : files)
            if (file.kind == AttachmentKind::kPicture)
                host->keepPicture(file.address, file.path());
        // An unusable map path or voice folder skips the voice part only; the pictures have been
        // handed over by then.
        if (!voiceMap || !foundation::files::createDirectories(voiceFolder))
            return;
        Json map = Json::object();
        bool voices = false;
        // The stored map is read first so that earlier clips keep their entries. One that cannot
        // be read, or is not an object, is replaced by a new map.
        if (auto stored = foundation::PropertyList::readFile(*voiceMap); stored && stored->is_object())
            map = std::move(stored).value();
        for (const AttachmentFile& file : files) {
            if (file.kind != AttachmentKind::kVoice)
                continue;
            voices = true;
            const auto target = std::filesystem::path(voiceFolder) / file.name;
            // A clip already in the voice folder must be left alone: removing the target would
            // delete the clip itself. Otherwise an older file of that name is cleared before the
            // move.
            if (target != std::filesystem::path(file.path())) {
                std::error_code ec;
                std::filesystem::remove(target, ec);
                if (!foundation::files::move(file.path(), target))
                    continue;  // the clip stays where it was and plays from the server
            }
            map[file.address] = file.name;
        }
        if (voices)
            (void)foundation::PropertyList::writeFile(*voiceMap, map);
    });
}

void AskSubmitter::fail(const std::shared_ptr<Submission>& submission, const std::string& message) {
    if (current_ != submission)
        return;
    // Cleared before `done` runs, so the form may submit again from inside its callback.
    current_.reset();
    removeMadeFiles(submission->files);
    AskOutcome outcome;
    outcome.message = message;
    if (submission->done)
        submission->done(outcome);
}

// Unlike fail(), this does not compare the submission with current_; each path leading here has
// done so already, and a new caller must too.
void AskSubmitter::succeed(const std::shared_ptr<Submission>& submission) {
    current_.reset();
    AskOutcome outcome;
    outcome.ok = true;
    outcome.roomId = submission->room.roomId;
    outcome.questionId = submission->room.questionId;
    outcome.serialNo = submission->room.serialNo;
    outcome.dispatcher = submission->dispatcher;
    if (submission->done)
        submission->done(outcome);
}

}  // namespace questions
