// The server client against the local stack's devserver: every family's
// request and reply, the token rule, downloads and uploads, the chat-file
// send and the directory sync into the real encrypted contacts store.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "app/MySingleton.h"
#include "net/AFNetworkManager.h"
#include "net/DirectorySync.h"
#include "net/HttpXmlParseClass.h"
#include "net/IMSendFileOperation.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"
#include "tests/integration/SmsLog.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::Json;
using foundation::Status;
using namespace std::chrono_literals;
namespace files = foundation::files;

// Both numbers must be accounts on the devserver that accept the password signIn sends. kAlice is
// also the user whose contacts database the fixture sets up and rows() reads.
constexpr const char* kAlice = "13800000001";
constexpr const char* kBob = "13800000002";

// The devserver's control API.
class Control {
  public:
    Control() : client_(controlClient()) {}

    // A missing reply fails the test but does not stop it, and the caller gets a null Json. A
    // reply that is not JSON gives a discarded value instead of an exception, because parsing runs
    // with exceptions off. Callers that index the result therefore depend on the devserver having
    // answered with an object.
    Json post(const std::string& pathAndQuery, const std::string& body = {}) {
        auto reply = client_.Post(pathAndQuery, body, "text/plain");
        EXPECT_TRUE(reply) << pathAndQuery;
        return reply ? Json::parse(reply->body, nullptr, false) : Json();
    }
    // The bodies of the requests served on `path`, oldest first.
    std::vector<Json> requests(const std::string& path) {
        // The path goes into the query as it is, so it must not hold characters that need escaping
        // there. With no reply, or a journal of another shape, the list is empty, so a caller must
        // know that a request was served before it uses back().
        auto reply = client_.Get("/_control/requests?path=" + path);
        std::vector<Json> bodies;
        if (!reply)
            return bodies;
        const Json journal = Json::parse(reply->body, nullptr, false);
        if (!journal.is_object() || !journal.contains("requests"))
            return bodies;
        // Each journal entry holds the request body as text, hence the second parse. A body that
        // is not JSON still adds a discarded value to the list, so size() counts requests such as
        // downloads and file uploads as well.
        for (const Json& entry : journal["requests"])
            bodies.push_back(Json::parse(entry.value("body", ""), nullptr, false));
        return bodies;
    }

    // The paths of the requests the devserver holds now (/_control/hold).
    std::vector<std::string> held() {
        // Without a usable reply the list is empty, which waitUntilHeld reads as "not yet" and so
        // asks again.
        std::vector<std::string> paths;
        auto reply = client_.Get("/_control/held");
        const Json answer = reply ? Json::parse(reply->body, nullptr, false) : Json();
        if (answer.is_object() && answer.contains("held") && answer["held"].is_array())
            for (const Json& path : answer["held"])
                if (path.is_string())
                    paths.push_back(path.get<std::string>());
        return paths;
    }
    // Until the devserver holds `count` requests: they reached it.
    bool waitUntilHeld(std::size_t count) {
        // A hold must be set before the request starts and released after this wait. In between,
        // the held request has reached the server and its answer cannot have come, so a test can
        // look at the client in mid-flight. More requests than asked for also end the wait.
        return waitUntil([&] { return held().size() >= count; });
    }

  private:
    httplib::Client client_;
};

// Gives each test a reset devserver, a contacts environment of its own for kAlice, and a
// JsonRpcMethods client and an AFNetworkManager that share one set of addresses, with Alice
// already signed in. Tests start work on the client or manager, wait for its callback or
// notification, then compare with the devserver's journal through Control.
class NetStackTest : public ::testing::Test {
  protected:
    // The reset has to come before signIn. Tests compare exact request counts, and the token
    // request made by signIn is one of the two that the renewal test expects.
    void SetUp() override {
        // A fatal failure here leaves SetUp early and googletest then skips the test body, but
        // TearDown still runs. The members may be null at that point, so TearDown must not use
        // them.
        ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
        foundation::RunLoop::main();
        control.post("/_control/reset");
        contacts = std::make_unique<contacts::testing::ContactsTestEnvironment>(kAlice);
        MySingleton& app = contacts->env().app();
        // This is a local copy, so the changed host takes effect only through setConfiguration,
        // which is called before the client and the manager are created.
        auto configuration = app.configuration();
        configuration.imServerHost = stack().xmppDomain;
        app.setConfiguration(configuration);

        JsonRpcMethods::Options options;
        // One base address serves the different services, and the manager below gets the same set.
        // That lets a path returned by one of the manager's uploads be turned into a download
        // address with client->addresses().
        options.addresses =
            net::ServiceAddresses::forSingleBase(stack().httpBase, stack().mucDomain);
        // The fixture's own center keeps the tests' observers apart from notifications posted
        // elsewhere. The client gets a plain pointer, so the center has to outlive it.
        options.notificationCenter = &center;
        // The store is looked up when the client asks for it, not fixed at the moment the options
        // are filled in.
        options.contactsStore = [] { return DBAction::instance(); };
        client = JsonRpcMethods::create(app, options);

        net::AFNetworkManager::Options managerOptions;
        managerOptions.addresses = options.addresses;
        manager = net::AFNetworkManager::create(app, managerOptions);

        // Last in SetUp on purpose: a failed assertion inside signIn returns from signIn alone,
        // and no later step here would notice it.
        signIn();
    }

    // Work the client started on the background queues ends before the app
    // it uses goes: two seconds after an import the directory sync checks
    // the phone book there, which on a loaded machine falls inside the test.
    void TearDown() override { foundation::work_tracker::waitIdle(); }

    MySingleton& app() { return contacts->env().app(); }

