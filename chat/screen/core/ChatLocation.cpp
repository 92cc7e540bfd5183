/*
 * Opens the map screen for a chat and turns the location it posts into a message. openToSend()
 * builds a screen, observes it and pushes it; the notification's dictionary goes to
 * sendLocationMsg(), which has the app build the body and gives the finished row to the sender.
 * openRow() goes the other way, from a row to a screen that is pushed but not observed. One
 * observer token is held, so opening a new send screen ends the listening to the former one.
 */
#include "chat/screen/core/ChatLocation.h"

#include <cstdlib>

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/location/LocationServiceViewController.h"
#include "platform/ui/NavigationController.h"
#include "store/messages/IMDBAction.h"

namespace chatcore {

using chatparts::textOf;

namespace {

// A missing key and a value that is not a string both give the empty string.
std::string field(const foundation::Json& dic, const char* key) {
    auto found = dic.find(key);
    return found != dic.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// The conversation, sender, app and center are kept by reference and must outlive this object.
ChatLocation::ChatLocation(const ChatConversation& conversation,
                           std::function<std::shared_ptr<IMDBAction>()> store, ChatSender& sender,
                           MySingleton& app, foundation::NotificationCenter& center,
                           std::function<ui::NavigationController*()> navigation)
    : conversation_(conversation),
      store_(std::move(store)),
      sender_(sender),
      app_(app),
      center_(center),
      navigation_(std::move(navigation)) {}

ChatLocation::~ChatLocation() {
    // The observer's callback is bound to this lifetime, so it is cut off before the observer is
    // removed.
    lifetime_.end();
    if (token_)
        center_.removeObserver(token_);
}

void ChatLocation::listenTo(const LocationServiceViewController* screen) {
    if (token_)
        center_.removeObserver(token_);
    token_ = center_.addObserver(
        this, kSendLocationMsgNotification,
        lifetime_.bind(this,
                       [](ChatLocation& self, const foundation::Notification& n) {
                           self.sendLocationMsg(n.object);
                       }),
        screen);
}

std::shared_ptr<LocationServiceViewController> ChatLocation::makeScreen() const {
    LocationServiceViewController::Dependencies deps;
    deps.store = store_;
    deps.app = &app_;
    deps.center = &center_;
    return std::make_shared<LocationServiceViewController>(deps);
}

std::shared_ptr<LocationServiceViewController> ChatLocation::openToSend() {
    auto screen = makeScreen();
    screen->showOtherLocation = false;
    // Listening starts before the push, so nothing the screen posts once shown is missed.
    listenTo(screen.get());
    // Without a navigation controller the screen is still returned, just not pushed.
    if (auto* nav = navigation_ ? navigation_() : nullptr)
        nav->pushViewController(screen, true);
    return screen;
}

std::shared_ptr<LocationServiceViewController> ChatLocation::openRow(const MessageInfo& row) {
    const std::string longitude = textOf(row.mSmallImageURL);
    const std::string latitude = textOf(row.mBigImaggOrRecordName);
    // One coordinate is enough to open the map. strtof reads empty text as 0, so a longitude of
    // "116.5" alone gives {0, 116.5}.
    if (longitude.empty() && latitude.empty())
        return nullptr;
    auto screen = makeScreen();
    screen->showOtherLocation = true;
    // The phone reads both as single-precision numbers.
    screen->coordinate2D = {static_cast<double>(std::strtof(latitude.c_str(), nullptr)),
                            static_cast<double>(std::strtof(longitude.c_str(), nullptr))};
    const std::string address = textOf(row.mSmallImageNameOrRecordTime);
    // This one text counts as no address.
    screen->locStr = address == "kovara" ? std::string() : address;
    if (auto* nav = navigation_ ? navigation_() : nullptr)
        nav->pushViewController(screen, true);
    return screen;
}

ChatSender::Result ChatLocation::sendLocationMsg(const foundation::Json& dic) {
    if (!dic.is_object())
        return {ChatSender::Outcome::BadBody, {}};
    const bool question = conversation_.isQuestion();
    const std::optional<std::string> body =
        question ? app_.TDLocationMsgStrFromDic(dic, std::string_view(conversation_.queId))
                 : app_.locationMsgStrFromDic(dic);
    if (!body || body->empty())
        return {ChatSender::Outcome::BadBody, {}};
    ChatSender::Row row;
    row.style = "7";
    row.queSubtype = question ? "6" : "";
    row.message = *body;
    row.body = *body;
    // openRow() takes the longitude from the small URL, the latitude from the big name and the
    // address from the small name, so these assignments must keep that layout.
    row.bigURL = field(dic, "coor");
    row.smallURL = field(dic, "long");
    row.bigName = field(dic, "lat");
    row.smallName = field(dic, "loc");
    // The question's own fields come from its newest stored message.
    if (question)
        row.questionFields = sender_.newestQuestionFields();
    return sender_.sendRow(row);
}

}  // namespace chatcore
