/*
 * Builds a row of square attachment slots and opens a photo browser over those that hold pictures.
 * Taps and deletes reach the caller as slot indexes, and the caller decides what a slot holds,
 * then calls markFilled() or clear() to match. The delete button's visibility is the only filled
 * state kept here. The browser works on the slots' own picture views, which is how a deleted photo
 * is traced back to its slot.
 */
#include "questions/ask/AskSlots.h"

#include <algorithm>

#include "media/VHPhotoBrowser.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Overlay.h"
#include "questions/ask/AskPanelHost.h"

namespace questions {

ui::Image askPicture(const std::string& name) {
    return media::ImageResources::shared().imageNamed(name);
}

// A cross-cast: a host that is null or does not implement AskPanelHost gets no request.
void requestHiddenStatusBar(ui::ViewController* host, bool hidden) {
    if (auto* panelHost = dynamic_cast<AskPanelHost*>(host))
        panelHost->performSubViewsActionByInfo(
            {{"actionType", "HiddenStatusBar"}, {"value", hidden ? "YES" : "NO"}});
}

// Const because only the shared views change, so a copy of the slot shows the same state.
void AskSlot::clear() const {
    picture->setImage(askPicture(kAddPictureName));
    // A caller may have hidden the picture view to show other content, such as a scanned text.
    picture->setHidden(false);
    remove->setHidden(true);
}

void AskSlot::markFilled() const {
    remove->setHidden(false);
}

std::vector<AskSlot> buildSlotRow(ui::View& content, int count, std::function<void(int)> tap,
                                  std::function<void(int)> remove) {
    std::vector<AskSlot> slots;
    const double width = content.bounds().width();
    // The gap also stands at both ends, hence count + 1: five slots in a width of 320 give (320 -
    // 260) / 6 = 10, so they start at 10, 72, 134, 196 and 258. Narrow content still gets gaps of
    // 4.
    const double gap = std::max(4.0, (width - count * kSlotSide) / (count + 1));
    const double top = std::max(0.0, (content.bounds().height() - kSlotSide) / 2);
    for (int i = 0; i < count; ++i) {
        AskSlot slot;
        slot.view = std::make_shared<ui::View>(
            ui::Rect{gap + i * (kSlotSide + gap), top, kSlotSide, kSlotSide});
        slot.view->setTag(i + 1);
        slot.picture = std::make_shared<ui::ImageView>(ui::Rect{0, 0, kSlotSide, kSlotSide});
        slot.picture->setTag(kSlotPictureTag);
        slot.picture->setContentMode(ui::ContentMode::ScaleAspectFill);
        slot.picture->setClipsToBounds(true);
        slot.view->addSubview(slot.picture);
        slot.target = std::make_shared<ui::Button>(ui::Rect{0, 0, kSlotSide, kSlotSide});
        slot.target->setTag(i);
        slot.target->addAction(ui::ControlEvent::TouchUpInside, [tap, i](ui::Control&) {
            if (tap)
                tap(i);
        });
        slot.view->addSubview(slot.target);
        slot.remove = std::make_shared<ui::Button>(ui::Rect{kSlotSide - 20, 0, 20, 20});
        slot.remove->setTag(kSlotDeleteTagBase + i);
        slot.remove->setImage(askPicture("TDAskDeleteSlot.png"));
        ui::setOverlays(*slot.remove, slot.view, ui::OverlayPlace::TopRight);
        // The captured `remove` is the function passed in, not the button slot.remove.
        slot.remove->addAction(ui::ControlEvent::TouchUpInside, [remove, i](ui::Control&) {
            if (remove)
                remove(i);
        });
        // Added after the target, which covers the whole slot, so that the corner button lies
        // above it.
        slot.view->addSubview(slot.remove);
        content.addSubview(slot.view);
        slot.clear();
        slots.push_back(std::move(slot));
    }
    return slots;
}

void showSlotPictures(ui::ViewController* host, const std::vector<AskSlot>& slots, int index,
                      const std::function<bool(int)>& holdsPicture, bool needUserEdit,
                      std::function<void(int slot)> deleted) {
    if (!host)
        return;
    auto photos = std::make_shared<std::vector<photos::VHPhotoPtr>>();
    std::vector<int> shown;  // the slot of each photo
    std::size_t start = 0;
    for (int i = 0; i < int(slots.size()); ++i) {
        if (!holdsPicture(i))
            continue;
        // Photos are numbered without the skipped slots: with pictures in slots 0 and 3, index 3
        // starts at photo 1.
        if (i == index)
            start = shown.size();
        auto photo = std::make_shared<photos::VHPhoto>();
        photo->image = slots[std::size_t(i)].picture->image();
        photo->setSrcImageView(slots[std::size_t(i)].picture);
        photos->push_back(std::move(photo));
        shown.push_back(i);
    }
    // Checked before the status bar request, so a refused call leaves nothing to undo.
    if (std::find(shown.begin(), shown.end(), index) == shown.end())
        return;
    requestHiddenStatusBar(host, true);
    auto browser = std::make_shared<photos::VHPhotoBrowser>();
    browser->setNeedUserEdit(needUserEdit);
    browser->setCurrentPhotoIndex(static_cast<unsigned>(start));
    browser->setPhotos(photos);
    auto weakHost = ui::alive(host);
    browser->setHandleHiddenVHPhotoBrowserEvent([weakHost](bool hidden) {
        if (auto h = weakHost.lock())
            requestHiddenStatusBar(h.get(), hidden);
    });
    // The browser only drops a deleted picture from its own list; the slot
    // that held it must let it go too, or the question still carries it.
    std::vector<std::weak_ptr<ui::ImageView>> views;
    // Held weakly, so the browser's handler does not keep the slots' views alive.
    for (int i : shown)
        views.push_back(slots[std::size_t(i)].picture);
    browser->setHandleDeletePhotoEvent([deleted, views, shown](const photos::VHPhotoPtr& photo) {
        for (std::size_t k = 0; deleted && photo && k < views.size(); ++k) {
            // Without the null check, a photo with no source view would match a slot whose view is
            // gone, as both compare as null.
            if (photo->srcImageView() && views[k].lock() == photo->srcImageView())
                deleted(shown[k]);
        }
    });
    ui::ViewController* over = host->navigationController();
    browser->showIn(over ? *over : *host);
}

}  // namespace questions