    // Signs `user` in with the client, as the sign-in screen does: the
    // servers act for that account on the client's connection from then on.
    void signIn(const char* user = kAlice) {
        // Signing in takes two steps, each waited for: the sign-in itself, answered by a
        // notification, and then the fetch of a token. The observer is in place before the request
        // goes out, so a quick answer cannot be missed.
        std::optional<Json> notice;
        auto token = center.addObserver(
            this, kJsonSignInNotice, [&](const foundation::Notification& n) { notice = n.object; });
        client->JsonSignInV2({{"141_username", user}, {"141_password", "123456"}});
        ASSERT_TRUE(waitUntil([&] { return notice.has_value(); }));
        center.removeObserver(token);
        ASSERT_EQ((*notice)["json_notice_status"], "0");
        bool got = false;
        // Asking for the token here means a test starts with one already fetched. The renewal test
        // relies on this being a single request to the token service.
        client->TDJsonGetTokenByUserId(
            user, [&](const std::optional<std::string>& t, const Status&) { got = t.has_value(); });
        ASSERT_TRUE(waitUntil([&] { return got; }));
    }

    // Waits for the named notification and answers its object.
    std::optional<Json> waitFor(const char* name, const std::function<void()>& start,
                                std::chrono::milliseconds limit = 20s) {
        // An empty result means the notification did not come within the limit, which is why the
        // answer of waitUntil is not used. The observer is added before start() runs, so a
        // notification posted during start() is caught too. It is removed before returning because
        // its callback writes to this local. If several come during the wait, the last one is
        // kept.
        std::optional<Json> object;
        auto token = center.addObserver(
            this, name, [&](const foundation::Notification& n) { object = n.object; });
        start();
        waitUntil([&] { return object.has_value(); }, limit);
        center.removeObserver(token);
        return object;
    }

    // Members are destroyed in reverse order, and this order depends on that: the client and the
    // manager go first, then the contacts environment that holds the app they use, then the center
    // the client points to. Keep new members that use the app below contacts.
    Control control;
    foundation::NotificationCenter center;
    std::unique_ptr<contacts::testing::ContactsTestEnvironment> contacts;
    std::shared_ptr<JsonRpcMethods> client;
    std::shared_ptr<net::AFNetworkManager> manager;
};

// ===== Every family: request shape and reply handling =====

using Reply = JsonRpcMethods::Callback;

// One row of the table below: how to make the call, where the request must arrive, and what it and
// the reply must hold. Members of the request that are not listed in sent or absent are not
// checked, so a row names just those that matter to its family.
struct FamilyCase {
    const char* name;
    std::function<void(JsonRpcMethods&, Reply)> call;
    const char* path;
    Json sent;                        // members the request carries
    std::vector<const char*> absent;  // members it must not carry
    // Some services answer with "status" and others with "STATUS", so each row names its own key.
    const char* statusKey;
    const char* status;
};

