// The chat core's input: the bar (voice toggle, growing text field,
// hold-to-talk button, expression toggle, "+"), the function panel's grid,
// the expression panel, the keyboard and the layout machine between them,
// the "@" picker, and sending the draft.

#include <cmath>
#include <set>
#include <utility>

#include "app/MySingleton.h"
#include "chat/screen/cells/TDExpInfo.h"
#include "chat/screen/core/ChatCore.h"
#include "chat/screen/core/ChatSharing.h"
#include "chat/screen/core/ChatExpressionInput.h"
#include "chat/screen/core/ChatMentions.h"
#include "chat/screen/core/TDExpView.h"
#include "messaging/body/MessageBody.h"
#include "chat/screen/core/TDMentionPersonViewController.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace chatcore {

namespace {

// The functions here keep the chat's input area and its draft in step. buildViews makes the list,
// the bar and the layout machine, so it has to run before the handlers that use them. A button tap
// or keyboard notice goes to layout_, which changes its frame and returns effects; applyLayout
// then moves the views to that frame. The two panels are made when first needed, at the frame and
// hidden state remembered for them. Draft changes from the expression panel and the "@" picker go
// through setDraft, and both Return and the panel's send key end in sendDraft, which hands the
// text to sender_.
ui::Image picture(const std::string& name) { return media::ImageResources::shared().imageNamed(name); }

// A bar button with its picture, or a short title while the picture is missing.
std::shared_ptr<ui::Button> barButton(const ui::Rect& frame, const std::string& image,
                                      const std::string& fallbackTitle, int tag) {
    auto button = std::make_shared<ui::Button>(frame);
    const auto img = picture(image);
    if (!img.isNull()) {
        button->setImage(img);
    } else {
        button->setTitle(fallbackTitle);
        button->setTitleColor(ui::Color::darkGray());
    }
    button->setTag(tag);
    return button;
}

void setButtonPicture(ui::Button& button, const std::string& image, const std::string& fallback) {
    const auto img = picture(image);
    if (!img.isNull())
        button.setImage(img);
    else
        button.setTitle(fallback);
}

// Side of the bar's square buttons in points, equal to the height of a one-line field, so both
// line up at y 4.
constexpr double kButtonSide = 36;

}  // namespace

// applyLayout compares a panel's top with this height: a top at or past it means the panel is
// below the screen and need not be made yet.
double ChatCore::screenHeight() const {
    return root_ ? root_->bounds().height() : layout_->frame().barY + layout_->frame().barHeight;
}

