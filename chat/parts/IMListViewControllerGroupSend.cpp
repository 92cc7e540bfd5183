// The conversation list's group send: colleagues picked in the picker become
// one group-send conversation, whose chat opens at once.

#include "app/MySingleton.h"
#include "chat/parts/IMListHost.h"
#include "chat/parts/IMListViewController.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "store/contacts/DBAction.h"
#include "store/messages/IMDBAction.h"

namespace {

// What startGS answers when none of the numbers uses the app.
constexpr const char* kAllSmsFriends = "all_sms_friends";

}  // namespace

// Searches the contacts for the colleague picker. No contact store and a failed search both give
// an empty list, so the caller cannot tell them from a search without matches.
std::vector<controls::Colleague> searchSharedColleagues(const std::string& text) {
    auto contacts = DBAction::instance();
    if (!contacts)
        return {};
    // The user is in the directory too, but no one sends to or invites
    // themselves.
    const std::string own = MySingleton::instance().getUserMobile();
    std::vector<controls::Colleague> people;
    for (const foundation::Json& person : contacts->searchDB(text, 0).value_or(std::vector<foundation::Json>{})) {
        controls::Colleague colleague;
        colleague.name = foundation::jsonMemberStringOr(person, "name");
        colleague.mobile = foundation::jsonMemberTextOr(person, "mobile");
        colleague.email = foundation::jsonMemberStringOr(person, "email");
        // The test for an empty own number matters: without it, a user whose number is unknown
        // would lose every colleague stored without a mobile.
        if (!own.empty() && colleague.mobile == own)
            continue;
        people.push_back(std::move(colleague));
    }
    return people;
}

// Opens the picker on the navigation stack; without a navigation controller nothing happens. The
// choice comes back through handleDone and goes on to startGroupSend as bare mobile numbers.
void IMListViewController::showGroupSendPicker() {
    auto* nav = navigationController();
    if (!nav)
        return;
    auto picker = std::make_shared<controls::ColleaguePickerViewController>(foundation::localizedString("群发"),
                                                                            deps_.searchColleagues);
    // The callback is tied to the life of this screen, so a picker finished after the screen has
    // gone starts nothing.
    picker->handleDone = ui::whileAlive(this, [](IMListViewController& self,
                                                 const std::vector<controls::Colleague>& picked) {
        std::vector<std::string> numbers;
        for (const auto& person : picked)
            numbers.push_back(person.mobile);
        self.startGroupSend(numbers);
    });
    nav->pushViewController(picker, true);
}

// Asks the host for a group send and acts on its answer: an empty text ends here, the marker
// kAllSmsFriends leads to the SMS offer, and anything else is the jid of the new conversation.
// Without a host the answer counts as empty.
void IMListViewController::startGroupSend(const std::vector<std::string>& numbers) {
    IMListHost* host = imListHost();
    const std::string jid = host ? host->startGS(numbers) : std::string();
    if (jid.empty())
        return;  // refused: the engine said why
    if (jid == kAllSmsFriends) {
        offerSmsRoute(numbers);
        return;
    }
    auto db = store();
    MessageInfo record =
        db ? db->GetOneListInfoByModeAndJID(std::string("gs"), jid) : MessageInfo();
    // When the store gives no group-send record for this jid, one is built here so the chat can
    // open anyway. Its last value is the number of people picked: three numbers give "3".
    if (record.mMode.value_or("") != "gs")
        record.dataBase1Mode("gs", jid, "", "", "", "0", "1", std::to_string(numbers.size()));
    // Rows and members are renewed before the chat opens, so the list already shows the new
    // conversation when the user comes back. The table may not exist yet, hence the check.
    createListArray();
    createMemberDic();
    if (listTableView_)
        listTableView_->reloadData();
    gotoIMInfoView(ConversationRow::of(record));
}

// Offers to send an SMS invitation when none of the picked colleagues uses the app. Without a
// prompt service the offer is dropped silently.
void IMListViewController::offerSmsRoute(const std::vector<std::string>& numbers) {
    auto prompts = app().userPrompts();
    if (!prompts)
        return;
    AlertRequest alert;
    alert.message = foundation::localizedString("所选的同事都还没有使用本应用，不能群发消息。是否给他们发短信？");
    alert.cancelButton = foundation::localizedString("取消");
    alert.otherButtons = {foundation::localizedString("发短信")};
    // The answer may come after this screen is closed, so the callback holds the app object and
    // its own copy of the numbers, not the screen.
    MySingleton* app = &this->app();
    prompts->showAlert(alert, [app, numbers](int index) {
        // Index 1 is the send button; any other answer, cancelling included, sends nothing.
        if (index == 1)
            app->sendSMSToMobile(numbers, "sms_Contacts_Invite");
    });
}