// The rows run one after another on a single session and the journal is not cleared between them.
// Two rows use /plugins/contacts/apis, so a row has to look at the newest request on its path, not
// at the first.
TEST_F(NetStackTest, EveryFamilySendsItsRequestAndReadsItsReply) {
    const FamilyCase cases[] = {
        {"verification code",
         [](JsonRpcMethods& c, Reply r) { c.JsonSendVerifycodeByMobile("13912345678", r); },
         "/httpserver/auth/apis/m1_send_verify_code/v1.0",
         {{"type", "m1_send_verify_code"}, {"action", "request"}, {"mobile", "13912345678"}},
         {},
         "status",
         "0"},
        {"password change with a wrong password",
         [](JsonRpcMethods& c, Reply r) {
             // The refusal arrives as status 3 inside the reply while the Status passed along is
             // ok: a server's "no" is not a transport error. The password stays as it was, so the
             // rows after this one are not disturbed.
             c.JsonUpdateUserPassword({"wrong", "next"}, r);
         },
         "/plugins/contacts/apis",
         // The journal keeps that a new password went, never which.
         {{"type", "m1_contact_updatePwd"},
          {"version", "2.0"},
          {"username", kAlice},
          {"new_password", ""}},
         {},
         "status",
         "3"},
        {"another user's nickname",
         [](JsonRpcMethods& c, Reply r) { c.JsonQueryOtherNickNameByMobile(kBob, r); },
         "/httpserver/common/apis/m1_contact_nickname_query/v1.0",
         {{"username", kBob}},
         {},
         "status",
         "0"},
        {"another user's labels",
         [](JsonRpcMethods& c, Reply r) { c.JsonQueryOtherLabelByMobile(kBob, r); },
         "/httpserver/common/apis/m1_contact_label_query/v1.0",
         {{"flag", "1"}, {"username", kBob}},
         {},
         "status",
         "0"},
        {"terminal customisation",
         [](JsonRpcMethods& c, Reply r) { c.JsonQueryCustomInfoAndCallBack(r); },
         "/httpserver/contact/apis/get_terminal_cstm/v1.0",
         {{"deviceType", "iphone"}, {"username", kAlice}, {"currVersion", "0"}},
         {},
         "status",
         "0"},
        {"operation report",
         [](JsonRpcMethods& c, Reply r) {
             // The caller's key names differ from those on the wire: key_op_type becomes op_type
             // and key_relation_id becomes relation_id, with the values unchanged.
             c.JsonReportOperation({{"key_op_type", "1"}, {"key_relation_id", "chat#13800000002"}},
                                   r);
         },
         "/httpserver/contact/apis/report_op_action/v1.0",
         {{"op_type", "1"}, {"relation_id", "chat#13800000002"}},
         {},
         "status",
         "0"},
        {"read states",
         [](JsonRpcMethods& c, Reply r) { c.JsonQueryMessageStatusAndCallBack(r); },
         "/httpserver/contact/apis/get_msg_status/v1.0",
         {{"username", kAlice}, {"lastQueryTime", ""}},
         {},
         "status",
         "0"},
        {"chat history",
         [](JsonRpcMethods& c, Reply r) { c.JsonSynChatMessageByJID(kBob, r); },
         "/apis/download_p2p_msg/v1.0",
         {{"relator", kBob}, {"start_time", ""}, {"end_time", ""}, {"filter_msgId", ""}},
         {},
         "status",
         "0"},
        {"server list",
         [](JsonRpcMethods& c, Reply r) { c.reqContactServerCallBack(r); },
         "/plugins/contacts/apis",
         {{"type", "m1_contact_server_query"}, {"username", kAlice}},
         {},
         "status",
         "0"},
        {"one-time password",
         [](JsonRpcMethods& c, Reply r) { c.TDGetActivePasscode(kAlice, r); },
         "/httpserver/auth/apis/m1_send_dynamic_pwd/v1.0",
         {{"mobile", kAlice}},
         {"token"},
         "status",
         "0"},
        {"a new question",
         [](JsonRpcMethods& c, Reply r) {
             // The images are given as question_image but must travel as camera, and the old name
             // must not go along. The empty title, the phone number and the user id in the
             // expected request are not given here, so the client has to add them.
             c.TDJsonAskQuestion({{"question_content", "网络不通"},
                                  {"question_image", Json::array()},
                                  {"is_urgent", "N"}},
                                 r);
         },
         "/throwbill/CXF/rest/questionservice/newquestion",
         {{"camera", Json::array()},
          {"question_title", ""},
          {"phone_no", kAlice},
          {"user_id", kAlice}},
         {"question_image"},
         "status",
         "0"},
        {"my open questions",
         [](JsonRpcMethods& c, Reply r) { c.TDJsonQueryMyQueListByPageNo("1", "0", r); },
         "/throwbill/CXF/rest/questionservice/qryquestionlistwithtag",
         {{"page_no", "1"}, {"sp_tag", "0"}, {"page_size", "15"}, {"type", "1"}},
         {},
         "status",
         "0"},
        {"an unknown question's trail",
         [](JsonRpcMethods& c, Reply r) { c.TDJsonQuestionFlowList("Q999", r); },
         "/throwbill/CXF/rest/questionservice/queryFlowLocus",
         {{"question_id", "Q999"}},
         {},
         "status",
         "1"},
        {"process catalogue",
         [](JsonRpcMethods& c, Reply r) { c.TDJsonShortProDictionary(r); },
         "/throwbill/CXF/rest/spservice/findAllCatAndSp",
         {{"phone", kAlice}},
         {},
         "status",
         "0"},
        {"online experts",
         [](JsonRpcMethods& c, Reply r) { c.TDJsonQueryOnlineExpertListAndCallBack(r); },
         "/throwbill/CXF/rest/staffservice/qryonlinestaff",
         {{"phone_no", kAlice}},
         {},
         "status",
         "0"},
        {"a person card",
         [](JsonRpcMethods& c, Reply r) { c.TDJsonPersonDetailByPhoneNo(kBob, r); },
         "/throwbill/CXF/rest/staffservice/qrystaffroles",
         {{"user_id", kBob}, {"myphone", kAlice}, {"phone_no", kAlice}},
         {},
         "status",
         "0"},
        {"notices",
         [](JsonRpcMethods& c, Reply r) {
             c.TDJsonNoticeLists({{"phone_no", kAlice}, {"read_status", "1"}}, r);
         },
         "/throwbill/CXF/rest/questionservice/shownoticeandrole",
         {{"read_status", "1"}},
         {},
         "status",
         "0"},
        {"bulletins",
         [](JsonRpcMethods& c, Reply r) { c.TDBulletinList("1", "10", r); },
         "/throwbill/CXF/rest/afficheService/qryAllAffiche",
         {{"start", "1"}, {"rows", "10"}},
         {},
         "status",
         "0"},
        {"daily login log",
         [](JsonRpcMethods& c, Reply r) {
             // The two missing optionals must leave staff_prop and staff_role out of the request
             // altogether, not send them empty.
             c.TDSaveLoginIofo("1.0", std::nullopt, std::nullopt, "3", "x86_64", "ios 17", r);
         },
         "/throwbill/CXF/rest/staffservice/loginlog",
         {{"terminal_type", "3"}},
         {"staff_prop", "staff_role"},
         "status",
         "0"},
        {"community sign-in state",
         [](JsonRpcMethods& c, Reply r) {
             // The parameters start empty, so the phone_no expected in the request has to be added
             // by the client.
             Json params = Json::object();
             c.TDStatesForSignIn(params, r);
         },
         "/voktForum/CXF/rest/knowledgeCommunity/qryMyMessOfKnowledge",
         {{"phone_no", kAlice}},
         {},
         "status",
         "0"},
        {"project list",
         [](JsonRpcMethods& c, Reply r) {
             Json params = Json::object();
             c.TDGetItemList(params, r);
         },
         "/throwbill/CXF/rest/businessService/getProjectList",
         {{"phone_no", kAlice}},
         {},
         "STATUS",
         "0"},
        {"second business service's opportunity",
         [](JsonRpcMethods& c, Reply r) {
             Json params = {{"business_name", "专线"}, {"customer_name", "客户"}, {"business_desc", "专线接入"}};
             c.TDaddNBBusiness(params, r);
         },
         "/throwbill/CXF/rest/NbBusinessService/newBusiness",
         {{"business_name", "专线"}},
         {},
         "STATUS",
         "0"},
        {"observer total",
         [](JsonRpcMethods& c, Reply r) {
             // Here missing optionals are sent with default values, phone as an empty string and
             // offsetday as "0", unlike the login log above, where such members are left out.
             c.TDHttpGetObserverTotal(std::nullopt, std::nullopt, r);
         },
         "/throwbill/CXF/rest/addrbookservice/watcherfq",
         {{"phone", ""}, {"offsetday", "0"}},
         {},
         "status",
         "0"},
        {"reward balance",
         [](JsonRpcMethods& c, Reply r) { c.TDJsonSearchAwardMoney("ignored", r); },
         "/throwbill/CXF/rest/staffservice/qryRewardTotal",
         {{"phone_no", kAlice}},
         {},
         "STATUS",
         "0"},
        {"permission",
         [](JsonRpcMethods& c, Reply r) {
             c.getCanChooseQuestionType(Json{{"function_name", "circle"}}, r);
         },
         "/throwbill/CXF/rest/questionservice/queryCityAuthority",
         {{"function_name", "circle"}},
         {},
         "status",
         "0"},
    };
    // Each row waits for its answer before the next one starts, so the last request on its path
    // belongs to that row. A failed ASSERT ends the whole test, not just the row, and SCOPED_TRACE
    // puts the row's name into the message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty until the callback runs, which tells "no answer yet" apart from an answer
        // whose reply is empty.
        std::optional<std::pair<Json, Status>> answer;
        c.call(*client,
               [&](const Json& reply, const Status& error) { answer.emplace(reply, error); });
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        ASSERT_TRUE(answer->second.isOk()) << answer->second.message();
        EXPECT_EQ(answer->first.value(c.statusKey, "<none>"), c.status) << answer->first.dump();
        auto sent = control.requests(c.path);
        ASSERT_FALSE(sent.empty());
        // A member missing from the request compares as null, so the failure names the key instead
        // of ending the loop. For the new question, for example, camera must equal an empty array,
        // and a null would not pass.
        for (const auto& [key, value] : c.sent.items())
            EXPECT_EQ(sent.back().value(key, Json()), value) << key;
        for (const char* key : c.absent)
            EXPECT_FALSE(sent.back().contains(key)) << key;
    }
}

