#pragma once
// A row of a table: a content view holding the standard labels and picture
// of its style (or whatever a screen adds to it), an accessory at the right,
// a separator line under it, and the selected and highlighted looks. A table
// reuses cells by their reuse identifier; prepareForReuse() runs before a
// cell comes back.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace ui {

class TableView;

enum class EditingStyle { None, Delete, Insert };

class TableViewCell : public View {
  public:
    enum class Style { Default, Value1, Value2, Subtitle };
    enum class AccessoryType {
        None,
        DisclosureIndicator,
        DetailDisclosureButton,
        Checkmark,
        DetailButton
    };
    enum class SelectionStyle { None, Blue, Gray, Default };

    explicit TableViewCell(Style style = Style::Default, std::string reuseIdentifier = {});
    ~TableViewCell() override;

    Style style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    // Subviews of a cell go into its content view.
    View* contentView() const { return content_.get(); }
    // Made on first use.
    Label* textLabel();
    Label* detailTextLabel();
    ImageView* imageView();

    AccessoryType accessoryType() const { return accessory_; }
    void setAccessoryType(AccessoryType type);
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);
    SelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(SelectionStyle style) { selectionStyle_ = style; }
    const std::shared_ptr<View>& backgroundView() const { return background_; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackground_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated = false);
    // The red button a swipe (or the delete control) shows at the right.
    bool isShowingDeleteConfirmation() const { return deleteButton_ != nullptr; }
    Button* deleteConfirmationButton() const { return deleteButton_.get(); }

    // Left inset of the separator line (15 by default).
    const EdgeInsets& separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& insets);

    // Back to a clean state before reuse: not selected, not highlighted, no
    // delete button.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void draw(GraphicsContext& context, const Rect& rect) override;

    static constexpr double kDeleteButtonWidth = 82;

  private:
    friend class TableView;
    void showDeleteConfirmation(const std::string& title, std::function<void()> action);
    void hideDeleteConfirmation();
    void setSeparator(bool visible, const Color& color);
    void updateLabelsHighlight();
    Rect accessoryRect() const;

    Style style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> text_;
    std::shared_ptr<Label> detail_;
    std::shared_ptr<ImageView> image_;
    AccessoryType accessory_ = AccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    SelectionStyle selectionStyle_ = SelectionStyle::Default;
    std::shared_ptr<View> background_;
    std::shared_ptr<View> selectedBackground_;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    std::shared_ptr<Button> deleteButton_;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    bool separatorVisible_ = false;
    Color separatorColor_ = Color::white(0.8, 1);
};

using TableViewCellPtr = std::shared_ptr<TableViewCell>;

}  // namespace ui
