#include "ui/controls/EmptyListNote.h"

#include <algorithm>
#include <memory>

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace controls {
namespace {

class NoteView : public ui::View {
  public:
    NoteView() {
        setBackgroundColor(ui::Color::clear());
        setUserInteractionEnabled(false);
        label_ = std::make_shared<ui::Label>();
        label_->setFont(ui::Font::system(15));
        label_->setTextColor(ui::Color::rgb255(153, 153, 153));
        label_->setTextAlignment(ui::TextAlignment::Center);
        label_->setNumberOfLines(0);
        addSubview(label_);
    }
    ui::Label& label() { return *label_; }
    void layoutSubviews() override {
        const ui::Rect b = bounds();
        const double side = 20;
        const double w = std::max(0.0, b.width() - 2 * side);
        const double h = label_->sizeThatFits({w, b.height()}).height;
        // A third of the way down: where the first rows would have been.
        label_->setFrame({side, std::max(0.0, b.height() / 3 - h / 2), w, h});
    }

  private:
    std::shared_ptr<ui::Label> label_;
};

}  // namespace

void setEmptyListNote(ui::TableView& table, const std::string& text, bool empty) {
    auto* shown = dynamic_cast<NoteView*>(table.backgroundView().get());
    if (!empty) {
        if (shown)
            table.setBackgroundView(nullptr);
        return;
    }
    if (!shown) {
        auto note = std::make_shared<NoteView>();
        shown = note.get();
        table.setBackgroundView(std::move(note));
    }
    shown->label().setText(text);
    shown->setNeedsLayout();
}

ui::Label* emptyListNote(const ui::TableView& table) {
    auto* shown = dynamic_cast<NoteView*>(table.backgroundView().get());
    return shown ? &shown->label() : nullptr;
}

}  // namespace controls
