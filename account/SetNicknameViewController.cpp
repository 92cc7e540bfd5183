/*
 * Checks a nickname, a password and its confirmation and, when they pass, sends two requests one
 * after the other: the nickname, then the password. Replies go through answeredStatus, which ends
 * the wait and turns a failure into an alert before the handlers look at the status.
 * acceptedNickname_ carries the progress from one attempt to the next, so a retry can start at the
 * password. The avatar travels separately, from the sheet through picker_ to upload_, and its
 * answer comes back as a notification instead of a reply callback. Callbacks hold the screen
 * weakly and do nothing once it is gone.
 */
#include "account/SetNicknameViewController.h"

#include "account/AccountKeys.h"
#include "account/DownloadContactsViewController.h"
#include "account/PhoneNumberStep.h"
#include "account/V334RegisterViewController.h"
#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace account {

using foundation::Json;
using foundation::localizedString;

namespace {

constexpr ui::Color kTextGrey = ui::Color::rgb255(153, 153, 153);
// Both limits are inclusive and count UTF-16 units, as onClickRightBar measures the password; its
// refusal text names the same 6 and 20.
constexpr std::size_t kMinPassword = 6;
constexpr std::size_t kMaxPassword = 20;

// A missing member and an empty one both come out as "", which answeredStatus treats as a reply
// without a status.
std::string textMember(const Json& reply, const char* member) {
    return foundation::jsonMemberString(reply, member).value_or("");
}

// Keeps a missing member apart from an empty one, unlike textMember.
std::optional<std::string> optionalMember(const Json& reply, const char* member) {
    return foundation::jsonMemberString(reply, member);
}

// A white row across the screen with the field inside its margins.
std::shared_ptr<ui::TextField> makeField(ui::View& root, double y, const std::string& placeholder,
                                         int tag) {
    // The row is 320 wide and the field spans 20 to 300, which leaves 20 on either side.
    auto row = std::make_shared<ui::View>(ui::Rect{0, y, 320, 44});
    row->setBackgroundColor(ui::Color::white());
    auto field = std::make_shared<ui::TextField>(ui::Rect{20, 0, 280, 44});
    field->setFont(ui::Font::system(16));
    field->setPlaceholder(placeholder);
    field->setTag(tag);
    row->addSubview(field);
    root.addSubview(row);
    return field;
}

void alertOk(const std::string& message) {
    showPlainAccountAlert(message, localizedString("确定"));
}

}  // namespace

SetNicknameViewController::SetNicknameViewController(AccountContext context,
                                                     std::shared_ptr<AvatarPicker> picker)
    : context_(context.resolved()), picker_(std::move(picker)) {
    // Without a picker from the creator, pictures come from the default library folder, so picker_
    // is set from here on.
    if (!picker_)
        picker_ = AvatarPicker::photoLibraryFolder(AvatarPicker::defaultPhotoLibraryFolder());
    // The upload works through this screen as its AvatarUploadHost: it sends pictures and raises
    // or ends the wait by calling the three overrides near the end of the file.
    upload_ = std::make_unique<AvatarUpload>(*context_.app, *this);
    if (context_.makePersonCard) {
        // The mobile number is read when the card is opened, not now, so the card gets the value
        // current at that moment.
        makePersonCard = [maker = context_.makePersonCard, app = context_.app] {
            return maker(app->getUserMobile());
        };
    }
}

SetNicknameViewController::~SetNicknameViewController() {
    // The observer is registered under this raw pointer, so it has to be withdrawn before the
    // object goes away.
    context_.center->removeObserver(this);
}

// Works only while a shared_ptr owns the screen, so it must not be called from the constructor or
// destructor.
std::shared_ptr<SetNicknameViewController> SetNicknameViewController::self() {
    return std::static_pointer_cast<SetNicknameViewController>(shared_from_this());
}

void SetNicknameViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(ui::Color::rgb255(244, 244, 244));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    headerViewLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 12, 280, 20});
    headerViewLabel_->setFont(ui::Font::system(13));
    headerViewLabel_->setTextColor(kTextGrey);
    // Centred on a 320-wide screen: 120 on the left, 80 of button, 120 on the right. The link
    // beside it ends at the same height, 90 + 30 = 40 + 80 = 120.
    headerViewBtn_ = std::make_shared<ui::Button>(ui::Rect{120, 40, 80, 80});
    headerViewBtn_->setBackgroundColor(ui::Color::rgb255(221, 221, 221));
    headerViewBtn_->setCornerRadius(10);
    headerViewBtn_->setClipsToBounds(true);
    headerViewBtnMoreInfo_ = std::make_shared<ui::Button>(ui::Rect{210, 90, 90, 30});
    headerViewBtnMoreInfo_->setTitleColor(ui::Color::rgb255(36, 178, 120));
    headerViewBtnMoreInfo_->titleLabel()->setFont(ui::Font::system(14));
    // Rows are 44 high and start 60 apart, leaving gaps of 16: the first ends at 180 and the
    // second begins at 196. The tags 1000, 2000 and 3000 are what shouldReturn uses to tell the
    // fields apart.
    cellView1TF_ = makeField(*root, 136, localizedString("请设置昵称  例如:Jack"), 1000);
    cellView2TF_ = makeField(*root, 196, localizedString("请设置密码"), 2000);
    cellView3TF_ = makeField(*root, 256, localizedString("请确认密码"), 3000);
    cellView2TF_->setSecureTextEntry(true);
    cellView3TF_->setSecureTextEntry(true);
    root->addSubview(headerViewLabel_);
    root->addSubview(headerViewBtn_);
    root->addSubview(headerViewBtnMoreInfo_);
    setView(root);
}

void SetNicknameViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    setTitle(localizedString("设置信息"));
    headerViewLabel_->setText(localizedString("请设置头像、昵称，方便朋友认出你。"));
    headerViewBtnMoreInfo_->setTitle(localizedString("完善资料"));
    // Decided once, when the view loads: a makePersonCard given later would not bring the button
    // back.
    headerViewBtnMoreInfo_->setHidden(!makePersonCard);
    std::weak_ptr<SetNicknameViewController> weak = self();
    // Turns a method into a button handler. The screen owns the buttons and they own their
    // handlers, so a strong pointer here would form a cycle and keep the screen alive; the lock
    // also holds the screen for the length of the call.
    auto on = [weak](void (SetNicknameViewController::*action)()) {
        return [weak, action](ui::Control&) {
            if (auto screen = weak.lock())
                ((*screen).*action)();
        };
    };
    headerViewBtn_->addAction(ui::ControlEvent::TouchUpInside,
                              on(&SetNicknameViewController::onClickSetAvatar));
    headerViewBtnMoreInfo_->addAction(ui::ControlEvent::TouchUpInside,
                                      on(&SetNicknameViewController::onClickMoreInfo));
    cellView1TF_->setDelegate(this);
    cellView2TF_->setDelegate(this);
    cellView3TF_->setDelegate(this);
    // Heard for the screen's whole life: the picker covers the screen while
    // the user chooses, and an answer that came while it was covered would
    // leave the wait up for good. Answers to no upload of ours are ignored.
    context_.center->addObserver(this, kJsonSetPersonalPictureNotice,
                                 [weak](const foundation::Notification& n) {
                                     if (auto screen = weak.lock())
                                         screen->JsonSetPersonalPictureNotice(n.object);
                                 });
}

void SetNicknameViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    std::weak_ptr<SetNicknameViewController> weak = self();
    // Same weak binding as in viewDidLoad, for bar items. Both items are made anew on each
    // appearance.
    auto bar = [weak](const char* title, void (SetNicknameViewController::*action)()) {
        return std::make_shared<ui::BarButtonItem>(localizedString(title),
                                                   ui::BarButtonItem::Style::Bordered,
                                                   [weak, action](ui::BarButtonItem&) {
                                                       if (auto screen = weak.lock())
                                                           ((*screen).*action)();
                                                   });
    };
    navigationItem().setRightBarButtonItem(bar("注册", &SetNicknameViewController::onClickRightBar));
    navigationItem().setLeftBarButtonItem(bar("No", &SetNicknameViewController::onClickLeftBar));
}

void SetNicknameViewController::resignAllTF() {
    cellView1TF_->resignFirstResponder();
    cellView2TF_->resignFirstResponder();
    cellView3TF_->resignFirstResponder();
}

bool SetNicknameViewController::shouldReturn(ui::TextField& field) {
    // Return moves from the nickname to the password to the confirmation; on the last field it
    // closes the keyboard and submits as the bar button does.
    if (field.tag() == 1000)
        cellView2TF_->becomeFirstResponder();
    else if (field.tag() == 2000)
        cellView3TF_->becomeFirstResponder();
    else {
        resignAllTF();
        onClickRightBar();
    }
    return true;
}

// ===== Submitting =====

void SetNicknameViewController::onClickRightBar() {
    const std::string nickname = cellView1TF_->text();
    const std::string password = cellView2TF_->text();
    const std::string confirmation = cellView3TF_->text();
    // Counted in UTF-16 units, not bytes or visible characters: a character outside the basic
    // plane counts as two, so three of them reach the minimum of six.
    const std::size_t length = foundation::utf16Length(password);
    std::optional<std::string> refusal;
    // The first failing check wins, so one alert appears per attempt. For "12345" confirmed by
    // "99999" the length is reported, not the mismatch.
    if (nickname.empty())
        refusal = "请设置您的昵称!";
    else if (password.empty())
        refusal = "请设置登录密码!";
    else if (confirmation.empty())
        refusal = "请确认登录密码!";
    else if (length < kMinPassword || length > kMaxPassword)
        refusal = "密码长度不对，请重新输入!(6~20位)";
    else if (password != confirmation)
        refusal = "密码不一致,请重新输入.";
    // refusal holds the untranslated key and is localized only here; nothing has been sent or
    // stored at this point.
    if (refusal) {
        std::make_shared<ui::AlertView>("", localizedString(*refusal),
                                        std::weak_ptr<ui::AlertViewDelegate>{}, std::string(),
                                        std::vector<std::string>{localizedString("Yes")})
            ->show();
        return;
    }
    // An empty optional equals no string, so the first attempt goes on to the nickname request.
    // Changing the nickname after it was accepted also sends it again.
    if (acceptedNickname_ == nickname) {
        gotoJsonSetPwd();
        return;
    }
    // An unset country code counts as "0086".
    const std::string countryCode =
        context_.services->countryCode().getUserCountryCode().value_or("0086");
    // The user name carries the dialling code only outside "0086": "0086" with 13912345678 gives
    // "13912345678", while "00852" with 91234567 gives "0085291234567".
    const std::string userName =
        countryCode == "0086" ? snvcPhoneNmuString : countryCode + snvcPhoneNmuString;
    // The host may be gone; then the wait is skipped but the request still goes out.
    if (auto host = context_.lockHost())
        host->appWaitingStart(localizedString("请稍候..."));
    std::weak_ptr<SetNicknameViewController> weak = self();
    // The callback keeps its own copy of the nickname, so what is recorded as accepted is what was
    // sent, even if the field has been edited meanwhile.
    context_.server->JsonSetNickName(
        Json{{"144_username", userName}, {"144_nickname", nickname}},
        [weak, nickname](const Json& reply, const foundation::Status& error) {
            if (auto screen = weak.lock())
                screen->nicknameAnswered(nickname, reply, error);
        });
}