// Builds from back to front: list, bar, then the share panel. Root is kept as a plain pointer, so
// it must outlive the core's use of it. voice_ and sharing_ must exist already, because
// connectSpeakButton and the last line call them.
void ChatCore::buildViews(ui::View& root) {
    root_ = &root;
    const double w = root.bounds().width();
    const double h = root.bounds().height();
    layout_ = std::make_unique<ChatInputLayout>(h);
    const auto& f = layout_->frame();

    // tableHeight is measured from the root's top, so listTop_ is taken off: with a tableHeight of
    // 600 and a listTop_ of 64 the list is 536 high and still ends at 600.
    table_ = std::make_shared<ui::TableView>(ui::Rect{0, listTop_, w, f.tableHeight - listTop_});
    table_->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table_->setBackgroundColor(ui::Color::rgb255(236, 236, 236));
    table_->setAllowsSelection(false);
    table_->setDataSource(this);
    table_->setDelegate(this);
    {
        // The rows keep their own taps (a picture, an expression, a link);
        // the list's tap comes along with them and never takes their touches.
        struct Alongside : ui::GestureRecognizerDelegate {
            bool shouldRecognizeSimultaneously(ui::GestureRecognizer&,
                                               ui::GestureRecognizer& other) override {
                // The cast gives null for a recognizer of another kind, so this delegate agrees to
                // share touches with taps but not with drags or long presses.
                return dynamic_cast<ui::TapGestureRecognizer*>(&other) != nullptr;
            }
        };
        // The core owns the delegate because the recognizer is handed just a raw pointer to it; it
        // has to live as long as the recognizer does.
        tableTapAlongside_ = std::make_unique<Alongside>();
        tableTap_ = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& r) {
            if (r.state() == ui::GestureState::Ended)
                tableTapped();
        });
        tableTap_->setCancelsTouchesInView(false);
        tableTap_->setDelegate(tableTapAlongside_.get());
        table_->addGestureRecognizer(tableTap_);
    }
    root.addSubview(table_);

    bar_ = std::make_shared<ui::View>(ui::Rect{0, f.barY, w, f.barHeight});
    bar_->setBackgroundColor(ui::Color::rgb255(246, 246, 246));
    voiceButton_ = barButton({4, 4, kButtonSide, kButtonSide}, "IM-Btn-R-New.png", "🎤", kVoiceToggleTag);
    voiceButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { voiceToggle(); });
    bar_->addSubview(voiceButton_);

    const double fieldX = 4 + kButtonSide + 4;
    // What is left after the voice button on the left and two buttons on the right. With w at 320,
    // fieldX is 44 and the width is 320 - 44 - 80 - 4 = 192, so the field ends at 236, 4 pt before
    // the expression button at 240.
    const double fieldWidth = w - fieldX - 2 * (kButtonSide + 4) - 4;
    fieldBackground_ = std::make_shared<ui::ImageView>(ui::Rect{fieldX, 4, fieldWidth, 36});
    fieldBackground_->setImage(picture("IM-Input-FG.png"));
    fieldBackground_->setBackgroundColor(ui::Color::white());
    fieldBackground_->setCornerRadius(5);
    fieldBackground_->setTag(kFieldBackgroundTag);
    bar_->addSubview(fieldBackground_);
    textView_ = std::make_shared<ui::GrowingTextView>(ui::Rect{fieldX + 2, 4, fieldWidth - 4, 36});
    textView_->setFont(ui::Font::system(15));
    // One line fills the field's 36 pt, centred; the bar grows from there
    // and comes back to it when the draft is sent or cleared.
    {
        const ui::EdgeInsets inset = textView_->internalTextView()->textContainerInset();
        // The line height is rounded up before it is halved into padding. A line height of 17.9
        // becomes 18, the pad is 9, and 9 + 18 + 9 fills the 36 pt.
        const double pad = (36 - std::ceil(ui::Font::system(15).lineHeight())) / 2;
        textView_->internalTextView()->setTextContainerInset({pad, inset.left, pad, inset.right});
    }
    textView_->setMinNumberOfLines(1);
    textView_->setMaxNumberOfLines(6);
    textView_->setReturnKeyType(ui::ReturnKeyType::Send);
    // Set after the font, insets and line limits. If one of those reported a new height to the
    // core, willChangeHeight would run applyLayout, which uses buttons that are not made yet.
    textView_->setDelegate(this);
    bar_->addSubview(textView_);

    // Takes exactly the field's place. applyLayout shows one or the other by voiceMode, so the two
    // must keep the same frame.
    holdToTalk_ = std::make_shared<ui::Button>(ui::Rect{fieldX, 4, fieldWidth, 36});
    holdToTalk_->setTitle("按住说话");
    holdToTalk_->setTitle("松开结束", ui::ControlState::Highlighted);
    holdToTalk_->setTitleColor(ui::Color::darkGray());
    holdToTalk_->setBackgroundImage(picture("IM-Speak-BG.png"));
    holdToTalk_->setBackgroundImage(picture("IM-Speak-BG_Press.png"), ui::ControlState::Highlighted);
    holdToTalk_->setTag(kHoldToTalkTag);
    holdToTalk_->setHidden(true);
    holdToTalk_->setEnabled(false);
    bar_->addSubview(holdToTalk_);
    // Needs holdToTalk_ from just above, and voice_ from registerVoiceKinds.
    connectSpeakButton();

    expressionButton_ = barButton({w - 2 * (kButtonSide + 4), 4, kButtonSide, kButtonSide},
                                  "td_Emotion.png", "☺", kExpressionToggleTag);
    expressionButton_->addAction(ui::ControlEvent::TouchUpInside,
                                 [this](ui::Control&) { expressionToggle(); });
    bar_->addSubview(expressionButton_);
    plusButton_ = barButton({w - kButtonSide - 4, 4, kButtonSide, kButtonSide}, "IM-Btn-Add.png",
                            "+", 0);
    plusButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { plusButton(); });
    bar_->addSubview(plusButton_);
    root.addSubview(bar_);

    // The panels wait below the bar, out of sight, until first shown.
    functionFrame_ = {0, f.functionTop, w, kPanelHeight};
    expressionFrame_ = {0, f.expressionTop, w, kPanelHeight};
    // Frame and hidden state are kept apart from the views because the panels don't exist yet;
    // functionPanel and expressionHolder start from these values.
    functionHidden_ = f.functionHidden;
    expressionHidden_ = f.expressionHidden;
    // Run once here so that the hidden states and button pictures agree with the layout's first
    // frame.
    applyLayout({});
    // Over everything: the share panel dims the whole screen when open.
    sharing_->buildPanel(root);
}

