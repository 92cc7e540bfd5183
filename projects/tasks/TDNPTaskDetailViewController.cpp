/*
 * Shows one task with its stage, finish time, staff and attachments, and opens an attachment on
 * tap. Each appearance asks the server for the task, and fill puts the reply into views that
 * viewDidLoad has built. File rows carry their index in the button's tag; openFileWithUrl turns it
 * back into an entry of fileAry_, uses the local copy if there is one and downloads it otherwise.
 * Both ways end in offer, which hands the file to the document opener.
 */
#include "projects/tasks/TDNPTaskDetailViewController.h"

#include <algorithm>
#include <filesystem>

#include "app/MySingleton.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/SafeName.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "projects/ProjectTexts.h"
#include "projects/ProjectViews.h"
#include "ui/controls/NavigationBarStyle.h"

namespace projects {

namespace fs = std::filesystem;
using foundation::Json;
using ui::Color;
using ui::Rect;

namespace {

constexpr const char* kStageCaption = "项目阶段";

bool isWebAddress(const std::string& address) {
    return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

}  // namespace

// A row with the file's name, a dividing line and a button over both. The button is added last and
// fills the frame, so a tap anywhere on the row reaches it.
TDNPFileView::TDNPFileView(const Rect& frame) : ui::View(frame) {
    nameLabel_ = makeLabel(14, Color::rgb255(52, 120, 200), {10, 10, frame.width() - 20, 20});
    addSubview(nameLabel_);
    auto line = std::make_shared<ui::View>(Rect{10, frame.height() - 1, frame.width() - 20, 1});
    line->setBackgroundColor(Color::rgb255(235, 235, 235));
    addSubview(line);
    clickBtn_ = std::make_shared<ui::Button>(Rect{0, 0, frame.width(), frame.height()});
    addSubview(clickBtn_);
}

TDNPTaskDetailViewController::TDNPTaskDetailViewController(ProjectContext context, std::string taskId,
                                                           std::string itemStatus)
    : context_(context.resolved()), taskId_(std::move(taskId)), itemStatus_(std::move(itemStatus)) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

void TDNPTaskDetailViewController::viewDidLoad() {
    const double w = view()->bounds().width();
    view()->setBackgroundColor(Color::rgb255(239, 239, 239));
    scroll_ = std::make_shared<ui::ScrollView>(view()->bounds());
    scroll_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view()->addSubview(scroll_);
    auto card = std::make_shared<ui::View>(Rect{0, 10, w, 190});
    card->setBackgroundColor(Color::white());
    scroll_->addSubview(card);
    const Color caption = Color::rgb255(153, 153, 153);
    const Color value = Color::rgb255(51, 51, 51);
    card->addSubview(makeLabel(15, caption, {10, 10, 80, 20}, "项目阶段"));
    // Shows the caption text until fill finds a stage name for itemStatus_; a status without a
    // name leaves it so.
    statusLabel_ = makeLabel(15, value, {90, 10, w - 100, 20}, kStageCaption);
    card->addSubview(statusLabel_);
    card->addSubview(makeLabel(15, caption, {10, 40, 80, 20}, "完成时间"));
    timeLabel_ = makeLabel(15, value, {90, 40, w - 100, 20});
    card->addSubview(timeLabel_);
    card->addSubview(makeLabel(15, caption, {10, 70, 80, 20}, "处理人"));
    numberLabel_ = makeLabel(15, value, {90, 70, w - 100, 20});
    card->addSubview(numberLabel_);
    personScrollView_ = std::make_shared<ui::ScrollView>(Rect{0, 100, w, 80});
    personScrollView_->setShowsHorizontalScrollIndicator(false);
    card->addSubview(personScrollView_);
    scroll_->addSubview(makeLabel(15, caption, {10, 210, 120, 20}, "附件"));
    fileView_ = std::make_shared<ui::View>(Rect{0, 240, w, kFileRowHeight});
    fileView_->setBackgroundColor(Color::white());
    // Stands in for the list and is removed by fill only once there are attachments to show.
    fileView_->addSubview(makeLabel(14, caption, {10, 10, w - 20, 20}, "无附件"));
    scroll_->addSubview(fileView_);
}

void TDNPTaskDetailViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    setTitle(foundation::localizedString("任务详情"));
    installBackButton(*this);
    loadDetail();
}

// The reply reaches fill only if the screen still exists; the prompts go through the app and do
// not need it.
void TDNPTaskDetailViewController::loadDetail() {
    ProjectPrompts(*context_.app).waitingStart("加载中...");
    auto weak = ui::alive(this);
    MySingleton* app = context_.app;
    context_.server->taskDetail(Json{{"task_id", taskId_}}, [weak, app](const Json& reply, const foundation::Status& error) {
        ProjectPrompts prompts(*app);
        if (!prompts.replied(reply, error, "desc"))
            return;
        if (auto self = weak.lock())
            self->fill(reply);
    });
}

// Takes the first entry of "TASKDETAILS" as the task, while the staff come from the top level of
// the reply. Without a loaded view there is nothing to fill.
void TDNPTaskDetailViewController::fill(const Json& reply) {
    if (!scroll_)
        return;
    const Json& task = foundation::jsonElement(foundation::jsonMemberArray(reply, "TASKDETAILS"), 0);
    const Json& attaches = foundation::jsonMemberArray(task, "ATTACHES");
    // Copied, because later taps read the entries after the reply itself is gone.
    fileAry_.assign(attaches.begin(), attaches.end());
    if (!fileAry_.empty()) {
        // Walks a copy of the list, since removeFromSuperview changes the original during the
        // loop.
        for (const auto& v : std::vector<std::shared_ptr<ui::View>>(fileView_->subviews()))
            v->removeFromSuperview();
        Rect area = fileView_->frame();
        area.size.height = kFileRowHeight * static_cast<double>(fileAry_.size());
        fileView_->setFrame(area);
        // The area starts at 240, so three files make the content 240 plus three row heights high,
        // and the last row can be scrolled into view.
        scroll_->setContentSize({scroll_->bounds().width(), area.maxY()});
        for (std::size_t i = 0; i < fileAry_.size(); ++i) {
            auto row = std::make_shared<TDNPFileView>(
                Rect{0, kFileRowHeight * static_cast<double>(i), area.width(), kFileRowHeight});
            row->nameLabel()->setText(memberWords(fileAry_[i], "attache_name"));
            // The tag is the offset plus the index into fileAry_, and openFileWithUrl subtracts
            // the same offset.
            row->clickBtn()->setTag(kFileTagOffset + static_cast<int>(i));
            auto weak = ui::alive(this);
            row->clickBtn()->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
                if (auto s = weak.lock())
                    s->openFileWithUrl(sender.tag());
            });
            fileView_->addSubview(row);
        }
    }
    if (const auto stage = businessStageName(itemStatus_))
        statusLabel_->setText(*stage);
    timeLabel_->setText(memberText(task, "FINISH_TIME"));
    numberLabel_->setText(memberText(task, "STAFF_NUM") + "人");
    fillPersonStrip(*personScrollView_, foundation::jsonMemberArray(reply, "TASKSTAFF"), "RECEIVER_NAME",
                    *context_.app, view()->bounds().width());
}

