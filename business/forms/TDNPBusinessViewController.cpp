/*
 * Runs two screens from one controller, chosen once by showMode_ in the constructor: an editable
 * form that raises an opportunity and a read-only sheet of an existing one. In the form, text
 * fields, the description view and the date picker write into addBusAry_ as the user works, and
 * cells are filled from those rows, so validation and sending read the rows and not the views. A
 * submission freezes the rows together with a request id, and both are held until the server
 * answers, whatever is edited in between. In the sheet, a detail reply is turned into
 * busDetailAry_, and a second query then fills in the operating unit. Table callbacks pick the
 * array that belongs to the mode.
 */
#include "business/forms/TDNPBusinessViewController.h"

#include <utility>

#include "app/MySingleton.h"
#include "app/services/UserPrompts.h"
#include "business/BusinessRooms.h"
#include "business/BusinessServer.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/NavigationBarStyle.h"

namespace business {

using foundation::Json;
using foundation::localizedString;

namespace {

// Added to a row number to make a text field's tag, so row 5 has tag 12305 and subtracting gives
// the row back. The initial selectTextNum_ of 0 then gives a negative row, which keyboardWillShow
// rejects.
constexpr int kFieldTag = 12300;
// This and kDateRow index addBusAry_ and kFieldNames alike: 2 is business_desc and 4 is
// expect_contract_validity. If the form's rows are reordered, these must move with them.
constexpr int kDescriptionRow = 2;
constexpr int kDateRow = 4;
// The new form's rows as they are sent.
constexpr const char* kFieldNames[] = {"customer_name",  "business_name",    "business_desc",
                                       "vip_card_number", "expect_contract_validity",
                                       "customer_address", "customer_contact", "customer_phone"};
// A submission whose answer did not come: it may stand on the server, and
// the user is told where to look; a retry is taken once.
constexpr const char* kUnansweredSubmit =
    "未收到服务器的答复，商机可能已经提交成功，请先到“发现”中的“我的商机”查看；再次提交不会重复创建。";
// A retry sends what the unanswered submission sent (the server may hold it
// already and takes the id once); changes made meanwhile are not sent.
constexpr const char* kEditsNotSent =
    "商机已按首次提交的内容提交，未收到答复后所做的修改没有提交，请到“发现”中的“我的商机”查看。";

// A missing member reads as empty text here, where plain() would put a visible "无". It suits codes
// that are looked up or joined rather than shown as they are.
std::string text(const Json& record, const char* key) {
    return foundation::jsonMemberTextOr(record, key, "");
}

// A plain value, "无" when the reply lacks it.
std::string plain(const Json& detail, const char* key) {
    // The fallback is for a member that yields no text; one that is present but empty stays empty.
    const auto value = foundation::jsonMemberText(detail, key);
    return value ? *value : std::string("无");
}

}  // namespace

// Counts UTF-8 code points, not bytes, so that Chinese text is measured as the user sees it: "商机"
// is 6 bytes and counts as 2.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 and they add
    // nothing; the first byte of a sequence adds one. The cast avoids sign trouble where char is
    // signed.
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Labels come from the tables and values from the reply, and they are paired purely by position. A
// row added to or moved in the label tables needs the same change in the values list.
LabelRows secondServiceRows(const Json& detail) {
    const TDBusiness& tables = TDBusiness::instance();
    // A reply without a readable VERSION_NO counts as version 0 and so gets the short sheet.
    const auto version = foundation::jsonMemberInteger(detail, "VERSION_NO").value_or(0);
    LabelRows rows = version < 1 ? tables.getTopAry() : tables.getNPBusinessDetail();
    // The order is that of the long sheet, and the short one uses its beginning. Index 4 is the
    // long text that heightForRow gives a taller row, and index 14 is the operating unit.
    const std::vector<std::string> values = {
        plain(detail, "BUSINESS_CODE2"),
        plain(detail, "CREATE_DEPT"),
        plain(detail, "CUSTOMER_NAME"),
        plain(detail, "BUSINESS_NAME"),
        plain(detail, "SJ_BAOLIAO_INFO"),
        plain(detail, "VIP_CODE"),
        plain(detail, "EXPECT_CONTRACT_VAL"),
        plain(detail, "CUSTOMER_ADDRESS"),
        plain(detail, "CUSTOMER_CONTACT"),
        plain(detail, "CUSTOMER_PHONE"),
        plain(detail, "SHEET_DATE2"),
        plain(detail, "SJ_INFO_PERSON"),
        plain(detail, "SJ_INFO_TIME2"),
        plain(detail, "SJ_INFO_PHONE"),
        "",  // the operating unit comes by its own query
        choiceText(tables.getNPItemModelStyle(), text(detail, "YS_TYPE")),
        choiceText(tables.getNPItemStye(), text(detail, "YS_TYPE3")),
        choiceText(tables.getNPItemNature(), text(detail, "YS_TYPE2")),
        plain(detail, "SJ_EXPECT_PRICE"),
        yesNoOrNo(text(detail, "SJ_ISPANHUO")),
        plain(detail, "SJ_BEIZHU"),
        choiceText(tables.getNPBusinessStatus(), text(detail, "SJ_STATE")),
        yesNoOrNo(text(detail, "SJ_ISSTAFF")),
        yesNoOrNo(text(detail, "SJ_ISREAL")),
    };
    // Stops at the shorter of the two lists, so with a ten-row table the values from index 10 on
    // are dropped.
    for (std::size_t i = 0; i < rows.size() && i < values.size(); ++i)
        rows[i].infoContent = values[i];
    return rows;
}

// The separator is present in every result, so a reader can split on it even when names are
// missing: a reply with just the parent "A" gives "A-=-", and one without the expected objects
// gives "-=-".
std::string operatingUnit(const Json& reply) {
    const Json& units = foundation::jsonMember(reply, "STAFFMANAGES");
    const Json& names = foundation::jsonMember(units, "RETURNVALUE");
    if (!units.is_object() || !names.is_object())
        return std::string(kUnitSeparator);
    return text(names, "PARENTDEPMENTNAME") + kUnitSeparator + text(names, "DEPMENTNAME");
}

TDNPBusinessViewController::TDNPBusinessViewController(BusinessFormContext context, int businesType)
    : BusinessFormScreen(std::move(context)), businesType_(businesType) {
    // Any type other than kSecondServiceShow opens the new form. addBusAry_ is filled in that mode
    // alone, so in show mode it stays empty and setRowText has no row to change.
    showMode_ = businesType_ == kSecondServiceShow;
    if (!showMode_) {
        setHidesBottomBarWhenPushed(false);
        addBusAry_ = TDBusiness::instance().getAddNPBusiness();
    }
}

void TDNPBusinessViewController::loadView() {
    auto root = makeRootView();
    setView(root);
    buildShowScreen(root);
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // Show mode ends here: the picker and its backdrop are not created, and dateView_ and
    // backDateView_ stay null. The code that moves them belongs to the new form.
    if (showMode_) {
        getBusinessDetail();
        return;
    }
    setTitle(localizedString("提商机"));
    const double H = root->bounds().height();
    // Starts with its top at the view's height, just below the visible area; showDatePicker slides
    // it up and hideDatePicker returns it to this same place.
    backDateView_ = std::make_shared<ui::View>(ui::Rect{0, H, root->bounds().width(), H});
    backDateView_->setBackgroundColor(ui::Color::black().withAlpha(0.4));
    // The callbacks are kept by views that may outlive this controller, so they hold a weak handle
    // and do nothing once it is gone.
    auto weak = ui::alive(this);
    auto self = [weak] { return weak.lock(); };
    backDateView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [self](ui::GestureRecognizer&) {
            if (auto s = self())
                s->hideDatePicker();
        }));
    root->addSubview(backDateView_);
    dateView_ = std::make_shared<TDDateView>();
    dateView_->setFrame({10, H, root->bounds().width() - 20, 260});
    dateView_->cancelChoose = [self] {
        if (auto s = self())
            s->hideDatePicker();
    };
    dateView_->successShoose = [self](foundation::Date date) {
        if (auto s = self())
            s->chooseDate(date);
    };
    // Added after the backdrop so that it lies above it: a tap on the dimmed area closes the
    // picker, while the panel keeps its own touches.
    root->addSubview(dateView_);
}