// Makes the panel on first use and returns the same one afterwards. Before buildViews there is no
// root and the result is null, so callers that may come early must check it.
ui::View* ChatCore::functionPanel() {
    if (!functionPanel_ && root_) {
        functionPanel_ = std::make_shared<ui::View>(functionFrame_);
        functionPanel_->setBackgroundColor(ui::Color::rgb255(244, 244, 244));
        functionPanel_->setHidden(functionHidden_);
        fillFunctionPanel();
        // Above the bar, under the expression panel and all the screen's own views.
        root_->insertSubviewAbove(functionPanel_, bar_.get());
    }
    return functionPanel_.get();
}

ui::View* ChatCore::expressionHolder() {
    if (!expressionHolder_ && root_) {
        expressionHolder_ = std::make_shared<ui::View>(expressionFrame_);
        expressionHolder_->setBackgroundColor(ui::Color::rgb255(244, 244, 244));
        expressionHolder_->setHidden(expressionHidden_);
        // The holder goes above the function panel if there is one, otherwise above the bar. A
        // function panel made later is inserted directly above the bar and so still lands beneath
        // the holder: the stacking is the same whichever panel is opened first.
        root_->insertSubviewAbove(expressionHolder_,
                                  functionPanel_ ? functionPanel_.get() : bar_.get());
    }
    return expressionHolder_.get();
}

// May be called before the panel exists: the items are then just stored, and functionPanel reads
// them when it is made.
void ChatCore::setPanelItems(std::vector<ChatPanelItem> items) {
    auto keys = [](const std::vector<ChatPanelItem>& list) {
        std::vector<std::string> out;
        for (const auto& item : list)
            out.push_back(item.key);
        return out;
    };
    // Compares keys and their order, before the old items are overwritten. A new title or picture
    // under the same key refills the panel but leaves it open; a new, missing or moved key puts it
    // away.
    const bool changed = keys(items) != keys(config_.panelItems);
    config_.panelItems = std::move(items);
    if (functionPanel_)
        fillFunctionPanel();
    // The items moved under a finger that may be on its way to one of them
    // (结案 where 重开 now is): the open panel is put away, and the next
    // "+" shows the new items before they can be tapped.
    if (changed && layout_ && layout_->status() == LayoutStatus::Function)
        putAway();
}

void ChatCore::fillFunctionPanel() {
    // The cover (a screen's own panel) stays over the new items.
    const auto views = functionPanel_->subviews();
    // Walks a copy of the subview list, since removing a view while walking the panel's own list
    // would upset the loop.
    for (const auto& view : views)
        if (view != functionCover_)
            view->removeFromSuperview();
    const double w = functionPanel_->bounds().width();
    // Four items a row, two rows.
    constexpr int kColumns = 4;
    const double cellWidth = w / kColumns;
    // Items past the eighth get no button.
    for (std::size_t i = 0; i < config_.panelItems.size() && i < 8; ++i) {
        const auto& item = config_.panelItems[i];
        const double x = cellWidth * static_cast<double>(i % kColumns);
        // Rows are 92 pt apart. On a panel 320 wide, item 5 falls in column 1 of row 1: x is 80, y
        // is 104, its 56 pt button is centred at x 92, and its label starts at y 164.
        const double y = 12 + 92 * static_cast<double>(i / kColumns);
        auto button = std::make_shared<ui::Button>(ui::Rect{x + (cellWidth - 56) / 2, y, 56, 56});
        const auto img = picture(item.image);
        if (!img.isNull())
            button->setImage(img);
        button->setBackgroundColor(ui::Color::white());
        button->setCornerRadius(8);
        // The key is copied into the handler, because setPanelItems may replace the item this
        // reference points to while the button still exists.
        const std::string key = item.key;
        button->addAction(ui::ControlEvent::TouchUpInside,
                          [this, key](ui::Control&) { host_.chatPanelItemSelected(key); });
        functionPanel_->addSubview(button);
        auto label = std::make_shared<ui::Label>(ui::Rect{x, y + 60, cellWidth, 18});
        label->setText(item.title);
        label->setFont(ui::Font::system(12));
        label->setTextColor(ui::Color::darkGray());
        label->setTextAlignment(ui::TextAlignment::Center);
        functionPanel_->addSubview(label);
    }
    // The new buttons were added on top of the cover, so it has to be raised again.
    if (functionCover_)
        functionPanel_->bringSubviewToFront(functionCover_.get());
}

