// The project room's closing: the status bar over the closed project, the
// creator's rating of the finished item and the close request that asks
// for it.

#include "chat/screen/project/ICTIMViewController.h"

#include "app/MySingleton.h"
#include "app/services/UserPrompts.h"
#include "chat/screen/project/BusinessProgressCell.h"
#include "chat/screen/project/ProjectRoomTables.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "ui/controls/KRAlbumActionSheet.h"

namespace {

using foundation::Json;

// Runs a folding bar that asks the project's creator for a rating, sends that rating and follows
// notices that change the project's state. Two flags drive it: whether a rating is offered and
// whether the user is the creator. A tap on the open bar leads to the rating sheet, from there to
// the request, and a successful reply withdraws the offer. The state lives in opening_ and the
// flags, so these must be updated before the label is refreshed from them.
std::string text(const Json& object, const char* key) {
    return foundation::jsonMemberTextOr(object, key, "");
}

const ui::Color kPromptGreen = ui::Color::rgb255(44, 188, 126);

}  // namespace

// --- Status bar and end-item rating ---

void ICTIMViewController::chooseIsShowStatusBtn() {
    isShowStatusBtn_ = projectroom::projectRatingOffered(opening_.imCProjectState);
    // Without the check for an empty phone, a record with no creator would match a user whose own
    // mobile is empty, and that user would be asked to rate.
    isUser_ = !opening_.imCreatPhone.empty() && app_.getUserMobile() == opening_.imCreatPhone;
}

void ICTIMViewController::buildStatusBar() {
    animateView_ = std::make_shared<ui::View>(ui::Rect{20, statusBarTop_, 40, 40});
    animateView_->setCornerRadius(20);
    animateView_->setBackgroundColor(ui::Color::rgb255(255, 255, 255, 0.92));
    animateView_->setBorderWidth(1);
    animateView_->setBorderColor(kPromptGreen);
    statusLabel_ = std::make_shared<ui::Label>(ui::Rect{5, 5, 30, 30});
    statusLabel_->setFont(ui::Font::system(12));
    // Zero means no line limit, so the prompt can wrap and the bar can grow to the measured
    // height.
    statusLabel_->setNumberOfLines(0);
    clickBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 40, 40});
    statusBtn_ = std::make_shared<ui::Button>(ui::Rect{20, statusBarTop_, 40, 40});
    statusBtn_->setCornerRadius(20);
    statusBtn_->setClipsToBounds(true);
    statusBtn_->setBackgroundColor(kPromptGreen);
    statusBtn_->setImage(media::ImageResources::shared().imageNamed("td_item_detail"));
    statusBtn_->setSelected(false);
    statusLabel_->setHidden(true);
    // Folded, the bar lies wholly under the toggle: it shows only while it
    // opens, stands open or folds again.
    animateView_->setHidden(true);
    animateView_->addSubview(statusLabel_);
    animateView_->addSubview(clickBtn_);
    // The toggle is added after the bar and so lies over it, which keeps it tappable when the bar
    // is open.
    view()->addSubview(animateView_);
    view()->addSubview(statusBtn_);
    // The toggle is the bar's left end.
    ui::setOverlays(*statusBtn_, animateView_);
    const auto alive = ui::alive(this);
    statusBtn_->addAction(
        ui::ControlEvent::TouchUpInside,
        alive.bind([](ICTIMViewController& self, ui::Control&) { self.showAnimateView(true); }));
    // The prompt's tap offers the rating it asks for.
    clickBtn_->addAction(
        ui::ControlEvent::TouchUpInside,
        alive.bind([](ICTIMViewController& self, ui::Control&) { self.onClickEvaluation(); }));
    setProjectForStatusLabel();
}

// Does nothing until buildStatusBar has made the label, so replies and notices may call it at any
// time. Both flags must hold for the prompt; otherwise the idle text shows and the tap is
// disabled.
void ICTIMViewController::setProjectForStatusLabel() {
    if (!statusLabel_)
        return;
    if (isShowStatusBtn_ && isUser_) {
        // The project's name and business number in green, before the request.
        ui::TextAttributes plain;
        plain.font = ui::Font::system(12);
        ui::TextAttributes name = plain;
        name.foregroundColor = kPromptGreen;
        // The form's number wins over the business id. With otherName "A", no businessNumber and
        // imBusinessId "17", the prompt begins "A[17]".
        const std::string& number =
            opening_.businessNumber.empty() ? opening_.imBusinessId : opening_.businessNumber;
        ui::AttributedString prompt(opening_.otherName + "[" + number + "]", name);
        prompt.append("已结项，请对本次支撑给出评价", plain);
        statusLabel_->setAttributedText(std::move(prompt));
        statusLabel_->setTextAlignment(ui::TextAlignment::Left);
        clickBtn_->setEnabled(true);
    } else {
        statusLabel_->setText("当前没有待办事项");
        statusLabel_->setTextAlignment(ui::TextAlignment::Center);
        clickBtn_->setEnabled(false);
    }
}

