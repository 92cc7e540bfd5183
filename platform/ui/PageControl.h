#pragma once
// A row of dots, one per page, the current one highlighted. A tap on its
// left or right half moves one page back or forward and sends ValueChanged.

#include "platform/ui/Control.h"

namespace ui {

class PageControl : public Control {
  public:
    static constexpr double kDotSize = 7;
    static constexpr double kDotSpacing = 9;

    PageControl();
    explicit PageControl(const Rect& frame);

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    // Clamped to the pages.
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);
    void setPageIndicatorTintColor(const Color& c) {
        dotColor_ = c;
        setNeedsDisplay();
    }
    void setCurrentPageIndicatorTintColor(const Color& c) {
        currentColor_ = c;
        setNeedsDisplay();
    }

    // The width and height the dots of `pages` need.
    static Size sizeForNumberOfPages(int pages);
    Rect dotRect(int page) const;

    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& context, const Rect& rect) override;

  protected:
    void endTracking(const Touch& touch, const Event& event) override;

  private:
    void updateVisibility();

    int pages_ = 0;
    int current_ = 0;
    bool hidesForSinglePage_ = false;
    Color dotColor_ = Color::white(1, 0.35);
    Color currentColor_ = Color::white();
};

}  // namespace ui
