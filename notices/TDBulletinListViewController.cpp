/*
 * Shows bulletins in a table and opens their attachments. viewDidLoad wires the table to the
 * controller and asks the server for the list; the reply is turned into rows by bulletinRows, kept
 * in bulletinList_, and the table is reloaded from it. The table callbacks read nothing but
 * bulletinList_, so each change to it is followed by reloadData. A tap in a row's strip comes back
 * through openInOtherApp, which tries the picture browser first and the opener second. Server
 * replies reach the controller through a weak handle and do nothing once it is gone.
 */
#include "notices/TDBulletinListViewController.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "app/MySingleton.h"
#include "app/services/DocumentOpener.h"
#include "media/VHPhotoBrowser.h"
#include "notices/BulletinRows.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/JsonText.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace notices {

using foundation::Json;
using foundation::jsonMemberTextOr;
using ui::Color;

namespace {

// The cell's constructor registers under this identifier and cellForRow dequeues by it; the two
// must agree or no cell is ever reused.
constexpr const char* kCellId = "bulletinCell";
constexpr double kContentTop = 46;

// Text height stored in the row under "cellHeight"; a row without that number counts as 0, so its
// text gets no room but the row still lays out.
double cellHeightOf(const Json& row) {
    return foundation::jsonMemberNumber(row, "cellHeight").value_or(0);
}

std::shared_ptr<ui::Label> label(double size, Color color) {
    auto l = std::make_shared<ui::Label>();
    l->setFont(ui::Font::system(size));
    l->setTextColor(color);
    l->setBackgroundColor(Color::clear());
    return l;
}

}  // namespace

// Only the parts that are the same for every row are set here. Text, colours and the frames that
// hang on the text height are filled in by cellForRow, so contentline_ and atachMentView_ start
// without a frame.
TDBulletinViewCell::TDBulletinViewCell() : ui::TableViewCell(Style::Default, kCellId) {
    const double w = ui::Screen::main().bounds().size.width;
    img_ = std::make_shared<ui::ImageView>(ui::Rect{12, 16, 10, 10});
    nameLabel_ = label(17, Color::rgb255(51, 51, 51));
    nameLabel_->setFrame({28, 8, w - 160, 26});
    // On a screen 320 wide the name runs from 28 to 188 and the time box from 195 to 307, so a
    // long title stops 7 short of the time.
    timeBack_ = std::make_shared<ui::View>(ui::Rect{w - 125, 10, 112, 22});
    timeLabel_ = label(12, Color::rgb255(102, 102, 102));
    timeLabel_->setFrame({0, 0, 112, 22});
    timeLabel_->setTextAlignment(ui::TextAlignment::Center);
    timeBack_->addSubview(timeLabel_);
    contentLabel_ = label(15, Color::rgb255(102, 102, 102));
    contentLabel_->setFrame({10, kContentTop, w - 20, 20});
    contentLabel_->setNumberOfLines(0);
    contentline_ = std::make_shared<ui::View>();
    contentline_->setBackgroundColor(Color::rgb255(229, 229, 229));
    atachMentView_ = std::make_shared<ui::View>();
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             img_, nameLabel_, timeBack_, contentLabel_, contentline_, atachMentView_})
        contentView()->addSubview(v);
}

TDBulletinListViewController::TDBulletinListViewController(NoticeContext context)
    : context_(context.resolved()) {}

// The table fills the root view and both masks are flexible, so it follows a change of the
// screen's size. It has no data source until viewDidLoad.
void TDBulletinListViewController::loadView() {
    const ui::Rect bounds = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(Color::white());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    bulletinTableView_ = std::make_shared<ui::TableView>(bounds, ui::TableView::Style::Plain);
    bulletinTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                            ui::Autoresizing::FlexibleHeight);
    bulletinTableView_->setTableFooterView(std::make_shared<ui::View>());
    root->addSubview(bulletinTableView_);
    setView(root);
}

void TDBulletinListViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    setTitle("公告");
    // The button actions may outlive the controller, so they hold a weak handle and lock it at the
    // moment of the tap.
    auto weak = ui::alive(this);
    auto self = [weak] { return weak.lock(); };
    if (context_.backButton)
        context_.backButton(*this, [self] {
            if (auto s = self())
                s->backAction();
        });
    auto clear = std::make_shared<ui::Button>(ui::Rect{0, 0, 50, 30});
    clear->setTitle("清除");
    clear->titleLabel()->setFont(ui::Font::system(17));
    clear->setTitleColor(Color::rgb255(48, 196, 144));
    clear->addAction(ui::ControlEvent::TouchUpInside, [self](ui::Control&) {
        if (auto s = self())
            s->clearNotice();
    });
    navigationItem().setRightBarButtonItems({std::make_shared<ui::BarButtonItem>(clear)});
    bulletinTableView_->setDataSource(this);
    bulletinTableView_->setDelegate(this);
    // The table has no rows until the reply arrives.
    bulletinList_ = Json::array();
    loadBulletinListData();
}

