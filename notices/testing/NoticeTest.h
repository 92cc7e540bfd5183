/*
 * Stands in for the outside world of the notice code, so a test decides when and how things
 * finish. A call on the scripted server is recorded with its callback and returns at once; nothing
 * goes on until the test calls answer(). Downloads wait in the same way for their done callback,
 * while alerts are just collected. context() ties these pieces together with pointers into the
 * fixture, so a test builds its object under test from it and then inspects the recorded vectors.
 */
#pragma once
// What the notice tests share: a private services object and notification
// centre, the toolkit's test environment on a virtual clock, a scripted
// server whose requests the test answers, the alerts shown, downloads the
// test finishes and the recording open-in port.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/services/DocumentOpener.h"
#include "app/testing/AppTestEnvironment.h"
#include "notices/NoticeContext.h"
#include "notices/NoticeServer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace notices::testing {

inline constexpr const char* kUser = "13800000003";

class ScriptedNoticeServer : public NoticeServer {
  public:
    struct Request {
        std::string method;
        foundation::Json fields;
        Callback answer;
    };
    std::vector<Request> requests;

    void noticeList(const std::string& phone, const std::string& readStatus,
                    Callback callback) override {
        // Both list calls are recorded under this one method name, so of("shownoticeandrole")
        // returns the two kinds mixed in call order. Tell them apart by their fields: phone_no
        // here, start_index for announcements.
        add("shownoticeandrole", {{"phone_no", phone}, {"read_status", readStatus}}, callback);
    }
    void announcementList(const std::string& startIndex, const std::string& endIndex,
                          Callback callback) override {
        add("shownoticeandrole", {{"start_index", startIndex}, {"end_index", endIndex}}, callback);
    }
    void noticeDetail(const std::string& id, Callback callback) override {
        add("shownoticemessage", {{"id", id}}, callback);
    }
    void insertReadRecord(const std::string& phone, const std::string& id,
                          Callback callback) override {
        add("insertreadrecode", {{"phone_no", phone}, {"read_id", id}}, callback);
    }
    void bulletinList(const std::string& start, const std::string& rows,
                      Callback callback) override {
        add("qryAllAffiche", {{"start", start}, {"rows", rows}}, callback);
    }
    void saveBulletinTime(const std::string& readTime, const std::string& cleanTime,
                          Callback callback) override {
        add("saveReadTime", {{"read_time", readTime}, {"clean_time", cleanTime}}, callback);
    }

    // The requests of one method, in order.
    std::vector<Request*> of(const std::string& method) {
        // The pointers lead into `requests`, so a request recorded later can move the elements and
        // leave them dangling. Fetch them again after any step that may call the server.
        std::vector<Request*> out;
        for (Request& r : requests)
            if (r.method == method)
                out.push_back(&r);
        return out;
    }
    // Answers the last request of `method`.
    void answer(const std::string& method, const foundation::Json& reply,
                const foundation::Status& error = foundation::Status::ok()) {
        auto list = of(method);
        // The assertion leaves just this function: the test goes on after the failure is recorded.
        // An answered request stays in the list, so a second call without a new request runs the
        // same callback again.
        ASSERT_FALSE(list.empty()) << method;
        list.back()->answer(reply, error);
    }

  private:
    void add(const char* method, foundation::Json fields, Callback callback) {
        requests.push_back({method, std::move(fields), std::move(callback)});
    }
};

class NoticeTest : public ::testing::Test {
  protected:
    NoticeTest() { env.app().setUserMobile(kUser); }

    struct Download {
        std::string url, folder, name;
        std::function<void(bool)> done;
    };

    // May be called repeatedly: the contexts share one server, centre and folder, and their
    // callbacks append to the same vectors. The lambdas capture the fixture, so a context must not
    // be used after the test ends.
    NoticeContext context() {
        NoticeContext c;
        c.app = &env.app();
        c.server = server;
        c.center = &center;
        c.alert = [this](const std::string& message, const std::string&) {
            alerts.push_back(message);
        };
        c.download = [this](const std::string& url, const std::string& folder,
                            const std::string& name, std::function<void(bool)> done) {
            // Nothing is fetched and no file appears in the folder. The test plays the outcome by
            // calling done(true) or done(false) on the entry.
            downloads.push_back({url, folder, name, std::move(done)});
        };
        c.opener = opener;
        c.noticeFolder = folder.path().string();
        return c;
    }

    // Members are built in this order and destroyed in reverse, so the app environment exists
    // before the others and goes last.
    AppTestEnvironment env;
    ui::testing::UiTestEnvironment ui;
    foundation::NotificationCenter center;
    foundation::testing::TemporaryDirectory folder;
    std::shared_ptr<ScriptedNoticeServer> server = std::make_shared<ScriptedNoticeServer>();
    std::shared_ptr<RecordingDocumentOpener> opener = std::make_shared<RecordingDocumentOpener>();
    std::vector<std::string> alerts;
    std::vector<Download> downloads;
};

}  // namespace notices::testing
