#pragma once
// The voice row of a question's or a short process's detail: up to three
// clips side by side, each in a fixed slot, playing when tapped (one at a
// time). A clip already on the phone shows at once; the others show a
// placeholder while the voice-clip cache downloads them. Filling the row
// again first takes away what the last filling put there, and leaving the
// screen stops every clip.

#include <memory>
#include <string>
#include <vector>

#include "chat/screen/QueDetailRows.h"
#include "platform/foundation/Json.h"

namespace foundation {
class NotificationCenter;
}
namespace media {
class VoiceClipCache;
}

namespace questions {

class TDAudioView;

class QueDetailVoiceCellView : public chatscreen::QueVoiceRow {
  public:
    static constexpr int kSlots = 3;
    static constexpr double kHeight = 60;
    static constexpr const char* kPlaceholderPicture = "TDAskDetailLoadingDefault.png";

    QueDetailVoiceCellView(std::shared_ptr<media::VoiceClipCache> cache,
                           foundation::NotificationCenter* center = nullptr);
    ~QueDetailVoiceCellView() override;

    // The voices (`ATTACHMENT_URL` each); entries past the slots are not shown.
    void initWithVoiceList(const foundation::Json& voices) override;
    // Stops and takes away every clip and placeholder.
    void removeDetailVoiceSubViews() override;

    // The slot's clip, or null (tests and hosts look at it).
    TDAudioView* clipAt(int slot) const;
    bool isWaitingAt(int slot) const;
    ui::View* slotView(int slot) const;

    void layoutSubviews() override;

  private:
    void putClip(int slot, const std::string& path);
    ui::Rect markerFrame(int slot) const;

    std::shared_ptr<media::VoiceClipCache> cache_;
    foundation::NotificationCenter* center_;
    std::vector<std::shared_ptr<ui::View>> slots_;
    std::vector<std::shared_ptr<TDAudioView>> clips_;
    std::vector<std::shared_ptr<ui::View>> placeholders_;
    // Bumped by every filling: a download for an earlier filling places nothing.
    int filling_ = 0;
};

}  // namespace questions
