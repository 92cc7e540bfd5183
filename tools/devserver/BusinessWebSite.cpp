// The business web site as the operator runs it beside the REST services: a
// sign-in that takes the phone's number and login password as a posted form
// and answers JSON with a session cookie, and the public page of a business
// order, which only a signed-in reader of the order gets.

#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Uuid.h"
#include "tools/devserver/BusinessService.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/TextField.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

namespace {

constexpr const char* kSessionCookie = "VKBIZSESSION";
constexpr std::size_t kMaxSessions = 1000;

// Signed-in sessions: the cookie's value and whose it is.
struct Sessions {
    std::mutex mutex;
    std::map<std::string, std::string> mobiles;

    std::string open(const std::string& mobile) {
        std::lock_guard lock(mutex);
        if (mobiles.size() >= kMaxSessions)
            mobiles.clear();
        std::string token = foundation::newUuidString();
        mobiles[token] = mobile;
        return token;
    }
    std::string mobileOf(const std::string& token) {
        std::lock_guard lock(mutex);
        const auto it = mobiles.find(token);
        return it == mobiles.end() ? std::string() : it->second;
    }
};

// The session cookie's value in a Cookie header, or empty.
std::string sessionOf(const std::string& header) {
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string::npos)
            end = header.size();
        std::string pair = header.substr(start, end - start);
        const std::size_t first = pair.find_first_not_of(' ');
        pair = first == std::string::npos ? std::string() : pair.substr(first);
        const std::string name = std::string(kSessionCookie) + "=";
        if (pair.starts_with(name))
            return pair.substr(name.size());
        start = end + 1;
    }
    return {};
}

void answerJson(httplib::Response& response, int status, std::string_view code,
                std::string_view desc) {
    response.status = status;
    response.set_content(rpcReply(code, desc).dump(), "application/json");
}

void answerPage(httplib::Response& response, int status, const std::string& title,
                const std::string& body) {
    response.status = status;
    response.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" +
                             xmlEscape(title) + "</title></head><body>" + body + "</body></html>",
                         "text/html; charset=utf-8");
}

std::string paragraph(const std::string& label, const std::string& value) {
    return "<p>" + xmlEscape(label) + xmlEscape(value) + "</p>";
}

}  // namespace

void addBusinessWebRoutes(httplib::Server& http, ServerContext& context) {
    auto sessions = std::make_shared<Sessions>();

    // The password comes in the posted form only; an address that carries it
    // (as older clients sent it) is refused, so it never lands in a log.
    http.Post("/voktBusiness/do/common/login",
              [&context, sessions](const httplib::Request& request, httplib::Response& response) {
                  if (request.target.find('?') != std::string::npos) {
                      answerJson(response, 400, "1", "登录信息只能放在表单里");
                      return;
                  }
                  const std::string phone = request.get_param_value("phone");
                  const std::string password = request.get_param_value("password");
                  const auto accounts = context.accounts.snapshot();
                  const Account* account = accounts->findByLoginName(phone);
                  if (!account || password.empty() || account->password != password) {
                      answerJson(response, 200, "1", "手机号或密码错误");
                      return;
                  }
                  response.set_header("Set-Cookie", std::string(kSessionCookie) + "=" +
                                                        sessions->open(account->mobile) +
                                                        "; Path=/voktBusiness; HttpOnly");
                  answerJson(response, 200, "0", "登录成功");
              });
    http.Get("/voktBusiness/do/common/login",
             [](const httplib::Request&, httplib::Response& response) {
                 answerJson(response, 405, "1", "登录信息只能放在表单里");
             });

    http.Get("/voktBusiness/demo/pub-page/public.jsp",
             [&context, sessions](const httplib::Request& request, httplib::Response& response) {
                 const std::string mobile =
                     sessions->mobileOf(sessionOf(request.get_header_value("Cookie")));
                 if (mobile.empty()) {
                     answerPage(response, 403, "请先登录", "<p>请先登录商机平台。</p>");
                     return;
                 }
                 const Json order =
                     readableBusinessOrder(context, request.get_param_value("order_id"), mobile);
                 if (order.is_null()) {
                     answerPage(response, 404, "商机单", "<p>商机单不存在或无权查看。</p>");
                     return;
                 }
                 const std::string number = textField(order, "NAME_BUSINESS_NO");
                 answerPage(response, 200, "商机单 " + number,
                            "<h1>" + xmlEscape(number) + "</h1>" +
                                paragraph("项目圈：", textField(order, "CIRCLE_NAME")) +
                                paragraph("圈主：", textField(order, "QUANZHU_NAME") + " " +
                                                       textField(order, "QUANZHU_PHONE")) +
                                paragraph("", textField(order, "BUS_DESC")));
             });
}

}  // namespace devserver
