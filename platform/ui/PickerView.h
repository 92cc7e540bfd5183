#pragma once
// Wheels of rows, one per component, each turned by a finger and settling
// on the row under the centre line; the delegate gives the titles and hears
// the row the user settled on (not rows chosen in code). Only the titles on
// screen are asked for, so a wheel can hold thousands of rows.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"

namespace ui {

class PickerView;

class PickerViewDataSource {
  public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponents(PickerView& picker) = 0;
    virtual int numberOfRows(PickerView& picker, int component) = 0;
};

class PickerViewDelegate {
  public:
    static constexpr double kDefault = -1;
    virtual ~PickerViewDelegate() = default;
    virtual std::string titleForRow(PickerView& picker, int row, int component) {
        (void)picker;
        (void)row;
        (void)component;
        return {};
    }
    // kDefault: the width shared out evenly.
    virtual double widthForComponent(PickerView& picker, int component) {
        (void)picker;
        (void)component;
        return kDefault;
    }
    virtual double rowHeightForComponent(PickerView& picker, int component) {
        (void)picker;
        (void)component;
        return kDefault;
    }
    virtual void didSelectRow(PickerView& picker, int row, int component) {
        (void)picker;
        (void)row;
        (void)component;
    }
};

class PickerView : public View {
  public:
    static constexpr double kDefaultHeight = 216;
    static constexpr double kDefaultRowHeight = 32;

    explicit PickerView(const Rect& frame = {0, 0, 320, kDefaultHeight});
    ~PickerView() override;

    // Neither is owned.
    void setDataSource(PickerViewDataSource* dataSource);
    void setDelegate(PickerViewDelegate* delegate);
    PickerViewDataSource* dataSource() const { return dataSource_; }
    PickerViewDelegate* delegate() const { return delegate_; }

    void reloadAllComponents();
    void reloadComponent(int component);
    int numberOfComponents() const { return static_cast<int>(wheels_.size()); }
    int numberOfRows(int component) const;
    // -1 for an empty or unknown component.
    int selectedRow(int component) const;
    // Turns the wheel without telling the delegate; rows out of range are
    // clamped.
    void selectRow(int row, int component, bool animated);
    double rowHeight(int component) const;
    bool showsSelectionIndicator() const { return indicator_; }
    void setShowsSelectionIndicator(bool shows) {
        indicator_ = shows;
        setNeedsDisplay();
    }
    // The wheel's scroll view (tests turn it).
    ScrollView* wheel(int component) const;

    void layoutSubviews() override;
    void draw(GraphicsContext& context, const Rect& rect) override;

  private:
    class Wheel;
    friend class Wheel;
    void rebuild();
    void settled(int component, int row);

    PickerViewDataSource* dataSource_ = nullptr;
    PickerViewDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<Wheel>> wheels_;
    bool indicator_ = true;
};

using PickerViewPtr = std::shared_ptr<PickerView>;

}  // namespace ui
