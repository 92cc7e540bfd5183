/*
 * Builds the phone-number form and takes a typed number from the field to a confirmation alert.
 * Each edit goes through the length limit, which falls back on text the caller keeps between
 * edits. A submitted number is first tested for refusal and then normalised, and that one
 * normalised text is both shown in the alert and handed back. The string helpers work without any
 * view, so they can be exercised on their own.
 */
#include "account/PhoneNumberStep.h"

#include "net/JsonRpcMethods.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Text.h"
#include "account/V334RegisterViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"

namespace account {

using foundation::localizedString;

namespace {

constexpr ui::Color kTextGrey = ui::Color::rgb255(153, 153, 153);
constexpr ui::Color kTextDark = ui::Color::rgb255(51, 51, 51);

std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, double size, ui::Color color) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::system(size));
    label->setTextColor(color);
    return label;
}

}  // namespace

// Leaves the hints and the country labels without text; filling them is up to the caller. Children
// of a row are placed in the row's own coordinates, so moving a row moves its contents too.
PhoneNumberForm makePhoneNumberForm() {
    PhoneNumberForm form;
    form.root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    form.root->setBackgroundColor(ui::Color::rgb255(244, 244, 244));
    form.root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleHeight);
    form.hint1 = makeLabel({20, 16, 280, 20}, 13, kTextGrey);
    auto codeRow = std::make_shared<ui::View>(ui::Rect{0, 40, 320, 44});
    codeRow->setBackgroundColor(ui::Color::white());
    form.countryName = makeLabel({20, 0, 180, 44}, 16, kTextDark);
    form.countryCode = makeLabel({200, 0, 100, 44}, 16, kTextDark);
    form.countryCode->setTextAlignment(ui::TextAlignment::Right);
    form.countryTapTarget = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 320, 44});
    form.countryTapTarget->setUserInteractionEnabled(true);
    codeRow->addSubview(form.countryName);
    codeRow->addSubview(form.countryCode);
    // Added last so that it lies over both labels and a tap on either text lands on it.
    codeRow->addSubview(form.countryTapTarget);
    form.hint2 = makeLabel({20, 100, 280, 20}, 13, kTextGrey);
    auto numberRow = std::make_shared<ui::View>(ui::Rect{0, 124, 320, 44});
    numberRow->setBackgroundColor(ui::Color::white());
    form.number = std::make_shared<ui::TextField>(ui::Rect{20, 0, 280, 44});
    form.number->setFont(ui::Font::system(16));
    form.number->setKeyboardType(ui::KeyboardType::NumberPad);
    form.number->setClearButtonMode(ui::TextField::ViewMode::WhileEditing);
    numberRow->addSubview(form.number);
    form.root->addSubview(form.hint1);
    form.root->addSubview(codeRow);
    form.root->addSubview(form.hint2);
    form.root->addSubview(numberRow);
    return form;
}

// Typing a 21st character puts the previous 20 back, and pasting 25 over "123" brings back "123",
// not the first 20 of the paste.
void numberFieldEdited(ui::TextField& field, std::string& lastAccepted, ui::NavigationItem& item) {
    const std::string text = limitPhoneNumberText(field.text(), lastAccepted);
    if (text != field.text())
        field.setText(text);
    // Must follow the limit check, since this value is the fallback for the next edit.
    lastAccepted = text;
    if (auto next = item.rightBarButtonItem())
        next->setEnabled(!text.empty());
}

std::optional<std::string> confirmPhoneNumber(const std::string& displayCode,
                                              const std::string& number,
                                              std::weak_ptr<ui::AlertViewDelegate> delegate,
                                              int confirmTag) {
    // Without a value no confirmation is shown, and the delegate is never handed to an alert.
    if (auto refusal = phoneNumberRefusal(displayCode, number)) {
        showPlainAccountAlert(*refusal, localizedString("Yes"));
        return std::nullopt;
    }
    std::string checked = checkedPhoneNumber(displayCode, number);
    auto alert = std::make_shared<ui::AlertView>(
        localizedString("确认手机号码"), confirmationMessage(displayCode, checked),
        std::move(delegate), localizedString("No"),
        std::vector<std::string>{localizedString("OK")});
    alert->setTag(confirmTag);
    alert->show();
    // A returned number means the question was asked, not that the user agreed; the choice reaches
    // the delegate.
    return checked;
}

std::string limitPhoneNumberText(const std::string& typed, const std::string& lastAccepted) {
    // Counts UTF-16 units rather than bytes, so a Chinese character counts as one and most emoji
    // as two.
    return foundation::utf16Length(typed) <= kMaxPhoneNumberLength ? typed : lastAccepted;
}

std::optional<std::string> phoneNumberRefusal(std::string_view displayCode,
                                              std::string_view number) {
    if (displayCode == "+86" && foundation::utf16Length(number) != 11)
        return localizedString("请填写正确的手机号码!");
    return std::nullopt;
}

std::string checkedPhoneNumber(std::string_view displayCode, std::string_view number) {
    // Drops one zero only: "0712345678" becomes "712345678", and "00712" becomes "0712". Only the
    // local view shrinks; the caller's text stays as it was.
    if (displayCode == "+254" && number.starts_with('0'))
        number.remove_prefix(1);
    return std::string(number);
}

// Goes through the format once and never rescans inserted text, so a "%@" inside a value stays
// literal. Marks without a value are left in place, and surplus values are ignored.
std::string fillFormat(std::string_view format, std::initializer_list<std::string_view> values) {
    std::string out;
    auto next = values.begin();
    std::size_t at = 0;
    while (true) {
        const std::size_t mark = format.find("%@", at);
        if (mark == std::string_view::npos || next == values.end()) {
            // After a mark at the very end, `at` equals the length, for which substr gives an
            // empty tail instead of throwing.
            out.append(format.substr(at));
            return out;
        }
        out.append(format.substr(at, mark - at));
        out.append(*next++);
        at = mark + 2;
    }
}

std::string confirmationMessage(std::string_view displayCode, std::string_view checkedNumber) {
    // Values are matched by position, so a translation has to keep the dialling code before the
    // number.
    return fillFormat(localizedString("我们将发送验证码短信到这个号码:\n%@ %@"),
                      {displayCode, checkedNumber});
}

// An empty result is not a success signal: "9" yields nothing here just as "0" does, so the caller
// still has to look at the status.
std::optional<std::string> sendCodeFailureText(std::string_view status) {
    if (status == kJsonRequestError)
        return localizedString("连接失败，请检查你的网络设置。");
    if (status == "1" || status == kJsonReplyError)
        return localizedString("当前服务器繁忙或网络异常,请稍后再试!");
    if (status == "2")
        return localizedString("非法的手机号码!");
    return std::nullopt;
}

}  // namespace account
