#pragma once
// An in-memory stand-in for the server client: every call is logged by name,
// and a call whose name has a canned reply completes at once with it (an
// error Status when none is set).

#include <map>
#include <mutex>

#include "app/neighbours/ServerClient.h"

class FakeServerClient : public ServerClient {
  public:
    std::map<std::string, foundation::Json> replies;  // call name -> reply
    std::vector<std::string> calls;

    foundation::Result<foundation::Json> callMethodDorvaSync(const std::string&,
                                                             const std::string& method,
                                                             const foundation::Json&) override {
        log(method);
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
        log("m1_contact_imregstatus");
        auto reply = cannedReply("m1_contact_imregstatus");
        if (!reply || !reply->contains("userlist"))
            return std::nullopt;
        (void)request;
        return (*reply)["userlist"].get<std::vector<std::string>>();
    }
    void JsonQueryCustomInfoAndCallBack(Completion c) override { answer("get_terminal_cstm", c); }
    void JsonQueryBatchLabel(const std::vector<std::string>&) override {
        log("m1_contact_label_batchquery");
    }
    void JsonQueryIsUploadPersonalPicture() override { log("m1_contact_photo_isUpload"); }
    void JsonContactBG() override { log("m1_contact_bg"); }
    void JsonReportOperation(const foundation::Json&, Completion c) override {
        answer("report_op_action", c);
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
    void JsonDownloadExprfile(const foundation::Json&) override { log("get_expression_url"); }
    void TDJsonSignInandCallBack(Completion c) override { answer("signInReject", c); }
    void TDJsonCheckUserisAllowUpdateByMobile(const std::string&, Completion c) override {
        answer("getclientupdate", c);
    }
    void TDSaveLoginIofo(const std::string&, const std::optional<std::string>&,
                         const std::optional<std::string>&, const std::string&,
                         const std::string&, const std::string&, Completion c) override {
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
    void getCanChooseQuestionType(foundation::Json, Completion c) override {
        answer("queryCityAuthority", c);
    }
    void setDownloadWithURL(const std::string& url, const std::string&, const std::string&,
                            std::function<void(std::int64_t, std::int64_t)>, std::function<void()>,
                            std::function<void(const foundation::Status&)> failure) override {
        log("download " + url);
        if (failure)
            failure(foundation::Status::error("downloads are not faked"));
    }
    void reportInfo(const std::string& type) override { log("report " + type); }

  private:
    void log(const std::string& call) {
        std::lock_guard lock(mutex_);
        calls.push_back(call);
    }
    std::optional<foundation::Json> cannedReply(const std::string& call) {
        std::lock_guard lock(mutex_);
        auto it = replies.find(call);
        if (it == replies.end())
            return std::nullopt;
        return it->second;
    }
    void answer(const std::string& call, const Completion& completion) {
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
