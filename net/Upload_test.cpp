// The upload side against a local file proxy that stores what it gets and
// can refuse one upload: lists, joins, the chat-file send's single answer.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app/MySingleton.h"
#include "net/AFNetworkManager.h"
#include "net/IMSendFileOperation.h"
#include "net/IMUpLoadOperation.h"
#include "net/testing/NetTestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/http/testing/LocalServer.h"

namespace {

using foundation::Json;
using foundation::Status;
using net::testing::runMainUntil;
namespace files = foundation::files;

class FileProxy {
  public:
    FileProxy() {
        server.server().Post("/dfs/upload/plugins/fileproxy/fileproxy",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 std::lock_guard lock(mutex);
                                 names.push_back(request.get_param_value("fileNameOrId"));
                                 contentTypes.push_back(request.get_header_value("Content-Type"));
                                 bodies.push_back(request.body);
                                 const int index = static_cast<int>(names.size());
                                 response.status = index == failAt ? failStatus : 200;
                                 response.set_content(reply, "text/xml");
                             });
        server.start();
    }
    http::testing::LocalServer server;
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<std::string> contentTypes;
    std::vector<std::string> bodies;
    int failAt = 0;  // 1-based; 0: never
    int failStatus = 500;
    std::string reply = "<root><result>group1/M00/00/01/stored.jpg</result></root>";
};

class UploadTest : public ::testing::Test {
  protected:
    UploadTest() : fixture(proxy.server.url("/")) {
        net::AFNetworkManager::Options options;
        options.addresses = fixture.client->addresses();
        manager = net::AFNetworkManager::create(fixture.env.app(), options);
        folder = fixture.env.root().path() / "up";
        files::createDirectories(folder);
    }

    Json object(const std::string& name, const std::string& bytes) {
        if (!bytes.empty())
            files::writeAtomically(folder / name, bytes);
        return {{net::kUploadFileDocumentKey, folder.string()},
                {net::kUploadFileNameKey, name},
                {net::kUploadFileTypeKey, "bigPic"}};
    }

    FileProxy proxy;
    net::testing::ClientFixture fixture;
    std::shared_ptr<net::AFNetworkManager> manager;
    std::filesystem::path folder;
};

struct ListLog {
    std::vector<std::string> events;
    std::int64_t lastSent = 0;
    std::int64_t lastTotal = 0;
    bool ended = false;
};

net::AFNetworkManager::UploadCallbacks logging(ListLog& log) {
    net::AFNetworkManager::UploadCallbacks c;
    c.queueProgress = [&log](std::int64_t sent, std::int64_t total) {
        log.lastSent = sent;
        log.lastTotal = total;
    };
    c.queueSuccess = [&log] {
        log.events.push_back("list done");
        log.ended = true;
    };
    c.queueFailure = [&log](const Status&) {
        log.events.push_back("list failed");
        log.ended = true;
    };
    c.objSuccess = [&log](const Json& object, const std::optional<std::string>& path) {
        log.events.push_back("ok " + object[net::kUploadFileNameKey].get<std::string>() + " " +
                             path.value_or("-"));
    };
    c.objFailure = [&log](const Json& object, const std::string&, const Status& error) {
        log.events.push_back("failed " + object[net::kUploadFileNameKey].get<std::string>() + " " +
                             std::to_string(error.code()));
    };
    return c;
}

