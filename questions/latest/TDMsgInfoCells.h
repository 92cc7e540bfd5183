#pragma once
// The two rows of the latest-messages screen that are its own: a message's
// small picture in a bubble and a message's text in a bubble sized to it.
// Both are placed from fixed positions, so a reused row sits exactly where a
// new one does.
//
// A small picture that is not here yet is fetched through the screen's
// ThumbnailFetches, as the chat fetches its pictures: tried again a few
// times, then shown as failed; a tap on a failed picture tries again, a tap
// on any other shows the big picture full screen.
//
// Main thread only; downloads answer on the main queue.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/Alive.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class MySingleton;

namespace chatcore {
class ChatFileTransfer;
class ThumbnailFetches;
}

namespace questions {

struct MsgInfoFiles {
    MySingleton* app = nullptr;                         // default MySingleton::instance()
    std::shared_ptr<chatcore::ChatFileTransfer> files;  // default the app's managers
    std::string pictureFolder;                          // default the app's chat pictures
};

// Where a stored file address is fetched from and kept: nothing when the
// address is none of the file server's or its name is not a safe file name.
struct MsgInfoFile {
    std::string url;
    std::string folder;
    std::string name;
    std::string path() const;
};
std::optional<MsgInfoFile> msgInfoFile(const MsgInfoFiles& files, const std::string& address);

class TDImageCell : public ui::TableViewCell {
  public:
    static constexpr const char* kIdentifier = "TDImageCell";
    // The picture's top and the avatar's, as the row is laid out.
    static constexpr double kPictureTop = 23;
    static constexpr double kAvatarTop = 33;
    // A picture row's height: 255 while its small picture is not here, else
    // 265 when it is taller than wide and 210 otherwise.
    static double rowHeight(const MsgInfoFiles& files, const foundation::Json& msg);

    explicit TDImageCell(MsgInfoFiles files);
    ~TDImageCell() override;

    void setMsgDict(foundation::Json msg) { msgDict_ = std::move(msg); }
    const foundation::Json& msgDict() const { return msgDict_; }
    void setIndex(int index) { index_ = index; }
    int index() const { return index_; }
    // The screen's fetches of small pictures; without them nothing is fetched.
    void setFetches(std::weak_ptr<chatcore::ThumbnailFetches> fetches) { fetches_ = std::move(fetches); }

    // Shows the small picture, or the failed picture when fetching it
    // failed, or the loading picture while it is fetched.
    void layoutImageCell();
    void td_downloadImage(const foundation::Json& msg);
    // The big picture full screen, the bars hidden until it closes; on a
    // picture that failed, fetches it again instead.
    void tapLookBigImage();
    void hiddenStatusBar(bool hidden);

    ui::ImageView* msgImage() const { return msgImage_.get(); }
    ui::ImageView* bgImageView() const { return bgImageView_.get(); }
    ui::Label* dateLabel() const { return dateLabel_.get(); }

  private:
    ui::TableView* cellTableView() const;
    ui::ViewController* topViewController() const;
    void place(double width, double height);

    MsgInfoFiles files_;
    std::weak_ptr<chatcore::ThumbnailFetches> fetches_;
    foundation::Json msgDict_ = foundation::Json::object();
    int index_ = 0;
    std::shared_ptr<ui::ImageView> msgImage_;
    std::shared_ptr<ui::ImageView> bgImageView_;
    std::shared_ptr<ui::Label> dateLabel_;
    ui::Lifetime lifetime_;  // last: it ends first
};

class TDNewMsgCell : public ui::TableViewCell {
  public:
    static constexpr const char* kIdentifier = "TDNewMsgCell";
    // The text area's top, as the row is laid out.
    static constexpr double kTextTop = 24;

    TDNewMsgCell();

    // Lays the row out for a text `t` points high.
    void beginLayout(double t);

    ui::Label* TDTextLabel() const { return textLabel_.get(); }
    ui::Label* dateLabel() const { return dateLabel_.get(); }
    ui::ImageView* bgImageView() const { return bgImageView_.get(); }
    ui::View* TDTextView() const { return textView_.get(); }

  private:
    std::shared_ptr<ui::View> textView_;
    std::shared_ptr<ui::ImageView> bgImageView_;
    std::shared_ptr<ui::Label> textLabel_;
    std::shared_ptr<ui::Label> dateLabel_;
};

}  // namespace questions
