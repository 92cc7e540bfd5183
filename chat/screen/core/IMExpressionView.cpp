/*
 * Turns the expression folder's description into a bar of tabs and a grid of cells, and rebuilds
 * both after an update. `getDataSource` has to run before the two builders, because they read the
 * `expArray_` and `isHasExprFile_` it fills. A tap on a tab repaints two tabs and rebuilds the
 * grid; a tap on a cell goes to the delegate or starts an update. Tabs and cells carry one-based
 * tags, and both tap handlers treat 0 as no hit. While `isUpdateing_` is set, both handlers return
 * at once.
 */
#include "chat/screen/core/IMExpressionView.h"

#include <chrono>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using foundation::Json;
using foundation::jsonMemberTextOr;

namespace {

// Has to equal the text `expressionPath` answers for a missing file; the comparisons are by
// content.
constexpr const char* kNoPath = "NO_Path";
constexpr int kColumns = 4;
// A cell's height of 70 plus a gap of 5; four columns of 80 fill the content width of 320.
constexpr double kRowPitch = 75;
constexpr ui::Color kSelectedTab = ui::Color::rgb255(214, 214, 214);

// A category's expression entries, bounded.
std::vector<Json> entriesOf(const Json& category) {
    std::vector<Json> out;
    // A category without a "list" array gives no entries but still keeps its tab.
    const auto list = category.find("list");
    if (list == category.end() || !list->is_array())
        return out;
    for (const Json& entry : *list) {
        // The bound counts the objects kept, so entries of another type are skipped without using
        // it up.
        if (out.size() >= kMaxExpressionsPerCategory)
            break;
        if (entry.is_object())
            out.push_back(entry);
    }
    return out;
}

}  // namespace

// Walks the text line by line and skips a bad line instead of giving up on the rest. Text over the
// byte limit gives no categories at all, and the category limit counts only listed ones.
ExpressionCategories readExpressionCategories(std::string_view text,
                                              const std::function<bool(const std::string&)>& exists) {
    ExpressionCategories out;
    if (text.size() > kMaxExpressionDescriptionBytes)
        return out;
    std::size_t index = 0;
    while (!text.empty() && out.categories.size() < kMaxExpressionCategories) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read: `end` is npos, `substr` takes the rest, and
        // the emptied view ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before any line is skipped, so when line one is blank or rejected, `firstImage`
        // stays unset even if line two is listed.
        const bool first = index++ == 0;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        // With exceptions off, malformed JSON comes back as a discarded value, which the object
        // test below rejects.
        Json category = Json::parse(line, nullptr, false);
        if (!category.is_object())
            continue;
        const std::string image = jsonMemberTextOr(category, "image");
        const std::string selected = jsonMemberTextOr(category, "selected_image");
        if (image.empty() || selected.empty() || !exists(image) || !exists(selected))
            continue;
        if (first)
            out.firstImage = image;
        out.categories.push_back(std::move(category));
    }
    return out;
}

// The 40-wide picture starts at 20, which centres it in the 80-wide cell; the caption runs from 48
// to 66 of the height of 70.
ExpressionView::ExpressionView() : ui::View(ui::Rect{0, 0, kWidth, kHeight}) {
    setBackgroundColor(ui::Color::clear());
    image_ = std::make_shared<ui::ImageView>(ui::Rect{20, 4, 40, 40});
    image_->setContentMode(ui::ContentMode::ScaleAspectFit);
    addSubview(image_);
    label_ = std::make_shared<ui::Label>(ui::Rect{0, 48, kWidth, 18});
    label_->setFont(ui::Font::system(12));
    label_->setTextColor(ui::Color::darkGray());
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setBackgroundColor(ui::Color::clear());
    addSubview(label_);
}

