// The map screen in both modes over scripted readings and geocoding, and the
// chat's location messages: sending from the "+" panel, the row, the tap that
// opens the map, and only the chat that opened the map storing what it sends.

#include "chat/screen/location/LocationServiceViewController.h"

#include "app/NwStatusRefresher.h"
#include "app/Reachability.h"

#include <gtest/gtest.h>

#include "chat/screen/cells/IMLocationCell.h"
#include "chat/screen/core/ChatLocation.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "platform/location/GeocodeSearch.h"
#include "platform/location/LocationManager.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/Snapshot.h"
#include "platform/ui/Window.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace chatscreen {
namespace {

using location::Coordinate2D;

constexpr const char* kPeer = "13800000002";

// Reports WiFi for whatever target is asked, so a test meets the offline case only when it passes
// its own hasNetwork.
class AlwaysWiFi : public ReachabilityProbe {
  public:
    NetworkStatus status(Target, const std::string&) override { return NetworkStatus::ReachableViaWiFi; }
};

// Answers as told: the place table, a failure code, or not at all.
class ScriptedGeocoder : public location::ReverseGeocoder {
  public:
    // Table hands the request to the stock place table. Fail accepts it and answers later with an
    // empty result and code 8. Refuse returns false and drops the answer callback. Silent accepts
    // the request but never calls back, which leaves the screen waiting.
    enum class Mode { Table, Fail, Refuse, Silent };
    bool reverse(const Coordinate2D& c, Answer answer) override {
        // Recorded before the mode is looked at, so requests also counts lookups that are refused,
        // fail or stay unanswered.
        requests.push_back(c);
        switch (mode) {
            case Mode::Refuse:
                return false;
            case Mode::Silent:
                return true;
            case Mode::Fail:
                // The answer is queued instead of called from inside reverse, so the caller sees
                // the request accepted first. The lambda holds its own copy of the callback, and a
                // test has to settle before it sees the result.
                foundation::DispatchQueue::main()->async([answer] { answer({}, 8); });
                return true;
            case Mode::Table:
                break;
        }
        return location::PlaceTableGeocoder().reverse(c, std::move(answer));
    }
    Mode mode = Mode::Table;
    std::vector<Coordinate2D> requests;
};

class Location : public testing::IMInfoTest {
  protected:
    // The monitor is installed before the refresh, which then works with the WiFi probe. The
    // source and the geocoder have initialisers in the class, so both exist when this body hands
    // them to the shared slots, and that happens before a test creates a map.
    Location() {
        env.app().installNetworkMonitor(std::make_shared<AlwaysWiFi>(),
                                        std::make_shared<NoRadioTechnologySource>());
        env.app().nwStatusRefresher()->nwStatusRefresh();
        location::LocationSource::setShared(source);
        location::ReverseGeocoder::setShared(geocoder);
    }
    // The alert window and the shared slots outlive the fixture. They are cleared here so that the
    // next test starts without this one's alerts, readings or lookup counts.
    ~Location() override {
        ui::AlertWindow::shared().reset();
        location::LocationSource::setShared(nullptr);
        location::ReverseGeocoder::setShared(nullptr);
        env.app().setNwStatusRefresher(nullptr);
    }

    // Gives null when the top screen is not a map, so callers assert on the result before they use
    // it. The stack must not be empty.
    std::shared_ptr<LocationServiceViewController> top() {
        return std::dynamic_pointer_cast<LocationServiceViewController>(nav->viewControllers().back());
    }
    // The screen has appeared and run its queued start.
    std::shared_ptr<LocationServiceViewController> openMap() {
        // Goes through the chat's own panel item, so the chat is the opener and listens for what
        // this map posts. Tests that need other settings or dependencies construct the screen
        // themselves.
        chat->chatPanelItemSelected("Fun_Loc");
        settle();
        return top();
    }
    // Null both when no overlay is up and when the last one is not an alert view.
    std::shared_ptr<ui::AlertView> alert() {
        const auto& overlays = ui::AlertWindow::shared().overlays();
        return overlays.empty() ? nullptr : std::dynamic_pointer_cast<ui::AlertView>(overlays.back());
    }

