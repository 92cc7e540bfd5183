// The application core's services against the local stack's devserver and the
// real stores: avatars fetched from the server (a corrupt photo keeps the old
// one), the registration sync in batches of 40 with a server failure half-way,
// the custom-information package downloaded and installed (a hostile archive
// refused), cleaning that keeps every file the message store points to, and
// row heights with the real text measurer, and the engine's message-status
// query on the server's own path.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <regex>
#include <thread>

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "app/avatar/AvatarLoader.h"
#include "app/testing/TempDirectory.h"
#include "app/testing/TestPictures.h"
#include "messaging/session/AppEngineServices.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestZip.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/HttpClient.h"
#include "platform/render/PangoTextMeasurer.h"
#include "store/contacts/DBAction.h"
#include "store/contacts/SharedContactsStore.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/RoomControl.h"
#include "tests/integration/ServerClientOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/app/StoreNeighbours.h"

namespace {

namespace fs = std::filesystem;
namespace files = foundation::files;
using foundation::Json;
using integration::stack;

// The fixture signs in as kUser, while kFriend is the other party: the owner of the fetched photo
// and the sender of the stored messages.
constexpr const char* kUser = "13800000001";
constexpr const char* kFriend = "13800000002";

// Every case of this program works in one private root folder.
class PrivateRoot : public ::testing::Environment {
  public:
    // The folder is made here rather than in a constructor, because the environment object is
    // built during static initialisation. The root must be set before the first test runs, since
    // the stores and the avatar and document folders are used from then on.
    void SetUp() override {
        root_.emplace();
        files::setRootDirectory(root_->path());
    }
    // GoogleTest never deletes its environments: the folder goes here.
    void TearDown() override { root_.reset(); }

  private:
    // Optional, so that the folder's life runs from SetUp to TearDown and not with the object,
    // which is never destroyed.
    std::optional<TempDirectory> root_;
};
// The initialiser registers the environment before RUN_ALL_TESTS starts, and GoogleTest then owns
// the pointer. The variable exists only to make that call happen, so nothing reads it.
[[maybe_unused]] const auto* const kPrivateRoot =
    ::testing::AddGlobalTestEnvironment(new PrivateRoot);

// The server client with one seam: a hook that runs before each registration
// query, so a test can make the server fail between two batches.
class HookedServerClient : public ServerClient {
  public:
    // Shares ownership of the real client. Each override hands its arguments on unchanged,
    // callbacks moved rather than copied, so the app sees the real client's behaviour in
    // everything but the hook.
    explicit HookedServerClient(std::shared_ptr<ServerClient> real) : real_(std::move(real)) {}
    // Gets the number of the query, counted from 1, and runs on the thread that makes the query,
    // before the request leaves. It is a plain function object without a lock, so set or clear it
    // only while no sync is running. Empty means no hook.
    std::function<void(int call)> beforeRegistrationQuery;

