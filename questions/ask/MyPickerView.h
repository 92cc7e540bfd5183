#pragma once
// The wheel picker of older systems: one turning wheel per column, rows 24
// points high as wide as the picker, and a loupe that follows the centre.
// Its data source gives the columns and rows, its delegate the titles and
// hears the choices.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Alive.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "questions/ask/WheelView.h"

namespace questions {

class MyPickerView;

class MyPickerViewDataSource {
  public:
    virtual ~MyPickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(MyPickerView&) { return 1; }
    virtual int numberOfRowsInComponent(MyPickerView&, int) { return 0; }
};

class MyPickerViewDelegate {
  public:
    virtual ~MyPickerViewDelegate() = default;
    virtual std::string titleForRow(MyPickerView&, int, int) { return {}; }
    virtual void didSelectRow(MyPickerView&, int, int) {}
};

// A strip 30 points high showing the view it magnifies 1.1 times around
// the touch point.
class MagnifierView : public ui::View {
  public:
    static constexpr double kHeight = 30;
    static constexpr double kZoom = 1.1;

    explicit MagnifierView(ui::Rect frame);

    ui::View* viewToMagnify() const { return viewToMagnify_.lock().get(); }
    void setViewToMagnify(const std::shared_ptr<ui::View>& view) { viewToMagnify_ = view; }
    ui::Point touchPoint() const { return touchPoint_; }
    // Keeps the point and puts the loupe's centre on it.
    void setTouchPoint(ui::Point point);

    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

  private:
    std::weak_ptr<ui::View> viewToMagnify_;
    ui::Point touchPoint_;
};

class MyPickerView : public ui::View, public WheelViewDelegate {
  public:
    static constexpr double kRowHeight = 24;
    static constexpr double kAddLoopDelay = 0.2;

    explicit MyPickerView(ui::Rect frame);
    ~MyPickerView() override;

    // The band that marks the chosen row, in the middle, behind the wheels.
    ui::Rect selectionBand() const;
    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

    MyPickerViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(MyPickerViewDataSource* source) { dataSource_ = source; }
    MyPickerViewDelegate* delegate() const { return delegate_; }
    void setDelegate(MyPickerViewDelegate* delegate) { delegate_ = delegate; }
    int currentIndex() const { return currentIndex_; }
    void setCurrentIndex(int index) { currentIndex_ = index; }
    const ui::Color& fontColor() const { return fontColor_; }
    void setFontColor(ui::Color colour) { fontColor_ = colour; }

    // (Re)builds the wheels and points the loupe at the bottom middle.
    void update();
    // The loupe stays off the screen.
    void addloop() {}
    void addContent();
    void removeContent();
    void reloadData();
    void reloadDataInComponent(int component);
    int numberOfComponents();
    int numberOfRowsInComponent(int component);
    std::string setDataForRow(int row, int component);
    int componentFromWheelView(const WheelView& wheel) const;

    const std::vector<std::shared_ptr<WheelView>>& tables() const { return tables_; }
    MagnifierView* loop() const { return loop_.get(); }

    int numberOfRowsOfWheelView(WheelView& wheel) override;
    std::shared_ptr<ui::View> viewForRowAtIndex(WheelView& wheel, int index) override;
    double rowWidthInWheelView(WheelView& wheel) override;
    double rowHeightInWheelView(WheelView& wheel) override;
    void wheelViewDidScroller(WheelView& wheel) override;
    void didSelectedRowAtIndex(WheelView& wheel, int index) override;

  private:
    MyPickerViewDataSource* dataSource_ = nullptr;
    MyPickerViewDelegate* delegate_ = nullptr;
    int currentIndex_ = 0;
    std::vector<std::shared_ptr<WheelView>> tables_;
    std::shared_ptr<MagnifierView> loop_;
    ui::Color fontColor_ = ui::Color::black();
    ui::Lifetime lifetime_;
};

}  // namespace questions
