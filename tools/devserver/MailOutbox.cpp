/*
 * Takes mails over HTTP, checks them and keeps them in memory, where the control route reads them
 * back. A request is parsed and checked field by field into a local Mail, and the first failed
 * check ends it, so a refused mail leaves no trace. Only a complete mail is put into the shared
 * queue, under the mutex that sent() and clear() also take.
 */
#include "tools/devserver/MailOutbox.h"

#include <httplib.h>

#include <algorithm>

#include "platform/foundation/Codecs.h"
#include "platform/foundation/MailAddress.h"
#include "platform/foundation/SafeName.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/ServerContext.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

namespace {

// True for a missing key as well, because these fields are optional at this stage. It must run
// before value(), which throws when the key is there with another type.
bool isString(const Json& object, const char* key) {
    return !object.contains(key) || object[key].is_string();
}

Json toJson(const MailOutbox::Mail& mail) {
    Json attachments = Json::array();
    for (const auto& a : mail.attachments)
        attachments.push_back({{"name", a.name}, {"type", a.type}, {"size", a.size}});
    return {{"from", mail.from},         {"to", mail.to},          {"bcc", mail.bcc},
            {"subject", mail.subject},   {"body", mail.body},
            {"isHTML", mail.isHTML},     {"attachments", std::move(attachments)},
            {"time", chinaDateTime(mail.time)}};
}

}  // namespace

// Refusals are returned as HTTP 400 with status "2" and a reason. The time comes from the caller,
// so tests can fix it.
MailOutbox::Reply MailOutbox::receive(std::string_view request,
                                      const foundation::JsonLimits& limits, std::int64_t now) {
    auto refuse = [](const std::string& why) { return Reply{400, rpcReply("2", why)}; };
    auto parsed = foundation::parseBoundedJson(request, limits);
    if (!parsed || !parsed->is_object())
        return refuse("请求内容必须是JSON对象");
    const Json& in = *parsed;
    for (const char* key : {"from", "subject", "body"}) {
        if (!isString(in, key))
            return refuse(std::string(key) + "必须是文本");
    }
    Mail mail;
    mail.from = in.value("from", std::string());
    // A missing sender has become an empty string by now and is refused here along with malformed
    // ones.
    if (!foundation::isMailAddress(mail.from))
        return refuse("发送号码为空或格式不正确");
    if (!in.contains("to") || !in["to"].is_array() || in["to"].empty() ||
        in["to"].size() > kMaxRecipients)
        return refuse("收件人须为1到" + std::to_string(kMaxRecipients) + "个地址");
    for (const Json& to : in["to"]) {
        if (!to.is_string() || !foundation::isMailAddress(to.get<std::string>()))
            return refuse("收件人地址格式不正确");
        mail.to.push_back(to.get<std::string>());
    }
    if (in.contains("bcc")) {
        const Json& bcc = in["bcc"];
        // Both lists share one limit: 2 in "to" and 49 in "bcc" make 51 and are refused, though
        // each list alone would fit. Unlike "to", "bcc" may be empty.
        if (!bcc.is_array() || mail.to.size() + bcc.size() > kMaxRecipients)
            return refuse("收件人须为1到" + std::to_string(kMaxRecipients) + "个地址");
        for (const Json& to : bcc) {
            if (!to.is_string() || !foundation::isMailAddress(to.get<std::string>()))
                return refuse("收件人地址格式不正确");
            mail.bcc.push_back(to.get<std::string>());
        }
    }
    mail.subject = in.value("subject", std::string());
    mail.body = in.value("body", std::string());
    // The limits are in bytes. At 3 bytes for a common Chinese character, a subject of 332
    // characters (996 bytes) fits and one of 333 (999) does not.
    if (mail.subject.size() > kMaxSubjectBytes || mail.body.size() > kMaxBodyBytes)
        return refuse("主题或正文过长");
    if (in.contains("isHTML")) {
        if (!in["isHTML"].is_boolean())
            return refuse("isHTML必须是true或false");
        mail.isHTML = in["isHTML"].get<bool>();
    }
    if (in.contains("attachments")) {
        const Json& list = in["attachments"];
        if (!list.is_array() || list.size() > kMaxAttachments)
            return refuse("附件最多可有" + std::to_string(kMaxAttachments));
        for (const Json& a : list) {
            if (!a.is_object() || !isString(a, "name") || !isString(a, "type") ||
                !isString(a, "data"))
                return refuse("附件格式不正确");
            // The name kept is the one safeFileName gives back, not the text from the request.
            auto name = foundation::safeFileName(a.value("name", std::string()));
            if (!name)
                return refuse("附件名称不安全");
            // Decoding both checks the data and gives its real size; the decoded bytes are dropped
            // at the end of this round.
            auto data = foundation::base64Decode(a.value("data", std::string()));
            if (!data)
                return refuse("附件数据不是Base64编码");
            mail.attachments.push_back({*name, a.value("type", std::string()), data->size()});
        }
    }
    mail.time = now;
    // Locked only now, so parsing and decoding a large mail doesn't hold up other requests.
    std::lock_guard lock(mutex_);
    mails_.push_back(std::move(mail));
    // The mail just added is at the back, so the oldest goes: with 1000 kept, the next one pushes
    // out the first.
    while (mails_.size() > kMaxKept)
        mails_.pop_front();
    return {200, rpcReply("0", "已送达")};
}

// An empty address selects everything. Otherwise the address must be equal character for character
// to an entry in "to" or "bcc".
Json MailOutbox::sent(std::string_view to) const {
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const Mail& mail : mails_) {
        if (!to.empty() && std::find(mail.to.begin(), mail.to.end(), to) == mail.to.end() &&
            std::find(mail.bcc.begin(), mail.bcc.end(), to) == mail.bcc.end())
            continue;
        list.push_back(toJson(mail));
    }
    return list;
}

void MailOutbox::clear() {
    std::lock_guard lock(mutex_);
    mails_.clear();
}

// The handlers hold a reference to the context, so it has to outlive the server.
void addMailRoutes(httplib::Server& http, ServerContext& context) {
    http.Post("/mail/gateway", [&context](const httplib::Request& request,
                                          httplib::Response& response) {
        auto reply = context.mail.receive(request.body, context.jsonLimits(),
                                          ServerContext::nowSeconds());
        response.status = reply.httpStatus;
        // With the replace handler, invalid UTF-8 is written as the replacement character; the
        // default handler would throw instead.
        response.set_content(reply.body.dump(-1, ' ', false, Json::error_handler_t::replace),
                             "application/json");
    });
    http.Get("/_control/mail", [&context](const httplib::Request& request,
                                          httplib::Response& response) {
        Json reply = rpcReply("0", "成功");
        // Without a "to" parameter this passes an empty string, which lists every kept mail.
        reply["mails"] = context.mail.sent(request.get_param_value("to"));
        response.status = 200;
        response.set_content(reply.dump(-1, ' ', false, Json::error_handler_t::replace),
                             "application/json");
    });
}

}  // namespace devserver