void TDNPBusinessViewController::viewWillAppear(bool animated) {
    if (showMode_) {
        BusinessFormScreen::viewWillAppear(animated);
        return;
    }
    // The new form passes over BusinessFormScreen's version and calls the base controller
    // directly, then sets its own bar buttons. Its back button goes through popNewForm, which asks
    // before typed text is lost.
    ui::ViewController::viewWillAppear(animated);
    setUpBackButton(*this, [this] { popNewForm(); });
    auto weak = ui::alive(this);
    auto self = [weak] { return weak.lock(); };
    auto submit = std::make_shared<ui::BarButtonItem>(localizedString("提交"), ui::BarButtonItem::Style::Done,
                                                      [self](ui::BarButtonItem&) {
                                                          if (auto s = self())
                                                              s->submit();
                                                      });
    submit->setTintColor(ui::Color::rgb255(52, 200, 148));
    navigationItem().setRightBarButtonItem(submit);
    // The keyboard posts on the default centre.
    auto& keyboard = foundation::NotificationCenter::defaultCenter();
    // Removing first keeps a single registration per notification however often the view appears;
    // otherwise the table would be handled once for each registration.
    keyboard.removeObserver(this, ui::kKeyboardWillShowNotification);
    keyboard.removeObserver(this, ui::kKeyboardWillHideNotification);
    keyboard.addObserver(this, ui::kKeyboardWillShowNotification,
                         [self](const foundation::Notification& n) {
                             if (auto s = self())
                                 s->keyboardWillShow(ui::Keyboard::frameEnd(n).origin.y);
                         });
    keyboard.addObserver(this, ui::kKeyboardWillHideNotification,
                         [self](const foundation::Notification&) {
                             if (auto s = self())
                                 s->keyboardWillHide();
                         });
}

