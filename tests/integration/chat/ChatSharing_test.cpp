// Sharing out of the chat against the stack: a peer writes a post and a
// room link through Prosody while the user is away; the conversation's
// history brings them in from the devserver's archive as the post and
// room-link rows; the user long-presses each, chooses "更多" and a target
// on the share panel, and the composer stand-ins hand the mail to the
// stack's mail gateway and the text to its SMS gateway, where the control
// API reads them back as the operator's gateways would deliver them.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "app/services/GatewayMessageComposer.h"
#include "app/services/MailComposer.h"
#include "app/services/MessageComposer.h"
#include "chat/screen/core/ChatSharing.h"
#include "messaging/sync/AppSyncServices.h"
#include "messaging/sync/SynMessage.h"
#include "net/JsonRpcMethods.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/Codecs.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "shell/AppWiring.h"
#include "tests/integration/ServerClientOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/XmppTestClient.h"
#include "tests/integration/chat/ChatOnStack.h"

namespace integration {
namespace {

constexpr const char* kPostPage = "<a href='http://bbs.kovara.local/t/7'>周报已发布</a> 请查阅";
constexpr const char* kLinkRoom = "dv_2_13800000002_0_a1_b2";

nlohmann::json control(const std::string& pathAndQuery) {
    httplib::Client client = controlClient();
    auto reply = client.Get(pathAndQuery);
    if (!reply || reply->status != 200)
        return nlohmann::json();
    return nlohmann::json::parse(reply->body, nullptr, false);
}

// Taps the panel's item with `key`, as a finger would.
bool tapPanelItem(FunctionMenu& panel, const std::string& key) {
    const auto& items = panel.functionItemsArray();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] != key)
            continue;
        ui::View* item = panel.mainView()->viewWithTag(FunctionMenu::kItemTagBase + static_cast<int>(i));
        if (!item)
            return false;
        ui::testing::tap(*item);
        return true;
    }
    return false;
}

std::string visibleAlert() {
    for (const auto& overlay : ui::AlertWindow::shared().overlays())
        if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get()); alert && alert->isVisible())
            return alert->message();
    return {};
}

