#pragma once
// ChatCell: what every cell of a chat row shares. The creator (the chat core)
// makes one cell per row and never hands a cell to another row; it sets
// `comeFrom` (the width code), `mInfo` and the own avatar, calls the fill
// step `beganToLayout()`, then attaches its handlers to the exposed controls
// (the newest long press, the read-list tap, the avatar and resend buttons).
// A cell never computes its row height: the creator gives it the height and
// the cell lays itself out inside it.
//
// Shared layout: the row width from the width code, a 30-point date line at
// the top when the record asks for one (else the content moves up by 20),
// own messages on the right with the own avatar and received ones on the
// left with the sender's, the sender's name line above a received bubble,
// the spinner while waiting and the resend button when failed. The status
// label and the read marker always end hidden.
//
// Status views carry fixed tags, so a status change can redraw them without
// a new layout (`showSendingStatus`, or the creator by tag).

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "store/messages/MessageInfo.h"

// Tags of a cell's status views.
inline constexpr int kIMCellStatusLabelTag = 2001;
inline constexpr int kIMCellActivityTag = 2002;
inline constexpr int kIMCellResendButtonTag = 2003;
inline constexpr int kIMCellBodyTag = 2004;

// Row widths by width code.
inline constexpr double kIMCellPhoneWidth = 320;
inline constexpr double kIMCellPadChatWidth = 484;
inline constexpr double kIMCellPadLogsWidth = 440;
inline constexpr double kIMCellDateLineHeight = 30;
inline constexpr double kIMCellAvatarSide = 45;
// Caps of the stretchable bubble pictures.
inline constexpr double kIMBubbleLeftCap = 25;
inline constexpr double kIMBubbleTopCap = 40;
inline constexpr double kIMCellLongPressSeconds = 0.6;

class ChatCell : public ui::TableViewCell {
  public:
    explicit ChatCell(std::string reuseIdentifier);
    ~ChatCell() override;

    // --- The width code ---
    // "iPhone" or nothing: 320; "iPad_ChatView": 484; "iPad_ChatLogsView":
    // 440; a number: its value, at least 320; any other text: 320.
    static double cellWidthForComeFrom(const std::optional<std::string>& comeFrom);
    // What a screen hands its cells: "iPhone" up to 320 points, else the
    // table width as a whole number.
    static std::string comeFromForTableWidth(double tableWidth);

    // --- What the creator sets before the fill step ---
    const MessageInfo& mInfo() const { return info_; }
    MessageInfo& mInfo() { return info_; }
    void setMInfo(MessageInfo info) { info_ = std::move(info); }
    const std::optional<std::string>& comeFrom() const { return comeFrom_; }
    void setComeFrom(std::optional<std::string> comeFrom) { comeFrom_ = std::move(comeFrom); }
    const ui::Image& myAvatar() const { return myAvatar_; }
    void setMyAvatar(ui::Image avatar) { myAvatar_ = std::move(avatar); }

    // The fill step: lays the cell out from mInfo in its current height.
    virtual void beganToLayout() = 0;

    // --- What the creator attaches to (made anew by every layout) ---
    const std::shared_ptr<ui::LongPressGestureRecognizer>& longPressGesture() const {
        return longPress_;
    }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapReadListGesture() const {
        return tapReadList_;
    }
    // Null where the kind has none (notices).
    virtual ui::Button* avatarButton() const { return nullptr; }
    virtual ui::Button* resendButton() const { return nullptr; }
    virtual ui::ActivityIndicatorView* sendingIndicator() const { return nullptr; }
    virtual ui::Label* statusLabel() const { return nullptr; }
    // The bubble picture of a picture or location message; null elsewhere.
    virtual ui::ImageView* ipcImageView() const { return nullptr; }

    // A long press on a picture ("2") or location ("7") bubble shows the
    // pressed bubble of its side until the finger lifts; other kinds keep
    // theirs.
    void showPressedBubble(bool pressed);

    ui::View* myContentView() const { return content_.get(); }
    ui::View* readView() const { return readView_.get(); }
    // The date separator of the last layout; null without one.
    ui::View* dateLine() const { return dateLine_.get(); }
    // The sender's name line, made by the first layout that shows it.
    ui::View* tdNameView() const { return nameView_.get(); }
    // Row width of the last layout.
    double cellWidth() const { return width_; }

    // Stores a new send status in the record and redraws the spinner and the
    // resend button (the status label stays hidden).
    void showSendingStatus(const std::string& status);

  protected:
    bool isOwn() const { return info_.mFrom == std::optional<std::string>("1"); }
    bool isReceived() const { return info_.mFrom == std::optional<std::string>("2"); }
    std::string field(const std::optional<std::string>& value) const {
        return value.value_or(std::string());
    }

    // Tags the status views of a kind and sets their resting look (the
    // status label and the resend button hidden, the spinner hiding when stopped).
    static void prepareStatusViews(ui::Label& status, ui::ActivityIndicatorView& activity,
                                   ui::Button& resend);

    // Shared steps of the fill step, in the order a cell runs them.
    // Width F from the code; the cell's frame becomes (0, 0, F, height).
    double beginLayout();
    // A new 0.6 s long press on `target`, a new tap on the read marker.
    void makeGestures(ui::View& target);
    // The date separator when the record asks for one.
    void layoutDateLine(double width);
    // The avatar at the side of the message; nothing for another direction.
    void layoutAvatar(const std::shared_ptr<ui::Button>& avatar, double width);
    // Received chat and room messages show the name line (made once).
    bool showsNameLine() const;
    ui::View* ensureNameLine();
    // Places the name line of a received message at (x, 30) when `show`,
    // hides it otherwise; the y where the bubble starts (`gap` under it).
    double placeNameLine(bool show, double x, double gap);
    // The fixed tags and the hidden resting state of the status views.
    static void setUpStatusViews(ui::Label& status, ui::ActivityIndicatorView& activity,
                                 ui::Button& resend);
    // The status font and, for own messages, its text and colour; the size
    // of the status sample that bounds an own bubble's width.
    ui::Size applyStatusLine();
    // Spinner while waiting ("0"), resend button when failed ("4").
    void applySendingState();
    // The content's frame under or without the date line.
    void layoutContentView(double width, bool flexibleHeight = true);
    // Last: the read marker and the status label hidden.
    void hideStatusViews();
    // The shared bubble picture of a side, stretchable with the given top cap.
    static ui::Image bubbleImage(bool own, double topCap = kIMBubbleTopCap);

    std::shared_ptr<ui::View> content_;
    std::shared_ptr<ui::View> readView_;
    std::shared_ptr<ui::View> dateLine_;
    std::shared_ptr<ui::View> nameView_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    std::shared_ptr<ui::TapGestureRecognizer> tapReadList_;

  private:
    MessageInfo info_;
    std::optional<std::string> comeFrom_;
    ui::Image myAvatar_;
    double width_ = kIMCellPhoneWidth;
};

using ChatCellPtr = std::shared_ptr<ChatCell>;