// A call made before buildViews is dropped, not remembered.
void ChatCore::setInputOff(bool off) {
    if (!layout_)
        return;
    applyLayout(layout_->setInputOff(off, ui::Keyboard::shared().isVisible()));
}

// Made on first use inside its holder, and null while there is no root. Its handlers edit the
// draft through setDraft, so markStr_ stays in step with what the panel inserts or deletes.
TDExpView* ChatCore::expressionPanel() {
    if (!expressionPanel_ && expressionHolder()) {
        // A path set in the config wins; the shared one is used when it is empty.
        const std::string path =
            config_.expInfoPath.empty() ? tdExpInfoPath().string() : config_.expInfoPath;
        expressionPanel_ = std::make_shared<TDExpView>();
        expressionPanel_->initWithExpViewBySupView(*expressionHolder_, loadTDExpInfo(path));
        // The descriptions the panel offers, copied into the delete handler so that
        // draftAfterDelete can tell an emoticon from typed text.
        std::set<std::string> known;
        for (const auto& entry : expressionPanel_->expEntries())
            known.insert(entry.desc);
        expressionPanel_->handleDidSelectIMExpEvent = [this](const std::string&, const std::string& desc) {
            setDraft(draftWithEmoticon(textView_->text(), desc));
        };
        expressionPanel_->handleDelIMExpEvent = [this, known] {
            setDraft(draftAfterDelete(textView_->text(), known));
        };
        expressionPanel_->handleSendIMExpEvent = [this] { sendDraft(); };
        // A phrase goes out at once as a message of its own and leaves the draft untouched,
        // whether or not the send succeeds.
        expressionPanel_->handleSendPhrExpEvent = [this](const std::string& name, const std::string& desc) {
            const auto result = sender_->sendPhrase(name, desc);
            if (result.outcome != ChatSender::Outcome::Sent)
                host_.chatShowAlert(ChatSender::alertText(result.outcome));
        };
        expressionHolder_->addSubview(expressionPanel_);
    }
    return expressionPanel_.get();
}

// Brings the layout up to date with the keyboard and root size as they are now, without waiting
// for a notification.
void ChatCore::relayout() {
    if (!root_)
        return;
    const auto& keyboard = ui::Keyboard::shared();
    // The keyboard's frame is converted into root's coordinates because the layout's positions are
    // root's, and root need not start where the keyboard's coordinates do.
    const double top = root_->convertRectFrom(keyboard.frame(), nullptr).origin.y;
    layout_->resync(keyboard.isVisible(), top, root_->bounds().height());
    applyLayout({});
}

void ChatCore::appear() {
    // Observers are added just when none are held, so a second appear without a disappear between
    // them doesn't make each keyboard notice run twice.
    if (keyboardObservers_.empty()) {
        const auto core = lifetime_.of(this);
        // The keyboard posts on the default centre, wherever the rows' notices come from.
        auto& keyboardCenter = foundation::NotificationCenter::defaultCenter();
        keyboardObservers_.push_back(keyboardCenter.addObserver(
            this, ui::kKeyboardWillShowNotification,
            core.bind([](ChatCore& self, const foundation::Notification& n) {
                self.keyboardWillShow(n);
            })));
        keyboardObservers_.push_back(keyboardCenter.addObserver(
            this, ui::kKeyboardWillHideNotification,
            core.bind([](ChatCore& self, const foundation::Notification& n) {
                self.keyboardWillHide(n);
            })));
    }
    // Between disappear and appear no keyboard notice is heard, so the layout has to be caught up
    // here, before any scrolling that depends on the list's height.
    relayout();
    // Jumps to the newest rows once. With an empty window the flag stays unset, so a later appear
    // that finds rows still makes the jump.
    if (!reloadTableViewFlag_ && window_->size() > 0) {
        chatTableScrollToBottom(false);
        reloadTableViewFlag_ = true;
    }
    // The exchange empties the stored id before the reload starts, so the row is reloaded once and
    // an id stored meanwhile isn't wiped.
    if (!reloadOnAppear_.empty())
        reloadCellByMsgId(std::exchange(reloadOnAppear_, std::string()));
    if (conversation_.isRoom())
        checkMentionSelf();
}

