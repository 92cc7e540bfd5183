// The devserver in-process, on a free loopback port, against a fake of the
// Prosody module's admin API, with httplib::Client as the phone.

#include "tools/devserver/DevServer.h"
#include "tools/devserver/PushRelay.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unzip.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "tools/devserver/ControlAccess.h"
#include "tools/devserver/Crypto.h"
#include "tools/devserver/Routes.h"

namespace devserver {
namespace {

using foundation::Json;
using namespace std::chrono_literals;

// One secret serves both sides: config() hands it to the server as adminSecret, FakeProsody
// demands it on its admin routes, and withControlSecret adds it to the control calls. A test that
// changes one side alone gets 403 from the other.
constexpr const char* kSecret = "s3cret";
// These numbers must exist in the seed directory that config() names; the tests sign them in with
// the password 123456. Alice's JID is the number with "@kovara.local" after it, and FakeProsody's
// rooms and archives are written in that form.
constexpr const char* kAlice = "13800000001";
constexpr const char* kBob = "13800000002";
constexpr const char* kCarol = "13800000003";

// Stands in for the admin API of our Prosody module.
class FakeProsody {
  public:
    // The handlers are registered before the socket is bound, and the constructor returns once the
    // listener runs. A test can therefore use url() at once, and the destructor's stop() meets a
    // running server. The handlers run on the HTTP library's own threads, which is why each takes
    // mutex_ before it touches shared members.
    FakeProsody() {
        server_.Get("/kovara/rooms", [this](const httplib::Request& req, httplib::Response& res) {
            // The secret is checked before the lock, as the check reads just the request and a
            // constant. authorised() has already set the 403, so the handler only has to leave.
            if (!authorised(req, res))
                return;
            std::lock_guard lock(mutex_);
            res.set_content(rooms_.dump(), "application/json");
        });
        server_.Get("/kovara/archive", [this](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res))
                return;
            std::lock_guard lock(mutex_);
            const std::string user = req.get_param_value("user");
            archiveQueries_.push_back(user + "|" + req.get_param_value("since"));
            // As the module does: what the user (or room) wrote or was sent.
            Json list = Json::array();
            // A record matches when the queried JID equals its "from" or its "to" exactly. A
            // groupchat line to r1 is thus found under r1 and under its writer. "since" is noted
            // but filters nothing here, so records of any age come back.
            for (const Json& record : archive_) {
                if (record["from"] == user || record["to"] == user)
                    list.push_back(record);
            }
            res.set_content(list.dump(), "application/json");
        });
        server_.Post("/kovara/send", [this](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res))
                return;
            // The body is parsed before the lock is taken, so a body that is not JSON throws while
            // no other handler is kept waiting.
            Json message = Json::parse(req.body);
            std::lock_guard lock(mutex_);
            // While refuse_ is empty, as it is at the start, this matches just a message whose
            // "to" is the empty string. A refused message returns before it is noted, so sent()
            // holds accepted messages alone.
            if (message["to"] == refuse_) {
                res.status = 404;
                res.set_content(R"({"status":"1","desc":"no such user"})", "application/json");
                return;
            }
            sent_.push_back(message);
            res.set_content(R"({"status":"0"})", "application/json");
        });
        // Binding apart from listening gives the port before the thread starts, so port_ is set
        // once here and needs no lock later. The system picks a free port, which lets several test
        // programs run side by side.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits until the accept loop is up. Without it a test could end so early that stop()
        // comes before the loop has begun, and the join in the destructor would then wait for a
        // listener nobody stops.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    // stop() makes listen_after_bind return, which lets the join finish. The join has to come
    // before the members go, since the handlers use them through `this` and a std::thread
    // destroyed while joinable ends the program.
    ~FakeProsody() {
        server_.stop();
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Replaces the whole room list. The lock is needed as a request of the devserver may be
    // reading the list on another thread at that moment.
    void setRooms(Json rooms) {
        std::lock_guard lock(mutex_);
        rooms_ = std::move(rooms);
    }
    void setArchive(Json archive) {
        std::lock_guard lock(mutex_);
        archive_ = std::move(archive);
    }
    void refuseSendsTo(std::string jid) {
        std::lock_guard lock(mutex_);
        refuse_ = std::move(jid);
    }
    // Hands out a copy made under the lock, so a test can walk through it while the devserver goes
    // on sending. Messages that arrive later do not show in a copy already taken.
    std::vector<Json> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::vector<std::string> archiveQueries() {
        std::lock_guard lock(mutex_);
        return archiveQueries_;
    }

  private:
    // A missing header reads as the empty string and is refused like a wrong one. On false the
    // status is set and the body stays empty; the caller must return without adding content.
    bool authorised(const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("X-Kovara-Secret") == kSecret)
            return true;
        res.status = 403;
        return false;
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Guards the five members below. The server and the thread above it are not covered: the
    // test's thread alone starts and stops them, and the handlers are finished before any member
    // is destroyed.
    std::mutex mutex_;
    // Starts as an empty array, not as null, so a test that sets no rooms gets "[]" and the
    // devserver reads "no rooms" instead of a reply of the wrong type.
    Json rooms_ = Json::array();
    Json archive_ = Json::array();
    std::string refuse_;
    std::vector<Json> sent_;
    std::vector<std::string> archiveQueries_;
};

// What a test looks at in one answer. A default Reply, with status 0, means that no HTTP answer
// came at all, which no real answer can be mistaken for.
struct Reply {
    int status = 0;
    // Null without an answer and a discarded value when the body is not JSON, as with the XML of
    // the file proxy. Tests that walk over mixed replies therefore ask is_object() before they
    // read a member.
    Json json;
    std::string body;
    std::string setCookie;  // "name=value" of the reply's Set-Cookie, if any
};

// Takes what stands between the tags; 8 is the length of "<result>". For
// "<result>group1/M00/a.jpg</result>" start is 0 and end is 24, so 24 - 0 - 8 = 16 characters are
// taken. Missing tags and an empty element both give an empty string, so an empty answer does not
// tell the two apart.
std::string xmlResult(const std::string& xml) {
    auto start = xml.find("<result>");
    auto end = xml.find("</result>");
    if (start == std::string::npos || end == std::string::npos)
        return {};
    return xml.substr(start + 8, end - start - 8);
}

// minizip opens an archive by path here, so the bytes go to `scratch` first; a file of an earlier
// call is overwritten. The map goes from entry name to content. Bytes that are no zip give an
// empty map, which the callers notice by counting entries.
std::map<std::string, std::string> unzipBytes(const std::string& bytes,
                                              const std::filesystem::path& scratch) {
    {
        // The inner block ends the stream's life, and with it flushes and closes the file, before
        // minizip opens the same path. Without the block the last buffered bytes could still be
        // missing from the file.
        std::ofstream out(scratch, std::ios::binary);
        out << bytes;
    }
    std::map<std::string, std::string> entries;
    unzFile zip = unzOpen64(scratch.c_str());
    if (!zip)
        return entries;
    // The walk ends on anything but UNZ_OK, which covers the end of the list as well as an error.
    // An archive broken in the middle thus yields the entries before the break.
    for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
        char name[256];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        // The buffer gets the size the directory of the archive states, so one read can take the
        // whole entry.
        std::string content(info.uncompressed_size, '\0');
        unzOpenCurrentFile(zip);
        // An entry without content is not read, yet it still gets its place in the map, so
        // counting entries also counts empty files.
        if (!content.empty())
            unzReadCurrentFile(zip, content.data(), content.size());
        unzCloseCurrentFile(zip);
        entries[name] = content;
    }
    unzClose(zip);
    return entries;
}

// Each test gets its own state directory, its own FakeProsody and a running devserver. SetUp
// starts the server with config(); a test that needs other settings calls start() again with a
// changed Config, which replaces server and client but keeps the directory. The sign-in helpers
// leave their cookie in session_, and post() sends it from then on.
class DevServerTest : public ::testing::Test {
  protected:
    // start() holds an ASSERT, and GoogleTest skips the test body after a fatal failure in SetUp.
    // The tests can therefore use client_ and server_ without asking whether they exist.
    void SetUp() override { start(config()); }

    // Every call names the same state directory, so start(config()) opens what the server before
    // it left there. No certificate is set, which is why the clients and the expected addresses of
    // this suite use plain http.
    Config config() {
        Config c;
        c.stateDir = dir_ / "state";
        c.seedDir = APP_SOURCE_DIR "/tools/devserver/seed";
        c.prosodyAdmin = prosody_.url();
        c.adminSecret = kSecret;
        c.appKeys = {"kovara-app-key"};
        return c;
    }

    // The old client and then the old server go before the new server is made, so two servers
    // never work on one state directory. session_ is left as it is, but the new server knows none
    // of the old sessions: a test that goes on as a user must sign in again.
    void start(Config c) {
        client_.reset();
        server_.reset();
        server_ = std::make_unique<DevServer>(std::move(c));
        auto started = server_->start();
        ASSERT_TRUE(started.isOk()) << started.message();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
        // The library's 5 s is too short for the larger bodies' replies from a
        // sanitizer build on a machine five times as busy.
        client_->set_read_timeout(std::chrono::seconds(60));
        client_->set_write_timeout(std::chrono::seconds(60));
    }

    // Turns the library's result into a Reply without failing the test: no answer gives status 0.
    // The last argument of parse switches exceptions off, so an XML or binary body gives a
    // discarded value instead of ending the test.
    static Reply toReply(const httplib::Result& result) {
        Reply reply;
        if (!result)
            return reply;
        reply.status = result->status;
        reply.body = result->body;
        reply.json = Json::parse(result->body, nullptr, false);
        const std::string cookie = result->get_header_value("Set-Cookie");
        // Keeps the pair before the first ";": "KVSESSION=ab12; Path=/" becomes "KVSESSION=ab12",
        // the form a Cookie header needs. Without a ";" find gives npos and the whole text is
        // kept; without the header the result is empty.
        reply.setCookie = cookie.substr(0, cookie.find(';'));
        return reply;
    }

    // A call of the control routes carries the admin secret, as the stack's
    // own tools send it; the phone's calls do not.
    static httplib::Headers withControlSecret(const std::string& path, httplib::Headers headers) {
        // A secret the caller put in itself is left alone. The headers are a multimap, so adding
        // blindly would send two values under one name instead of replacing the first.
        if (path.starts_with("/_control/") && !headers.contains(std::string(kControlSecretHeader)))
            headers.emplace(std::string(kControlSecretHeader), kSecret);
        return headers;
    }

    // Posts on the phone's connection, with the session cookie of its last
    // sign-in (signInAs) when it has one.
    Reply post(const std::string& path, const std::string& body,
               const std::string& contentType = "application/json") {
        // session_ may hold any "name=value" pair: the microblog tests put the cookie of an
        // authorisation in it. An empty session_ sends no Cookie header at all, which is how a
        // test plays a phone nobody signed in on.
        httplib::Headers headers;
        if (!session_.empty())
            headers.emplace("Cookie", session_);
        return toReply(client_->Post(path.c_str(), withControlSecret(path, std::move(headers)),
                                     body, contentType.c_str()));
    }
    Reply post(const std::string& path, const Json& body) { return post(path, body.dump()); }
    // Needed for string literals: a const char* converts equally well to std::string and to Json,
    // and without this overload such a call would be ambiguous. It sends the text as it stands, so
    // "[]" and "junk" reach the server unquoted.
    Reply post(const std::string& path, const char* body) { return post(path, std::string(body)); }
    // Unlike post(), this sends no session cookie by itself. A test that wants a GET on a
    // signed-in connection passes the Cookie header, as the route walk does.
    Reply get(const std::string& path, httplib::Headers headers = {}) {
        return toReply(client_->Get(path.c_str(), withControlSecret(path, std::move(headers))));
    }
    // Posts on a client of its own, for a request the server may hold; its
    // status, or -1 without an answer.
    std::future<int> postAside(const std::string& path, const std::string& body) {
        // The port is copied so that the other thread touches nothing of the fixture. The request
        // has a client of its own because client_ must stay free for the control call that lets it
        // go. It carries neither session nor secret. The future of std::async waits in its
        // destructor, so a held request has to be released before the test ends.
        const int port = server_->port();
        return std::async(std::launch::async, [port, path, body] {
            httplib::Client client("127.0.0.1", port);
            auto result = client.Post(path, body, "application/json");
            return result ? result->status : -1;
        });
    }

    // update() runs last, so the members win over the defaults: envelope("x", {{"id", "9"}}) has
    // the id "9" and not "123456". Methods get their own arguments in the same flat object, next
    // to "type" and "action".
    static Json envelope(const std::string& type, Json members = Json::object()) {
        Json body = {{"version", "1.0"}, {"id", "123456"}, {"type", type}, {"action", "request"}};
        body.update(members);
        return body;
    }

    // Signs `mobile` in as the app does; the later posts carry its session.
    void signInAs(const std::string& mobile) {
        // Calls the client directly and not post(), so the cookie of an earlier sign-in does not
        // go along.
        const auto reply = client_->Post(
            "/httpserver/auth/apis/m1_contact_voktlogin/v1.0",
            envelope("m1_contact_voktlogin", {{"username", mobile}, {"password", "123456"}}).dump(),
            "application/json");
        ASSERT_TRUE(reply);
        const std::string cookie = reply->get_header_value("Set-Cookie");
        // Checked before session_ is written: after a sign-in that brought no session, the cookie
        // from before stays in place and the failure is reported here.
        ASSERT_TRUE(cookie.starts_with("KVSESSION=")) << reply->body;
        session_ = cookie.substr(0, cookie.find(';'));
    }
    void signOut() { session_.clear(); }

    // Signs `phone` in, as the app does before it asks for its token, and
    // answers the token; the later posts carry that session.
    std::string token(const std::string& phone) {
        // Changes the session as a side effect. A test that takes a second person's token and then
        // goes on as the first must call signInAs() again, or its calls fail for the wrong session
        // and not for what it wants to show.
        signInAs(phone);
        Reply reply = post("/throwbill/CXF/rest/tokenservice/qrytoken",
                           Json{{"phone_no", phone}, {"user_id", phone}, {"type", "3"}});
        // EXPECT and not ASSERT, as a helper with a return value cannot use the latter. The
        // callers get an empty token when the reply has none and can check for that.
        EXPECT_EQ(reply.json["status"], "0") << reply.body;
        return reply.json.value("token", "");
    }