// The steps build on one another: the number registered here is asked for its label afterwards,
// and the room created is the one Bob is added to.
TEST_F(NetStackTest, NoticesCarryTheServersStatusAndTheirMembers) {
    // A refused sign-in posts the same notification as a good one. Only its status tells them
    // apart: 3 here against the 0 that signIn expects.
    auto wrong = waitFor(kJsonSignInNotice, [&] {
        client->JsonSignInV2({{"141_username", kAlice}, {"141_password", "nope"}});
    });
    ASSERT_TRUE(wrong);
    EXPECT_EQ((*wrong)["json_notice_status"], "3");

    // A registration takes the code the server texted to the number.
    auto codeSent = waitFor(kJsonSendVerifyCodeNotice, [&] {
        client->JsonSendVerifyCode({{"142_mobile", "13912345678"}});
    });
    ASSERT_TRUE(codeSent);
    EXPECT_EQ((*codeSent)["json_notice_status"], "0");
    // Read after the notification with status 0, when the server has accepted the request to send
    // the text. The pattern's group picks out the four digits that the registration has to give
    // back.
    const std::string code = smsText("13912345678", "验证码是([0-9]{4})");
    ASSERT_FALSE(code.empty());
    auto registered = waitFor(kJsonRegisterKerulNotice, [&] {
        client->JsonRegisterKerul({{"143_mobile", "13912345678"}, {"143_verify_code", code}});
    });
    ASSERT_TRUE(registered);
    EXPECT_EQ((*registered)["json_notice_status"], "0");
    // The new account's password comes with the notification, and its length of six is checked
    // rather than its value, which the test cannot know.
    EXPECT_EQ((*registered)["json_notice_password"].get<std::string>().size(), 6u);

    auto labels = waitFor(kJsonQueryBatchLabelNotice, [&] {
        client->JsonQueryBatchLabel({kBob, "13912345678"});
    });
    ASSERT_TRUE(labels);
    // The number registered above is an account now, with no label.
    EXPECT_EQ(*labels, (Json::array({{{"mobile", kBob}, {"label", "专家"}},
                                     {{"mobile", "13912345678"}, {"label", ""}}})));

    auto created = waitFor(kCreateGroupCompleteNotice, [&] {
        client->JsonCreateGroup({{"16_subject", "网络专家"},
                                 {"16_size", "200"},
                                 {"16_category", "客户服务"},
                                 {"roomPreStr", "dv"}});
    });
    ASSERT_TRUE(created);
    ASSERT_EQ((*created)["json_notice_status"], "0");
    // The notification carries the bare room id, while adding a member needs the full room
    // address, so the group chat domain is appended.
    const std::string room =
        (*created)["json_notice_groupId"].get<std::string>() + "@" + stack().mucDomain;
    // A group of the category 客户服务 has to be sent with the customer service target from the
    // client's addresses. The creation was answered with status 0, so the journal has a request
    // for back() to return.
    EXPECT_EQ(control.requests("/plugins/controlchatroom/chatroomservlet").back()["sys_target"],
              client->addresses().customerServiceTarget);

    auto added = waitFor(kContactsAddMemberCompleteNotice, [&] {
        client->JsonChatRoomMemberAdd({{"roomJID", room},
                                       {"userJID", std::string(kAlice) + "@" + stack().xmppDomain},
                                       {"addMode", "contacts_add"}},
                                      {kBob});
    });
    ASSERT_TRUE(added);
    EXPECT_EQ((*added)["status"], "0");
    EXPECT_EQ((*added)["memberlist"], Json::array({kBob}));
}

TEST_F(NetStackTest, AnotherUsersPhotoIsStoredUnderItsSafeName) {
    // A 1x1 PNG, uploaded as Bob's photo (Bob signed in), then fetched as
    // another user's picture (Alice signed in again).
    const std::string png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5Erk"
        "Jggg==";
    // The upload acts for the account signed in on the connection, so Bob has to be signed in for
    // the photo to become his. The stored user name is changed in step with the account, here and
    // again when Alice returns.
    signIn(kBob);
    app().userDefaults().set(kUserNameKey, kBob);
    auto uploaded = waitFor(kJsonSetPersonalPictureNotice, [&] {
        client->JsonSetPersonalPicture({{"147_photo_type", "png"}, {"147_photo_content", png}});
    });
    ASSERT_TRUE(uploaded);
    ASSERT_EQ((*uploaded)["json_notice_status"], "0");
    signIn(kAlice);
    app().userDefaults().set(kUserNameKey, kAlice);

    // The notification must come after the picture is on disk, since the checks below look for the
    // file without waiting any further.
    auto announced = waitFor(kJsonDownloadOthersPictureNotice, [&] {
        client->JsonDownloadOthersPicture({{"1415_username", kBob}});
    });
    ASSERT_TRUE(announced);
    EXPECT_EQ((*announced)["Json_notice_phoneNum"], kBob);
    auto name = app().getSaveImageFile(kBob);
    ASSERT_TRUE(name);
    // The file name joins the number, the timestamp the server gave when the photo was uploaded,
    // and the picture's type. For a timestamp T it is image13800000002_T_.png.
    EXPECT_EQ(*name, "image13800000002_" + (*uploaded)["json_notice_timestamp"].get<std::string>() +
                         "_.png");
    EXPECT_TRUE(files::exists(std::filesystem::path(app().getUserAvatarImagePath()) / *name));
}

