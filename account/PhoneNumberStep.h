#pragma once
// What the registration and forgotten-password screens share: the number
// field's 20-character limit, the dialling-code rules of a number, the
// confirmation text, and the answers to the send-code request that both
// screens give alike.

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class AlertViewDelegate;
class ImageView;
class NavigationItem;
class Label;
class TextField;
class View;
}  // namespace ui

namespace account {

// The views of the number form: hint, country row (name, code; the whole
// row is the picker's tap target), hint, number field.
struct PhoneNumberForm {
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::Label> hint1;
    std::shared_ptr<ui::Label> countryName;
    std::shared_ptr<ui::Label> countryCode;
    std::shared_ptr<ui::ImageView> countryTapTarget;
    std::shared_ptr<ui::Label> hint2;
    std::shared_ptr<ui::TextField> number;
};
PhoneNumberForm makePhoneNumberForm();

// After an edit of the number field: keeps at most 20 characters (else the
// last accepted text) and enables the right bar button exactly when the
// field is not empty.
void numberFieldEdited(ui::TextField& field, std::string& lastAccepted, ui::NavigationItem& item);

// Checks the number under the dialling code: a refusal alert and nothing,
// or the number as it will be sent, with its confirmation alert (tagged
// `confirmTag`, buttons "No" and "OK") shown to `delegate`.
std::optional<std::string> confirmPhoneNumber(const std::string& displayCode,
                                              const std::string& number,
                                              std::weak_ptr<ui::AlertViewDelegate> delegate,
                                              int confirmTag);

inline constexpr std::size_t kMaxPhoneNumberLength = 20;

// The text the number field keeps after an edit: `typed` when it has at
// most 20 characters, else the last accepted text.
std::string limitPhoneNumberText(const std::string& typed, const std::string& lastAccepted);

// The refusal for a number under a dialling code ("+86" needs exactly 11
// characters), or nothing when it may be sent.
std::optional<std::string> phoneNumberRefusal(std::string_view displayCode, std::string_view number);

// The number as sent: with "+254" a leading "0" is dropped.
std::string checkedPhoneNumber(std::string_view displayCode, std::string_view number);

// Fills each "%@" of `format` with the next of `values`, in order.
std::string fillFormat(std::string_view format, std::initializer_list<std::string_view> values);

// "我们将发送验证码短信到这个号码:\n+86 139..."
std::string confirmationMessage(std::string_view displayCode, std::string_view checkedNumber);

// The text of a send-code failure both screens show alike, or nothing for
// "0", "3" and the statuses a screen handles itself.
std::optional<std::string> sendCodeFailureText(std::string_view status);

}  // namespace account
