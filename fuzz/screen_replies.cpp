// Any JSON as the server's reply to the screens and models that read replies
// without a window of their own: the person card, the find-expert screen,
// the home tab's notices and statistics ring, the ranking and chart screens,
// the red-packet list, the project tree and favourites of the find-expert
// screen, the directory answer and the read states after sign-in. The first byte picks the
// reader, the rest is the reply as the server client parses it. Nothing may
// throw, crash or leave a rule broken.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "account/AvatarPicker.h"
#include "account/RedPacketsModel.h"
#include "experts/ExpertViewController.h"
#include "experts/PersonalInfoViewController.h"
#include "experts/ProjectTree.h"
#include "experts/SingletonSharedData.h"
#include "experts/testing/QuietScreenHost.h"
#include "home/ColumnChartViewController.h"
#include "home/FirstViewController.h"
#include "home/StatisticsData.h"
#include "home/TDObserver3ViewController.h"
#include "messaging/session/XMPPDelegateMethod.h"
#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/contacts/DirectoryFiles.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"

namespace {

using foundation::Json;
using foundation::Status;

constexpr const char* kOwnMobile = "13800000001";

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// The services with an empty contacts store, the toolkit on a virtual clock
// and a centre, made once.
struct World {
    contacts::testing::ContactsTestEnvironment contacts{kOwnMobile};
    AppTestEnvironment& env = contacts.env();
    std::shared_ptr<DBAction> store = contacts.openStore();
    ui::testing::UiTestEnvironment ui;
    foundation::NotificationCenter center;
    World() { env.app().setExpertUserRoleIsAdmin("1"); }
};

World& world() {
    static World* w = new World();  // outlives every screen; never torn down
    return *w;
}

// Every call of the home screens is answered at once with the reply.
class ReplyingHomeServer : public home::HomeServer {
  public:
    explicit ReplyingHomeServer(const Json& reply) : reply_(reply) {}
    void noticeList(const std::string&, const std::string&, Callback callback) override {
        callback(reply_, Status::ok());
    }
    void observerTotal(const std::string&, const std::string&, Callback callback) override {
        callback(reply_, Status::ok());
    }
    bool observerUnits(int kind, const std::string&, const std::string&, const Json&,
                       Callback callback) override {
        if (kind < 0 || kind > 4)
            return false;
        callback(reply_, Status::ok());
        return true;
    }
    void syncDirectory(bool, bool) override {}

  private:
    const Json& reply_;
};

class NoPictures : public account::AvatarPicker {
  public:
    bool isSourceAvailable(Source) const override { return false; }
    void pick(Source, ui::ViewController&, Done done) override { done(std::nullopt); }
};

// The person card of someone else, every server call answered with the reply.
class ReplyingCardHost : public experts::PersonCardHost {
  public:
    explicit ReplyingCardHost(const Json& reply) : reply_(reply) {}
    std::string userMobile() override { return kOwnMobile; }
    std::string nameOf(const std::string& mobile) override { return mobile; }
    void personDetail(const std::string&, Reply reply) override { reply(reply_, Status::ok()); }
    void medals(const std::string&, Reply reply) override { reply(reply_, Status::ok()); }
    void addTopContact(const std::string&, Reply reply) override { reply(reply_, Status::ok()); }
    void delTopContact(const std::string&, Reply reply) override { reply(reply_, Status::ok()); }
    void showWaiting(const std::string&) override { ++waiting; }
    void endWaiting() override { --waiting; }
    void toast(const std::string&) override {}
    void alert(const std::string&, const std::string&, const std::string&) override {}
    void copyToPasteboard(const std::string&) override {}
    void hint(const std::string&) override {}
    void showAvatar(const std::shared_ptr<ui::ImageView>&, const std::string&) override {}
    MySingleton& app() override { return world().env.app(); }
    account::AvatarPicker& avatarPicker() override { return pictures_; }
    void sendPersonalPicture(const Json&) override {}
    foundation::NotificationCenter& center() override { return world().center; }

    int waiting = 0;

  private:
    const Json& reply_;
    NoPictures pictures_;
};

// The find-expert screen: its answer, the online experts and the cache
// written from an accepted answer, which the next input's screen opens on.
// One host for every input: the screen's search work may outlive the screen.
class ReplyingExpertHost : public experts::testing::QuietScreenHost {
  public:
    const Json* reply = nullptr;
    DBAction& contacts() override { return *world().store; }
    std::string enterCode() override { return "E1"; }
    std::string userCityId() override { return "010"; }
    std::string userMobile() override { return kOwnMobile; }
    void queryOnlineExperts(std::function<void(const Json&, const Status&)> done) override {
        done(*reply, Status::ok());
    }
    void fetchAnswer(const std::string&,
                     std::function<void(const Json&, const Status&)> done) override {
        done(*reply, Status::ok());
    }
    void writeCache(const std::string&, const Json& answer) override { cached_ = answer; }
    Json cachedAnswer(const std::string&) override { return cached_; }