void ICTIMViewController::showAnimateView(bool bySender) {
    if (!animateView_)
        return;
    // Refreshed before the bar moves, because setStatusBarExpanded measures the label's current
    // text.
    setProjectForStatusLabel();
    if (!bySender && !clickBtn_->isEnabled())
        return;
    setStatusBarExpanded(!statusBtn_->isSelected());
}

// The toggle's selected flag is the record of whether the bar is open; the frames only follow it.
void ICTIMViewController::setStatusBarExpanded(bool expanded) {
    const double w = view()->bounds().width() - 40;
    // The label is inset 45 on each side, hence 90. A view 375 wide gives a bar of 335 and a text
    // width of 245.
    const ui::Size text = statusLabel_->sizeThatFits({w - 90, 10000});
    // Five points above and below the text, but never lower than the toggle: text 44 high gives
    // 54, text 15 high gives 40.
    const double h = std::max(text.height + 10, 40.0);
    statusBtn_->setSelected(expanded);
    auto bar = animateView_;
    auto label = statusLabel_;
    auto tap = clickBtn_;
    label->setHidden(!statusBtn_->isSelected());
    // The list makes room for a bar taller than the toggle.
    chatcore::ChatCore* core = core_.get();
    // Kept in a member because the stage strip's animations also work out the list's top from it.
    statusBand_ = statusListTop(expanded, h);
    const double listTop = listTopWith(statusBand_, stageStripDown_);
    const double top = statusBarTop_;
    if (statusBtn_->isSelected()) {
        bar->setHidden(false);
        ui::Animator::animate(1.0, [bar, label, tap, w, h, core, listTop, top] {
            bar->setFrame({20, top, w, h});
            label->setFrame({45, 5, w - 90, h - 10});
            tap->setFrame({0, 0, w, h});
            if (core)
                core->setListTop(listTop);
        });
    } else {
        auto toggle = statusBtn_;
        ui::Animator::animate(
            1.0,
            [bar, tap, core, listTop, top] {
                bar->setFrame({20, top, 40, 40});
                tap->setFrame({0, 0, 40, 40});
                if (core)
                    core->setListTop(listTop);
            },
            [bar, toggle](bool) {
                // The folding takes a second, and the bar may be opened again meanwhile. Checking
                // the toggle here keeps a late completion from hiding a bar that is open.
                if (!toggle->isSelected())
                    bar->setHidden(true);
            });
    }
}

double ICTIMViewController::listTopWith(double statusTop, bool stripDown) const {
    // The strip and the bar can be down together, so the list starts below whichever reaches
    // lower.
    return stripDown ? std::max(statusTop, kStageStripListTop) : statusTop;
}

double ICTIMViewController::statusListTop(bool expanded, double height) const {
    const double below = statusBarTop_ - kStatusBarTop;
    // Any shift of the bar from its standard top moves the list equally. Expanded, the list starts
    // 6 below the bar's lower edge, unless the standard room already reaches further.
    return below + (expanded ? std::max(kStatusBarRoom, kStatusBarTop + height + 6) : kStatusBarRoom);
}

void ICTIMViewController::onClickEvaluation() {
    auto sheet = std::make_shared<ui::ActionSheet>("", std::weak_ptr<ui::ActionSheetDelegate>{});
    for (const auto& title : statusAry_)
        sheet->addButtonWithTitle(title);
    // The last title in statusAry_ serves as the cancel button, so the list must not be empty and
    // its order matters.
    sheet->setCancelButtonIndex(static_cast<int>(statusAry_.size()) - 1);
    sheet->setTag(kRatingSheetTag);
    ratingSheet_ = std::make_shared<KRAlbumActionSheet>();
    ratingSheet_->setActionSheet(sheet);
    const auto alive = ui::alive(this);
    ratingSheet_->setHandleSelectEvent(alive.bind([](ICTIMViewController& self, int index) {
        // Moving the sheet out clears the member, so ratingSheet() returns null from here on,
        // while the local keeps the sheet alive until this handler ends.
        auto keep = std::move(self.ratingSheet_);
        static const char* levels[] = {"5", "4", "3", "2", "1"};
        // The first button sends "5" and the fifth "1"; an index outside 0 to 4 sends nothing.
        if (index >= 0 && index < 5)
            self.endItem(levels[index]);
    }));
    ratingSheet_->showInView(view());
}

