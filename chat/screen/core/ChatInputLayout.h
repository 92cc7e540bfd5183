#pragma once
// What is raised under a chat's input bar (the keyboard, the function
// panel, the expression panel, or nothing with the hold-to-talk button) and
// where the bar, the table and the two panels stand for it. It is a pure
// state machine: the screen feeds it the taps and the keyboard's
// notifications and moves its views to frame().
//
// Every event first reconciles the state with the keyboard's real state,
// so a tap made while the keyboard goes down, or a hide notification that
// never reached the screen, cannot leave the layout stuck.

#include <string>

namespace chatcore {

enum class LayoutStatus {
    Text = 1,        // nothing raised, text field at the bottom
    Keyboard = 2,    // keyboard up
    Voice = 3,       // hold-to-talk button instead of the text field
    Expression = 4,  // expression panel up
    Function = 5,    // function panel up
    // The keyboard is on its way down; what to raise after it.
    DownToText = 7,
    DownToVoice = 8,
    DownToExpression = 9,
    DownToFunction = 10,
};

struct InputLayoutFrame {
    double barY = 0;
    double barHeight = 44;
    double tableHeight = 0;  // always barY
    double functionTop = 0;
    double expressionTop = 0;
    bool functionHidden = false;
    bool expressionHidden = false;
    // The expression toggle's picture: "td_Emotion.png" or "IM-Btn-T.png"
    // (the keyboard picture while the expression panel is up).
    std::string expressionToggleImage = "td_Emotion.png";
    bool voiceMode = false;
    // The input is off (a work item that ended): no bar, no panels, the
    // table down to the bottom.
    bool inputHidden = false;
};

// What the screen does besides moving its views.
struct InputLayoutEffects {
    bool resignKeyboard = false;   // the text field resigns first responder
    bool requestKeyboard = false;  // the text field becomes first responder
    double duration = 0;           // animation of the views to frame(); 0: at once
    bool scrollToBottom = false;
};

class ChatInputLayout {
  public:
    static constexpr double kPanelHeight = 200;
    static constexpr double kBarHeight = 44;
    static constexpr double kPanelDuration = 0.3;

    explicit ChatInputLayout(double screenHeight);

    LayoutStatus status() const { return status_; }
    const InputLayoutFrame& frame() const { return frame_; }

    // --- Taps ---
    InputLayoutEffects voiceToggle(bool keyboardVisible);
    InputLayoutEffects plusButton(bool keyboardVisible);
    InputLayoutEffects expressionToggle(bool keyboardVisible);
    // Puts whatever is raised away (a drag of the table, a question action).
    InputLayoutEffects putAway(bool keyboardVisible);

    // --- Keyboard notifications; `keyboardTop` in the screen view's coordinates ---
    InputLayoutEffects keyboardWillShow(double keyboardTop, double duration);
    InputLayoutEffects keyboardWillHide(double duration);

    // Turns the input off (the bar and both panels go, whatever was raised
    // is put away, the table takes their place) or on again (text mode).
    // While it is off the taps and the keyboard's notifications move nothing.
    InputLayoutEffects setInputOff(bool off, bool keyboardVisible);
    bool inputOff() const { return inputOff_; }

    // The field's new height (it grows with its text); the bar keeps its bottom edge.
    void setBarHeight(double height);
    // While set (a send with the return key closes and reopens the
    // keyboard) keyboard notifications change nothing.
    void setSendKeyPressed(bool pressed) { sendKeyPressed_ = pressed; }
    bool sendKeyPressed() const { return sendKeyPressed_; }

    // The screen appeared (or its height changed): the layout follows the
    // keyboard's real state.
    void resync(bool keyboardVisible, double keyboardTop, double screenHeight);

  private:
    // Brings the state in line with the keyboard's real state.
    void reconcile(bool keyboardVisible);
    // Sets a resting state and the frame that goes with it.
    void settle(LayoutStatus status);
    // What follows the keyboard's descent from a passing state (or 2).
    static LayoutStatus afterDescent(LayoutStatus status);
    static bool isPassing(LayoutStatus status);

    double screenHeight_;
    double keyboardTop_;
    LayoutStatus status_ = LayoutStatus::Text;
    InputLayoutFrame frame_;
    bool sendKeyPressed_ = false;
    bool inputOff_ = false;
    double textBarHeight_ = kBarHeight;
};

}  // namespace chatcore
