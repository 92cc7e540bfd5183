#pragma once
// The directory download screen after a first sign-in: asks whether the app
// may look at the address book and fetch the enterprise directory, downloads
// the listed files with a progress bar and imports them into the new
// contacts store, then hands over to the start path. The rules live in the
// contacts store's DirectoryFirstImport; this is its screen and the bridge
// to the server client, the download manager and the application delegate.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/AccountContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "store/contacts/DirectoryFirstImport.h"

namespace net {
class DirectorySyncServices;
}

namespace account {

inline constexpr int kDownloadViewTag = 4323;

class DownloadContactsViewController : public ui::ViewController {
  public:
    // The server side and the stores; an empty part takes the app's (the
    // shared server client, the shared contacts store).
    struct Parts {
        std::function<bool()> hasContactServer;
        std::function<void(std::function<void(bool arrived)> done)> queryContactServer;
        std::function<void()> startDirectorySync;
        // One file, streamed into the destination; callbacks on the main queue.
        std::function<void(const std::string& url, const std::filesystem::path& destination,
                           contacts::DirectoryDownloadHost::Progress progress,
                           contacts::DirectoryDownloadHost::Done done)>
            download;
        std::shared_ptr<net::DirectorySyncServices> syncServices;
        std::shared_ptr<contacts::ContactsServices> services;
        contacts::DirectoryFirstImport::StoreProvider store;
    };

    explicit DownloadContactsViewController(AccountContext context = {}, Parts parts = {});
    ~DownloadContactsViewController() override;

    contacts::DirectoryFirstImport& rules() const { return *rules_; }

    ui::ScrollView* dcvcScorllView() const { return dcvcScorllView_.get(); }
    ui::Label* dcLabel1() const { return dcLabel1_.get(); }
    ui::Label* dcvcTextLabel() const { return dcvcTextLabel_.get(); }
    ui::Button* dcvcDownloadBtn() const { return dcvcDownloadBtn_.get(); }
    ui::ProgressView* progressIndicator();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void onClickRightBar();
    void onClickDownloadContacts();
    void setEnableAllBtn();
    void setDisEnableAllBtn();
    void setLocalizedString();

    // --- What the rules ask of the screen ---
    void showWaitingView(const std::string& text);
    void showDownloadView(const std::string& title);
    void removeWaitView();
    ui::View* downloadView() const { return downloadView_.get(); }
    void setProgress(double progress);
    void showAlert(const contacts::DirectoryAlert& alert);

  private:
    class ScreenHost;
    void addNotification();
    void removeNotification();

    AccountContext context_;
    std::shared_ptr<ScreenHost> screenHost_;
    std::shared_ptr<contacts::DirectoryFirstImport> rules_;
    std::shared_ptr<ui::ScrollView> dcvcScorllView_;
    std::shared_ptr<ui::Label> dcLabel1_;
    std::shared_ptr<ui::Label> dcvcTextLabel_;
    std::shared_ptr<ui::Button> dcvcDownloadBtn_;
    std::shared_ptr<ui::ProgressView> progressIndicator_;
    std::shared_ptr<ui::BarButtonItem> skipItem_;
    std::shared_ptr<ui::View> downloadView_;
    // The delegates of the alerts on screen.
    std::vector<std::shared_ptr<ui::AlertViewDelegate>> alertHandlers_;
};

}  // namespace account
