#pragma once
// The application-update check against the operator's server and the one
// update alert it may raise, which sends the user to the download address
// and ends the process.

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/MySingletonCategory.h"
#include "platform/foundation/Json.h"

inline constexpr int kUpdateAlertTag = 1000;

// Orders dotted version texts part by part as numbers ("1.9" < "1.10");
// missing parts count as 0. Negative, zero or positive like strcmp.
int compareVersions(std::string_view a, std::string_view b);

// The `versioninfo` record of the server's XML reply: its child elements
// `version`, `content` and `url` as texts; nothing when the reply has none.
std::optional<foundation::Json> versionInfoFromXml(std::string_view xml);

class MySingletonUpdate : public MySingletonCategory<MySingletonUpdate> {
  public:
    // Asks the server for the current version; shows the update alert when
    // the installed one is lower.
    void checkOutUpdate();
    // Shows the update alert unless it is already showing.
    void createUpdateAlert();
    // The alert's answer; tag 1000 runs the update.
    void alertViewClickedButtonAtIndex(int tag, int buttonIndex);

    bool isChecked() const;
    void setIsChecked(bool checked);
    bool isNeedUpadate() const;
    void setIsNeedUpadate(bool need);
    bool isAlertDisplay() const;
    void setIsAlertDisplay(bool display);
    // `version`, `content` and `url` of the version last announced.
    foundation::Json updateInfoDic() const;
    void setUpdateInfoDic(foundation::Json info);

    // Ends the process after the download address is opened; tests replace it.
    void setProcessTerminator(std::function<void(int code)> terminator);

  private:
    mutable std::mutex mutex_;
    bool isChecked_ = false;                                       // guarded by mutex_
    bool isNeedUpadate_ = false;                                   // guarded by mutex_
    bool isAlertDisplay_ = false;                                  // guarded by mutex_
    foundation::Json updateInfoDic_ = foundation::Json::object();  // guarded by mutex_
    std::function<void(int)> terminator_;                          // guarded by mutex_
};
