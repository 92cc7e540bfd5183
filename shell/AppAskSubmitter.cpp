/*
 * Connects the question submitter to the running app by passing each host call on to the services
 * singleton, the server client, the upload manager, the message store or the engine. The host
 * keeps nothing but a reference to the app and looks up the other services at each call.
 * makeAskSubmitter gives one such host to a submitter, while the function from
 * makeQuestionRoomSetUp makes a new host for each room it sets up. The app must outlive both.
 */
#include "shell/AppAskSubmitter.h"

#include "app/MySingleton.h"
#include "net/AFNetworkManager.h"
#include "net/JsonRpcMethods.h"
#include "net/JsonRpcMethodsTDJsonRPC.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/ui/Screen.h"
#include "questions/submit/AskSubmitter.h"
#include "shell/EngineRooms.h"
#include "store/messages/IMDBAction.h"

namespace shell {
namespace {

using foundation::Json;

class AppAskSubmitHost : public questions::AskSubmitHost {
  public:
    explicit AppAskSubmitHost(MySingleton& app) : app_(app) {}

    // --- The room ---
    std::string userMobile() override { return app_.getUserMobile(); }
    std::string nameOf(const std::string& mobile) override { return app_.nameFromDBMobile(mobile); }
    std::string timeText(foundation::Date date) override { return app_.xmppCurrentTime(date); }
    // Joins the user's mobile, the mark C, the current time and the app version with underscores;
    // the test host's 13800000003_C_20260105093000_1.0 shows the shape.
    std::string creationRecord() override {
        return userMobile() + "_C_" + app_.getCurrentTime() + "_" + app_.getCurrAppVersion();
    }
    std::string newMessageId() override { return app_.createUUIDForMessage(); }
    double noticeRowHeight(const std::string& text, const std::string& messageId) override {
        return app_.getAndCacheIMCellHeightForMessage(text, messageId, std::string("1001"),
                                                      std::string());
    }
    std::shared_ptr<IMDBAction> messageStore() override { return IMDBAction::instance(); }
    void leaveRoom(const std::string& room) override { leaveEngineRoom(room); }
    void joinRoom(const std::string& room) override { joinEngineRoom(room); }
    // This queue is shared with the rest of the app, so callers can't count on blocks running one
    // after another as they do on the test host's serial queue.
    foundation::QueuePtr workQueue() override { return foundation::DispatchQueue::global(); }

    // --- Files ---
    std::string temporaryFolder() override { return app_.getTDTmpFileDocument(); }
    std::string voiceFolder() override { return app_.getTDQueAudioLocalFileDocument(); }
    std::string pictureFileName() override {
        return app_.getImageFileName(userMobile(), app_.getFileNameTimeString(foundation::Date::now()),
                                     "big");
    }
    // Two pixels for each point of screen width: 320 points give 640. The cast comes after the
    // doubling, so 187.5 points give 375 and not 374.
    int pictureWidthPixels() override {
        return static_cast<int>(ui::Screen::main().bounds().width() * 2);
    }
    foundation::Result<std::string> exportVideo(const std::string& source,
                                                const std::string& folder) override {
        return app_.exportVideoBySourceURL(source, folder);
    }
    // The bytes that went up, under the address the detail screens load.
    void keepPicture(const std::string& address, const std::string& file) override {
        // Keeping the picture is best effort: without a cache, a disk path for the address or a
        // readable file nothing is stored, and a failed write is ignored. The caller learns of
        // none of these, so it can't rely on the picture being there afterwards.
        auto cache = media::ImageDownloadCache::shared();
        const auto target = cache ? cache->diskPath(address) : std::filesystem::path();
        if (target.empty())
            return;
        if (auto bytes = foundation::files::readFile(file))
            (void)foundation::files::writeAtomically(target, *bytes);
    }

    // --- The server ---
    void upload(const Json& objects, ObjectDone objectDone, ListDone listDone) override {
        // The upload manager reports through three callbacks, the submitter through two. Each
        // finished object is passed on with its path, which may be absent, and the two ways a list
        // can end are folded into listDone: success brings no status of its own, so ok is supplied
        // here. Both end callbacks hold their own copy of listDone, which keeps it alive after
        // this method returns.
        net::AFNetworkManager::UploadCallbacks callbacks;
        callbacks.objSuccess = [objectDone](const Json& object,
                                            const std::optional<std::string>& path) {
            objectDone(object, path);
        };
        callbacks.queueSuccess = [listDone] { listDone(foundation::Status::ok()); };
        callbacks.queueFailure = [listDone](const foundation::Status& error) { listDone(error); };
        net::AFNetworkManager::sharedUploadManager().setUploadObjs(objects, std::move(callbacks));
    }
    std::string fileDownloadBase() override {
        return JsonRpcMethods::instance().addresses().fileDownload();
    }
    void askQuestion(const Json& request, Reply reply) override {
        JsonRpcMethods::instance().TDJsonAskQuestion(request, std::move(reply));
    }
    void commitShortProcess(const Json& request, Reply reply) override {
        JsonRpcMethods::instance().TDJsonCommitShortProByInfo(request, std::move(reply));
    }
    void feedbackGroup(const Json& group) override {
        JsonRpcMethods::instance().TDFeedbackGroupInfo(group);
    }
    void addMembers(const Json& input, const std::vector<std::string>& members) override {
        JsonRpcMethods::instance().JsonChatRoomMemberAdd(input, members);
    }
    std::string imServer() override { return app_.getIMServer(); }
    std::string conferenceHost() override {
        return JsonRpcMethods::instance().addresses().conferenceHost;
    }
    foundation::NotificationCenter& center() override {
        return foundation::NotificationCenter::defaultCenter();
    }

    // --- The screen ---
    void alert(const std::string& message) override {
        // Without a prompts object the message is dropped silently, so an alert can't serve as the
        // only trace of a failure. The title stays empty and the button text is looked up in the
        // localized strings.
        if (auto prompts = app_.userPrompts())
            prompts->showAlert(
                {"", message, foundation::LocalizedStrings::shared().localizedString("确定"), {}, 0},
                {});
    }

  private:
    MySingleton& app_;
};

}  // namespace

std::shared_ptr<questions::AskSubmitting> makeAskSubmitter(MySingleton& app) {
    // The host is handed over as a shared pointer and nothing here keeps it, so its lifetime is up
    // to the submitter.
    return questions::AskSubmitter::create(std::make_shared<AppAskSubmitHost>(app));
}

std::function<void(const questions::QuestionRoom&)> makeQuestionRoomSetUp(MySingleton& app) {
    // The closure holds the app by reference and may be called many times; as the host has no
    // state of its own, a new one for each room loses nothing.
    return [&app](const questions::QuestionRoom& room) {
        questions::TDCreateGroupAction(std::make_shared<AppAskSubmitHost>(app), room, nullptr);
    };
}

}  // namespace shell
