#pragma once
// The spinning wait indicator: twelve spokes, the brightest one turning once
// a second on the clock while animating (it asks for a frame per spoke only
// while it is drawn); hidden when stopped unless told
// otherwise.

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace ui {

class ActivityIndicatorView : public View {
  public:
    enum class Style { WhiteLarge, White, Gray };

    explicit ActivityIndicatorView(Style style = Style::White);
    ~ActivityIndicatorView() override;

    Style style() const { return style_; }
    void setStyle(Style style);
    // Null: the style's colour.
    void setColor(const Color& color);
    Color color() const;
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The spoke drawn brightest now (0...11).
    int currentSpoke() const;

    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& context, const Rect& rect) override;

    static constexpr int kSpokes = 12;

  private:
    void askForNextSpoke();

    Style style_;
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    foundation::Clock::TimePoint started_{};
    std::shared_ptr<foundation::Timer> ticker_;
};

}  // namespace ui