void TDBulletinListViewController::backAction() {
    dismissViewController(true);
}

// On a failed request, or a reply whose "affiche" is no array, the rows on screen stay as they
// are; the failed request also shows an alert.
void TDBulletinListViewController::loadBulletinListData() {
    auto weak = ui::alive(this);
    context_.server->bulletinList("1", "10", [weak](const Json& reply,
                                                    const foundation::Status& error) {
        auto s = weak.lock();
        if (!s)
            return;
        const net::ReplyVerdict verdict = net::checkReply(reply, error);
        if (!verdict.ok()) {
            s->context_.alert(verdict.message("网络错误，请检查网络设置！", "当前服务器繁忙，请稍后再试！",
                                              "操作失败，请稍后再试！"),
                              "确定");
            return;
        }
        // Taken from the reply before the new read time is saved below. The rows are marked
        // against this earlier time, so saving the new one does not wipe the marks of the list now
        // being shown.
        s->lastReadTime_ = jsonMemberTextOr(reply, "last_read_time");
        const Json& records = foundation::jsonMember(reply, "affiche");
        if (!records.is_array())
            return;
        // The first record stands for the newest. An empty list has no first record, and then no
        // read time is sent.
        if (!records.empty())
            s->saveReadTime(jsonMemberTextOr(records[0], "PUBLISH_DATE"), "");
        // The same 20 points of margin that the cell's content label leaves (10 on each side), so
        // the rows are prepared for the width the text is drawn in.
        const double width = s->bulletinTableView_->bounds().size.width - 20;
        s->bulletinList_ = bulletinRows(records, s->lastReadTime_, width);
        s->bulletinTableView_->reloadData();
    });
}

void TDBulletinListViewController::saveReadTime(const std::string& readTime,
                                                const std::string& cleanTime) {
    // Each caller in this controller fills one of the two times and passes the other empty. The
    // answer is ignored, so a failed save shows no message.
    context_.server->saveBulletinTime(readTime, cleanTime,
                                      [](const Json&, const foundation::Status&) {});
}

void TDBulletinListViewController::clearNotice() {
    // The date has to be read from the first row before the list is emptied. With nothing listed,
    // no request goes out and cleanTime_ keeps its value.
    if (!bulletinList_.empty()) {
        cleanTime_ = jsonMemberTextOr(bulletinList_[0], "PUBLISH_DATE");
        saveReadTime("", cleanTime_);
    }
    bulletinList_ = Json::array();
    bulletinTableView_->reloadData();
}

void TDBulletinListViewController::openInOtherApp(const std::string& path) {
    // A picture is the app's to show, as it shows every other picture; the
    // other files go to the apps that read them.
    if (showPicture(path))
        return;
    // The alert covers both having no opener at all and an opener that reports it could not open
    // the file.
    if (!context_.opener || !context_.opener->open(path))
        context_.alert("没有可以打开该文件的应用", "确定");
}

// The file must pass two tests: its extension, compared in lower case ("a/B.JPG" gives ".jpg"),
// and then the decoding. Failing either returns false, and openInOtherApp goes on to the opener.
bool TDBulletinListViewController::showPicture(const std::string& path) {
    std::string type = std::filesystem::path(path).extension().string();
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values, which bytes of a non-ASCII name can be.
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::array<std::string_view, 5> kPictureTypes = {".gif", ".jpg", ".jpeg", ".bmp",
                                                                      ".png"};
    if (std::find(kPictureTypes.begin(), kPictureTypes.end(), type) == kPictureTypes.end())
        return false;
    auto picture = media::imageWithContentsOfFile(path);
    if (!picture.isOk())
        return false;
    auto photo = std::make_shared<photos::VHPhoto>();
    photo->image = *picture;
    photo->imagePath = path;
    auto browser = std::make_shared<photos::VHPhotoBrowser>();
    browser->setCurrentPhotoIndex(0);
    browser->setPhotos(std::make_shared<std::vector<photos::VHPhotoPtr>>(std::vector{photo}));
    // Shown over the navigation controller when there is one, otherwise over this controller
    // itself.
    ui::ViewController* over = navigationController();
    browser->showIn(over ? *over : *this);
    return true;
}

