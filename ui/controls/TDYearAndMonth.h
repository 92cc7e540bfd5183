#pragma once
// A year-and-month picker panel over a dimmed screen, with cancel and
// confirm buttons; the choice goes back through blocks. The year wheel
// holds the years 1 to 9999; the month wheel repeats the twelve months 200
// times so that it turns like an endless wheel, row r standing for month
// (r mod 12) + 1. A tap on the dimmed area cancels; one on the panel does
// not.
//
// The view is what its layout resource makes (loadFromLayout): the
// screen's size, dimmed, with a 280 x 260 white panel in the middle holding
// the wheels and, under them, the two buttons.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/View.h"

class TDYearAndMonth : public ui::View,
                       public ui::PickerViewDataSource,
                       public ui::PickerViewDelegate {
  public:
    static constexpr int kYears = 9999;
    static constexpr int kMonthRepeats = 200;
    static constexpr double kRowHeight = 40;

    static std::shared_ptr<TDYearAndMonth> loadFromLayout();

    // Null once removed from the view.
    std::shared_ptr<ui::View> backView() const { return backView_.lock(); }
    std::shared_ptr<ui::PickerView> pickView() const { return pickView_.lock(); }
    std::shared_ptr<ui::Button> cancelBtn() const { return cancelBtn_.lock(); }
    std::shared_ptr<ui::Button> sureBtn() const { return sureBtn_.lock(); }

    // "1" to "9999" and "1" to "12", made on first use.
    const std::vector<std::string>& yearAry();
    const std::vector<std::string>& monthAry();
    // Empty until chosen.
    const std::string& yearStr() const { return yearStr_; }
    const std::string& monthStr() const { return monthStr_; }

    void setSelectChoose(std::function<void(const std::string& year, const std::string& month)> b) {
        selectChoose_ = std::move(b);
    }
    void setCancelChoose(std::function<void()> block) { cancelChoose_ = std::move(block); }

    // A tap on the panel: swallowed, so that it does not cancel.
    void setNull(ui::GestureRecognizer& recognizer);
    // Cancel.
    void hiddenView();
    // Confirm, with the year and month chosen so far.
    void selectDate();
    // Preselects a value written as the year, a full stop and the month
    // ("2016.3"); parts out of range are stored but move no wheel.
    void chooseDate(const std::string& date);

    // --- The wheels' data source and delegate ---
    int numberOfComponents(ui::PickerView& picker) override;
    int numberOfRows(ui::PickerView& picker, int component) override;
    double widthForComponent(ui::PickerView& picker, int component) override;
    double rowHeightForComponent(ui::PickerView& picker, int component) override;
    std::string titleForRow(ui::PickerView& picker, int row, int component) override;
    void didSelectRow(ui::PickerView& picker, int row, int component) override;

  private:
    TDYearAndMonth() = default;
    void build();
    // What the phone does when the view is first drawn: round the panel
    // and the buttons, connect the wheels and the taps. Done once, here at
    // load, so that the view works before it is drawn and never twice.
    void prepare();
    std::string yearText(int row);
    std::string monthText(int row);

    std::weak_ptr<ui::View> backView_;
    std::weak_ptr<ui::PickerView> pickView_;
    std::weak_ptr<ui::Button> cancelBtn_;
    std::weak_ptr<ui::Button> sureBtn_;
    std::vector<std::string> yearAry_;
    std::vector<std::string> monthAry_;
    std::string yearStr_;
    std::string monthStr_;
    std::function<void(const std::string&, const std::string&)> selectChoose_;
    std::function<void()> cancelChoose_;
};

using TDYearAndMonthPtr = std::shared_ptr<TDYearAndMonth>;