    std::shared_ptr<location::ScriptedLocationSource> source =
        std::make_shared<location::ScriptedLocationSource>();
    std::shared_ptr<ScriptedGeocoder> geocoder = std::make_shared<ScriptedGeocoder>();
};

TEST_F(Location, SendModeLocatesNamesTheplaceAndSendsTheMessage) {
    open("chat", kPeer);
    auto map = openMap();
    ASSERT_TRUE(map);
    EXPECT_FALSE(map->showOtherLocation);
    EXPECT_TRUE(map->mapView()->isHidden());
    ASSERT_NE(map->waitingView(), nullptr);
    EXPECT_EQ(map->mapView()->zoomLevel(), 16);
    // The send button must not exist before an address is known. It appears further down, after
    // the reading has been geocoded.
    EXPECT_EQ(map->navigationItem().rightBarButtonItem(), nullptr);

    source->deliver(Coordinate2D{31.2433, 121.4905});  // by the river in Shanghai
    settle();
    ASSERT_EQ(geocoder->requests.size(), 1u);
    ASSERT_TRUE(map->strAddr());
    EXPECT_EQ(*map->strAddr(), "上海市浦东新区世纪大道1号东方明珠");
    ASSERT_EQ(map->mapView()->annotations().size(), 1u);
    EXPECT_EQ(map->mapView()->annotations()[0]->title, "上海市浦东新区世纪大道1号东方明珠");
    ASSERT_NE(map->navigationItem().rightBarButtonItem(), nullptr);
    // The pin and the button are already there, but the waiting view is taken away by a delayed
    // step, so the clock has to move before the map shows.
    ui.advance(1);
    EXPECT_EQ(map->waitingView(), nullptr);
    EXPECT_FALSE(map->mapView()->isHidden());

    // Replaced after the lookup, so the body shows where each part comes from: long and lat are
    // read from coordinate2D at the moment of sending, while loc is still the address found for
    // the first reading. The round values also make the six decimals in the body predictable.
    map->coordinate2D = {39.9, 116.4};
    map->sendLocation();
    settle();
    EXPECT_EQ(nav->viewControllers().back(), chat);
    ASSERT_EQ(engine_->sent.size(), 1u);
    EXPECT_EQ(engine_->sent[0].body,
              "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=2|||coor=bd09ll|||long=116.400000"
              "|||lat=39.900000|||loc=上海市浦东新区世纪大道1号东方明珠");
    EXPECT_TRUE(engine_->sent[0].storedFirst);
    const MessageInfo row = store->GetOneMessageInfoByID(engine_->sent[0].messageId);
    EXPECT_EQ(row.mStyle, "7");
    EXPECT_EQ(row.mMessageStatus, "0");
    // A location row reuses the image and record columns: coor goes to mBigImageOrRecordURL,
    // longitude to mSmallImageURL, latitude to mBigImaggOrRecordName and the address to
    // mSmallImageNameOrRecordTime. Longitude comes before latitude, the reverse of Coordinate2D.
    EXPECT_EQ(row.mBigImageOrRecordURL, "bd09ll");
    EXPECT_EQ(row.mSmallImageURL, "116.400000");
    EXPECT_EQ(row.mBigImaggOrRecordName, "39.900000");
    EXPECT_EQ(row.mSmallImageNameOrRecordTime, "上海市浦东新区世纪大道1号东方明珠");
    // The new row is drawn by the location cell.
    auto cell = std::dynamic_pointer_cast<IMLocationCell>(
        chat->core().rows().cellAt(chat->core().rows().size() - 1));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->ipcDataLabel()->text(), "上海市浦东新区世纪大道1号东方明珠");
    EXPECT_DOUBLE_EQ(cell->ipcImageBtn()->alpha(), 0.6);
}

TEST_F(Location, OnlyTheChatThatOpenedTheMapStoresItsLocation) {
    open("chat", kPeer);
    // open replaces the chat member, so this pointer keeps hold of the earlier chat. Both chats
    // are on the stack when the location is posted, and the first must ignore it.
    auto first = chat;
    open("chat", "13800000009");  // a second chat on the same stack
    auto map = openMap();
    source->deliver(Coordinate2D{39.9, 116.4});
    settle();
    map->sendLocation();
    settle();
    ASSERT_EQ(engine_->sent.size(), 1u);
    EXPECT_EQ(engine_->sent[0].to, "13800000009");
    EXPECT_EQ(store->getTopMessagePhoneId(kPeer, "chat"), std::nullopt);

    // A location posted by anyone else is no chat's.
    center.post(kSendLocationMsgNotification, foundation::Json{{"coor", "bd09ll"}, {"long", "1"},
                                                               {"lat", "2"}, {"loc", ""}});
    EXPECT_EQ(engine_->sent.size(), 1u);
}

