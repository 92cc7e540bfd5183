/*
 * Turns a project's life-cycle value into eight stage marks and draws them as a row of 80 pt cells
 * in a sideways scroll view. setStatusForView does the work: it drops the old cells, computes the
 * marks, builds one cell per stage and scrolls to the current one. The window's width and the
 * scroll offset both rest on stagesInSight, so they must go on using the same count for whole
 * cells to line up.
 */
#include "projects/detail/TDStatusView.h"

#include <algorithm>
#include <cmath>

#include "platform/media/ImageResources.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "projects/ProjectTexts.h"

namespace projects {

using ui::Color;
using ui::Rect;

std::array<StageMark, 8> stageMarks(std::string_view lifeCircle) {
    const long long value = leadingInt(lifeCircle);
    // A value of 3 makes stage 4 current: stages 0 to 3 are done and 5 to 7 to come. The cap at 7
    // keeps a late value on the last stage.
    const long long current = std::min<long long>(value + 1, 7);
    std::array<StageMark, 8> marks{};
    for (long long i = 0; i < 8; ++i) {
        marks[static_cast<std::size_t>(i)] =
            i < current ? StageMark::kDone : i == current ? StageMark::kCurrent : StageMark::kToCome;
    }
    // Past the rewards every stage is done; only "6" leaves the last current.
    if (value != 6 && current == 7)
        marks.fill(StageMark::kDone);
    return marks;
}

const char* stageMarkPicture(StageMark mark) {
    switch (mark) {
        case StageMark::kDone: return "np_finish";
        case StageMark::kCurrent: return "np_now";
        case StageMark::kToCome: break;
    }
    return "np_un_finish";
}

namespace {

// How many whole stages a strip this wide shows.
int stagesInSight(double width) {
    // A strip 320 wide gives (320 - 10) / 80 = 3.875, cut to 3. The clamp keeps one cell in a very
    // narrow strip and at most eight in a wide one.
    return std::clamp(static_cast<int>((width - 10) / TDStatusView::kCellWidth), 1,
                      static_cast<int>(kProjectStages.size()));
}

// The window onto the stages: as many whole cells as fit, centred, so no
// stage's name is cut at either end.
Rect stageWindow(const Rect& bounds) {
    // At 320 wide, three cells take 240 and the window starts at x 40.
    const double w = TDStatusView::kCellWidth * stagesInSight(bounds.width());
    return {std::floor((bounds.width() - w) / 2), 0, w, bounds.height()};
}

}  // namespace

TDStatusView::TDStatusView(const Rect& frame) : ProjectStageStrip(frame) {
    setBackgroundColor(Color::white());
    statusScrollView_ = std::make_shared<ui::ScrollView>(stageWindow({0, 0, frame.width(), frame.height()}));
    statusScrollView_->setContentSize({kCellWidth * 8, 0});
    statusScrollView_->setBackgroundColor(Color::white());
    statusScrollView_->setShowsHorizontalScrollIndicator(false);
    addSubview(statusScrollView_);
}

void TDStatusView::setStatusForView(const std::string& lifeCircle) {
    // Walks a copy, because removing a view changes the list being walked.
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>(statusScrollView_->subviews()))
        v->removeFromSuperview();
    marks_ = stageMarks(lifeCircle);
    auto& pictures = media::ImageResources::shared();
    for (std::size_t i = 0; i < kProjectStages.size(); ++i) {
        auto cell = std::make_shared<ui::View>(Rect{kCellWidth * static_cast<double>(i), 10, kCellWidth, 60});
        cell->setBackgroundColor(Color::clear());
        auto icon = std::make_shared<ui::ImageView>(Rect{20, 10, 20, 20});
        icon->setImage(pictures.imageNamed(stageMarkPicture(marks_[i])));
        cell->addSubview(icon);
        // The arrow runs from x 50 to 95, 15 pt into the next cell and 5 pt short of its icon.
        // That cell is added later and lies on top, so its clear background lets the arrow's end
        // show.
        if (i + 1 < kProjectStages.size()) {
            auto arrow = std::make_shared<ui::ImageView>(Rect{50, 18, 45, 8});
            arrow->setImage(pictures.imageNamed("np_to_other"));
            cell->addSubview(arrow);
        }
        auto name = std::make_shared<ui::Label>(Rect{0, 35, 65, 20});
        name->setFont(ui::Font::system(15));
        name->setTextColor(Color::darkGray());
        name->setTextAlignment(ui::TextAlignment::Center);
        name->setText(kProjectStages[i]);
        cell->addSubview(name);
        statusScrollView_->addSubview(cell);
    }
    // The current stage in sight, as near the middle as whole stages allow:
    // a late project's strip starts scrolled by whole cells.
    const auto current = std::find(marks_.begin(), marks_.end(), StageMark::kCurrent);
    // With every stage done no mark is current, and the strip goes to its end.
    const int index = current == marks_.end() ? 7 : static_cast<int>(current - marks_.begin());
    const int seen = stagesInSight(bounds().width());
    // With three in sight and stage 4 current, first is 4 - 1 = 3 and stages 3 to 5 show. Stage 7
    // would ask for 6 and is held at 5, the last full window.
    const int first = std::clamp(index - (seen - 1) / 2, 0, static_cast<int>(kProjectStages.size()) - seen);
    statusScrollView_->setContentOffset({kCellWidth * first, 0});
}

void TDStatusView::layoutSubviews() {
    ProjectStageStrip::layoutSubviews();
    statusScrollView_->setFrame(stageWindow(bounds()));
}

}  // namespace projects