TEST(ChatSharingOnStack, AReceivedPostGoesOutByMailAndARoomLinkByTextMessage) {
    ASSERT_TRUE(stack().hasDevserver());
    ui::testing::UiTestEnvironment ui;
    AppTestEnvironment env;
    const std::string peer = newUser("1396100");
    Terminal me(newUser("1396200"));
    ASSERT_TRUE(AdminApi(stack()).createUser(peer, passwordOf(peer)).isOk());

    // The peer writes while the user is away.
    XmppTestClient writer(stack());
    ASSERT_TRUE(writer.connect(peer, passwordOf(peer), "ios").isOk());
    const std::string post = "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=16|||entercode=1|||"
                             "mobilehtml=" + foundation::base64Encode("周报已发布 请查阅") +
                             "|||webhtml=" + foundation::base64Encode(kPostPage);
    const std::string link = "http://im.kovara.local/e0c9a7f3d2b84615?|||roomid=" +
                             std::string(kLinkRoom) + "|||roomname=项目组";
    writer.send("<message type='chat' to='" + stack().jidOf(me.user) +
                "' id='share-post'><body>" + post + "</body></message>");
    writer.send("<message type='chat' to='" + stack().jidOf(me.user) +
                "' id='share-link'><body>" + link + "</body></message>");
    ASSERT_TRUE(waitUntil([&] {
        auto reply = AdminApi(stack()).get("/kovara/archive?user=" + stack().jidOf(me.user));
        return reply.isOk() && reply->json().is_array() && reply->json().size() >= 2;
    }));

    // The conversation's history comes in through the devserver.
    MySingleton& app = env.app();
    env.defaults().set(kUserNameKey, me.user);
    app.setUserMobile(me.user);
    auto configuration = app.configuration();
    configuration.imServerHost = stack().xmppDomain;
    app.setConfiguration(configuration);
    JsonRpcMethods::Options options;
    options.addresses = net::ServiceAddresses::forSingleBase(stack().httpBase, stack().mucDomain);
    auto client = JsonRpcMethods::create(app, options);
    // The servers act for the account signed in on the client's connection.
    ASSERT_TRUE(signInToServers(*client, me.user));
    auto syncServices = std::make_shared<messaging::sync::AppSyncServices>(
        app, [](const std::string&) {}, [client] { return client; });
    auto sync = messaging::sync::SynMessage::create(syncServices, me.rig.enginePtr());
    sync->synChatMessageByJID(peer);
    ASSERT_TRUE(waitUntil([&] {
        return me.rig.store().GetOneMessageInfoByID("share-post").mStyle == "15" &&
               me.rig.store().GetOneMessageInfoByID("share-link").mStyle == "101";
    })) << "the history brought the post and the link";

    // The composers as the app wires them, on the stack's gateways.
    shell::AppConfiguration config;
    config.httpBase = stack().httpBase;
    config.phoneNumber = "+8613955550100";
    config.mailAddress = "desk@kovara.local";
    OpenChat open;
    auto topScreen = [&open]() -> ui::ViewController* { return open.nav.get(); };
    auto mail = std::make_shared<StandInMailComposer>(topScreen, shell::mailSender(client, config));
    auto smsSheet = std::make_shared<StandInMessageComposer>(topScreen);
    auto sms = std::make_shared<GatewayMessageComposer>(smsSheet, shell::gatewaySender(client, config));
    app.setMailComposer(mail);
    app.setMessageComposer(sms);
    open = openChatOn(ui, env, me.rig, "chat", peer);
    auto& core = open.chat->core();
    auto* panel = core.sharing().funMenu();
    ASSERT_NE(panel, nullptr);

    // The post, by mail.
    core.longPressRow("share-post", {20, 20});
    ASSERT_TRUE(open.chat->performAction(chatcore::ChatMessageMenu::kMoreAction));
    ui.advance(1);
    ASSERT_TRUE(panel->isOpen());
    ASSERT_TRUE(tapPanelItem(*panel, Fun_Email));
    ui.advance(1);
    ASSERT_NE(mail->sheet(), nullptr);
    mail->toField()->setText("li.na@kovara.local");
    mail->send();
    ASSERT_TRUE(waitUntil([&] { return mail->sheet() == nullptr; })) << mail->statusText();
    ui.advance(1);
    EXPECT_EQ(visibleAlert(), "Mail sent successfully");
    ui::AlertWindow::shared().reset();
    const auto mails = control("/_control/mail?to=li.na@kovara.local")["mails"];
    ASSERT_EQ(mails.size(), 1u) << mails.dump();
    EXPECT_EQ(mails[0]["from"], "desk@kovara.local");
    EXPECT_EQ(mails[0]["subject"], "帖子分享");
    EXPECT_EQ(mails[0]["body"], "周报已发布 请查阅,http://bbs.kovara.local/t/7");
    EXPECT_EQ(mails[0]["isHTML"], false);

    // The room link, by text message.
    core.longPressRow("share-link", {20, 20});
    ASSERT_TRUE(open.chat->performAction(chatcore::ChatMessageMenu::kMoreAction));
    ui.advance(1);
    ASSERT_TRUE(tapPanelItem(*panel, Fun_SMS));
    ui.advance(1);
    ASSERT_NE(smsSheet->recipientsField(), nullptr);
    smsSheet->recipientsField()->setText(peer);
    sms->send();
    ASSERT_TRUE(waitUntil([&] { return sms->sheet() == nullptr; })) << sms->statusText();
    const auto texts = control("/_control/sms?mobile=" + peer)["messages"];
    ASSERT_EQ(texts.size(), 1u) << texts.dump();
    EXPECT_EQ(texts[0]["to"], peer);
    EXPECT_EQ(texts[0]["text"], link) << "a room link without page text shares its address";
    ui.advance(1);
    ui::AlertWindow::shared().reset();
}

}  // namespace
}  // namespace integration
