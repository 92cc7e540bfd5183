#pragma once
// A one-line marquee. When its text is wider than the view, two copies of it
// scroll leftwards one behind the other without a gap, each pass moving the
// text by its own width; the longer the text, the slower the pass. Text that
// fits stands still. The text is always shown padded by two spaces a side.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class LSPaoMaView : public ui::View {
  public:
    // Starts scrolling at once when the text is wider than the frame.
    static std::shared_ptr<LSPaoMaView> initWithFrame(const ui::Rect& frame,
                                                      const std::string& title);
    ~LSPaoMaView() override;

    // Seconds of one pass: the text's length in UTF-16 units over 4, cut
    // to whole seconds.
    static double displayDurationForString(const std::string& text);

    ui::Label* textLb() const { return textLb_.get(); }
    // Made only once the text is wider than the view.
    ui::Label* reserveTextLb() const { return reserveTextLb_.get(); }
    const std::string& title() const { return title_; }
    // The copies in scrolling order: the one on screen first.
    const std::vector<std::shared_ptr<ui::Label>>& labelArr() const { return labelArr_; }
    const ui::Rect& rectMark1() const { return rectMark1_; }
    const ui::Rect& rectMark2() const { return rectMark2_; }
    double timeInterval() const { return timeInterval_; }
    bool isStop() const { return isStop_; }

    // Runs one pass and, when it ends, the next.
    void paomaAnimate();
    // Resumes from the clean position: first copy at 0, the second after it.
    void start();
    // Lets the running pass finish and starts no other.
    void stop();
    // Stops, and once the running pass has ended shows `title`.
    void changeTitleLabel(const std::string& title);
    // Shows the title given to changeTitleLabel.
    void changeTitle();

  private:
    LSPaoMaView(const ui::Rect& frame, const std::string& title);
    static std::string padded(const std::string& text);
    std::shared_ptr<ui::Label> makeCopy(const std::string& text) const;
    // Places the two copies at the marks for the text's fitting width.
    void measure(ui::Label& main);

    std::shared_ptr<ui::Label> textLb_;
    std::shared_ptr<ui::Label> reserveTextLb_;
    std::string title_;
    // The unpadded text changeTitle applies, so that applying it twice
    // does not pad it twice.
    std::string pendingTitle_;
    std::vector<std::shared_ptr<ui::Label>> labelArr_;
    ui::Rect rectMark1_;
    ui::Rect rectMark2_;
    double timeInterval_ = 0;
    bool isStop_ = false;
    // The pass whose end may start the next; an older pass that ends late
    // (after stop and start, or a change of text) starts nothing.
    std::uint64_t pass_ = 0;
    std::vector<std::shared_ptr<foundation::Timer>> changeTimers_;
};

using LSPaoMaViewPtr = std::shared_ptr<LSPaoMaView>;