void ChatCore::disappear() {
    voice_->stopIfRecorderFilePlaying();
    for (auto token : keyboardObservers_)
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    // Clearing the tokens matters as much as removing the observers: appear registers again just
    // when this list is empty.
    keyboardObservers_.clear();
}

void ChatCore::keyboardWillShow(const foundation::Notification& n) {
    if (!root_)
        return;
    // Uses the frame the keyboard will end at, not the present one, so the bar can move together
    // with it over the same duration.
    const double top = root_->convertRectFrom(ui::Keyboard::frameEnd(n), nullptr).origin.y;
    applyLayout(layout_->keyboardWillShow(top, ui::Keyboard::animationDuration(n)));
}

void ChatCore::keyboardWillHide(const foundation::Notification& n) {
    applyLayout(layout_->keyboardWillHide(ui::Keyboard::animationDuration(n)));
}

// Moves the list's top edge and keeps its bottom edge. Before the views exist the value is just
// stored, and buildViews uses it.
void ChatCore::setListTop(double top) {
    listTop_ = top;
    if (!table_ || !root_)
        return;
    // The offset at which the last row sits on the list's bottom edge. It is a lambda because it
    // is needed before and after the height changes: content of 1000 gives 400 in a list 600 high
    // and 464 in one 536 high.
    auto lastOffset = [this] {
        return table_->contentSize().height + table_->contentInset().bottom - table_->bounds().height();
    };
    // Has to be read before setFrame, which changes the height it depends on. The 1 pt of slack
    // lets a slightly rounded offset count as the end.
    const bool atTheEnd = table_->contentOffset().y >= lastOffset() - 1;
    const ui::Rect before = table_->frame();
    table_->setFrame({0, top, before.width(), before.maxY() - top});
    // Content shorter than the list is left alone; scrolling it to this offset would push its
    // first rows down from the top.
    if (atTheEnd && lastOffset() > -table_->contentInset().top)
        table_->setContentOffset({0, lastOffset()});
}

