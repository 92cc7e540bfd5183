#include "account/SignInNumberField.h"

#include <algorithm>

#include "account/PhoneNumberStep.h"
#include "platform/foundation/Text.h"

namespace account {

std::size_t SignInNumberField::maxLength(std::string_view countryCode) {
    return countryCode == "+86" ? 11 : kMaxPhoneNumberLength;
}

bool SignInNumberField::shouldChangeCharacters(ui::TextField& field, ui::Range range,
                                               std::string_view replacement) {
    const std::size_t length = foundation::utf16Length(field.text());
    const std::size_t after =
        length - std::min(range.length, length) + foundation::utf16Length(replacement);
    // Deleting is always allowed, even from a number set longer than the bound.
    return after <= maxLength() || after <= length;
}

void SignInNumberField::didBeginEditing(ui::TextField& field) {
    const std::size_t length = foundation::utf16Length(field.text());
    if (length >= maxLength())
        field.setSelectedRange({0, length});
}

}  // namespace account
