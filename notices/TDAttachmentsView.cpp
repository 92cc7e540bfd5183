/*
 * Shows a row of attachment icons and, on a tap, opens the file or downloads it first. A new list
 * is reduced to the addresses that give a local file name; the slots then get their icons in that
 * order, slot i with tag i + 1. A tap turns the tag back into an address and looks for the file
 * under its derived name. A finished download only changes the icon's opacity, so opening the file
 * takes another tap.
 */
#include "notices/TDAttachmentsView.h"

#include <algorithm>
#include <filesystem>

#include "app/DownloadAddress.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/SafeName.h"
#include "platform/foundation/WebAddress.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/GestureRecognizer.h"

namespace notices {

namespace {

constexpr double kIconSize = 44;
// Counted on the address as written, where an escaped byte such as %20 takes three.
constexpr std::size_t kMaxPieceBytes = 80;

std::string lower(std::string text) {
    // Changes only A to Z; other bytes, such as those of UTF-8 characters, stay as they are,
    // whatever the locale.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool endsWith(const std::string& text, const std::string& end) {
    // The length is compared first, because the subtraction would wrap around for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The address without its query and fragment.
std::string pathPart(const std::string& url) {
    // A missing mark gives npos, the largest value, so the smaller result is the first mark
    // present, or the whole text without either: "a.pdf?x#y" is cut at 5.
    return url.substr(0, std::min(url.find('?'), url.find('#')));
}

}  // namespace

std::string attachmentIconName(const std::string& url) {
    const std::string path = lower(pathPart(url));
    struct Kind {
        std::vector<std::string> endings;
        const char* icon;
    };
    static const std::vector<Kind> kinds = {
        {{".zip", ".rar"}, "file_zip.png"},
        {{".gif", ".jpg", ".jpeg", ".bmp", ".png"}, "file_img.png"},
        {{".txt"}, "file_txt.png"},
        {{".doc", ".docx"}, "file_doc.png"},
        {{".xls", ".xlsx"}, "file_xls.png"},
        {{".ppt", ".pptx"}, "file_ppt.png"}};
    // Endings are compared in lower case and without the query, so "REPORT.XLSX?v=2" gets the xls
    // icon.
    for (const Kind& kind : kinds)
        for (const std::string& ending : kind.endings)
            if (endsWith(path, ending))
                return kind.icon;
    // Any other file (a PDF, say) shows the file picture the chat's file rows
    // show, not the "+" of a slot to add to.
    return "ic_default_picture.png";
}

std::optional<std::string> attachmentLocalName(const std::string& url) {
    if (!foundation::isPlainWebAddress(url))
        return std::nullopt;
    const std::string path = pathPart(url);
    // In an address without a path, the last slash belongs to "://": with a four-letter scheme
    // that mark is at 4 and the slash at 6, which is 4 + 2. The check below uses this to keep the
    // host from passing as a file name.
    const std::size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    // Only the piece after the host is a file name.
    if (path.find("://") != std::string::npos && slash <= path.find("://") + 2)
        last.clear();
    // Taken over the full address with its query, so the same address finds its file again while
    // two addresses ending in the same name get separate files.
    const std::string digest = foundation::md5Hex(url).substr(0, 16);
    if (last.empty() || last.size() > kMaxPieceBytes || !foundation::safeFileName(last))
        return digest;
    return digest + "_" + last;
}

TDAttachmentsView::TDAttachmentsView(NoticeContext context, const ui::Rect& frame)
    : ui::View(frame), context_(std::move(context)) {
    for (int i = 0; i < kSlots; ++i) {
        // Slots stand 56 apart, at 10, 66, 122 and so on, centred in the height.
        auto slot = std::make_shared<ui::ImageView>(
            ui::Rect{10 + i * (kIconSize + 12), (kHeight - kIconSize) / 2, kIconSize, kIconSize});
        slot->setContentMode(ui::ContentMode::ScaleAspectFit);
        slot->setTag(i + 1);
        slot->setUserInteractionEnabled(true);
        const int tag = i + 1;
        slot->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
            [this, tag](ui::GestureRecognizer&) { attachmentDidClick(tag); }));
        addSubview(slot);
        slots_[std::size_t(i)] = slot;
    }
}

void TDAttachmentsView::initWithAttachmentList(const foundation::Json& list,
                                               const std::string& pkId) {
    urls_.clear();
    priKeyId_ = pkId;
    if (list.is_array()) {
        // A refused entry leaves no gap: if the second of three has no usable address, the third
        // moves into slot 1. Slots beyond the addresses are hidden.
        for (const foundation::Json& attachment : list) {
            const std::string url = foundation::jsonMemberString(attachment, "url").value_or("");
            if (attachmentLocalName(url))
                urls_.push_back(url);
        }
    }
    for (int i = 0; i < kSlots; ++i)
        setImgViewByIndex(i, i < int(urls_.size()) ? attachmentIconName(urls_[std::size_t(i)])
                                                   : std::string());
}

void TDAttachmentsView::setImgViewByIndex(int index, const std::string& icon) {
    if (index < 0 || index >= kSlots)
        return;
    ui::ImageView& slot = *slots_[std::size_t(index)];
    slot.setImage(icon.empty() ? ui::Image() : media::ImageResources::shared().imageNamed(icon));
    slot.setHidden(icon.empty());
    slot.setAlpha(1.0);
}

void TDAttachmentsView::attachmentDidClick(int tag) {
    if (tag <= 0 || tag > kSlots || std::size_t(tag) > urls_.size())
        return;
    const std::string url = urls_[std::size_t(tag - 1)];
    const auto name = attachmentLocalName(url);
    // Attachments come only from the file server.
    if (!name || !media::isMediaAddress(url))
        return;
    const auto path = foundation::safeJoin(context_.noticeFolder, *name);
    if (!path)
        return;
    std::error_code error;
    // Reads the entry itself without following a link, so a link does not count as a regular file.
    // A missing file goes on to the download.
    const auto status = std::filesystem::symlink_status(*path, error);
    if (!error && std::filesystem::exists(status)) {
        // Whatever else lies there (a folder, a link) is never handed on.
        if (std::filesystem::is_regular_file(status) && delegate_)
            delegate_->openInOtherApp(path->string());
        return;
    }
    if (downloading_.count(url))
        return;
    // Entered before the download starts, so the callback can remove it even if it runs at once.
    // Until then further taps on this address do nothing.
    downloading_.insert(url);
    ui::ImageView* slot = slots_[std::size_t(tag - 1)].get();
    slot->setAlpha(0.5);
    std::weak_ptr<ui::View> weakSlot =
        std::static_pointer_cast<ui::View>(slots_[std::size_t(tag - 1)]);
    context_.download(url, context_.noticeFolder, *name,
                      [view = lifetime_.of(this), weakSlot, url](bool ok) {
                          // Slot and view are checked separately, as either may be gone by now. A
                          // failure leaves the icon faint at 0.2, but the address is released
                          // either way, so another tap can try again.
                          if (auto s = weakSlot.lock())
                              s->setAlpha(ok ? 1.0 : 0.2);
                          if (auto self = view.lock())
                              self->downloading_.erase(url);
                      });
}

}  // namespace notices
