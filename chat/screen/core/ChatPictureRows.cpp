/*
 * Draws picture rows and brings in their thumbnails. build looks for the thumbnail on disk; when
 * it is missing, the cell shows the loading picture and fetchThumbnail asks the file server for
 * the file. Download and cell meet through the disk alone: once the file has arrived the row is
 * reloaded, build runs again and now finds it. What has failed is remembered by message id in
 * fetches_, which both build and a tap consult before anything is fetched.
 */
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

// Both callbacks work by message id, since a cell may have been rebuilt while a fetch ran. The
// first reloads the whole row, so that build picks the new file up from disk; the second swaps
// only the picture in the cell already built.
ChatPictureRows::ChatPictureRows(ChatCore& core, MySingleton& app,
                                 std::shared_ptr<ChatFileTransfer> files)
    : core_(core),
      app_(app),
      files_(std::move(files)),
      fetches_({[this](const std::string& id) { core_.reloadCellByMsgId(id); },
                [this](const std::string& id) { showThumbnail(id, "Loadfail.png"); }}) {}

// Ended while the other members are still whole: downloads and taps reach this object through
// handles from lifetime_.
ChatPictureRows::~ChatPictureRows() {
    lifetime_.end();
}

// One kind under two keys: style "2", and style "1001" with subtype "3". The closures hold this
// object directly, so the factory must not call them once it is gone.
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

// Null means no path, an unreadable file or one that does not decode; callers treat the three
// alike, as a thumbnail still to be fetched. The file is read and decoded on each call, with
// nothing kept here.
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
        // from_chars reads the leading digits and leaves bytes at 0 when there are none or the
        // number does not fit: "20480" gives 20480, "abc" gives 0.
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
    // Only the height of the sample text counts, so the row's real size need not be worked out
    // here. A box of 100 and a size line of 14 make 100 + 14 + 47 = 161 before the status, date
    // and sender parts.
    const double sizeLine =
        ui::TextMeasurer::current().size("99.99KB", IMPicCell::sizeFont()).height;
    return metrics.statusHeight(row) + box + sizeLine + 47 + ChatRowMetrics::dateAdjustment(row) +
           metrics.senderLine(row);
}

std::shared_ptr<IMPicCell> ChatPictureRows::build(const MessageInfo& row) {
    auto cell = std::make_shared<IMPicCell>();
    ui::Image thumbnail = localThumbnail(row);
    if (thumbnail.isNull()) {
        // Asked before fetching: a row known as failed must not start over each time it is
        // rebuilt. Only a tap clears the way for another try.
        if (fetches_.isFailed(textOf(row.mMessageID))) {
            thumbnail = resource("Loadfail.png");
        } else {
            thumbnail = resource("Loading.png");
            fetchThumbnail(row);
        }
    }
    cell->setIpcMessagePic(thumbnail);
    cell->setIpcSizeText(sizeText(row));
    core_.layOut(cell, row);
    // The row is captured by value, as the reference given to build may be gone by the time of the
    // tap.
    cell->ipcImageBtn()->addAction(ui::ControlEvent::TouchUpInside,
                                   lifetime_.bind(this, [row](ChatPictureRows& self, ui::Control&) {
                                       self.tapped(row);
                                   }));
    return cell;
}

void ChatPictureRows::tapped(const MessageInfo& row) {
    // retry is asked only when there is no local thumbnail. If it refuses, as for a row not marked
    // failed, the tap opens the viewer like on a finished picture.
    const std::string id = textOf(row.mMessageID);
    // A picture shown as failed: the tap tries again.
    if (!localThumbnail(row).isNull() || !fetches_.retry(id)) {
        core_.openPicture(id);
        return;
    }
    showThumbnail(id, "Loading.png");
}

// The function given to fetches_ may run again for later attempts, so it holds a weak handle and
// its own copy of the row. It returns false when no download could be started; after true, the
// outcome comes through done.
void ChatPictureRows::fetchThumbnail(const MessageInfo& row) {
    const auto rows = lifetime_.of(this);
    fetches_.start(textOf(row.mMessageID), [rows, row](std::function<void(bool)> done) {
        auto self = rows.lock();
        if (!self)
            return false;
        // Own rows name the small picture's id in their body; received rows keep it.
        const std::string fileId =
            textOf(row.mFrom) == "1"
                ? self->app_.getStringFromBody(textOf(row.mMessage), "smallfileid=")
                : textOf(row.mSmallImageURL);
        const auto url = self->files_ ? self->files_->downloadURL(fileId) : std::nullopt;
        // The local name comes from mSmallImageURL for own rows too, although their download goes
        // by the id in the body.
        const auto name = messaging::XMPPDelegateReceive::localNameOf(textOf(row.mSmallImageURL));
        if (!url || !name)
            return false;
        self->files_->download(
            *url, self->app_.getImageInfoPath(), *name,
            [rows, row, done, file = *name] {
                auto self = rows.lock();
                if (!self)
                    return;
                // The same test that build makes. Reporting success for a file that does not
                // decode would reload a row that still has no thumbnail.
                const bool picture = !self->localThumbnail(row).isNull();
                // It came, but it is no picture: not kept, and it counts as a failure.
                if (!picture)
                    (void)foundation::files::remove(
                        std::filesystem::path(self->app_.getImageInfoPath()) / file);
                done(picture);
            },
            [done](const foundation::Status&) { done(false); });
        return true;
    });
}

void ChatPictureRows::showThumbnail(const std::string& messageId, const char* picture) {
    if (auto index = core_.rows().indexOf(messageId)) {
        // A row that has no built cell, or a cell of another type, is left alone; build chooses
        // the right picture when the row is next drawn.
        if (auto cell = std::dynamic_pointer_cast<IMPicCell>(core_.rows().builtCellAt(*index)))
            cell->showThumbnail(resource(picture), true);
    }
}

}  // namespace chatcore
