/*
 * Shows the directory sync screen and carries out what a DirectoryFirstImport rules object
 * decides. Taps, alert answers and server notifications go into the rules; the rules answer
 * through ScreenHost, which turns their requests into overlays, alerts, server calls and queued
 * file downloads. The constructor builds host and rules, but the host learns of the screen in
 * viewDidLoad, which has to happen before the rules start. Observers live from viewWillAppear to
 * viewDidDisappear. Closures and back references are weak, so a late answer finds nothing to act
 * on once its target has gone.
 */
#include "account/DownloadContactsViewController.h"

#include "account/AccountResources.h"
#include "app/MySingleton.h"
#include "net/DirectorySync.h"
#include "net/DirectorySyncServices.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "store/contacts/DBAction.h"

namespace account {

using foundation::Json;
using foundation::localizedString;

namespace {

// removeWaitView looks for this tag among the window's subviews, beside kDownloadViewTag.
constexpr int kWaitingViewTag = 4321;
constexpr const char* kReadFileErrorNotice = "JsonContactInfoReadFileError";

// The rules' alerts hand their button back to the rules.
class AlertAnswer final : public ui::AlertViewDelegate {
  public:
    // Held weakly because the screen keeps these delegates in alertHandlers_ and owns the rules
    // too; an answer must not prolong the life of the rules.
    explicit AlertAnswer(std::weak_ptr<contacts::DirectoryFirstImport> rules)
        : rules_(std::move(rules)) {}
    // The tag tells the rules which question was answered and the index which button was tapped.
    // If the rules have gone, the answer is dropped.
    void didDismissWithButtonIndex(ui::AlertView& alert, int index) override {
        if (auto rules = rules_.lock())
            rules->alertDismissed(alert.tag(), index);
    }