    foundation::Result<Json> callMethodDorvaSync(const std::string& e, const std::string& m,
                                                 const Json& b) override {
        return real_->callMethodDorvaSync(e, m, b);
    }
    void JsonContactServerQueryCallBack(Completion c) override {
        real_->JsonContactServerQueryCallBack(std::move(c));
    }
    void JsonContactIsOnlineASynArray(const std::vector<std::string>& m) override {
        real_->JsonContactIsOnlineASynArray(m);
    }
    // The one override that does more than forward. The hook returns before the real query starts,
    // so a failure it arms on the server meets this very query. Queries made without a hook are
    // not counted, and the count is not set back between syncs.
    std::optional<std::vector<std::string>> JsonContactIsOnlineSynDic(const Json& r) override {
        if (beforeRegistrationQuery)
            beforeRegistrationQuery(++queries_);
        return real_->JsonContactIsOnlineSynDic(r);
    }
    void JsonQueryCustomInfoAndCallBack(Completion c) override {
        real_->JsonQueryCustomInfoAndCallBack(std::move(c));
    }
    void JsonQueryBatchLabel(const std::vector<std::string>& j) override {
        real_->JsonQueryBatchLabel(j);
    }
    void JsonQueryIsUploadPersonalPicture() override { real_->JsonQueryIsUploadPersonalPicture(); }
    void JsonContactBG() override { real_->JsonContactBG(); }
    void JsonReportOperation(const Json& o, Completion c) override {
        real_->JsonReportOperation(o, std::move(c));
    }
    void JsonCheckUpdateAndCallBack(TextCompletion c) override {
        real_->JsonCheckUpdateAndCallBack(std::move(c));
    }
    void JsonDownloadExprfile(const Json& r) override { real_->JsonDownloadExprfile(r); }
    void TDJsonSignInandCallBack(Completion c) override {
        real_->TDJsonSignInandCallBack(std::move(c));
    }
    void TDJsonCheckUserisAllowUpdateByMobile(const std::string& m, Completion c) override {
        real_->TDJsonCheckUserisAllowUpdateByMobile(m, std::move(c));
    }
    void TDSaveLoginIofo(const std::string& v, const std::optional<std::string>& p,
                         const std::optional<std::string>& r, const std::string& t,
                         const std::string& pt, const std::string& os, Completion c) override {
        real_->TDSaveLoginIofo(v, p, r, t, pt, os, std::move(c));
    }
    void TDJsonPersonDetailByPhoneNo(const std::string& u, Completion c) override {
        real_->TDJsonPersonDetailByPhoneNo(u, std::move(c));
    }
    void TDJsonGetABIDsInfoByUserId(const std::string& u, const std::string& g,
                                    Completion c) override {
        real_->TDJsonGetABIDsInfoByUserId(u, g, std::move(c));
    }
    void TDJsonGetProjectsInfoByUserId(const std::string& u, const std::string& g,
                                       Completion c) override {
        real_->TDJsonGetProjectsInfoByUserId(u, g, std::move(c));
    }
    void getCanChooseQuestionType(Json f, Completion c) override {
        real_->getCanChooseQuestionType(std::move(f), std::move(c));
    }
    void setDownloadWithURL(const std::string& url, const std::string& folder,
                            const std::string& name,
                            std::function<void(std::int64_t, std::int64_t)> progress,
                            std::function<void()> success,
                            std::function<void(const foundation::Status&)> failure) override {
        real_->setDownloadWithURL(url, folder, name, std::move(progress), std::move(success),
                                  std::move(failure));
    }
    void reportInfo(const std::string& type) override { real_->reportInfo(type); }

  private:
    std::shared_ptr<ServerClient> real_;
    // Atomic because the sync that makes the queries runs on a thread of its own, not on the
    // test's.
    std::atomic<int> queries_{0};
};

// Wires the process-wide MySingleton to the local stack before each test and takes the wiring out
// again afterwards. The singleton, its caches and the root folder outlive a single test, so a new
// test must not count on them being fresh beyond what SetUp clears.
class AppServicesIntegration : public ::testing::Test {
  protected:
    // The order matters: configuration and user come first, then the client built from them, then
    // the stores and the sign-in services, and last the server's reset and the sign-in. On a skip
    // GoogleTest still calls TearDown, which therefore may not rely on anything set below the
    // check.
    void SetUp() override {
        if (!stack().hasDevserver())
            GTEST_SKIP() << "devserver not built";
        foundation::RunLoop::main();
        // Paths are appended to the base without a leading slash, as in base + "_control/reset",
        // so it has to end in one.
        base = stack().httpBase;
        MySingleton::Configuration config;
        config.businessBase = base;
        app.setConfiguration(config);
        app.userDefaults().set(kUserNameKey, kUser);
        app.setUserMobile(kUser);
        app.setUserSessionId("S-integration");

        JsonRpcMethods::Options options;
        options.addresses = net::ServiceAddresses::forSingleBase(base, stack().mucDomain);
        client = JsonRpcMethods::create(app, options);
        // The app gets the wrapper while the fixture keeps the client inside it. Both lead to the
        // same object, so a sign-in through client also counts for the requests the app makes
        // through server.
        server = std::make_shared<HookedServerClient>(client);
        app.setServerClient(server);
        app.setContactsStore(std::make_shared<contacts::SharedContactsStore>());
        app.setMessageStore(std::make_shared<IMDBMessageStore>());
        app.setSignIn(std::make_shared<StoreMarkingSignIn>());
        app.installNetworkMonitor();
        app.nwStatusRefresher()->nwStatusRefresh();
        // The cache is not tied to one test. An avatar left from an earlier one could be answered
        // from memory, and the server would not be asked.
        GlobalCache::clearCachedObjects(GlobalCache::kAvatarSynInfo);
        GlobalCache::clearCachedObjects(GlobalCache::kAvatar);
        // The reset also starts the server's request log afresh, which is why tests can expect
        // absolute counts from requestsTo. It has to come before signIn, as it would end the new
        // session.
        post("_control/reset", "");
        signIn();
    }
    // The servers act for the account signed in on the client's connection;
    // a reset of the devserver ends every session.
    void signIn() {
        const auto signedIn = integration::signInWithClient(*client, kUser);
        // The answer is handled while the main loop is pumped, so waiting without pumping would
        // not do. A failure here during SetUp keeps the test body from running.
        ASSERT_TRUE(pumpUntil([&] { return *signedIn; }));
    }
    // The singleton lives on after the fixture, so it must let go of this test's client and
    // network refresher.
    void TearDown() override {
        app.setServerClient(nullptr);
        app.setNwStatusRefresher(nullptr);
        // The shared message store is closed here rather than at exit.
        if (auto store = IMDBAction::instance())
            store->resetDb();
    }

