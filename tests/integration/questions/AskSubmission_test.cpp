// A question asked on the local stack: 13800000003 (a plain user) asks with
// two pictures, a video, a voice clip and two scanned codes; every file goes
// up through the file proxy, newquestion carries each address, the devserver
// makes the question's room with the dispatcher named, and the phone gives
// the room its owner, subject and first notice and invites the dispatcher.
// A failed third upload leaves the form and its files as they were.

#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/system/testing/ThemeRig.h"
#include "messaging/testing/EngineRig.h"
#include "net/AFNetworkManager.h"
#include "net/JsonRpcMethods.h"
#include "net/JsonRpcMethodsTDJsonRPC.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/SampleMedia.h"
#include "platform/video/testing/TestClips.h"
#include "questions/submit/AskSubmitter.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/ServerClientOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"

namespace integration {
namespace {

using foundation::Json;
namespace fs = std::filesystem;

constexpr const char* kAsker = "13800000003";
constexpr const char* kNewQuestionMethod = "questionservice/newquestion";

httplib::Client control() {
    return controlClient();
}

// The devserver's journal of the requests whose path holds `part`, oldest first.
Json requestsTo(const std::string& part) {
    auto reply = control().Get("/_control/requests");
    Json found = Json::array();
    if (!reply || reply->status != 200)
        return found;
    const Json parsed = Json::parse(reply->body, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("requests") || !parsed["requests"].is_array())
        return found;
    for (const Json& r : parsed["requests"])
        if (r.value("path", "").find(part) != std::string::npos)
            found.push_back(r);
    return found;
}

// The submitter's host on the real server client, upload manager, engine
// and store of the asker.
class StackAskHost : public questions::AskSubmitHost {
  public:
    StackAskHost(MySingleton& app, JsonRpcMethods& server,
                 std::shared_ptr<net::AFNetworkManager> uploads, messaging::testing::EngineRig& rig,
                 messaging::rooms::RoomOperations& rooms, foundation::NotificationCenter& center,
                 fs::path root)
        : app_(app), server_(server), uploads_(std::move(uploads)), rig_(rig), rooms_(rooms),
          center_(center), root_(std::move(root)) {}

    std::string userMobile() override { return kAsker; }
    std::string nameOf(const std::string&) override { return "张三"; }
    std::string timeText(foundation::Date date) override { return app_.xmppCurrentTime(date); }
    std::string creationRecord() override { return std::string(kAsker) + "_C_20260105093000_1.0"; }
    std::string newMessageId() override { return app_.createUUIDForMessage(); }
    double noticeRowHeight(const std::string&, const std::string&) override { return 60; }
    // The rig owns the store and outlives the host.
    std::shared_ptr<IMDBAction> messageStore() override {
        return std::shared_ptr<IMDBAction>(std::shared_ptr<IMDBAction>(), &rig_.store());
    }
    void leaveRoom(const std::string& room) override { rooms_.leaveRoom(room); }
    void joinRoom(const std::string& room) override { rooms_.joinRoom(room); }
    foundation::QueuePtr workQueue() override { return foundation::DispatchQueue::global(); }

    std::string temporaryFolder() override { return (root_ / "tmp").string(); }
    std::string voiceFolder() override { return (root_ / "voice").string(); }
    std::string pictureFileName() override {
        return app_.getImageFileName(kAsker, app_.getFileNameTimeString(foundation::Date::now()), "big");
    }
    int pictureWidthPixels() override { return 750; }
    foundation::Result<std::string> exportVideo(const std::string& source,
                                                const std::string& folder) override {
        return app_.exportVideoBySourceURL(source, folder);
    }
    void keepPicture(const std::string& address, const std::string&) override {
        kept.push_back(address);
    }

    void upload(const Json& objects, ObjectDone objectDone, ListDone listDone) override {
        net::AFNetworkManager::UploadCallbacks callbacks;
        callbacks.objSuccess = [objectDone](const Json& object, const std::optional<std::string>& id) {
            objectDone(object, id);
        };
        callbacks.queueSuccess = [listDone] { listDone(foundation::Status::ok()); };
        callbacks.queueFailure = [listDone](const foundation::Status& e) { listDone(e); };
        uploads_->setUploadObjs(objects, std::move(callbacks));
    }
    std::string fileDownloadBase() override { return server_.addresses().fileDownload(); }
    void askQuestion(const Json& request, Reply reply) override {
        server_.TDJsonAskQuestion(request, std::move(reply));
    }
    void feedbackGroup(const Json& group) override { server_.TDFeedbackGroupInfo(group); }
    void addMembers(const Json& input, const std::vector<std::string>& members) override {
        server_.JsonChatRoomMemberAdd(input, members);
    }
    std::string imServer() override { return stack().xmppDomain; }
    std::string conferenceHost() override { return stack().mucDomain; }
    foundation::NotificationCenter& center() override { return center_; }

