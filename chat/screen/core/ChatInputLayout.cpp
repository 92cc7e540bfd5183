/*
 * Decides where the input bar, the message table and the two panels sit, as a state machine that
 * touches no views. Button and keyboard events change status_, settle() turns a resting status
 * into frame_, and the returned effects tell the caller what to animate, scroll or ask of the
 * keyboard. Moving from the keyboard to a panel takes two steps: a DownTo status remembers the
 * target while the keyboard leaves, and keyboardWillHide settles on it. Callers pass in the
 * keyboard's real visibility so that a missed notification can be made good first.
 */
#include "chat/screen/core/ChatInputLayout.h"

namespace chatcore {

namespace {
constexpr const char* kEmotionImage = "td_Emotion.png";
constexpr const char* kKeyboardImage = "IM-Btn-T.png";
}  // namespace

// With no keyboard, its top counts as the screen's bottom edge; settling on Text gives a complete
// frame from the start.
ChatInputLayout::ChatInputLayout(double screenHeight)
    : screenHeight_(screenHeight), keyboardTop_(screenHeight) {
    settle(LayoutStatus::Text);
}

bool ChatInputLayout::isPassing(LayoutStatus status) {
    return status == LayoutStatus::DownToText || status == LayoutStatus::DownToVoice ||
           status == LayoutStatus::DownToExpression || status == LayoutStatus::DownToFunction;
}

// Maps a descent to the state it ends in. Keyboard and DownToText both fall to the default, so a
// keyboard that goes away with no target leaves plain text input.
LayoutStatus ChatInputLayout::afterDescent(LayoutStatus status) {
    switch (status) {
        case LayoutStatus::DownToVoice:
            return LayoutStatus::Voice;
        case LayoutStatus::DownToExpression:
            return LayoutStatus::Expression;
        case LayoutStatus::DownToFunction:
            return LayoutStatus::Function;
        default:
            return LayoutStatus::Text;
    }
}

void ChatInputLayout::settle(LayoutStatus status) {
    status_ = status;
    const double h = screenHeight_;
    const double raised = h - kPanelHeight;
    // Stacks the bar on the edge y and gives the table all the space above it: y = 800 with a bar
    // of 50 puts barY and tableHeight at 750.
    auto barOnTopOf = [&](double y, double height) {
        frame_.barHeight = height;
        frame_.barY = y - height;
        frame_.tableHeight = frame_.barY;
    };
    switch (status) {
        case LayoutStatus::Text:
            frame_.functionTop = frame_.expressionTop = h;
            frame_.functionHidden = frame_.expressionHidden = false;
            frame_.expressionToggleImage = kEmotionImage;
            frame_.voiceMode = false;
            barOnTopOf(h, textBarHeight_);
            break;
        case LayoutStatus::Voice:
            frame_.functionTop = frame_.expressionTop = h;
            frame_.functionHidden = frame_.expressionHidden = false;
            frame_.expressionToggleImage = kEmotionImage;
            frame_.voiceMode = true;
            // Voice uses the fixed bar height, since the text bar may have grown with its draft.
            // textBarHeight_ is kept and applies again on return to a text state.
            barOnTopOf(h, kBarHeight);
            break;
        case LayoutStatus::Keyboard:
            frame_.functionTop = frame_.expressionTop = keyboardTop_;
            frame_.functionHidden = frame_.expressionHidden = true;
            frame_.expressionToggleImage = kEmotionImage;
            frame_.voiceMode = false;
            barOnTopOf(keyboardTop_, textBarHeight_);
            break;
        case LayoutStatus::Expression:
            frame_.functionTop = frame_.expressionTop = raised;
            frame_.functionHidden = true;
            frame_.expressionHidden = false;
            frame_.expressionToggleImage = kKeyboardImage;
            frame_.voiceMode = false;
            barOnTopOf(raised, textBarHeight_);
            break;
        case LayoutStatus::Function:
            frame_.functionTop = frame_.expressionTop = raised;
            frame_.functionHidden = false;
            frame_.expressionHidden = true;
            frame_.expressionToggleImage = kEmotionImage;
            frame_.voiceMode = false;
            barOnTopOf(raised, textBarHeight_);
            break;
        default:
            break;  // passing states keep the views where they are
    }
    // Runs after the switch so that it overrides whatever the status chose: with input off, the
    // bar and panels lie at the bottom edge and the table fills the screen.
    frame_.inputHidden = inputOff_;
    if (inputOff_) {
        frame_.functionTop = frame_.expressionTop = h;
        frame_.functionHidden = frame_.expressionHidden = true;
        frame_.voiceMode = false;
        frame_.barY = h;
        frame_.tableHeight = h;
    }
}

InputLayoutEffects ChatInputLayout::setInputOff(bool off, bool keyboardVisible) {
    InputLayoutEffects fx;
    if (off == inputOff_)
        return fx;
    // Must change before settle(), which reads it to choose between the full-height table and the
    // normal layout. Turning input back on always lands in Text, whatever was open before.
    inputOff_ = off;
    // The keyboard's descent finds the resting state and moves nothing.
    fx.resignKeyboard = off && keyboardVisible;
    settle(LayoutStatus::Text);
    fx.duration = kPanelDuration;
    return fx;
}

// Brings status_ in line with the real keyboard before an event is handled. A keyboard found gone
// completes its descent, for example DownToVoice to Voice; one found up while a panel or voice is
// recorded moves to Keyboard. A descent with the keyboard still visible is left alone, as that is
// its normal course.
void ChatInputLayout::reconcile(bool keyboardVisible) {
    if (inputOff_)
        return;
    if (!keyboardVisible && (status_ == LayoutStatus::Keyboard || isPassing(status_)))
        settle(afterDescent(status_));
    else if (keyboardVisible && !isPassing(status_) && status_ != LayoutStatus::Keyboard)
        settle(LayoutStatus::Keyboard);
}

InputLayoutEffects ChatInputLayout::voiceToggle(bool keyboardVisible) {
    InputLayoutEffects fx;
    if (inputOff_)
        return fx;
    reconcile(keyboardVisible);
    switch (status_) {
        case LayoutStatus::Text:
        case LayoutStatus::Expression:
        case LayoutStatus::Function:
            settle(LayoutStatus::Voice);
            fx.duration = kPanelDuration;
            break;
        case LayoutStatus::Keyboard:
            // Sets the status without settle(), so the frame stays put until keyboardWillHide
            // moves it along with the keyboard.
            status_ = LayoutStatus::DownToVoice;
            fx.resignKeyboard = true;
            break;
        case LayoutStatus::Voice:
            // Only the mode flips here; status_ stays Voice until keyboardWillShow settles the bar
            // on the keyboard.
            frame_.voiceMode = false;
            fx.requestKeyboard = true;
            break;
        default:
            status_ = LayoutStatus::DownToVoice;  // still going down: voice after it
            break;
    }
    return fx;
}

InputLayoutEffects ChatInputLayout::plusButton(bool keyboardVisible) {
    InputLayoutEffects fx;
    if (inputOff_)
        return fx;
    reconcile(keyboardVisible);
    switch (status_) {
        case LayoutStatus::Text:
        case LayoutStatus::Voice:
            settle(LayoutStatus::Function);
            fx.duration = kPanelDuration;
            fx.scrollToBottom = true;
            break;
        case LayoutStatus::Keyboard:
            status_ = LayoutStatus::DownToFunction;
            fx.resignKeyboard = true;
            break;
        case LayoutStatus::Expression:
            // Both panels share the same raised top, so only the hidden flags and the toggle image
            // change, and duration is left unset.
            settle(LayoutStatus::Function);  // swapped in place
            break;
        case LayoutStatus::Function:
            fx.requestKeyboard = true;
            break;
        default:
            // A press during the descent only replaces the target, so the last button pressed
            // wins.
            status_ = LayoutStatus::DownToFunction;
            break;
    }
    return fx;
}

InputLayoutEffects ChatInputLayout::expressionToggle(bool keyboardVisible) {
    InputLayoutEffects fx;
    if (inputOff_)
        return fx;
    reconcile(keyboardVisible);
    switch (status_) {
        case LayoutStatus::Text:
        case LayoutStatus::Voice:
            settle(LayoutStatus::Expression);
            fx.duration = kPanelDuration;
            fx.scrollToBottom = true;
            break;
        case LayoutStatus::Keyboard:
            status_ = LayoutStatus::DownToExpression;
            fx.resignKeyboard = true;
            break;
        case LayoutStatus::Function:
            settle(LayoutStatus::Expression);  // swapped in place
            break;
        case LayoutStatus::Expression:
            fx.requestKeyboard = true;
            break;
        default:
            status_ = LayoutStatus::DownToExpression;
            break;
    }
    return fx;
}

// Returns panels and the keyboard to Text, while resting voice input is left as it is.
InputLayoutEffects ChatInputLayout::putAway(bool keyboardVisible) {
    reconcile(keyboardVisible);
    InputLayoutEffects fx;
    switch (status_) {
        case LayoutStatus::Keyboard:
            status_ = LayoutStatus::DownToText;
            fx.resignKeyboard = true;
            break;
        case LayoutStatus::Expression:
        case LayoutStatus::Function:
            settle(LayoutStatus::Text);
            fx.duration = kPanelDuration;
            break;
        case LayoutStatus::DownToVoice:
        case LayoutStatus::DownToExpression:
        case LayoutStatus::DownToFunction:
            // The keyboard is already on its way down, so cancelling the target is enough and no
            // second resign is asked for.
            status_ = LayoutStatus::DownToText;
            break;
        default:
            break;
    }
    return fx;
}

InputLayoutEffects ChatInputLayout::keyboardWillShow(double keyboardTop, double duration) {
    InputLayoutEffects fx;
    // While sendKeyPressed_ is set, both keyboard notifications are ignored, so a hide and show
    // around a send do not move the layout.
    if (sendKeyPressed_)
        return fx;
    // Recorded even when the layout does not move, so a later settle on Keyboard uses the latest
    // position.
    keyboardTop_ = keyboardTop;
    if (isPassing(status_) || inputOff_)
        return fx;  // a height change while it goes down
    settle(LayoutStatus::Keyboard);
    fx.duration = duration;
    fx.scrollToBottom = true;
    return fx;
}

InputLayoutEffects ChatInputLayout::keyboardWillHide(double duration) {
    InputLayoutEffects fx;
    if (sendKeyPressed_)
        return fx;
    keyboardTop_ = screenHeight_;
    if (inputOff_) {
        // The keyboard that was up when the input went off: the views move now.
        settle(LayoutStatus::Text);
        fx.duration = duration;
        return fx;
    }
    // In Text, Voice or an open panel the layout does not rest on the keyboard, so its leaving
    // moves nothing.
    if (status_ != LayoutStatus::Keyboard && !isPassing(status_))
        return fx;
    settle(afterDescent(status_));
    fx.duration = duration;
    fx.scrollToBottom = true;
    return fx;
}

void ChatInputLayout::setBarHeight(double height) {
    textBarHeight_ = height;
    // Voice mode keeps its fixed bar; the new height has been stored and is used by the next
    // settle on a text state.
    if (frame_.voiceMode)
        return;
    // The bar grows upward from a fixed bottom edge: at barY 750 and height 50 the bottom is 800,
    // so a height of 80 gives barY 720, and the table shrinks to match.
    const double bottom = frame_.barY + frame_.barHeight;
    frame_.barHeight = height;
    frame_.barY = bottom - height;
    frame_.tableHeight = frame_.barY;
}

void ChatInputLayout::resync(bool keyboardVisible, double keyboardTop, double screenHeight) {
    screenHeight_ = screenHeight;
    // Both measures are updated before reconcile(), which may settle at once and would otherwise
    // lay out with the old ones.
    keyboardTop_ = keyboardVisible ? keyboardTop : screenHeight;
    reconcile(keyboardVisible);
    // Settles again even when the status is unchanged, because the screen size may differ. A
    // descent still under way is skipped and gets its frame from keyboardWillHide.
    if (!isPassing(status_))
        settle(status_);
}

}  // namespace chatcore
