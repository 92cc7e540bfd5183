#pragma once
// The fixed tables of the business-opportunity forms: the label rows of
// each form section, the choice lists behind the coded fields, and the
// rating list shown when an opportunity or its item is ended. Texts only;
// every getter hands out its own copy, so a form that edits a row never
// changes what the next form is given.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace business {

// One row of a form: its label and the value shown.
struct LabelRow {
    std::string infoName;
    std::string infoContent;
    bool operator==(const LabelRow&) const = default;
};
using LabelRows = std::vector<LabelRow>;
using ChoiceList = std::vector<std::string>;

class TDBusiness {
  public:
    static const TDBusiness& instance();

    // Label rows, every value empty.
    LabelRows getInfoAry() const;                    // the first service's section 0 (9 rows)
    LabelRows getMoreInfoAry(LabelRows rows) const;  // `rows` with the 14 further rows appended
    LabelRows getBusItemType() const;                // "项目业务类型", "重要程度"
    LabelRows getNeedAry() const;                    // the support needs (5 rows)
    LabelRows getAddNPBusiness() const;              // the second service's new form (8 rows)
    LabelRows getTopAry() const;                     // number, place, then the 8 rows
    LabelRows getNPBusinessDetail() const;           // the second service's full sheet (24 rows)

    // Choice lists; a stored choice is its 1-based position.
    ChoiceList getItemType() const;
    ChoiceList getIsimportance() const;
    ChoiceList getBusType() const;
    ChoiceList getServerType() const;
    ChoiceList getBusRanage() const;
    ChoiceList getPersonType() const;
    ChoiceList getStatusAry() const;  // the rating sheet, "取消" last
    ChoiceList getNPItemStye() const;
    ChoiceList getNPItemNature() const;
    ChoiceList getNPItemModelStyle() const;
    ChoiceList getNPBusinessStatus() const;

  private:
    TDBusiness() = default;
};

// Text n of `list` for the code "n" (1-based); empty for a missing code,
// one that is no decimal number, below 1 or past the end.
std::string choiceText(const ChoiceList& list, std::string_view code);
// "1" is "是", anything else "否" (the second service's yes-no rows).
std::string yesNoOrNo(std::string_view flag);
// "1" is `yes`, "0" is `no`, anything else empty (the first service's flags).
std::string flagText(std::string_view flag, std::string_view yes, std::string_view no);

// The rating sheet's button `index` as the level sent ("5" for the first,
// "非常满意", down to "1"); nothing for the cancel button or beyond.
std::optional<std::string> ratingLevelOfButton(int index);

}  // namespace business