  private:
    std::weak_ptr<contacts::DirectoryFirstImport> rules_;
};

// Turns a notification posted without an object into nullopt, so the rules can tell "no payload"
// from a payload that is present but empty.
std::optional<Json> objectOf(const foundation::Notification& n) {
    if (n.object.is_null())
        return std::nullopt;
    return n.object;
}

}  // namespace

// The rules' host: the screen's views, the application delegate, and the
// server client for the query and the downloads (one file at a time).
class DownloadContactsViewController::ScreenHost final
    : public contacts::DirectoryDownloadHost,
      public std::enable_shared_from_this<ScreenHost> {
  public:
    ScreenHost(AccountContext context, Parts parts) : context_(context), parts_(std::move(parts)) {}

    // Called from viewDidLoad, as a weak pointer to the screen cannot be had in its constructor.
    // Until then, and after the screen has gone, the requests that need a screen do nothing. The
    // pointer is weak because the screen owns this host, and a strong one would keep both alive
    // forever.
    void setScreen(std::weak_ptr<DownloadContactsViewController> screen) {
        screen_ = std::move(screen);
    }

    // Without an injected check, a server counts as known when the app's stored contact server
    // address is not empty.
    bool hasContactServer() override {
        return parts_.hasContactServer ? parts_.hasContactServer()
                                       : !context_.app->getContactServer().empty();
    }
    // Reports only whether the query succeeded. An injected query gets done as it is and so has to
    // call it on the main queue itself; the hop below serves the shared client alone.
    void queryContactServer(std::function<void(bool arrived)> done) override {
        if (parts_.queryContactServer) {
            parts_.queryContactServer(std::move(done));
            return;
        }
        // The answer may come on any queue; the rules run on the main one.
        JsonRpcMethods::instance().JsonContactServerQueryCallBack(
            [done = std::move(done)](const Json&, const foundation::Status& error) {
                // The returned Json is ignored; the status alone decides.
                const bool arrived = error.isOk();
                foundation::DispatchQueue::main()->async([done, arrived] {
                    if (done)
                        done(arrived);
                });
            });
    }
    void startDirectorySync() override {
        if (parts_.startDirectorySync)
            parts_.startDirectorySync();
        else
            JsonRpcMethods::instance().JsonContactInfoIsAllUpdate(true, false);
    }
    // Appends the file and starts it at once when nothing is running. Otherwise it waits until the
    // finish handler built in next() reaches it, in the order of the calls.
    void download(const std::string& url, const std::filesystem::path& destination,
                  Progress progress, Done done) override {
        pending_.push_back({url, destination, std::move(progress), std::move(done)});
        if (!busy_)
            next();
    }
    // Empties the queue and raises round_, so callbacks of a file already under way no longer
    // match and are ignored. Clearing busy_ lets a new round start without waiting for that file
    // to end.
    void cancelDownloads() override {
        pending_.clear();
        ++round_;
        busy_ = false;
    }

    // Goes to the application's host and not to the screen, so it works without a screen; the text
    // is a key that is localized here.
    void showWaitingView(const std::string& text) override {
        if (auto host = context_.lockHost())
            host->appWaitingStart(localizedString(text));
    }
    void showDownloadView(const std::string& title) override {
        if (auto screen = screen_.lock())
            screen->showDownloadView(title);
    }
    // The screen's removeWaitView also takes away the download view and enables the buttons. With
    // the screen gone, ending the application's waiting view is what is left to do.
    void removeOverlays() override {
        if (auto screen = screen_.lock())
            screen->removeWaitView();
        else if (auto host = context_.lockHost())
            host->appWaitingEnd();
    }
    void setButtonsEnabled(bool enabled) override {
        if (auto screen = screen_.lock())
            enabled ? screen->setEnableAllBtn() : screen->setDisEnableAllBtn();
    }
    void setProgress(double progress) override {
        if (auto screen = screen_.lock())
            screen->setProgress(progress);
    }
    void showAlert(const contacts::DirectoryAlert& alert) override {
        if (auto screen = screen_.lock())
            screen->showAlert(alert);
    }

    void firstEnterApp() override {
        if (auto host = context_.lockHost())
            host->firstEnterApp();
    }
    void accessContact() override { context_.app->accessContact(); }
    // The import runs on a background queue. The services are fetched before the hop and both
    // lists are copied into the closure, so the work does not depend on this host staying alive.
    void synEnterListDbLocal(std::optional<std::vector<std::string>> phoneBook,
                             std::optional<std::vector<std::string>> directory) override {
        auto services = syncServices();
        foundation::DispatchQueue::global()->async([services, phoneBook, directory] {
            services->synEnterListDbLocal(phoneBook, directory);
        });
    }
    // Unlike the import above, this runs on the caller's thread.
    void updateSynEnterInfo(const std::string& logKey, const std::string& field,
                            const std::string& value) override {
        syncServices()->updateSynEnterInfoByLast(logKey, field, value);
    }

  private:
    struct Pending {
        std::string url;
        std::filesystem::path destination;
        Progress progress;
        Done done;
    };

    // Builds the app's services on first use and keeps them in parts_, so later calls share one
    // object. The lock keeps two threads from both finding the slot empty. DBAction is handed over
    // as a function, so its instance is not fetched here.
    std::shared_ptr<net::DirectorySyncServices> syncServices() {
        std::lock_guard lock(mutex_);
        if (!parts_.syncServices) {
            parts_.syncServices = std::make_shared<net::AppDirectorySyncServices>(
                *context_.app, [] { return DBAction::instance(); });
        }
        return parts_.syncServices;
    }

    // Takes the first waiting file and starts it, or marks the queue idle when none is left. The
    // finish handler calls this again, which is how the queue moves along.
    void next() {
        if (pending_.empty()) {
            busy_ = false;
            return;
        }
        busy_ = true;
        // The entry is moved out and erased before the transfer starts, because its callbacks may
        // change pending_ through download or cancelDownloads.
        Pending file = std::move(pending_.front());
        pending_.erase(pending_.begin());
        // Each callback remembers the round it was started in. A file started in round 0 and
        // cancelled finds round_ at 1 when it ends, so neither its progress nor its result is
        // reported.
        const std::uint64_t round = round_;
        auto weak = ui::alive(this);
        // Cancelled rounds hear nothing more.
        auto finished = [weak, round, done = file.done](const foundation::Status& status) {
            auto self = weak.lock();
            if (!self || round != self->round_)
                return;
            self->busy_ = false;
            if (done)
                done(status);
            // Checked a second time because done may itself have called cancelDownloads; the queue
            // then belongs to a newer round and must not be advanced from here.
            if (round == self->round_)
                self->next();
        };
        auto progress = [weak, round, report = file.progress](std::int64_t read,
                                                              std::int64_t expected) {
            auto self = weak.lock();
            if (self && round == self->round_ && report)
                report(read, expected);
        };
        // An injected download gets the same two callbacks, so the round check applies to it as
        // well.
        if (parts_.download) {
            parts_.download(file.url, file.destination, progress, finished);
            return;
        }
        // The client takes folder and file name apart: "/d/a.txt" is passed as "/d" and "a.txt".
        // Its separate success and failure callbacks both end in finished, so the queue moves on
        // either way.
        JsonRpcMethods::instance().setDownloadWithURL(
            file.url, file.destination.parent_path().string(), file.destination.filename().string(),
            progress, [finished] { finished(foundation::Status::ok()); },
            [finished](const foundation::Status& error) { finished(error); });
    }

    AccountContext context_;
    Parts parts_;
    std::weak_ptr<DownloadContactsViewController> screen_;
    std::mutex mutex_;
    // Files not started yet; the running one has already been taken out.
    std::vector<Pending> pending_;
    bool busy_ = false;
    // Number of cancellations so far, compared by the callbacks with the value they captured.
    std::uint64_t round_ = 0;
};

// The services and the store are taken from parts before parts is moved into the host; reading
// them after the move would find them emptied.
DownloadContactsViewController::DownloadContactsViewController(AccountContext context, Parts parts)
    : context_(context.resolved()) {
    auto services = parts.services ? parts.services
                                   : std::make_shared<contacts::AppContactsServices>(*context_.app);
    auto store = parts.store;
    screenHost_ = std::make_shared<ScreenHost>(context_, std::move(parts));
    rules_ =
        contacts::DirectoryFirstImport::create(screenHost_, std::move(services), std::move(store));
    setHidesBottomBarWhenPushed(true);
}

// The center knows the observers by this raw pointer, so they must be gone before the object is.
DownloadContactsViewController::~DownloadContactsViewController() {
    context_.center->removeObserver(this);
}

// Creates the bar on first use, so progress can be set or read before the download view has been
// shown. Later calls return the same bar.
ui::ProgressView* DownloadContactsViewController::progressIndicator() {
    if (!progressIndicator_) {
        progressIndicator_ = std::make_shared<ui::ProgressView>(ui::Rect{110, 24, 100, 12});
        progressIndicator_->setProgress(0);
    }
    return progressIndicator_.get();
}

// Builds the views without their texts, which follow in setLocalizedString. The scroll view
// stretches with the root, while label and button frames are fixed for a width of 320.
void DownloadContactsViewController::loadView() {
    const ui::Rect screen = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(screen);
    root->setBackgroundColor(ui::Color::white());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    dcvcScorllView_ = std::make_shared<ui::ScrollView>(root->bounds());
    dcvcScorllView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                         ui::Autoresizing::FlexibleHeight);
    dcLabel1_ = std::make_shared<ui::Label>(ui::Rect{20, 40, 280, 24});
    dcLabel1_->setFont(ui::Font::boldSystem(17));
    dcLabel1_->setTextAlignment(ui::TextAlignment::Center);
    dcvcTextLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 80, 280, 110});
    dcvcTextLabel_->setFont(ui::Font::system(14));
    dcvcTextLabel_->setTextColor(ui::Color::rgb255(102, 102, 102));
    dcvcTextLabel_->setNumberOfLines(0);
    dcvcDownloadBtn_ = std::make_shared<ui::Button>(ui::Rect{20, 210, 280, 44});
    dcvcDownloadBtn_->setTitleColor(ui::Color::white());
    dcvcDownloadBtn_->setBackgroundColor(ui::Color::rgb255(36, 178, 120));
    dcvcDownloadBtn_->setCornerRadius(4);
    dcvcScorllView_->addSubview(dcLabel1_);
    dcvcScorllView_->addSubview(dcvcTextLabel_);
    dcvcScorllView_->addSubview(dcvcDownloadBtn_);
    root->addSubview(dcvcScorllView_);
    setView(root);
}