TEST_F(UploadTest, AListStopsAtItsFirstFailure) {
    proxy.failAt = 2;
    Json list =
        Json::array({object("a.jpg", "aaaa"), object("b.jpg", "bbbb"), object("c.jpg", "cc")});
    ListLog log;
    manager->setUploadObjs(list, logging(log));
    ASSERT_TRUE(runMainUntil([&] { return log.ended; }));
    runMainUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(log.events, (std::vector<std::string>{"ok a.jpg group1/M00/00/01/stored.jpg",
                                                    "failed b.jpg 500", "list failed"}));
    std::lock_guard lock(proxy.mutex);
    EXPECT_EQ(proxy.names, (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_FALSE(manager->isInUploadQueueByObj(list));
}

TEST_F(UploadTest, ListDoneComesOnceAfterTheLastObject) {
    // The last file is empty: its bytes add nothing, but the list is not done before it.
    Json list = Json::array({object("a.jpg", "aaaa"), object("b.jpg", "bb")});
    files::writeAtomically(folder / "e.jpg", "");
    list.push_back(
        Json{{net::kUploadFileDocumentKey, folder.string()}, {net::kUploadFileNameKey, "e.jpg"}});
    ListLog log;
    manager->setUploadObjs(list, logging(log));
    ASSERT_TRUE(runMainUntil([&] { return log.ended; }));
    runMainUntil([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(log.events.back(), "list done");
    EXPECT_EQ(log.lastTotal, 6);
    EXPECT_EQ(log.lastSent, 6);
}

TEST_F(UploadTest, AMissingFileFailsWithoutARequest) {
    ListLog log;
    manager->setUploadObjs(Json::array({object("gone.jpg", "")}), logging(log));
    ASSERT_TRUE(runMainUntil([&] { return log.ended; }));
    EXPECT_EQ(log.events.front(), "failed gone.jpg 99");
    std::lock_guard lock(proxy.mutex);
    EXPECT_TRUE(proxy.names.empty());
}

TEST_F(UploadTest, ARepeatedObjectJoinsTheUploadInFlight) {
    proxy.server.server().set_pre_routing_handler(
        [this](const httplib::Request&, httplib::Response&) {
            proxy.server.holdUntilReleased();
            return httplib::Server::HandlerResponse::Unhandled;
        });
    Json single = object("a.jpg", "aaaa");
    ListLog first;
    ListLog second;
    manager->setUploadObj(single, logging(first));
    manager->setUploadObj(single, logging(second));
    EXPECT_TRUE(manager->isInUploadQueueByObj(single));
    proxy.server.release();
    ASSERT_TRUE(runMainUntil([&] { return !second.events.empty(); }));
    EXPECT_TRUE(first.events.empty());
    std::lock_guard lock(proxy.mutex);
    EXPECT_EQ(proxy.names.size(), 1u);
}

TEST_F(UploadTest, UploadObjectChoosesContentTypeAddressAndReplyKind) {
    Json log = object("x y/z.log", "");
    log[net::kUploadContentKindKey] = "KRLog";
    EXPECT_EQ(net::IMUpLoadOperation::contentType(log), "application/octet-stream");
    EXPECT_EQ(net::IMUpLoadOperation::contentType(object("a.jpg", "")), "image/jpeg");
    EXPECT_TRUE(net::IMUpLoadOperation::uploadAddress(log, fixture.client->addresses())
                    .ends_with("fileNameOrId=x%20y%2Fz.log"));
    log[net::kUploadUrlStringKey] = "http://elsewhere/up";
    EXPECT_EQ(net::IMUpLoadOperation::uploadAddress(log, fixture.client->addresses()),
              "http://elsewhere/up");
    EXPECT_EQ(net::IMUpLoadOperation::replyText(log, "plain text"), "plain text");
    EXPECT_FALSE(net::IMUpLoadOperation::replyText(object("a", ""), "<r><result>abc</result></r>"));
}

class SendFileTest : public UploadTest {
  protected:
    Json send(const std::string& name, const std::string& bytes, std::int32_t type = 9) {
        if (!bytes.empty()) {
            const auto picture = std::filesystem::path(fixture.env.app().getImageInfoPath());
            files::writeAtomically(picture / name, bytes);
        }
        std::vector<Json> answers;
        auto operation = manager->sendFileOperation(
            "m1", name, type, [&](const Json& answer) { answers.push_back(answer); });
        queue.addOperation(operation);
        EXPECT_TRUE(runMainUntil([&] { return !answers.empty(); }));
        runMainUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(answers.size(), 1u);
        return answers.empty() ? Json() : answers.front();
    }
    foundation::OperationQueue queue{"engine", 4};
};

TEST_F(SendFileTest, AnswersOnceWithTheOutcomeOfEveryReply) {
    struct Case {
        const char* name;
        int status;
        const char* reply;
        int outcome;
        const char* path;
    } cases[] = {
        {"stored", 200, "<r><result>group1/M00/aa.jpg</result></r>", 1, "group1/M00/aa.jpg"},
        {"short path", 200, "<r><result>abc</result></r>", 0, "kovara"},
        {"not found", 404, "", 0, "kovara"},
        {"server error", 500, "<r><result>group1/M00/aa.jpg</result></r>", 0, "kovara"},
        {"created", 201, "<r><result>group1/M00/aa.jpg</result></r>", 0, "kovara"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(proxy.mutex);
            proxy.failAt = static_cast<int>(proxy.names.size()) + 1;
            proxy.failStatus = c.status;
            proxy.reply = c.reply;
        }
        Json answer = send("p.jpg", "picture");
        EXPECT_EQ(answer, Json::array({"m1", 9, c.outcome, c.path}));
    }
}

TEST_F(SendFileTest, AMissingFileIsAnsweredWithoutSendingAnything) {
    EXPECT_EQ(send("absent.jpg", ""), Json::array({"m1", 9, 0, "kovara"}));
    std::lock_guard lock(proxy.mutex);
    EXPECT_TRUE(proxy.names.empty());
}

TEST_F(SendFileTest, FileTypeChoosesTheFolder) {
    MySingleton& app = fixture.env.app();
    EXPECT_EQ(net::IMSendFileOperation::folderForType(app, 8, "v.amr"), app.getAvInfoPath());
    EXPECT_EQ(net::IMSendFileOperation::folderForType(app, 10, "p.jpg"), app.getImageInfoPath());
    EXPECT_EQ(net::IMSendFileOperation::folderForType(app, 11, "r.pdf"),
              app.getFileDirectoryPath("pdf"));
}

}  // namespace
