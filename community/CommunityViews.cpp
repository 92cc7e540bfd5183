/*
 * Builds the plain views the community screens share and keeps a row of voice clips filled while
 * downloads finish in whatever order they like. The factories return views without a parent, so
 * the caller adds them to its own tree. VoiceClipSlots::fill() empties the row, puts in a clip
 * view for each recording already cached and a placeholder for the others, and place() swaps a
 * placeholder for its clip once the fetch completes. The counter filling_ ties each completion to
 * the filling that asked for it.
 */
#include "community/CommunityViews.h"

#include <algorithm>

#include "community/CommunityPictures.h"
#include "media/VoiceClipCache.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextMeasurer.h"

namespace community {

std::shared_ptr<ui::View> makeScreenRoot(ui::Color background) {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(background);
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    return root;
}

void keepClearOfTabBar(const ui::ViewController& screen, ui::ScrollView& list) {
    // Stays 0 when there is no bar, the bar is hidden or the list is off the window, so an inset
    // set earlier is taken back.
    double covered = 0;
    ui::TabBarController* tabs = screen.tabBarController();
    ui::View* host = tabs && tabs->isViewLoaded() ? tabs->view() : nullptr;
    if (host && list.superview() && list.window() && list.window() == host->window()) {
        ui::TabBar* bar = tabs->tabBar();
        if (bar && !bar->isHidden() && bar->superview() == host) {
            // The list's frame is in its superview's coordinates, so the conversion to the host
            // starts there. A list ending at 800 under a bar starting at 750 gives 50.
            const ui::Rect shown = list.superview()->convertRect(list.frame(), host);
            if (shown.intersects(bar->frame()))
                covered = std::max(0.0, shown.maxY() - bar->frame().y());
        }
    }
    ui::EdgeInsets inset = list.contentInset();
    // Runs on each layout, so an unchanged depth ends here. The bottom inset belongs to this
    // function: a value set elsewhere is overwritten.
    if (inset.bottom == covered)
        return;
    inset.bottom = covered;
    list.setContentInset(inset);
    ui::EdgeInsets indicator = list.scrollIndicatorInsets();
    indicator.bottom = covered;
    list.setScrollIndicatorInsets(indicator);
}

std::shared_ptr<ui::TableView> makeListTable(const ui::Rect& frame, ui::TableViewDataSource* source,
                                             ui::TableViewDelegate* delegate) {
    auto table = std::make_shared<ui::TableView>(frame, ui::TableView::Style::Plain);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setBackgroundColor(ui::Color::clear());
    table->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table->setDataSource(source);
    table->setDelegate(delegate);
    return table;
}

std::shared_ptr<ui::Label> makeLabel(double size, ui::Color colour) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::system(size));
    label->setTextColor(colour);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

std::shared_ptr<ui::ImageView> makeIcon(const std::string& name) {
    auto icon = std::make_shared<ui::ImageView>();
    icon->setImage(communityPicture(name));
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    return icon;
}

double textHeight(const std::string& text, double size, double width) {
    return text.empty() ? 0 : ui::TextMeasurer::current().size(text, ui::Font::system(size), width).height;
}

// Measured without a width limit so the text does not wrap, then capped: a text 240 wide with a
// `maxWidth` of 200 gives 200.
double textWidth(const std::string& text, double size, double maxWidth) {
    return std::min(ui::TextMeasurer::current().size(text, ui::Font::system(size)).width, maxWidth);
}

VoiceClipSlots::~VoiceClipSlots() {
    // Ended before clear(), so a completion bound to this lifetime cannot enter the object while
    // it is being taken apart.
    lifetime_.end();
    clear();
}

void VoiceClipSlots::clear() {
    // Counted up here and not in fill(), so a bare clear() also makes the fetches still running
    // stale.
    ++filling_;
    for (const auto& clip : clips_) {
        // The optional hook gets the clip while it is still in the row.
        if (views_.remove)
            views_.remove(*clip);
        clip->removeFromSuperview();
    }
    for (const auto& placeholder : placeholders_)
        placeholder->removeFromSuperview();
    clips_.clear();
    placeholders_.clear();
}

void VoiceClipSlots::fill(const std::shared_ptr<ui::View>& row, const foundation::Json& voices, int limit,
                          std::function<ui::Rect(int slot)> frameOf) {
    clear();
    if (!voices.is_array())
        return;
    // Read after clear() has counted up, so the copy the completions carry names this filling.
    const int filling = filling_;
    const auto slots = lifetime_.of(this);
    // A pending download must not keep a discarded row alive.
    std::weak_ptr<ui::View> weakRow = row;
    for (int i = 0; i < limit && i < static_cast<int>(voices.size()); ++i) {
        const std::string address =
            foundation::jsonMemberTextOr(voices[static_cast<std::size_t>(i)], "ATTACHMENT_URL");
        // A skipped entry still uses up its slot: with addresses only in entries 0 and 2, the
        // frames are those of slots 0 and 2, with a gap between.
        if (address.empty())
            continue;
        const ui::Rect frame = frameOf(i);
        if (cache_) {
            if (auto file = cache_->localFile(address)) {
                place(*row, i, file->string(), frame);
                continue;
            }
        }
        auto placeholder = std::make_shared<ui::ImageView>(frame);
        placeholder->setImage(communityPicture("ic_default_picture"));
        placeholder->setContentMode(ui::ContentMode::ScaleAspectFit);
        // Slot 0 gets tag 1, and place() looks for the same `slot + 1`.
        placeholder->setTag(i + 1);
        row->addSubview(placeholder);
        // Recorded before the fetch starts, so place() finds it however soon the completion runs.
        placeholders_.push_back(placeholder);
        if (!cache_)
            continue;
        cache_->fetch(address, slots.bind([weakRow, filling, i, frame](VoiceClipSlots& self,
                                                                       std::optional<std::filesystem::path> file) {
            auto r = weakRow.lock();
            // A failed download keeps the placeholder; the next filling tries again.
            if (self.filling_ != filling || !r || !file)
                return;
            self.place(*r, i, file->string(), frame);
        }));
    }
}

void VoiceClipSlots::place(ui::View& row, int slot, const std::string& path, const ui::Rect& frame) {
    auto clip = views_.make ? views_.make(path) : nullptr;
    // Leaving before the placeholder is touched keeps it on screen when no clip view could be
    // made.
    if (!clip)
        return;
    for (auto it = placeholders_.begin(); it != placeholders_.end();) {
        if ((*it)->tag() == slot + 1) {
            (*it)->removeFromSuperview();
            // erase() invalidates the iterator and returns the next one, so the loop steps forward
            // only in the other branch.
            it = placeholders_.erase(it);
        } else {
            ++it;
        }
    }
    clip->setTag(slot + 1);
    clip->setFrame(frame);
    row.addSubview(clip);
    clips_.push_back(clip);
}

}  // namespace community