void DownloadContactsViewController::viewDidLoad() {
    // Must come before the rules' viewDidLoad, so that whatever they ask of their host there
    // already finds the screen.
    screenHost_->setScreen(
        std::static_pointer_cast<DownloadContactsViewController>(shared_from_this()));
    rules_->viewDidLoad();
    setTitle(localizedString("Sync contacts"));
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(false);
    // The screen owns the buttons and the buttons own these closures; capturing the screen
    // strongly would form a cycle that never frees it.
    auto weak = ui::alive(this);
    auto screen = [weak] {
        return weak.lock();
    };
    skipItem_ = std::make_shared<ui::BarButtonItem>(
        localizedString("跳过"), ui::BarButtonItem::Style::Bordered, [screen](ui::BarButtonItem&) {
            if (auto self = screen())
                self->onClickRightBar();
        });
    navigationItem().setRightBarButtonItem(skipItem_);
    // If the image is missing, the plain background colour set in loadView stays.
    if (auto background = accountImage("sendMess4.png"); !background.isNull())
        dcvcDownloadBtn_->setBackgroundImage(background.stretchableImage(14, 0));
    dcvcDownloadBtn_->addAction(ui::ControlEvent::TouchUpInside, [screen](ui::Control&) {
        if (auto self = screen())
            self->onClickDownloadContacts();
    });
    setLocalizedString();
}