    void alert(const std::string& message) override { alerts.push_back(message); }

    std::vector<std::string> alerts, kept;

  private:
    MySingleton& app_;
    JsonRpcMethods& server_;
    std::shared_ptr<net::AFNetworkManager> uploads_;
    messaging::testing::EngineRig& rig_;
    messaging::rooms::RoomOperations& rooms_;
    foundation::NotificationCenter& center_;
    fs::path root_;
};

// A short mono WAV of silence, as a recording the test made.
std::string wavClip() {
    const std::uint32_t samples = 8000;
    std::string wav = "RIFF";
    auto u32 = [&wav](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    auto u16 = [&wav](std::uint16_t v) {
        wav += static_cast<char>(v & 0xff);
        wav += static_cast<char>(v >> 8);
    };
    u32(36 + samples * 2);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    wav += "data";
    u32(samples * 2);
    wav.append(samples * 2, '\0');
    return wav;
}

class AskOnStack : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!stack().hasDevserver())
            GTEST_SKIP() << "the stack runs without its devserver";
        MySingleton& app = contacts.env().app();
        auto configuration = app.configuration();
        configuration.imServerHost = stack().xmppDomain;
        app.setConfiguration(configuration);
        server = JsonRpcMethods::create(app, serverOptionsOnStack(center));
        const auto signedInToServers = signInWithClient(*server, kAsker);
        ASSERT_TRUE(waitUntil([&] { return *signedInToServers; }));
        const auto signedIn = requestToken(*server, kAsker);
        ASSERT_TRUE(waitUntil([&] { return *signedIn; }));
        net::AFNetworkManager::Options options;
        options.addresses = net::ServiceAddresses::forSingleBase(stack().httpBase, stack().mucDomain);
        uploads = net::AFNetworkManager::create(app, options);

        rig = std::make_unique<messaging::testing::EngineRig>(kAsker, extensions);
        signInOnStack(rig->services(), kAsker);
        rig->services().password = "123456";  // a seed account
        rig->engine().xmppInit();
        ASSERT_TRUE(waitUntil([&] { return rig->engine().isXmppStatus() == kXmppStatusConnected; }));

        root = temp.path() / "ask";
        host = std::make_shared<StackAskHost>(app, *server, uploads, *rig,
                                              extensions->roomOperations(), center, root);
        submitter = questions::AskSubmitter::create(host);

        fs::create_directories(root / "tmp");
        fs::create_directories(temp.path() / "album");
        form.description = "会议室投影仪无信号";
        const std::string photo = (temp.path() / "album" / "IMG_0101.JPG").string();
        ASSERT_TRUE(foundation::files::writeAtomically(
            photo, media::jpegRepresentation(media::samplePicture(1600, 1200, 4), 0.9).valueOr({})));
        form.pictures = {{photo, std::nullopt}, {"", media::samplePicture(480, 640, 5)}};
        const std::string clip = (temp.path() / "album" / "IMG_0102.MOV").string();
        ASSERT_TRUE(video::testing::writeClip(clip, {320, 240, 1.0, 15, 0, true}));
        form.videos = {clip};
        const std::string voice = (root / "tmp" / "13800000003-rec-recorder.wav").string();
        ASSERT_TRUE(foundation::files::writeAtomically(voice, wavClip()));
        form.voiceClips = {voice};
        form.scanTexts = {"http://kovara.example/asset/4711"};
        form.scanPictures = {{"", media::samplePicture(300, 300, 6)}};
    }
    void TearDown() override {
        if (rig)
            rig->engine().disconnectXMPP();
    }