// Relies on cellForRow leaving exactly one strip in atachMentView, so the first subview is the
// strip. A row without a cell gives null.
TDAttachmentsView* TDBulletinListViewController::attachmentsOfRow(int row) {
    auto* cell = dynamic_cast<TDBulletinViewCell*>(bulletinTableView_->cellForRow({0, row}));
    if (!cell || cell->atachMentView()->subviews().empty())
        return nullptr;
    return dynamic_cast<TDAttachmentsView*>(cell->atachMentView()->subviews().front().get());
}

int TDBulletinListViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(bulletinList_.size());
}

double TDBulletinListViewController::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    // The 190 holds everything but the text. With a text height of 40 the row is 230 high: text
    // from 46 to 86, line at 91, strip from 93 to 157, and the rest is space below.
    return cellHeightOf(foundation::jsonElement(bulletinList_, std::size_t(path.row))) + 190;
}

std::shared_ptr<ui::TableViewCell> TDBulletinListViewController::cellForRow(
    ui::TableView& table, const ui::IndexPath& path) {
    // A reused cell still carries its former row's content, so everything that differs between
    // rows is set again below, including the hidden state and the colours for both cases.
    auto cell = std::dynamic_pointer_cast<TDBulletinViewCell>(table.dequeueReusableCell(kCellId));
    if (!cell)
        cell = std::make_shared<TDBulletinViewCell>();
    const Json& row = foundation::jsonElement(bulletinList_, std::size_t(path.row));
    const double height = cellHeightOf(row);

    // The strip: the row's attachments, each a download address.
    for (const auto& old : std::vector<std::shared_ptr<ui::View>>(cell->atachMentView()->subviews()))
        old->removeFromSuperview();
    // A new strip is built each time a cell is filled, as wide as the content label.
    auto strip = std::make_shared<TDAttachmentsView>(
        context_, ui::Rect{0, 0, cell->contentLabel()->frame().width(), TDAttachmentsView::kHeight});
    strip->setDelegate(this);
    strip->initWithAttachmentList(foundation::jsonMember(row, "attachments"), "12");
    cell->atachMentView()->addSubview(strip);

    // Only the text "0" marks a row as new; a missing status counts as read.
    const bool isNew = jsonMemberTextOr(row, "readStatus") == "0";
    const ui::Image mark = media::ImageResources::shared().imageNamed("icon_new_notice");
    cell->img()->setHidden(!isNew);
    cell->img()->setImage(mark);
    // Without the app's picture a green dot marks a new bulletin.
    cell->img()->setBackgroundColor(mark.isNull() ? Color::rgb255(44, 196, 144) : Color::clear());
    // The view is 10 by 10, so a radius of 5 makes the plain background a circle.
    cell->img()->setCornerRadius(mark.isNull() ? 5 : 0);
    cell->contentLabel()->setTextColor(isNew ? Color::rgb255(51, 51, 51) : Color::rgb255(102, 102, 102));
    cell->nameLabel()->setTextColor(isNew ? Color::rgb255(44, 196, 144) : Color::rgb255(51, 51, 51));
    cell->timeBack()->setBorderColor(isNew ? Color::rgb255(51, 51, 51) : Color::rgb255(229, 229, 229));
    cell->timeBack()->setCornerRadius(10);
    cell->timeBack()->setBorderWidth(1);

    cell->contentLabel()->setText(foundation::jsonMemberString(row, "AFFICHE_CONTENT").value_or(""));
    // The order matters from here: the text's frame gets the row's height, the line is placed 5
    // below the text, and the strip 2 below the line.
    ui::Rect content = cell->contentLabel()->frame();
    content.size.height = height;
    cell->contentLabel()->setFrame(content);
    const ui::Rect name = cell->nameLabel()->frame();
    cell->contentline()->setFrame({name.x(), content.y() + height + 5, name.width(), 1});
    cell->atachMentView()->setFrame(
        {content.x(), cell->contentline()->frame().y() + 2, content.width(), TDAttachmentsView::kHeight});
    cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    cell->nameLabel()->setText(foundation::jsonMemberString(row, "AFFICHE_TITLE").value_or(""));
    cell->timeLabel()->setText(jsonMemberTextOr(row, "publishtime"));
    return cell;
}

}  // namespace notices