// ===== The token rule =====

TEST_F(NetStackTest, ThreeRefusedCallersShareOneRenewalAndAreAnsweredInOrder) {
    // The client still holds the token that the server now refuses. Each question below is
    // therefore sent once, refused, and kept by the client until a renewed token arrives.
    control.post("/_control/expire-token?phone=" + std::string(kAlice));
    // The renewal is held until all three callers wait for it.
    control.post("/_control/hold?path=/throwbill/CXF/rest/tokenservice");
    std::vector<std::string> answered;
    // The next caller starts only when the previous one is known to wait, seen by the callback
    // count going up by one. Without this the three refusals could arrive in another order and the
    // expected sequence would be a matter of luck.
    for (const char* id : {"Q-first", "Q-second", "Q-third"}) {
        const auto waiting = client->callBackArrayCount();
        // Only an answer other than the refusal 0013 is noted. The question ids are unknown to the
        // server, but its status 1 for them still proves that the repeated request got through.
        // The id is captured by value because the loop variable changes.
        client->TDJsonQuestionFlowList(id, [&answered, id](const Json& reply, const Status& e) {
            if (e.isOk() && reply.value("status", "") != "0013")
                answered.push_back(id);
        });
        ASSERT_TRUE(waitUntil([&] { return client->callBackArrayCount() == waiting + 1; }));
    }
    ASSERT_TRUE(control.waitUntilHeld(1));
    EXPECT_TRUE(answered.empty());
    // Repeats go out one at a time, in the order the callers waited.
    client->sharedQueue().setMaxConcurrentTransfers(1);
    // Exactly one held request is let go, which shows that the three waiting callers did not each
    // ask for a token.
    EXPECT_EQ(control.post("/_control/hold/release")["released"], 1);
    ASSERT_TRUE(waitUntil([&] { return answered.size() == 3; }));
    EXPECT_EQ(answered, (std::vector<std::string>{"Q-first", "Q-second", "Q-third"}));
    EXPECT_EQ(control.requests("/throwbill/CXF/rest/tokenservice/qrytoken").size(),
              2u);  // sign-in's and one renewal
    // Six requests are expected: entries 0 to 2 are the refused ones and 3 to 5 the repeats. Entry
    // 3 must thus be Q-first again and entry 5 Q-third. The size is asserted first because the
    // indexes below rely on it.
    auto trail = control.requests("/throwbill/CXF/rest/questionservice/queryFlowLocus");
    ASSERT_EQ(trail.size(), 6u);
    EXPECT_EQ(trail[3]["question_id"], "Q-first");
    EXPECT_EQ(trail[5]["question_id"], "Q-third");
    // The repeats carried the renewed token (none was refused again); the
    // journal keeps that one went, never which.
    EXPECT_TRUE(trail[5].contains("token"));
}

TEST_F(NetStackTest, AFailedRenewalAnswersEachCallerOnceWithItsRefusal) {
    // The expired token makes each call come back refused, and the next line makes the renewal
    // fail as well, so no caller can be helped by a repeat.
    control.post("/_control/expire-token?phone=" + std::string(kAlice));
    control.post("/_control/fail?path=/throwbill/CXF/rest/tokenservice&status=500&times=0");
    std::vector<std::string> statuses;
    for (int i = 0; i < 3; ++i) {
        // Callers must get the server's own refusal, status 0013 in an ok answer, and not the
        // error 500 of the renewal behind it. If an error did come, its message would land in the
        // list and show up in the comparison.
        client->TDBulletinList("1", "10", [&](const Json& reply, const Status& e) {
            statuses.push_back(e.isOk() ? reply.value("status", "") : e.message());
        });
    }
    ASSERT_TRUE(waitUntil([&] { return statuses.size() == 3; }));
    // A later caller refused the same way: a second answer to any of the
    // three would have come before its own.
    bool later = false;
    client->TDBulletinList("1", "10", [&](const Json&, const Status&) { later = true; });
    ASSERT_TRUE(waitUntil([&] { return later; }));
    EXPECT_EQ(statuses, (std::vector<std::string>{"0013", "0013", "0013"}));
}

// ===== Downloads, uploads and the chat-file send =====

class TransferTest : public NetStackTest {
  protected:
    // Uploads `bytes` and answers the address to download them from.
    std::string stored(const std::string& name, const std::string& bytes) {
        // The manager finds an upload by folder and file name, so the bytes are written to the
        // picture folder first.
        const auto folder = std::filesystem::path(app().getImageInfoPath());
        files::writeAtomically(folder / name, bytes);
        std::optional<std::string> path;
        net::AFNetworkManager::UploadCallbacks callbacks;
        callbacks.objSuccess = [&](const Json&, const std::optional<std::string>& p) {
            // An empty string marks an upload that ended without a path, while an unset optional
            // means it is still running. The wait below ends in either case.
            path = p.value_or("");
        };
        callbacks.objFailure = [&](const Json&, const std::string&, const Status&) { path = ""; };
        manager->setUploadObj(
            {{net::kUploadFileDocumentKey, folder.string()}, {net::kUploadFileNameKey, name}},
            callbacks);
        EXPECT_TRUE(waitUntil([&] { return path.has_value(); }));
        EXPECT_TRUE(path && path->starts_with("group1/M00/"));
        // The server's group prefix is replaced by the download address: group1/M00/ab/x.jpg
        // becomes the address followed by ab/x.jpg.
        return client->addresses().fileDownload() + path->substr(std::string("group1/M00/").size());
    }

