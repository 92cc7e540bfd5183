/*
 * Drops a member list down over a host view and slides it away again, with a tap area filling the
 * space below it. The frame's y is the only record of whether the panel is open: negative is
 * hidden, 0 is shown. A host must be set through initWithInfoMemberViewByList before the panel can
 * be toggled. Row taps, chat requests and taps below the list are passed to the handlers the host
 * has set, if there are any.
 */
#include "chat/screen/TDShowInfoMemberListView.h"

#include <algorithm>

#include "chat/screen/TDShowInfoMemListCell.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Overlay.h"

// The row maker keeps `app` by reference, so it must outlive this view. The blocks reach the view
// through lifetime_ handles rather than a bare pointer.
TDShowInfoMemberListView::TDShowInfoMemberListView(MySingleton& app)
    : ui::View(ui::Rect{}),
      rows_(
          TDShowInfoMemListCell::kIdentifier, kRowHeight,
          [&app, panel = lifetime_.of(this)](const std::string&) {
              auto cell = std::make_shared<TDShowInfoMemListCell>(app);
              // A row's chat control asks the host for a chat with the member.
              cell->handleSendIMMsgEvent =
                  panel.bind([](TDShowInfoMemberListView& self, const std::string& mobile) {
                      if (self.handleSendIMMsgEvent)
                          self.handleSendIMMsgEvent(mobile);
                  });
              return cell;
          },
          [](ui::TableViewCell& row, const foundation::Json& member) {
              if (auto* cell = dynamic_cast<TDShowInfoMemListCell*>(&row))
                  cell->setUserInfo(member);
          },
          [panel = lifetime_.of(this)](ui::TableView&, const ui::IndexPath&,
                                       const foundation::Json& member) {
              // The list stays where it is under what the host shows.
              if (auto self = panel.lock(); self && self->handleSelectMember)
                  self->handleSelectMember(member);
          }) {
    content_ = std::make_shared<ui::View>(ui::Rect{});
    content_->setBackgroundColor(ui::Color::white());
    content_->addSubview(rows_.tableView());
    addSubview(content_);
    gesView_ =
        chatscreen::makePanelTapArea(lifetime_.bind(this, [](TDShowInfoMemberListView& self) {
            if (self.handleHiddenViewEvent)
                self.handleHiddenViewEvent();
        }));
    addSubview(gesView_);
}

// Ended before the members are destroyed, so that no bound block reaches a view that is half gone.
TDShowInfoMemberListView::~TDShowInfoMemberListView() {
    lifetime_.end();
}

double TDShowInfoMemberListView::listHeight(double hostHeight) const {
    // Five members on a host 600 high need 60 * 5 = 300; twelve would need 720 and are held at
    // 400, the rest being reached by scrolling. No members give 0.
    return std::min(kRowHeight * static_cast<double>(rows_.members().size()), hostHeight * 2.0 / 3.0);
}

void TDShowInfoMemberListView::autoLayoutSubViews() {
    if (!host_)
        return;
    const double w = host_->bounds().width();
    const double h = host_->bounds().height();
    // Laying out also hides the panel, as it is put a full host height above the top. Callers that
    // want it open must set the frame again afterwards.
    setFrame({0, -h, w, h});
    const double list = listHeight(h);
    content_->setFrame({0, 0, w, list});
    rows_.tableView()->setFrame({0, 0, w, list});
    gesView_->setFrame({0, list, w, h - list});
}

void TDShowInfoMemberListView::initWithInfoMemberViewByList(std::vector<foundation::Json> members,
                                                            ui::View& host) {
    host_ = &host;
    // A panel over the chat, the rest of it dimmed: it lies over whatever
    // is there until it is closed.
    ui::setOverlaysAnything(*this);
    autoLayoutSubViews();
    rows_.setMembers(std::move(members));
}

bool TDShowInfoMemberListView::getMemberViewIsShowOrHidden() const { return frame().origin.y >= 0; }

bool TDShowInfoMemberListView::showOrHiddenInfoMemberView() {
    // One slide at a time: a second toggle would read its direction from a frame that is still
    // being moved.
    if (isShowingAnimation_ || !host_)
        return false;
    const bool hidden = frame().origin.y < 0;
    const double w = host_->bounds().width();
    const double h = host_->bounds().height();
    const double list = listHeight(h);
    content_->setFrame({0, 0, w, list});
    rows_.tableView()->setFrame({0, 0, w, list});
    // For the slide the panel shrinks to the list and the tap area to nothing, so only the list
    // moves. With a list of 300, opening runs from y = -300 to 0 and closing from 0 to -300.
    gesView_->setFrame({0, list, w, 0});
    setFrame({0, hidden ? -list : 0, w, list});
    isShowingAnimation_ = true;
    const auto alive = ui::alive(this);
    ui::Animator::animate(
        kSlideDuration, 0, ui::Animator::Curve::EaseOut,
        [this, hidden, w, list] {
            setFrame({0, hidden ? 0 : -list, w, list});
        },
        alive.bind([hidden, w, h](TDShowInfoMemberListView& self, bool) {
            // Brings back the full host size and the tap area, which also hides the panel; the
            // next line then puts an opened one at y = 0. The flag is cleared last, once the
            // frames are final.
            self.autoLayoutSubViews();
            self.setFrame({0, hidden ? 0 : -h, w, h});
            self.isShowingAnimation_ = false;
        }));
    return true;
}

void TDShowInfoMemberListView::hiddenInfoMemberView() {
    // Goes up without a slide, by the hidden position that autoLayoutSubViews sets.
    if (getMemberViewIsShowOrHidden())
        autoLayoutSubViews();
}

void TDShowInfoMemberListView::refreshMemberViewByList(std::vector<foundation::Json> members) {
    // Changes the rows only; the list's height is measured again at the next layout or toggle.
    rows_.setMembers(std::move(members));
}