void TDNPBusinessViewController::viewWillDisappear(bool animated) {
    auto& keyboard = foundation::NotificationCenter::defaultCenter();
    keyboard.removeObserver(this, ui::kKeyboardWillShowNotification);
    keyboard.removeObserver(this, ui::kKeyboardWillHideNotification);
    BusinessFormScreen::viewWillDisappear(animated);
}

// Moves the whole table up just enough to show the edited row. The row comes from the last tag
// noted by didBeginEditing; with nothing edited yet, or with the view outside a window, the
// keyboard's position cannot be used and nothing moves.
void TDNPBusinessViewController::keyboardWillShow(double keyboardTop) {
    const int row = selectTextNum_ - kFieldTag;
    if (showMode_ || row < 0 || row >= static_cast<int>(addBusAry_.size()) || !view()->window())
        return;
    const ui::Rect rowRect = table_->rectForRow({0, row});
    // The row's top in the view's coordinates: its place in the table's content, less what is
    // scrolled away, plus the table's own offset. As that offset is included, a second
    // notification does not shift a table that is already high enough.
    const double rowTop = table_->frame().origin.y + rowRect.origin.y - table_->contentOffset().y;
    // The keyboard's top is converted from window coordinates, and 60 is the height of an ordinary
    // row. With a keyboard top of 400 the line is 340, so a row whose top is at 420 moves the
    // table up by 80.
    const double line = view()->convertPointFrom({0, keyboardTop}, nullptr).y - 60;
    if (rowTop > line) {
        ui::Rect frame = table_->frame();
        frame.origin.y -= rowTop - line;
        table_->setFrame(frame);
    }
}

void TDNPBusinessViewController::keyboardWillHide() {
    if (showMode_)
        return;
    // Sets the origin outright instead of undoing the last shift, so it is right after several
    // shifts or none.
    ui::Rect frame = table_->frame();
    frame.origin.y = 0;
    table_->setFrame(frame);
}

// ----- New mode -----

void TDNPBusinessViewController::setRowText(int row, const std::string& value) {
    if (row < 0 || row >= static_cast<int>(addBusAry_.size()))
        return;
    addBusAry_[static_cast<std::size_t>(row)].infoContent = value;
}

