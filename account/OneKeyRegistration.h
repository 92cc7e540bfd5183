#pragma once
// One-key registration, for a phone that cannot receive the verification
// SMS: the server names a number, the user texts the device identifier to it
// from the phone's own composer, and the app then asks the server (30 s
// after the text went, then up to six times 5 s apart) for the new account's
// user name and password and signs in with them.
//
// The registration screen and the verification-code step both offer it; each
// owns one of these and answers the small host interface below. Main thread
// only; every delay runs on the app's clock.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account/AccountContext.h"
#include "app/services/MessageComposer.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace ui {
class AlertViewDelegate;
}

namespace account {

// The alert that names the number; its dismissal, by any button, opens the composer.
inline constexpr int kOneKeyNumberAlertTag = 1004;

class OneKeyRegistration;

// A screen that runs the procedure: what the procedure asks of it, and what
// the registration screen and the code step share as its hosts (the steps
// under the names both screens answer to, and the answer to the sign-in that
// ends a registration).
class OneKeyRegistrationHost {
  public:
    virtual ~OneKeyRegistrationHost() = default;

    void gotoAKeyRegisterWithGetMobile();
    void gotoAKeyRegisterWithGetInfo();
    void messageComposeViewController(MessageComposeResult result);
    std::string AKeyMobile() const;
    std::int64_t AKeyNum() const;

    // The delegate of the number alert (the screen itself): its dismissal
    // handler calls OneKeyRegistration::presentComposer.
    virtual std::weak_ptr<ui::AlertViewDelegate> oneKeyAlertDelegate() = 0;
    // The server gave the account: the screen makes ready for the sign-in
    // result that follows (its flags), just before the sign-in goes out.
    // `mobile` is the account's number as the server gave it: the number
    // the nickname step then sets up, which need not be the one typed on
    // the form (the server knows the phone by the text it sent).
    virtual void oneKeyWillSignIn(const std::string& mobile) = 0;

  protected:
    explicit OneKeyRegistrationHost(const AccountContext& context);
    // The screen itself; a scheduled step keeps it alive until it ran.
    virtual std::shared_ptr<OneKeyRegistrationHost> oneKeyHost() = 0;
    // This screen's procedure, made on first use.
    OneKeyRegistration& oneKey();

    // The answer to a sign-in that ends a registration. On "0": stores the
    // user's country code (of `displayCode`, "+86"), fetches the business
    // services' token for the new session, as every sign-in does, so the
    // app's first calls are not refused for want of one, and then closes the
    // waiting view and runs `signedIn` (not when the screen is gone).
    // Otherwise closes the waiting view and says why.
    void answerRegistrationSignIn(const foundation::Json& notice, const std::string& displayCode,
                                  std::function<void()> signedIn);

  private:
    AccountContext hostContext_;
    std::shared_ptr<OneKeyRegistration> oneKey_;
};

// Why a registration's sign-in failed, by its status.
std::string registrationSignInFailureText(const std::string& status);

class OneKeyRegistration : public std::enable_shared_from_this<OneKeyRegistration> {
  public:
    static constexpr int kMaxQueries = 6;
    static constexpr int kFirstQueryDelaySeconds = 30;
    static constexpr int kQueryIntervalSeconds = 5;

    // `host` is the screen; a scheduled step keeps it alive until it ran.
    OneKeyRegistration(AccountContext context, std::weak_ptr<OneKeyRegistrationHost> host);

    // Step 1: asks the server for the number to text.
    void gotoAKeyRegisterWithGetMobile();
    // Opens the composer with the device identifier to AKeyMobile, or says
    // why this device cannot send a text.
    void presentComposer();
    // The composer closed.
    void messageComposeViewController(MessageComposeResult result);
    // Step 2: one query for the new account.
    void gotoAKeyRegisterWithGetInfo();

    const std::string& AKeyMobile() const { return AKeyMobile_; }
    std::int64_t AKeyNum() const { return AKeyNum_; }

    // The user name step 2's account signs in with: `mobile` alone when it
    // already starts with "00", else `cc` followed by `mobile`. Nothing when
    // the reply lacks a text the name needs.
    static std::optional<std::string> userNameFromReply(const foundation::Json& reply);

  private:
    void stepOneAnswered(const foundation::Json& reply, const foundation::Status& error);
    void stepTwoAnswered(const foundation::Json& reply, const foundation::Status& error);
    void scheduleQuery(int seconds);
    void fail(const std::string& message);

    AccountContext context_;
    std::weak_ptr<OneKeyRegistrationHost> host_;
    std::string AKeyMobile_;
    std::int64_t AKeyNum_ = 0;
};

}  // namespace account