    Reply personCard(const std::string& token, const std::string& phone = kAlice) {
        // The number stands in three fields, all with the same value. An empty token leaves the
        // member out altogether, which is the "no token" case and differs from sending an empty
        // one. The call uses whatever session is current and does not sign in.
        Json body = {{"phone_no", phone}, {"user_id", phone}, {"myphone", phone}};
        if (!token.empty())
            body["token"] = token;
        return post("/throwbill/CXF/rest/staffservice/qrystaffroles", body);
    }

    Reply upload(const std::string& name, const std::string& bytes) {
        // The name goes into the query, so everything outside the unreserved characters is
        // escaped: the space in "照片 1.jpg" becomes %20. The bytes travel raw as the body, and the
        // file id comes back in the XML that xmlResult() reads.
        std::string escaped =
            foundation::percentEncode(name, foundation::PercentEncodingSet::Unreserved);
        return post("/dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=" + escaped,
                    bytes, "image/jpeg");
    }

    // Counts at any depth, as the files lie in subdirectories, and skips the directories
    // themselves. Whatever a refused upload left under this tree would count too. The iterator
    // throws when the directory is missing, so the server must have made it at its start.
    std::size_t storedFiles() {
        std::size_t count = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(dir_ / "state" / "files");
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            if (it->is_regular_file())
                ++count;
        }
        return count;
    }

    // The order of these members matters, as they are destroyed from the last to the first: the
    // client closes, then the devserver stops while FakeProsody still answers it, and the
    // directory goes when nobody writes to it any more.
    foundation::testing::TemporaryDirectory dir_;
    FakeProsody prosody_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<httplib::Client> client_;
    std::string session_;  // "KVSESSION=<key>", or empty
    // The session id that m1_contact_login answers in its body, not the cookie. The password
    // change of the case table needs it as a member of its request.
    std::string sessionId_;
};

// --- JSON-RPC frame ---------------------------------------------------------

// What answers a method never depends on which family registered it last.
TEST_F(DevServerTest, EachRestMethodIsRegisteredOnce) {
    EXPECT_EQ(server_->duplicateRestMethods(), std::vector<std::string>{});
}

// The number goes in with the prefix 0086 and comes back bare in each member that names it. The
// body is JSON under a text/plain type, so the test also holds that the frame goes by the body and
// not by its declared type.
TEST_F(DevServerTest, SignInAnswersTheAccount) {
    Reply reply = post("/httpserver/auth/apis/m1_contact_voktlogin/v1.0",
                       envelope("m1_contact_voktlogin", {{"username", "0086" + std::string(kAlice)},
                                                         {"password", "123456"},
                                                         {"appid", "com.kovara"},
                                                         {"timestamp", ""}})
                           .dump(),
                       "text/plain;charset=UTF-8");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["status"], "0");
    EXPECT_EQ(reply.json["username"], kAlice);
    EXPECT_EQ(reply.json["im_username"], kAlice);
    EXPECT_EQ(reply.json["mobile"], kAlice);
    EXPECT_EQ(reply.json["nickname"], "张伟");
    EXPECT_EQ(reply.json["id"], "123456");
    // The messaging password comes encrypted under the shared key.
    auto cipher = foundation::base64Decode(reply.json["im_pwd"].get<std::string>());
    // config() sets no key of its own for this, so the default key opens the cipher. The steps
    // undo the server's in reverse: base64 first, then AES-128 in ECB mode.
    ASSERT_TRUE(cipher.isOk());
    auto plain = aes128EcbDecrypt(*cipher, kDefaultImPasswordKey);
    ASSERT_TRUE(plain.isOk());
    EXPECT_EQ(*plain, "123456");
}

// A sign-in opens a session on the caller's connection (its cookie); the
// room servlet acts for that session's account alone, whatever the body
// names.
TEST_F(DevServerTest, TheRoomServletActsForTheAccountSignedInOnTheConnection) {
    // A client of its own, with the cookies passed by hand, so that each call below shows in full
    // what the server sees. post() would add session_ by itself.
    httplib::Client phone("127.0.0.1", server_->port());
    const auto signIn = phone.Post(
        "/httpserver/auth/apis/m1_contact_voktlogin/v1.0",
        envelope("m1_contact_voktlogin", {{"username", kAlice}, {"password", "123456"}}).dump(),
        "application/json");
    ASSERT_TRUE(signIn);
    const std::string cookie = signIn->get_header_value("Set-Cookie");
    ASSERT_TRUE(cookie.starts_with("KVSESSION=")) << cookie;
    const std::string session = cookie.substr(0, cookie.find(';'));
    // A failed sign-in opens none.
    const auto refused = phone.Post(
        "/httpserver/auth/apis/m1_contact_voktlogin/v1.0",
        envelope("m1_contact_voktlogin", {{"username", kAlice}, {"password", "654321"}}).dump(),
        "application/json");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->has_header("Set-Cookie"));

    const std::string alice = std::string(kAlice) + "@kovara.local";
    // Tries to add the same member to the same room under a given cookie and a given "userJID".
    // Just these two vary, so a different status can come from nothing else.
    auto add = [&](const std::string& cookieHeader, const std::string& caller) {
        httplib::Headers headers;
        if (!cookieHeader.empty())
            headers.emplace("Cookie", cookieHeader);
        const auto reply = phone.Post(
            "/plugins/controlchatroom/chatroomservlet", headers,
            envelope(
                "m1_chatroom_member_add",
                {{"roomJID", "cookieroom@conference.kovara.local"},
                 {"userJID", caller},
                 {"memberlist", {{{"memberJID", "13800000003@kovara.local"}, {"role", "member"}}}}})
                .dump(),
            "application/json");
        return reply ? Json::parse(reply->body, nullptr, false).value("status", "") : "<none>";
    };
    EXPECT_EQ(add("", alice), "1");                            // nobody signed in
    EXPECT_EQ(add("KVSESSION=0123456789abcdef", alice), "1");  // a key never handed out
    EXPECT_EQ(add(session, "13800000002@kovara.local"), "1");  // another's name
    EXPECT_EQ(add("a=1; " + session + "; b=2", alice), "0");   // the caller's own
    // A reset ends every session.
    ASSERT_EQ(post("/_control/reset", "").status, 200);
    EXPECT_EQ(add(session, alice), "1");
}

// Every call that acts for a user, or tells what one keeps, acts for the
// account signed in on its connection: the body may name that account, in
// any of the forms the phones write, but a name of anyone else is refused,
// and so is a call without a session. A query of another person's public
// card needs a session only.
TEST_F(DevServerTest, CallsActOnlyForTheAccountSignedInOnTheConnection) {
    // Alice has to be in r1, since the history and the member queries below answer for rooms of
    // the caller. Bob is in it too, so that the same room serves for the queries about other
    // people.
    prosody_.setRooms(Json::parse(R"([
        {"jid": "r1@conference.kovara.local",
         "members": {"13800000001@kovara.local": "owner", "13800000002@kovara.local": "member"}}
    ])"));
    const std::string common = "/httpserver/common/apis/";
    const std::string contact = "/httpserver/contact/apis/";
    const std::string im = "/apis/";
    const std::string plugin = "/plugins/contacts/apis";
    const std::string servlet = "/plugins/controlchatroom/chatroomservlet";
    const std::string alice = kAlice;
    const std::string aliceJid = alice + "@kovara.local/phone";
    const std::string bob = kBob;
    // One call and what it takes to make it wrong: `field` names the member that says who is
    // calling, `own` is a value that must be accepted. The two flags default to false, so a row
    // says something about them just where it departs from the rule.
    struct Case {
        std::string path;  // the method is added for the module addresses
        std::string method;
        std::string field;  // whom the body names
        std::string own;    // the caller's name as the app writes it
        Json params;
        bool othersAllowed = false;  // a query of anyone's card
        bool rest = false;           // a flat body of the REST frame at `path`
    };
    // The accepted names differ on purpose: bare, with 0086, with +86 and as a JID with a
    // resource, each of which must come out as the same account. The password change sets the old
    // password again, so the rows after it and the sign-in stay valid.
    const Case cases[] = {
        {common, "m1_contact_nickname_upd", "username", "0086" + alice, {{"nickname", "张伟"}}},
        {common,
         "m1_contact_photo_upload",
         "username",
         alice,
         {{"photo_type", "png"}, {"photo_content", "aGVsbG8="}}},
        {contact,
         "report_op_action",
         "username",
         alice,
         {{"op_type", "1"}, {"relation_id", "chat#13800000002"}, {"resource", "phone"}}},
        {contact, "get_msg_status", "username", alice, {{"lastQueryTime", ""}}},
        {im, "download_lately_msg", "username", alice, {{"resource", "phone"}}},
        {im, "download_p2p_msg", "username", alice, {{"relator", bob}}},
        {contact, "download_group_msg", "username", alice, {{"groupId", "r1"}}},
        {im, "download_msg", "username", alice, Json::object()},
        {plugin, "m1_contact_p2p_send", "from_user", alice, {{"to_user", bob}, {"body", "hi"}}},
        {plugin,
         "m1_contact_updatePwd",
         "username",
         "+86" + alice,
         {{"password", "123456"}, {"new_password", "123456"}, {"sessionId", ""}}},
        {plugin, "m1_contact_imregstatus", "username", alice, {{"userlist", {bob}}}},
        {servlet, "m1_chatroom_all_members", "userJID", aliceJid, Json::object()},
        {common, "m1_contact_nickname_query", "username", alice, Json::object(), true},
        {common, "m1_contact_label_query", "username", alice, {{"flag", "0"}}, true},
        {common, "m1_contact_photo_query", "username", alice, {{"flag", "0"}}, true},
        {common,
         "m1_contact_photo_isUpload",
         "username",
         alice,
         {{"flag", "1"}, {"timestamp", ""}},
         true},
        {common, "m1_contact_label_batchquery", "meblist", "", {{"meblist", {bob}}}, true},
        {servlet, "m1_chatroom_members_query", "roomJID", "r1@conference.kovara.local",
         Json::object(), true},
        // A business token acts for its number on every token-protected call.
        {"/throwbill/CXF/rest/tokenservice/qrytoken",
         "qrytoken",
         "phone_no",
         alice,
         {{"user_id", alice}, {"type", "3"}},
         false,
         true},
    };
    // Builds the request of a row with another caller's name in it. For "meblist" the name is
    // ignored, as that member is a list and is already in the params.
    auto send = [&](const Case& c, const std::string& name) {
        Json body = c.rest ? c.params : envelope(c.method, c.params);
        if (!c.field.empty() && !name.empty() && c.field != "meblist")
            body[c.field] = name;
        // Read at the time of the call, since the id is known only after the sign-in below, while
        // the table was built before it.
        if (c.method == "m1_contact_updatePwd")
            body["sessionId"] = sessionId_;
        if (c.rest)
            return post(c.path, body);
        // An address that ends in "/" takes the method in the path: "/apis/" and "download_msg"
        // give "/apis/download_msg/v1.0". The others have one fixed address, and the "type" in the
        // body picks the method.
        const bool module = c.path.back() == '/';
        return post(module ? c.path + c.method + "/v1.0" : c.path, body);
    };
    // Two sign-ins with different results: this one fills session_ with the cookie, the next
    // brings the id for the password change. The second goes through post(), which leaves session_
    // alone.
    signInAs(kAlice);
    sessionId_ = post("/plugins/contacts/apis",
                      envelope("m1_contact_login", {{"username", kAlice}, {"password", "123456"}}))
                     .json.value("sessionId", "");
    const std::string session = session_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // The steps at the end of each round overwrite session_, so every row begins by putting
        // Alice's session back.
        session_ = session;
        Reply own = send(c, c.own);
        EXPECT_EQ(own.json["status"], "0") << own.body;

        // Another's name: refused unless the call only reads a public card.
        if (c.field != "meblist" && c.field != "roomJID") {
            // The REST frame's phone_no is a bare number.
            Reply other = send(c, c.othersAllowed || c.rest ? bob : bob + "@kovara.local");
            // A public card may fail for reasons of its own, so the status is not compared. What
            // must not appear are the two refusals that speak of the caller.
            if (c.othersAllowed) {
                // Answered as the card stands (Bob has no photo, say).
                EXPECT_NE(other.json.value("desc", ""), c.field + "不是登录的用户") << other.body;
                EXPECT_NE(other.json.value("desc", ""), "用户未登录") << other.body;
            } else {
                EXPECT_NE(other.json["status"], "0") << other.body;
                EXPECT_EQ(other.json["desc"], c.field + "不是登录的用户") << other.body;
                EXPECT_FALSE(other.json.contains("token")) << other.body;
            }
        }

        // No session, or a key this server never handed out.
        for (const std::string& none : {std::string(), std::string("KVSESSION=00ff")}) {
            // An unknown key must be treated like no cookie at all, with the same text, although
            // the body names the account correctly.
            session_ = none;
            Reply refused = send(c, c.own);
            EXPECT_NE(refused.json["status"], "0") << refused.body;
            EXPECT_EQ(refused.json["desc"], "用户未登录") << refused.body;
        }
    }
    // Nothing the refused calls named reached anyone else.
    const auto sent = prosody_.sent();
    // Exactly one message: the group send of the table made once under Alice's own name. The
    // refused attempts, under Bob's name or without a session, must not have reached the messaging
    // server.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["from"], alice + "@kovara.local");
    // A room's history only to its members.
    session_ = session;
    // r2 is not among the rooms set above, so Alice cannot be a member of it; her own name and a
    // valid session do not help.
    Reply notMember =
        post(contact + "download_group_msg/v1.0",
             envelope("download_group_msg", {{"username", kAlice}, {"groupId", "r2"}}));
    EXPECT_EQ(notMember.json["status"], "1") << notMember.body;
}