void TDNPBusinessViewController::didBeginEditing(ui::TextField& field) { selectTextNum_ = field.tag(); }

bool TDNPBusinessViewController::shouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return false;
}

// The description view is given no tag, unlike the text fields, so its row is named here for
// keyboardWillShow.
void TDNPBusinessViewController::didBeginEditing(ui::TextView&) {
    selectTextNum_ = kFieldTag + kDescriptionRow;
}

void TDNPBusinessViewController::didChange(ui::TextView& view) {
    // The row is updated on each change, which keeps the text when the cell is scrolled away and
    // reused. The cell lookup below may find none, and then just the placeholder update is
    // skipped.
    setRowText(kDescriptionRow, view.text());
    // The placeholder stands while the description is empty.
    if (auto* cell = dynamic_cast<TDBaseInfoCell*>(table_->cellForRow(ui::IndexPath{0, kDescriptionRow})))
        cell->backLabel()->setHidden(!view.text().empty());
}

bool TDNPBusinessViewController::shouldChangeText(ui::TextView& view, foundation::Range,
                                                  std::string_view replacement) {
    // The return key closes the keyboard instead of adding a line. The test is for a lone newline,
    // so pasted text that contains line breaks among other characters is accepted.
    if (replacement == "\n") {
        view.resignFirstResponder();
        return false;
    }
    return true;
}

void TDNPBusinessViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    view()->endEditing(true);
}

void TDNPBusinessViewController::showDatePicker() {
    // Closes the keyboard first, so that it does not cover the panel sliding in.
    view()->endEditing(true);
    const ui::Rect table = table_->frame();
    ui::Animator::animate(0.5, [this, table] {
        dateView_->setFrame({10, 100, table.width() - 20, 260});
        backDateView_->setFrame({0, 0, table.width(), table.height()});
    });
}

void TDNPBusinessViewController::hideDatePicker() {
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    ui::Animator::animate(0.5, [this, W, H] {
        dateView_->setFrame({10, H, W - 20, 260});
        backDateView_->setFrame({0, H, W, H});
    });
}

// The date passes through the row like typed text: it is stored as year-month-day, and the reload
// makes the cell show it. This stored text is also what is sent.
void TDNPBusinessViewController::chooseDate(foundation::Date date) {
    setRowText(kDateRow, foundation::DateFormatter("yyyy-MM-dd").format(date));
    table_->reloadRows({ui::IndexPath{0, kDateRow}}, ui::RowAnimation::None);
    hideDatePicker();
}

// Checks run on the rows as they are now, even when a retry then sends the earlier snapshot. The
// first failing check shows its message and ends the attempt before any request id is made.
void TDNPBusinessViewController::submit() {
    view()->endEditing(true);
    const char* required[] = {"客户名称%@", "商机名称%@", "商机描述%@"};
    // The first three rows are the required ones and match the order of the messages, so the
    // form's table must have at least three rows.
    for (int row = 0; row < 3; ++row) {
        if (addBusAry_[static_cast<std::size_t>(row)].infoContent.empty()) {
            // The mark is replaced after translation, so a translation may put it anywhere;
            // untranslated, the first message becomes "客户名称不能为空". A text without the mark is shown
            // unchanged.
            std::string message = localizedString(required[row]);
            if (const auto mark = message.find("%@"); mark != std::string::npos)
                message.replace(mark, 2, localizedString("不能为空"));
            alert(message);
            return;
        }
    }
    // The form promises 1000 characters: a longer description is not sent.
    if (characterCount(addBusAry_[kDescriptionRow].infoContent) > kMaxDescriptionChars) {
        alert(localizedString("商机描述不能超过1000字"));
        return;
    }
    // A submission whose answer never came goes again as it was sent, with
    // its id: the server may hold it already, and an opportunity it made
    // cannot take the changes made since. The user is told when it answers.
    if (requestId_.empty()) {
        // The id and the snapshot are set together here and cleared together when an answer
        // arrives, so a non-empty id means that sentFields_ holds a submission with an unknown
        // result.
        requestId_ = foundation::newUuidString();
        sentFields_ = formFields();
        sentFields_["request_id"] = requestId_;
    }
    // Passed by value: send moves its own copy into the call, and sentFields_ stays for a retry
    // and for the comparison after the answer.
    send(sentFields_);
}

