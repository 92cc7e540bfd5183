#pragma once
// The users the operator's servers know, from the seed's accounts.json (a JSON
// array of objects). The stack's start script reads the same file to create the
// messaging accounts, so "username" and "xmpp_password" keep their names.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace devserver {

struct Account {
    std::string username;      // also the messaging account (the JID's node)
    std::string password;      // login password
    std::string xmppPassword;  // messaging password, plain
    std::string nickname;
    std::string mobile;       // defaults to username
    std::string countryCode;  // digits, defaults to "86"
    std::string sipUsername;  // defaults to username
    std::string sipPassword;  // defaults to xmppPassword
    std::string labels;
    std::string isBinding;     // "0" or "1"
    foundation::Json profile;  // person-card fields answered as they stand
};

class Accounts {
  public:
    Accounts() = default;
    // Refuses the whole list for one bad entry, naming it: a seed that half
    // loads would make sign-in failures hard to explain.
    static foundation::Result<Accounts> fromJson(const foundation::Json& list);

    // The sign-in name is the mobile, or the mobile after its dialling code in
    // any of the forms "86", "0086" and "+86".
    const Account* findByLoginName(std::string_view name) const;
    const Account* findByMobile(std::string_view mobile) const;
    const Account* findByUsername(std::string_view username) const;
    const std::vector<Account>& all() const { return accounts_; }

  private:
    friend class AccountRegistry;
    std::vector<Account> accounts_;
};

// The live list, replaced whole when the state is reset; readers take a
// snapshot so that a reset never pulls an account from under a request.
class AccountRegistry {
  public:
    std::shared_ptr<const Accounts> snapshot() const;
    void replace(Accounts accounts);
    // Adds a registered account; false (and nothing changed) when its
    // username or mobile is taken.
    bool add(Account account);

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Accounts> accounts_ = std::make_shared<Accounts>();
};

}  // namespace devserver
