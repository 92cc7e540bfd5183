#pragma once
// The attachment strip of a bulletin: up to five file-type icons. A tap
// downloads the attachment into the notice file folder, or, once it is there,
// hands the local file to the delegate, which offers it to other apps.
//
// The server's addresses are not trusted: an attachment whose address is no
// plain web address gets no slot, a local name is a digest of the whole
// address and a safe last piece of it (two addresses never share a file, and
// no address names a folder or climbs out of one), and only a regular file
// inside the folder is ever handed on.

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "notices/NoticeContext.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Alive.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace notices {

class TDNoitceAttachmentsDelegate {
  public:
    virtual ~TDNoitceAttachmentsDelegate() = default;
    // The local copy to open.
    virtual void openInOtherApp(const std::string& path) = 0;
};

// The icon of an address, by its ending (lower case).
std::string attachmentIconName(const std::string& url);
// The local file name of an address, or nothing for an unusable address.
std::optional<std::string> attachmentLocalName(const std::string& url);

class TDAttachmentsView : public ui::View {
  public:
    static constexpr int kSlots = 5;
    static constexpr double kHeight = 64;

    explicit TDAttachmentsView(NoticeContext context, const ui::Rect& frame = {0, 0, 300, kHeight});

    // Not retained.
    void setDelegate(TDNoitceAttachmentsDelegate* delegate) { delegate_ = delegate; }
    // Keeps the usable attachments ({url}) and shows the first five.
    void initWithAttachmentList(const foundation::Json& list, const std::string& pkId);
    // The tap on slot `tag` (1 to 5).
    void attachmentDidClick(int tag);

    const std::vector<std::string>& dataList() const { return urls_; }
    const std::string& priKeyId() const { return priKeyId_; }
    ui::ImageView* slot(int index) const { return slots_.at(std::size_t(index)).get(); }
    bool isDownloading(const std::string& url) const { return downloading_.count(url) > 0; }

  private:
    void setImgViewByIndex(int index, const std::string& icon);

    NoticeContext context_;
    TDNoitceAttachmentsDelegate* delegate_ = nullptr;
    std::vector<std::string> urls_;
    std::string priKeyId_;
    std::set<std::string> downloading_;
    std::array<std::shared_ptr<ui::ImageView>, kSlots> slots_;
    // Last: it ends first. The strip may be a plain member of its screen.
    ui::Lifetime lifetime_;
};

}  // namespace notices