// Readings arrive at 0, 20 and 31 seconds against a kReadingInterval of 30. The first and the
// third are geocoded, while the second only moves coordinate2D.
TEST_F(Location, AReadingWithin30SecondsMovesThePositionButNotTheAddress) {
    open("chat", kPeer);
    auto map = openMap();
    source->deliver(Coordinate2D{39.9, 116.4});
    settle();
    ASSERT_EQ(geocoder->requests.size(), 1u);
    const Coordinate2D first = map->coordinate2D;

    ui.advance(20);
    source->deliver(Coordinate2D{39.95, 116.45});
    settle();
    EXPECT_EQ(geocoder->requests.size(), 1u);
    EXPECT_NE(map->coordinate2D, first);

    // Only 11 s have passed since the second reading, so a lookup here proves that the interval
    // runs from the last accepted reading and not from the last delivered one. The coordinate
    // repeats the second one, so time and not distance triggers the lookup.
    ui.advance(11);  // 31 s after the accepted reading
    source->deliver(Coordinate2D{39.95, 116.45});
    settle();
    EXPECT_EQ(geocoder->requests.size(), 2u);
}

TEST_F(Location, ViewModeShowsTheGivenAddressOrLooksItUp) {
    open("chat", kPeer);
    struct Case {
        std::string locStr;
        std::size_t requests;
        std::string title;
    };
    // A given address of one character counts as missing. "AB" becomes the title with no request,
    // while "A" causes one lookup, whose answer for this point is the latitude and longitude as
    // text.
    for (const Case& c : {Case{"AB", 0, "AB"}, Case{"A", 1, "39.900000, 116.400000"}}) {
        geocoder->requests.clear();
        auto map = std::make_shared<LocationServiceViewController>(
            LocationServiceViewController::Dependencies{[s = store] { return s; }, &env.app(), &center, [] { return true; }});
        map->showOtherLocation = true;
        map->coordinate2D = {39.9, 116.4};
        map->locStr = c.locStr;
        nav->pushViewController(map, false);
        settle();
        EXPECT_EQ(geocoder->requests.size(), c.requests) << c.locStr;
        ASSERT_EQ(map->mapView()->annotations().size(), 1u) << c.locStr;
        EXPECT_EQ(map->mapView()->annotations()[0]->title, c.title);
        EXPECT_EQ(map->navigationItem().rightBarButtonItem(), nullptr) << "no send button in view mode";
        // The source is never reset between the two cases, so zero here covers every case run so
        // far.
        EXPECT_EQ(source->startCount(), 0) << "view mode does not locate";
        ui.advance(1);
        EXPECT_FALSE(map->mapView()->isHidden());
        // Popped so that the next case again pushes its map straight onto the chat.
        nav->popViewController(false);
        settle();
    }
}

TEST_F(Location, NotAllowedOrOfflineShowsTheAlertWhoseButtonCloses) {
    open("chat", kPeer);
    struct Case {
        location::AuthorizationStatus status;
        bool network;
        std::string message;
    };
    // The first two cases fail on permission although the network is up. The third has permission
    // and no network, so each message can be traced to a single cause.
    for (const Case& c : {Case{location::AuthorizationStatus::Denied, true, "请开启您的定位服务!"},
                          Case{location::AuthorizationStatus::Restricted, true,
                               "您没有权限访问您的定位服务，请检查您的设备设置!"},
                          Case{location::AuthorizationStatus::AuthorizedWhenInUse, false,
                               "请确认您的手机是否联网!"}}) {
        source->setAuthorizationStatus(c.status);
        // hasNetwork refers to c instead of copying it. That holds because the braced list lives
        // until the loop ends, and the map is released at the end of each pass.
        auto map = std::make_shared<LocationServiceViewController>(LocationServiceViewController::Dependencies{
            [s = store] { return s; }, &env.app(), &center, [&c] { return c.network; }});
        map->showOtherLocation = true;
        // Long enough to be pinned without a lookup, so the empty annotation list below shows that
        // the failed check stopped the pin, not a missing address.
        map->locStr = "北京";
        nav->pushViewController(map, false);
        settle();
        auto shown = alert();
        ASSERT_TRUE(shown) << c.message;
        EXPECT_EQ(shown->tag(), LocationServiceViewController::kAlertTag);
        EXPECT_EQ(shown->message(), c.message);
        EXPECT_TRUE(map->mapView()->annotations().empty());
        shown->clickButton(0);
        settle();
        EXPECT_EQ(nav->viewControllers().back(), chat);
        // The local pointer keeps the popped screen alive, so it can be checked that no delayed
        // step uncovers its map after the alert.
        ui.advance(1);
        EXPECT_TRUE(map->mapView()->isHidden());
        // Drops the overlays so that alert() in the next case cannot return this one's alert.
        ui::AlertWindow::shared().reset();
    }
}

