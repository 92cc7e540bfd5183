#pragma once
// The attachment rows under the tabs of a question chat's drop-down. They
// are the question detail's own rows, made by the questions library (which
// builds on this one); the chat screen gets their maker through its
// dependencies and knows only what the drop-down asks of them.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/View.h"

namespace ui {
class ViewController;
}

namespace chatscreen {

// Pictures, videos or scanned codes of one list, each tap opening its viewer.
class QueAttachmentRow : public ui::View {
  public:
    using ui::View::View;
    // The screen that presents the viewers.
    virtual void setCellViewTopVC(ui::ViewController* topVC) = 0;
    // "camera" (pictures and videos) or "scan" (scanned codes).
    virtual void updateQueDetailViewByType(const std::string& type, const foundation::Json& infoList) = 0;
};

// The voice clips of a question, one playing at a time.
class QueVoiceRow : public ui::View {
  public:
    using ui::View::View;
    // Items with `ATTACHMENT_URL`; replaces what the last filling showed.
    virtual void initWithVoiceList(const foundation::Json& voices) = 0;
    // Stops and takes away every clip.
    virtual void removeDetailVoiceSubViews() = 0;
};

// The three tabs over the rows, in their order on screen.
enum class QueDetailTab { kCamera, kVoice, kScan };
// The tab a question opens on: the first of pictures and videos ("camera"),
// voice clips ("voices") and scanned codes ("scanCodes") that has any, else
// pictures.
QueDetailTab firstQueDetailTab(const foundation::Json& detail);
// A tab's caption and its icon, chosen or not.
const char* queDetailTabCaption(QueDetailTab tab);
const char* queDetailTabPicture(QueDetailTab tab, bool chosen);

// Null makers: the drop-down shows the question's text only.
struct QueDetailRowMaker {
    std::function<std::shared_ptr<QueAttachmentRow>()> attachmentRow;
    std::function<std::shared_ptr<QueVoiceRow>()> voiceRow;
    explicit operator bool() const { return attachmentRow && voiceRow; }
};

}  // namespace chatscreen