// The route walk: every route of the route table, as its rule says, with no
// session, with another account's session and with a body naming someone
// else. A route or method without a rule answers nobody, so one added later
// without a rule fails here.
TEST_F(DevServerTest, TheRouteWalkActsOnlyForTheCallerSignedInOnTheConnection) {
    const std::string alice = kAlice;
    const std::string bob = kBob;
    // Each token() signs its person in, so the order decides whose session is left: after both
    // calls it is Bob's. Alice's token and number then serve as the things that are not his.
    const std::string aliceToken = token(kAlice);
    const std::string bobToken = token(kBob);
    const std::string bobSession = session_;

    // Every JSON-RPC method has its rule, and every rule its method.
    const std::vector<std::string> registered = server_->rpcMethods();
    // Together with the loop below this compares the two lists both ways: a method without a rule
    // fails here, a rule whose method is gone fails there.
    for (const std::string& method : registered)
        EXPECT_NE(findRpcRoute(method), nullptr) << method << " has no rule";
    for (const RpcRoute& route : rpcRoutes()) {
        EXPECT_NE(std::find(registered.begin(), registered.end(), route.method), registered.end())
            << route.method << " is no method";
        // The walk below knows what to expect for these two kinds. A JSON-RPC rule of another kind
        // would go through it without a fitting check, so it fails here.
        EXPECT_TRUE(route.access == Access::kPublic || route.access == Access::kCaller);
    }

    const std::string endpoints[] = {"/httpserver/auth/apis/", "/httpserver/common/apis/",
                                     "/httpserver/contact/apis/", "/apis/",
                                     "/plugins/contacts/apis",
                                     "/plugins/controlchatroom/chatroomservlet"};
    // Sends the method to one address in the form that address takes: in the path where it ends in
    // "/", otherwise in the body's "type" alone.
    auto rpc = [&](const std::string& endpoint, const RpcRoute& route, const Json& members) {
        const std::string method(route.method);
        return post(endpoint.back() == '/' ? endpoint + method + "/v1.0" : endpoint,
                    envelope(method, members));
    };
    for (const RpcRoute& route : rpcRoutes()) {
        SCOPED_TRACE(route.method);
        session_.clear();
        // Names Alice in the member the rule gives. Without a session that must not count as a
        // sign-in, and under Bob's session it is a foreign name. A rule without such a member gets
        // an empty object.
        const Json naming = route.field.empty() ? Json::object()
                                                : Json{{std::string(route.field), alice}};
        bool found = false;
        for (const std::string& endpoint : endpoints) {
            session_.clear();
            Reply none = rpc(endpoint, route, naming);
            // The table does not say which addresses serve a method, so each is tried, and -32601
            // means "not here". Each address that does serve it is checked, not just the first.
            if (none.json.value("status", "") == "-32601")
                continue;  // not a method of this address
            found = true;
            if (route.access == Access::kPublic) {
                EXPECT_NE(none.json.value("desc", ""), "用户未登录") << none.body;
                continue;
            }
            // The refusal comes in the status the rule gives for this method, as the methods do
            // not share one code for failure. The text is the same for all of them.
            EXPECT_EQ(none.json["status"], route.status) << none.body;
            EXPECT_EQ(none.json["desc"], "用户未登录") << none.body;
            session_ = "KVSESSION=00ff";
            EXPECT_EQ(rpc(endpoint, route, naming).json["desc"], "用户未登录");
            // A method without a naming member cannot name someone else, so there is nothing left
            // to try.
            if (route.field.empty())
                continue;
            session_ = bobSession;
            Reply other = rpc(endpoint, route, naming);
            EXPECT_EQ(other.json["status"], route.status) << other.body;
            EXPECT_EQ(other.json["desc"], std::string(route.field) + "不是登录的用户") << other.body;
        }
        // Without this a method that no address serves would pass, as each of its rounds would end
        // at the `continue` above.
        EXPECT_TRUE(found) << "no address answers it";
    }

    // Every REST method: the caller is the session's, whatever the token and
    // the body name.
    const std::vector<std::string> restMethods = server_->restMethods();
    ASSERT_FALSE(restMethods.empty());
    for (const std::string& name : restMethods) {
        SCOPED_TRACE(name);
        // The names come as "service/method": "staffservice/qrystaffroles" gives "staffservice"
        // and "qrystaffroles". The knowledgeCommunity service lies under another root, so the path
        // is chosen by the service.
        const std::string service = name.substr(0, name.find('/'));
        const std::string method = name.substr(name.find('/') + 1);
        const std::string path =
            (service == "knowledgeCommunity" ? "/voktForum/CXF/rest/" : "/throwbill/CXF/rest/") +
            name;
        session_.clear();
        // The token is valid and the number fits it, but there is no session: the token alone must
        // not be enough. The text has to stand in "desc" and in "DESC" alike.
        Reply none = post(path, Json{{"token", aliceToken}, {"phone_no", alice}});
        EXPECT_EQ(none.json["status"], "1") << none.body;
        EXPECT_EQ(none.json["desc"], "用户未登录") << none.body;
        EXPECT_EQ(none.json["DESC"], "用户未登录") << none.body;

        session_ = bobSession;
        // One field at a time names Alice while the rest of the body is Bob's own and in order.
        // The refusal can then come from that field alone, and its name must be in the text.
        for (std::string_view field : restActingFields(service, method)) {
            Json body{{"token", bobToken}, {"phone_no", bob}};
            body[std::string(field)] = "0086" + alice;
            Reply other = post(path, body);
            EXPECT_EQ(other.json["status"], "1") << other.body;
            EXPECT_EQ(other.json["desc"], std::string(field) + "不是登录的用户") << other.body;
        }
        // Another's token, with a body that names nobody, is not the caller's.
        if (method != "qrytoken") {
            Reply stolen = post(path, Json{{"token", aliceToken}});
            EXPECT_EQ(stolen.json["status"], "0013") << stolen.body;
        }
    }

    // The push-token report of the conference service: for the caller only.
    const std::string conference = "/plugins/conferenceService/conferenceservice";
    // A real token from the relay, so that the refusals below are about the caller and not about
    // an unknown device.
    const std::string device =
        post("/push/register", Json{{"device", "walk-0001"}}).json.value("token", "");
    auto pushReport = [&](const std::string& phone) {
        return post(conference,
                    "<message version='1.0.1'><id>1</id><type>m2d_report_device</type><extension>" +
                        phone + "</extension><device><devicetoken>" + device +
                        "</devicetoken></device></message>",
                    "text/xml");
    };
    // Three reports with the same device token: no session, Bob's session with Alice's number,
    // Bob's session with his own. Only the last may be taken.
    session_.clear();
    EXPECT_NE(pushReport(alice).body.find("<status>1</status>"), std::string::npos);
    session_ = bobSession;
    EXPECT_NE(pushReport(alice).body.find("<status>1</status>"), std::string::npos);
    EXPECT_NE(pushReport(bob).body.find("<status>0</status>"), std::string::npos);
    const Json devices = get("/_control/push").json["devices"];
    // One device with Bob's number: had one of the refused reports been written down, the phone
    // here would be Alice's or there would be another entry.
    ASSERT_EQ(devices.size(), 1u) << devices.dump();
    EXPECT_EQ(devices[0]["phone"], bob);

    // The directory of the caller's enterprise only.
    const std::string directory = "/addressbook/fileurl/contactsyn/contact!fileurl?lasttime=0&phone=";
    session_.clear();
    EXPECT_EQ(post(directory + alice, "").json["desc"], "用户未登录");
    session_ = bobSession;
    EXPECT_EQ(post(directory + alice, "").json["desc"], "phone不是登录的用户");
    EXPECT_EQ(post(directory + bob, "").json["status"], "0");

    // Every address of the table reaches its handler, and one that acts for
    // a caller refuses a connection without one; the control routes go last.
    auto send = [&](const HttpRoute& route) {
        // Calls the route by the example path of its own entry. get() does not send the session,
        // so the cookie is added here; post() does it by itself. "{}" is readable JSON that names
        // nothing.
        const std::string path(route.example);
        if (route.method == "GET") {
            httplib::Headers headers;
            if (!session_.empty())
                headers.emplace("Cookie", session_);
            return get(path, headers);
        }
        return post(path, "{}");
    };
    // Two rounds: the first takes everything but the control routes, the second takes those. Among
    // them are the reset, the hold and the fail hook, which would change the answers of the routes
    // still to come.
    for (const bool control : {false, true}) {
        for (const HttpRoute& route : httpRoutes()) {
            if ((route.access == Access::kControl) != control)
                continue;
            SCOPED_TRACE(std::string(route.method) + " " + std::string(route.example));
            // Compares addresses, not contents: the lookup must return this very entry. An entry
            // hidden behind an earlier one that matches the same path would be found here.
            EXPECT_EQ(findHttpRoute(route.method, route.example), &route);
            session_.clear();
            Reply reply = send(route);
            EXPECT_NE(reply.status, 0);
            // The text means "no such interface", the answer for a path nobody handles. The type
            // is asked first, because several routes answer with XML or plain bytes and reading a
            // member of such a value would throw.
            EXPECT_FALSE(reply.json.is_object() &&
                         reply.json.value("desc", "").starts_with("没有该接口"))
                << reply.body;
            if (route.access == Access::kCaller) {
                EXPECT_TRUE(reply.status == 403 || reply.json.value("desc", "") == "用户未登录")
                    << reply.body;
            }
        }
    }
    // The walk has just called the hold route, among others. Releasing and resetting keeps the
    // requests that follow from being held or answered by a hook.
    ASSERT_EQ(post("/_control/hold/release", "").status, 200);
    ASSERT_EQ(post("/_control/reset", "").status, 200);

    // What the table does not list answers nobody, whatever the server has.
    for (const auto& [method, path] :
         {std::pair{"POST", "/_control/unlisted"}, std::pair{"GET", "/plugins/contacts/apis"},
          std::pair{"PUT", "/plugins/contacts/apis"}, std::pair{"GET", "/oauth/authorize"}}) {
        // The lookup goes by method and path together: POST /oauth/authorize is a route, GET on
        // the same path is none.
        EXPECT_EQ(findHttpRoute(method, path), nullptr) << method << " " << path;
        // Built by hand, as the helpers know GET and POST alone and would add the secret to the
        // control path.
        httplib::Request request;
        request.method = method;
        request.path = path;
        auto result = client_->send(request);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 404) << method << " " << path;
    }
}

// The control routes answer only the holder of the admin secret: every one
// of the table refuses a call without it or with a wrong one before its
// handler runs, and answers one with it.
TEST_F(DevServerTest, EveryControlRouteWantsTheAdminSecret) {
    // Goes past get() and post() on purpose: these add the secret when it is missing, and the
    // cases without it would then never be tried.
    const std::string header(kControlSecretHeader);
    auto call = [&](const HttpRoute& route, const httplib::Headers& headers) {
        const std::string path(route.example);
        return toReply(route.method == "GET"
                           ? client_->Get(path, headers)
                           : client_->Post(path, headers, "{}", "application/json"));
    };
    // Near misses as well as plain ones: one character too many ("s3cretx"), the first one missing
    // ("3cret"), and the right value under another header. A comparison that stops at the shorter
    // length would let one of them through.
    const httplib::Headers refused[] = {{},
                                        {{header, ""}},
                                        {{header, "wrong"}},
                                        {{header, std::string(kSecret) + "x"}},
                                        {{header, std::string(kSecret).substr(1)}},
                                        {{"Cookie", std::string(kSecret)}}};
    // Counts the control routes seen, so that a table without any does not pass as "all refused".
    std::size_t walked = 0;
    for (const HttpRoute& route : httpRoutes()) {
        if (route.access != Access::kControl)
            continue;
        ++walked;
        SCOPED_TRACE(std::string(route.method) + " " + std::string(route.example));
        for (const httplib::Headers& headers : refused) {
            const Reply reply = call(route, headers);
            EXPECT_EQ(reply.status, 403) << reply.body;
            EXPECT_NE(reply.body.find(header), std::string::npos) << reply.body;
        }
        // With it the route itself answers (a 400 or 404 of its own for
        // the empty body).
        const Reply answered = call(route, {{header, kSecret}});
        EXPECT_NE(answered.status, 0);
        EXPECT_NE(answered.status, 403) << answered.body;
        EXPECT_FALSE(answered.json.is_object() &&
                     answered.json.value("desc", "").starts_with("没有该接口"))
            << answered.body;
    }
    EXPECT_GT(walked, 0u);
    // The hold route was called with the right secret in the walk, so a hold may be in force. It
    // is lifted before the ordinary requests below.
    ASSERT_EQ(post("/_control/hold/release", "").status, 200);

    // A refused call did nothing: the account it asked for was not made.
    const std::string made = "/_control/account?mobile=13900000077&password=654321";
    EXPECT_EQ(toReply(client_->Post(made, httplib::Headers{}, "", "text/plain")).status, 403);
    const Json signIn =
        envelope("m1_contact_voktlogin", {{"username", "13900000077"}, {"password", "654321"}});
    EXPECT_NE(post("/httpserver/auth/apis/m1_contact_voktlogin/v1.0", signIn).json["status"], "0");
    EXPECT_EQ(post(made, "").status, 200);
    EXPECT_EQ(post("/httpserver/auth/apis/m1_contact_voktlogin/v1.0", signIn).json["status"], "0");

    // Started without a secret, the control routes answer nobody.
    Config c = config();
    // With no secret set, an empty header equals the configured value, so a bare comparison would
    // let it in. This is why the empty header is among the cases. The reply names the program's
    // option that has to be given.
    c.adminSecret.clear();
    c.prosodyAdmin.clear();
    start(std::move(c));
    for (const httplib::Headers& headers : {httplib::Headers{}, httplib::Headers{{header, ""}},
                                            httplib::Headers{{header, kSecret}}}) {
        const Reply reply = toReply(client_->Get("/_control/sms", headers));
        EXPECT_EQ(reply.status, 403) << reply.body;
        EXPECT_NE(reply.body.find("--admin-secret"), std::string::npos) << reply.body;
    }
}