    // The letters run from 'a' to 'w' and start over after 23 bytes, so a piece put in the wrong
    // place shows up when files are compared. Byte 100000, for instance, is 't', because 100000 %
    // 23 is 19. A transfer that began again and was appended there would have 'a'.
    std::string content(std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>('a' + i % 23);
        return bytes;
    }
};

// The same address is downloaded twice: the first transfer breaks off after 100000 of 300000
// bytes, and the second has to continue from what was kept.
TEST_F(TransferTest, ADownloadCutHalfWayResumesFromItsPartialFile) {
    const std::string bytes = content(300000);
    const std::string url = stored("big.jpg", bytes);
    const std::string folder = (contacts->documents() / "downloads").string();
    control.post("/_control/cut?path=/dfs/download&after=100000");

    std::optional<Status> first;
    net::AFNetworkManager::DownloadCallbacks callbacks;
    callbacks.success = [&](const http::Response&) { first = Status::ok(); };
    callbacks.failure = [&](const Status& e) { first = e; };
    manager->setDownloadWithURL(url, folder, "big.jpg", callbacks);
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(first->isOk());
    // The partial file is looked up by address, which is how the second download finds it. It must
    // survive the failure with exactly the bytes received before the cut.
    EXPECT_EQ(files::sizeOf(manager->partialFileForUrl(url)).valueOr(0), 100000u);

    std::optional<Status> second;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    // The success callback is replaced, since the old one reports to first. Checking resumed
    // matters because a transfer started from the beginning would also leave the right file.
    callbacks.success = [&](const http::Response& r) {
        EXPECT_TRUE(r.resumed);
        second = Status::ok();
    };
    callbacks.failure = [&](const Status& e) { second = e; };
    callbacks.progress = [&](std::int64_t done, std::int64_t total) {
        progress.emplace_back(done, total);
    };
    manager->setDownloadWithURL(url, folder, "big.jpg", callbacks);
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
    ASSERT_TRUE(second->isOk()) << second->message();
    EXPECT_EQ(files::readFile(std::filesystem::path(folder) / "big.jpg").valueOr(""), bytes);
    ASSERT_FALSE(progress.empty());
    // The total given to the progress callback is the size of the whole file, 300000, and not the
    // 200000 bytes that were left to fetch.
    EXPECT_EQ(progress.back().second, 300000);
}

// A second request for an address already being fetched joins the running transfer. Its callbacks
// take the place of the first caller's, while the first destination is still filled.
TEST_F(TransferTest, AJoinedDownloadIsOneTransferWithBothDestinations) {
    const std::string bytes = content(5000);
    const std::string url = stored("shared.jpg", bytes);
    const auto folder = contacts->documents() / "joined";
    control.post("/_control/hold?path=/dfs/download");
    bool firstHeard = false;
    bool secondDone = false;
    net::AFNetworkManager::DownloadCallbacks first;
    first.success = [&](const http::Response&) { firstHeard = true; };
    net::AFNetworkManager::DownloadCallbacks second;
    second.success = [&](const http::Response&) { secondDone = true; };
    manager->setDownloadWithURL(url, folder.string(), "one.jpg", first);
    // The first transfer must be under way before the second call, or there would be nothing to
    // join. The hold keeps it from finishing in between.
    ASSERT_TRUE(control.waitUntilHeld(1));
    manager->setDownloadWithURL(url, folder.string(), "two.jpg", second);
    control.post("/_control/hold/release");
    ASSERT_TRUE(waitUntil([&] { return secondDone; }));
    // The first caller's success is not called once another has joined, so code that waits for its
    // own callback cannot count on it here. The file it asked for is written all the same.
    EXPECT_FALSE(firstHeard);
    EXPECT_EQ(files::readFile(folder / "one.jpg").valueOr(""), bytes);
    EXPECT_EQ(files::readFile(folder / "two.jpg").valueOr(""), bytes);
    EXPECT_EQ(control.requests("/dfs/download").size(), 1u);
}

// missing.jpg is not created, so the failure falls between two files that could be sent. That
// three.jpg exists matters: its absence from the events then shows that the list stopped, not that
// this file failed too.
TEST_F(TransferTest, AnUploadListStopsAtAFailureInTheMiddle) {
    const auto folder = std::filesystem::path(app().getImageInfoPath());
    files::writeAtomically(folder / "one.jpg", content(2000));
    files::writeAtomically(folder / "three.jpg", content(3000));
    Json list = Json::array();
    for (const char* name : {"one.jpg", "missing.jpg", "three.jpg"})
        list.push_back(
            {{net::kUploadFileDocumentKey, folder.string()}, {net::kUploadFileNameKey, name}});

    std::vector<std::string> events;
    bool ended = false;
    net::AFNetworkManager::UploadCallbacks callbacks;
    callbacks.objSuccess = [&](const Json& o, const std::optional<std::string>&) {
        events.push_back("ok " + o[net::kUploadFileNameKey].get<std::string>());
    };
    callbacks.objFailure = [&](const Json& o, const std::string&, const Status&) {
        events.push_back("failed " + o[net::kUploadFileNameKey].get<std::string>());
    };
    // Either end of the list sets ended, so a wrong ending appears in the comparison of events
    // instead of as a timeout.
    callbacks.queueSuccess = [&] { events.push_back("list done"), ended = true; };
    callbacks.queueFailure = [&](const Status&) { events.push_back("list failed"), ended = true; };
    manager->setUploadObjs(list, callbacks);
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    // A later upload on the same manager: anything more of the list would
    // have come before its answer.
    EXPECT_EQ(control.requests("/dfs/upload").size(), 1u);
    // This upload has callbacks of its own and adds nothing to events.
    stored("later.jpg", content(100));
    EXPECT_EQ(events,
              (std::vector<std::string>{"ok one.jpg", "failed missing.jpg", "list failed"}));
}