// Stacks the upper area, a line one unit high and the bar. A frame 216 high gives 175 for the
// upper area, the line at 175 and the bar from 176 to 216. The spinner and its label are siblings
// of `top_`, not children, so they stay visible when an update hides it.
IMExpressionView::IMExpressionView(const ui::Rect& frame,
                                   std::shared_ptr<IMExpressionServices> services)
    : ui::View(frame), services_(std::move(services)) {
    setBackgroundColor(ui::Color::rgb255(244, 244, 244));
    const double w = frame.width();
    const double topHeight = frame.height() - kBarHeight - 1;
    top_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, w, topHeight});
    addSubview(top_);
    line_ = std::make_shared<ui::ImageView>(ui::Rect{0, topHeight, w, 1});
    addSubview(line_);
    bottom_ = std::make_shared<ui::ScrollView>(ui::Rect{0, topHeight + 1, w, kBarHeight});
    bottom_->setShowsHorizontalScrollIndicator(false);
    bottom_->setShowsVerticalScrollIndicator(false);
    addSubview(bottom_);
    updateActivity_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    updateActivity_->setFrame({w / 2 - 10, topHeight / 2 - 24, 20, 20});
    updateActivity_->setHidesWhenStopped(true);
    addSubview(updateActivity_);
    updateLabel_ = std::make_shared<ui::Label>(ui::Rect{0, topHeight / 2, w, 20});
    updateLabel_->setText("正在更新动态表情…");
    updateLabel_->setFont(ui::Font::system(13));
    updateLabel_->setTextColor(ui::Color::gray());
    updateLabel_->setTextAlignment(ui::TextAlignment::Center);
    addSubview(updateLabel_);
}

IMExpressionView::~IMExpressionView() = default;

// Resets the selection to the first tab and ends any update display before building, so a second
// call starts from the same state as the first.
void IMExpressionView::awakeFromNib() {
    expArray_.clear();
    curSelectTag_ = 1;
    updateLabel_->setHidden(true);
    updateActivity_->stopAnimating();
    isUpdateing_ = false;
    initScrollView();
    getDataSource();
    createTopScrollView(1);
    initBottomScrollView(1);
    line_->setImage(media::ImageResources::shared().imageNamed("IM-Exp-Line.png").stretchableImage(1, 2));
}

void IMExpressionView::initScrollView() {
    top_->setPagingEnabled(true);
    top_->setShowsVerticalScrollIndicator(true);
    top_->setShowsHorizontalScrollIndicator(false);
    top_->setBounces(true);
    top_->setScrollsToTop(false);
    top_->setDelegate(this);
    const auto panel = ui::alive(this);
    // Serves both areas: the member pointer selects the handler, and the point is taken in the
    // tapped area's own coordinates, the ones its subviews' frames use.
    auto tapOn = [panel](ui::ScrollView& area, void (IMExpressionView::*handler)(ui::Point)) {
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        tap->setNumberOfTapsRequired(1);
        tap->setNumberOfTouchesRequired(1);
        ui::ScrollView* where = &area;
        tap->addAction(
            panel.bind([where, handler](IMExpressionView& self, ui::GestureRecognizer& recognizer) {
                if (recognizer.state() == ui::GestureState::Ended)
                    (self.*handler)(recognizer.locationInView(where));
            }));
        area.addGestureRecognizer(tap);
    };
    // A rebuild of the panel keeps the recognizers it already has.
    if (!tapsAdded_) {
        tapOn(*top_, &IMExpressionView::handleSelectExpEvent);
        tapOn(*bottom_, &IMExpressionView::handleSelectSortEvent);
        tapsAdded_ = true;
    }
}

// `isHasExprFile_` becomes true only when at least one category is listed, which also means
// `services_` is not null; the builders rely on both.
void IMExpressionView::getDataSource() {
    isHasExprFile_ = false;
    expArray_.clear();
    if (!services_ || services_->expressionPath(kDescriptionName) == kNoPath) {
        updateImageName_.clear();
        return;
    }
    // The expression folder's copy is the one read, even when the
    // resources hold one too.
    const auto text = services_->descriptionText();
    if (!text)
        return;
    auto listed = readExpressionCategories(
        *text, [this](const std::string& name) { return services_->expressionPath(name) != kNoPath; });
    expArray_ = std::move(listed.categories);
    if (listed.firstImage)
        updateImageName_ = *listed.firstImage;
    isHasExprFile_ = !expArray_.empty();
}

ui::Image IMExpressionView::pictureNamed(const std::string& name) {
    if (!services_ || name.empty())
        return {};
    const std::string path = services_->expressionPath(name);
    return path == kNoPath ? ui::Image() : services_->stillPicture(path);
}