    // Sends the body as JSON with the control secret added. A failed request is recorded and gives
    // a null value; a body that is not JSON gives a discarded value instead of an exception.
    // EXPECT is used because ASSERT cannot leave a function that returns a value.
    Json post(const std::string& path, const std::string& body) {
        auto reply = http.perform(integration::withControlSecret(
            http::Request::post(base + path, http::Body::bytes(body), "application/json")));
        EXPECT_TRUE(reply.isOk()) << reply.status().message();
        if (!reply.isOk())
            return nullptr;
        return Json::parse(reply->body, nullptr, false);
    }
    Json rpc(const std::string& method, Json params) {
        params["version"] = "1.0";
        params["id"] = "123456";
        params["type"] = method;
        params["action"] = "request";
        return post("httpserver/common/apis/" + method + "/v1.0", params.dump());
    }
    // `user` changes the photo on a phone of its own, signed in there.
    std::string uploadPhoto(const std::string& user, const std::string& bytes) {
        // A second connection keeps the fixture's own session signed in as kUser while another
        // account uploads.
        auto phone = integration::newConnection();
        EXPECT_TRUE(integration::signInOn(*phone, user));
        Json reply =
            integration::rpcOn(*phone, "httpserver/common/apis/m1_contact_photo_upload/v1.0",
                               "m1_contact_photo_upload",
                               {{"username", user},
                                {"photo_type", "png"},
                                {"photo_content", foundation::base64Encode(bytes)}});
        EXPECT_EQ(reply["status"], "0") << reply.dump();
        // The server's time stamp for the photo. The avatar test looks for it in the name of the
        // saved file, so it is returned as the text the server sent.
        return reply.value("timestamp", "");
    }
    // A file on the devserver's file server, by its download address.
    std::string hostFile(const std::string& name, const std::string& bytes) {
        auto reply = http.perform(http::Request::post(
            base + "dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=" + name,
            http::Body::bytes(bytes), "application/octet-stream"));
        EXPECT_TRUE(reply.isOk());
        std::smatch m;
        // A named string, because the match keeps iterators into the text and m is read after the
        // search.
        const std::string body = reply ? reply->body : "";
        EXPECT_TRUE(std::regex_search(body, m, std::regex("<result>group1/M00/([^<]+)</result>")))
            << body;
        // The captured part is what follows group1/M00/. A result of group1/M00/ab/custom-3.zip,
        // for example, becomes the base followed by dfs/download/M00/ab/custom-3.zip.
        return base + "dfs/download/M00/" + std::string(m[1]);
    }
    // Counts the requests the devserver logged for this path since its last reset. A failed call,
    // a reply that is not JSON or one without a list all give 0, so a test that expects requests
    // fails instead of crashing.
    std::size_t requestsTo(const std::string& path) {
        auto reply = http.perform(integration::withControlSecret(
            http::Request::get(base + "_control/requests?path=" + path)));
        const Json log = reply ? Json::parse(reply->body, nullptr, false) : Json();
        const auto list = log.is_object() ? log.find("requests") : log.end();
        return list != log.end() && list->is_array() ? list->size() : 0;
    }
    // Runs the main loop until the condition holds, for at most 60 seconds. Callers assert the
    // result, so a reply that never comes ends the test instead of hanging it.
    bool pumpUntil(const std::function<bool()>& done) {
        return foundation::RunLoop::main().runUntil(done, std::chrono::seconds(60));
    }