TEST_F(TransferTest, TheChatFileSendAnswersOnceForEveryServerReply) {
    // One way an upload can go, with the answer expected for it. The row without a usable path has
    // the server reply 200 with a body that names no stored file, so success over HTTP alone must
    // not count as stored.
    struct Case {
        const char* name;
        std::string setup;  // a control call made first, if any
        std::string body;
        bool haveFile;
        int outcome;
        bool stored;
    } cases[] = {
        {"stored", "", "", true, 1, true},
        {"server error", "/_control/fail?path=/dfs/upload&status=500", "", true, 0, false},
        {"not found", "/_control/fail?path=/dfs/upload&status=404", "", true, 0, false},
        {"no usable path", "/_control/fail?path=/dfs/upload&status=200&content_type=text/xml",
         "<root><result>abc</result></root>", true, 0, false},
        {"missing file", "", "", false, 0, false},
    };
    foundation::OperationQueue engine("engine", 4);
    const auto pictures = std::filesystem::path(app().getImageInfoPath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's index, found from its address in the array, gives each case its own file:
        // send-0.jpg to send-4.jpg. The missing-file case would otherwise find a picture left by
        // an earlier one.
        const std::string name = std::string("send-") + std::to_string(&c - cases) + ".jpg";
        if (c.haveFile)
            files::writeAtomically(pictures / name, content(1000));
        if (!c.setup.empty())
            control.post(c.setup, c.body);
        // The callback holds a reference to this list, which lives for one row. The row therefore
        // waits for its answer before it ends.
        std::vector<Json> answers;
        engine.addOperation(manager->sendFileOperation(
            "msg-1", name, 9, [&](const Json& answer) { answers.push_back(answer); }));
        ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }));
        // A later send that stores its file: a second answer to this one
        // would have come before it.
        files::writeAtomically(pictures / ("later-" + name), content(100));
        bool later = false;
        engine.addOperation(manager->sendFileOperation(
            "msg-2", "later-" + name, 9, [&](const Json&) { later = true; }));
        ASSERT_TRUE(waitUntil([&] { return later; }));
        ASSERT_EQ(answers.size(), 1u);
        // The answer is an array: the message id and the number as they were passed in, the
        // outcome, then the path. The last entry must be a string even after a failure, because
        // reading it as one throws otherwise.
        EXPECT_EQ(answers[0][0], "msg-1");
        EXPECT_EQ(answers[0][1], 9);
        EXPECT_EQ(answers[0][2], c.outcome);
        EXPECT_EQ(answers[0][3].get<std::string>().starts_with("group1/M00/"), c.stored);
    }
}

// ===== The directory sync =====

class DirectorySyncTest : public NetStackTest {
  protected:
    void SetUp() override {
        // A failed assertion in the base SetUp returns from that function only. Without the check
        // below, the store and the app would be used although they may not have been set up.
        NetStackTest::SetUp();
        if (HasFatalFailure())
            return;
        // Signed in before: a sync runs in the background, not through the download screen.
        store()->initialUserDBArray();
        app().setUserSigninStatus("is_Already_Signin");
    }

    std::shared_ptr<DBAction> store() { return DBAction::instance(); }

    // Starts a sync and answers the name of the notification that ended it.
    std::string sync(bool full) {
        // Observers are added for the different ways a sync can end before it starts, so an
        // unexpected ending is returned by name and not just missed. "<nothing>" means that none
        // of them came in time.
        std::optional<std::string> ended;
        std::vector<foundation::NotificationCenter::Token> tokens;
        for (const char* name :
             {net::kJsonContactInfoBackSynSuccess, net::kJsonContactInfoBackSynSuccessBackGround,
              net::kJsonContactInfoBackSynError, net::kJsonContactInfoBackSynErrorBackGround,
              net::kJsonContactInfoBackSynReadFileError,
              net::kJsonContactInfoBackSynReadFileErrorBackGround, net::kJsonContactInfoError,
              net::kJsonContactInfoOver, net::kJsonContactInfoNoEnterUserNotice}) {
            tokens.push_back(center.addObserver(
                this, name, [&ended, name](const foundation::Notification&) { ended = name; }));
        }
        // The two flags are opposites here: a full sync is expected to end with the plain
        // notification names, an incremental one with those ending in BackGround. 0 means the sync
        // was started. 2 would mean that one was already running.
        EXPECT_EQ(client->JsonContactInfoIsAllUpdate(full, !full), 0);
        // The notification alone is not enough: while syncing() still holds, a following call
        // would be turned away with 2. Tests that sync twice in a row depend on both conditions.
        waitUntil([&] { return ended.has_value() && !client->syncing(); }, 30s);
        for (auto token : tokens)
            center.removeObserver(token);
        return ended.value_or("<nothing>");
    }

    std::string nameOf(const std::string& empid) {
        return store()
            ->nameFromContactInfoTableEnterCode(std::string("1000000000000001"), empid)
            .value_or("<none>");
    }

    std::string rows(const std::string& sql) {
        // Opens the database file directly instead of asking the store, so the counts show what
        // has reached the file. Results come back as text, which is why the tests compare with
        // "12" and not 12.
        contacts::testing::RawDb raw(contacts->dbFile(kAlice), true);
        return raw.one(sql);
    }
};

TEST_F(DirectorySyncTest, FullThenIncrementalSyncIntoTheEncryptedStore) {
    EXPECT_EQ(sync(true), net::kJsonContactInfoBackSynSuccess);
    EXPECT_EQ(nameOf("E001"), "张伟");
    EXPECT_EQ(rows("SELECT count(*) FROM Contact_Info_Table"), "12");
    const std::string afterFull = app().getLastTime();
    // The fixed length of 14 characters matters to the last check of this test, which compares two
    // such times as strings. Texts of different lengths would not sort by time.
    EXPECT_EQ(afterFull.size(), 14u);
    EXPECT_FALSE(files::exists(contacts->documents() / ("temp_" + std::string(kAlice) + ".db")));

    // One record per line: E001 is renamed, E006 added and E005 deleted. The table goes from 12 to
    // 13 and back to 12 rows, so the count alone would not show that anything happened. The names
    // are checked for that reason.
    control.post(
        "/_control/directory/change",
        R"({"type":"2","op":"m","enter_code":"1000000000000001","empid":"E001","name":"张伟伟","sex":"1","mobile":"13800000001","empseq":"1","is_expert":"N"})"
        "\n"
        R"({"type":"2","op":"a","enter_code":"1000000000000001","empid":"E006","name":"赵敏","sex":"0","mobile":"13900000006","empseq":"6","is_expert":"N"})"
        "\n"
        R"({"type":"2","op":"d","enter_code":"1000000000000001","empid":"E005"})");
    EXPECT_EQ(sync(false), net::kJsonContactInfoBackSynSuccessBackGround);
    EXPECT_EQ(nameOf("E001"), "张伟伟");
    EXPECT_EQ(nameOf("E006"), "赵敏");
    EXPECT_EQ(nameOf("E005"), "<none>");
    EXPECT_EQ(rows("SELECT count(*) FROM Contact_Info_Table"), "12");
    EXPECT_GT(app().getLastTime(), afterFull);
}

