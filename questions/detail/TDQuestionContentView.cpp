#include "questions/detail/TDQuestionContentView.h"

#include <algorithm>

#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextMeasurer.h"

namespace questions {

namespace {

const ui::Color kGreenTitle = ui::Color::rgb255(0, 211, 137);

std::shared_ptr<ui::Label> makeLabel(ui::Color colour) {
    auto label = std::make_shared<ui::Label>(ui::Rect{});
    label->setFont(ui::Font::system(15));
    label->setTextColor(colour);
    return label;
}

}  // namespace

TDQuestionContentView::TDQuestionContentView(double width, double margins)
    : ui::View(ui::Rect{0, 0, width, 60}), margins_(margins) {
    typeLabel_ = makeLabel(kGreenTitle);
    typeLabel_->setFrame({15, 15, width - 30, 20});
    contentLabel_ = makeLabel(ui::Color::rgb255(51, 51, 51));
    contentLabel_->setNumberOfLines(0);
    addSubview(typeLabel_);
    addSubview(contentLabel_);
}

const char* TDQuestionContentView::titleOf(const std::string& type, bool& red) const {
    red = type == "1";
    if (type == "1")
        return "处理意见";
    if (type == "2")
        return "撤单原因";
    if (type == "3")
        return "需求内容";
    if (type == "4")
        return "问题内容";
    return nullptr;
}

void TDQuestionContentView::initWithType(const std::string& type, const std::string& content,
                                         ui::Size viewSize) {
    if (type.empty())
        return;
    bool red = false;
    if (const char* title = titleOf(type, red)) {
        typeLabel_->setText(foundation::localizedString(title));
        typeLabel_->setTextColor(red ? ui::Color::red() : kGreenTitle);
    }
    const ui::Rect title = typeLabel_->frame();
    typeLabel_->setFrame({15, 15, title.width(), title.height()});
    contentLabel_->setText(content);
    contentLabel_->setFrame(
        {15, typeLabel_->frame().maxY() + 10, viewSize.width - 30, viewSize.height});
}

void TDQuestionContentView::initWithType(const std::string& type, const std::string& content) {
    initWithType(type, content, {frame().width(), textHeight(content)});
}

double TDQuestionContentView::textHeight(const std::string& content) const {
    const double h = ui::TextMeasurer::current()
                         .size(content, contentLabel_->font(), frame().width() - 30)
                         .height;
    return std::min(h, kMaxTextHeight);
}

double TDQuestionContentView::getHeightByContent(const std::string& content) const {
    return textHeight(content) + typeLabel_->frame().height() + margins_;
}

}  // namespace questions