    MySingleton& app = MySingleton::instance();
    std::string base;
    // Kept under its concrete type because signInWithClient is called on it and not on the
    // wrapper.
    std::shared_ptr<JsonRpcMethods> client;
    std::shared_ptr<HookedServerClient> server;
    http::HttpClient http;
};

// Loads the same avatar twice: first a good photo, then one that cannot be decoded. The second
// load must ask the server and still end with the first picture on disk, in the records and in the
// view.
TEST_F(AppServicesIntegration, AvatarsComeFromTheServerAndACorruptPhotoKeepsTheOldOne) {
    // The 12-pixel width serves as a mark: the checks on pixelWidth recognise this photo by it.
    const std::string stamp = uploadPhoto(kFriend, testPng(12, 12));
    auto view = std::make_shared<ui::ImageView>();
    AvatarLoader& loader = app.avatarLoader();
    loader.setImageWithID(view, kFriend);
    ASSERT_TRUE(pumpUntil([&] { return loader.queue().operationCount() == 0; }));
    // An empty queue says only that the operations are done. This runs what they left for the main
    // loop, so the view is up to date when it is checked.
    foundation::RunLoop::main().runUntilIdle();
    // With a stamp of 1700, for example, the name is image13800000002_1700_.png.
    const std::string name = "image" + std::string(kFriend) + "_" + stamp + "_.png";
    EXPECT_EQ(app.getSaveImageFile(kFriend), name);
    EXPECT_TRUE(files::exists(fs::path(app.getUserAvatarImagePath()) / name));
    EXPECT_EQ(view->image().pixelWidth(), 12);

    // The server now holds a photo that is no picture; the phone's own time
    // stamp is made older so that the server's counts as newer.
    uploadPhoto(kFriend, "definitely not a picture");
    // The stamp is part of the file name, so making the photo older means renaming the file. The
    // recorded name must follow, or the record would point to a file that is gone.
    const fs::path older =
        fs::path(app.getUserAvatarImagePath()) / ("image" + std::string(kFriend) + "_1_.png");
    fs::rename(fs::path(app.getUserAvatarImagePath()) / name, older);
    app.setSaveImageFile(kFriend, older.filename().string());
    // Without this the second load could be met from memory and the corrupt photo never fetched.
    // The request count below confirms that the server was asked again.
    GlobalCache::clearCachedObjects(GlobalCache::kAvatarSynInfo);
    GlobalCache::clearCachedObjects(GlobalCache::kAvatar);
    // A fresh view, so the width checked at the end can come only from the second load.
    auto second = std::make_shared<ui::ImageView>();
    loader.setImageWithID(second, kFriend);
    ASSERT_TRUE(pumpUntil([&] { return loader.queue().operationCount() == 0; }));
    foundation::RunLoop::main().runUntilIdle();
    // One query for each of the two loads, counted since the reset in SetUp.
    EXPECT_EQ(requestsTo("/httpserver/common/apis/m1_contact_photo_query"), 2u);
    EXPECT_TRUE(files::exists(older));
    EXPECT_EQ(app.getSaveImageFile(kFriend), older.filename().string());
    EXPECT_EQ(second->image().pixelWidth(), 12);
}

// Runs the same 85 numbers through the sync twice, once with the second batch failing and once
// undisturbed. The results, the request counts and the marked rows together show where it stopped.
TEST_F(AppServicesIntegration, RegistrationSyncGoesFortyAtATimeAndStopsOnAFailure) {
    auto store = DBAction::instance();
    ASSERT_TRUE(store);
    // 85 address-book numbers; two of them are users of the system.
    std::vector<std::string> numbers;
    contacts::Records rows;
    for (int i = 0; i < 85; ++i) {
        // Batches cover indexes 0 to 39, 40 to 79 and 80 to 84. Index 5 puts one user in the first
        // batch and index 60 the other in the second, so a failure of the second separates them.
        // The rest run from 13700000000 to 13700000084, too large for a 32-bit integer, hence the
        // LL.
        std::string number = i == 5    ? "13800000003"
                             : i == 60 ? "13800000004"
                                       : std::to_string(13700000000LL + i);
        // The row takes a copy first; only then is the number moved into the list. The other way
        // round the row would be stored with an emptied string.
        rows.push_back(contacts::Record{{"mobile", number}, {"local_name", "n"}});
        numbers.push_back(std::move(number));
    }
    ASSERT_EQ(store->insertVeskoUserManageForArray(rows, std::string("0")), 0);

    // The second batch meets a server failure: only the first one's users count.
    server->beforeRegistrationQuery = [this](int call) {
        // Armed just before the second request leaves, and for one request only, so the first
        // batch is answered normally.
        if (call == 2)
            post("_control/fail?path=/plugins/contacts/apis&status=500&times=1", "");
    };
    int result = -1;
    // The join blocks the main thread, so the main loop does not turn meanwhile. The sync has to
    // finish without needing anything from it.
    std::thread([&] { result = app.synEnterListDbLocal(numbers); }).join();
    EXPECT_EQ(result, 1);
    // Two requests and not three: after the failed batch the last five numbers are not sent.
    EXPECT_EQ(requestsTo("/plugins/contacts/apis"), 2u);
    auto registered = store->searchVeskoUserManageFlag(std::string("0"), std::string("1"));
    ASSERT_TRUE(registered);
    EXPECT_EQ(*registered, std::vector<std::string>{"13800000003"});

    // Again without failure: three batches of 40, 40 and 5, and both users marked.
    server->beforeRegistrationQuery = nullptr;
    // The reset brings the request count back to zero for the check below, but it also ends the
    // session, so the sign-in must follow before the sync.
    post("_control/reset", "");
    signIn();
    std::thread([&] { result = app.synEnterListDbLocal(numbers); }).join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(requestsTo("/plugins/contacts/apis"), 3u);
    registered = store->searchVeskoUserManageFlag(std::string("0"), std::string("1"));
    ASSERT_TRUE(registered);
    // Sorted so that the comparison does not depend on the order in which the store returns its
    // rows.
    std::sort(registered->begin(), registered->end());
    EXPECT_EQ(*registered, (std::vector<std::string>{"13800000003", "13800000004"}));
}

TEST_F(AppServicesIntegration, TheCustomInformationPackageIsDownloadedAndInstalled) {
    TempDirectory scratch;
    // Both archives are written under the same name, so the earlier one is removed first. The
    // lambda returns the archive's bytes, or an empty string when it cannot be read back.
    const auto zipOf = [&](const std::vector<std::pair<std::string, std::string>>& entries) {
        const fs::path zip = scratch.path() / "package.zip";
        fs::remove(zip);
        EXPECT_TRUE(foundation::testing::writeZip(zip, entries).isOk());
        return files::readFile(zip).valueOr("");
    };
    const fs::path temp = fs::path(app.getIphoneLocationDocumentPath()) / "Temp-CustomInfoPath";

    const std::string good =
        hostFile("custom-3.zip",
                 zipOf({{"custom-styles.json",
                         R"([{"lang": "zh", "SOCIAL_APPKEY": "from-server"}, {"lang": "en"}])"},
                        {"setting.png", testPng()}}));
    app.downLoadCustomInfoZipByUrl(good, "3");
    // The new version number is the sign that the package is installed. By then the styles must be
    // readable and the temporary folder gone, as both are checked without further waiting.
    ASSERT_TRUE(pumpUntil([&] { return app.getCustomInfoVersion() == "3"; }));
    EXPECT_EQ(app.getCustomInfoValueForKey(kCustomInfoSocialAppKey), "from-server");
    EXPECT_FALSE(files::exists(temp));

    // The styles in this archive are well formed but empty, next to an entry whose path climbs out
    // of the folder. Had they been installed in spite of the refusal, the value from version 3
    // would be lost.
    const std::string hostile = hostFile(
        "custom-4.zip", zipOf({{"custom-styles.json", "[{}, {}]"}, {"../../escape.png", "x"}}));
    app.downLoadCustomInfoZipByUrl(hostile, "4");
    ASSERT_TRUE(pumpUntil([&] { return !files::exists(temp); }));
    EXPECT_EQ(app.getCustomInfoVersion(), "3");
    EXPECT_EQ(app.getCustomInfoValueForKey(kCustomInfoSocialAppKey), "from-server");
    EXPECT_FALSE(files::exists(fs::path(app.getIphoneLocationDocumentPath()) / "escape.png"));
}

// Builds three messages and eight files, then cleans twice. The first pass may remove only the
// file no message names; the second first drops an old message, which leaves its picture without
// an owner.
TEST_F(AppServicesIntegration, CleaningKeepsEveryFileTheMessageStorePointsTo) {
    auto store = IMDBAction::instance();
    ASSERT_TRUE(store);
    // Stores one incoming message from kFriend, varying just the id, date, style and the fields
    // that can name files. It returns nothing, which is what allows ASSERT inside; 0 means the row
    // was stored.
    const auto receive = [&](const std::string& id, const std::string& date,
                             const std::string& style, const std::string& big,
                             const std::string& small, const std::string& bigName,
                             const std::string& smallName) {
        ASSERT_EQ(store->receivedIMToDBandMode("chat", "XMPP_MODE_IS_CHAT", kFriend, id, "body",
                                               "1", date, style, "2", "0", "1", big, small, bigName,
                                               smallName),
                  0);
    };
    // The 2016 date puts this row beyond the seven-day limit, while the two rows dated 2030 stay
    // within it.
    receive("m-old", "2016-01-01 10:00:00", "2", "http://f/M00/old.jpg", "kovara", "kovara",
            "kovara");
    // Names three files: film.mp4 and thumb.jpg as the last part of an address, and the preview
    // picture by its plain name.
    receive("m-video", "2030-01-01 10:00:00", "0005", "http://f/M00/film.mp4",
            "http://f/M00/thumb.jpg", "2048", "previewImage_1.jpg");
    // Here each of three fields holds a path and a file name joined by a semicolon, giving
    // big.jpg, small.jpg and voice.amr.
    receive("m-speak", "2030-01-01 10:01:00", "9", "/p/big.jpg;big.jpg", "/p/small.jpg;small.jpg",
            "/p/voice.amr;voice.amr", "05");
    // Only the file's presence matters, so one byte is enough. The stream is a temporary and
    // closes at the end of the statement, so the file is complete before the cleaning looks at it.
    const auto put = [](const std::string& folder, const std::string& name) {
        std::ofstream(fs::path(folder) / name) << "x";
        return fs::path(folder) / name;
    };
    const std::vector<fs::path> kept = {put(app.getAvInfoPath(), "film.mp4"),
                                        put(app.getImageInfoPath(), "thumb.jpg"),
                                        put(app.getImageInfoPath(), "previewImage_1.jpg"),
                                        put(app.getImageInfoPath(), "big.jpg"),
                                        put(app.getImageInfoPath(), "small.jpg"),
                                        put(app.getAvInfoPath(), "voice.amr")};
    const fs::path old = put(app.getImageInfoPath(), "old.jpg");
    // No message names this file, so it is the one the first pass must remove. old.jpg still has
    // its row then and has to survive until the history is cleaned.
    const fs::path orphan = put(app.getAvInfoPath(), "orphan.amr");

    app.cleanLocalPartCacheResource();
    for (const fs::path& file : kept)
        EXPECT_TRUE(files::exists(file)) << file;
    EXPECT_TRUE(files::exists(old));
    EXPECT_FALSE(files::exists(orphan));

    // History cleaning drops the old message, then its picture goes too.
    app.cleanMsgByType(kCleanMsgActionSevenDay);
    // The history cleaning leaves work running in the background; the row count and the files are
    // settled only once that work is idle.
    foundation::work_tracker::waitIdle();
    // Three rows were stored and the one from 2016 is gone.
    EXPECT_EQ(store->countMessageInfoTable(), 2);
    EXPECT_FALSE(files::exists(old));
    for (const fs::path& file : kept)
        EXPECT_TRUE(files::exists(file)) << file;
}

TEST_F(AppServicesIntegration, RowHeightsWithTheRealTextMeasurer) {
    auto measurer = render::PangoTextMeasurer::create();
    ASSERT_TRUE(measurer) << measurer.status().message();
    // Puts the Pango measurer in place for this scope only. Heights cached earlier may come from
    // another measurer, so they are cleared before the first one is asked for.
    ui::ScopedTextMeasurer scoped(*measurer);
    GlobalCache::clearCachedObjects(GlobalCache::kCellHeight);
    const double one = app.getAndCacheIMCellHeightForMessage("你好", "h-1", "1", "已读");
    const double many = app.getAndCacheIMCellHeightForMessage(
        std::string(60, 'w') + "很长的一段中文消息，会在气泡里折成好几行。", "h-2", "1", "已读");
    EXPECT_GT(one, 30 + 28 + 10);
    EXPECT_GT(many, one);
    // The same id with an empty text gives the first height again: the cache goes by the message
    // id, not by the text.
    EXPECT_EQ(app.getAndCacheIMCellHeightForMessage("", "h-1", "1", ""), one);
}

}  // namespace

