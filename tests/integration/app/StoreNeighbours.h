/*
 * Lets the application core run on the real message and contacts stores through its own
 * interfaces. The message side fetches the shared IMDBAction at each call, passes the request on
 * and turns MessageInfo rows into the core's row types, with a fixed fallback when there is no
 * store. The sign-in side forwards only the registration marking, to DBAction, and otherwise gives
 * constant answers or does nothing. Neither class has data members, so no store is held between
 * calls.
 */
#pragma once
// The real stores behind the application core's neighbour interfaces, as the
// start-up wiring will install them: the message store through its shared
// IMDBAction, and the sign-in services' registration marking through the
// contacts store.

#include "app/neighbours/MessageStore.h"
#include "app/neighbours/SignIn.h"
#include "store/contacts/DBAction.h"
#include "store/messages/IMDBAction.h"

class IMDBMessageStore : public MessageStore {
  public:
    std::vector<MessageFileFields> getAllFailAndWaitingMessages() override {
        return fields(store() ? store()->getAllFailAndWaitingMessages() : IMDBAction::Records{});
    }
    std::vector<MessageFileFields> getAllMessagesInfoForCleanCache() override {
        return fields(store() ? store()->getAllMessagesInfoForCleanCache() : IMDBAction::Records{});
    }
    int countMessageInfoTable() override { return store() ? store()->countMessageInfoTable() : 0; }
    // Without a store the result is 1, as for the two other writes below, whereas the count falls
    // back to 0 and the lists to no rows.
    int delMsgByDate(const std::string& date) override {
        return store() ? store()->delMsgByDate(date) : 1;
    }
    std::vector<ConversationListRow> getMessageList() override {
        std::vector<ConversationListRow> rows;
        if (!store())
            return rows;
        for (const MessageInfo& row : store()->getMessageList()) {
            // These fields are optional in the store's row; a missing one becomes an empty string.
            rows.push_back({row.mMode.value_or(""), row.mRoomJID.value_or(""),
                            row.mPhoneJID.value_or(""), row.mDate.value_or("")});
        }
        return rows;
    }
    int setAttSpare2ByJid(const std::string& jid, const std::string& spare2) override {
        return store() ? store()->setAttSpare2ByJid(jid, spare2) : 1;
    }
    int updateAllMessageToTable1(const foundation::Json& rows) override {
        return store() ? store()->updateAllMessageToTable1(rows) : 1;
    }
    // Goes to the static close directly, so closing does not first ask for the shared instance.
    void closeDatabase() override { IMDBAction::closeShared(); }

  private:
    static std::shared_ptr<IMDBAction> store() { return IMDBAction::instance(); }
    static std::vector<MessageFileFields> fields(const IMDBAction::Records& records) {
        std::vector<MessageFileFields> out;
        for (const MessageInfo& record : records)
            out.push_back(MessageFileFields::of(record));
        return out;
    }
};

// Only what the address sync asks of the sign-in services.
class StoreMarkingSignIn : public SignIn {
  public:
    std::optional<std::string> getUserCountryCode() override { return "0086"; }
    void setUserCountryCode(const std::string&) override {}
    // Numbers pass through without a country code, so 13800000003 stays as it is and matches the
    // mobile value the test stored.
    std::string getJIDWithCountryCode(const std::string& number) override { return number; }
    std::vector<std::string> dealWithRegStatusCountryCodeForArray(
        const std::vector<std::string>& numbers) override {
        return numbers;
    }
    // This is how the sync's outcome reaches the contacts table, where the test reads it back.
    // Without a store the marking is skipped silently.
    void updateRegistStatusForArray(const std::vector<std::string>& numbers,
                                    const std::string& flag) override {
        if (auto store = DBAction::instance())
            store->updateRegistSatusForArray(numbers, flag);
    }
    void updateLockTime() override {}
    bool isDisplayGestureLockView() override { return false; }
    std::string getGestureLockStatus() override { return "NO"; }
    std::string getGestureLockDisplaymode() override { return ""; }
    std::optional<std::string> getMobileNumberPrivatePassWord() override { return std::nullopt; }
    bool getSwitchAccountStatus() override { return false; }
    void reSignInStep1() override {}
    void reSignInStep2() override {}
};
