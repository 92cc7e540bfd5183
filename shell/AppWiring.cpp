#include "shell/AppWiring.h"

#include "account/AccountServices.h"
#include "app/DownloadAddress.h"
#include "app/MySingleton.h"
#include "app/services/DesktopViewer.h"
#include "app/services/GatewayMessageComposer.h"
#include "app/services/MailComposer.h"
#include "app/services/MessageComposer.h"
#include "app/services/PushService.h"
#include "platform/foundation/DeviceInfo.h"
#include "app/services/StandInSharePackage.h"
#include "app/services/WebPageView.h"
#include "business/actions/BusinessChatActions.h"
#include "chat/screen/IMInfoViewController.h"
#include "chat/screen/cells/XLASBasicHTMLParser.h"
#include "messaging/groupsend/AppGroupSendServices.h"
#include "messaging/platform/LocalNotificationCenter.h"
#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/session/AppEngineServices.h"
#include "messaging/session/XMPPDelegate.h"
#include "messaging/sync/AppSyncServices.h"
#include "messaging/sync/GroupChat.h"
#include "messaging/sync/SynMessage.h"
#include "messaging/system/AppSystemServices.h"
#include "net/JsonRpcMethods.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/WebAddress.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/Application.h"
#include "processes/actions/ShortProChatActions.h"
#include "questions/chat/QuestionChatActions.h"
#include "questions/detail/TDQuestionDetailViewController.h"
#include "shell/AppDelegate.h"
#include "shell/AppExpertScreens.h"
#include "shell/AppSounds.h"
#include "shell/WindowUserPrompts.h"
#include "store/contacts/SharedContactsStore.h"
#include "store/messages/IMDBAction.h"

namespace shell {
namespace {

// The message store as storage cleaning reads it: the shared store of the
// signed-in user, or nothing while there is none.
class SharedMessageStore final : public MessageStore {
  public:
    std::vector<MessageFileFields> getAllFailAndWaitingMessages() override {
        return fields(store() ? store()->getAllFailAndWaitingMessages() : IMDBAction::Records{});
    }
    std::vector<MessageFileFields> getAllMessagesInfoForCleanCache() override {
        return fields(store() ? store()->getAllMessagesInfoForCleanCache() : IMDBAction::Records{});
    }
    int countMessageInfoTable() override {
        auto db = store();
        return db ? db->countMessageInfoTable() : 0;
    }
    int delMsgByDate(const std::string& date) override {
        auto db = store();
        return db ? db->delMsgByDate(date) : 1;
    }
    std::vector<ConversationListRow> getMessageList() override {
        std::vector<ConversationListRow> rows;
        if (auto db = store()) {
            for (const auto& record : db->getMessageList())
                rows.push_back({record.mMode.value_or(""), record.mRoomJID.value_or(""),
                                record.mPhoneJID.value_or(""), record.mDate.value_or("")});
        }
        return rows;
    }
    int setAttSpare2ByJid(const std::string& jid, const std::string& spare2) override {
        auto db = store();
        return db ? db->setAttSpare2ByJid(jid, spare2) : 1;
    }
    int updateAllMessageToTable1(const foundation::Json& rows) override {
        auto db = store();
        return db ? db->updateAllMessageToTable1(rows) : 1;
    }
    void closeDatabase() override { IMDBAction::closeShared(); }