std::string SetNicknameViewController::answeredStatus(const Json& reply,
                                                      const foundation::Status& error) {
    // The wait ends before any alert is raised and whatever the outcome; each request starts a new
    // one, so the password step shows its own.
    if (auto host = context_.lockHost())
        host->appWaitingEnd();
    if (!error.isOk()) {
        alertOk(localizedString("连接失败，请检查你的网络设置。"));
        return {};
    }
    const std::string status = textMember(reply, "status");
    if (status.empty())
        alertOk(localizedString("当前服务器繁忙或网络异常,请稍后再试!"));
    return status;
}

void SetNicknameViewController::nicknameAnswered(const std::string& nickname, const Json& reply,
                                                 const foundation::Status& error) {
    // An empty status means the user has already been told, so returning here avoids a second
    // alert.
    const std::string status = answeredStatus(reply, error);
    if (status.empty())
        return;
    if (status == "0") {
        // Recorded before the password request starts, so that it outlives a failure of that
        // request.
        acceptedNickname_ = nickname;
        context_.app->userDefaults().set(kUserNickNameKey, nickname);
        context_.app->userDefaults().synchronize();
        gotoJsonSetPwd();
        return;
    }
    // Refusals leave acceptedNickname_ as it was, so the next submit of this nickname asks the
    // server again. A status outside 1 to 4 falls through to the general text.
    std::string message;
    if (status == "1")
        message = localizedString("设置昵称失败，请检查您的网络设置");
    else if (status == "2")
        message = localizedString("帐号不存在!");
    else if (status == "3")
        message = localizedString("设置失败，您的昵称过长!");
    else if (status == "4")
        message = localizedString("设置失败，昵称已存在!");
    else
        message = fillFormat(localizedString("%@ErrorCode:100"), {localizedString("操作失败!")});
    alertOk(message);
}

void SetNicknameViewController::gotoJsonSetPwd() {
    if (auto host = context_.lockHost())
        host->appWaitingStart(localizedString("请稍候..."));
    const std::string password = cellView2TF_->text();
    std::weak_ptr<SetNicknameViewController> weak = self();
    // The first element is the password stored so far, the second the new one; with nothing stored
    // an empty string is sent.
    context_.server->JsonUpdateUserPassword(
        {context_.app->getUserPassword().value_or(""), password},
        [weak, password](const Json& reply, const foundation::Status& error) {
            if (auto screen = weak.lock())
                screen->passwordAnswered(password, reply, error);
        });
}

void SetNicknameViewController::passwordAnswered(const std::string& password, const Json& reply,
                                                 const foundation::Status& error) {
    const std::string status = answeredStatus(reply, error);
    if (status.empty())
        return;
    if (status == "0") {
        // The stored password changes only on status "0". After a refusal the old one remains, and
        // the next attempt sends it again as the current password.
        context_.app->setUserPassword(password);
        // The four chat and call credentials come from the same reply; one that is absent is
        // handed on as an empty optional, not as "".
        context_.app->setIMAccount(optionalMember(reply, "im_username"));
        context_.app->setIMPassword(optionalMember(reply, "im_pwd"));
        context_.app->setSipAccount(optionalMember(reply, "sip_username"));
        context_.app->setSipPassword(optionalMember(reply, "sip_pwd"));
        if (auto* nav = navigationController())
            nav->pushViewController(std::make_shared<DownloadContactsViewController>(context_),
                                    true);
        return;
    }
    const auto failed = localizedString("操作失败!");
    // The status becomes part of the text key: "2" looks up "%@ErrorCode:002", whose placeholder
    // is then filled with the failure text.
    if (status == "1" || status == "2" || status == "3")
        alertOk(fillFormat(localizedString("%@ErrorCode:00" + status), {failed}));
    else if (status == "4")
        alertOk(localizedString("新密码不合法."));
    else
        alertOk(fillFormat(localizedString("%@ErrorCode:100"), {failed}));
}

