// The chat core's cells: the row kinds every chat shows, the layout of a
// chat cell with its avatar's tap and long press, and the row's own long
// press that opens the message menu.

#include "chat/screen/core/ChatCore.h"

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/cells/IMFallbackCell.h"
#include "chat/screen/cells/IMLocationCell.h"
#include "chat/screen/cells/IMRoomCell.h"
#include "chat/screen/cells/IMTextCell.h"
#include "chat/screen/cells/TDVideoCell.h"
#include "chat/screen/core/ChatExpressionRows.h"
#include "chat/screen/core/ChatFileKinds.h"
#include "chat/screen/core/ChatFileTransfer.h"
#include "chat/screen/core/ChatInputLayout.h"
#include "chat/screen/core/ChatLocation.h"
#include "chat/screen/core/ChatVideo.h"
#include "chat/screen/core/ChatVoice.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "ui/controls/WebImageLoader.h"

namespace chatcore {

using chatparts::textOf;

void ChatCore::registerStandardKinds() {
    // The text rows every chat shows; a screen adds its own kinds over these.
    auto kind = [this](const char* name, auto height, auto make) {
        ChatRowKind k;
        k.name = name;
        k.height = height;
        k.build = [this, make](const MessageInfo& row, int) -> std::shared_ptr<ui::TableViewCell> {
            return layOut(make(), row);
        };
        return k;
    };
    auto text = [] { return std::make_shared<IMTextCell>(); };
    auto notice = [] { return std::make_shared<IMRoomCell>(); };
    factory_->add("1", "", kind("IMTextCell", &ChatCellFactory::textRowHeight, text));
    factory_->add("10", "", kind("IMTextCell", &ChatCellFactory::callRecordHeight, text));
    factory_->add("22", "", kind("IMTextCell", &ChatCellFactory::shakeRowHeight, text));
    factory_->add("4", "", kind("IMRoomCell", &ChatCellFactory::roomNoticeHeight, notice));
    for (const char* style : {"1002", "1003", "1006"})
        factory_->add(style, "", kind("IMRoomCell", &ChatCellFactory::processNoticeHeight, notice));
    factory_->add("1001", "1", kind("IMTextCell", &ChatCellFactory::questionTextHeight, text));
    factory_->add("1001", "7", kind("IMTextCell", &ChatCellFactory::questionTextHeight, text));
    factory_->add("1001", "51", kind("IMRoomCell", &ChatCellFactory::questionTextHeight, notice));
    // Animated expressions fill themselves (the animation or the still
    // picture) before the layout.
    auto expServices = std::make_shared<AppIMExpCellServices>(app_, config_.store);
    auto expression = [this, expServices](const MessageInfo& row,
                                          int) -> std::shared_ptr<ui::TableViewCell> {
        auto cell = std::make_shared<IMExpCell>();
        cell->setServices(expServices);
        cell->setMInfo(row);
        cell->setMyAvatar(config_.myAvatar);
        cell->beganToSetExpCell();
        return layOut(cell, row);
    };
    factory_->add("6", "", ChatRowKind{"IMExpCell", expression, &expressionRowHeight});
    factory_->add("1001", "2",
                  ChatRowKind{"IMExpCell", expression, &questionExpressionRowHeight});
    // Location rows: the map opens at the row's place from the thumbnail.
    ChatRowKind place;
    place.name = "IMLocationCell";
    place.height = &ChatCellFactory::locationRowHeight;
    place.build = [this](const MessageInfo& row, int) -> std::shared_ptr<ui::TableViewCell> {
        auto cell = std::make_shared<IMLocationCell>();
        layOut(cell, row);
        cell->ipcImageBtn()->addAction(ui::ControlEvent::TouchUpInside,
                                       lifetime_.bind(this, [row](ChatCore& self, ui::Control&) {
                                           self.location_->openRow(row);
                                       }));
        return cell;
    };
    factory_->add("7", "", place);
    factory_->add("1001", "6", place);
    // Video rows: the preview's tap plays the video.
    ChatRowKind movie;
    movie.name = "TDVideoCell";
    movie.height = &ChatCellFactory::videoRowHeight;
    movie.rebuiltOnStatus = true;
    movie.build = [this](const MessageInfo& row, int) -> std::shared_ptr<ui::TableViewCell> {
        auto cell = std::make_shared<TDVideoCell>();
        layOut(cell, row);
        if (!cell->hasLocalPreview())
            loadVideoThumbnail(cell, row);
        cell->tapPreviewVideoGesture()->addAction(
            lifetime_.bind(this, [row](ChatCore& self, ui::GestureRecognizer& tap) {
                if (tap.state() == ui::GestureState::Ended)
                    self.video_->playVideo(row);
            }));
        return cell;
    };
    factory_->add("0005", "", movie);
    factory_->add("1001", "5", movie);
    addFileKinds(*factory_, [this](std::shared_ptr<ChatCell> cell, const MessageInfo& row) {
        return layOut(std::move(cell), row);
    });
    // Kinds nobody registered keep a row of their own.
    ChatRowKind fallback;
    fallback.name = "IMFallbackCell";
    fallback.height = [](const MessageInfo&, const ChatRowMetrics&) {
        return IMFallbackCell::kRowHeight;
    };
    fallback.build = [this](const MessageInfo& row, int) -> std::shared_ptr<ui::TableViewCell> {
        return layOut(std::make_shared<IMFallbackCell>(), row);
    };
    factory_->setFallback(std::move(fallback));
}

void ChatCore::loadVideoThumbnail(const std::shared_ptr<TDVideoCell>& cell, const MessageInfo& row) {
    auto files = config_.files ? config_.files : managerTransfer();
    const auto url = files ? files->downloadURL(textOf(row.mSmallImageURL)) : std::nullopt;
    if (!url)
        return;  // no thumbnail on the server: the loading picture stays
    std::weak_ptr<TDVideoCell> weak = cell;
    const std::string id = textOf(row.mMessageID);
    WebImageLoader::shared().loadImage(*url, [weak, id](ui::Image image) {
        auto shown = weak.lock();
        // A reused or rebuilt cell may show another row by now.
        if (!shown || image.isNull() || shown->hasLocalPreview() ||
            textOf(shown->mInfo().mMessageID) != id)
            return;
        shown->showPreview(image);
    });
}

std::shared_ptr<ChatCell> ChatCore::layOut(std::shared_ptr<ChatCell> cell, const MessageInfo& row) {
    const double width = table_ ? table_->bounds().width() : ui::Screen::main().bounds().width();
    cell->setFrame({0, 0, width, factory_->height(row)});
    cell->setComeFrom(ChatCell::comeFromForTableWidth(width));
    cell->setMInfo(row);
    cell->setMyAvatar(config_.myAvatar);
    cell->beganToLayout();
    if (auto* avatar = cell->avatarButton()) {
        // Whose head it is is all the tap needs, not a second copy of the row.
        MessageInfo head;
        head.mFrom = row.mFrom;
        head.mPhoneJID = row.mPhoneJID;
        avatar->addAction(
            ui::ControlEvent::TouchUpInside,
            lifetime_.bind(this, [head = std::move(head)](ChatCore& self, ui::Control&) {
                self.onClickCellHead(head);
            }));
    }
    // In a room a long press on a member's avatar starts a mention of them
    // (and no tap follows it: the press takes the touch).
    if (conversation_.isRoom() && row.mFrom == std::optional<std::string>("2")) {
        if (auto* avatar = cell->avatarButton()) {
            const std::string mobile = textOf(row.mPhoneJID);
            auto press = std::make_shared<ui::LongPressGestureRecognizer>(
                lifetime_.bind(this, [mobile](ChatCore& self, ui::GestureRecognizer& recognizer) {
                    if (recognizer.state() == ui::GestureState::Began)
                        self.mentionMember(mobile);
                }));
            press->setMinimumPressDuration(0.5);
            avatar->addGestureRecognizer(press);
        }
    }
    return cell;
}

std::shared_ptr<ui::TableViewCell> ChatCore::buildCell(const MessageInfo& row, int index) {
    auto cell = factory_->build(row, index);
    // The long press opens the message menu for this message, wherever its row is then.
    const std::string id = textOf(row.mMessageID);
    const auto core = lifetime_.of(this);
    std::weak_ptr<ui::TableViewCell> pressedCell = cell;
    auto onPress = core.bind([id, pressedCell](ChatCore& self, ui::GestureRecognizer& recognizer) {
        if (!self.table_)
            return;
        const ui::GestureState state = recognizer.state();
        const auto held = pressedCell.lock();
        auto* chatCell = dynamic_cast<ChatCell*>(held.get());
        if (state != ui::GestureState::Began) {
            if (chatCell &&
                (state == ui::GestureState::Ended || state == ui::GestureState::Cancelled ||
                 state == ui::GestureState::Failed))
                chatCell->showPressedBubble(false);
            return;
        }
        self.longPressRow(id, recognizer.locationInView(self.table_.get()));
        if (chatCell)
            chatCell->showPressedBubble(true);
    });
    if (auto* chatCell = dynamic_cast<ChatCell*>(cell.get()))
        attachRowControls(*chatCell, id);
    // A tap on the notice of a question waiting for its closing raises the
    // function panel, where the closing and the reopening are
    // (TDSingleTapCellAction): unless the panel is up already.
    if (auto* notice = dynamic_cast<IMRoomCell*>(cell.get());
        notice && notice->singleTap() && host_.chatNoticeTapRaisesPanel())
        notice->singleTap()->addAction(
            core.bind([](ChatCore& self, ui::GestureRecognizer& recognizer) {
                if (recognizer.state() != ui::GestureState::Ended || !self.layout_ ||
                    self.layout_->status() == LayoutStatus::Function || self.layout_->inputOff())
                    return;
                self.plusButton();
            }));
    if (auto* chatCell = dynamic_cast<ChatCell*>(cell.get()); chatCell && chatCell->longPressGesture()) {
        chatCell->longPressGesture()->addAction(onPress);
    } else {
        auto press = std::make_shared<ui::LongPressGestureRecognizer>(onPress);
        press->setMinimumPressDuration(0.5);
        cell->addGestureRecognizer(press);
    }
    return cell;
}

void ChatCore::openPicture(const std::string& messageId) {
    putAway();
    host_.chatOpenPicture(messageId);
}

void ChatCore::onClickCellHead(const MessageInfo& row) {
    if (voice_->isRecording())
        return;
    voice_->stopIfRecorderFilePlaying();
    const std::string& from = textOf(row.mFrom);
    const std::string mobile =
        from == "1" ? app_.getUserMobile() : from == "2" ? textOf(row.mPhoneJID) : std::string();
    if (mobile.empty())
        return;
    putAway();
    openPersonCard(mobile);
}

void ChatCore::openPersonCard(const std::string& mobile) {
    ui::NavigationController* nav = host_.chatNavigation();
    if (mobile.empty() || !config_.personCard || !nav)
        return;
    if (auto card = config_.personCard(mobile))
        nav->pushViewController(std::move(card), true);
}

}  // namespace chatcore
