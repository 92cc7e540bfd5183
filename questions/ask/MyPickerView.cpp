/*
 * Draws a picker out of one wheel per column and passes between the wheels and its owner: the
 * wheels ask it for rows and report choices, and it turns each wheel into a column number before
 * asking its data source or delegate. update() builds the wheels and must be called once the
 * source is set. The loupe is kept pointed at the picker but is not added to it; a band drawn
 * behind the wheels marks the chosen row.
 */
#include "questions/ask/MyPickerView.h"

#include <algorithm>
#include <chrono>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"

namespace questions {

// ----- MagnifierView -----

MagnifierView::MagnifierView(ui::Rect frame) : ui::View(ui::Rect{0, 0, frame.width(), kHeight}) {
    setBorderColor(ui::Color::lightGray());
    setBorderWidth(0.5);
    setClipsToBounds(true);
}

// Does not ask for a redraw; callers follow it with setNeedsDisplay().
void MagnifierView::setTouchPoint(ui::Point point) {
    touchPoint_ = point;
    setCenter(point);
}

void MagnifierView::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
    ui::View::draw(context, rect);
    auto magnified = viewToMagnify_.lock();
    // The loupe inside what it magnifies would draw itself without end.
    for (const ui::View* up = this; magnified && up; up = up->superview()) {
        if (up == magnified.get())
            return;
    }
    if (!magnified)
        return;
    context.save();
    // Together the steps put a point p at middle + 1.1 * (p - touch point): the touch point lands
    // in the middle of the strip, and a point 10 to its right lands 11 to the right.
    context.translate(bounds().width() / 2, bounds().height() / 2);
    context.concatTransform(ui::AffineTransform::scale(kZoom, kZoom));
    context.translate(-touchPoint_.x, -touchPoint_.y);
    magnified->drawHierarchy(context);
    context.restore();
}

// ----- MyPickerView -----

MyPickerView::MyPickerView(ui::Rect frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::white());
    // Of this frame the loupe uses only the width; its origin becomes 0, 0 and its height kHeight.
    loop_ = std::make_shared<MagnifierView>(frame);
}

MyPickerView::~MyPickerView() {
    // Done before the members go, so the call that update() queued cannot reach a destroyed
    // picker.
    lifetime_.end();
}

ui::Rect MyPickerView::selectionBand() const {
    const ui::Rect b = bounds();
    // For a height of 216 the band runs from 96 to 120.
    return {0, b.height() / 2 - kRowHeight / 2, b.width(), kRowHeight};
}

void MyPickerView::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
    ui::View::draw(context, rect);
    // The loupe of the older systems stays off the screen: the chosen row,
    // the one in the middle, is marked by a band with a line above and below.
    const ui::Rect band = selectionBand();
    context.fillRect(band, ui::Color::rgb255(52, 200, 148, 0.12));
    const ui::Color line = ui::Color::rgb255(52, 200, 148);
    context.fillRect({band.x(), band.y(), band.width(), 1}, line);
    // One point up from the lower edge, so both lines lie inside the band.
    context.fillRect({band.x(), band.maxY() - 1, band.width(), 1}, line);
}

void MyPickerView::update() {
    const auto alive = lifetime_.of(this);
    // The delay is a double in seconds and needs an explicit cast to the clock's own duration.
    foundation::DispatchQueue::main()->asyncAfter(
        std::chrono::duration_cast<foundation::Clock::Duration>(
            std::chrono::duration<double>(kAddLoopDelay)),
        alive.bind([](MyPickerView& self) { self.addloop(); }));
    // Must come before addContent(), which empties the list without taking the old wheels off the
    // view.
    removeContent();
    addContent();
    setBackgroundColor(ui::Color::clear());
    // shared_from_this() needs a picker already owned by a shared_ptr, so update() cannot be
    // called from the constructor.
    loop_->setViewToMagnify(std::static_pointer_cast<ui::View>(shared_from_this()));
    loop_->setTouchPoint({frame().width() / 2, frame().height()});
    loop_->setNeedsDisplay();
}

void MyPickerView::addContent() {
    tables_.clear();
    const int n = std::max(1, numberOfComponents());
    const double W = frame().width();
    const double H = bounds().height();
    for (int k = 0; k < n; ++k) {
        // Columns share the width equally: for 300 and three columns they start at 0, 100 and 200.
        auto wheel = std::make_shared<WheelView>(ui::Rect{k * W / n, 0, W / n, H});
        wheel->setCurrentIndex(currentIndex_);
        // Listed before the delegate is set and the data loaded, because the wheel's questions are
        // answered by finding it in this list; otherwise its column would be -1.
        tables_.push_back(wheel);
        wheel->setDelegate(this);
        wheel->reloadData();
        wheel->setIdleDuration(0);
        addSubview(wheel);
    }
}

void MyPickerView::removeContent() {
    for (const auto& wheel : tables_)
        wheel->removeFromSuperview();
    tables_.clear();
}

void MyPickerView::reloadData() {
    for (const auto& wheel : tables_)
        wheel->reloadData();
}

void MyPickerView::reloadDataInComponent(int component) {
    // Columns out of range, including the -1 for an unknown wheel, are ignored.
    if (component >= 0 && component < static_cast<int>(tables_.size()))
        tables_[static_cast<std::size_t>(component)]->reloadData();
}

int MyPickerView::numberOfComponents() {
    // Without a data source there is one column, and it has no rows.
    return dataSource_ ? dataSource_->numberOfComponentsInPickerView(*this) : 1;
}

int MyPickerView::numberOfRowsInComponent(int component) {
    return dataSource_ ? dataSource_->numberOfRowsInComponent(*this, component) : 0;
}

std::string MyPickerView::setDataForRow(int row, int component) {
    return delegate_ ? delegate_->titleForRow(*this, row, component) : std::string();
}

int MyPickerView::componentFromWheelView(const WheelView& wheel) const {
    // Compares addresses, so only wheels of the current build are found.
    const auto it = std::find_if(tables_.begin(), tables_.end(),
                                 [&wheel](const auto& table) { return table.get() == &wheel; });
    return it == tables_.end() ? -1 : static_cast<int>(it - tables_.begin());
}

int MyPickerView::numberOfRowsOfWheelView(WheelView& wheel) {
    return numberOfRowsInComponent(componentFromWheelView(wheel));
}

std::shared_ptr<ui::View> MyPickerView::viewForRowAtIndex(WheelView& wheel, int index) {
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, frame().width(), kRowHeight});
    label->setText(setDataForRow(index, componentFromWheelView(wheel)));
    label->setFont(ui::Font::boldSystem(15));
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

double MyPickerView::rowWidthInWheelView(WheelView&) {
    return bounds().width();
}

double MyPickerView::rowHeightInWheelView(WheelView&) {
    return kRowHeight;
}

void MyPickerView::wheelViewDidScroller(WheelView&) {
    // The first turn moves the loupe from the bottom, where update() put it, to the centre.
    loop_->setTouchPoint({bounds().width() / 2, bounds().height() / 2});
    loop_->setNeedsDisplay();
}

void MyPickerView::didSelectedRowAtIndex(WheelView& wheel, int index) {
    // The choice is only passed on; currentIndex_ keeps the value given to setCurrentIndex().
    if (delegate_)
        delegate_->didSelectRow(*this, index, componentFromWheelView(wheel));
}

}  // namespace questions