// `name` is what a tap reports or compares with `kUpdateName`, so it has to be set even when the
// picture is empty. The tag must not be 0, or taps on the cell are ignored.
std::shared_ptr<ExpressionView> IMExpressionView::makeCell(int tag, const ui::Rect& frame,
                                                           const std::string& name,
                                                           const std::string& caption,
                                                           ui::Image picture) {
    auto cell = std::make_shared<ExpressionView>();
    cell->setFrame(frame);
    cell->setTag(tag);
    cell->setExpName(name);
    cell->expLabel()->setText(caption);
    cell->expImageView()->setImage(std::move(picture));
    top_->addSubview(cell);
    return cell;
}

void IMExpressionView::createTopScrollView(int tag) {
    // Loops over a copy, since removing a view changes the list of subviews.
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>(top_->subviews()))
        view->removeFromSuperview();
    const auto update = media::ImageResources::shared().imageNamed(kUpdatePicture);
    const double w = ExpressionView::kWidth;
    const double h = ExpressionView::kHeight;
    if (!isHasExprFile_) {
        makeCell(1, {0, 15, w, h}, kUpdateName, "", update);
        top_->setContentSize({320, 79});
        return;
    }
    // A selection kept from a longer list than the one read now shows no
    // category, only the update cell.
    std::vector<Json> shown;
    if (tag >= 1 && static_cast<std::size_t>(tag) <= expArray_.size()) {
        // `entriesOf` returns copies, so moving entries out of them leaves `expArray_` whole for
        // the next rebuild.
        for (Json& entry : entriesOf(expArray_[static_cast<std::size_t>(tag - 1)])) {
            // Filtering comes before the layout, so an expression without a file leaves no hole in
            // the grid.
            if (services_->expressionPath(jsonMemberTextOr(entry, "name")) != kNoPath)
                shown.push_back(std::move(entry));
        }
    }
    const int m = static_cast<int>(shown.size());
    for (int k = 0; k < m; ++k) {
        const Json& entry = shown[static_cast<std::size_t>(k)];
        const std::string name = jsonMemberTextOr(entry, "name");
        // The division is done in integers and gives the row. For k = 5 the cell has tag 6, column
        // 1 and row 1, so it sits at x = 80, y = 80.
        makeCell(k + 1, {(k % kColumns) * w, (k / kColumns) * kRowPitch + 5, w, h}, name,
                 jsonMemberTextOr(entry, "desc"), pictureNamed(name));
    }
    // The update cell takes the next free slot. With four expressions it opens a second row at x =
    // 0, y = 90, and the content height becomes 75 + 79 = 154.
    makeCell(m + 1, {(m % kColumns) * w, (m / kColumns) * kRowPitch + 15, w, h}, kUpdateName, "",
             update);
    top_->setContentSize({320, (m / kColumns) * kRowPitch + 79});
}

// Paints one tab as selected or not. A tag without a tab or category is ignored, so callers may
// pass a selection left over from a longer list.
void IMExpressionView::setTab(int tag, bool selected) {
    auto* tab = bottom_->viewWithTag(tag);
    if (!tab || tag < 1 || static_cast<std::size_t>(tag) > expArray_.size())
        return;
    const Json& category = expArray_[static_cast<std::size_t>(tag - 1)];
    tab->setBackgroundColor(selected ? kSelectedTab : ui::Color::clear());
    // Picture tags start at 101 and tab tags end at 16, the category limit, so a lookup by tag
    // can't confuse the two.
    if (auto* picture = dynamic_cast<ui::ImageView*>(tab->viewWithTag(tag + kTabPictureTagBase)))
        picture->setImage(pictureNamed(jsonMemberTextOr(category, selected ? "selected_image" : "image")));
}

