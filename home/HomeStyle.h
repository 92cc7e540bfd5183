#pragma once
// The looks the statistics screens share: the green of a chosen period or
// kind, the grey of the others, and their plain labels.

#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Label.h"

namespace home {

inline constexpr ui::Color kChosenGreen = ui::Color::rgb255(52, 200, 105);
inline constexpr ui::Color kUnchosenGrey = ui::Color::white(0.667);

inline std::shared_ptr<ui::Label> plainLabel(const std::string& text, double size = 14,
                                             ui::Color color = ui::Color::black()) {
    auto l = std::make_shared<ui::Label>();
    l->setFont(ui::Font::system(size));
    l->setTextColor(color);
    l->setText(text);
    return l;
}

}  // namespace home