// A lookup that fails still marks the position, but without an address there is nothing to title
// the pin with and no button to send it.
TEST_F(Location, AFailedLookupPlacesAnUntitledPinAndNoSendButton) {
    open("chat", kPeer);
    geocoder->mode = ScriptedGeocoder::Mode::Fail;
    auto map = openMap();
    source->deliver(Coordinate2D{39.9, 116.4});
    settle();
    ASSERT_EQ(map->mapView()->annotations().size(), 1u);
    EXPECT_EQ(map->mapView()->annotations()[0]->title, "");
    EXPECT_FALSE(map->strAddr());
    EXPECT_EQ(map->navigationItem().rightBarButtonItem(), nullptr);
    // Sending anyway carries no address.
    EXPECT_EQ(map->locationDictionary()["loc"], "");
}

TEST_F(Location, TheWaitingViewEndsByItselfAndOnlyItsOwn) {
    open("chat", kPeer);
    geocoder->mode = ScriptedGeocoder::Mode::Silent;
    auto prompts = std::dynamic_pointer_cast<RecordingUserPrompts>(env.app().userPrompts());
    ASSERT_TRUE(prompts);
    prompts->appWaitingStart("上传中...");  // another screen's wait

    auto map = openMap();
    source->deliver(Coordinate2D{39.9, 116.4});
    settle();
    ASSERT_NE(map->waitingView(), nullptr);
    // Stops at 19 of the 20 seconds to show that the view is still up, and the next second ends
    // it. The silent geocoder never answers, so only the timeout can do this.
    ui.advance(LocationServiceViewController::kWaitingTimeout - 1);
    EXPECT_NE(map->waitingView(), nullptr);
    ui.advance(1);
    EXPECT_EQ(map->waitingView(), nullptr);
    EXPECT_FALSE(map->mapView()->isHidden());

    // A removal queued for an earlier wait leaves the newer one alone.
    map->removeWaitingViewHiddenMapView(false);
    map->showWaitingView();
    ui.advance(1);
    EXPECT_NE(map->waitingView(), nullptr);
    EXPECT_EQ(prompts->waiting(), "上传中...");

    // A location error: updates stop, the map stays hidden, the hint shows.
    source->fail(location::LocationError{1, "no fix"});
    ui.advance(1);
    EXPECT_TRUE(map->mapView()->isHidden());
    EXPECT_EQ(source->updatingCount(), 0);
    ASSERT_FALSE(prompts->hints().empty());
    EXPECT_EQ(prompts->hints().back(), "定位错误");
}

TEST_F(Location, FavouriteStoresTheRowAndPostsSuccess) {
    open("chat", kPeer);
    auto map = std::make_shared<LocationServiceViewController>(LocationServiceViewController::Dependencies{
        [s = store] { return s; }, &env.app(), &center, [] { return true; }});
    // Must be set before the push, because the right button made after the lookup depends on it.
    // By then the screen has set it back to false, as checked below, so it serves one button only.
    map->selectFromMyCollectionView = true;
    int posted = 0;
    center.addObserver(this, kTextCollectionSuccessNotification, [&](const foundation::Notification&) { ++posted; });
    nav->pushViewController(map, false);
    settle();
    source->deliver(Coordinate2D{39.9, 116.4});
    settle();
    auto item = map->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), "收藏");
    EXPECT_FALSE(map->selectFromMyCollectionView);
    map->sendMyCollectionLocation();
    settle();
    // The callback holds a reference to posted, so the observer is removed before that local goes
    // out of scope.
    center.removeObserver(this);
    EXPECT_EQ(posted, 1);
    const auto rows = store->getMessageCollectInfoList();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mStyle, "7");
    EXPECT_EQ(rows[0].mBigImageOrRecordURL, "bd09ll");
    // A favourite goes only to the collection list, and nothing is sent to the peer.
    EXPECT_TRUE(engine_->sent.empty());
}