void DownloadContactsViewController::setLocalizedString() {
    dcLabel1_->setText(localizedString("试试可不可以找到您所在的企业?"));
    dcvcDownloadBtn_->setTitle(localizedString("同步企业通讯录"));
    std::string text = localizedString(
        "%@请求访问您的手机通讯录，帮助找到手机通讯录中已在使用本客户端的朋友和同事。"
        "我们不会保存您的手机通讯录内容，仅使用特征码作匹配识别。");
    // Only the first "%@" is replaced, its two characters giving way to the app's name: with
    // "Demo", "%@请求" becomes "Demo请求". A translation without the placeholder is shown unchanged.
    if (auto at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, context_.app->getCurrAppName());
    dcvcTextLabel_->setText(text);
}

void DownloadContactsViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    navigationItem().setHidesBackButton(true);
    addNotification();
    const ui::Size size = dcvcScorllView_->bounds().size;
    // One point taller than the visible area, 481 for a height of 480, so there is something to
    // scroll even when the texts fit.
    dcvcScorllView_->setContentSize({size.width, size.height + 1});
}

// Observers go first, so no further notification reaches the rules once they are told that the
// screen has left.
void DownloadContactsViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    removeNotification();
    rules_->viewDidDisappear();
}

// Starts by removing earlier registrations, so appearing twice in a row does not deliver each
// notification twice. The handlers hold the rules weakly and pass on the payload where the rules
// take one.
void DownloadContactsViewController::addNotification() {
    removeNotification();
    auto& center = *context_.center;
    std::weak_ptr<contacts::DirectoryFirstImport> rules = rules_;
    center.addObserver(this, net::kJsonContactInfoOver, [rules](const foundation::Notification& n) {
        if (auto r = rules.lock())
            r->onContactInfoOver(objectOf(n));
    });
    center.addObserver(this, net::kJsonContactInfoError,
                       [rules](const foundation::Notification& n) {
                           if (auto r = rules.lock())
                               r->onContactInfoError(objectOf(n));
                       });
    center.addObserver(this, kReadFileErrorNotice, [rules](const foundation::Notification&) {
        if (auto r = rules.lock())
            r->onContactInfoReadFileError();
    });
    center.addObserver(this, net::kJsonContactInfoNoEnterUserNotice,
                       [rules](const foundation::Notification&) {
                           if (auto r = rules.lock())
                               r->onContactInfoNoEnterUser();
                       });
}

void DownloadContactsViewController::removeNotification() {
    context_.center->removeObserver(this);
}

void DownloadContactsViewController::onClickRightBar() {
    rules_->onClickRightBar();
}

void DownloadContactsViewController::onClickDownloadContacts() {
    rules_->onClickDownloadContacts();
}