std::shared_ptr<ui::ActionSheet> ICTIMViewController::ratingSheet() const {
    return ratingSheet_ ? ratingSheet_->actionSheet() : nullptr;
}

// Called from the reply handler before it knows whether the room still exists, so it must not use
// the room's members.
void ICTIMViewController::alertEndItem(const std::string& message) {
    std::make_shared<ui::AlertView>("温馨提示", message, std::weak_ptr<ui::AlertViewDelegate>{}, "确定")
        ->show();
}

void ICTIMViewController::endItem(const std::string& level) {
    if (!deps_.endItem)
        return;
    // A room that carries a businessNo sends it as the question id, and only such a room is marked
    // for reload after success. The value is captured, so the reply follows the case that was
    // sent.
    const bool fromForm = !opening_.businessNo.empty();
    const Json body{{"oper_type", "4"},
                    {"com_level", level},
                    {"business_id", opening_.imBusinessId},
                    {"pro_circle_id", opening_.imCircleId},
                    {"question_id", fromForm ? opening_.businessNo : opening_.imCQueId}};
    auto prompts = app_.userPrompts();
    if (prompts)
        prompts->appWaitingStart("加载中...");
    const auto alive = ui::alive(this);
    // What the answer says is said whether or not the room is still there;
    // only what touches the room goes through its handle.
    deps_.endItem(body, [alive, prompts, fromForm](const Json& reply,
                                                   const foundation::Status& error) {
        // Ended before any outcome is examined, so the waiting sign goes away on failures too.
        if (prompts)
            prompts->appWaitingEnd();
        if (!error.isOk()) {
            alertEndItem(foundation::localizedString("连接失败，请检查你的网络设置。"));
            return;
        }
        if (reply.is_null()) {
            alertEndItem(foundation::localizedString("当前服务器繁忙或网络异常,请稍后再试!"));
            return;
        }
        // Only STATUS "0" counts as success. Any other value shows the server's DESC, or the
        // general message when DESC is missing or empty.
        if (text(reply, "STATUS") != "0") {
            const std::string desc = foundation::jsonMemberString(reply, "DESC").value_or("");
            alertEndItem(desc.empty() ? foundation::localizedString("当前服务器繁忙或网络异常,请稍后再试!")
                                      : desc);
            return;
        }
        if (prompts)
            prompts->showHint("评价成功");
        const auto self = alive.lock();
        if (!self)
            return;
        if (fromForm)
            self->isReload_ = true;
        // Cleared before the label is refreshed below, which then shows the idle text and disables
        // the tap.
        self->isShowStatusBtn_ = false;
        // Rated: the project is finished and the room takes no more input.
        self->opening_.imCProjectState = std::string(projectroom::kProjectFinished);
        self->updateFunctionScrollView();
        self->setProjectForStatusLabel();
    });
}

// --- Notices ---

void ICTIMViewController::applyForToEndItem(const Json& info) {
    if (!info.is_object() || text(info, "circleId") != opening_.imCircleId)
        return;
    const std::string subtype = text(info, "sybtype");
    const std::string state = text(info, "state");
    // Subtype "6" changes the item's stage, not the project's state, so it returns without
    // touching the rating, the progress card or the input.
    if (subtype == "6") {
        if (state == opening_.itemStatus)
            return;
        opening_.itemStatus = state;
        // A strip that is not showing needs no redraw: it is drawn from itemStatus each time it
        // comes down.
        if (isShowStatusView_ && statusView_)
            statusView_->setStatusForView(state);
        return;
    }
    // No resulting state means the notice changes nothing here.
    const auto next = projectroom::projectStateAfter(subtype, state);
    if (!next)
        return;
    opening_.imCProjectState = *next;
    const bool offered = projectroom::projectRatingOffered(*next);
    // The bar moves only when the offer changes, so a repeated notice does not reopen a bar the
    // creator has folded.
    if (offered != isShowStatusBtn_) {
        isShowStatusBtn_ = offered;
        if (offered && isUser_ && statusBtn_) {
            // The creator is asked now, in the open room: the bar opens on
            // the prompt (collapsing it here would hide the question).
            setProjectForStatusLabel();
            setStatusBarExpanded(true);
        } else if (statusBtn_ && statusBtn_->isSelected()) {
            showAnimateView(false);
        }
    }
    setProjectForStatusLabel();
    // The card is made only after the room's opening delay; an earlier notice is still seen, since
    // the card is first drawn from opening_.
    if (pressView_)
        pressView_->beganToLayoutWithStatus(opening_.imCProjectState);
    updateFunctionScrollView();
}