TEST_F(Location, ATapOnALocationRowOpensTheMapInViewMode) {
    // Stored before the chat opens, so that the chat loads it as row 0. The last four arguments
    // are coor, longitude, latitude and address, in the same order as in a sent location.
    ASSERT_EQ(store->receivedIMToDBandMode(
                  std::string("chat"), std::string("XMPP_MODE_IS_CHAT"), std::string(kPeer),
                  std::string("loc-1"), std::string("m1_extend_msg@@@kovara-vesko@@@v1.0|||type=2"),
                  std::string("model_0"), std::string("2026-01-05 08:00:00"), std::string("7"),
                  std::string("2"), std::string("1"), std::string("kovara"), std::string("bd09ll"),
                  std::string("121.506379"), std::string("31.245414"), std::string("东方明珠")),
              0);
    open("chat", kPeer);
    auto cell = std::dynamic_pointer_cast<IMLocationCell>(chat->core().rows().cellAt(0));
    ASSERT_TRUE(cell);
    cell->ipcImageBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    auto map = top();
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->showOtherLocation);
    EXPECT_EQ(map->locStr, "东方明珠");
    // The stored texts are turned back into numbers, hence the tolerance. Two clearly different
    // values would also expose a swap of latitude and longitude.
    EXPECT_NEAR(map->coordinate2D.latitude, 31.245414, 1e-5);
    EXPECT_NEAR(map->coordinate2D.longitude, 121.506379, 1e-5);
    EXPECT_EQ(map->mapView()->annotations().at(0)->title, "东方明珠");
}

TEST_F(Location, AQuestionChatSendsTheQuestionLocation) {
    open("chat", kPeer, "专家", "Q-7", true);
    // Calls the chat's location part directly, without a map or a notification, so the result and
    // its outcome can be examined.
    auto result = chat->core().location().sendLocationMsg(
        {{"coor", "bd09ll"}, {"long", "116.400000"}, {"lat", "39.900000"}, {"loc", ""}});
    ASSERT_EQ(result.outcome, chatcore::ChatSender::Outcome::Sent);
    ASSERT_EQ(engine_->sent.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks the prefix of the body and
    // leaves the coordinates after it open.
    EXPECT_EQ(engine_->sent[0].body.rfind(
                  "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1001|||type=1001|||subtype=6|||bizid=Q-7", 0),
              0u);
    // The row is found by message id together with the question id. Its style is 1001 instead of
    // the 7 of a plain chat, and the location kind moves to the subtype.
    const MessageInfo row = store->TDGetOneMessageInfoByID(result.messageId, std::string("Q-7"));
    EXPECT_EQ(row.mStyle, "1001");
    EXPECT_EQ(row.mQueSubtype, "6");
    // No dictionary, nothing stored or sent.
    EXPECT_EQ(chat->core().location().sendLocationMsg(nullptr).outcome,
              chatcore::ChatSender::Outcome::BadBody);
    EXPECT_EQ(engine_->sent.size(), 1u);
}

TEST_F(Location, SnapshotsOfBothModes) {
    // Text is measured with Pango for the length of this test, because the pictures depend on real
    // glyph widths.
    ui::ScopedTextMeasurer font(render::PangoTextMeasurer::create().value());
    open("chat", kPeer);
    auto map = openMap();
    // While it locates: the waiting view over a hidden map.
    ui.advance(0.5);
    window->layoutIfNeeded();
    auto status = render::testing::matchesSnapshot(
        *window, std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "location_waiting.png");
    EXPECT_TRUE(status) << status.message();

    source->deliver(Coordinate2D{39.908722, 116.397499});
    settle();
    // Lets the delayed removal run, so that the picture shows the map and its pin instead of the
    // waiting view.
    ui.advance(1);
    window->layoutIfNeeded();
    status = render::testing::matchesSnapshot(
        *window, std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "location_send.png");
    EXPECT_TRUE(status) << status.message();

    nav->popViewController(false);
    settle();
    auto view = std::make_shared<LocationServiceViewController>(LocationServiceViewController::Dependencies{
        [s = store] { return s; }, &env.app(), &center, [] { return true; }});
    view->showOtherLocation = true;
    view->coordinate2D = {31.245414, 121.506379};
    view->locStr = "上海市浦东新区世纪大道1号东方明珠";
    nav->pushViewController(view, false);
    settle();
    ui.advance(1);
    window->layoutIfNeeded();
    status = render::testing::matchesSnapshot(
        *window, std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "location_view.png");
    EXPECT_TRUE(status) << status.message();
}

}  // namespace
}  // namespace chatscreen
