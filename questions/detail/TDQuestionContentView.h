#pragma once
// A titled block of text: a coloured title naming what the text is (the
// handler's opinion, the withdrawal reason, the request, the question)
// over the wrapped text. The block measures its own height; the process
// status screen stacks them.

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace questions {

class TDQuestionContentView : public ui::View {
  public:
    static constexpr double kMaxTextHeight = 10000;

    // `width`: the block's width, the screen's where it spans the screen;
    // `margins`: what the block adds to its title and text in height.
    explicit TDQuestionContentView(double width, double margins = 15 + 10 + 15);

    // "1" 处理意见 (red), "2" 撤单原因, "3" 需求内容, "4" 问题内容 (green);
    // another type keeps the title as it is. The text gets the given size
    // less 30 in width. Nothing changes without a type.
    void initWithType(const std::string& type, const std::string& content, ui::Size viewSize);
    // The size the text needs in this block's width.
    void initWithType(const std::string& type, const std::string& content);
    // The block's height for `content`: title, text and the margins.
    double getHeightByContent(const std::string& content) const;

    ui::Label* typeLabel() const { return typeLabel_.get(); }
    ui::Label* contentLabel() const { return contentLabel_.get(); }

  protected:
    // The title of a type and whether it is red; null keeps the title.
    virtual const char* titleOf(const std::string& type, bool& red) const;

  private:
    double textHeight(const std::string& content) const;

    double margins_;
    std::shared_ptr<ui::Label> typeLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
};

}  // namespace questions
