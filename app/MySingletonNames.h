#pragma once
// Display names of mobile numbers and JIDs, with the "UserName" cache
// category in front of the contacts store; new message ids.

#include <memory>
#include <optional>
#include <string>

#include "app/MySingletonCategory.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

// Accounts of the system itself and their fixed names.
inline constexpr const char* kSystemNoticeAccount = "800";
inline constexpr const char* kSystemMessageAccount = "900";
inline constexpr const char* kVerifyMessageAccount = "901";

class MySingletonNames : public MySingletonCategory<MySingletonNames> {
  public:
    // First match: a fixed name, the saved conversation name, the cache, the
    // contacts store (then cached); else the text itself.
    std::string getNameByMobile(const std::string& mobile);
    std::string nameFromDBMobile(const std::string& mobile) { return getNameByMobile(mobile); }
    // The signed-in user's own name: the directory's, else the nickname the
    // user chose (an account the directory does not list yet), else the
    // number.
    std::string ownDisplayName();
    // The same with the directory's name already looked up (the number
    // itself when it has none).
    std::string ownDisplayName(const std::string& directoryName);
    // The same without the contacts store; nothing when none matches.
    std::optional<std::string> getCacheNameByMobile(const std::string& mobile);

    // The form under which the contacts store knows the number (the sign-in
    // services decide); the number itself without them.
    std::string jidWithCountryCode(const std::string& number);

    // The avatar of the JID in an image view or a button.
    void setImage(const std::shared_ptr<ui::ImageView>& view, const std::string& jid);
    void setBtnImage(const std::shared_ptr<ui::Button>& button, const std::string& jid);

    // A new message id: an upper-case UUID text.
    std::string createUUIDForMessage() const;

  private:
    std::optional<std::string> fixedName(const std::string& mobile);
};
