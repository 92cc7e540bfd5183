#pragma once
// "最新消息": the newest unread messages of every conversation that has any
// (a question conversation's of its question), read once from the message
// store, each as a read-only row with the sender's avatar: text, big
// expression, picture, voice and question notice. Presented in a
// navigation controller of its own; the back button closes it. Nothing here
// marks a message read.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "questions/latest/TDMsgInfoCells.h"

class IMDBAction;

namespace chatcore {
class ThumbnailFetches;
}

namespace foundation {
class NotificationCenter;
}

namespace questions {

struct MsgInfoContext {
    MsgInfoFiles files;                                  // pictures and voices
    std::function<std::shared_ptr<IMDBAction>()> store;  // default IMDBAction::instance
    foundation::NotificationCenter* center = nullptr;    // default the default center
};

class TDMsgInfoViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
  public:
    enum class Kind { kText, kEmoticon, kPicture, kVoice, kNotice, kEmptyNotice, kNone };
    // A question message (`TDbizid` and `TDsubtype`) by its subtype, any other by its style.
    static Kind kindOf(const foundation::Json& msg);
    // The height of `text` in the system font of `fontSize` within `width`:
    // whole points, at least 25.
    static double heightForString(const std::string& text, double fontSize, double width);

    explicit TDMsgInfoViewController(MsgInfoContext context = {});

    void loadView() override;
    void viewDidLoad() override;
    void backFirstPageAction();

    const foundation::Json& msgList() const { return msgList_; }
    // Shows other rows (the store's are read when the screen loads).
    void setMsgList(foundation::Json list);
    ui::TableView* TDInfoList() const { return table_.get(); }

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    void initView();
    const foundation::Json& rowAt(int row) const;
    std::shared_ptr<ui::TableViewCell> reusedCell(ui::TableView& table, const std::string& identifier,
                                                  const std::function<std::shared_ptr<ui::TableViewCell>()>& make);
    void addAvatar(ui::TableViewCell& cell, const foundation::Json& msg, double y);
    // Lays the picture rows of the small picture `address` out again.
    void reloadPictureRows(const std::string& address, ui::RowAnimation animation);

    MsgInfoContext context_;
    foundation::Json msgList_ = foundation::Json::array();
    std::shared_ptr<ui::TableView> table_;
    // The small pictures being fetched, by their address (made when the view loads).
    std::shared_ptr<chatcore::ThumbnailFetches> fetches_;
};

}  // namespace questions