// The journal keeps what a sign-in said but its password, and what the
// calls after it said but their token and codes: even the secret's holder
// reads no credential of anyone from it.
TEST_F(DevServerTest, TheJournalHoldsNoSecretOfASignIn) {
    // token() signs in and asks for a token, and personCard() then sends that token in a body.
    // Together they put a password, a session key and a token before the journal.
    const std::string t = token(kAlice);
    ASSERT_FALSE(t.empty());
    personCard(t);
    const Json recover =
        envelope("m1_contact_findPwd",
                 {{"username", kAlice}, {"ver_code", "482913"}, {"newPwd", "n3wSecret"}});
    // The same kind of content in the other wrapping: JSON inside a percent-encoded form. The code
    // and the new password must be taken out there too, although the journal keeps the form's
    // text. Whether the recovery succeeds does not matter.
    post("/httpserver/auth/apis/m1_contact_findPwd/v1.0",
         "requestJson=" +
             foundation::percentEncode(recover.dump(), foundation::PercentEncodingSet::Unreserved),
         "application/x-www-form-urlencoded");
    const Reply journal = get("/_control/requests");
    ASSERT_EQ(journal.status, 200) << journal.body;
    const std::string text = journal.json["requests"].dump();
    for (const std::string secret :
         {std::string("\"password\":\"123456\""), t, std::string("482913"),
          std::string("n3wSecret"), session_.substr(session_.find('=') + 1)})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    // The first entry is the sign-in made by token(). Its body is still JSON with the user name in
    // place, and the password has become an empty string instead of disappearing.
    const Json signIn = Json::parse(journal.json["requests"][0]["body"].get<std::string>());
    EXPECT_EQ(signIn["username"], kAlice);
    EXPECT_EQ(signIn["password"], "");
}

// The group ends only by someone in it: naming its id is not enough.
TEST_F(DevServerTest, AnExpertGroupEndsOnlyBySomeoneInIt) {
    // Each token() below also changes the session, so the call that follows it runs as that
    // person. The group has Alice as its creator and Bob in "mlist", written "name:number"; Carol
    // is in neither.
    const std::string rest = "/throwbill/CXF/rest/";
    const std::string aliceToken = token(kAlice);
    ASSERT_EQ(post(rest + "staffservice/saveExpertGroup",
                   Json{{"token", aliceToken},
                        {"group_id", "eg1"},
                        {"creator", kAlice},
                        {"title", "讨论"},
                        {"mlist", std::string("王芳:") + kBob}})
                  .json["status"],
              "0");
    // The rating that ends the group, without a token. The two copies below differ in the token
    // alone, so the different outcome comes from who sends it.
    const Json rating = {{"type", "2"}, {"group_id", "eg1"}, {"score", "5"}, {"estimate_level", "1"}};
    Json asCarol = rating;
    asCarol["token"] = token(kCarol);
    Reply refused = post(rest + "staffservice/estimate", asCarol);
    EXPECT_NE(refused.json["status"], "0") << refused.body;
    // This query is the probe: its result is empty while the group runs and has one entry after
    // the end. It is asked before and after Bob's rating with the same body.
    Json groups = {{"page", "1"}, {"tag", "1"}};
    groups["token"] = token(kBob);
    EXPECT_TRUE(post(rest + "staffservice/findExpertGroup", groups).json["result"].empty())
        << "ended by someone outside it";
    Json asBob = rating;
    asBob["token"] = token(kBob);
    EXPECT_EQ(post(rest + "staffservice/estimate", asBob).json["status"], "0");
    // `groups` still holds the token Bob got earlier, although he has asked for another since. The
    // earlier one has to go on working.
    EXPECT_EQ(post(rest + "staffservice/findExpertGroup", groups).json["result"].size(), 1u);
}

// Started with --long-texts, the seed's people and their processes come
// with long names, the seeded businesses and circles with long titles.
TEST_F(DevServerTest, LongTextsGiveTheSeedLongNames) {
    // SetUp has already run a server over this state directory, so this is a second start. The
    // long names must show then too, not just on a directory that is still empty.
    Config c = config();
    c.longTexts = true;
    start(std::move(c));
    Reply reply = post("/httpserver/auth/apis/m1_contact_voktlogin/v1.0",
                       envelope("m1_contact_voktlogin", {{"username", kBob}, {"password", "123456"}}));
    ASSERT_EQ(reply.json["status"], "0") << reply.body;
    const std::string nickname = reply.json.value("nickname", "");
    EXPECT_TRUE(nickname.starts_with("王芳"));
    // size() counts bytes, and a Chinese character takes three in UTF-8: the two of the plain name
    // are 6, so the long one must have more than 26.
    EXPECT_GT(nickname.size(), std::string("王芳").size() + 20);
    Reply card = personCard(token(kBob), kBob);
    ASSERT_EQ(card.json["status"], "0") << card.body;
    EXPECT_NE(card.body.find("电脑报修——"), std::string::npos) << card.body;
}

TEST_F(DevServerTest, SignInFailureCodes) {
    struct Case {
        std::string username;
        std::string password;
        const char* status;
    };
    // Status 0 is success, 3 a wrong password and 2 an unknown account; empty fields count as
    // unknown. The row with +86 holds that the prefix does not make it another account.
    const Case cases[] = {
        {kAlice, "123456", "0"}, {"+86" + std::string(kAlice), "123456", "0"},
        {kAlice, "wrong", "3"},  {"13999999999", "123456", "2"},
        {"", "", "2"},
    };
    for (const Case& c : cases) {
        Reply reply = post(
            "/httpserver/auth/apis/m1_contact_voktlogin/v1.0",
            envelope("m1_contact_voktlogin", {{"username", c.username}, {"password", c.password}}));
        EXPECT_EQ(reply.json["status"], c.status) << c.username << "/" << c.password;
        // The messaging password may come with a success and with nothing else, so its presence
        // has to match the status in each row.
        EXPECT_EQ(reply.json.contains("im_pwd"), std::string(c.status) == "0");
    }
}

TEST_F(DevServerTest, SessionAndServerList) {
    Reply session =
        post("/plugins/contacts/apis",
             envelope("m1_contact_login",
                      {{"username", kAlice}, {"password", "123456"}, {"timestamp", ""}}));
    // The password goes in as for the app's sign-in, but the session here is an id in the body.
    // Just its being there is checked, as its value is the server's choice.
    EXPECT_EQ(session.json["status"], "0");
    EXPECT_FALSE(session.json.value("sessionId", "").empty());

    Reply servers =
        post("/plugins/contacts/apis", envelope("m1_contact_server_query", {{"username", kAlice}}));
    ASSERT_EQ(servers.json["status"], "0") << servers.body;
    const Json& first = servers.json["serverlist"][0];
    // Has to equal baseUrl() to the letter, with the slash at the end, since clients append paths
    // to it. "im_server" is the bare domain that also ends the JIDs.
    EXPECT_EQ(first["contact_server"], server_->baseUrl());
    EXPECT_EQ(first["im_server"], "kovara.local");
    EXPECT_FALSE(first.value("sip_server", "").empty());
}

TEST_F(DevServerTest, FrameErrorsAreClear) {
    struct Case {
        std::string path;
        std::string body;
        int httpStatus;
        const char* status;
    };
    // Three codes: -32601 for a method or address that does not exist, -32700 for a body that
    // cannot be read, -32600 for a "type" that contradicts the address. The second row is a real
    // method under a module that does not serve it. The 5000 brackets must be refused without
    // exhausting the stack, and the 2 MiB of blanks before parsing, with 413.
    const Case cases[] = {
        {"/plugins/contacts/apis", envelope("m1_no_such_method").dump(), 404, "-32601"},
        {"/httpserver/common/apis/m1_contact_voktlogin/v1.0", "{}", 404, "-32601"},
        {"/plugins/contacts/apis", "{\"type\": ", 400, "-32700"},
        {"/plugins/contacts/apis", "[\"type\"]", 400, "-32700"},
        {"/plugins/contacts/apis", std::string(5000, '[') + std::string(5000, ']'), 400, "-32700"},
        {"/plugins/contacts/apis", std::string(2 * 1024 * 1024, ' '), 413, "-32700"},
        {"/httpserver/auth/apis/m1_contact_voktlogin/v1.0", envelope("m1_other").dump(), 400,
         "-32600"},
        {"/no/such/endpoint", "{}", 404, "-32601"},
        {"/throwbill/CXF/rest/noservice/nomethod", "{}", 404, "-32601"},
    };
    for (const Case& c : cases) {
        Reply reply = post(c.path, c.body);
        EXPECT_EQ(reply.status, c.httpStatus) << c.path << " " << c.body.substr(0, 30);
        EXPECT_EQ(reply.json["status"], c.status) << reply.body.substr(0, 200);
        // Whatever went wrong, the reply is still JSON with a text, including the 404 of an
        // unknown address, so a client can show something.
        EXPECT_FALSE(reply.json.value("desc", "").empty());
    }
    // The server is still there after all of that.
    EXPECT_EQ(get("/_control/ping").json["status"], "0");
}

TEST_F(DevServerTest, FormEncodedRequestJson) {
    const std::string json = envelope("m1_contact_server_query", {{"username", kAlice}}).dump();
    // The key is the one config() puts in appKeys. An encrypted body under a key the server does
    // not list could not be read.
    auto cipher = aes128EcbEncrypt(json, "kovara-app-key");
    ASSERT_TRUE(cipher.isOk());
    // The same request twice, once as percent-encoded JSON and once as the hex of its AES cipher.
    // The server has to tell the two apart by the value itself, as the member's name is the same.
    const std::string bodies[] = {
        "requestJson=" +
            foundation::percentEncode(json, foundation::PercentEncodingSet::Unreserved),
        "requestJson=" + foundation::hexEncode(*cipher, foundation::HexCase::Upper),
    };
    for (const std::string& body : bodies) {
        Reply reply =
            post("/plugins/contacts/apis", body, "application/x-www-form-urlencoded;charset=gbk");
        EXPECT_EQ(reply.status, 200) << body;
        EXPECT_EQ(reply.json["status"], "0") << reply.body;
    }
}

// A form is read up to the JSON bound, as the operator's servers read it: a
// long phone-book check or group send is longer than the 8 KB at which the
// HTTP server alone would stop a form.
TEST_F(DevServerTest, FormBodiesAreReadUpToTheJsonBound) {
    // The padding of "x" is not changed by percent-encoding, so the body is about as long as the
    // number says. 20,000 passes the 8 KB, 900,000 still fits, and 1,100,000 is over the bound and
    // gets 413.
    struct Case {
        std::size_t padding;
        int status;
    } cases[] = {{100, 200}, {20'000, 200}, {900'000, 200}, {1'100'000, 413}};
    for (const Case& c : cases) {
        const std::string json =
            envelope("m1_contact_server_query", {{"username", kAlice}, {"pad", std::string(c.padding, 'x')}})
                .dump();
        Reply reply = post("/plugins/contacts/apis",
                           "requestJson=" + foundation::percentEncode(
                                                json, foundation::PercentEncodingSet::Unreserved),
                           "application/x-www-form-urlencoded");
        EXPECT_EQ(reply.status, c.status) << c.padding << " " << reply.body.substr(0, 200);
        if (c.status == 200)
            EXPECT_EQ(reply.json["status"], "0") << c.padding;
    }
    // The journal keeps what such a form said.
    const Json journal = get("/_control/requests?path=/plugins/").json["requests"];
    ASSERT_FALSE(journal.empty());
    EXPECT_TRUE(journal[0]["body"].get<std::string>().starts_with("requestJson=")) << journal[0].dump();
}

// --- REST and the token ------------------------------------------------------

TEST_F(DevServerTest, TokenRefusedExpiredAndRenewed) {
    signInAs(kAlice);
    // The session is Alice's from here on and in order, so the 0013 in both cases speaks of the
    // token: once missing, once unknown.
    EXPECT_EQ(personCard("").json["status"], "0013");
    EXPECT_EQ(personCard("not-a-token").json["status"], "0013");

    std::string first = token(kAlice);
    ASSERT_FALSE(first.empty());
    Reply card = personCard(first);
    ASSERT_EQ(card.json["status"], "0") << card.body;
    EXPECT_EQ(card.json["name"], "张伟");
    EXPECT_EQ(card.json["position"], "产品经理");
    EXPECT_EQ(card.json["isAdmin"], "1");

    // Another user's token is refused too.
    const std::string bobs = token(kBob);
    // token(kBob) has changed the session to Bob's. Without signing Alice in again, the refusal
    // below would come from the session and say nothing about the token.
    signInAs(kAlice);
    EXPECT_EQ(personCard(bobs, kAlice).json["status"], "0013");

    // The reply counts the tokens it ended. It must be 1: Alice asked for one so far, and Bob's
    // does not belong to this number.
    Reply expired = post("/_control/expire-token?phone=" + std::string(kAlice), "");
    EXPECT_EQ(expired.json["expired"], 1);
    EXPECT_EQ(personCard(first).json["status"], "0013");

    // The new token must be another text: if the old one came back, an expired token would be
    // valid again in the hands of whoever kept it.
    std::string renewed = token(kAlice);
    EXPECT_NE(renewed, first);
    EXPECT_EQ(personCard(renewed).json["status"], "0");
}

TEST_F(DevServerTest, TokenOfAnUnknownNumberIsRefused) {
    // The session is Alice's, and the number asked for is neither hers nor anyone's. The status is
    // "1" and not 0013, as the call itself needs no token.
    signInAs(kAlice);
    Reply reply = post("/throwbill/CXF/rest/tokenservice/qrytoken",
                       Json{{"phone_no", "13999999999"}, {"user_id", "13999999999"}});
    EXPECT_EQ(reply.json["status"], "1");
    EXPECT_FALSE(reply.json.contains("token"));
}

TEST_F(DevServerTest, TokenExpiresWithTime) {
    // Made before the token, so that its time of issue is on the virtual clock. At 2 h - 1 s the
    // token is still good, and one second later, at exactly 2 h, it is not: the end itself no
    // longer counts.
    foundation::ScopedVirtualClock clock;
    std::string t = token(kAlice);
    clock->advance(2h - 1s);
    EXPECT_EQ(personCard(t).json["status"], "0");
    clock->advance(1s);
    EXPECT_EQ(personCard(t).json["status"], "0013");
}

// --- file proxy ----------------------------------------------------------------