    questions::AskOutcome submit() {
        std::optional<questions::AskOutcome> outcome;
        submitter->submitQuestion(form, [&](const questions::AskOutcome& o) { outcome = o; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
        return outcome.value_or(questions::AskOutcome{});
    }
    void expectFormFilesThere() const {
        for (const auto& picture : form.pictures)
            if (!picture.path.empty())
                EXPECT_TRUE(fs::exists(picture.path)) << picture.path;
        for (const auto& path : form.videos)
            EXPECT_TRUE(fs::exists(path)) << path;
        for (const auto& path : form.voiceClips)
            EXPECT_TRUE(fs::exists(path)) << path;
    }

    contacts::testing::ContactsTestEnvironment contacts{kAsker};
    foundation::NotificationCenter center;
    foundation::testing::TemporaryDirectory temp;
    std::shared_ptr<JsonRpcMethods> server;
    std::shared_ptr<net::AFNetworkManager> uploads;
    std::shared_ptr<messaging::system::testing::FakeSystemServices> services =
        std::make_shared<messaging::system::testing::FakeSystemServices>();
    std::shared_ptr<messaging::AppEngineExtensions> extensions =
        messaging::system::testing::makeExtensions(services);
    std::unique_ptr<messaging::testing::EngineRig> rig;
    fs::path root;
    std::shared_ptr<StackAskHost> host;
    std::shared_ptr<questions::AskSubmitter> submitter;
    questions::AskForm form;
};

TEST_F(AskOnStack, AQuestionWithEveryAttachmentReachesTheServerAndGetsItsRoom) {
    const std::size_t before = requestsTo(kNewQuestionMethod).size();
    const questions::AskOutcome outcome = submit();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_TRUE(host->alerts.empty());
    EXPECT_TRUE(outcome.roomId.starts_with(std::string("dorva_1_") + kAsker + "_0_"))
        << outcome.roomId;
    EXPECT_FALSE(outcome.dispatcher.empty());

    // The request the devserver received, with every address.
    const Json asked = requestsTo(kNewQuestionMethod);
    ASSERT_EQ(asked.size(), before + 1);
    const Json newQuestion = Json::parse(asked.back().value("body", ""), nullptr, false);
    ASSERT_TRUE(newQuestion.is_object());
    const Json& camera = newQuestion["camera"];
    ASSERT_EQ(camera.size(), 3u) << newQuestion.dump();
    EXPECT_EQ(camera[0]["type"], "image");
    EXPECT_EQ(camera[1]["type"], "image");
    EXPECT_EQ(camera[2]["type"], "video");
    ASSERT_EQ(newQuestion["voices"].size(), 1u);
    EXPECT_EQ(newQuestion["voices"][0]["voice_index"], "voice0");
    ASSERT_EQ(newQuestion["scan_code"].size(), 2u);
    EXPECT_EQ(newQuestion["scan_code"][0],
              (Json{{"type", "text"}, {"value", "http://kovara.example/asset/4711"}}));
    EXPECT_EQ(newQuestion["scan_code"][1]["type"], "image");
    EXPECT_EQ(newQuestion["question_content"], "会议室投影仪无信号 ");

    // Every address serves the file that went up.
    std::vector<std::string> addresses;
    for (const Json& e : camera)
        addresses.push_back(e["value"]);
    addresses.push_back(newQuestion["voices"][0]["attachmentUrl"]);
    addresses.push_back(newQuestion["scan_code"][1]["value"]);
    for (const std::string& address : addresses) {
        ASSERT_TRUE(address.starts_with(stack().httpBase)) << address;
        auto file = control().Get("/" + address.substr(stack().httpBase.size()));
        ASSERT_TRUE(file) << address;
        EXPECT_EQ(file->status, 200) << address;
        EXPECT_FALSE(file->body.empty()) << address;
    }
    EXPECT_EQ(control().Get("/" + addresses[3].substr(stack().httpBase.size()))->body, wavClip());

    // The room on the phone: owner, subject, the first notice, the dispatcher.
    IMDBAction& store = rig->store();
    const std::string room = outcome.roomId;
    EXPECT_EQ(store.getRoleForMember(room, kAsker), "owner");
    EXPECT_EQ(store.getroomsubject(room), "张三[" + outcome.serialNo + "]");
    const auto notices = store.getTopMessageInfo(20, 0, room, "room", outcome.questionId, true);
    EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [](const MessageInfo& m) {
        return m.mMessage == "您的问题已提交成功，等待分派处理人" && m.mQueSubtype == "51" &&
               m.mFrom == "3" && m.mQueState == "20150601";
    })) << notices.size() << " rows";
    const auto members = store.getRoomMember(room);
    EXPECT_NE(std::find(members.begin(), members.end(), outcome.dispatcher), members.end());

    // Prosody holds the room with the asker in it.
    EXPECT_TRUE(waitUntil([&] {
        auto occupants = AdminApi(stack()).occupants(stack().roomJidOf(room));
        return occupants && std::find(occupants->begin(), occupants->end(), stack().jidOf(kAsker)) !=
                                occupants->end();
    }));
    // The voice clip moved into the voice folder.
    EXPECT_TRUE(waitUntil([&] { return fs::exists(root / "voice" / "13800000003-rec-recorder.wav"); }));
}

TEST_F(AskOnStack, AFailedThirdUploadLeavesTheFormAndItsFiles) {
    auto hook = control().Post("/_control/fail?path=/dfs/upload&skip=2&times=1", "", "application/json");
    ASSERT_TRUE(hook && hook->status == 200);
    const std::size_t before = requestsTo(kNewQuestionMethod).size();
    const questions::AskOutcome outcome = submit();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "问题提交失败，请稍后再试，或联系系统管理人员。");
    EXPECT_EQ(requestsTo(kNewQuestionMethod).size(), before);
    expectFormFilesThere();
    // Only the recording is left in the temporary folder: the copies made
    // for the upload are gone.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root / "tmp"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"13800000003-rec-recorder.wav"});

    // The same form goes out whole once the server takes files again.
    const questions::AskOutcome again = submit();
    EXPECT_TRUE(again.ok) << again.message;
}

}  // namespace
}  // namespace integration