void SetNicknameViewController::onClickLeftBar() {
    auto alert = std::make_shared<ui::AlertView>(
        "", localizedString("完成最后一步就可完成注册，你确定要取消操作么？"),
        std::weak_ptr<ui::AlertViewDelegate>(self()), localizedString("No"),
        std::vector<std::string>{localizedString("Yes")});
    // The tag lets the dismiss handler recognise this alert. The nickname field is also tagged
    // 1000, but fields and alerts are tested in separate methods.
    alert->setTag(kSetNicknameLeaveAlertTag);
    alert->show();
}

void SetNicknameViewController::didDismissWithButtonIndex(ui::AlertView& alert, int index) {
    // Index 1 is "Yes"; "No" leaves the user on the form with the entries as they were.
    if (alert.tag() == kSetNicknameLeaveAlertTag && index == 1) {
        if (auto* nav = navigationController())
            nav->popViewController(true);
    }
}

void SetNicknameViewController::onClickMoreInfo() {
    resignAllTF();
    // Needed besides hiding the button, since the method is public and calling an empty
    // std::function throws. The factory may also return null, in which case nothing is pushed.
    if (!makePersonCard)
        return;
    if (auto card = makePersonCard()) {
        card->setHidesBottomBarWhenPushed(true);
        if (auto* nav = navigationController())
            nav->pushViewController(card, true);
    }
}

// ===== Avatar =====

void SetNicknameViewController::onClickSetAvatar() {
    resignAllTF();
    auto sheet = std::make_shared<ui::ActionSheet>(
        "", std::weak_ptr<ui::ActionSheetDelegate>(self()), localizedString("No"), std::string(),
        std::vector<std::string>{localizedString("拍照"), localizedString("从相册选取")});
    sheet->setAlpha(0.8);
    sheet->showInView(view());
}

void SetNicknameViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, int index) {
    // The choice goes by title, not index, so these texts must match the ones onClickSetAvatar put
    // on the sheet. The cancel button matches neither and leaves source empty.
    const std::string title = sheet.buttonTitleAtIndex(index);
    std::optional<AvatarPicker::Source> source;
    if (title == localizedString("拍照"))
        source = AvatarPicker::Source::Camera;
    else if (title == localizedString("从相册选取"))
        source = AvatarPicker::Source::PhotoLibrary;
    // Without a camera, "拍照" does nothing, as on a phone without one.
    if (!source || !picker_->isSourceAvailable(*source))
        return;
    std::weak_ptr<SetNicknameViewController> weak = self();
    picker_->pick(*source, *this, [weak](std::optional<ui::Image> picture) {
        // An empty picture, or a screen gone by the time the picker answers, starts no upload.
        if (auto screen = weak.lock(); screen && picture)
            screen->didPickAvatar(*picture);
    });
}

void SetNicknameViewController::didPickAvatar(const ui::Image& picture) {
    upload_->didPickAvatar(picture);
}

void SetNicknameViewController::sendPersonalPicture(const Json& input) {
    // No reply callback is passed: the answer arrives as kJsonSetPersonalPictureNotice, which
    // viewDidLoad subscribes to.
    context_.server->JsonSetPersonalPicture(input);
}

void SetNicknameViewController::uploadWaitingStart(const std::string& text) {
    if (auto host = context_.lockHost())
        host->appWaitingStart(text);
}

void SetNicknameViewController::uploadWaitingEnd() {
    if (auto host = context_.lockHost())
        host->appWaitingEnd();
}

void SetNicknameViewController::JsonSetPersonalPictureNotice(const Json& notice) {
    // An empty outcome means there is nothing to show yet, for instance when the answer only lets
    // a waiting second picture go out.
    auto outcome = upload_->JsonSetPersonalPictureNotice(notice);
    if (!outcome)
        return;
    if (outcome->accepted) {
        // The picture and its encoded form change together and only on acceptance; a refusal keeps
        // the previous avatar and shows just the message.
        base64String_ = std::move(outcome->base64);
        headerViewBtn_->setImage(outcome->avatar);
    }
    alertOk(outcome->message);
}

}  // namespace account
