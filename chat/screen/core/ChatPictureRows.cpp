#include "chat/screen/core/ChatPictureRows.h"

#include <charconv>
#include <filesystem>

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/cells/IMPicCell.h"
#include "chat/screen/core/ChatCore.h"
#include "chat/screen/core/ChatFileTransfer.h"
#include "messaging/reception/XMPPDelegateReceive.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/TextMeasurer.h"

namespace chatcore {

using chatparts::textOf;

namespace {

// A thumbnail is a picture of a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxThumbnailBytes = 4u << 20;

ui::Image resource(const char* name) { return media::ImageResources::shared().imageNamed(name); }

}  // namespace

ChatPictureRows::ChatPictureRows(ChatCore& core, MySingleton& app,
                                 std::shared_ptr<ChatFileTransfer> files)
    : core_(core), app_(app), files_(std::move(files)) {}

ChatPictureRows::~ChatPictureRows() {
    lifetime_.end();
}

void ChatPictureRows::registerKinds(ChatCellFactory& factory) {
    ChatRowKind kind;
    kind.name = "IMPicCell";
    kind.build = [this](const MessageInfo& row, int) -> std::shared_ptr<ui::TableViewCell> {
        return build(row);
    };
    kind.height = [this](const MessageInfo& row, const ChatRowMetrics& metrics) {
        return height(row, metrics);
    };
    factory.add("2", "", kind);
    factory.add("1001", "3", kind);
}

ui::Image ChatPictureRows::localThumbnail(const MessageInfo& row) const {
    const auto path = app_.getIMImagePathWithURL(textOf(row.mSmallImageURL),
                                                 textOf(row.mSmallImageNameOrRecordTime));
    if (!path)
        return {};
    auto bytes = foundation::files::readFile(*path, kMaxThumbnailBytes);
    if (!bytes.isOk())
        return {};
    auto picture = media::decodeImage(*bytes);
    return picture.isOk() ? *picture : ui::Image();
}

std::string ChatPictureRows::sizeText(const MessageInfo& row) const {
    const std::string announced = app_.getStringFromBody(textOf(row.mMessage), "filesize=");
    if (!announced.empty()) {
        long long bytes = 0;
        std::from_chars(announced.data(), announced.data() + announced.size(), bytes);
        return app_.stringValueForSize(bytes);
    }
    if (const auto path = app_.getIMImagePathWithURL(textOf(row.mBigImageOrRecordURL),
                                                     textOf(row.mBigImaggOrRecordName)))
        return app_.stringValueForSize(app_.fileSizeAtPath(*path));
    return "0 KB";
}

double ChatPictureRows::height(const MessageInfo& row, const ChatRowMetrics& metrics) const {
    ui::Image thumbnail = localThumbnail(row);
    if (thumbnail.isNull())
        thumbnail = resource("Loading.png");
    const double box = IMPicCell::thumbnailBox(thumbnail).height;
    const double sizeLine =
        ui::TextMeasurer::current().size("99.99KB", IMPicCell::sizeFont()).height;
    return metrics.statusHeight(row) + box + sizeLine + 47 + ChatRowMetrics::dateAdjustment(row) +
           metrics.senderLine(row);
}

std::shared_ptr<IMPicCell> ChatPictureRows::build(const MessageInfo& row) {
    auto cell = std::make_shared<IMPicCell>();
    const std::string id = textOf(row.mMessageID);
    ui::Image thumbnail = localThumbnail(row);
    if (thumbnail.isNull()) {
        const auto fetch = fetches_.find(id);
        if (fetch != fetches_.end() && fetch->second.failed) {
            thumbnail = resource("Loadfail.png");
        } else {
            thumbnail = resource("Loading.png");
            if (fetch == fetches_.end())
                fetchThumbnail(row);
        }
    }
    cell->setIpcMessagePic(thumbnail);
    cell->setIpcSizeText(sizeText(row));
    core_.layOut(cell, row);
    cell->ipcImageBtn()->addAction(ui::ControlEvent::TouchUpInside,
                                   lifetime_.bind(this, [row](ChatPictureRows& self, ui::Control&) {
                                       self.tapped(row);
                                   }));
    return cell;
}

void ChatPictureRows::tapped(const MessageInfo& row) {
    const std::string id = textOf(row.mMessageID);
    const auto fetch = fetches_.find(id);
    if (fetch == fetches_.end() || !fetch->second.failed || !localThumbnail(row).isNull()) {
        core_.openPicture(id);
        return;
    }
    // A picture shown as failed: the tap tries again, as many times anew.
    fetches_.erase(fetch);
    if (auto index = core_.rows().indexOf(id)) {
        if (auto cell = std::dynamic_pointer_cast<IMPicCell>(core_.rows().builtCellAt(*index)))
            cell->showThumbnail(resource("Loading.png"), true);
    }
    fetchThumbnail(row);
}

void ChatPictureRows::fetchThumbnail(const MessageInfo& row) {
    const std::string id = textOf(row.mMessageID);
    ++fetches_[id].attempts;
    const auto rows = lifetime_.of(this);
    // Own rows name the small picture's id in their body; received rows keep it.
    const std::string fileId = textOf(row.mFrom) == "1"
                                   ? app_.getStringFromBody(textOf(row.mMessage), "smallfileid=")
                                   : textOf(row.mSmallImageURL);
    const auto url = files_ ? files_->downloadURL(fileId) : std::nullopt;
    const auto name = messaging::XMPPDelegateReceive::localNameOf(textOf(row.mSmallImageURL));
    if (!url || !name) {
        // Nothing to fetch from: the row shows that its picture is missing.
        fetches_[id].attempts = kMaxThumbnailAttempts;
        foundation::DispatchQueue::main()->async(
            rows.bind([row](ChatPictureRows& self) { self.thumbnailFailed(row); }));
        return;
    }
    files_->download(*url, app_.getImageInfoPath(), *name,
                     rows.bind([row, file = *name](ChatPictureRows& self) {
                         self.thumbnailArrived(row, file);
                     }),
                     [failed = rows.bind([row](ChatPictureRows& self) {
                          self.thumbnailFailed(row);
                      })](const foundation::Status&) mutable { failed(); });
}

void ChatPictureRows::thumbnailArrived(const MessageInfo& row, const std::string& fileName) {
    const std::string id = textOf(row.mMessageID);
    if (!localThumbnail(row).isNull()) {
        fetches_.erase(id);
        core_.reloadCellByMsgId(id);
        return;
    }
    // It came, but it is no picture: not kept, and it counts as a failure.
    (void)foundation::files::remove(std::filesystem::path(app_.getImageInfoPath()) / fileName);
    thumbnailFailed(row);
}

void ChatPictureRows::thumbnailFailed(const MessageInfo& row) {
    const std::string id = textOf(row.mMessageID);
    auto fetch = fetches_.find(id);
    if (fetch == fetches_.end())
        return;
    const int attempts = fetch->second.attempts;
    if (attempts >= kMaxThumbnailAttempts) {
        fetch->second.failed = true;
        showFailed(id);
        return;
    }
    foundation::Clock::Duration pause = kFirstThumbnailPause;
    for (int i = 1; i < attempts; ++i)
        pause *= 2;
    foundation::DispatchQueue::main()->asyncAfter(
        pause, lifetime_.bind(this, [row](ChatPictureRows& self) { self.fetchThumbnail(row); }));
}

void ChatPictureRows::showFailed(const std::string& messageId) {
    if (auto index = core_.rows().indexOf(messageId)) {
        if (auto cell = std::dynamic_pointer_cast<IMPicCell>(core_.rows().builtCellAt(*index)))
            cell->showThumbnail(resource("Loadfail.png"), true);
    }
}

}  // namespace chatcore