// Carries out what the layout decided. If the keyboard has to come or go, that is requested and
// the rest waits for its notification, which calls back here with new effects; otherwise the views
// move now.
void ChatCore::applyLayout(const InputLayoutEffects& fx) {
    if (!root_)
        return;
    if (fx.resignKeyboard)
        textView_->internalTextView()->resignFirstResponder();
    if (fx.requestKeyboard) {
        // The early return below skips the lines that normally swap the field and the talk button,
        // so leaving voice mode has to show the field here, before it asks for the keyboard.
        if (layout_->frame().voiceMode == false) {
            textView_->setHidden(false);
            fieldBackground_->setHidden(false);
            holdToTalk_->setHidden(true);
            holdToTalk_->setEnabled(false);
            setButtonPicture(*voiceButton_, "IM-Btn-R-New.png", "🎤");
        }
        textView_->internalTextView()->becomeFirstResponder();
    }
    // The duration and scroll request in fx are dropped on this path; the effects made from the
    // notification bring their own.
    if (fx.resignKeyboard || fx.requestKeyboard)
        return;  // the keyboard's notifications move the views
    // A copy, so the place closure keeps these positions even if the layout moves on.
    const auto f = layout_->frame();
    bar_->setHidden(f.inputHidden);
    const double w = root_->bounds().width();
    // A panel coming into sight is made first, where it waited.
    if (f.functionTop < screenHeight() && !f.functionHidden)
        functionPanel();
    if (f.expressionTop < screenHeight() && !f.expressionHidden)
        expressionPanel();
    // Updated after the panels are made above, so a new panel starts at its old frame and slides
    // from there to the new one.
    functionFrame_ = {0, f.functionTop, w, kPanelHeight};
    expressionFrame_ = {0, f.expressionTop, w, kPanelHeight};
    functionHidden_ = f.functionHidden;
    expressionHidden_ = f.expressionHidden;
    // Bar, list and panels move in one closure, so an animation carries them together without gaps
    // between them.
    auto place = [this, f, w] {
        bar_->setFrame({0, f.barY, w, f.barHeight});
        table_->setFrame({0, listTop_, w, f.tableHeight - listTop_});
        if (functionPanel_)
            functionPanel_->setFrame({0, f.functionTop, w, kPanelHeight});
        if (expressionHolder_)
            expressionHolder_->setFrame({0, f.expressionTop, w, kPanelHeight});
    };
    if (functionPanel_)
        functionPanel_->setHidden(f.functionHidden);
    if (expressionHolder_)
        expressionHolder_->setHidden(f.expressionHidden);
    if (functionCover_) {
        // The cover stays while the panel slides down and goes before the
        // panel comes up again, so the items show then.
        if (f.functionHidden || f.functionTop >= screenHeight()) {
            // First half of the cover's exit: with the panel down, the cover is just marked. On
            // the next pass that finds the panel in sight the branch below removes it, so
            // reopening with "+" shows the items.
            functionCoverLeaves_ = true;
        } else if (functionCoverLeaves_) {
            functionCover_->removeFromSuperview();
            functionCover_.reset();
        }
    }
    setButtonPicture(*expressionButton_, f.expressionToggleImage,
                     f.expressionToggleImage == "td_Emotion.png" ? "☺" : "⌨");
    textView_->setHidden(f.voiceMode);
    fieldBackground_->setHidden(f.voiceMode);
    holdToTalk_->setHidden(!f.voiceMode);
    holdToTalk_->setEnabled(f.voiceMode);
    setButtonPicture(*voiceButton_, f.voiceMode ? "IM-Btn-T.png" : "IM-Btn-R-New.png",
                     f.voiceMode ? "⌨" : "🎤");
    if (fx.duration > 0) {
        ui::Animator::animate(fx.duration, 0, ui::Animator::Curve::EaseOut, place);
    } else {
        place();
    }
    // Comes last because where the end lies depends on the list height that place sets.
    if (fx.scrollToBottom)
        chatTableScrollToBottom(true);
}

void ChatCore::voiceToggle() {
    // Saved on the way into voice mode, while the field still holds the typed text.
    if (!layout_->frame().voiceMode)
        textStr_ = textView_->text();
    applyLayout(layout_->voiceToggle(ui::Keyboard::shared().isVisible()));
    // Coming back, the saved text is used just if the field has become empty. If it still holds
    // "abc", it is left as it is.
    if (!layout_->frame().voiceMode && textView_->text().empty() && !textStr_.empty())
        textView_->setText(textStr_);
}

void ChatCore::plusButton() {
    applyLayout(layout_->plusButton(ui::Keyboard::shared().isVisible()));
}

void ChatCore::expressionToggle() {
    // Made before the layout changes, since applyLayout can return early for the keyboard without
    // reaching the point where it makes panels.
    expressionPanel();
    applyLayout(layout_->expressionToggle(ui::Keyboard::shared().isVisible()));
}

void ChatCore::putAway() { applyLayout(layout_->putAway(ui::Keyboard::shared().isVisible())); }

// Lays a screen's own view over the items. Null takes the present cover off; a different view
// replaces it, and the same view again is just refitted and shown.
void ChatCore::coverFunctionPanel(std::shared_ptr<ui::View> cover) {
    if (functionCover_ && functionCover_ != cover)
        functionCover_->removeFromSuperview();
    functionCover_ = std::move(cover);
    // Cancels an exit marked for the previous cover, or the new one would go on the next pass with
    // the panel in sight.
    functionCoverLeaves_ = false;
    if (!functionCover_ || !functionPanel())
        return;
    functionCover_->setFrame(functionPanel_->bounds());
    functionCover_->setHidden(false);
    if (functionCover_->superview() != functionPanel_.get())
        functionPanel_->addSubview(functionCover_);
}

void ChatCore::setDraft(const std::string& text) {
    if (!textView_)
        return;
    textView_->setText(text);
    // The next edit is compared with this text, so text put in by code isn't mistaken for
    // something the user has just typed.
    markStr_ = text;
}

// --- Sending ---

