#pragma once
// The pull-to-refresh control of a list: it sits above the list's content,
// shows a drop that stretches as the user pulls the list down, and reports
// a pull released far enough to its handler. The control then stays in its
// refreshing state, with a spinner, holding the list open by its height,
// until its owner ends it. Without a handler a pull is not reported and the
// list just springs back.
//
// The list's owner forwards the list's scroll and will-end-dragging events.

#include <functional>
#include <memory>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

class PullRefreshView : public ui::View {
  public:
    enum class State { kIdle, kPulling, kRefreshing };
    // How far above the content the control stands, and how far the list
    // must be pulled down for a release to count.
    static constexpr double kHeight = 44;
    static constexpr double kTriggerDistance = 60;

    PullRefreshView();

    // Puts the control above the list's content; a control already in a
    // list stays where it is.
    void attachTo(ui::ScrollView& list);
    bool isAttached() const { return list_ != nullptr; }
    // The control's width; its other frame values stay.
    void setWidth(double width);

    // Called by the list's owner from the list's scroll delegate.
    void scrollViewDidScroll(ui::ScrollView& list);
    // On release: a far enough pull starts refreshing, and the list comes to
    // rest at `target` (when given) with the control in view.
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point* target);

    // Back to idle: the spinner stops and the list springs back.
    void endRefreshing();
    State state() const { return state_; }

    // A released pull; empty: pulls are not reported.
    std::function<void()> onPull;

    // Drawing settings.
    ui::Color bodyColor = ui::Color::lightGray();
    ui::Color skinColor = ui::Color::white();
    double lineWidth = 1;
    ui::Color shadowColor = ui::Color::black();

    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;
    void layoutSubviews() override;

  private:
    State state_ = State::kIdle;
    double pulled_ = 0;  // how far the list is pulled down now
    ui::ScrollView* list_ = nullptr;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
};
