#pragma once
// What the password form's number field takes. The sign-in screen stays for
// the next sign-in, and its number field keeps the number that signed in
// last. The field holds no more than a number has under the dialling code
// (11 digits under "+86", else as many as registration takes), and a full
// field is selected when editing begins: the next number typed replaces the
// kept one instead of running on from it.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/TextField.h"

namespace account {

class SignInNumberField : public ui::TextFieldDelegate {
  public:
    // `countryCode` answers the dialling code in force ("+86").
    explicit SignInNumberField(std::function<std::string()> countryCode)
        : countryCode_(std::move(countryCode)) {}

    // The most characters a number takes under `countryCode`.
    static std::size_t maxLength(std::string_view countryCode);

    bool shouldChangeCharacters(ui::TextField& field, ui::Range range,
                                std::string_view replacement) override;
    void didBeginEditing(ui::TextField& field) override;

  private:
    std::size_t maxLength() const { return maxLength(countryCode_ ? countryCode_() : "+86"); }

    std::function<std::string()> countryCode_;
};

}  // namespace account