void ChatCore::sendDraft() {
    if (!textView_)
        return;
    const auto result = sender_->sendText(textView_->text());
    // On failure the draft stays in the field, so the user can try again.
    if (result.outcome != ChatSender::Outcome::Sent) {
        host_.chatShowAlert(ChatSender::alertText(result.outcome));
        return;
    }
    setDraft("");
    // The keyboard closes and reopens on the phone after a send; the layout
    // ignores that round trip.
    auto* field = textView_->internalTextView();
    if (field->isFirstResponder()) {
        // The flag covers just the two calls below; left on, it would make the layout ignore
        // later, real keyboard moves.
        layout_->setSendKeyPressed(true);
        field->resignFirstResponder();
        field->becomeFirstResponder();
        layout_->setSendKeyPressed(false);
    }
}

void ChatCore::sendShake() {
    const auto result = sender_->sendShake();
    if (result.outcome != ChatSender::Outcome::Sent)
        host_.chatShowAlert(ChatSender::alertText(result.outcome));
}

bool ChatCore::growingTextViewShouldReturn(ui::GrowingTextView& view) {
    // Return while an input method composes commits the composition and
    // sends nothing; the next Return sends.
    if (view.internalTextView()->markedTextRange().found()) {
        view.internalTextView()->unmarkText();
        return true;
    }
    sendDraft();
    return true;
}

void ChatCore::growingTextViewDidChange(ui::GrowingTextView& view) {
    // markStr_ is left alone too while text is being composed, so the committed text is compared
    // with the draft as it was before composition began.
    if (view.internalTextView()->markedTextRange().found())
        return;
    const std::string text = view.text();
    if (typedMentionSign(text, markStr_, false)) {
        // Without a navigation controller no picker opens, but markStr_ still moves on below.
        if (auto* nav = host_.chatNavigation()) {
            auto picker = std::make_shared<TDMentionPersonViewController>(app_.getUserMobile());
            picker->setDelegate(this);
            picker->setChatMember(host_.chatRoomMembers());
            nav->pushViewController(picker, true);
        }
    }
    // Comes after the check, which needs the previous text. Skipping it would let a later edit be
    // compared with an outdated draft and find the same "@" again.
    markStr_ = text;
}

void ChatCore::willChangeHeight(ui::GrowingTextView& view, double height) {
    (void)view;
    // The field has 4 pt above and below it: a field of 36 gives a bar of 44, one of 54 a bar of
    // 62.
    const double barHeight = height + 8;
    // Read before applyLayout resizes the list, as the scroll below is worked out from the
    // difference.
    const double listBefore = table_ ? table_->bounds().height() : 0;
    layout_->setBarHeight(barHeight);
    fieldBackground_->setFrame({fieldBackground_->frame().origin.x, 4,
                                fieldBackground_->frame().width(), barHeight - 8});
    applyLayout({});
    // The bar grows upwards over the list's bottom: the list scrolls by as
    // much, so the rows that were in sight above the bar stay in sight.
    if (!table_)
        return;
    const double shrink = listBefore - table_->bounds().height();
    // When the bar gets lower the list grows, and the offset is left as it is.
    if (shrink <= 0)
        return;
    ui::Point offset = table_->contentOffset();
    // The furthest offset allowed, held at the top for short content. With content of 1000 and the
    // list going from 500 to 482, shrink is 18, an offset of 500 becomes 518, and the end is also
    // 518, so the last row stays just above the bar.
    const double end = std::max(-table_->contentInset().top,
                                table_->contentSize().height + table_->contentInset().bottom -
                                    table_->bounds().height());
    offset.y = std::min(offset.y + shrink, end);
    table_->setContentOffset(offset);
}

void ChatCore::didSelectedMentionPerson(const std::string& name) {
    setDraft(draftWithPickedMember(textView_->text(), name));
    // The picker was pushed over the chat, so the field asks for the keyboard again to let the
    // user go on typing.
    textView_->internalTextView()->becomeFirstResponder();
}

// Does nothing for an empty number or the user's own.
void ChatCore::mentionMember(const std::string& mobile) {
    if (mobile.empty() || mobile == app_.getUserMobile())
        return;
    textView_->internalTextView()->becomeFirstResponder();
    // The mention replaces whatever draft was there. It is stored in textStr_ as well, the text
    // voiceToggle falls back on when the field is empty.
    textStr_ = mentionText(app_.nameFromDBMobile(mobile));
    setDraft(textStr_);
}

}  // namespace chatcore
