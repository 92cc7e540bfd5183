#include "tools/devserver/DevServer.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <cstdio>

#include "platform/foundation/FileManager.h"
#include "tools/devserver/AccountControl.h"
#include "tools/devserver/ControlAccess.h"
#include "tools/devserver/Caller.h"
#include "tools/devserver/DeploymentFiles.h"
#include "tools/devserver/ExpressionPack.h"
#include "tools/devserver/FileProxy.h"
#include "tools/devserver/LongTexts.h"
#include "tools/devserver/ForumService.h"
#include "tools/devserver/ProjectService.h"
#include "tools/devserver/BusinessService.h"
#include "tools/devserver/ProcessService.h"
#include "tools/devserver/QuestionService.h"
#include "tools/devserver/Methods.h"
#include "tools/devserver/ReplyMangler.h"
#include "tools/devserver/XmlMangler.h"
#include "tools/devserver/RequestBody.h"
#include "tools/devserver/Routes.h"
#include "tools/devserver/Rest.h"
#include "tools/devserver/RedPackets.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/ServerContext.h"
#include "tools/devserver/Statistics.h"
#include "tools/devserver/WireText.h"
#include "tools/devserver/WorkItemList.h"

namespace devserver {

using foundation::Json;
using foundation::Status;

namespace {

constexpr std::size_t kMaxSeedBytes = 16 * 1024 * 1024;
// Delayed requests each hold a worker, so there are more than httplib's default.
constexpr std::size_t kWorkerThreads = 32;

void replyJson(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                         "application/json");
}

void mangleReply(httplib::Response& response, const ManglingRule& rule) {
    if (response.get_header_value("Content-Type").starts_with("text/xml")) {
        response.set_content(mangledXml(response.body, rule.how, rule.seed),
                             response.get_header_value("Content-Type"));
        return;
    }
    const Json reply = Json::parse(response.body, nullptr, false);
    if (!reply.is_discarded())
        replyJson(response, response.status, mangled(reply, rule.how, rule.seed));
}

// The body a route read itself (below), for the request journal, which
// runs after the route on the same worker thread.
thread_local std::string readBody;

int intParam(const httplib::Request& request, const char* name, int fallback) {
    if (!request.has_param(name))
        return fallback;
    std::string text = request.get_param_value(name);
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return -1;
    return value;
}

// What a cut or a throttle asks: downloads under `path`, the byte offset and
// how many times. Nothing (and a 400 answered) for a malformed request.
struct TransferRule {
    std::string path;
    std::uint64_t after = 0;
    int times = 1;
};

std::optional<TransferRule> transferRule(const httplib::Request& request, httplib::Response& response) {
    const int after = intParam(request, "after", -1);
    const int times = intParam(request, "times", 1);
    std::string path = request.get_param_value("path");
    if (!path.starts_with('/') || after < 0 || times < 0) {
        replyJson(response, 400, rpcReply("1", "wants path=/..., after>=0, times>=0"));
        return std::nullopt;
    }
    return TransferRule{std::move(path), static_cast<std::uint64_t>(after), times};
}

std::string queryOf(const std::string& target) {
    auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

}  // namespace

namespace {

// https with the configured certificate, else plain http.
std::unique_ptr<httplib::Server> makeServer(const Config& config) {
    if (config.tlsCertificate.empty())
        return std::make_unique<httplib::Server>();
    return std::make_unique<httplib::SSLServer>(config.tlsCertificate.c_str(),
                                                config.tlsKey.c_str());
}

}  // namespace

DevServer::DevServer(Config config)
    : context_(std::make_unique<ServerContext>(std::move(config))),
      rpc_(std::make_unique<RpcTable>()),
      rest_(std::make_unique<RestTable>()),
      http_(makeServer(context_->config)) {
    addAccountMethods(*rpc_, *context_);
    addMessageMethods(*rpc_, *context_);
    addRoomMethods(*rpc_, *context_);
    addProfileMethods(*rpc_, *context_);
    addGroupMethods(*rpc_, *context_);
    addAccountScreenMethods(*rpc_, *context_);
    addRegistrationMethods(*rpc_, *context_);
    addStaffRestMethods(*rest_, *context_);
    addBusinessRestMethods(*rest_, *context_);
    addQuestionMethods(*rest_, *context_);
    addForumMethods(*rest_, *context_);
    addProjectMethods(*rest_, *context_);
    addFeedbackMethods(*rest_, *context_);
    addProcessMethods(*rest_, *context_);
    addBusinessMethods(*rest_, *context_);
    addStatisticsRestMethods(*rest_, *context_);
    // Who may call what, and for whom it acts (Routes.h).
    rpc_->setGate(rpcGate(*context_));
    rest_->setGate(restGate(*context_));
}

DevServer::~DevServer() {
    stop();
    if (listener_.joinable())
        listener_.join();
}

const std::vector<std::string>& DevServer::duplicateRestMethods() const {
    return rest_->duplicates();
}

std::vector<std::string> DevServer::rpcMethods() const {
    return rpc_->methods();
}

std::vector<std::string> DevServer::restMethods() const {
    return rest_->methods();
}

std::string DevServer::baseUrl() const {
    return context_->baseUrl;
}

// The seed is read at every start: the stack creates the messaging accounts
// from the same file, so the two never disagree.
Status DevServer::loadAccounts() {
    const auto path = context_->config.seedDir / "accounts.json";
    auto text = foundation::files::readFile(path, kMaxSeedBytes);
    if (!text)
        return Status::error(path.string() + ": " + text.status().message());
    auto json = foundation::parseBoundedJson(*text, foundation::JsonLimits{kMaxSeedBytes, 16});
    if (!json)
        return Status::error(path.string() + ": " + json.status().message());
    auto accounts = Accounts::fromJson(context_->config.longTexts ? longtexts::accounts(*json) : *json);
    if (!accounts)
        return Status::error(path.string() + ": " + accounts.status().message());
    context_->accounts.replace(std::move(accounts).value());
    return Status::ok();
}

Status DevServer::loadState() {
    const Config& config = context_->config;
    if (auto made = foundation::files::createDirectories(config.stateDir / "files"); !made) {
        return Status::error("cannot create the state folder " + config.stateDir.string() + ": " +
                             made.message());
    }
    if (auto loaded = loadAccounts(); !loaded)
        return loaded;
    if (auto loaded = loadDirectory(); !loaded)
        return loaded;
    if (auto loaded = loadSmsRegions(*context_); !loaded)
        return loaded;
    if (auto loaded = context_->microblogs.load(context_->config.seedDir / "microblog.json");
        !loaded) {
        return loaded;
    }
    bindSeededMicroblogAccounts(*context_);
    return context_->tokens.load();
}

Status DevServer::loadDirectory() {
    return context_->directory.load((context_->config.seedDir / "directory").string(),
                                    ServerContext::nowSeconds(),
                                    context_->config.longTexts ? &longtexts::directoryRecord : nullptr);
}

Status DevServer::reset() {
    context_->hooks.clear();
    if (auto cleared = context_->tokens.clear(); !cleared)
        return cleared;
    if (auto removed = context_->files.removeAll(); !removed)
        return removed;
    if (auto made = foundation::files::createDirectories(context_->config.stateDir / "files");
        !made) {
        return made;
    }
    context_->users.clear();
    context_->rooms.clearJournal();
    context_->microblogs.forgetSignedUp();
    bindSeededMicroblogAccounts(*context_);
    context_->business.clear();
    context_->cuts.clear();
    context_->throttles.releaseAll();
    context_->sms.clear();
    context_->mail.clear();
    context_->push.clear();
    context_->codes.clear();
    context_->updates.clear();
    if (auto loaded = loadDirectory(); !loaded)
        return loaded;
    return loadAccounts();
}

Status DevServer::start() {
    if (!http_->is_valid()) {
        return Status::error("cannot serve https with " +
                             context_->config.tlsCertificate.string() + " and " +
                             context_->config.tlsKey.string());
    }
    if (auto loaded = loadState(); !loaded)
        return loaded;
    installRoutes();

    const Config& config = context_->config;
    std::string host = config.host == "localhost" ? "127.0.0.1" : config.host;
    if (config.port == 0) {
        port_ = http_->bind_to_any_port(host);
    } else {
        port_ = http_->bind_to_port(host, config.port) ? config.port : -1;
    }
    if (port_ <= 0) {
        return Status::error("cannot listen on " + host + ":" + std::to_string(config.port));
    }
    std::string hostPart = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    const char* scheme = config.tlsCertificate.empty() ? "http://" : "https://";
    context_->baseUrl = scheme + hostPart + ":" + std::to_string(port_) + "/";

    listener_ = std::thread([this] {
        http_->listen_after_bind();
        listenerDone_ = true;
    });
    // stop() only takes effect once the server runs; wait for that so that a
    // stop right after start is never lost.
    while (!http_->is_running() && !listenerDone_)
        std::this_thread::yield();
    return Status::ok();
}

void DevServer::stop() {
    context_->hooks.shutdown();
    context_->throttles.shutdown();
    context_->push.shutdown();
    http_->stop();
}

void DevServer::wait() {
    if (listener_.joinable())
        listener_.join();
}

void DevServer::installRoutes() {
    ServerContext& ctx = *context_;
    httplib::Server& http = *http_;

    http.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    http.set_payload_max_length(ctx.config.maxUploadBytes);
    http.set_keep_alive_timeout(2);
    // As the operator's servers do: a client's connection serves many
    // requests (a push long poll renews on it every 25 s), not five.
    http.set_keep_alive_max_count(1000);
    // A pause of a few seconds inside a request's body is no reason to drop
    // it: an upload from a busy phone (or a sanitizer build on a loaded
    // machine) stalls that long, and the library's 5 s would cut it off.
    http.set_read_timeout(std::chrono::seconds(60));
    http.set_write_timeout(std::chrono::seconds(60));

    // Test hooks apply to every route but the control API's own.
    auto guarded = [&ctx](auto handler) {
        return [&ctx, handler](const httplib::Request& request, httplib::Response& response) {
            ctx.hooks.delayIfAsked(request.path);
            if (auto canned = ctx.hooks.takeFailure(request.path)) {
                response.status = canned->status;
                response.set_content(canned->body, canned->contentType);
                return;
            }
            handler(request, response);
            const std::string type = response.get_header_value("Content-Type");
            if (type == "application/json" || type.starts_with("text/xml")) {
                if (auto rule = ctx.hooks.takeMangling(request.path))
                    mangleReply(response, *rule);
            }
        };
    };
    // The same for a route that reads its own body, up to the JSON bound
    // (the server itself would stop a form at 8 KB, and every JSON-RPC call
    // is a form).
    auto guardedReading = [&ctx, guarded](auto handler) {
        return [&ctx, guarded, handler](const httplib::Request& request, httplib::Response& response,
                                        const httplib::ContentReader& reader) {
            const bool whole = readWholeBody(reader, ctx.config.maxJsonBytes, readBody);
            guarded([&](const httplib::Request& r, httplib::Response& out) {
                if (!whole) {
                    replyJson(out, 413, rpcReply(kStatusMalformed, "请求内容过大"));
                    return;
                }
                handler(r, out, readBody);
            })(request, response);
        };
    };
    auto bodyTooLarge = [&ctx](const httplib::Request& request, httplib::Response& response) {
        if (request.body.size() <= ctx.config.maxJsonBytes)
            return false;
        replyJson(response, 413, rpcReply(kStatusMalformed, "请求内容过大"));
        return true;
    };
    // The account signed in on a request's connection: what its session
    // cookie names, never a name in the body.
    auto callerOf = [&ctx](const httplib::Request& request) {
        return ctx.users
            .callerOfSession(cookieValue(request.get_header_value("Cookie"), kCallerCookie))
            .value_or(std::string());
    };
    auto rpcRoute = [this, &ctx, callerOf](Endpoint endpoint, bool methodInPath) {
        return [this, &ctx, callerOf, endpoint, methodInPath](const httplib::Request& request,
                                                              httplib::Response& response,
                                                              const std::string& body) {
            std::string pathMethod =
                methodInPath ? request.matches[request.matches.size() - 1].str() : std::string();
            const std::string caller = callerOf(request);
            auto outcome = rpc_->dispatch(endpoint, pathMethod, body, ctx.config.appKeys,
                                          ctx.jsonLimits(), caller,
                                          request.get_header_value("Cookie"));
            if (!outcome.signedIn.empty()) {
                response.set_header("Set-Cookie",
                                    std::string(kCallerCookie) + "=" +
                                        ctx.users.openCallerSession(outcome.signedIn) +
                                        "; Path=/; HttpOnly");
            }
            replyJson(response, outcome.httpStatus, outcome.reply);
        };
    };

    // JSON-RPC modules: httpserver/<module>/apis/<method>/v1.0
    http.Post(R"(/httpserver/auth/apis/([A-Za-z0-9_]+)/v1\.0)",
              guardedReading(rpcRoute(Endpoint::kAuth, true)));
    http.Post(R"(/httpserver/common/apis/([A-Za-z0-9_]+)/v1\.0)",
              guardedReading(rpcRoute(Endpoint::kCommon, true)));
    http.Post(R"(/httpserver/contact/apis/([A-Za-z0-9_]+)/v1\.0)",
              guardedReading(rpcRoute(Endpoint::kContact, true)));
    http.Post(R"(/apis/([A-Za-z0-9_]+)/v1\.0)", guardedReading(rpcRoute(Endpoint::kImServer, true)));
    http.Post("/plugins/contacts/apis", guardedReading(rpcRoute(Endpoint::kContactsPlugin, false)));
    http.Post("/plugins/controlchatroom/chatroomservlet",
              guardedReading(rpcRoute(Endpoint::kRoomControl, false)));

    http.Post("/plugins/conferenceService/conferenceservice",
              guarded([&ctx, callerOf](const httplib::Request& request, httplib::Response& response) {
                  std::string xml = conferenceServiceReply(request.body, ctx.updates.current());
                  // A push token goes to the caller's number alone: the
                  // report's extension may name that caller, nobody else.
                  if (auto report = pushTokenReport(request.body)) {
                      const Acting caller = signedInOnly(ctx, callerOf(request), "1");
                      if (!caller ||
                          !namesAccount(ctx, *caller.accounts, report->phone, *caller.account)) {
                          response.set_content(
                              "<?xml version=\"1.0\"?><message><status>1</status><desc>" +
                                  std::string(caller ? "extension" : "") +
                                  std::string(caller ? kNotTheCaller : kNotSignedIn) +
                                  "</desc></message>",
                              "text/xml; charset=utf-8");
                          return;
                      }
                      ctx.push.reportToken(caller.account->mobile, report->token);
                  }
                  if (xml.empty()) {
                      response.status = 400;
                      response.set_content(
                          "<?xml version=\"1.0\"?><message><status>1</status>"
                          "</message>",
                          "text/xml");
                      return;
                  }
                  response.set_content(xml, "text/xml; charset=utf-8");
              }));

    http.Post(R"(/throwbill/CXF/rest/([A-Za-z0-9_]+)/([A-Za-z0-9_]+))",
              guarded([this, &ctx, bodyTooLarge, callerOf](const httplib::Request& request,
                                                           httplib::Response& response) {
                  if (bodyTooLarge(request, response))
                      return;
                  auto outcome = rest_->dispatch(request.matches[1].str(), request.matches[2].str(),
                                                 request.body, ctx.tokens, ctx.jsonLimits(),
                                                 callerOf(request));
                  replyJson(response, outcome.httpStatus, outcome.reply);
              }));

    // The community forum: the same REST frame on its own path.
    http.Post(R"(/voktForum/CXF/rest/(knowledgeCommunity)/([A-Za-z0-9_]+))",
              guarded([this, &ctx, bodyTooLarge, callerOf](const httplib::Request& request,
                                                           httplib::Response& response) {
                  if (bodyTooLarge(request, response))
                      return;
                  auto outcome = rest_->dispatch(request.matches[1].str(), request.matches[2].str(),
                                                 request.body, ctx.tokens, ctx.jsonLimits(),
                                                 callerOf(request));
                  replyJson(response, outcome.httpStatus, outcome.reply);
              }));

    // The contact-directory service (DirectoryService.h).
    // It answers the directory of the enterprise the caller's number is in:
    // `phone` names the caller signed in on the connection, or nobody.
    auto directoryQuery = [&ctx, callerOf](const httplib::Request& request,
                                           httplib::Response& response) {
        const Acting caller = signedInOnly(ctx, callerOf(request), "1");
        const std::string named = request.get_param_value("phone");
        if (!caller || (!named.empty() &&
                        !namesAccount(ctx, *caller.accounts, named, *caller.account))) {
            const std::string_view why = caller ? kNotTheCaller : kNotSignedIn;
            replyJson(response, 200,
                      Json{{"status", "1"},
                           {"desc", (caller ? "phone" : "") + std::string(why)},
                           {"result", {{"status", "1"}}}});
            return;
        }
        const std::string phone = caller.account->mobile;
        const bool known = ctx.accounts.snapshot()->findByMobile(phone) != nullptr;
        replyJson(response, 200,
                  ctx.directory.query(request.get_param_value("lasttime"), phone, known,
                                      ctx.baseUrl));
    };
    http.Post("/addressbook/fileurl/contactsyn/contact!fileurl", guarded(directoryQuery));
    http.Get("/addressbook/fileurl/contactsyn/contact!fileurl", guarded(directoryQuery));
    http.Get(R"(/addressbook/files/([A-Za-z0-9_]+\.(txt|zip)))",
             guarded([&ctx](const httplib::Request& request, httplib::Response& response) {
                 const std::string name = request.matches[1].str();
                 auto bytes = ctx.directory.file(name);
                 if (!bytes) {
                     replyJson(response, 404, rpcReply("404", "通讯录文件不存在: " + name));
                     return;
                 }
                 response.set_content(*bytes, name.ends_with(".zip") ? "application/zip"
                                                                      : "text/plain; charset=utf-8");
             }));

    http.Post("/dfs/upload/plugins/fileproxy/fileproxy",
              [&ctx](const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& reader) {
                  handleUpload(ctx, request, response, reader);
              });
    // The expression pack (seed/expression): its description, with the
    // category addresses pointing back here, and its pictures.
    http.Get(R"(/dfs/download/M00/expression/([^/]+))",
             guarded([&ctx](const httplib::Request& request, httplib::Response& response) {
                 handleExpressionPack(ctx, response, request.matches[1].str());
             }));
    // The deployment's welcome picture and custom-information package.
    http.Get(R"(/dfs/download/M00/welcome/([^/]+))",
             guarded([&ctx](const httplib::Request& request, httplib::Response& response) {
                 handleWelcomePicture(ctx, response, request.matches[1].str());
             }));
    http.Get(R"(/dfs/download/M00/custom/([^/]+))",
             guarded([&ctx](const httplib::Request& request, httplib::Response& response) {
                 handleCustomInfoPackage(ctx, response, request.matches[1].str());
             }));
    http.Get(R"(/dfs/download/M00/(.*))",
             guarded([&ctx](const httplib::Request& request, httplib::Response& response) {
                 handleDownload(ctx, request, response, request.matches[1].str());
             }));

    // The control API of the tests (README.md).
    http.Get("/_control/ping", [](const httplib::Request&, httplib::Response& response) {
        replyJson(response, 200, rpcReply("0", "devserver"));
    });
    http.Post("/_control/reset", [this](const httplib::Request&, httplib::Response& response) {
        auto done = reset();
        replyJson(response, done ? 200 : 500, rpcReply(done ? "0" : "1", done.message()));
    });
    http.Post("/_control/expire-token",
              [&ctx](const httplib::Request& request, httplib::Response& response) {
                  std::optional<std::string> phone;
                  if (request.has_param("phone"))
                      phone = request.get_param_value("phone");
                  auto expired = ctx.tokens.expire(phone);
                  if (!expired) {
                      replyJson(response, 500, rpcReply("1", expired.status().message()));
                      return;
                  }
                  Json reply = rpcReply("0", "成功");
                  reply["expired"] = *expired;
                  replyJson(response, 200, reply);
              });
    // The operator provisions an account for a messaging user a test made
    // (the stack's start does so for the seed's): from then on it signs in
    // with `password` like any other. An account that exists is left as it is.
    http.Post(
        "/_control/account", [&ctx](const httplib::Request& request, httplib::Response& response) {
            const std::string mobile = request.get_param_value("mobile");
            const std::string password = request.get_param_value("password");
            if (!isSafeNode(mobile) || mobile.empty() || password.empty() || password.size() > 64) {
                replyJson(response, 400, rpcReply("1", "wants mobile=<user>, password=<p>"));
                return;
            }
            if (!ctx.accounts.snapshot()->findByLoginName(mobile)) {
                Account account;
                account.username = mobile;
                account.mobile = mobile;
                account.countryCode = "86";
                account.password = password;
                account.nickname = mobile;
                account.isBinding = "0";
                account.profile = Json::object();
                (void)ctx.accounts.add(std::move(account));
            }
            replyJson(response, 200, rpcReply("0", "成功"));
        });
    http.Post("/_control/expire-session",
              [&ctx](const httplib::Request& request, httplib::Response& response) {
                  const std::string mobile = request.get_param_value("mobile");
                  if (mobile.empty() || mobile.size() > 32) {
                      replyJson(response, 400, rpcReply("1", "wants mobile=<number>"));
                      return;
                  }
                  ctx.users.expireSession(mobile);
                  replyJson(response, 200, rpcReply("0", "成功"));
              });
    http.Post("/_control/fail", [&ctx](const httplib::Request& request,
                                       httplib::Response& response) {
        int status = intParam(request, "status", 500);
        int times = intParam(request, "times", 1);
        int skip = intParam(request, "skip", 0);
        std::string path = request.get_param_value("path");
        if (!path.starts_with('/') || status < 100 || status > 599 || times < 0 || skip < 0) {
            replyJson(response, 400,
                      rpcReply("1", "wants path=/..., status=100..599, times>=0, skip>=0"));
            return;
        }
        CannedReply reply{status, "application/json", request.body};
        if (request.has_param("content_type"))
            reply.contentType = request.get_param_value("content_type");
        if (!request.has_param("content_type") && reply.body.empty()) {
            reply.body = rpcReply("-1", "failure injected by the test").dump();
        }
        ctx.hooks.addFailure(path, std::move(reply), times, skip);
        replyJson(response, 200, rpcReply("0", "成功"));
    });
    // JSON replies of the matching paths leave mangled; without `how`, no
    // more are.
    http.Post("/_control/mangle", [&ctx](const httplib::Request& request,
                                         httplib::Response& response) {
        if (!request.has_param("how")) {
            ctx.hooks.clearManglings();
            replyJson(response, 200, rpcReply("0", "成功"));
            return;
        }
        const auto how = manglingNamed(request.get_param_value("how"));
        const std::string path = request.has_param("path") ? request.get_param_value("path") : "/";
        const int times = intParam(request, "times", 0);
        const int seed = intParam(request, "seed", 1);
        const int skip = intParam(request, "skip", 0);
        if (!how || !path.starts_with('/') || times < 0 || seed < 0 || skip < 0) {
            replyJson(response, 400,
                      rpcReply("1", "wants how=drop|swap|arrays|huge|deep|mixed, path=/..., "
                                    "times>=0, seed>=0, skip>=0"));
            return;
        }
        ctx.hooks.addMangling(path, {*how, static_cast<std::uint32_t>(seed)}, times, skip);
        replyJson(response, 200, rpcReply("0", "成功"));
    });
    http.Post(
        "/_control/delay", [&ctx](const httplib::Request& request, httplib::Response& response) {
            int ms = intParam(request, "ms", -1);
            int times = intParam(request, "times", 1);
            std::string path = request.has_param("path") ? request.get_param_value("path") : "/";
            if (!path.starts_with('/') || ms < 0 || times < 0) {
                replyJson(response, 400, rpcReply("1", "wants ms>=0, path=/..., times>=0"));
                return;
            }
            ctx.hooks.addDelay(path, std::chrono::milliseconds(ms), times);
            replyJson(response, 200, rpcReply("0", "成功"));
        });
    // The next matching requests wait until the test releases them: a test
    // holds a reply for as long as its condition needs, not for a guess.
    http.Post("/_control/hold", [&ctx](const httplib::Request& request,
                                       httplib::Response& response) {
        const int times = intParam(request, "times", 1);
        const std::string path = request.has_param("path") ? request.get_param_value("path") : "/";
        if (!path.starts_with('/') || times < 0) {
            replyJson(response, 400, rpcReply("1", "wants path=/..., times>=0"));
            return;
        }
        ctx.hooks.addHold(path, times);
        replyJson(response, 200, rpcReply("0", "成功"));
    });
    http.Post("/_control/hold/release", [&ctx](const httplib::Request&,
                                               httplib::Response& response) {
        Json reply = rpcReply("0", "成功");
        reply["released"] = ctx.hooks.releaseHolds();
        replyJson(response, 200, reply);
    });
    http.Get("/_control/held", [&ctx](const httplib::Request&, httplib::Response& response) {
        Json reply = rpcReply("0", "成功");
        reply["held"] = ctx.hooks.held();
        replyJson(response, 200, reply);
    });
    http.Post("/_control/cut", [&ctx](const httplib::Request& request,
                                      httplib::Response& response) {
        auto rule = transferRule(request, response);
        if (!rule)
            return;
        ctx.cuts.add(rule->path, rule->after, rule->times);
        replyJson(response, 200, rpcReply("0", "成功"));
    });
    // The next matching download holds after `after` bytes until released.
    http.Post("/_control/throttle", [&ctx](const httplib::Request& request, httplib::Response& response) {
        auto rule = transferRule(request, response);
        if (!rule)
            return;
        ctx.throttles.add(rule->path, rule->after, rule->times);
        replyJson(response, 200, rpcReply("0", "成功"));
    });
    http.Post("/_control/throttle/release", [&ctx](const httplib::Request&, httplib::Response& response) {
        ctx.throttles.releaseAll();
        replyJson(response, 200, rpcReply("0", "成功"));
    });
    http.Post("/_control/directory/change",
              [&ctx](const httplib::Request& request, httplib::Response& response) {
                  auto time = ctx.directory.addChanges(request.body, ServerContext::nowSeconds());
                  if (!time) {
                      replyJson(response, 400, rpcReply("1", time.status().message()));
                      return;
                  }
                  Json reply = rpcReply("0", "成功");
                  reply["nowtime"] = *time;
                  replyJson(response, 200, reply);
              });
    http.Post("/_control/directory/clear",
              [&ctx](const httplib::Request&, httplib::Response& response) {
                  ctx.directory.clear(ServerContext::nowSeconds());
                  replyJson(response, 200, rpcReply("0", "成功"));
              });
    addAccountControlRoutes(http, ctx);
    addMicroblogRoutes(http, ctx);
    addMailRoutes(http, ctx);
    addPushRoutes(http, ctx);
    addWebPageRoutes(http);
    addRedPacketControlRoutes(http, ctx);
    addQuestionControlRoutes(http, ctx);
    addForumControlRoutes(http, ctx);
    addProjectControlRoutes(http, ctx);
    addProcessControlRoutes(http, ctx);
    addBusinessControlRoutes(http, ctx);
    addVersionControlRoutes(http, ctx);
    addStatisticsRoutes(http, ctx);
    addWorkItemListRoute(http, ctx);
    http.Get("/_control/requests",
             [&ctx](const httplib::Request& request, httplib::Response& response) {
                 Json reply = rpcReply("0", "成功");
                 reply["requests"] = ctx.hooks.journal(request.get_param_value("path"));
                 replyJson(response, 200, reply);
             });

    // Only what the route table lists is answered, whatever a handler was
    // registered for: a route without a rule reaches nobody, and a control
    // route only the holder of the admin secret (ControlAccess.h).
    http.set_pre_routing_handler([&ctx](const httplib::Request& request,
                                        httplib::Response& response) {
        const HttpRoute* route = findHttpRoute(request.method, request.path);
        if (!route) {
            replyJson(response, 404,
                      rpcReply(kStatusUnknownMethod, "没有该接口: " + request.method + " " +
                                                         request.path.substr(0, 300)));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (route->access == Access::kControl &&
            !controlSecretMatches(ctx.config.adminSecret,
                                  request.get_header_value(std::string(kControlSecretHeader)))) {
            const std::string why =
                ctx.config.adminSecret.empty()
                    ? "the control routes answer nobody: the devserver was started without "
                      "--admin-secret"
                    : "the control routes want the header " + std::string(kControlSecretHeader) +
                          " with the stack's ADMIN_SECRET (stack.env)";
            replyJson(response, 403, rpcReply("403", why));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Anything unanswered gets a JSON reason rather than an empty page. A 416
    // stays bodiless: httplib would cut a body by the refused range.
    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& request, httplib::Response& response) {
            if (!response.body.empty() || response.status == 416) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            std::string desc = response.status == 404
                                   ? "没有该接口: " + request.method + " " + request.path
                                   : "HTTP " + std::to_string(response.status);
            replyJson(response, response.status,
                      rpcReply(response.status == 404 ? kStatusUnknownMethod : "-1", desc));
            return httplib::Server::HandlerResponse::Handled;
        }));
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
            std::string what = "服务器内部错误";
            try {
                if (error)
                    std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what += std::string(": ") + e.what();
            } catch (...) {
            }
            replyJson(response, 500, rpcReply("-1", what));
        });
    // The journal is written before the response leaves, so a client that
    // reads it right after its answer finds its own request there.
    http.set_post_routing_handler(
        [&ctx](const httplib::Request& request, httplib::Response& response) {
            if (request.path.starts_with("/_control/"))
                return;
            // No password, token, cookie or code of a client stays in it.
            const std::string& body = request.body.empty() ? readBody : request.body;
            ctx.hooks.record(JournalEntry{0, request.method, request.path,
                                          journalQuery(queryOf(request.target)), response.status,
                                          journalBody(body, ctx.config.appKeys, ctx.jsonLimits())});
            readBody.clear();
        });
    http.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        if (!logRequests_ || request.path.starts_with("/_control/"))
            return;
        // The path is the network's text: no control characters reach the log.
        std::string path = request.path.substr(0, 300);
        for (char& c : path) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = '?';
        }
        std::fprintf(stderr, "devserver: %s %s -> %d\n", request.method.c_str(), path.c_str(),
                     response.status);
    });
}

}  // namespace devserver