// Builds the name under which an attachment is kept: task "12", row 0 and "a/b.pdf" give
// "task_12_0_a_b.pdf". The result is the same on each call, which is how a downloaded file is
// found again. It gives nothing for an unknown index or when safeJoin refuses the name.
std::optional<std::string> TDNPTaskDetailViewController::localFileFor(std::size_t index) const {
    if (index >= fileAry_.size())
        return std::nullopt;
    // The task and the row in the name keep two tasks' "报价单.pdf" apart;
    // a separator in what the server sent cannot lead out of the folder.
    std::string name =
        "task_" + taskId_ + "_" + std::to_string(index) + "_" + memberText(fileAry_[index], "attache_name");
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    const auto joined = foundation::safeJoin(context_.app->getFileInfoPath(), name);
    if (!joined.isOk())
        return std::nullopt;
    return joined->string();
}

// The index, the local name and the address are checked before anything is opened or fetched, so a
// bad address is refused even when a local copy exists.
void TDNPTaskDetailViewController::openFileWithUrl(int tag) {
    const int index = tag - kFileTagOffset;
    if (index < 0 || static_cast<std::size_t>(index) >= fileAry_.size())
        return;
    ProjectPrompts prompts(*context_.app);
    const std::string address = memberText(fileAry_[static_cast<std::size_t>(index)], "attache_address");
    const auto local = localFileFor(static_cast<std::size_t>(index));
    // The address is the office's; only a web address is fetched, and only
    // into the app's own folder.
    if (!local || !isWebAddress(address)) {
        prompts.alert(foundation::localizedString("附件地址不正确，无法打开"));
        return;
    }
    std::error_code ec;
    // A file already there is offered without another download. The error code form does not
    // throw; a missing file simply reads as false.
    if (fs::is_regular_file(*local, ec)) {
        offer(*local);
        return;
    }
    // Checked before waitingStart, so that leaving here does not keep a waiting notice on the
    // screen.
    auto server = context_.app->serverClient();
    if (!server)
        return;
    prompts.waitingStart("加载中...");
    auto weak = ui::alive(this);
    MySingleton* app = context_.app;
    const fs::path path(*local);
    // The path is captured by value because the download ends long after this method returns. The
    // waiting notice ends either way, but the file is offered only if the screen still exists.
    server->setDownloadWithURL(
        address, path.parent_path().string(), path.filename().string(), nullptr,
        [weak, app, file = *local] {
            ProjectPrompts(*app).waitingEnd();
            if (auto s = weak.lock())
                s->offer(file);
        },
        [app](const foundation::Status&) {
            ProjectPrompts prompts(*app);
            prompts.waitingEnd();
            prompts.alert(foundation::localizedString("附件下载失败，请稍后再试"));
        });
}

void TDNPTaskDetailViewController::offer(const std::string& path) {
    std::error_code ec;
    // Only a regular file of the app's folder goes out (no link, no folder).
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
        return;
    auto opener = context_.app->documentOpener();
    // The same message covers having no opener and an opener that could not open the file.
    if (!opener || !opener->open(path))
        ProjectPrompts(*context_.app).alert(foundation::localizedString("没有可以打开此附件的应用"));
}

}  // namespace projects