TEST_F(DevServerTest, UploadThenDownloadWholeAndByRange) {
    // Sixteen different characters: each equals its own position in hexadecimal, so a range that
    // is off by one shows in the body at once.
    const std::string bytes = "0123456789abcdef";
    Reply uploaded = upload("照片 1.jpg", bytes);
    ASSERT_EQ(uploaded.status, 200) << uploaded.body;
    const std::string fileId = xmlResult(uploaded.body);
    ASSERT_EQ(fileId.rfind("group1/M00/", 0), 0u) << uploaded.body;
    // Clients drop "group1/M00" and keep the "/" after it.
    const std::string address = "/dfs/download/M00/" + fileId.substr(10);

    Reply whole = get(address);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, bytes);

    struct Case {
        const char* range;
        int status;
        const char* contentRange;
        const char* body;
    };
    const Case cases[] = {
        {"bytes=2-5", 206, "bytes 2-5/16", "2345"},
        {"bytes=10-", 206, "bytes 10-15/16", "abcdef"},
        {"bytes=-3", 206, "bytes 13-15/16", "def"},
        {"bytes=12-1000", 206, "bytes 12-15/16", "cdef"},
        {"bytes=0-", 206, "bytes 0-15/16", "0123456789abcdef"},
        {"bytes=16-", 416, "bytes */16", ""},
        {"bytes=100-200", 416, "bytes */16", ""},
        {"bytes=x-y", 416, "", ""},
    };
    for (const Case& c : cases) {
        auto result = client_->Get(address.c_str(), {{"Range", c.range}});
        ASSERT_TRUE(result) << c.range;
        EXPECT_EQ(result->status, c.status) << c.range;
        // An empty text in the table means that the header is not compared: for a range that
        // cannot be parsed just the status and the empty body are fixed.
        if (*c.contentRange) {
            EXPECT_EQ(result->get_header_value("Content-Range"), c.contentRange) << c.range;
        }
        EXPECT_EQ(result->body, c.body) << c.range;
    }
}