namespace {

// A row whose expression this phone lacks asks for the pack; the stack's
// expression address hands out the description and the pictures, fetched
// once into the expression folder however often the rows are drawn.
TEST_F(AppServicesIntegration, AMissingExpressionBringsItsPackOnce) {
    const fs::path folder = app.getExprfilePath();
    // With the folder gone the expression cannot be found locally, which is what makes a drawn row
    // ask for the pack.
    fs::remove_all(folder);
    // Taken as a starting point, so the check below counts only what the draws cause.
    const std::size_t asked = requestsTo("/httpserver/auth/apis/get_expression_url");
    // Five different messages need the same expression before the main loop is pumped again. They
    // must share one request, hence asked + 1 below.
    for (int draw = 0; draw < 5; ++draw)
        app.updateExprfilePassive("m-" + std::to_string(draw), "kv_exp_03.gif");
    // The description file is taken as the sign that the pack is complete: the pictures are
    // checked right after it without waiting, so it must not appear before them.
    ASSERT_TRUE(pumpUntil([&] { return files::exists(fs::path(app.getExprfilePath()) / "exprfile.txt"); }));
    EXPECT_EQ(requestsTo("/httpserver/auth/apis/get_expression_url"), asked + 1);
    EXPECT_NE(app.getExpressionPathByName("kv_exp_03.gif"), kNoPathText);
    for (const char* name : {"kv_exp_01.gif", "kv_exp_08.gif", "kv_exp_tab.png", "kv_exp_tab_sel.png"})
        EXPECT_TRUE(files::exists(fs::path(app.getExprfilePath()) / name)) << name;
    // The description the panel reads names this server's pictures.
    const std::string description =
        files::readFile(fs::path(app.getExprfilePath()) / "exprfile.txt").valueOr("");
    EXPECT_NE(description.find(base + "dfs/download/M00/expression/"), std::string::npos);
}

TEST_F(AppServicesIntegration, TheEnginesMessageStatusQueryReachesTheServersPath) {
    const std::string path = "/httpserver/contact/apis/get_msg_status/v1.0";
    const std::size_t asked = requestsTo(path);
    messaging::AppEngineServices services(app);
    // The callback captures this by reference, so it must outlive the query. Taking the future
    // after the call loses nothing, as an answer that is already in stays in the promise.
    std::promise<std::pair<Json, bool>> answered;
    services.queryMessageStatus("", [&](const Json& reply, const foundation::Status& error) {
        answered.set_value({reply, error.isOk()});
    });
    auto answer = answered.get_future();
    // This wait does not pump the main loop, so the answer has to arrive on another thread or
    // before the call returns.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto [reply, ok] = answer.get();
    ASSERT_TRUE(ok) << "the query never reached the server";
    EXPECT_EQ(requestsTo(path), asked + 1);
    EXPECT_EQ(reply.value("status", ""), "0") << reply.dump();
    // The time the next query starts from.
    EXPECT_FALSE(reply.value("queryTime", "").empty()) << reply.dump();
}

}  // namespace
