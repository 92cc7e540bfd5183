/*
 * Updates an already built message cell in place for a new delivery status, looking up each view
 * by tag and skipping those the cell lacks.
 */
#include "chat/screen/core/ChatRowStatus.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace chatcore {

void redrawStatus(ui::View& cell, const std::string& status, const std::string& statusText,
                  const ui::Color& statusColor) {
    // The cast gives null both for a missing view and for one of another type under this tag.
    auto* label = dynamic_cast<ui::Label*>(cell.viewWithTag(kStatusLabelTag));
    if (label) {
        label->setHidden(false);
        label->setTextColor(statusColor);
        label->setText(statusText);
    }
    auto* spinner = dynamic_cast<ui::ActivityIndicatorView*>(cell.viewWithTag(kSendingIndicatorTag));
    auto* resend = cell.viewWithTag(kResendButtonTag);
    auto show = [&](int tag) {
        if (auto* view = cell.viewWithTag(tag))
            view->setHidden(false);
    };
    // Statuses are compared as text: "0" or an unknown value enters neither branch, so spinner,
    // resend button and body stay as they were.
    if (status == "1" || status == "2" || status == "3") {
        if (resend) {
            resend->setHidden(true);
            if (auto* control = dynamic_cast<ui::Control*>(resend))
                control->setEnabled(false);
        }
        if (spinner)
            spinner->stopAnimating();
        if (auto* body = cell.viewWithTag(kBodyTag))
            body->setAlpha(1.0);
        show(kReadMarkTag);
        show(kTimeTag);
    } else if (status == "4") {
        if (resend) {
            resend->setHidden(false);
            // Undoes the disabling above: a cell going from "1" to "4" would otherwise show a
            // button that stays disabled.
            if (auto* control = dynamic_cast<ui::Control*>(resend))
                control->setEnabled(true);
        }
        if (spinner)
            spinner->stopAnimating();
        // The read marker and the body's alpha are left untouched on failure.
        show(kTimeTag);
    }
    for (int tag : {kSendingMarkTag, kSendingMark2Tag, kStatusLabelTag}) {
        if (auto* view = cell.viewWithTag(tag))
            view->setHidden(true);
    }
}

}  // namespace chatcore