// Needs viewDidLoad to have run, since skipItem_ is made there. removeWaitView ends here, so
// taking the overlays away also makes the screen usable again.
void DownloadContactsViewController::setEnableAllBtn() {
    skipItem_->setEnabled(true);
    dcvcDownloadBtn_->setEnabled(true);
}

void DownloadContactsViewController::setDisEnableAllBtn() {
    skipItem_->setEnabled(false);
    dcvcDownloadBtn_->setEnabled(false);
}

void DownloadContactsViewController::showWaitingView(const std::string& text) {
    if (auto host = context_.lockHost())
        host->appWaitingStart(localizedString(text));
}

// Lays the progress panel over the whole window, bars included, and not just over this screen's
// view. Without a host the view's own window serves; with no window at all nothing is shown.
void DownloadContactsViewController::showDownloadView(const std::string& title) {
    auto host = context_.lockHost();
    ui::Window* window = host ? host->window() : view()->window();
    if (!window)
        return;
    // A second call replaces the earlier overlay, so two never lie on top of each other.
    if (downloadView_)
        downloadView_->removeFromSuperview();
    downloadView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 480});
    downloadView_->setTag(kDownloadViewTag);
    auto panel = std::make_shared<ui::View>(ui::Rect{40, 200, 240, 70});
    panel->setBackgroundColor(ui::Color::black().withAlpha(0.75));
    panel->setCornerRadius(8);
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 36, 240, 24});
    label->setText(localizedString(title));
    label->setTextColor(ui::Color::white());
    label->setFont(ui::Font::system(14));
    label->setTextAlignment(ui::TextAlignment::Center);
    // The bar is shared between overlays, so it arrives with the value last set on it and only its
    // frame is changed here.
    progressIndicator()->setFrame({70, 20, 100, 12});
    panel->addSubview(progressIndicator_);
    panel->addSubview(label);
    downloadView_->addSubview(panel);
    window->addSubview(downloadView_);
    // Centres the 320 wide overlay across the window and keeps its vertical place: in a window 400
    // wide the centre is at 200 and the left edge at 40.
    downloadView_->setCenter({window->bounds().width() / 2, downloadView_->center().y});
}

// Ends the application's waiting view, removes tagged overlays from the window and enables the
// buttons. It can be called when nothing is shown.
void DownloadContactsViewController::removeWaitView() {
    auto host = context_.lockHost();
    if (host)
        host->appWaitingEnd();
    if (ui::Window* window = host ? host->window() : view()->window()) {
        // Iterates over a copy, because removeFromSuperview changes the window's own list.
        const auto subviews = window->subviews();
        for (const auto& subview : subviews) {
            if (subview->tag() == kWaitingViewTag || subview->tag() == kDownloadViewTag)
                subview->removeFromSuperview();
        }
    }
    downloadView_.reset();
    setEnableAllBtn();
}

void DownloadContactsViewController::setProgress(double progress) {
    progressIndicator()->setProgress(progress);
}

// Localizes the texts of the request, fills the app's name into the message and shows the alert.
// The delegate created here carries the tag and the button index back to the rules, so the request
// needs a tag if its answer matters.
void DownloadContactsViewController::showAlert(const contacts::DirectoryAlert& request) {
    auto answer = std::make_shared<AlertAnswer>(rules_);
    std::vector<std::string> others;
    if (request.otherButton)
        others.push_back(localizedString(*request.otherButton));
    std::string message = localizedString(request.message);
    if (auto at = message.find("%@"); at != std::string::npos)
        message.replace(at, 2, context_.app->getCurrAppName());
    auto alert = std::make_shared<ui::AlertView>(
        request.title ? localizedString(*request.title) : std::string(), message, answer,
        localizedString(request.cancelButton), others);
    if (request.tag)
        alert->setTag(*request.tag);
    // An alert holds its delegate weakly; the screen keeps the last few.
    alertHandlers_.push_back(answer);
    // The ninth delegate pushes out the oldest, so eight stay. An alert whose delegate was dropped
    // can no longer report its button.
    if (alertHandlers_.size() > 8)
        alertHandlers_.erase(alertHandlers_.begin());
    alert->show();
}

}  // namespace account