// Pairs rows with kFieldNames by index. The form's table must keep that order and have no more
// rows than there are names, or the array is read past its end.
Json TDNPBusinessViewController::formFields() const {
    Json fields = Json::object();
    for (std::size_t i = 0; i < addBusAry_.size(); ++i)
        fields[kFieldNames[i]] = addBusAry_[i].infoContent;
    return fields;
}

void TDNPBusinessViewController::send(Json fields) {
    waiting("加载中");
    auto weak = ui::alive(this);
    // Held apart from the weak handle so that the waiting display is ended even when the form was
    // closed before the answer came.
    MySingleton* app = context_.app;
    context_.server->call(BusinessServer::Call::kNewNbBusiness, std::move(fields),
                          [weak, app](const Json& reply, const foundation::Status& error) {
                              if (auto prompts = app->userPrompts())
                                  prompts->appWaitingEnd();
                              auto self = weak.lock();
                              if (!self)
                                  return;
                              // No answer: the opportunity may stand on the
                              // server, and a retry keeps the request id.
                              if (!error.isOk()) {
                                  // Returns with requestId_ and sentFields_ untouched, which is
                                  // what makes the next submit a retry of the same request.
                                  self->alert(localizedString(kUnansweredSubmit));
                                  return;
                              }
                              // Any answer settles the request, a refusal too. After a refusal the
                              // form stays open, and the next submit takes a new id and the
                              // corrected rows.
                              self->requestId_.clear();
                              Json sent = std::exchange(self->sentFields_, Json());
                              if (auto failure = businessFailure(reply, error)) {
                                  self->alert(*failure);
                                  return;
                              }
                              // formFields has no request_id, so leaving it in would make every
                              // comparison below unequal and show the notice each time.
                              sent.erase("request_id");
                              // True when a row changed after the snapshot was taken: if the
                              // contact was "A" when first sent and is "B" when a retry succeeds,
                              // the server has "A" and the user is told.
                              if (sent != self->formFields())
                                  self->alert(localizedString(kEditsNotSent));
                              self->submitted();
                          });
}

void TDNPBusinessViewController::submitted() {
    MySingleton* app = context_.app;
    if (auto prompts = app->userPrompts())
        prompts->showHint(localizedString("提交成功"));
    app->userDefaults().set(kIsCanPushToBusinessList, std::string("1"));
    // Copied out because the completion runs after the form is dismissed and must not reach back
    // into it. The tab is switched then, and not while the form is still on screen.
    auto found = context_.selectFoundTab;
    dismissViewController(true, [found] {
        if (found)
            found();
    });
}

void TDNPBusinessViewController::popNewForm() {
    view()->endEditing(true);
    bool written = false;
    // Rows holding nothing but blanks do not count as written, so such a form closes without a
    // question.
    for (const auto& row : addBusAry_)
        written = written || !foundation::trimmed(row.infoContent).empty();
    auto prompts = context_.app->userPrompts();
    // Without a prompt service the question cannot be asked, and the form closes at once so the
    // user is not kept in it.
    if (!written || !prompts) {
        dismissViewController(true);
        return;
    }
    // What was typed is lost with the form: the user says so first.
    AlertRequest ask;
    ask.message = localizedString("退出后已填写的内容将不会保存，确定退出吗？");
    ask.cancelButton = localizedString("取消");
    ask.otherButtons = {localizedString("退出")};
    auto weak = ui::alive(this);
    prompts->showAlert(ask, [weak](int index) {
        // Index 1 is the "退出" button that follows cancel; any other answer leaves the form as it
        // is.
        if (auto self = weak.lock(); self && index == 1)
            self->dismissViewController(true);
    });
}

// ----- Show mode -----

std::string TDNPBusinessViewController::stateOfDetail(const Json& detail) const {
    // This state comes from SJ_STATE2, whereas the sheet's status row is looked up from SJ_STATE;
    // the two are separate members of the reply.
    return text(detail, "SJ_STATE2");
}