  private:
    static std::shared_ptr<IMDBAction> store() { return IMDBAction::instance(); }
    static std::vector<MessageFileFields> fields(const IMDBAction::Records& records) {
        std::vector<MessageFileFields> result;
        result.reserve(records.size());
        for (const auto& record : records)
            result.push_back(MessageFileFields::of(record));
        return result;
    }
};

// The desktop has no notification centre of its own: a notification the
// engine presents reaches the app at once, as one presented while it is active.
class AppLocalNotifications final : public messaging::LocalNotificationCenter {
  public:
    void presentLocalNotificationNow(const messaging::LocalNotification& notification) override {
        foundation::DispatchQueue::main()->async([info = notification.userInfo] {
            if (auto* app = AppDelegate::getAppDelegate())
                app->didReceiveLocalNotification(info);
        });
    }
};

// The room sync of the services singleton, made once the engine exists; the
// room and system themes reach it through their hooks.
struct RoomSync {
    std::shared_ptr<messaging::sync::GroupChat> groupChat;
};

// Rooms, system messages, questions, business flows and group send: what
// their themes need of the tab bar and the sign-in reaches the application
// delegate of the moment.
std::shared_ptr<messaging::AppEngineExtensions> makeEngineExtensions(
    MySingleton& app, const std::shared_ptr<RoomSync>& roomSync) {
    messaging::system::AppSystemServices::Hooks hooks;
    hooks.changeRoomNewSubject = [roomSync](const std::string& subject, const std::string& room) {
        if (roomSync->groupChat)
            roomSync->groupChat->changeRoomNewSubject(subject, room);
    };
    hooks.updateRoomSubjectWhenRoomMemberChange = [roomSync](const std::string& room) {
        if (roomSync->groupChat)
            roomSync->groupChat->updateRoomSubjectWhenRoomMemberChange(room);
    };
    hooks.goToJsonQueryOneRoomAndMemberList = [roomSync](const foundation::Json& request) {
        if (roomSync->groupChat)
            roomSync->groupChat->goToJsonQueryOneRoomAndMemberList(request);
    };
    hooks.getSelectedIndex = [] {
        auto* delegate = AppDelegate::getAppDelegate();
        return delegate ? delegate->getSelectedIndex() : 0;
    };
    hooks.popTabToRoot = [](int tab, bool select) {
        if (auto* delegate = AppDelegate::getAppDelegate()) {
            if (select)
                delegate->setSelectedBar(tab);
            delegate->popTabToRoot(tab);
        }
    };
    // The engine signs the user out when the account signed in on another
    // terminal: the user is told so on the sign-in screen.
    hooks.reSignInForSwitchAccount = [&app](int flag) {
        auto services = account::AccountServices::of(app);
        if (!services)
            return;
        if (flag == 0)
            services->reSignIn().reSignInForOtherTerminal();
        else
            services->reSignIn().reSignInForSwitchAccount(std::to_string(flag));
    };
    hooks.JsonDownloadOthersPicture = [](const foundation::Json& input,
                                         std::function<void()> done) {
        if (auto client = JsonRpcMethods::sharedInstance())
            client->JsonDownloadOthersPicture(input, std::move(done));
        else if (done)
            done();
    };
    messaging::AppEngineExtensions::Dependencies themes;
    themes.system = std::make_shared<messaging::system::AppSystemServices>(app, std::move(hooks));
    themes.groupSend = std::make_shared<messaging::groupsend::AppGroupSendServices>(app);
    return std::make_shared<messaging::AppEngineExtensions>(std::move(themes));
}

}  // namespace

messaging::ConnectionSettings connectionSettings(const AppConfiguration& config) {
    messaging::ConnectionSettings settings;
    settings.host = config.xmppHost;
    settings.port = static_cast<std::uint16_t>(config.xmppPort);
    settings.conferenceHost = config.effectiveConferenceHost();
    settings.caFile = config.caFile;
    if (!config.httpBase.empty())
        settings.fileServerBase = config.httpBase;
    return settings;
}

void configureServers(MySingleton& app, const AppConfiguration& config) {
    MySingleton::Configuration configuration = app.configuration();
    configuration.imServerHost = config.xmppDomain;
    configuration.businessBase = config.httpBase;
    app.setConfiguration(configuration);
    net::ServiceAddresses::setCurrent(config.httpBase.empty()
                                          ? net::ServiceAddresses::forHost(config.xmppHost)
                                          : net::ServiceAddresses::forSingleBase(
                                                config.httpBase, config.effectiveConferenceHost()));
}

// The composer stand-in's texts go to the operator's SMS gateway as
// {"from", "to", "body"}, one request per recipient; the text counts as sent
// when the gateway took it for every recipient.
GatewayMessageComposer::Sender gatewaySender(std::shared_ptr<JsonRpcMethods> client,
                                             const AppConfiguration& config) {
    const std::string gateway = config.effectiveSmsGateway();
    const std::string from = config.phoneNumber;
    if (gateway.empty() || from.empty())
        return nullptr;
    std::weak_ptr<JsonRpcMethods> weakClient = client;
    return [weakClient, gateway, from](const MessageComposition& composition,
                                       std::function<void(const std::string&)> done) {
        auto client = weakClient.lock();
        if (!client || composition.recipients.empty()) {
            done(client ? "没有收件人" : "网络未就绪");
            return;
        }
        struct Pending {
            std::size_t left;
            std::string error;
            std::function<void(const std::string&)> done;
        };
        auto pending = std::make_shared<Pending>(
            Pending{composition.recipients.size(), {}, std::move(done)});
        for (const std::string& to : composition.recipients) {
            foundation::Json text{{"from", from}, {"to", to}, {"body", composition.body}};
            client->sharedQueue().send(
                http::Request::post(gateway, http::Body::bytes(text.dump()), "application/json"),
                [pending](foundation::Result<http::Response> reply) {
                    if (!reply.isOk())
                        pending->error = reply.status().message();
                    else if (!reply->isSuccess())
                        pending->error = "HTTP " + std::to_string(reply->statusCode);
                    if (--pending->left == 0)
                        pending->done(pending->error);
                });
        }
    };
}

// The mail composer's mails go to the operator's mail gateway as one
// request {"from", "to", "subject", "body", "isHTML", "attachments"}; the
// mail counts as sent when the gateway took it. No address to mail from: no
// mail account, and the app says so.
StandInMailComposer::Sender mailSender(std::shared_ptr<JsonRpcMethods> client,
                                       const AppConfiguration& config) {
    const std::string gateway = config.effectiveMailGateway();
    const std::string from = config.mailAddress;
    if (gateway.empty() || from.empty())
        return nullptr;
    std::weak_ptr<JsonRpcMethods> weakClient = client;
    return [weakClient, gateway, from](const MailComposition& mail,
                                       std::function<void(const std::string&)> done) {
        auto client = weakClient.lock();
        if (!client) {
            done("网络未就绪");
            return;
        }
        foundation::Json attachments = foundation::Json::array();
        for (const MailAttachment& a : mail.attachments)
            attachments.push_back({{"name", a.fileName},
                                   {"type", a.mimeType},
                                   {"data", foundation::base64Encode(a.data)}});
        foundation::Json request{{"from", from},          {"to", mail.recipients},
                                 {"bcc", mail.bccRecipients},
                                 {"subject", mail.subject}, {"body", mail.body},
                                 {"isHTML", mail.isHTML},   {"attachments", std::move(attachments)}};
        client->sharedQueue().send(
            http::Request::post(gateway,
                                http::Body::bytes(request.dump(-1, ' ', false,
                                                               foundation::Json::error_handler_t::replace)),
                                "application/json"),
            [done](foundation::Result<http::Response> reply) {
                if (!reply.isOk())
                    done(reply.status().message());
                else if (!reply->isSuccess())
                    done("HTTP " + std::to_string(reply->statusCode));
                else
                    done(std::string());
            });
    };
}

namespace {

// The share package's microblog authorisation goes to the stack's stand-in
// authorising service ("oauth/<method>" under the HTTP base); no base, no
// authorisation.
StandInSharePackage::Sender authorisationSender(std::shared_ptr<JsonRpcMethods> client,
                                                const AppConfiguration& config) {
    if (config.httpBase.empty())
        return nullptr;
    const std::string base = config.httpBase + "oauth/";
    std::weak_ptr<JsonRpcMethods> weakClient = client;
    return [weakClient, base](const std::string& method, const foundation::Json& body,
                              std::function<void(foundation::Result<foundation::Json>)> done) {
        auto client = weakClient.lock();
        if (!client) {
            done(foundation::Status::error("网络未就绪"));
            return;
        }
        client->sharedQueue().send(
            http::Request::post(base + method, http::Body::bytes(body.dump()), "application/json"),
            [done](foundation::Result<http::Response> reply) {
                if (!reply.isOk()) {
                    done(reply.status());
                    return;
                }
                auto json = foundation::parseBoundedJson(reply->body,
                                                         foundation::JsonLimits{64 * 1024, 8});
                if (!json || !json->is_object()) {
                    done(foundation::Status::error("HTTP " + std::to_string(reply->statusCode)));
                    return;
                }
                done(std::move(json).value());
            });
    };
}

}  // namespace

void installNeighbours(MySingleton& app, const AppConfiguration& config) {
    configureServers(app, config);

    JsonRpcMethods::Options server;
    server.addresses = net::ServiceAddresses::current(config.xmppHost);
    // The session a sign-in opened is kept with the user's files, as the
    // phone's HTTP stack keeps its cookies: a restart behind the gesture lock
    // signs nobody in again, and the calls that need the session still have it.
    server.cookieFile = std::filesystem::path(app.getUserInfoPath()) / "Cookies.txt";
    // Every HTTPS client of the app trusts the deployment's CA, never any certificate.
    http::HttpClient::setDefaultCaFile(config.caFile);
    // Nothing goes over plain http to another machine unless the
    // configuration says its servers speak nothing else.
    http::HttpClient::setPlainHttpAllowed(config.allowPlainHttp);
    server.firstEnterApp = [] {
        if (auto* delegate = AppDelegate::getAppDelegate())
            delegate->firstEnterApp();
    };
    auto client = JsonRpcMethods::create(app, std::move(server));
    JsonRpcMethods::setSharedInstance(client);
    // Media addresses from replies are fetched from the file server only.
    media::setDownloadBase([] { return JsonRpcMethods::instance().addresses().fileDownload(); });
    app.setServerClient(client);
    app.setContactsStore(std::make_shared<contacts::SharedContactsStore>());
    app.setMessageStore(std::make_shared<SharedMessageStore>());
    app.setUserPrompts(WindowUserPrompts::create());
    auto standIn = std::make_shared<StandInMessageComposer>([]() -> ui::ViewController* {
        auto* delegate = AppDelegate::getAppDelegate();
        return delegate ? delegate->topViewController() : nullptr;
    });
    if (auto sender = gatewaySender(client, config))
        app.setMessageComposer(std::make_shared<GatewayMessageComposer>(standIn, std::move(sender)));
    else
        app.setMessageComposer(standIn);
    const auto topScreen = []() -> ui::ViewController* {
        auto* delegate = AppDelegate::getAppDelegate();
        return delegate ? delegate->topViewController() : nullptr;
    };
    app.setMailComposer(std::make_shared<StandInMailComposer>(topScreen, mailSender(client, config)));
    app.setSharePackage(
        std::make_shared<StandInSharePackage>(topScreen, authorisationSender(client, config)));
    // The stack's devserver plays the push service.
    // The device profile's "notificationsEnabled": false plays a phone whose
    // settings turned the app's notifications off.
    if (!config.httpBase.empty()) {
        bool notificationsEnabled = true;
        if (config.device && config.device->is_object()) {
            const auto it = config.device->find("notificationsEnabled");
            if (it != config.device->end() && it->is_boolean())
                notificationsEnabled = it->get<bool>();
        }
        PushService::setShared(std::make_shared<DevserverPushService>(
            config.httpBase, foundation::DeviceInfo::current().deviceId, notificationsEnabled));
    }
    // Web pages come through the app's HTTP client, as its other requests do.
    std::weak_ptr<JsonRpcMethods> pageClient = client;
    WebPageView::setDefaultFetcher(
        [pageClient](const WebRequest& request,
                     std::function<void(foundation::Result<WebReply>)> done) {
            auto client = pageClient.lock();
            if (!client) {
                done(foundation::Status::error("网络未就绪"));
                return;
            }
            sendWebRequest(client->sharedQueue(), request, std::move(done));
        });
    app.setDocumentOpener(std::make_shared<DesktopDocumentOpener>());
    // What the phone hands to its browser (the update's download page, a
    // tapped link) goes to the desktop's; nothing but a plain web address.
    ui::Application::shared().setOpenURLHandler([](const std::string& url) {
        return foundation::isPlainWebAddress(url) && launchDesktopViewer(url);
    });
    installChatMarkupParser(app);
    account::AccountServices::install(app);

    messaging::AppEngineServices::Settings engine;
    engine.connection = connectionSettings(config);
    engine.isApplicationActive = [&app] { return app.isApplicationActive(); };
    engine.changeBadgeMode = [](const std::string& mode, int num, const std::string& jid) {
        // The engine names no conversation with the empty text.
        if (auto* delegate = AppDelegate::getAppDelegate())
            delegate->changeBadgeMode(mode, num,
                                      jid.empty() ? std::nullopt : std::optional<std::string>(jid));
    };
    engine.showAlert = [&app](const std::string& title, const std::string& message,
                              const std::string& button) {
        if (auto prompts = app.userPrompts())
            prompts->showAlert({title, message, button, {}, 0}, nullptr);
    };
    engine.dismissAlert = [&app](const std::string& title, const std::string& message) {
        if (auto window = std::dynamic_pointer_cast<WindowUserPrompts>(app.userPrompts()))
            window->dismissAlert(title, message);
    };
    engine.showSessionAlert = [&app](const std::string& title, const std::string& message,
                                     const std::string& button) {
        if (auto prompts = app.userPrompts())
            prompts->showAlert({title, message, button, {}, messaging::kXmppSessionAlertTag},
                               nullptr);
    };
    engine.dismissSessionAlerts = [&app] {
        if (auto prompts = app.userPrompts())
            prompts->dismissAlerts(messaging::kXmppSessionAlertTag);
    };
    // The stored messaging credential was refused: the user is told so and
    // signs in again, which stores fresh credentials.
    engine.messagingCredentialRefused = [&app] {
        // The engine reports from its own queue; the sequence runs on the main one.
        foundation::DispatchQueue::main()->async([&app] {
            if (auto services = account::AccountServices::of(app))
                services->reSignIn().reSignInForXmppPasswordError();
        });
    };
    messaging::XMPPDelegate::Dependencies dependencies;
    dependencies.services = std::make_shared<messaging::AppEngineServices>(app, std::move(engine));
    auto roomSync = std::make_shared<RoomSync>();
    auto extensions = makeEngineExtensions(app, roomSync);
    dependencies.extensions = extensions;
    dependencies.localNotifications = std::make_shared<AppLocalNotifications>();
    dependencies.soundPlayer = std::make_shared<AppSoundPlayer>([&app] {
        if (auto vibrator = app.vibrator())
            vibrator->playSystemSound(kVibrateSystemSoundId);
    });
    messaging::XMPPDelegate::configureShared(std::move(dependencies));
    auto xmpp = messaging::XMPPDelegate::instance();
    app.setMessagingEngine(xmpp);
    // Rooms the sync finds are joined through the engine's room operations.
    std::weak_ptr<messaging::AppEngineExtensions> themes = extensions;
    auto joinRoom = [themes](const std::string& room) {
        if (auto living = themes.lock())
            living->roomOperations().joinRoom(room);
    };
    auto syncServices = std::make_shared<messaging::sync::AppSyncServices>(app, std::move(joinRoom));
    roomSync->groupChat = messaging::sync::GroupChat::create(syncServices, xmpp);
    // A room's chat screen asks for the room's members when it opens.
    IMInfoViewController::setRoomMemberQuery([roomSync](const foundation::Json& query) {
        if (roomSync->groupChat)
            roomSync->groupChat->goToJsonQueryOneRoomAndMemberList(query);
    });
    // ...and for what the room said before, until that has been loaded once.
    IMInfoViewController::setRoomHistorySync(
        [history = messaging::sync::SynMessage::create(syncServices, xmpp)](
            const std::string& room) { history->synRoomMessageByJID(room); });
    // A member chosen in a chat's member list shows their person card.
    IMInfoViewController::setPersonCardMaker(
        [&app](const std::string& mobile) { return makePersonCard(app, mobile); });
    // A question chat's urge, cancel, rating, reopen, rewards and trail.
    questions::installQuestionChatActions({&app, nullptr, nullptr});
    // ...and its drop-down shows the attachments in the question detail's rows.
    IMInfoViewController::setQuestionRowMaker(questions::makeAppQueDetailRows(app));
    // A process room's chat: urge, withdraw, close with a rating, the trail.
    processes::installShortProChatActions({&app, nullptr, ""});
    // A service desk's chat: the rating that finishes the opportunity, the track.
    business::installBusinessChatActions({&app, nullptr});
}

}  // namespace shell