  private:
    Json cached_ = Json::object();
};

home::HomeContext homeContext(const Json& reply) {
    home::HomeContext context;
    context.app = &world().env.app();
    context.server = std::make_shared<ReplyingHomeServer>(reply);
    context.center = &world().center;
    context.hint = [](const std::string&) {};
    return context;
}

// Shows the screen in a window and lets its requests and layout run.
void show(const std::shared_ptr<ui::ViewController>& screen) {
    auto window = world().ui.showWindow(std::make_shared<ui::NavigationController>(screen));
    world().ui.advance(0.5);
    window->layoutIfNeeded();
    world().ui.advance(1);
}

void personCard(const Json& reply) {
    ReplyingCardHost host(reply);
    auto card = std::make_shared<experts::PersonalInfoViewController>(host, "13900000009");
    show(card);
    if (card->favouriteTag())
        card->onClickSaveBtn();
    world().ui.advance(1);
    // Every waiting view that went up came down again.
    check(host.waiting == 0);
}

void findExpertScreen(const Json& reply) {
    static ReplyingExpertHost* host = new ReplyingExpertHost();
    host->reply = &reply;
    auto screen = std::make_shared<experts::ExpertViewController>(*host);
    show(screen);
    screen->refreshFavourites();
    world().ui.advance(1);
}

void homeTab(const Json& reply) {
    auto screen = std::make_shared<home::FirstViewController>(homeContext(reply));
    show(screen);
    screen->viewWillAppear(false);
    world().ui.advance(1);
}

void statistics(const Json& reply, unsigned kind) {
    for (long long style = 0; style <= 4; ++style) {
        if (auto read = home::readStatReply(*home::statKind(static_cast<int>(style)), reply,
                                            Status::ok())) {
            double largest = 0;
            for (const auto& unit : read->units) {
                largest = std::max(largest, unit.countValue);
                home::fractionText(unit.rate);
            }
            home::chartRange(largest);
        }
    }
    home::unreadNoticeCount(foundation::jsonMember(reply, "list"));
    if (kind % 2 == 0) {
        auto ranking = std::make_shared<home::TDObserver3ViewController>(homeContext(reply));
        ranking->dataStyle = kind / 2 % 5;
        show(ranking);
    } else {
        auto chart = std::make_shared<home::ColumnChartViewController>(homeContext(reply));
        chart->dataStyle = kind / 2 % 3;
        show(chart);
    }
}

void redPackets(const Json& reply) {
    account::RedPacketsModel model;
    for (auto mode : {account::RedPacketsModel::Mode::Refresh,
                      account::RedPacketsModel::Mode::LoadMore}) {
        if (model.beginLoad(mode))
            model.finishLoad(mode, reply, Status::ok());
        check(!model.isLoading());
    }
    check(model.totalFen() >= 0 && model.distributeFen() >= 0);
    if (auto key = model.open(0)) {
        model.claimAnswered(*key, reply, Status::ok());
        model.close();
    }
}

void findExpert(const Json& reply) {
    const experts::ProjectTree tree = experts::buildProjectTree(reply);
    for (const auto& [id, project] : tree.projects)
        check(!id.empty());
    auto& shared = experts::SingletonSharedData::instance();
    shared.mergeFavourites(reply, kOwnMobile, [](const std::string& m) { return m; });
    for (const Json& element : foundation::jsonMemberArray(reply, "experts"))
        experts::expertLevelOf(element);
}

void directoryAndReadStates(const Json& reply) {
    const auto answer = contacts::DirectoryAnswer::read(reply);
    answer.fileUrls();
    answer.zipUrls();
    messaging::XMPPDelegateMethod::newestReadStates(foundation::jsonMember(reply, "data"),
                                                    kOwnMobile);
    messaging::XMPPDelegateMethod::newestReadStates(reply, kOwnMobile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // As the server client reads replies: bounded, and a bad text is no reply.
    auto parsed = foundation::parseBoundedJson(text, {1u << 20, 64});
    if (!parsed)
        return 0;
    const Json& reply = *parsed;
    switch (data[0] % 6) {
        case 0:
            personCard(reply);
            break;
        case 1:
            homeTab(reply);
            break;
        case 2:
            statistics(reply, data[0] / 6u);
            break;
        case 3:
            redPackets(reply);
            break;
        case 4:
            findExpert(reply);
            findExpertScreen(reply);
            break;
        default:
            directoryAndReadStates(reply);
            break;
    }
    return 0;
}
