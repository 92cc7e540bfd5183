#include "ui/controls/TDYearAndMonth.h"

#include <cctype>
#include <climits>

#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Screen.h"

namespace {

constexpr ui::Color kAccent = ui::Color::rgb255(48, 196, 144);
constexpr double kPanelWidth = 280;
constexpr double kPanelHeight = 260;
constexpr double kPickerHeight = 200;

// The leading whole number of a text, as the phone reads one: spaces, a
// sign and digits; anything else ends it, and out of range is clamped.
int leadingInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) {
            return negative ? INT_MIN : INT_MAX;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) {
            return parts;
        }
        from = at + 1;
    }
}

std::shared_ptr<ui::Button> makeButton(const char* title, bool filled) {
    auto button = std::make_shared<ui::Button>();
    button->setTitle(foundation::localizedString(title));
    button->titleLabel()->setFont(ui::Font::system(16));
    if (filled) {
        button->setBackgroundColor(kAccent);
        button->setTitleColor(ui::Color::white());
    } else {
        button->setBorderWidth(1);
        button->setBorderColor(kAccent);
        button->setTitleColor(kAccent);
    }
    return button;
}

}  // namespace

std::shared_ptr<TDYearAndMonth> TDYearAndMonth::loadFromLayout() {
    std::shared_ptr<TDYearAndMonth> view(new TDYearAndMonth());
    view->build();
    view->prepare();
    return view;
}

void TDYearAndMonth::build() {
    const ui::Rect screen = ui::Screen::main().bounds();
    setFrame(screen);
    setBackgroundColor(ui::Color::black().withAlpha(0.4));
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);

    auto panel = std::make_shared<ui::View>(ui::Rect{0, 0, kPanelWidth, kPanelHeight});
    panel->setCenter(screen.center());
    panel->setBackgroundColor(ui::Color::white());
    panel->setAutoresizingMask(
        ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
        ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    addSubview(panel);

    auto picker = std::make_shared<ui::PickerView>(ui::Rect{0, 0, kPanelWidth, kPickerHeight});
    panel->addSubview(picker);

    auto cancel = makeButton("取消", false);
    cancel->setFrame({20, 215, 110, 30});
    cancel->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { hiddenView(); });
    panel->addSubview(cancel);
    auto sure = makeButton("确定", true);
    sure->setFrame({150, 215, 110, 30});
    sure->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { selectDate(); });
    panel->addSubview(sure);

    backView_ = panel;
    pickView_ = picker;
    cancelBtn_ = cancel;
    sureBtn_ = sure;
}

void TDYearAndMonth::prepare() {
    for (const auto& button : {cancelBtn(), sureBtn()}) {
        if (button) {
            button->setCornerRadius(15);
        }
    }
    auto panel = backView();
    if (panel) {
        panel->setCornerRadius(5);
    }
    if (auto picker = pickView()) {
        picker->setDataSource(this);
        picker->setDelegate(this);
    }
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { hiddenView(); }));
    if (panel) {
        panel->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
            [this](ui::GestureRecognizer& g) { setNull(g); }));
    }
}

const std::vector<std::string>& TDYearAndMonth::yearAry() {
    if (yearAry_.empty()) {
        yearAry_.reserve(kYears);
        for (int year = 1; year <= kYears; ++year) {
            yearAry_.push_back(std::to_string(year));
        }
    }
    return yearAry_;
}

const std::vector<std::string>& TDYearAndMonth::monthAry() {
    if (monthAry_.empty()) {
        for (int month = 1; month <= 12; ++month) {
            monthAry_.push_back(std::to_string(month));
        }
    }
    return monthAry_;
}

std::string TDYearAndMonth::yearText(int row) {
    const auto& years = yearAry();
    return row >= 0 && row < static_cast<int>(years.size()) ? years[row] : std::string();
}

std::string TDYearAndMonth::monthText(int row) {
    if (row < 0 || row >= 12 * kMonthRepeats) {
        return {};
    }
    return monthAry()[static_cast<std::size_t>(row % 12)];
}

void TDYearAndMonth::setNull(ui::GestureRecognizer& /*recognizer*/) {}

void TDYearAndMonth::hiddenView() {
    if (cancelChoose_) {
        auto block = cancelChoose_;
        block();
    }
}

void TDYearAndMonth::selectDate() {
    if (selectChoose_) {
        auto block = selectChoose_;
        block(yearStr_, monthStr_);
    }
}

void TDYearAndMonth::chooseDate(const std::string& date) {
    const std::vector<std::string> parts = split(date, '.');
    yearStr_ = parts.front();
    const int year = leadingInt(yearStr_);
    int month = 0;
    if (parts.size() >= 2) {
        monthStr_ = parts.back();
        month = leadingInt(monthStr_);
    }
    auto picker = pickView();
    if (!picker) {
        return;
    }
    if (year >= 1 && year <= kYears) {
        picker->selectRow(year - 1, 0, true);
    }
    if (month >= 1 && month <= 12) {
        picker->selectRow(12 * (kMonthRepeats / 2) + month - 1, 2, false);
    }
    picker->reloadAllComponents();
}

int TDYearAndMonth::numberOfComponents(ui::PickerView& /*picker*/) {
    return 3;
}

int TDYearAndMonth::numberOfRows(ui::PickerView& /*picker*/, int component) {
    switch (component) {
        case 0:
            return kYears;
        case 2:
            return 12 * kMonthRepeats;
        default:
            return 0;
    }
}

double TDYearAndMonth::widthForComponent(ui::PickerView& /*picker*/, int component) {
    auto panel = backView();
    const double quarter = (panel ? panel->frame().width() : kPanelWidth) / 4;
    switch (component) {
        case 0:
            return 2 * quarter;
        case 1:
            return quarter / 2;
        default:
            return quarter;
    }
}

double TDYearAndMonth::rowHeightForComponent(ui::PickerView& /*picker*/, int /*component*/) {
    return kRowHeight;
}

std::string TDYearAndMonth::titleForRow(ui::PickerView& /*picker*/, int row, int component) {
    if (component == 0) {
        const std::string year = yearText(row);
        return year.empty() ? year : year + "年";
    }
    if (component == 2) {
        const std::string month = monthText(row);
        return month.empty() ? month : month + "月";
    }
    return {};
}

void TDYearAndMonth::didSelectRow(ui::PickerView& /*picker*/, int row, int component) {
    if (component == 0) {
        const std::string year = yearText(row);
        if (!year.empty()) {
            yearStr_ = year;
        }
    } else if (component == 2) {
        const std::string month = monthText(row);
        if (!month.empty()) {
            monthStr_ = month;
        }
    }
}
