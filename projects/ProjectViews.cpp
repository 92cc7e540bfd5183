/*
 * Builds preconfigured labels and buttons and lays out a horizontal row of person items inside a
 * scroll view the caller owns. Filling the row first clears it, then creates, loads and places the
 * items from left to right. The returned pointers refer to the same items the strip now shows, so
 * the caller can go on to wire them.
 */
#include "projects/ProjectViews.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "app/avatar/AvatarLoader.h"
#include "platform/foundation/JsonText.h"
#include "projects/ProjectTexts.h"

namespace projects {

std::shared_ptr<ui::Label> makeLabel(double size, const ui::Color& colour, const ui::Rect& frame,
                                     const std::string& text) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(ui::Font::system(size));
    l->setTextColor(colour);
    l->setText(text);
    return l;
}

std::shared_ptr<ui::Button> makeButton(const std::string& title, const ui::Color& fill, double cornerRadius) {
    auto b = std::make_shared<ui::Button>();
    b->setTitle(title);
    b->setTitleColor(ui::Color::white());
    b->setBackgroundColor(fill);
    b->setCornerRadius(cornerRadius);
    return b;
}

std::vector<std::shared_ptr<processes::TDItemListView>> fillPersonStrip(
    ui::ScrollView& strip, const foundation::Json& records, const char* nameKey, MySingleton& app,
    double screenWidth) {
    // Walks a copy of the child list, because removing a view changes the strip's own list during
    // the loop.
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>(strip.subviews()))
        view->removeFromSuperview();
    std::vector<std::shared_ptr<processes::TDItemListView>> items;
    if (!records.is_array() || records.empty())
        return items;
    double x = 0;
    for (const auto& record : records) {
        auto item = std::make_shared<processes::TDItemListView>(
            ui::Rect{x, 0, kPersonItemSize, kPersonItemSize});
        item->rightLineView()->setHidden(true);
        item->createrView()->setHidden(true);
        item->nameLabel()->setText(memberWords(record, nameKey));
        auto icon = std::static_pointer_cast<ui::ImageView>(item->iconView()->shared_from_this());
        // memberText, unlike the name's memberWords, also accepts a number that has a text form.
        app.avatarLoader().setImageWithID(icon, memberText(record, "PHONE_NO"));
        strip.addSubview(item);
        items.push_back(item);
        x += kPersonItemSize;
    }
    // Three people take 240, so a 320 screen keeps 320; five take 400 and the strip scrolls.
    strip.setContentSize({std::max(screenWidth, x), strip.contentSize().height});
    return items;
}

}  // namespace projects
