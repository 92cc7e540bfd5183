#pragma once
// What the community's screens and cells make alike: their root view and
// list table, labels and icons, text measures, the voice-clip row, and the
// handling of a forum reply that a screen acts on only when it succeeded.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "community/CommunityContext.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Alive.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace community {

inline const ui::Color kCommunityGrey = ui::Color::rgb255(89, 89, 89);
inline const ui::Color kCommunityGreen = ui::Color::rgb255(37, 194, 142);
inline const ui::Color kCommunityBackground = ui::Color::rgb255(235, 235, 236);

// A screen's root view, as large as the screen, following its size.
std::shared_ptr<ui::View> makeScreenRoot(ui::Color background = kCommunityBackground);
// The module's tab bar is see-through and lies over the bottom of its tab
// screens: a list of `screen` under it gets a bottom inset as deep as the
// bar covers it, so its last row scrolls clear of the bar. Called whenever
// the screen lays out or comes on screen; a list no bar covers gets none.
void keepClearOfTabBar(const ui::ViewController& screen, ui::ScrollView& list);
// A list table over `frame`: clear, without separators, following the size.
std::shared_ptr<ui::TableView> makeListTable(const ui::Rect& frame, ui::TableViewDataSource* source,
                                             ui::TableViewDelegate* delegate);
std::shared_ptr<ui::Label> makeLabel(double size, ui::Color colour = kCommunityGrey);
std::shared_ptr<ui::ImageView> makeIcon(const std::string& name);

// The height of a text in the system font within `width` (0 when empty),
// and the width of a one-line text, at most `maxWidth`.
double textHeight(const std::string& text, double size, double width);
double textWidth(const std::string& text, double size, double maxWidth);

// The voice clips of one attachment row: a clip view per clip on the phone,
// a placeholder while the one voice-clip cache fetches the others. Filling
// again first takes away what the last filling put there.
class VoiceClipSlots {
  public:
    VoiceClipSlots(std::shared_ptr<media::VoiceClipCache> cache, VoiceClipViews views)
        : cache_(std::move(cache)), views_(std::move(views)) {}
    ~VoiceClipSlots();

    void fill(const std::shared_ptr<ui::View>& row, const foundation::Json& voices, int limit,
              std::function<ui::Rect(int slot)> frameOf);
    void clear();

  private:
    void place(ui::View& row, int slot, const std::string& path, const ui::Rect& frame);

    std::shared_ptr<media::VoiceClipCache> cache_;
    VoiceClipViews views_;
    std::vector<std::shared_ptr<ui::View>> clips_;
    std::vector<std::shared_ptr<ui::View>> placeholders_;
    // Bumped by every filling: a clip that arrives for an earlier one is dropped.
    int filling_ = 0;
    ui::Lifetime lifetime_;  // last: it ends first
};

// A forum reply for a screen, through its handle: nothing once it is gone,
// the failure alert when the call failed, else `onSuccess(screen, reply)`.
template <typename Screen, typename OnSuccess>
CommunityServer::Reply whenSucceeded(ui::Alive<Screen> screen, OnSuccess onSuccess) {
    return screen.bind([onSuccess = std::move(onSuccess)](Screen& self,
                                                          const foundation::Json& reply,
                                                          const foundation::Status& error) {
        if (!isForumSuccess(reply, error))
            return self.communityContext().alertFailure(reply, error);
        onSuccess(self, reply);
    });
}
template <typename Screen, typename OnSuccess>
CommunityServer::Reply whenSucceeded(const std::shared_ptr<Screen>& screen, OnSuccess onSuccess) {
    return whenSucceeded(ui::Alive<Screen>(screen), std::move(onSuccess));
}

}  // namespace community