void IMExpressionView::initBottomScrollView(int tag) {
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>(bottom_->subviews()))
        view->removeFromSuperview();
    if (!isHasExprFile_)
        return;
    for (std::size_t i = 0; i < expArray_.size(); ++i) {
        const int tabTag = static_cast<int>(i) + 1;
        auto tab = std::make_shared<ui::View>(ui::Rect{kTabWidth * static_cast<double>(i), 0, kTabWidth, kBarHeight});
        tab->setTag(tabTag);
        auto picture = std::make_shared<ui::ImageView>(ui::Rect{5, 0, 40, 40});
        picture->setContentMode(ui::ContentMode::ScaleAspectFit);
        picture->setTag(tabTag + kTabPictureTagBase);
        tab->addSubview(picture);
        bottom_->addSubview(tab);
        // Has to follow both `addSubview` calls, because `setTab` finds the tab and its picture by
        // tag under `bottom_`.
        setTab(tabTag, tabTag == tag);
    }
    // Three tabs give a content width of 3 * 50 + 5 = 155.
    bottom_->setContentSize({static_cast<double>(expArray_.size()) * kTabWidth + 5, kBarHeight});
}

// The pointers are borrowed from `top_`; don't keep them past the next `createTopScrollView`,
// which removes the cells.
std::vector<ExpressionView*> IMExpressionView::expressionCells() const {
    std::vector<ExpressionView*> cells;
    for (const auto& view : top_->subviews()) {
        if (auto* cell = dynamic_cast<ExpressionView*>(view.get()))
            cells.push_back(cell);
    }
    return cells;
}

void IMExpressionView::handleSelectSortEvent(ui::Point inBottomBar) {
    if (isUpdateing_)
        return;
    int m = 0;
    for (const auto& view : bottom_->subviews()) {
        if (!view->isHidden() && view->frame().contains(inBottomBar))
            m = view->tag();
    }
    // A tap beside the tabs, or on the tab already selected, changes nothing and spares the
    // rebuild.
    if (m == 0 || m == curSelectTag_)
        return;
    // The old tab is cleared while `curSelectTag_` still names it; the member is overwritten only
    // afterwards.
    setTab(curSelectTag_, false);
    setTab(m, true);
    // Keeps the name sent by the next update in step with the tab just chosen.
    if (static_cast<std::size_t>(m) <= expArray_.size())
        updateImageName_ = jsonMemberTextOr(expArray_[static_cast<std::size_t>(m - 1)], "image");
    curSelectTag_ = m;
    createTopScrollView(m);
}

void IMExpressionView::handleSelectExpEvent(ui::Point inTopArea) {
    if (isUpdateing_)
        return;
    ExpressionView* picked = nullptr;
    for (auto* cell : expressionCells()) {
        if (cell->frame().contains(inTopArea))
            picked = cell;
    }
    if (!picked || picked->tag() == 0)
        return;
    // The update cell is told apart by its name, not its tag, which moves with the number of
    // expressions. Without a delegate, a tap on an expression is dropped.
    if (picked->expName() == kUpdateName) {
        onClickUpdateGif();
    } else if (delegate_) {
        delegate_->sendIMExpWithName(picked->expName(), picked->expLabel()->text());
    }
}

void IMExpressionView::onClickUpdateGif() {
    // Set first, so further taps can't start a second update or switch tabs during the wait.
    // Without services no request goes out, but the wait still runs and restores the panel.
    isUpdateing_ = true;
    updateLabel_->setHidden(false);
    updateActivity_->startAnimating();
    top_->setHidden(true);
    if (services_)
        services_->updateExprfileDriving(updateImageName_);
    // The answer is not awaited: the panel reads the folder again after a
    // wait long enough for a pack to come on a usual connection.
    foundation::DispatchQueue::main()->asyncAfter(
        std::chrono::seconds(kUpdateWaitSeconds),
        ui::whileAlive(this, [](IMExpressionView& self) { self.DelayUpdateing(); }));
}

// Rebuilds whether or not a new package came. The selected tag is kept, so the same tab position
// reopens; with tag 5 and only three categories left, no tab is marked and the grid holds just the
// update cell.
void IMExpressionView::DelayUpdateing() {
    isUpdateing_ = false;
    updateLabel_->setHidden(true);
    updateActivity_->stopAnimating();
    top_->setHidden(false);
    getDataSource();
    initBottomScrollView(curSelectTag_);
    createTopScrollView(curSelectTag_);
}
