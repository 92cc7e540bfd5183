#pragma once
// A button: a title and a picture side by side over a background picture,
// each chosen by the control state (highlighted while a finger is on it,
// selected, disabled), falling back to the normal state's. Its actions run on
// touch down, up inside, up outside and the other control events.
//
// The system type tints its title and dims it while highlighted; the custom
// type shows exactly what it was given.

#include <map>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

enum class ButtonType { Custom, System };

class Button : public Control {
  public:
    explicit Button(ButtonType type = ButtonType::Custom);
    Button(const Rect& frame, ButtonType type = ButtonType::Custom);

    ButtonType buttonType() const { return type_; }

    // --- Per-state content (a state without its own uses Normal's) ---
    void setTitle(std::string title, std::uint32_t state = ControlState::Normal);
    std::string titleForState(std::uint32_t state) const;
    void setTitleColor(const Color& color, std::uint32_t state = ControlState::Normal);
    Color titleColorForState(std::uint32_t state) const;
    void setImage(Image image, std::uint32_t state = ControlState::Normal);
    Image imageForState(std::uint32_t state) const;
    void setBackgroundImage(Image image, std::uint32_t state = ControlState::Normal);
    Image backgroundImageForState(std::uint32_t state) const;

    std::string currentTitle() const { return titleForState(state()); }
    Color currentTitleColor() const { return titleColorForState(state()); }
    Image currentImage() const { return imageForState(state()); }
    Image currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The label and picture the button lays out (made on first use; set
    // their font and the like here, not their text or picture).
    Label* titleLabel();
    ImageView* imageView();

    const EdgeInsets& contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    const EdgeInsets& titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    const EdgeInsets& imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& insets);
    bool adjustsImageWhenHighlighted() const { return adjustsImage_; }
    void setAdjustsImageWhenHighlighted(bool adjusts) { adjustsImage_ = adjusts; }

    // Where the title and the picture go within `bounds`.
    Rect titleRect(const Rect& bounds) const;
    Rect imageRect(const Rect& bounds) const;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void draw(GraphicsContext& context, const Rect& rect) override;

  protected:
    void stateDidChange() override;

  private:
    template <typename T>
    static const T* lookup(const std::map<std::uint32_t, T>& table, std::uint32_t state);
    void refreshContent();
    Size titleSize() const;

    ButtonType type_;
    std::map<std::uint32_t, std::string> titles_;
    std::map<std::uint32_t, Color> titleColors_;
    std::map<std::uint32_t, Image> images_;
    std::map<std::uint32_t, Image> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_;
    EdgeInsets titleInsets_;
    EdgeInsets imageInsets_;
    bool adjustsImage_ = true;
};

using ButtonPtr = std::shared_ptr<Button>;

}  // namespace ui
