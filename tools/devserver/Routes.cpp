/*
 * Holds the route tables and answers lookups on them. An HTTP request is matched by method and
 * whole path against patterns compiled once, and the first matching row in table order wins, so a
 * narrow pattern must stand before a broader one that also covers it. When the row found is a
 * frame, the decision moves on to the method inside the body or path: findRpcRoute gives the rule
 * of a JSON-RPC method, and restActingFields gives the members that must name the caller in a REST
 * call. The tables are constant, so the pointers and views handed out stay valid for the whole
 * run.
 */
#include "tools/devserver/Routes.h"

#include <array>
#include <regex>

namespace devserver {

namespace {

using A = Access;

// Every address the server answers. Patterns are matched against the whole
// path, as the server's own router does.
constexpr HttpRoute kHttpRoutes[] = {
    // The JSON-RPC modules and plug-ins: per method (kRpcRoutes).
    {"POST", R"(/httpserver/auth/apis/([A-Za-z0-9_]+)/v1\.0)", A::kFrame,
     "/httpserver/auth/apis/m1_contact_voktlogin/v1.0"},
    {"POST", R"(/httpserver/common/apis/([A-Za-z0-9_]+)/v1\.0)", A::kFrame,
     "/httpserver/common/apis/m1_contact_nickname_upd/v1.0"},
    {"POST", R"(/httpserver/contact/apis/([A-Za-z0-9_]+)/v1\.0)", A::kFrame,
     "/httpserver/contact/apis/get_msg_status/v1.0"},
    {"POST", R"(/apis/([A-Za-z0-9_]+)/v1\.0)", A::kFrame, "/apis/download_msg/v1.0"},
    {"POST", "/plugins/contacts/apis", A::kFrame, "/plugins/contacts/apis"},
    {"POST", "/plugins/controlchatroom/chatroomservlet", A::kFrame,
     "/plugins/controlchatroom/chatroomservlet"},
    // The update check is anyone's; the push-token report acts for the caller.
    {"POST", "/plugins/conferenceService/conferenceservice", A::kFrame,
     "/plugins/conferenceService/conferenceservice"},
    // The REST frame: every method acts for the caller (restActingFields).
    {"POST", R"(/throwbill/CXF/rest/([A-Za-z0-9_]+)/([A-Za-z0-9_]+))", A::kFrame,
     "/throwbill/CXF/rest/staffservice/qrystaffroles"},
    {"POST", R"(/voktForum/CXF/rest/(knowledgeCommunity)/([A-Za-z0-9_]+))", A::kFrame,
     "/voktForum/CXF/rest/knowledgeCommunity/qrySquareQuestionList"},

    // The directory is given to a member of the enterprise, for their number.
    {"POST", "/addressbook/fileurl/contactsyn/contact!fileurl", A::kCaller,
     "/addressbook/fileurl/contactsyn/contact!fileurl"},
    {"GET", "/addressbook/fileurl/contactsyn/contact!fileurl", A::kCaller,
     "/addressbook/fileurl/contactsyn/contact!fileurl"},
    // Files are reached by the address their upload or the directory handed out.
    {"GET", R"(/addressbook/files/([A-Za-z0-9_]+\.(txt|zip)))", A::kPublic,
     "/addressbook/files/none.txt"},
    {"POST", "/dfs/upload/plugins/fileproxy/fileproxy", A::kPublic,
     "/dfs/upload/plugins/fileproxy/fileproxy"},
    {"GET", R"(/dfs/download/M00/expression/([^/]+))", A::kPublic,
     "/dfs/download/M00/expression/exprfile.txt"},
    {"GET", R"(/dfs/download/M00/welcome/([^/]+))", A::kPublic,
     "/dfs/download/M00/welcome/bg_phone.png"},
    {"GET", R"(/dfs/download/M00/custom/([^/]+))", A::kPublic, "/dfs/download/M00/custom/none"},
    {"GET", R"(/dfs/download/M00/(.*))", A::kPublic, "/dfs/download/M00/none"},
    {"GET", "/downloadapp/AppStoreFrontier/tips.html", A::kPublic,
     "/downloadapp/AppStoreFrontier/tips.html"},
    {"GET", "/downloadapp/AppStoreFrontier/tips-security.html", A::kPublic,
     "/downloadapp/AppStoreFrontier/tips-security.html"},

    // The business web site signs in with its own form and session.
    {"POST", "/voktBusiness/do/common/login", A::kPublic, "/voktBusiness/do/common/login"},
    {"GET", "/voktBusiness/do/common/login", A::kPublic, "/voktBusiness/do/common/login"},
    {"GET", "/voktBusiness/demo/pub-page/public.jsp", A::kCaller,
     "/voktBusiness/demo/pub-page/public.jsp"},
    {"GET", "/voktSearch/SearchMain.do", A::kPublic, "/voktSearch/SearchMain.do"},

    // Outside services the stack stands in for.
    {"POST", "/oauth/authorize", A::kPublic, "/oauth/authorize"},
    {"POST", "/oauth/accounts", A::kPublic, "/oauth/accounts"},
    {"POST", "/push/register", A::kPublic, "/push/register"},
    {"GET", "/push/poll", A::kPublic, "/push/poll"},
    {"POST", "/sms/gateway", A::kPublic, "/sms/gateway"},
    {"POST", "/mail/gateway", A::kPublic, "/mail/gateway"},

    // The control API (README.md).
    {"GET", "/_control/ping", A::kControl, "/_control/ping"},
    {"POST", "/_control/reset", A::kControl, "/_control/reset"},
    {"POST", "/_control/expire-token", A::kControl, "/_control/expire-token"},
    {"POST", "/_control/account", A::kControl, "/_control/account"},
    {"POST", "/_control/expire-session", A::kControl, "/_control/expire-session"},
    {"POST", "/_control/fail", A::kControl, "/_control/fail"},
    {"POST", "/_control/mangle", A::kControl, "/_control/mangle"},
    {"POST", "/_control/delay", A::kControl, "/_control/delay"},
    {"POST", "/_control/hold", A::kControl, "/_control/hold"},
    {"POST", "/_control/hold/release", A::kControl, "/_control/hold/release"},
    {"GET", "/_control/held", A::kControl, "/_control/held"},
    {"POST", "/_control/cut", A::kControl, "/_control/cut"},
    {"POST", "/_control/throttle", A::kControl, "/_control/throttle"},
    {"POST", "/_control/throttle/release", A::kControl, "/_control/throttle/release"},
    {"POST", "/_control/directory/change", A::kControl, "/_control/directory/change"},
    {"POST", "/_control/directory/clear", A::kControl, "/_control/directory/clear"},
    {"GET", "/_control/sms", A::kControl, "/_control/sms"},
    {"POST", "/_control/microblog/account", A::kControl, "/_control/microblog/account"},
    {"GET", "/_control/mail", A::kControl, "/_control/mail"},
    {"POST", "/_control/push", A::kControl, "/_control/push"},
    {"GET", "/_control/push", A::kControl, "/_control/push"},
    {"POST", "/_control/redpacket", A::kControl, "/_control/redpacket"},
    {"POST", "/_control/question/step", A::kControl, "/_control/question/step"},
    {"POST", "/_control/forum/square", A::kControl, "/_control/forum/square"},
    {"POST", "/_control/forum/ecoins", A::kControl, "/_control/forum/ecoins"},
    {"POST", "/_control/project/task", A::kControl, "/_control/project/task"},
    {"POST", "/_control/project/stage", A::kControl, "/_control/project/stage"},
    {"POST", "/_control/project/state", A::kControl, "/_control/project/state"},
    {"POST", "/_control/process/step", A::kControl, "/_control/process/step"},
    {"POST", "/_control/business/step", A::kControl, "/_control/business/step"},
    {"POST", "/_control/business/order", A::kControl, "/_control/business/order"},
    {"POST", "/_control/business/invite", A::kControl, "/_control/business/invite"},
    {"POST", "/_control/version", A::kControl, "/_control/version"},
    {"POST", "/_control/bulletin", A::kControl, "/_control/bulletin"},
    {"POST", "/_control/notice", A::kControl, "/_control/notice"},
    {"GET", "/_control/items", A::kControl, "/_control/items"},
    {"GET", "/_control/requests", A::kControl, "/_control/requests"},
};

// Every JSON-RPC method, on whichever endpoints it lives.
constexpr RpcRoute kRpcRoutes[] = {
    // Signing in, registering and recovering: before anyone is signed in.
    {"m1_contact_voktlogin", A::kPublic, "", ""},
    {"m1_contact_login", A::kPublic, "", ""},
    {"m1_contact_server_query", A::kPublic, "", ""},
    {"m1_send_dynamic_pwd", A::kPublic, "", ""},
    {"m1_send_verify_code", A::kPublic, "", ""},
    {"m1_register_via_mobile", A::kPublic, "", ""},
    {"m1_contact_findPwd", A::kPublic, "", ""},
    {"get_a_key_1", A::kPublic, "", ""},
    {"get_a_key_2", A::kPublic, "", ""},
    // A third-party account's binding: only on the connection where that
    // account was just authorised on its platform (MicroblogAuth.h).
    {"m1_auth_oaccount", A::kPublic, "", ""},
    {"m1_banding_oaccount", A::kPublic, "", ""},
    // What every terminal is offered, signed in or not.
    {"get_terminal_cstm", A::kPublic, "", ""},
    {"m1_contact_bg", A::kPublic, "", ""},
    {"get_expression_url", A::kPublic, "", ""},

    // The caller's own account, messages and rooms.
    {"m1_contact_updatePwd", A::kCaller, "username", "2"},
    {"m1_contact_nickname_upd", A::kCaller, "username", "2"},
    {"m1_contact_photo_upload", A::kCaller, "username", "1"},
    {"report_op_action", A::kCaller, "username", "1"},
    {"get_msg_status", A::kCaller, "username", "1"},
    {"download_lately_msg", A::kCaller, "username", "1"},
    {"m1_contact_imregstatus", A::kCaller, "username", "1"},
    {"m1_contact_p2p_send", A::kCaller, "from_user", "1"},
    {"download_p2p_msg", A::kCaller, "username", "1"},
    {"download_group_msg", A::kCaller, "username", "1"},
    {"download_msg", A::kCaller, "username", "1"},
    {"m1_group_add", A::kCaller, "creator", "2"},
    {"m1_chatroom_member_add", A::kCaller, "userJID", "1"},
    {"m1_chatroom_leave", A::kCaller, "userJID", "1"},
    {"m1_chatroom_all_members", A::kCaller, "userJID", "1"},
    // Queries of anyone's card or a room's members: a signed-in caller.
    {"m1_contact_nickname_query", A::kCaller, "", "1"},
    {"m1_contact_label_query", A::kCaller, "", "1"},
    {"m1_contact_label_batchquery", A::kCaller, "", "1"},
    {"m1_contact_photo_isUpload", A::kCaller, "", "1"},
    {"m1_contact_photo_query", A::kCaller, "", "1"},
    {"m1_chatroom_members_query", A::kCaller, "", "1"},
};

// One extra member to check for one service and method, both compared exactly. A method that names
// the caller in two further members would take two rows, since the lookup gathers every row that
// matches.
struct RestActing {
    std::string_view service;
    std::string_view method;
    std::string_view field;
};

// The members besides phone_no in which the phones name the caller.
constexpr RestActing kRestActing[] = {
    {"staffservice", "addTopContact", "userId"},
    {"staffservice", "delTopContact", "userId"},
    {"staffservice", "saveExpertGroup", "creator"},
    {"staffservice", "rewardOfRedPacket", "operator"},
    {"staffservice", "estimate", "estimator"},
    {"staffservice", "msErGiftGet", "phone"},
};

// Pairs a table row with its ready-made regex. The pointer refers to an element of the static
// kHttpRoutes array, so it cannot dangle, and a lookup can return it directly.
struct CompiledRoute {
    const HttpRoute* route;
    std::regex pattern;
};

// Building a std::regex is costly compared with matching one, so every pattern is compiled on the
// first call and reused for later requests. A malformed pattern does not show at compile time: it
// throws std::regex_error from the first lookup instead.
const std::vector<CompiledRoute>& compiledRoutes() {
    // Initialisation of a local static is thread-safe, so requests arriving together at the start
    // wait for one build instead of each making their own. Afterwards the vector is only read.
    static const std::vector<CompiledRoute> compiled = [] {
        std::vector<CompiledRoute> all;
        // The loop variable must be a reference, because its address is stored: a copy would leave
        // every entry pointing at a dead local. Rows are appended in table order, which
        // findHttpRoute relies on for its first-match rule.
        for (const HttpRoute& route : kHttpRoutes)
            all.push_back({&route, std::regex(std::string(route.pattern), std::regex::ECMAScript)});
        return all;
    }();
    return compiled;
}

}  // namespace

// A frame has no single rule of its own, so it reads as "per method". A new Access value needs a
// case here, or it comes out as "?".
std::string_view accessName(Access access) {
    switch (access) {
        case Access::kPublic:
            return "public";
        case Access::kCaller:
            return "caller";
        case Access::kControl:
            return "control";
        case Access::kFrame:
            return "per method";
    }
    // Only a value outside the enum gets here.
    return "?";
}

// The span covers the static table itself, in matching order, so it can be kept without copying.
std::span<const HttpRoute> httpRoutes() {
    return kHttpRoutes;
}

// Walks the rows in order and returns the first that fits. GET
// "/dfs/download/M00/welcome/bg_phone.png" fits both the welcome row and the catch-all
// "/dfs/download/M00/(.*)", and the welcome row wins because it stands earlier. With one more
// slash, as in "/dfs/download/M00/welcome/a/b", the welcome pattern no longer fits and the
// catch-all takes it. The path should come without its query: "/push/poll?x=1" matches no row.
const HttpRoute* findHttpRoute(std::string_view method, std::string_view path) {
    // The table has no HEAD rows, so a HEAD request takes the rule of the GET at the same address.
    // Other methods are compared as they are, in upper case.
    const std::string_view asked = method == "HEAD" ? std::string_view("GET") : method;
    // std::regex_match has no overload for a string_view, so the path is copied once here and the
    // copy serves the whole loop.
    const std::string whole(path);
    for (const CompiledRoute& compiled : compiledRoutes()) {
        // The cheap method comparison comes first and spares the regex for rows that cannot apply.
        // regex_match must consume the whole path, so the "/_control/hold" row does not swallow
        // "/_control/hold/release", although it stands before it.
        if (compiled.route->method == asked && std::regex_match(whole, compiled.pattern))
            return compiled.route;
    }
    // An unknown path and a known path asked with the wrong method look the same to the caller:
    // GET "/sms/gateway" ends here just as an unlisted address does.
    return nullptr;
}

// Exposes the static table without a copy; unlike the HTTP table, the order of its rows carries no
// meaning as long as method names are unique.
std::span<const RpcRoute> rpcRoutes() {
    return kRpcRoutes;
}

// The name must match exactly, case included. The endpoint is not part of the key, so a method has
// the same rule on whichever JSON-RPC address it arrives.
const RpcRoute* findRpcRoute(std::string_view method) {
    for (const RpcRoute& route : kRpcRoutes) {
        if (route.method == method)
            return &route;
    }
    // Null means that the method has no rule at all, which is different from a public one; a
    // caller must test for it before reading `access`.
    return nullptr;
}

// The result is never empty. For "staffservice" and "estimate" it is "phone_no" and "estimator";
// for a pair without a row it is "phone_no" alone, so a missing row is no sign that the method is
// unknown. The views from the table point at string literals and stay valid after the call.
std::vector<std::string_view> restActingFields(std::string_view service, std::string_view method) {
    std::vector<std::string_view> fields{"phone_no"};
    for (const RestActing& acting : kRestActing) {
        // Both names have to agree: a method called "estimate" on another service adds nothing.
        // The loop runs on after a match so that several rows for one method all count.
        if (acting.service == service && acting.method == method)
            fields.push_back(acting.field);
    }
    return fields;
}

// JSON keys are case-sensitive, so the two spellings are four separate members. A status "1" with
// the text "no" gives "status" and "STATUS" both "1", and "desc" and "DESC" both "no".
foundation::Json restRefusal(std::string_view status, std::string_view desc) {
    return {{"status", status}, {"desc", desc}, {"STATUS", status}, {"DESC", desc}};
}

}  // namespace devserver
