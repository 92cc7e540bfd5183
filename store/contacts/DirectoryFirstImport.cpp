/*
 * Walks a user's first directory download from the opening question to the app's start path. A
 * confirmed question starts the directory sync, its answer is kept in methodResult_, the files it
 * lists are downloaded, and the arrival of the last one starts the import. Dismissed alerts drive
 * the flow too, as alertDismissed turns a tag and a button into the next step. The import runs on
 * the worker queue and posts its outcome back, so state_ changes on the main queue. state_ and
 * round_ together decide which late callbacks still count.
 */
#include "store/contacts/DirectoryFirstImport.h"

#include <algorithm>
#include <chrono>

#include "store/contacts/DBAction.h"
#include "store/contacts/DirectoryImport.h"

namespace contacts {
namespace {

using foundation::Json;

constexpr const char* kLogKey = "0";
constexpr const char* kSignedIn = "is_Already_Signin";
constexpr const char* kFailureText = "Synchronization of company contacts failed!";
constexpr auto kRegistrationCheckDelay = std::chrono::seconds(2);

// Indexed by the server's status, 0 to 7. failureMessage checks the same bounds with literal
// numbers, so adding or removing a text means changing that check as well.
const char* const kStatusTexts[] = {
    "请求成功,异常!!", "用户名不存在,",       "密码不正确,",     "版本错误,",
    "系统错误,",       "没有企业通信录信息,", "没有绑定手机号,", "参数错误,",
};

}  // namespace

// The constructor is private, so std::make_shared cannot reach it. Shared ownership is required:
// without it weak_from_this() gives an empty pointer and the queued callbacks would do nothing.
std::shared_ptr<DirectoryFirstImport> DirectoryFirstImport::create(
    std::shared_ptr<DirectoryDownloadHost> host, std::shared_ptr<ContactsServices> services,
    StoreProvider store, foundation::QueuePtr mainQueue, foundation::QueuePtr workerQueue) {
    return std::shared_ptr<DirectoryFirstImport>(
        new DirectoryFirstImport(std::move(host), std::move(services), std::move(store),
                                 std::move(mainQueue), std::move(workerQueue)));
}

// A null store or queue falls back to the DBAction instance and the process-wide queues. The store
// is a provider asked anew at each use, because a failed import removes the current store and a
// pointer kept from before would be stale.
DirectoryFirstImport::DirectoryFirstImport(std::shared_ptr<DirectoryDownloadHost> host,
                                           std::shared_ptr<ContactsServices> services,
                                           StoreProvider store, foundation::QueuePtr mainQueue,
                                           foundation::QueuePtr workerQueue)
    : host_(std::move(host)),
      services_(std::move(services)),
      store_(store ? std::move(store) : StoreProvider([] { return DBAction::instance(); })),
      main_(mainQueue ? std::move(mainQueue) : foundation::DispatchQueue::main()),
      worker_(workerQueue ? std::move(workerQueue) : foundation::DispatchQueue::global()) {}

void DirectoryFirstImport::viewDidLoad() {
    downFileErrorCount_ = 0;
}

void DirectoryFirstImport::viewDidDisappear() {
    downFileErrorCount_ = 0;
}

void DirectoryFirstImport::onClickRightBar() {
    host_->showAlert({kAlertSkip, std::nullopt,
                      "您选择跳过查找所在的企业并获取全部同事联系方式的步骤，以后可以通过“设置” "
                      "”更新企业通讯录“重新操作",
                      "No", "跳过"});
}

void DirectoryFirstImport::onClickDownloadContacts() {
    host_->showAlert({kAlertDownload, std::nullopt,
                      "现在%@将访问您的通讯录，仅使用特征码用于匹配识别，不会保存您的通讯录内容。",
                      "No", "OK"});
}

// Button 0 is the cancel button and 1 the other one. Alerts with a single button ignore the index,
// since there is no choice to tell apart.
void DirectoryFirstImport::alertDismissed(int tag, int buttonIndex) {
    switch (tag) {
        case kAlertSkip:
        case kAlertDownload:
            if (buttonIndex != 1)
                return;
            // Only "NO" leads to the setup steps. With another value both questions enter the app
            // directly, with no sync and no registration check.
            if (services_->getUserDBIsInit() == "NO") {
                if (tag == kAlertSkip)
                    gotoMainView();
                else
                    goEnterSynAction();
            } else {
                services_->setUserSigninStatus(kSignedIn);
                host_->firstEnterApp();
            }
            return;
        case kAlertImported:
            state_ = State::kDone;
            host_->firstEnterApp();
            // The imported directory is in the store by now, so its numbers are checked along with
            // the phone book's.
            scheduleRegistrationCheck(true);
            return;
        case kAlertFailed:
            downFileErrorCount_ = 0;
            return;
        case kAlertNoDirectory:
            gotoMainView();
            return;
        case kAlertServerQueryFailed:
            if (buttonIndex == 1)
                goEnterSynAction();
            return;
        default:
            return;
    }
}

// Enters the app without a directory. The initialised flag is set before the check is scheduled,
// as the check gives up unless it reads "YES" two seconds later. A null store only skips
// initialUserDBArray().
void DirectoryFirstImport::gotoMainView() {
    services_->setUserDBIsInit();
    if (auto store = store_())
        store->initialUserDBArray();
    services_->setUserSigninStatus(kSignedIn);
    host_->accessContact();
    host_->firstEnterApp();
    state_ = State::kDone;
    scheduleRegistrationCheck(false);
}

void DirectoryFirstImport::scheduleRegistrationCheck(bool withDirectory) {
    std::weak_ptr<DirectoryFirstImport> weak = weak_from_this();
    main_->asyncAfter(kRegistrationCheckDelay, [weak, withDirectory] {
        auto self = weak.lock();
        if (!self || self->services_->getUserDBIsInit() != "YES")
            return;
        auto store = self->store_();
        if (!store)
            return;
        auto phoneBook = store->searchVeskoUserManageFlag("0", "0");
        // Stays empty when no directory was imported, which the host can tell apart from a
        // directory that yielded an empty list.
        std::optional<std::vector<std::string>> directory;
        if (withDirectory)
            directory = store->searchVeskoUserManageFlag("1", "0");
        // The worker block owns the host, not this object, so once the lists are read the check
        // goes ahead even if the screen is destroyed. Before that point a destroyed screen drops
        // it.
        auto host = self->host_;
        self->worker_->async(
            [host, phoneBook = std::move(phoneBook), directory = std::move(directory)] {
                host->synEnterListDbLocal(phoneBook, directory);
            });
    });
}

void DirectoryFirstImport::goEnterSynAction() {
    host_->setButtonsEnabled(false);
    host_->showWaitingView("请稍候...");
    // Must come before queryContactServer(): the host may answer from inside that call, and the
    // callback ignores an answer that finds a state other than kQuerying.
    state_ = State::kQuerying;
    if (host_->hasContactServer()) {
        host_->startDirectorySync();
        return;
    }
    std::weak_ptr<DirectoryFirstImport> weak = weak_from_this();
    host_->queryContactServer([weak](bool arrived) {
        auto self = weak.lock();
        if (!self || self->state_ != State::kQuerying)
            return;
        if (arrived) {
            self->host_->startDirectorySync();
            return;
        }
        // Without an address there is nothing to wait for: the waiting view
        // goes and the user may try again or leave.
        self->removeWaitView();
        self->state_ = State::kShown;
        self->host_->showAlert(
            {kAlertServerQueryFailed, "提示", kServerQueryFailedText, "取消", "重试"});
    });
}

void DirectoryFirstImport::removeWaitView() {
    host_->removeOverlays();
    host_->setButtonsEnabled(true);
}

void DirectoryFirstImport::log(const std::string& field, const std::string& value) {
    host_->updateSynEnterInfo(kLogKey, field, value);
}

void DirectoryFirstImport::onContactInfoOver(const std::optional<Json>& answer) {
    removeWaitView();
    state_ = State::kShown;
    // A missing or non-object answer becomes an empty object, so later reads of methodResult_ need
    // no check. It lists no files and ends in the untagged failure alert below.
    methodResult_ = answer && answer->is_object() ? *answer : Json::object();
    const DirectoryAnswer members = DirectoryAnswer::read(methodResult_);
    // A size of "0" is a finished sync with nothing to fetch: it is logged as complete and raises
    // no alert.
    if (members.filesize == "0") {
        services_->setUserDBIsInit();
        services_->setUserSigninStatus(kSignedIn);
        log("SynDesInfo", "无通讯录可同步....");
        log("IsComplete", "YES");
        return;
    }
    const auto urls = members.fileUrls();
    if (urls.empty()) {
        host_->showAlert({std::nullopt, std::nullopt, kFailureText, "Yes", std::nullopt});
        return;
    }
    startDownloads(urls);
}

void DirectoryFirstImport::startDownloads(const std::vector<std::string>& urls) {
    const std::uint64_t round = ++round_;
    const std::string userName = services_->userName().value_or("");
    const std::filesystem::path folder = services_->enterSynInfoPath();
    // Holds the addresses still outstanding. The import waits until it is empty, whatever order
    // the files finish in.
    downFileArray_ = urls;
    state_ = State::kDownloading;
    std::weak_ptr<DirectoryFirstImport> weak = weak_from_this();
    const double count = static_cast<double>(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const std::string url = urls[i];
        auto destination = localFileForUrl(folder, userName, url);
        // The failure is posted rather than handled here, so it reaches downloadFinished after the
        // loop has ended. Handled in place, it would cancel the round while later files were still
        // being started.
        if (!destination.isOk()) {
            // A name that is no plain file name is never written: the round fails.
            main_->async([weak, round, url, status = destination.status()] {
                if (auto self = weak.lock())
                    self->downloadFinished(round, url, status);
            });
            continue;
        }
        auto progress = [weak, round, i, count](std::int64_t read, std::int64_t expected) {
            auto self = weak.lock();
            if (!self || self->round_ != round)
                return;
            // Each file gets an equal share of the bar, whatever its size. For the second of two
            // files (i = 1), 50 of 100 bytes give 1/2 + 0.5/2 = 0.75. An unknown length, 0 or
            // less, counts as fully read, which also avoids dividing by zero.
            const double fraction =
                expected > 0 ? static_cast<double>(read) / static_cast<double>(expected) : 1.0;
            self->host_->setProgress(static_cast<double>(i) / count + fraction / count);
        };
        auto done = [weak, round, url](const foundation::Status& status) {
            if (auto self = weak.lock())
                self->downloadFinished(round, url, status);
        };
        host_->download(url, *destination, std::move(progress), std::move(done));
    }
    host_->showDownloadView("下载中...");
}

void DirectoryFirstImport::downloadFinished(std::uint64_t round, const std::string& url,
                                            const foundation::Status& status) {
    // If round 1 fails, round_ becomes 2, and a late success still carrying 1 stops here. The next
    // startDownloads makes it 3.
    if (round != round_ || state_ != State::kDownloading)
        return;
    if (status.isOk()) {
        // Removes one entry per completion, so an address listed twice needs two completions
        // before the import starts.
        auto it = std::find(downFileArray_.begin(), downFileArray_.end(), url);
        if (it != downFileArray_.end())
            downFileArray_.erase(it);
        if (!downFileArray_.empty())
            return;
        removeWaitView();
        host_->showWaitingView("初始化...");
        state_ = State::kImporting;
        // The addresses are read again from the kept answer because downFileArray_ is empty by
        // now. The worker gets copies, as methodResult_ belongs to the main queue.
        const DirectoryAnswer members = DirectoryAnswer::read(methodResult_);
        std::weak_ptr<DirectoryFirstImport> weak = weak_from_this();
        worker_->async([weak, urls = members.fileUrls(), nowtime = members.nowtime] {
            if (auto self = weak.lock())
                self->initDB(urls, nowtime);
        });
        return;
    }
    downFileArray_.clear();
    // state_ is still kDownloading at this point, so the new number is what stops a completion
    // fired from inside cancelDownloads() from failing the round a second time.
    ++round_;  // the rest of this round is cancelled and ignored
    host_->cancelDownloads();
    log("SynDesInfo", "文件下载失败...");
    log("ErrorInfo", status.message());
    log("IsComplete", "YES");
    removeWaitView();
    state_ = State::kShown;
    // The count is 0 or 1 and acts as a latch: after one alert, further failed rounds stay silent
    // until that alert is dismissed or the view loads or disappears.
    if (downFileErrorCount_ == 0) {
        host_->showAlert(
            {kAlertFailed, "No", "文件下载失败，请检查您的网络!!!", "Yes", std::nullopt});
        downFileErrorCount_ = 1;
    }
}

void DirectoryFirstImport::initDB(std::vector<std::string> urls,
                                  std::optional<std::string> nowtime) {
    auto store = store_();
    std::weak_ptr<DirectoryFirstImport> weak = weak_from_this();
    // The work captures a bare this. That holds because the wrapper locks the weak pointer first
    // and keeps it locked while the work runs; if the object is gone, the work is dropped.
    auto onMain = [this, weak](std::function<void()> work) {
        main_->async([weak, work = std::move(work)] {
            if (auto self = weak.lock())
                work();
        });
    };
    if (!store) {
        onMain([this] {
            removeWaitView();
            state_ = State::kShown;
            onContactInfoError(std::nullopt);
        });
        return;
    }
    const auto outcome = importFirstDirectory(*store, services_->enterSynInfoPath(),
                                              services_->userName().value_or(""), urls);
    // The failing cases remove the store here on the worker before posting to the main queue. The
    // screen returns to kShown only afterwards, so a retry started from it does not meet the
    // half-filled store.
    switch (outcome.result) {
        case ImportResult::kReadError:
            // Nothing half-imported may stay: the store goes, made anew later.
            store->removeCurrentDB();
            onMain([this] {
                removeWaitView();
                state_ = State::kShown;
                onContactInfoReadFileError();
            });
            return;
        case ImportResult::kNotRecords:
            log("SynDesInfo", "fileName: " + outcome.file.string() + "的内容不是标准JSON数据格式");
            log("IsComplete", "YES");
            store->removeCurrentDB();
            onMain([this] {
                removeWaitView();
                state_ = State::kShown;
                onContactInfoError(std::nullopt);
            });
            return;
        case ImportResult::kWriteFailed:
            log("SynDesInfo", "插入数据库失败...");
            log("IsComplete", "YES");
            store->removeCurrentDB();
            onMain([this] {
                removeWaitView();
                state_ = State::kShown;
                onContactInfoError(std::nullopt);
            });
            return;
        case ImportResult::kImported:
            break;
    }
    log("SynDesInfo", "通讯录同步完成，数据库初始化完成!!!!");
    log("IsComplete", "YES");
    // These values are written before the success alert is posted, because dismissing that alert
    // enters the app and schedules the check that reads the flag. If the answer had no nowtime,
    // the stored last time is left as it was.
    services_->setUserDBIsInit();
    store->initialUserDBArray();
    services_->setUserSigninStatus(kSignedIn);
    if (nowtime)
        services_->setLastTime(*nowtime);
    host_->accessContact();
    onMain([this] {
        removeWaitView();
        host_->showAlert({kAlertImported, "Hint", "Synchronization of company contacts successful!",
                          "Yes", std::nullopt});
    });
}

// A missing status counts as 0 and takes the first text. A comma is added even after a text that
// ends in one, so status 2 gives "密码不正确,," before the failure sentence. Status 8 or -1 gives that
// sentence alone.
std::string DirectoryFirstImport::failureMessage(const std::optional<Json>& answer) {
    if (!answer || !answer->is_object())
        return kFailureText;
    const std::int64_t status = DirectoryAnswer::read(*answer).status.value_or(0);
    if (status < 0 || status > 7)
        return kFailureText;
    return std::string(kStatusTexts[status]) + "," + kFailureText;
}

// Serves the server's error answers and also initDB's failures, which pass nullopt and so show the
// plain failure sentence.
void DirectoryFirstImport::onContactInfoError(const std::optional<Json>& answer) {
    removeWaitView();
    state_ = State::kShown;
    host_->showAlert({kAlertFailed, "Hint", failureMessage(answer), "Yes", std::nullopt});
}

void DirectoryFirstImport::onContactInfoReadFileError() {
    removeWaitView();
    state_ = State::kShown;
    host_->showAlert(
        {kAlertFailed, "Hint", "读取数据出现问题,请联系管理员!!", "Yes", std::nullopt});
}

// Uses its own tag so that dismissing the alert leads on to gotoMainView() instead of leaving the
// user on the screen.
void DirectoryFirstImport::onContactInfoNoEnterUser() {
    removeWaitView();
    state_ = State::kShown;
    host_->showAlert({kAlertNoDirectory, "Hint", "您没有通讯录可同步!!!", "Yes", std::nullopt});
}

}  // namespace contacts