TEST_F(DevServerTest, AThrottledDownloadStandsStillUntilReleasedAndEndsWhole) {
    const std::string bytes(200000, 'v');
    Reply uploaded = upload("clip.mp4", bytes);
    ASSERT_EQ(uploaded.status, 200) << uploaded.body;
    // substr(10) drops "group1/M00" and keeps the slash after it, so two slashes follow M00 here.
    // The address with one slash, used by other tests, has to find the same file.
    const std::string address = "/dfs/download/M00/" + xmlResult(uploaded.body).substr(10);
    ASSERT_EQ(post("/_control/throttle?path=/dfs/download&after=1000", "").status, 200);

    // Counts on the download's thread and is read on this one, hence atomic. `body` is not
    // protected and is read after the join only.
    std::atomic<std::size_t> received{0};
    std::string body;
    std::thread download([&] {
        // client_ is needed for the release below while this download stands still, so the
        // download has its own.
        httplib::Client client("127.0.0.1", server_->port());
        client.Get(address.c_str(), [&](const char* data, std::size_t length) {
            body.append(data, length);
            received += length;
            return true;
        });
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The time limit keeps the test from waiting forever when the bytes do not come; the
    // comparison below then reports how many did.
    while (received < 1000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Gives a server that does not stop the time to send more. A count taken right after the loop
    // could be 1000 by chance, in the middle of a flowing download.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(received.load(), 1000u) << "held after the offset";

    ASSERT_EQ(post("/_control/throttle/release", "").status, 200);
    download.join();
    EXPECT_EQ(body, bytes);
    // Used up: the next download runs through.
    EXPECT_EQ(get(address).body, bytes);
}

TEST_F(DevServerTest, MultipartUploadKeepsTheFilePart) {
    // The first part has no file name and comes first, so taking simply the first part would store
    // the note. The address names no file either: the name, and with it the ".jpg" of the id, has
    // to come from the part.
    httplib::MultipartFormDataItems items = {
        {"note", "not the file", "", ""},
        {"file", "JPEGDATA", "pic.jpg", "image/jpeg"},
    };
    auto result = client_->Post("/dfs/upload/plugins/fileproxy/fileproxy?type=upload", items);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    std::string fileId = xmlResult(result->body);
    ASSERT_TRUE(fileId.ends_with(".jpg")) << result->body;
    EXPECT_EQ(get("/dfs/download/M00" + fileId.substr(10)).body, "JPEGDATA");
}

TEST_F(DevServerTest, HostileUploadNamesAreRefusedAndNothingIsStored) {
    // The names are judged after decoding: "%2F" is a slash, "%00" a zero byte, "%0A" a line
    // break. An empty name and a missing one are refused alike, and so is a type other than
    // "upload".
    const std::string paths[] = {
        "/dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=..%2F..%2Fetc%2Fpasswd",
        "/dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=a%2Fb.jpg",
        "/dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=..",
        "/dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=x%00.jpg",
        "/dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=x%0A.jpg",
        "/dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=",
        "/dfs/upload/plugins/fileproxy/fileproxy?type=upload",
        "/dfs/upload/plugins/fileproxy/fileproxy?type=delete&fileNameOrId=a.jpg",
    };
    for (const std::string& path : paths) {
        Reply reply = post(path, "payload", "image/jpeg");
        EXPECT_EQ(reply.status, 400) << path;
        // A refusal must not carry a file id, not even an empty success: the client would go on
        // and send an address that leads nowhere.
        EXPECT_EQ(xmlResult(reply.body), "") << path;
        EXPECT_NE(reply.body.find("<error>"), std::string::npos) << reply.body;
    }
    EXPECT_EQ(storedFiles(), 0u);
    // The connection and the server stay usable.
    EXPECT_EQ(upload("ok.jpg", "x").status, 200);
}

TEST_F(DevServerTest, HostileDownloadAddressesFindNothing) {
    // One real file first, so that the store has directories to climb out of. The last address
    // below is well-formed and simply does not exist, and it must look the same as the others.
    ASSERT_EQ(upload("a.jpg", "secret").status, 200);
    for (const char* path : {
             "/dfs/download/M00/../../tokens.json",
             "/dfs/download/M00/..%2F..%2Faccounts.json",
             "/dfs/download/M00/%2e%2e/%2e%2e/accounts.json",
             "/dfs/download/M00//etc/passwd",
             "/dfs/download/M00/00/00/",
             "/dfs/download/M00/",
             "/dfs/download/M00/aa/bb/aabb0000000000000000000000000000.jpg",
         }) {
        Reply reply = get(path);
        EXPECT_EQ(reply.status, 404) << path;
        // 123456 is the password in the seed's accounts, so its absence shows that the error page
        // brings nothing of the account file along.
        EXPECT_EQ(reply.body.find("123456"), std::string::npos) << path;
    }
}

TEST_F(DevServerTest, UploadOverTheLimitIs413AndStoresNothing) {
    Config small = config();
    // The bound is lowered to 1000 bytes so that small bodies are enough: 5000 is refused, 500
    // passes. The second upload also shows that the refusal leaves the connection usable.
    small.maxUploadBytes = 1000;
    start(small);
    Reply reply = upload("big.jpg", std::string(5000, 'x'));
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(storedFiles(), 0u);
    EXPECT_EQ(upload("small.jpg", std::string(500, 'x')).status, 200);
}

// The operator's publications take their files whatever the body is called:
// `curl -d` sends a form, which the server alone would stop at 8 KB.
TEST_F(DevServerTest, PublicationsTakeTheirFilesUpToTheirBound) {
    // Makes a publication with one file under the given key. Base64 adds a third: 36,000 bytes
    // become 48,000 characters, well past the 8 KB.
    auto withFile = [](const char* filesKey, std::size_t fileBytes) {
        return Json{{"title", "图"},
                    {"content", "正文"},
                    {filesKey, Json::array({{{"name", "a.png"},
                                             {"base64", foundation::base64Encode(
                                                            std::string(fileBytes, 'p'))}}})}}
            .dump();
    };
    const std::string form = "application/x-www-form-urlencoded";
    // The bound for a file counts the decoded bytes: 1 << 20 passes, one more gives 400. As base64
    // that file is 1,398,104 characters, more than an ordinary JSON call may send, so publications
    // have a larger bound for the body. 17 MiB is past that one too and gives 413 unread.
    struct Case {
        const char* path;
        std::string body;
        std::string type;
        int status;
    } cases[] = {
        {"/_control/bulletin", withFile("attachments", 36'000), form, 200},
        {"/_control/notice", withFile("pictures", 36'000), form, 200},
        {"/_control/bulletin", withFile("attachments", 1 << 20), "application/json", 200},
        {"/_control/bulletin", withFile("attachments", (1 << 20) + 1), form, 400},
        {"/_control/bulletin", std::string(17 << 20, ' '), form, 413},
    };
    // Megabytes through a sanitizer build on a loaded machine take their time.
    client_->set_read_timeout(std::chrono::seconds(120));
    client_->set_write_timeout(std::chrono::seconds(120));
    for (const Case& c : cases) {
        Reply reply = post(c.path, c.body, c.type);
        EXPECT_EQ(reply.status, c.status) << c.path << " " << c.body.size() << " " << reply.body;
    }
}

// --- room control and group send ---------------------------------------------------

TEST_F(DevServerTest, RoomMembersAndTheUsersRooms) {
    // Three roles matter here: the outcast of r1 is on the room's list but is no member to be
    // shown, and r2 is a room without Alice.
    prosody_.setRooms(Json::parse(R"([
        {"jid": "r1@conference.kovara.local", "name": "One",
         "members": {"13800000001@kovara.local": "owner", "13800000002@kovara.local": "member",
                     "13800000009@kovara.local": "outcast"}},
        {"jid": "r2@conference.kovara.local", "name": "Two",
         "members": {"13800000002@kovara.local": "owner"}}
    ])"));
    signInAs(kAlice);
    Reply members =
        post("/plugins/controlchatroom/chatroomservlet",
             envelope("m1_chatroom_members_query", {{"roomJID", "r1@conference.kovara.local"}}));
    ASSERT_EQ(members.json["status"], "0") << members.body;
    // The order is compared as well, and the outcast must be gone. The roles come through as the
    // messaging server names them.
    EXPECT_EQ(members.json["memberlist"],
              Json::parse(R"([{"userJID": "13800000001@kovara.local", "role": "owner"},
                              {"userJID": "13800000002@kovara.local", "role": "member"}])"));

    Reply missing =
        post("/plugins/controlchatroom/chatroomservlet",
             envelope("m1_chatroom_members_query", {{"roomJID", "r9@conference.kovara.local"}}));
    EXPECT_EQ(missing.json["status"], "1");

    Reply rooms =
        post("/plugins/controlchatroom/chatroomservlet",
             envelope("m1_chatroom_all_members", {{"userJID", "13800000001@kovara.local"}}));
    ASSERT_EQ(rooms.json["status"], "0") << rooms.body;
    // One room out of two: r2 does not have Alice in it and must not be mentioned to her.
    ASSERT_EQ(rooms.json["roomlist"].size(), 1u);
    const Json& room = rooms.json["roomlist"][0];
    EXPECT_EQ(room["roomJID"], "r1@conference.kovara.local");
    EXPECT_EQ(room["memberlist"].size(), 2u);
    // These members have to be there as strings even when they have nothing to say; a null or a
    // missing one would be another type for the client.
    for (const char* key : {"thdappid", "thdroomid", "wspace_url", "mspace_url", "dep_id"}) {
        EXPECT_TRUE(room[key].is_string()) << key;
    }
}

TEST_F(DevServerTest, RoomQueriesFailClearlyWithoutTheMessagingServer) {
    Config wrongSecret = config();
    // The devserver now shows FakeProsody a secret it does not know and gets 403. That number must
    // reach the "desc", so that the text tells why the rooms are missing and not just that they
    // are.
    wrongSecret.adminSecret = "wrong";
    start(wrongSecret);
    signInAs(kAlice);
    Reply reply =
        post("/plugins/controlchatroom/chatroomservlet",
             envelope("m1_chatroom_all_members", {{"userJID", "13800000001@kovara.local"}}));
    EXPECT_EQ(reply.json["status"], "1");
    EXPECT_NE(reply.json.value("desc", "").find("403"), std::string::npos) << reply.body;
}

TEST_F(DevServerTest, GroupSendDeliversOneChatMessagePerRecipient) {
    signInAs(kAlice);
    const std::string body = "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=0|||text=你好";
    Reply reply = post("/plugins/contacts/apis",
                       Json{{"version", "2.0"},
                            {"id", "654321"},
                            {"type", "m1_contact_p2p_send"},
                            {"action", "request"},
                            {"from_user", kAlice},
                            {"to_user", std::string(kBob) + "," + kCarol + "," + kBob},
                            {"body", body},
                            {"device_code", "0"}});
    ASSERT_EQ(reply.json["status"], "0") << reply.body;
    auto sent = prosody_.sent();
    // Bob stands in "to_user" twice, before and after Carol, and gets one message. The order is
    // that of the first mention.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["to"], std::string(kBob) + "@kovara.local");
    EXPECT_EQ(sent[1]["to"], std::string(kCarol) + "@kovara.local");
    for (const Json& m : sent) {
        EXPECT_EQ(m["from"], std::string(kAlice) + "@kovara.local");
        EXPECT_EQ(m["type"], "chat");
        EXPECT_EQ(m["body"], body);
        // 36 characters are the length of a UUID in text form. Each copy has an id of its own, as
        // the comparison after the loop demands, so that receipts can be told apart.
        EXPECT_EQ(m["id"].get<std::string>().size(), 36u);
        EXPECT_NE(m["xml"].get<std::string>().find("jabber:x:vesko_devicetype' value='0'"),
                  std::string::npos);
    }
    EXPECT_NE(sent[0]["id"], sent[1]["id"]);
}

TEST_F(DevServerTest, GroupSendFailures) {
    prosody_.refuseSendsTo(std::string(kCarol) + "@kovara.local");
    signInAs(kAlice);
    struct Case {
        const char* from;
        std::string to;
        const char* body;
        const char* descPart;
    };
    // In the first row Bob could be reached and Carol could not: the call as a whole fails and
    // names her number. The others fail on their arguments, each with a text of its own.
    const Case cases[] = {
        {kAlice, std::string(kBob) + "," + kCarol, "hi", kCarol},
        {kAlice, "x@evil", "hi", "无效的用户名"},
        {kAlice, "", "hi", "没有接收人"},
        {"13999999999", kBob, "hi", "from_user不是登录的用户"},
        {kAlice, kBob, "", "消息内容为空"},
    };
    for (const Case& c : cases) {
        Reply reply = post("/plugins/contacts/apis",
                           envelope("m1_contact_p2p_send",
                                    {{"from_user", c.from}, {"to_user", c.to}, {"body", c.body}}));
        EXPECT_EQ(reply.json["status"], "1") << c.to;
        EXPECT_NE(reply.json.value("desc", "").find(c.descPart), std::string::npos) << reply.body;
    }
}

// --- history ----------------------------------------------------------------------

TEST_F(DevServerTest, HistoryDownloadsNameAnArchiveOfTheConversation) {
    // The records differ in what should become of them: a message, its receipt, a message to
    // someone else, a line in Alice's room and one in a room without her. One stamp is ISO text
    // and the others are seconds, and both forms have to be read.
    prosody_.setArchive(Json::parse(R"([
        {"from": "13800000002@kovara.local", "to": "13800000001@kovara.local", "type": "chat",
         "id": "m1", "body": "hello", "stamp": 1767605400},
        {"from": "13800000001@kovara.local", "to": "13800000002@kovara.local", "type": "chat",
         "id": "m1-receipt", "body": "m1_feedback_msg@@@kovara-vesko@@@v1.0", "stamp": 1767605401},
        {"from": "13800000001@kovara.local", "to": "13800000003@kovara.local", "type": "chat",
         "id": "m2", "body": "to carol", "stamp": 1767605402},
        {"from": "13800000002@kovara.local", "to": "r1@conference.kovara.local",
         "type": "groupchat", "id": "g1", "body": "room hi", "stamp": "2026-01-05T09:31:00Z"},
        {"from": "13800000002@kovara.local", "to": "r2@conference.kovara.local",
         "type": "groupchat", "id": "g2", "body": "not alice's room", "stamp": 1767605500}
    ])"));
    prosody_.setRooms(Json::parse(R"([
        {"jid": "r1@conference.kovara.local", "members": {"13800000001@kovara.local": "member"}},
        {"jid": "r2@conference.kovara.local", "members": {"13800000002@kovara.local": "owner"}}
    ])"));

    signInAs(kAlice);
    // Asks for a history, follows the "file_url" and unpacks it. The result is the file's name up
    // to its first dot, together with the entries, because the entries are named after the
    // archive.
    auto fetch = [&](const std::string& path, const Json& request) {
        Reply reply = post(path, request);
        EXPECT_EQ(reply.json["status"], "0") << reply.body;
        std::string url = reply.json.value("file_url", "");
        EXPECT_EQ(url.rfind(server_->baseUrl() + "dfs/download/M00/", 0), 0u) << url;
        std::string name = url.substr(url.rfind('/') + 1);
        std::string base = name.substr(0, name.find('.'));
        // baseUrl() ends in "/", so cutting its length off the address also takes that slash, and
        // it is put back in front. The client then asks its own server for the path.
        Reply zip = get("/" + url.substr(server_->baseUrl().size()));
        EXPECT_EQ(zip.status, 200);
        return std::pair{base, unzipBytes(zip.body, dir_ / "scratch.zip")};
    };

    auto [chatBase, chat] =
        fetch("/apis/download_p2p_msg/v1.0", envelope("download_p2p_msg", {{"username", kAlice},
                                                                           {"relator", kBob},
                                                                           {"start_time", ""},
                                                                           {"end_time", ""},
                                                                           {"filter_msgId", ""}}));
    // One entry with a single line: the receipt is left out, although it runs between the same two
    // people, and so is the message to Carol.
    ASSERT_EQ(chat.size(), 1u);
    // A line is time, id, sender, receiver and the body in base64, with "###" between them. The
    // stamp 1767605400 is 09:30 UTC and is written as 17:30, eight hours later.
    EXPECT_EQ(chat[chatBase + ".txt"],
              "2026-01-05 17:30:00###m1###13800000002###13800000001###aGVsbG8=\n");

    auto [roomBase, room] = fetch("/httpserver/contact/apis/download_group_msg/v1.0",
                                  envelope("download_group_msg", {{"username", kAlice},
                                                                  {"groupId", "r1"},
                                                                  {"startTime", "20150101000000"},
                                                                  {"endTime", "20500101000000"}}));
    // The room appears by its bare name, without the domain. The ISO stamp 09:31 UTC becomes 17:31
    // by the same eight hours.
    EXPECT_EQ(room[roomBase + ".txt"], "2026-01-05 17:31:00###g1###13800000002###r1###" +
                                           foundation::base64Encode("room hi") + "\n");

    auto [allBase, all] = fetch(
        "/apis/download_msg/v1.0",
        envelope("download_msg", {{"username", kAlice}, {"start_time", ""}, {"end_time", ""}}));
    ASSERT_EQ(all.size(), 2u);
    // Two lines: the messages to and from Alice with anyone, m1 and m2. The receipt is dropped
    // here as well.
    EXPECT_EQ(std::count(all["p2p_" + allBase + ".txt"].begin(),
                         all["p2p_" + allBase + ".txt"].end(), '\n'),
              2);
    EXPECT_NE(all["group_" + allBase + ".txt"].find("###g1###"), std::string::npos);
    EXPECT_EQ(all["group_" + allBase + ".txt"].find("###g2###"), std::string::npos);

    // An empty start time asks from 0. "20150101000000" is read at UTC+8, which gives 1420041600,
    // eight hours before midnight UTC. The full download asks for Alice's own archive first and
    // then for r1; r2 is not asked about at all.
    EXPECT_EQ(prosody_.archiveQueries(),
              (std::vector<std::string>{
                  std::string(kAlice) + "@kovara.local|0", "r1@conference.kovara.local|1420041600",
                  std::string(kAlice) + "@kovara.local|0", "r1@conference.kovara.local|0"}));
}

TEST_F(DevServerTest, HistoryRefusesBadArguments) {
    signInAs(kAlice);
    const std::pair<std::string, Json> cases[] = {
        {"/apis/download_p2p_msg/v1.0",
         envelope("download_p2p_msg", {{"username", kAlice}, {"relator", "../x"}})},
        {"/httpserver/contact/apis/download_group_msg/v1.0",
         envelope("download_group_msg",
                  {{"username", kAlice}, {"groupId", "r1"}, {"startTime", "2015"}})},
        // A room the caller is no member of.
        {"/httpserver/contact/apis/download_group_msg/v1.0",
         envelope("download_group_msg", {{"username", kAlice}, {"groupId", "r1"}})},
    };
    for (const auto& [path, request] : cases) {
        EXPECT_EQ(post(path, request).json["status"], "1") << path;
    }
    // The requests must fail before the archive is asked. No rooms are set in this test, so the
    // membership of r1 is missing as well.
    EXPECT_TRUE(prosody_.archiveQueries().empty());
}

// --- conference service --------------------------------------------------------

TEST_F(DevServerTest, ConferenceServiceAnswersReportsWithXml) {
    // The XML comes under text/plain, so the type cannot be what decides. The id of the request
    // returns in the reply, and version 0 is the answer while no version is on offer.
    Reply reply = post("/plugins/conferenceService/conferenceservice",
                       "<message version='1.0.1'><id>123456</id><type>m2d_report_login_device"
                       "</type><uptype>1</uptype><action>report</action><userid>13800000001"
                       "</userid><device><dtype>ios_vokt</dtype><dversion>1.0</dversion></device>"
                       "</message>",
                       "text/plain; charset=utf-8");
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("<id>123456</id>"), std::string::npos);
    EXPECT_NE(reply.body.find("<versioninfo><version>0</version>"), std::string::npos);
    EXPECT_EQ(post("/plugins/conferenceService/conferenceservice", "junk", "text/xml").status, 400);
}

TEST_F(DevServerTest, PushDeliversToTheTokenOrToTheNumberThatReportedIt) {
    Reply registered = post("/push/register", Json{{"device", "desk-0001"}});
    ASSERT_EQ(registered.status, 200);
    const std::string token = registered.json.value("token", "");
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(post("/push/register", Json{{"device", "../x"}}).status, 400);
    EXPECT_EQ(post("/push/register", "[]").status, 400);

    // Sent before anyone polls: the payload has to wait in the server for the poll that follows.
    ASSERT_EQ(post("/_control/push?token=" + token, Json{{"aps", {{"alert", "一"}}}}).status, 200);
    Reply polled = get("/push/poll?token=" + token + "&wait=0");
    ASSERT_EQ(polled.status, 200);
    ASSERT_EQ(polled.json["payloads"].size(), 1u);
    EXPECT_EQ(polled.json["payloads"][0]["aps"]["alert"], "一");

    // The number is known once the phone signed in as it reported the token.
    EXPECT_EQ(post("/_control/push?phone=13800000001", Json{{"n", 1}}).status, 404);
    // The report names Alice's number. It is sent three times unchanged below, and just the
    // session differs.
    const std::string report = "<message version='1.0.1'><id>1</id><type>m2d_report_device</type>"
                               "<extension>13800000001</extension><device><devicetoken>" +
                               token + "</devicetoken></device></message>";
    // First nobody signed in, then Bob. In both rounds the number must stay unknown to the push
    // route, which is what the 404 after each refusal shows.
    for (const char* who : {"", kBob}) {
        session_.clear();
        if (*who)
            signInAs(who);
        Reply refused = post("/plugins/conferenceService/conferenceservice", report, "text/xml");
        EXPECT_NE(refused.body.find("<status>1</status>"), std::string::npos) << refused.body;
        EXPECT_EQ(post("/_control/push?phone=13800000001", Json{{"n", 1}}).status, 404) << who;
    }
    signInAs(kAlice);
    ASSERT_EQ(post("/plugins/conferenceService/conferenceservice", report, "text/xml").status, 200);
    ASSERT_EQ(post("/_control/push?phone=13800000001", Json{{"n", 2}}).status, 200);
    // The first payload here is n = 2: the earlier one was taken by the first poll, and the two
    // with n = 1 were refused and not kept for later.
    EXPECT_EQ(get("/push/poll?token=" + token).json["payloads"][0]["n"], 2);
    EXPECT_EQ(get("/_control/push").json["devices"][0]["phone"], "13800000001");

    // Not an object, too big, or an unknown token.
    EXPECT_EQ(post("/_control/push?token=" + token, "[1]").status, 400);
    // The text alone is as long as the bound, so with the braces and the name around it the
    // payload is just over.
    EXPECT_EQ(post("/_control/push?token=" + token,
                   Json{{"x", std::string(devserver::PushRelay::kMaxPayloadBytes, 'x')}})
                  .status,
              400);
    EXPECT_EQ(post("/_control/push?token=abcd", Json{{"n", 3}}).status, 404);
    EXPECT_EQ(get("/push/poll?token=abcd").status, 404);
}

TEST_F(DevServerTest, AVersionOfferedOnDemandReachesBothChecks) {
    const std::string report =
        "<message version='1.0.1'><id>9</id><type>m2d_report_login_device</type></message>";
    // Takes a new token each time, which also signs in again. The helper therefore still works
    // after the reset at the end, which drops sessions and tokens.
    auto permission = [&] {
        return post("/throwbill/CXF/rest/outsysservice/getclientupdate",
                    Json{{"token", token(kAlice)}, {"phone_no", kAlice}, {"phone", kAlice}})
            .json;
    };
    EXPECT_EQ(permission()["isupdate"], "0");

    // The address would be opened on the phones, so another scheme than a web address is refused,
    // and the offer stays as it was.
    EXPECT_EQ(post("/_control/version?version=2.1&url=javascript:x", "").status, 400);
    ASSERT_EQ(post("/_control/version?version=2.1.0&url=http%3A%2F%2F127.0.0.1%2Finstall.html"
                   "&notes=%E6%9B%B4%E5%BF%AB",
                   "")
                  .status,
              200);
    EXPECT_EQ(permission()["isupdate"], "1");
    // The notes went in percent-encoded and must come out as plain text in the XML. Both checks
    // have to read the same offer.
    EXPECT_NE(post("/plugins/conferenceService/conferenceservice", report, "text/plain")
                  .body.find("<versioninfo><version>2.1.0</version><content>更快</content>"
                             "<url>http://127.0.0.1/install.html</url>"),
              std::string::npos);

    // Withdrawn by a call without a version, and by a reset.
    ASSERT_EQ(post("/_control/version", "").status, 200);
    EXPECT_EQ(permission()["isupdate"], "0");
    ASSERT_EQ(post("/_control/version?version=3&url=http://h/", "").status, 200);
    ASSERT_EQ(post("/_control/reset", "").status, 200);
    EXPECT_EQ(permission()["isupdate"], "0");
}

// --- control hooks ----------------------------------------------------------------

TEST_F(DevServerTest, FailHookAnswersTheCannedReplyTheAskedNumberOfTimes) {
    const std::string path = "/plugins/contacts/apis";
    // A call that needs no session, so it can show the hooks at work without a sign-in. Its plain
    // answer has status "0", and the canned one has none, which tells them apart.
    const Json query = envelope("m1_contact_server_query", {{"username", kAlice}});
    ASSERT_EQ(post("/_control/fail?path=" + path + "&status=200&times=2", "{\"desc\":\"x\"}")
                  .json["status"],
              "0");
    // times=2 means two canned replies; the request after the loop reaches the real handler again.
    for (int i = 0; i < 2; ++i) {
        Reply canned = post(path, query);
        EXPECT_EQ(canned.status, 200);
        EXPECT_EQ(canned.json, Json::parse(R"({"desc":"x"})"));  // a reply without status
    }
    EXPECT_EQ(post(path, query).json["status"], "0");

    // times=0 sets no limit: the rule stays until the reset. The path is a beginning and not a
    // whole address, so "/dfs/" covers the upload. Nothing is stored, as the reply is given in
    // place of the handler.
    ASSERT_EQ(post("/_control/fail?path=/dfs/&status=500&times=0", "").status, 200);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(upload("a.jpg", "x").status, 500);
    EXPECT_EQ(storedFiles(), 0u);
    ASSERT_EQ(post("/_control/reset", "").status, 200);
    EXPECT_EQ(upload("a.jpg", "x").status, 200);

    // Half-way: two requests pass, the third fails, the fourth passes again.
    ASSERT_EQ(post("/_control/fail?path=" + path + "&skip=2", "").status, 200);
    // skip=2 lets two requests through and then fails one, as no `times` was given. Without a body
    // and a status of its own, the rule answers with status "-1".
    EXPECT_EQ(post(path, query).json["status"], "0");
    EXPECT_EQ(post(path, query).json["status"], "0");
    EXPECT_EQ(post(path, query).json["status"], "-1");
    EXPECT_EQ(post(path, query).json["status"], "0");

    EXPECT_EQ(post("/_control/fail?path=nope", "").status, 400);
    EXPECT_EQ(post("/_control/fail?path=/x&skip=-1", "").status, 400);
}

// Mangled replies: only JSON replies of the named paths, until cleared or
// reset; a bad request for it is refused.
TEST_F(DevServerTest, MangleHookBendsTheJsonRepliesOfItsPathsUntilCleared) {
    const std::string path = "/plugins/contacts/apis";
    const Json query = envelope("m1_contact_server_query", {{"username", kAlice}});
    // The answer before any rule, kept for comparison: when a rule is used up or cleared, the same
    // request must give exactly this again.
    const Json plain = post(path, query).json;
    ASSERT_EQ(plain["status"], "0");

    ASSERT_EQ(post("/_control/mangle?path=" + path + "&how=arrays", "").status, 200);
    for (int i = 0; i < 2; ++i) {
        const Reply bent = post(path, query);
        EXPECT_EQ(bent.status, 200);
        ASSERT_TRUE(bent.json.is_array()) << bent.body;
        // The object becomes an array with as many elements as it had members, so the values are
        // still there and only the shape is wrong. The body stays readable JSON and the status
        // stays 200.
        EXPECT_EQ(bent.json.size(), plain.size());
    }
    // Other paths and what is not JSON answer as ever.
    EXPECT_EQ(token(kAlice).empty(), false);
    ASSERT_EQ(post("/_control/mangle?how=swap", "").status, 200);
    EXPECT_EQ(upload("a.jpg", "x").status, 200);
    EXPECT_EQ(get("/_control/ping").json["status"], "0");

    ASSERT_EQ(post("/_control/mangle", "").status, 200);
    // A call without "how" takes the rule away. The next rule runs out by itself after one reply,
    // and the one after that, without a limit, is ended by the reset.
    EXPECT_EQ(post(path, query).json, plain);
    ASSERT_EQ(post("/_control/mangle?how=deep&times=1", "").status, 200);
    EXPECT_FALSE(post(path, query).json == plain);
    EXPECT_EQ(post(path, query).json, plain);
    ASSERT_EQ(post("/_control/mangle?how=drop", "").status, 200);
    ASSERT_EQ(post("/_control/reset", "").status, 200);
    EXPECT_EQ(post(path, query).json, plain);

    for (const char* bad : {"how=bend", "how=drop&path=x", "how=drop&times=-1", "how=drop&seed=-2"})
        EXPECT_EQ(post(std::string("/_control/mangle?") + bad, "").status, 400) << bad;
}

// An upload cut half-way: one too short to reach the offset passes and
// leaves the rule for the next, longer one, which is refused and kept nowhere.
TEST_F(DevServerTest, CutHookBreaksOffTheNextUploadLongerThanItsOffset) {
    ASSERT_EQ(post("/_control/cut?path=/dfs/upload/&after=1000", "").status, 200);
    EXPECT_EQ(upload("preview.jpg", std::string(800, 'p')).status, 200);
    // One file now. The cut upload must leave this number alone, so that no half of it remains in
    // the store.
    EXPECT_EQ(storedFiles(), 1u);
    const Reply cut = upload("film.mp4", std::string(5000, 'f'));
    EXPECT_EQ(cut.status, 400);
    EXPECT_NE(cut.body.find("the upload was cut short"), std::string::npos) << cut.body;
    EXPECT_EQ(storedFiles(), 1u);
    // Used up: the same film goes through whole now.
    EXPECT_EQ(upload("film.mp4", std::string(5000, 'f')).status, 200);
    EXPECT_EQ(storedFiles(), 2u);
}

TEST_F(DevServerTest, DelayHookHoldsTheRequestUntilTheClockMoves) {
    // The delay runs on this clock, so the test decides when it is over and needs no real waiting.
    foundation::ScopedVirtualClock clock;
    ASSERT_EQ(post("/_control/delay?ms=5000&path=/plugins/contacts/apis", "").status, 200);
    const std::string body = envelope("m1_contact_server_query", {{"username", kAlice}}).dump();
    auto pending = postAside("/plugins/contacts/apis", body);
    // The request is held once its delay is on the clock.
    while (clock->pendingCount() == 0 && pending.wait_for(0s) != std::future_status::ready) {
        // The second condition ends the loop when the reply came without being held. The check
        // below then fails, where otherwise the loop would spin for good.
        std::this_thread::yield();
    }
    ASSERT_EQ(clock->pendingCount(), 1u);
    // One millisecond short of the 5000 the request is still held; the next one lets it go. The
    // wait of 0 s just looks and does not give it time.
    clock->advance(4999ms);
    EXPECT_EQ(pending.wait_for(0s), std::future_status::timeout);
    clock->advance(1ms);
    EXPECT_EQ(pending.get(), 200);
    // Used up: the next request is not held.
    EXPECT_EQ(post("/plugins/contacts/apis", body).status, 200);
}

TEST_F(DevServerTest, HoldKeepsTheRequestUntilTheTestReleasesIt) {
    ASSERT_EQ(post("/_control/hold?path=/plugins/contacts/apis", "").status, 200);
    const std::string body = envelope("m1_contact_server_query", {{"username", kAlice}}).dump();
    auto pending = postAside("/plugins/contacts/apis", body);
    // The request reached the server and waits there, whatever time passes.
    Json held;
    // Asks the server itself whether the request has arrived, since sending it on another thread
    // says nothing about that. Here too the loop ends when the reply comes unheld.
    while ((held = get("/_control/held").json["held"]).empty() &&
           pending.wait_for(0s) != std::future_status::ready) {
        std::this_thread::yield();
    }
    EXPECT_EQ(held, Json::array({"/plugins/contacts/apis"}));
    EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
    // A held request is not yet in the journal, so a test that reads the journal sees just what
    // was let through.
    EXPECT_EQ(get("/_control/requests?path=/plugins/").json["requests"].size(), 0u);
    // Other paths pass.
    EXPECT_EQ(get("/_control/ping").status, 200);

    EXPECT_EQ(post("/_control/hold/release", "").json["released"], 1);
    EXPECT_EQ(pending.get(), 200);
    EXPECT_EQ(get("/_control/held").json["held"].size(), 0u);
    // Used up: the next request is not held, and releasing nothing says so.
    EXPECT_EQ(post("/plugins/contacts/apis", body).status, 200);
    EXPECT_EQ(post("/_control/hold/release", "").json["released"], 0);
    EXPECT_EQ(post("/_control/hold?path=nope", "").status, 400);
    EXPECT_EQ(post("/_control/hold?times=-1", "").status, 400);
}

TEST_F(DevServerTest, AResetReleasesEveryHeldRequest) {
    ASSERT_EQ(post("/_control/hold?path=/plugins/&times=0", "").status, 200);
    const std::string body = envelope("m1_contact_server_query", {{"username", kAlice}}).dump();
    auto first = postAside("/plugins/contacts/apis", body);
    auto second = postAside("/plugins/contacts/apis", body);
    // Both must be waiting before the reset comes. If it came earlier, the second request would
    // find no hold and pass, and the test would show nothing about releasing several.
    while (get("/_control/held").json["held"].size() < 2)
        std::this_thread::yield();
    ASSERT_EQ(post("/_control/reset", "").status, 200);
    EXPECT_EQ(first.get(), 200);
    EXPECT_EQ(second.get(), 200);
    // The hold went with the reset.
    EXPECT_EQ(post("/plugins/contacts/apis", body).status, 200);
}

TEST_F(DevServerTest, JournalShowsWhatClientsSent) {
    post("/plugins/contacts/apis", envelope("m1_contact_server_query", {{"username", kAlice}}));
    upload("a.jpg", "bytes");
    Reply journal = get("/_control/requests?path=/plugins/");
    // One entry, although the upload came too: the filter goes by the beginning of the path.
    ASSERT_EQ(journal.json["requests"].size(), 1u);
    const Json& entry = journal.json["requests"][0];
    EXPECT_EQ(entry["method"], "POST");
    EXPECT_EQ(entry["status"], 200);
    EXPECT_EQ(Json::parse(entry["body"].get<std::string>())["username"], kAlice);
    Reply all = get("/_control/requests");
    // Two entries after four calls: the control calls are not written down. The order is that of
    // arrival, so the upload is at index 1.
    EXPECT_EQ(all.json["requests"].size(), 2u);
    EXPECT_EQ(all.json["requests"][1]["query"], "type=upload&fileNameOrId=a.jpg");
}

TEST_F(DevServerTest, ResetGoesBackToTheSeed) {
    std::string t = token(kAlice);
    ASSERT_EQ(upload("a.jpg", "x").status, 200);
    ASSERT_EQ(post("/_control/reset", "").json["status"], "0");
    // Empty although the reset itself was a request, since control calls leave no entry.
    EXPECT_EQ(get("/_control/requests").json["requests"].size(), 0u);
    EXPECT_EQ(storedFiles(), 0u);
    // The session went too; signed in again, the old token is refused.
    EXPECT_EQ(personCard(t).json["status"], "1");
    signInAs(kAlice);
    EXPECT_EQ(personCard(t).json["status"], "0013");
}

TEST_F(DevServerTest, StateOutlivesARestart) {
    std::string t = token(kAlice);
    Reply uploaded = upload("keep.jpg", "kept");
    std::string fileId = xmlResult(uploaded.body);
    // The same state directory and a new server. The token and the file must come from what the
    // first one wrote to disk.
    start(config());
    // The sessions are the running server's: the phone signs in again.
    signInAs(kAlice);
    EXPECT_EQ(personCard(t).json["status"], "0");
    EXPECT_EQ(get("/dfs/download/M00" + fileId.substr(10)).body, "kept");
}

}  // namespace
}  // namespace devserver

namespace devserver {
namespace {

// A granted red packet: the notice from the system account goes through
// Prosody, the list shows it in decimal yuan, and it is claimed once.
TEST_F(DevServerTest, ARedPacketIsGrantedNoticedListedAndClaimedOnce) {
    // An unknown number, a fraction finer than a cent, a negative sum and nothing at all. None of
    // them may send a notice, which the check after the loop holds.
    for (const char* bad : {"?mobile=19900000000&money=1", "?mobile=13800000003&money=1.005",
                            "?mobile=13800000003&money=-1", "?mobile=13800000003&money=0"})
        EXPECT_EQ(post(std::string("/_control/redpacket") + bad, "").status, 400) << bad;
    EXPECT_TRUE(prosody_.sent().empty());

    Reply granted = post("/_control/redpacket?mobile=13800000003&money=1.5&question=RP-1", "");
    ASSERT_EQ(granted.status, 200) << granted.body;
    EXPECT_EQ(granted.json["question_id"], "RP-1");
    // The number of the packet is taken, so the second grant is refused. The message count below
    // stays at one, which shows that this refusal sent nothing either.
    EXPECT_EQ(post("/_control/redpacket?mobile=13800000003&money=1&question=RP-1", "").status,
              400);
    auto sent = prosody_.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["from"], "900@kovara.local");
    EXPECT_EQ(sent[0]["to"], "13800000003@kovara.local");
    EXPECT_NE(sent[0]["body"].get<std::string>().find("|||type=1001|||subtype=10|||moneytype=1"),
              std::string::npos);

    const std::string phone = "13800000003";
    const std::string tok = token(phone);
    // Adds the number and the token to each call, so the calls below show just what belongs to the
    // packets.
    auto rest = [&](const char* method, Json body) {
        body["phone_no"] = phone;
        body["token"] = tok;
        return post(std::string("/throwbill/CXF/rest/staffservice/") + method, body);
    };
    Reply list = rest("msErGiftMy", {{"pno", "1"}, {"psize", "20"}});
    ASSERT_EQ(list.json["status"], "0") << list.body;
    const Json packets = list.json["data"]["GIFT_LIST"];
    ASSERT_EQ(packets.size(), 2u);  // with the system's hidden welcome packet
    EXPECT_EQ(packets[1]["MONEY"], "1.50");
    EXPECT_EQ(packets[1]["QUESTION_TITLE"], phone);
    // The sum counts claimed packets: the new one is in the list with 1.50 but adds nothing yet.
    // After the claim the total is 1.50.
    EXPECT_EQ(list.json["data"]["TOTAL_MONEY"], "0.00");

    EXPECT_EQ(rest("msErGiftGet", {{"questions", "RP-1"}, {"type", "1"}}).json["status"], "0");
    // The same claim again gives "2", and the totals after it still count the packet once.
    EXPECT_EQ(rest("msErGiftGet", {{"questions", "RP-1"}, {"type", "1"}}).json["status"], "2");
    list = rest("msErGiftMy", {{"pno", "1"}, {"psize", "20"}});
    EXPECT_EQ(list.json["data"]["TOTAL_GIFT"], "1");
    EXPECT_EQ(list.json["data"]["TOTAL_MONEY"], "1.50");
}

}  // namespace
}  // namespace devserver

namespace devserver {
namespace {

TEST_F(DevServerTest, TheExpressionAddressServesThePackWithItsPicturesHere) {
    Reply address = post("/httpserver/auth/apis/get_expression_url/v1.0",
                         envelope("get_expression_url", {{"mobile", kAlice}}).dump(),
                         "text/html");
    ASSERT_EQ(address.json["status"], "0") << address.body;
    const std::string url = address.json["url"];
    // Built from the port and not from the reply, so an address that points to another server
    // fails here before anything is fetched.
    const std::string base = "http://127.0.0.1:" + std::to_string(server_->port()) + "/";
    ASSERT_EQ(url.rfind(base, 0), 0u) << url;

    Reply description = get("/" + url.substr(base.size()));
    ASSERT_EQ(description.status, 200);
    // The first line of the description is one JSON object, and what follows the line break is not
    // looked at. A description of a single line works too, as substr then takes all of it.
    const Json category = Json::parse(description.body.substr(0, description.body.find('\n')));
    const std::string suburl = category["suburl"];
    EXPECT_EQ(suburl, base + "dfs/download/M00/expression/");
    ASSERT_FALSE(category["list"].empty());
    for (const char* field : {"image", "selected_image"}) {
        Reply tab = get("/dfs/download/M00/expression/" + category[field].get<std::string>());
        EXPECT_EQ(tab.status, 200) << field;
    }
    Reply first = get("/dfs/download/M00/expression/" + category["list"][0]["name"].get<std::string>());
    EXPECT_EQ(first.status, 200);
    // Both versions of the format begin with "GIF8", so the test holds that a picture came and not
    // an error page with status 200.
    EXPECT_EQ(first.body.substr(0, 4), "GIF8");
    // Only the pack's own files.
    EXPECT_EQ(get("/dfs/download/M00/expression/..%2Faccounts.json").status, 404);
    EXPECT_EQ(get("/dfs/download/M00/expression/none.gif").status, 404);
}

// The deployment's own files: the package is offered to a terminal without
// it and not again, and both addresses the replies name serve what they say.
TEST_F(DevServerTest, TheWelcomePictureAndTheCustomInformationPackageAreServedHere) {
    // Asks as a terminal that has the given version. "0" stands for one without the package, and
    // it is offered version 1.
    const auto query = [&](const char* version) {
        return post("/httpserver/contact/apis/get_terminal_cstm/v1.0",
                    envelope("get_terminal_cstm", {{"username", kAlice}, {"currVersion", version}}));
    };
    Reply offer = query("0");
    ASSERT_EQ(offer.json["status"], "0") << offer.body;
    EXPECT_EQ(offer.json["currVersion"], "1");
    const std::string base = "http://127.0.0.1:" + std::to_string(server_->port()) + "/";
    const std::string url = offer.json["url"];
    ASSERT_EQ(url.rfind(base, 0), 0u) << url;
    Reply package = get("/" + url.substr(base.size()));
    ASSERT_EQ(package.status, 200);
    const auto entries = unzipBytes(package.body, dir_ / "custom.zip");
    ASSERT_EQ(entries.count("custom-styles.json"), 1u);
    const Json styles = Json::parse(entries.at("custom-styles.json"));
    ASSERT_TRUE(styles.is_array());
    EXPECT_EQ(styles.size(), 2u);
    Reply current = query("1");
    EXPECT_EQ(current.json["status"], "0");
    // Up to date is a success with an empty address, not an error: the status stays "0" and there
    // is just nothing to fetch.
    EXPECT_EQ(current.json["url"], "");

    Reply welcome = post("/plugins/contacts/apis",
                         envelope("m1_contact_bg", {{"mobile", kAlice}, {"device_type", "phone"}}));
    ASSERT_EQ(welcome.json["status"], "0") << welcome.body;
    const std::string picture = welcome.json["url"];
    ASSERT_EQ(picture.rfind(base, 0), 0u) << picture;
    Reply bytes = get("/" + picture.substr(base.size()));
    EXPECT_EQ(bytes.status, 200);
    // A PNG file has the letters at the second to fourth byte, after one byte that is no text,
    // hence the start at 1.
    EXPECT_EQ(bytes.body.substr(1, 3), "PNG");

    EXPECT_EQ(get("/dfs/download/M00/welcome/..%2Faccounts.json").status, 404);
    EXPECT_EQ(get("/dfs/download/M00/custom/custom-2.zip").status, 404);
}

// --- texts for people and the microblog sign-in -----------------------------------

TEST_F(DevServerTest, FailureTextsAreInChineseAsTheOperatorsServersAnswer) {
    struct Case {
        const char* path;
        Json body;
        const char* status;
        const char* desc;
    };
    const std::string rest = "/throwbill/CXF/rest/";
    // The rows below run under Alice's session. The one that names Bob therefore fails for his
    // name, and the one without a token for the token, instead of each failing for a missing
    // sign-in.
    signInAs(kAlice);
    const Case cases[] = {
        {"/httpserver/auth/apis/m1_contact_voktlogin/v1.0",
         envelope("m1_contact_voktlogin", {{"username", "008619900000000"}, {"password", "x"}}),
         "2", "该手机号码尚未注册"},
        {"/httpserver/auth/apis/m1_contact_voktlogin/v1.0",
         envelope("m1_contact_voktlogin",
                  {{"username", std::string("0086") + kAlice}, {"password", "wrong"}}),
         "3", "密码错误"},
        {"/httpserver/auth/apis/m1_send_dynamic_pwd/v1.0",
         envelope("m1_send_dynamic_pwd", {{"mobile", "19900000000"}}), "2", "该手机号码尚未注册"},
        {"/httpserver/auth/apis/m1_send_verify_code/v1.0",
         envelope("m1_send_verify_code", {{"mobile", "abc"}}), "2", "缺少手机号码或格式不正确"},
        {"/httpserver/auth/apis/m1_register_via_mobile/v1.0",
         envelope("m1_register_via_mobile", {{"mobile", "008613912340000"}, {"verify_code", "1"}}),
         "3", "验证码已失效"},
        {"/httpserver/auth/apis/m1_auth_oaccount/v1.0",
         envelope("m1_auth_oaccount", {{"account", "0000"}, {"opt", "0"}}), "2",
         "该帐号尚未绑定手机号码"},
        {"/httpserver/common/apis/m1_contact_nickname_query/v1.0",
         envelope("m1_contact_nickname_query", {{"username", "19900000000"}}), "2", "帐号不存在"},
        {"/httpserver/contact/apis/get_msg_status/v1.0",
         envelope("get_msg_status", {{"username", kBob}}), "1", "username不是登录的用户"},
        {"/plugins/contacts/apis",
         envelope("m1_contact_p2p_send", {{"from_user", kAlice}, {"to_user", ""}, {"body", "hi"}}),
         "1", "没有接收人"},
        {"/plugins/controlchatroom/chatroomservlet",
         envelope("m1_group_add", {{"username", kAlice}, {"subject", ""}}), "1",
         "群组名称为空或过长"},
        {"/throwbill/CXF/rest/staffservice/qrystaffroles", Json{{"phone_no", kAlice}}, "0013",
         "缺少令牌"},
        {"/httpserver/auth/apis/m1_contact_voktlogin/v1.0", envelope("m1_other"), "-32600",
         "地址中的方法是 m1_contact_voktlogin，但\"type\"是 m1_other"},
    };
    for (const Case& c : cases) {
        Reply reply = post(c.path, c.body);
        EXPECT_EQ(reply.json["status"], c.status) << c.path << " " << reply.body;
        EXPECT_EQ(reply.json["desc"], c.desc) << c.path;
    }
    // A business failure, behind a valid token.
    Reply question = post(rest + "questionservice/handlequestion",
                          Json{{"token", token(kAlice)}, {"phone_no", kAlice},
                               {"question_id", "no-such-question"}, {"question_operation", "5"}});
    EXPECT_EQ(question.json.value("desc", ""), "问题不存在") << question.body;
}

TEST_F(DevServerTest, AMicroblogAccountSignsInThroughItsBinding) {
    // These helpers go through post(), so they send whatever cookie session_ holds at that moment.
    // The outcome of the binding query depends on it.
    auto authorise = [this](const char* platform, const char* name, const char* password) {
        return post("/oauth/authorize",
                    Json{{"platform", platform}, {"account", name}, {"password", password}});
    };
    auto accounts = [this](const Json& tokens) {
        return post("/oauth/accounts", Json{{"tokens", tokens}});
    };
    auto query = [this](const std::string& usid, const char* opt) {
        return post("/httpserver/auth/apis/m1_auth_oaccount/v1.0",
                    envelope("m1_auth_oaccount", {{"account", usid}, {"opt", opt}}));
    };

    // A refused sign-in is told by "code" in the JSON: a wrong password, or an account of the
    // other platform. A platform the server does not know is a bad request, with 400 as the HTTP
    // status.
    EXPECT_EQ(authorise("sina", "zhangwei@weibo.demo", "nope").json["code"], 401);
    EXPECT_EQ(authorise("tencent", "zhangwei@weibo.demo", "123456").json["code"], 401);
    EXPECT_EQ(authorise("facebook", "x", "y").status, 400);
    Reply signedIn = authorise("sina", "zhangwei@weibo.demo", "123456");
    ASSERT_EQ(signedIn.json["code"], 200) << signedIn.body;
    const std::string token = signedIn.json["access_token"];

    // One token is good and one unknown: the call succeeds and leaves the unknown one out. With no
    // good token at all it fails with 401, and a token counts for its own platform alone.
    Reply found = accounts(Json{{"sina", token}, {"tencent", "T-unknown"}});
    ASSERT_EQ(found.json["code"], 200) << found.body;
    EXPECT_EQ(found.json["accounts"]["sina"]["usid"], "2810000001");
    EXPECT_FALSE(found.json["accounts"].contains("tencent"));
    EXPECT_EQ(accounts(Json{{"sina", "T-unknown"}}).json["code"], 401);
    EXPECT_EQ(accounts(Json{{"tencent", token}}).json["code"], 401) << "a token of another platform";
    EXPECT_EQ(post("/oauth/accounts", "[]").status, 400);

    // The seed binds it to 13800000001, whose password signs in, on the
    // connection that authorised it (its cookie).
    ASSERT_TRUE(signedIn.setCookie.starts_with("KVOAUTH=")) << signedIn.setCookie;
    // Puts the cookie of the authorisation where the session cookie is kept otherwise, so post()
    // sends it with the binding query.
    session_ = signedIn.setCookie;
    Reply bound = query("2810000001", "0");
    ASSERT_EQ(bound.json["status"], "0") << bound.body;
    EXPECT_EQ(bound.json["list"], Json::array({std::string("0086") + kAlice}));
    EXPECT_EQ(bound.json["pwd"], "123456");
    // Two kinds of refusal: "2" for an account bound to no number, "1" further down for one that
    // is bound but was not authorised on this connection.
    EXPECT_EQ(query("2810000099", "0").json["status"], "2");
    // Another bound account's password stays unsaid, as on a connection
    // that authorised nothing.
    Reply other = query("3920000002", "1");
    EXPECT_EQ(other.json["status"], "1") << other.body;
    EXPECT_FALSE(other.json.contains("pwd")) << other.body;
    session_.clear();
    EXPECT_FALSE(query("2810000001", "0").json.contains("pwd"));

    // A reset drops the tokens and the authorisations and keeps the seed's bindings.
    session_ = signedIn.setCookie;
    ASSERT_EQ(post("/_control/reset", "").status, 200);
    EXPECT_EQ(accounts(Json{{"sina", token}}).json["code"], 401);
    EXPECT_EQ(query("2810000001", "0").json["status"], "1");
    // The reset ended the authorisations, so a new one is needed. The account that got "1" above
    // now gets "0": the binding was there all along, and just the authorisation was missing.
    session_ = authorise("tencent", "wangfang@t.qq.demo", "123456").setCookie;
    EXPECT_EQ(query("3920000002", "1").json["status"], "0");
}

TEST_F(DevServerTest, NewPeopleSignUpOnTheMicroblogPlatformsUnboundOrBound) {
    auto signUp = [this](const Json& body) { return post("/_control/microblog/account", body); };
    // Twice the same request: the server makes up number and name itself, and both must differ, or
    // two tests could get the same person.
    Reply first = signUp(Json{{"platform", "sina"}});
    Reply second = signUp(Json{{"platform", "sina"}});
    ASSERT_EQ(first.json["status"], "0") << first.body;
    EXPECT_NE(first.json["usid"], second.json["usid"]);
    EXPECT_NE(first.json["name"], second.json["name"]);
    // The account authorises with its password; bound to no number yet.
    Reply authorised = post("/oauth/authorize", Json{{"platform", "sina"},
                                                     {"account", first.json["name"]},
                                                     {"password", first.json["password"]}});
    ASSERT_EQ(authorised.json["code"], 200) << authorised.body;
    EXPECT_EQ(authorised.json["usid"], first.json["usid"]);
    auto query = [this](const Json& usid, const char* opt) {
        return post("/httpserver/auth/apis/m1_auth_oaccount/v1.0",
                    envelope("m1_auth_oaccount", {{"account", usid}, {"opt", opt}}));
    };
    // Status "2" although this connection authorised nothing in its cookie: that no number is
    // bound is answered before the authorisation is asked about.
    EXPECT_EQ(query(first.json["usid"], "0").json["status"], "2");

    // Signed up bound: the binding query answers the number's user name to
    // the connection that authorised it.
    Reply bound = signUp(Json{{"platform", "tencent"}, {"bound", kAlice}});
    ASSERT_EQ(bound.json["status"], "0") << bound.body;
    // The cookie is taken from this authorisation straight into session_; without it the query
    // below would be refused with "1".
    session_ = post("/oauth/authorize", Json{{"platform", "tencent"},
                                             {"account", bound.json["name"]},
                                             {"password", bound.json["password"]}})
                   .setCookie;
    Reply found = query(bound.json["usid"], "1");
    ASSERT_EQ(found.json["status"], "0") << found.body;
    EXPECT_EQ(found.json["list"], Json::array({std::string("0086") + kAlice}));

    EXPECT_EQ(signUp(Json{{"platform", "facebook"}}).status, 400);
    // A number that cannot be one is refused at the sign-up, so no account is bound to a name that
    // does not exist.
    EXPECT_EQ(signUp(Json{{"platform", "sina"}, {"bound", "../x"}}).status, 400);
    EXPECT_EQ(post("/_control/microblog/account", "[]").status, 400);

    // A reset forgets them.
    ASSERT_EQ(post("/_control/reset", "").status, 200);
    EXPECT_EQ(post("/oauth/authorize", Json{{"platform", "sina"},
                                            {"account", first.json["name"]},
                                            {"password", "123456"}})
                  .json["code"],
              401);
    // "2" and not "1": the binding went with the account. The bindings of the seed, in contrast,
    // outlive a reset.
    EXPECT_EQ(query(bound.json["usid"], "1").json["status"], "2");
}

}  // namespace
}  // namespace devserver
