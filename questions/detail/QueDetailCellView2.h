#pragma once
// The attachment row of a question's detail and of the chat's question
// drop-down: up to five pictures, videos or scanned codes of one list, each
// in a fixed slot. A tap opens what fits the slot: the photo browser over
// every picture of the row, the movie player, or the code popup (reading
// only). Pictures and videos are fetched only from the file server's
// download path; any other address leaves its slot in the empty look.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chat/screen/QueDetailRows.h"
#include "platform/foundation/Json.h"
#include "questions/ask/AskSlots.h"

namespace photos {
class TDScanResultView;
}
namespace ui {
class Label;
}  // namespace ui

namespace questions {

class QueDetailCellView2 : public chatscreen::QueAttachmentRow {
  public:
    static constexpr int kSlots = 5;
    static constexpr int kPictureTag = 66;
    static constexpr int kTextTag = 67;
    static constexpr int kVideoMarkTagBase = 80;
    static constexpr double kHeight = 90;

    // Takes a video's first frame (a null picture when there is none);
    // `done` may run on any thread.
    using FirstFrame = std::function<void(const std::string& url, std::function<void(const ui::Image&)> done)>;

    // `downloadBase`: the only prefix a picture's or video's address may
    // have. `firstFrame`: default the app's (libav, on a background queue).
    explicit QueDetailCellView2(std::string downloadBase, FirstFrame firstFrame = nullptr);

    void setCellViewTopVC(ui::ViewController* topVC) override { topVC_ = topVC; }
    ui::ViewController* topVC() const { return topVC_; }

    // "camera" ("影像") or "scan" ("扫码"); other types leave the slots empty.
    void updateQueDetailViewByType(const std::string& type, const foundation::Json& infoList) override;
    void resetAllSubViews();

    // The tap on slot `index` (0 to 4).
    void showContentAction(int index);
    // The photo browser over the row's pictures, starting at slot `index`.
    void showAllImageByIndex(int index);

    const std::string& type() const { return type_; }
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::View* slot(int index) const;
    ui::Button* buttonAt(int index) const;
    ui::ImageView* pictureAt(int index) const;
    ui::Label* textAt(int index) const;
    ui::ImageView* videoMarkAt(int index) const;
    // The code popup opened last.
    photos::TDScanResultView* resultView() const { return resultView_.get(); }
    // The address a picture or video slot holds ("" otherwise).
    std::string addressAt(int index) const;
    // First frames taken so far, by video address (kept for the row's life).
    const std::map<std::string, ui::Image>& cacheInfo() const { return cacheInfo_; }

    void layoutSubviews() override;

  private:
    bool isAllowedAddress(const std::string& address) const;
    void setTextByStr(const std::string& text, int index);
    void setImageByURL(const std::string& url, int index);
    void setVideoByURL(const std::string& url, int index);

    void applyFirstFrame(const std::string& url, const ui::Image& still);

    std::string downloadBase_;
    FirstFrame firstFrame_;
    std::map<std::string, ui::Image> cacheInfo_;
    std::set<std::string> framing_;  // first frames on their way
    ui::ViewController* topVC_ = nullptr;
    std::string type_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::View> contentView_;
    std::vector<AskSlot> slots_;
    std::vector<std::shared_ptr<ui::Label>> texts_;
    std::vector<std::shared_ptr<ui::ImageView>> videoMarks_;
    std::vector<std::string> addresses_;
    std::shared_ptr<photos::TDScanResultView> resultView_;
    // Bumped by every filling: a picture for an earlier filling is dropped.
    int filling_ = 0;
};

}  // namespace questions
