// The chat core's voice rows and speak button; the recording and playing
// themselves are ChatVoice's.

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/cells/IMRecCell.h"
#include "chat/screen/core/ChatCore.h"

namespace chatcore {

using chatparts::textOf;

// Voice messages are wired into the chat here, as rows and as the bar's talk button.
// registerVoiceKinds makes voice_ from the core's other parts and registers a row kind whose cells
// pass their taps to it. connectSpeakButton sends the button's touches to the same object, so it
// has to run later. The parts are mostly plain pointers, so sender_, window_ and uploads_ must be
// set before and outlive voice_.
void ChatCore::registerVoiceKinds() {
    ChatVoiceParts parts;
    parts.conversation = &conversation_;
    parts.store = config_.store;
    parts.sender = sender_.get();
    parts.rows = window_.get();
    parts.app = &app_;
    parts.center = &center_;
    // The config's own file transfer is used if there is one, otherwise the shared one.
    parts.files = config_.files ? config_.files : managerTransfer();
    parts.uploads = uploads_.get();
    const auto core = lifetime_.of(this);
    parts.isBack = core.bind([](ChatCore& self) { return self.host_.chatIsBack(); });
    parts.reloadRow = core.bind(
        [](ChatCore& self, const std::string& messageId) { self.reloadCellByMsgId(messageId); });
    voice_ = std::make_unique<ChatVoice>(std::move(parts));

    ChatRowKind kind;
    kind.name = "IMRecCell";
    kind.height = &ChatVoice::rowHeight;
    kind.rebuiltOnStatus = true;
    kind.build = [this](const MessageInfo& row, int) -> std::shared_ptr<ui::TableViewCell> {
        auto cell = std::make_shared<IMRecCell>();
        // The clip finder captures the app and not the core, so a cell can look up its clip
        // without reaching through the core.
        MySingleton* app = &app_;
        cell->setClipFinder([app](const MessageInfo& r) -> std::optional<std::filesystem::path> {
            auto found = app->getIMAVPathWithURL(textOf(r.mBigImageOrRecordURL), textOf(r.mBigImaggOrRecordName));
            return found ? std::optional<std::filesystem::path>(*found) : std::nullopt;
        });
        layOut(cell, row);
        // The id is copied because the handler runs long after build returns, and an id still
        // finds the message when rows above it come or go.
        const std::string messageId = textOf(row.mMessageID);
        cell->ircBubbleBtn()->addAction(
            ui::ControlEvent::TouchUpInside,
            lifetime_.bind(this, [messageId](ChatCore& self, ui::Control&) {
                self.voice_->onClickIMRecMeg(messageId);
            }));
        voice_->cellBuilt(row);
        return cell;
    };
    // Both registrations share one kind, so the two message types get the same cell, height and
    // tap handling.
    factory_->add("3", "", kind);
    factory_->add("1001", "4", kind);
}

void ChatCore::connectSpeakButton() {
    if (root_)
        voice_->createRecorderView(*root_);
    // Pressing starts, and letting go ends in one of two ways: inside the button or outside it.
    // Each goes to its own method, so voice_ can tell them apart.
    holdToTalk_->addAction(ui::ControlEvent::TouchDown, [this](ui::Control&) { voice_->onClickBtnSpeak(); });
    holdToTalk_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { voice_->onClickBtnSpeakOver(); });
    holdToTalk_->addAction(ui::ControlEvent::TouchUpOutside,
                           [this](ui::Control&) { voice_->onClickBtnSpeakOverOutside(); });
}

}  // namespace chatcore
