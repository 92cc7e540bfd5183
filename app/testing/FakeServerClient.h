#pragma once
// An in-memory stand-in for the server client: every call is logged by name,
// and a call whose name has a canned reply completes at once with it (an
// error Status when none is set). A queue of replies for a name answers its
// calls in turn before the canned reply does; a null entry is a failure.
// Downloads answer with the bytes set for their address.

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "app/neighbours/ServerClient.h"

class FakeServerClient : public ServerClient {
  public:
    std::map<std::string, foundation::Json> replies;  // call name -> reply
    std::map<std::string, std::deque<foundation::Json>> replyQueues;
    std::map<std::string, std::string> downloads;  // address -> bytes
    std::vector<std::string> calls;
    // (call name, what was sent) of the calls that send a dictionary.
    std::vector<std::pair<std::string, foundation::Json>> requests;

    std::vector<foundation::Json> requestsOf(const std::string& call) {
        std::lock_guard lock(mutex_);
        std::vector<foundation::Json> sent;
        for (const auto& [name, body] : requests) {
            if (name == call)
                sent.push_back(body);
        }
        return sent;
    }

    foundation::Result<foundation::Json> callMethodDorvaSync(
        const std::string&, const std::string& method, const foundation::Json& body) override {
        log(method, body);
        auto reply = cannedReply(method);
        if (!reply)
            return foundation::Status::error("no reply for " + method);
        return *reply;
    }
    void JsonContactServerQueryCallBack(Completion c) override {
        answer("m1_contact_server_query", c);
    }
    void JsonContactIsOnlineASynArray(const std::vector<std::string>&) override {
        log("m1_contact_imregstatus");
    }
    std::optional<std::vector<std::string>> JsonContactIsOnlineSynDic(
        const foundation::Json& request) override {
        log("m1_contact_imregstatus", request);
        auto reply = cannedReply("m1_contact_imregstatus");
        if (!reply || !reply->contains("userlist"))
            return std::nullopt;
        return (*reply)["userlist"].get<std::vector<std::string>>();
    }
    void JsonQueryCustomInfoAndCallBack(Completion c) override { answer("get_terminal_cstm", c); }
    void JsonQueryBatchLabel(const std::vector<std::string>&) override {
        log("m1_contact_label_batchquery");
    }
    void JsonQueryIsUploadPersonalPicture() override { log("m1_contact_photo_isUpload"); }
    void JsonContactBG() override { log("m1_contact_bg"); }
    void JsonReportOperation(const foundation::Json& operation, Completion c) override {
        log("report_op_action", operation);
        answer("report_op_action", c, false);
    }
    void JsonCheckUpdateAndCallBack(TextCompletion c) override {
        log("check_update");
        auto reply = cannedReply("check_update");
        if (reply && reply->is_string()) {
            c(reply->get<std::string>(), foundation::Status::ok());
        } else {
            c(std::nullopt, foundation::Status::error("no reply for check_update"));
        }
    }
    void JsonDownloadExprfile(const foundation::Json& request) override {
        log("get_expression_url", request);
    }
    void TDJsonSignInandCallBack(Completion c) override { answer("signInReject", c); }
    void TDJsonCheckUserisAllowUpdateByMobile(const std::string&, Completion c) override {
        answer("getclientupdate", c);
    }
    void TDSaveLoginIofo(const std::string&, const std::optional<std::string>&,
                         const std::optional<std::string>&, const std::string&, const std::string&,
                         const std::string&, Completion c) override {
        answer("loginlog", c);
    }
    void TDJsonPersonDetailByPhoneNo(const std::string&, Completion c) override {
        answer("qrystaffroles", c);
    }
    void TDJsonGetABIDsInfoByUserId(const std::string&, const std::string&, Completion c) override {
        answer("qrySpecifiedOrgByLocalgroup", c);
    }
    void TDJsonGetProjectsInfoByUserId(const std::string&, const std::string&,
                                       Completion c) override {
        answer("findItemInfo", c);
    }
    void getCanChooseQuestionType(foundation::Json fields, Completion c) override {
        log("queryCityAuthority", fields);
        answer("queryCityAuthority", c, false);
    }
    void setDownloadWithURL(const std::string& url, const std::string& folder,
                            const std::string& fileName,
                            std::function<void(std::int64_t, std::int64_t)>,
                            std::function<void()> success,
                            std::function<void(const foundation::Status&)> failure) override {
        log("download " + url);
        std::optional<std::string> bytes;
        {
            std::lock_guard lock(mutex_);
            if (auto it = downloads.find(url); it != downloads.end())
                bytes = it->second;
        }
        if (bytes) {
            std::ofstream(std::filesystem::path(folder) / fileName, std::ios::binary) << *bytes;
            if (success)
                success();
        } else if (failure) {
            failure(foundation::Status::error("no download for " + url));
        }
    }
    void reportInfo(const std::string& type) override { log("report " + type); }

  private:
    void log(const std::string& call) {
        std::lock_guard lock(mutex_);
        calls.push_back(call);
    }
    void log(const std::string& call, const foundation::Json& body) {
        std::lock_guard lock(mutex_);
        calls.push_back(call);
        requests.emplace_back(call, body);
    }
    std::optional<foundation::Json> cannedReply(const std::string& call) {
        std::lock_guard lock(mutex_);
        if (auto queued = replyQueues.find(call);
            queued != replyQueues.end() && !queued->second.empty()) {
            foundation::Json next = std::move(queued->second.front());
            queued->second.pop_front();
            if (next.is_null())
                return std::nullopt;
            return next;
        }
        auto it = replies.find(call);
        if (it == replies.end())
            return std::nullopt;
        return it->second;
    }
    void answer(const std::string& call, const Completion& completion, bool logCall = true) {
        if (logCall)
            log(call);
        if (!completion)
            return;
        auto reply = cannedReply(call);
        if (reply) {
            completion(*reply, foundation::Status::ok());
        } else {
            completion(nullptr, foundation::Status::error("no reply for " + call));
        }
    }
    std::mutex mutex_;
};