void TDNPBusinessViewController::getBusinessDetail() {
    request(BusinessServer::Call::kNbBusinessDetail, Json{{"project_no", businessId}}, "加载中",
            [](BusinessFormScreen& screen, const Json& reply) {
                auto& self = static_cast<TDNPBusinessViewController&>(screen);
                self.setInfoDic(reply);
                // The rows must be in place before getManageUnit is called, since its answer is
                // written into one of them.
                self.busDetailAry_ = secondServiceRows(reply);
                self.resetMessBtnAndBottomBtn();
                self.getManageUnit();
                self.table_->reloadData();
            });
}

void TDNPBusinessViewController::getManageUnit() {
    request(BusinessServer::Call::kManageUnit, Json{{"opr_type", "1"}}, nullptr,
            [](BusinessFormScreen& screen, const Json& reply) {
                auto& self = static_cast<TDNPBusinessViewController&>(screen);
                auto& rows = self.busDetailAry_;
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    // Found by label and not by a fixed index, because the sheet has two lengths.
                    // If no row has this label, the answer is dropped.
                    if (rows[i].infoName == "经营单元") {
                        rows[i].infoContent = operatingUnit(reply);
                        self.table_->reloadRows({ui::IndexPath{0, static_cast<int>(i)}},
                                                ui::RowAnimation::None);
                        return;
                    }
                }
            });
}

// ----- The table -----

int TDNPBusinessViewController::numberOfRows(ui::TableView&, int) {
    // The sheet has no rows until its detail reply arrives; the form has its rows from the
    // constructor on.
    return static_cast<int>(showMode_ ? busDetailAry_.size() : addBusAry_.size());
}

double TDNPBusinessViewController::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    // The row with long text is at a different index in each mode: 4 in the sheet and
    // kDescriptionRow in the form.
    const int tall = showMode_ ? 4 : kDescriptionRow;
    return path.row == tall ? 100 : 60;
}

std::shared_ptr<ui::TableViewCell> TDNPBusinessViewController::cellForRow(ui::TableView& table,
                                                                         const ui::IndexPath& path) {
    // A reused cell still carries the state of its former row, so everything that depends on the
    // row is set again below for new and reused cells alike.
    auto cell = std::dynamic_pointer_cast<TDBaseInfoCell>(table.dequeueReusableCell(TDBaseInfoCell::getIdentifier()));
    if (!cell)
        cell = std::make_shared<TDBaseInfoCell>();
    cell->setFrame({0, 0, table.bounds().width(), heightForRow(table, path)});
    cell->busType = showMode_ ? kSecondServiceShow : kSecondServiceNew;
    const LabelRows& rows = showMode_ ? busDetailAry_ : addBusAry_;
    cell->setProjectForCell(rows.at(static_cast<std::size_t>(path.row)), path, false);
    const bool noLine = showMode_ ? (path.row == 4 || path.row == 6 || path.row == 8 || path.row == 14)
                                  : (path.row == kDescriptionRow || path.row == kDateRow);
    cell->lineView()->setHidden(noLine);
    if (!showMode_) {
        cell->contentText()->setTag(kFieldTag + path.row);
        cell->contentText()->setDelegate(this);
        // Without this, a cell reused from row 1 for row 6 would keep its old action, and typing
        // in it would overwrite row 1 as well.
        cell->contentText()->removeActions(ui::ControlEvent::EditingChanged);
        auto weak = ui::alive(this);
        // The row number is copied because the action runs long after the path reference has
        // ended.
        const int row = path.row;
        cell->contentText()->addAction(ui::ControlEvent::EditingChanged, [weak, row](ui::Control& control) {
            auto self = weak.lock();
            if (auto* field = dynamic_cast<ui::TextField*>(&control); self && field)
                self->setRowText(row, field->text());
        });
        cell->detailTextV()->setDelegate(this);
    }
    return cell;
}

void TDNPBusinessViewController::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    // The contract date is chosen in the picker, so selecting its row opens the panel; selecting
    // other rows, or any row of the sheet, does nothing here.
    if (!showMode_ && path.row == kDateRow)
        showDatePicker();
}

}  // namespace business