// The first change set is good and the second holds a valid rename followed by a record of a type
// that is refused. Neither the addition from the first set nor the rename may remain, so a sync is
// one unit across its change sets.
TEST_F(DirectorySyncTest, ASyncThatFailsHalfWayLeavesTheStoreAsItWas) {
    ASSERT_EQ(sync(true), net::kJsonContactInfoBackSynSuccess);
    const std::string before = app().getLastTime();
    control.post(
        "/_control/directory/change",
        R"({"type":"2","op":"a","enter_code":"1000000000000001","empid":"E007","name":"周杰","sex":"1","mobile":"13900000007","empseq":"7","is_expert":"N"})");
    // The second change set holds a record the store refuses.
    control.post(
        "/_control/directory/change",
        R"({"type":"2","op":"m","enter_code":"1000000000000001","empid":"E001","name":"改名","sex":"1","mobile":"13800000001","empseq":"1","is_expert":"N"})"
        "\n"
        R"({"type":"7","op":"a","enter_code":"1000000000000001"})");
    EXPECT_EQ(sync(false), net::kJsonContactInfoBackSynErrorBackGround);
    EXPECT_EQ(nameOf("E007"), "<none>");
    EXPECT_EQ(nameOf("E001"), "张伟");
    // The time of the last sync must stay too. If it moved on, the next sync would start after
    // changes that were not applied.
    EXPECT_EQ(app().getLastTime(), before);

    // A download that breaks off leaves it as it was too.
    control.post("/_control/fail?path=/addressbook/files/&status=500&times=0");
    EXPECT_EQ(sync(false), net::kJsonContactInfoBackSynErrorBackGround);
    EXPECT_EQ(nameOf("E007"), "<none>");
    EXPECT_EQ(app().getLastTime(), before);
}

TEST_F(DirectorySyncTest, ARetriedSyncAppliesEachChangeOnce) {
    ASSERT_EQ(sync(true), net::kJsonContactInfoBackSynSuccess);
    control.post(
        "/_control/directory/change",
        R"({"type":"2","op":"a","enter_code":"1000000000000001","empid":"E008","name":"吴昊","sex":"1","mobile":"13900000008","empseq":"8","is_expert":"N"})");
    // The reply is kept because its nowtime is part of the change file's name, which lets the test
    // make just the second file fail.
    Json second = control.post(
        "/_control/directory/change",
        R"({"type":"2","op":"m","enter_code":"1000000000000001","empid":"E002","name":"王芳芳","sex":"0","mobile":"13800000002","empseq":"1","is_expert":"Y"})");
    // The second file fails once: nothing of the sync stays, the next one applies both.
    control.post("/_control/fail?path=/addressbook/files/change_" +
                 second["nowtime"].get<std::string>() + "&status=500&times=1");
    EXPECT_EQ(sync(false), net::kJsonContactInfoBackSynErrorBackGround);
    EXPECT_EQ(nameOf("E008"), "<none>");
    // The failed attempt kept nothing, so this one has to fetch both changes again. E008 must then
    // be there once, not twice.
    EXPECT_EQ(sync(false), net::kJsonContactInfoBackSynSuccessBackGround);
    EXPECT_EQ(rows("SELECT count(*) FROM Contact_Info_Table WHERE empid='E008'"), "1");
    EXPECT_EQ(nameOf("E002"), "王芳芳");
}

TEST_F(DirectorySyncTest, NoDirectoryAnyMoreWipesTheEnterprises) {
    ASSERT_EQ(sync(true), net::kJsonContactInfoBackSynSuccess);
    control.post("/_control/directory/clear");
    // Called directly and not through sync(), since this test is about what remains in the tables
    // and not about which notification ends the sync.
    EXPECT_EQ(client->JsonContactInfoIsAllUpdate(false, true), 0);
    ASSERT_TRUE(waitUntil([&] { return !client->syncing(); }, 30s));
    EXPECT_EQ(rows("SELECT count(*) FROM Enter_Info_Table"), "0");
    EXPECT_EQ(rows("SELECT count(*) FROM Contact_Info_Table"), "0");
    // Virtual groups and their links stay.
    EXPECT_EQ(rows("SELECT count(*) FROM Virtual_Professional_Table"), "2");
}

TEST_F(DirectorySyncTest, OneSyncAtATime) {
    // Holding the address book's requests keeps the first sync from finishing before the second
    // call is made.
    control.post("/_control/hold?path=/addressbook");
    EXPECT_EQ(client->JsonContactInfoIsAllUpdate(true, false), 0);
    // Turned away at once with 2: a sync counts as running from the moment the first call returns,
    // without waiting for a request to reach the server.
    EXPECT_EQ(client->JsonContactInfoIsAllUpdate(true, false), 2);
    // Still one while the first one's download is under way.
    ASSERT_TRUE(control.waitUntilHeld(1));
    EXPECT_EQ(client->JsonContactInfoIsAllUpdate(true, false), 2);
    control.post("/_control/hold/release");
    // Lets the first sync run to its end, so it is not still at work when the fixture is taken
    // down.
    ASSERT_TRUE(waitUntil([&] { return !client->syncing(); }, 30s));
}

}  // namespace
}  // namespace integration
