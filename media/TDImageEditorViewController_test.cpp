/*
 * Tests the drawing surface, the editor's layout arithmetic and the whole editor, using simulated
 * touches and a clock moved by hand. The surface tests put a bare surface in a window and look at
 * its segments, undo steps and cached layer. The layout tests call the two static functions with
 * tables of cases. The editor tests present the real screen through open(), act on its controls,
 * then advance the clock past the delay and the animations before checking what the opener
 * received. Pixel probes confirm where strokes and erasing end up.
 */
#include "media/TDImageEditorViewController.h"

#include <numbers>

#include "media/testing/DrawingTest.h"
#include "platform/ui/Application.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/ViewController.h"

namespace photos {
namespace {

using media::alphaOf;
using ui::testing::touchDown;
using ui::testing::touchMove;
using ui::testing::touchUp;

constexpr double kPi = std::numbers::pi;

// --- The surface ---

class SurfaceTest : public testing::DrawingTest {
  protected:
    SurfaceTest() {
        window_ = ui_.showWindow(std::make_shared<ui::ViewController>());
        surface_ = std::make_shared<TDTouchDrawImageView>(ui::Rect{0, 0, 200, 100});
        // The surface joins the window before any test draws: the first test expects it to be
        // first responder there, and the undo steps need a manager to go to.
        window_->rootViewController()->view()->addSubview(surface_);
        surface_->setStrokeWidth(2);
        surface_->setStrokeColor(red_);
    }
    ui::UndoManager& undo() { return *surface_->undoManager(); }
    // A stroke of `moves` segments along y from x0 to x1.
    void stroke(double x0, double x1, double y, int moves = 4) {
        touchDown(*surface_, {x0, y});
        // The last move already reaches x1, so lifting there adds no segment and the number of
        // segments equals `moves`. From 10 to 90 in 5 moves the points are 26, 42, 58, 74 and 90.
        for (int i = 1; i <= moves; ++i) touchMove(*surface_, {x0 + (x1 - x0) * i / moves, y});
        touchUp(*surface_, {x1, y});
    }

    ColorInfoPtr red_ = TDRGBColorInfo::initColorWithRed(1, 0, 0, 1);
    // Alpha 0 marks the eraser, as in the last entry of the editor's palette.
    ColorInfoPtr eraser_ = TDRGBColorInfo::initColorWithRed(1, 1, 1, 0);
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<TDTouchDrawImageView> surface_;
};

TEST_F(SurfaceTest, AStrokeIsOneUndoStepOfAllItsSegments) {
    EXPECT_TRUE(surface_->isFirstResponder()) << "in a window it takes the shake";
    stroke(10, 90, 20, 5);
    stroke(10, 90, 60, 3);
    // 5 and 3 segments make 8, but two undo steps. The first undo takes the 3 of the later stroke
    // and leaves 5, the second takes the rest.
    ASSERT_EQ(surface_->getDrawPathsArray().size(), 8u);
    // Compares shared pointers, so this checks for the same object and not just an equal colour.
    EXPECT_EQ(surface_->getDrawPathsArray()[0]->color, red_) << "keeps the colour object";
    EXPECT_EQ(undo().undoCount(), 2u);

    surface_->undo();
    EXPECT_EQ(surface_->getDrawPathsArray().size(), 5u);
    surface_->undo();
    EXPECT_TRUE(surface_->getDrawPathsArray().empty());
    // The extra undo must also leave the redo list alone, since the redo after it has to bring
    // back the first stroke.
    surface_->undo();  // nothing left: nothing happens
    surface_->redo();
    EXPECT_EQ(surface_->getDrawPathsArray().size(), 5u);
    EXPECT_EQ(surface_->getDrawPathsArray()[0]->begin, ui::Point(10, 20));
}

TEST_F(SurfaceTest, StillTouchesAndDrawingOffAddNothingAndOpenNoStep) {
    // A touch that does not move yields no segment, and an empty undo step would make the user
    // undo twice to see a change.
    touchDown(*surface_, {5, 5});
    touchUp(*surface_, {5, 5});
    EXPECT_TRUE(surface_->getDrawPathsArray().empty());
    EXPECT_FALSE(undo().canUndo());

    surface_->setIsEndEditing(true);
    touchDown(*surface_, {5, 5});
    // Checked between down and up: in view mode even the touch down must not open an undo group.
    EXPECT_EQ(undo().groupingLevel(), 0);
    touchMove(*surface_, {50, 50});
    touchUp(*surface_, {50, 50});
    EXPECT_TRUE(surface_->getDrawPathsArray().empty());
    EXPECT_FALSE(undo().canUndo());
}

// A stroke the system cancels is closed as its own step: the next stroke is
// another step, not part of it.
TEST_F(SurfaceTest, ACancelledStrokeKeepsWhatWasDrawnAsOneStep) {
    touchDown(*surface_, {10, 10});
    touchMove(*surface_, {20, 10});
    touchMove(*surface_, {30, 10});
    ui::Application::shared().cancelAllTouches();
    // Level 0 shows the group was closed by the cancel. Were it still open, the next stroke would
    // join it, and one undo would remove all 5 segments instead of the last 3.
    EXPECT_EQ(undo().groupingLevel(), 0);
    EXPECT_EQ(surface_->getDrawPathsArray().size(), 2u);

    stroke(10, 90, 50, 3);
    EXPECT_EQ(undo().undoCount(), 2u);
    surface_->undo();
    EXPECT_EQ(surface_->getDrawPathsArray().size(), 2u) << "only the later stroke went";
}

TEST_F(SurfaceTest, RemovingASegmentNotInTheListRegistersNothing) {
    // The segment is built here and not added to the surface. A registered removal would let undo
    // bring in a line nobody drew.
    surface_->removePath(TDDrawingPath::initPathWithStart({0, 0}, {1, 1}, red_));
    EXPECT_FALSE(undo().canUndo());
    stroke(0, 50, 10, 2);
    surface_->removeAllDrawPaths();
    EXPECT_TRUE(surface_->getDrawPathsArray().empty());
    // Clearing the surface also drops its history in both directions; an undo left behind would
    // refer to segments that are gone.
    EXPECT_FALSE(undo().canUndo());
    EXPECT_FALSE(undo().canRedo());
}

TEST_F(SurfaceTest, NewSegmentsGoOntoTheCachedLayerAndOnlyUndoRedrawsIt) {
    stroke(10, 90, 20, 5);
    // Asking for the image brings the layer up to date, so the counter read next includes any
    // redraw the first stroke needed.
    surface_->layerImage();
    const int afterFirst = surface_->fullRedrawCount();
    stroke(10, 90, 60, 5);
    surface_->layerImage();
    EXPECT_EQ(surface_->fullRedrawCount(), afterFirst);
    // Taking a stroke away cannot be done by painting on top, so exactly one full redraw is
    // expected after this.
    surface_->undo();
    const ui::Image image = surface_->layerImage();
    EXPECT_EQ(surface_->fullRedrawCount(), afterFirst + 1);
    EXPECT_EQ(alphaOf(testing::pixelAt(image, 50, 60)), 0) << "the undone stroke is gone";
    EXPECT_EQ(alphaOf(testing::pixelAt(image, 50, 20)), 255);
}

TEST_F(SurfaceTest, TheEraserClearsABandFiveTimesThePenWidthAndLaterStrokesShowAgain) {
    // Erasing where nothing is drawn changes nothing.
    surface_->setStrokeColor(eraser_);
    // Erasing an empty layer must leave it clear; an eraser painting its own white would show as
    // alpha 255 here.
    stroke(150, 190, 50);
    EXPECT_EQ(alphaOf(testing::pixelAt(surface_->layerImage(), 170, 50)), 0);

    surface_->setStrokeColor(red_);
    stroke(10, 130, 50, 6);
    surface_->setStrokeColor(eraser_);
    // A vertical pass at x = 70 across the red line. With pen width 2 the eraser is 10 wide and
    // covers x from 65 to 75.
    touchDown(*surface_, {70, 10});
    touchMove(*surface_, {70, 90});
    touchUp(*surface_, {70, 90});
    ui::Image image = surface_->layerImage();
    struct Probe {
        double x;
        bool red;
    } probes[] = {{30, true}, {65.5, false}, {70, false}, {74.5, false}, {76.5, true}, {110, true}};
    // 65.5 and 74.5 lie just inside the band and 76.5 just outside it, so a band too narrow or too
    // wide fails.
    for (const Probe& p : probes) {
        EXPECT_EQ(alphaOf(testing::pixelAt(image, p.x, 50)) == 255, p.red) << p.x;
    }
    surface_->setStrokeColor(red_);
    // Segments apply in the order drawn: an eraser pass clears what came before it and does not
    // block what follows.
    stroke(60, 80, 50, 2);
    EXPECT_EQ(alphaOf(testing::pixelAt(surface_->layerImage(), 70, 50)), 255);
}

// --- The editor ---

class Opener : public TDImageEditorDelegate {
  public:
    void didEndEditImage(const ui::Image& image, const EditorParams& params) override {
        results.push_back(image);
        // The parameter hides the field of the same name, so `this->` is needed to reach the
        // field.
        this->params = params;
    }
    void cancelEditImageWithParams(const EditorParams& params) override {
        ++cancels;
        this->params = params;
    }
    std::vector<ui::Image> results;
    EditorParams params;
    int cancels = 0;
};

class EditorTest : public testing::DrawingTest {
  protected:
    std::shared_ptr<TDImageEditorViewController> open(ui::Image picture) {
        window_ = ui_.showWindow(std::make_shared<ui::ViewController>());
        editor_ = std::make_shared<TDImageEditorViewController>();
        editor_->setDrawingImg(std::move(picture));
        editor_->setParams({{"index", "1"}});
        editor_->setDelegate(openerLife_.of<TDImageEditorDelegate>(&opener_));
        window_->rootViewController()->presentViewController(editor_, true);
        // Lets the presentation finish, so that viewDidAppear has fitted the picture and set the
        // scales before a test draws.
        ui_.advance(1);
        return editor_;
    }
    // A line on the displayed picture, in the surface's coordinates.
    void line(ui::Point from, ui::Point to) {
        auto& surface = *editor_->drawingView();
        touchDown(surface, from);
        // Stops halfway, so one line makes two segments; the last move ends on `to`, and lifting
        // there adds none.
        touchMove(surface, {(from.x + to.x) / 2, (from.y + to.y) / 2});
        touchMove(surface, to);
        touchUp(surface, to);
    }

    Opener opener_;
    // Declared after the opener and so destroyed before it: the handle expires while the object it
    // points to still exists.
    ui::Lifetime openerLife_;  // the opener's handle, as a screen's part would give it
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<TDImageEditorViewController> editor_;
};

TEST(EditorLayoutTest, FitsThePictureNeverEnlargingIt) {
    // The area is a 320 x 568 screen less the 64 point bar. In the third case the width is 504 *
    // 200 / 1008 = 100, in the fourth the height is 320 * 100 / 640 = 50.
    const ui::Size area{320, 504};
    struct Case {
        ui::Size picture;
        ui::Size shown;
    } cases[] = {
        {{100, 80}, {100, 80}},      // fits: natural size
        {{320, 504}, {320, 504}},    // exactly the area
        {{200, 1008}, {100, 504}},   // only the height too large
        {{640, 100}, {320, 50}},     // only the width
        {{640, 1008}, {320, 504}},   // both, same ratio
        {{1280, 1008}, {320, 252}},  // both, the width limits
    };
    for (const Case& c : cases) {
        // The expected sizes are exact in 32-bit floats, so plain equality works without a
        // tolerance.
        EXPECT_EQ(TDImageEditorViewController::fittedSize(area, c.picture), c.shown)
            << c.picture.width << "x" << c.picture.height;
    }
}

TEST(EditorLayoutTest, DocksTheToolInTheCornerOfItsQuarterTurnedToTheMiddle) {
    // The centre is (160, 284). Right-hand docks start at 320 - 150 = 170 and lower ones at 568 -
    // 150 = 418.
    const ui::Size view{320, 568};
    struct Case {
        ui::Point drop;
        std::optional<ui::Rect> frame;
        double turn;
    } cases[] = {
        {{10, 10}, ui::Rect{0, 64, 150, 150}, kPi},
        {{300, 100}, ui::Rect{170, 64, 150, 150}, -kPi / 2},
        {{20, 500}, ui::Rect{0, 418, 150, 150}, kPi / 2},
        {{300, 500}, ui::Rect{170, 418, 150, 150}, 0},
        {{160, 100}, std::nullopt, 0},  // on the vertical centre line
        {{10, 284}, std::nullopt, 0},   // on the horizontal one
    };
    for (const Case& c : cases) {
        const auto dock = TDImageEditorViewController::dockFor(c.drop, view);
        // An assertion rather than an expectation, because the block below reads c.frame and
        // relies on both having a value.
        ASSERT_EQ(dock.has_value(), c.frame.has_value()) << c.drop;
        if (dock) {
            EXPECT_EQ(dock->frame, *c.frame) << c.drop;
            EXPECT_DOUBLE_EQ(dock->rotation, c.turn) << c.drop;
        }
    }
}

TEST_F(EditorTest, OpensWithTheToolBottomRightInDrawModeAndThePictureCentred) {
    open(testing::solidPicture(100, 80, 1, 0xff336699));
    EXPECT_EQ(editor_->tdDrawTool()->frame(), ui::Rect(170, 418, 150, 150));
    EXPECT_FALSE(editor_->tdDrawTool()->isClick());
    // Centred in the 320 x 504 area under the bar: (320 - 100) / 2 = 110 and (504 - 80) / 2 = 212.
    EXPECT_EQ(editor_->drawBgImageView()->frame(), ui::Rect(110, 212, 100, 80));
    EXPECT_EQ(editor_->drawingView()->frame(), editor_->drawBgImageView()->frame());
    EXPECT_EQ(editor_->drawingView()->scaleW(), 1);
    // The surface's colour and the arc's highlighted key are set in different classes, so the two
    // checks together show that they start out in agreement.
    EXPECT_EQ(editor_->drawingView()->strokeColor(), editor_->strokeColorArr()[2]);
    EXPECT_EQ(editor_->tdDrawTool()->selectImagview()->currentKey(), "yello");
    EXPECT_TRUE(editor_->prefersStatusBarHidden());
}

TEST_F(EditorTest, TheArcsButtonsChooseThePaletteEntries) {
    open(testing::solidPicture(100, 80, 1, 0xff336699));
    auto* arc = editor_->tdDrawTool()->selectImagview();
    // Places the buttons before they are tapped.
    arc->layoutIfNeeded();
    struct Case {
        ui::ImageView* button;
        std::size_t index;
    } cases[] = {{arc->red1(), 0}, {arc->blue2(), 4}, {arc->enrase4(), 6}, {arc->yello3(), 2}};
    for (const Case& c : cases) {
        ui::testing::tap(*c.button);
        ui_.advance(0.5);
        EXPECT_EQ(editor_->drawingView()->strokeColor(), editor_->strokeColorArr()[c.index]);
        EXPECT_TRUE(c.button->isHighlighted());
    }
    editor_->selectCurrentColor("green");  // no such key: unchanged
    EXPECT_EQ(editor_->drawingView()->strokeColor(), editor_->strokeColorArr()[2]);
}

TEST_F(EditorTest, TheHandleSwitchesToViewModeWherePinchingZooms) {
    open(testing::solidPicture(100, 80, 1, 0xff336699));
    auto* handle = editor_->tdDrawTool()->editImg();
    handle->layoutIfNeeded();
    ui::testing::tap(*handle->img());
    ui_.advance(0.5);
    EXPECT_TRUE(editor_->tdDrawTool()->isClick());
    EXPECT_TRUE(editor_->tdDrawTool()->selectImagview()->isHidden());
    EXPECT_TRUE(editor_->drawingView()->isEndEditing());
    EXPECT_TRUE(editor_->editScrollView()->isScrollEnabled());
    // The view offered holds both the picture and the surface, which keeps strokes in place on the
    // picture while zooming.
    EXPECT_EQ(editor_->viewForZooming(*editor_->editScrollView()), editor_->drawBaseView());
    // The same handle leads back: a second tap restores drawing and withdraws the zoom view.
    ui::testing::tap(*handle->img());
    ui_.advance(0.5);
    EXPECT_FALSE(editor_->drawingView()->isEndEditing());
    EXPECT_EQ(editor_->viewForZooming(*editor_->editScrollView()), nullptr);
}

TEST_F(EditorTest, ConfirmWithoutDrawingGivesTheInputPictureItself) {
    const ui::Image picture = testing::solidPicture(100, 80, 1, 0xff336699);
    open(picture);
    ui::testing::tap(*editor_->btnOk());
    EXPECT_FALSE(editor_->btnOk()->isEnabled());
    EXPECT_EQ(prompts_->waiting(), "正在处理");
    EXPECT_TRUE(opener_.results.empty()) << "the result comes after a second";
    // Long enough for the one second delay and for the closing that follows it.
    ui_.advance(1.5);
    ASSERT_EQ(opener_.results.size(), 1u);
    // Shared pixels prove that the input was passed through and not copied by composing it again.
    EXPECT_TRUE(opener_.results[0].sharesPixelsWith(picture));
    EXPECT_EQ(opener_.params.at("index"), "1");
    EXPECT_FALSE(prompts_->waiting());
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr);
}

// The result comes a second after the tap: an opener that went meanwhile
// (its chat closed) is not called, and the editor still closes.
TEST_F(EditorTest, AnOpenerThatWentBeforeTheResultIsNotCalled) {
    const ui::Image picture = testing::solidPicture(100, 80, 1, 0xff336699);
    open(picture);
    auto gone = std::make_unique<Opener>();
    auto goneLife = std::make_unique<ui::Lifetime>();
    // Replaces the handle given in open(), so this editor's result is bound for the opener that is
    // about to go.
    editor_->setDelegate(goneLife->of<TDImageEditorDelegate>(gone.get()));
    ui::testing::tap(*editor_->btnOk());
    goneLife.reset();
    gone.reset();  // a raw delegate was read after this: a use after free
    ui_.advance(1.5);
    EXPECT_TRUE(opener_.results.empty());
    // Ending the prompt and closing the screen do not depend on finding an opener.
    EXPECT_FALSE(prompts_->waiting());
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr);
}

// A picture of scale 2 is composed at its own pixels, not at its point size.
TEST_F(EditorTest, TheResultHasThePicturesPixelsWithTheStrokesScaledOntoIt) {
    const ui::Image picture = testing::solidPicture(640, 1008, 2, 0xff336699);  // shown at half
    open(picture);
    EXPECT_FLOAT_EQ(editor_->drawingView()->scaleW(), 2);
    line({20, 100}, {140, 100});
    editor_->setDelegate({});
    const ui::Image result = editor_->buildDrawingImage();
    EXPECT_EQ(result.pixelWidth(), 1280);
    EXPECT_EQ(result.pixelHeight(), 2016);
    EXPECT_EQ(result.scale(), 2);
    EXPECT_TRUE(result.isOpaque());
    // Palette entry 2 as bytes: 0.996, 0.878 and 0.055 times 255 round to 254, 224 and 14.
    const std::uint32_t yellow = media::argb(255, 254, 224, 14);
    // The 2 point pen doubles to 4, covering y from 198 to 202; 200 is inside it and 205 is
    // picture again.
    EXPECT_EQ(testing::pixelAt(result, 160, 200), yellow) << "(80, 100) on screen, doubled";
    EXPECT_EQ(testing::pixelAt(result, 160, 205), picture.pixel(0, 0)) << "line 4 points wide";
}

TEST_F(EditorTest, EraserOnlyStrokesGiveANewPictureEqualToTheInput) {
    const ui::Image picture = testing::solidPicture(100, 80, 1, 0xff336699);
    open(picture);
    editor_->selectCurrentColor("enrase");
    line({10, 10}, {90, 70});
    const ui::Image result = editor_->buildDrawingImage();
    // Eraser segments still count as strokes, so a new bitmap is composed. Its pixels match
    // because the eraser works within the strokes' own layer.
    EXPECT_FALSE(result.sharesPixelsWith(picture));
    EXPECT_EQ(result.bitmap().pixels, picture.bitmap().pixels);
}

TEST_F(EditorTest, ZoomingInViewModeDoesNotMoveWhereStrokesLand) {
    open(testing::solidPicture(100, 80, 1, 0xff336699));
    editor_->tdDrawTool()->clickEditView();
    editor_->editScrollView()->setZoomScale(2);
    // At zoom 2 the 320 x 504 content measures 640 x 1008, and this offset centres the visible
    // part.
    editor_->editScrollView()->setContentOffset({160, 252});  // the picture's middle in view
    // Back to draw mode with the zoom still at 2, the state in which a stroke could land in the
    // wrong place.
    editor_->tdDrawTool()->clickEditView();
    line({30, 40}, {70, 40});
    // Stops the test here if nothing was drawn, since front() and back() on an empty list are
    // undefined.
    ASSERT_FALSE(editor_->drawingView()->getDrawPathsArray().empty());
    EXPECT_EQ(editor_->drawingView()->getDrawPathsArray().front()->begin, ui::Point(30, 40));
    EXPECT_EQ(editor_->drawingView()->getDrawPathsArray().back()->end, ui::Point(70, 40));
}

TEST_F(EditorTest, CancelHandsBackTheParamsAndEmptiesTheHistory) {
    open(testing::solidPicture(100, 80, 1, 0xff336699));
    line({10, 10}, {50, 10});
    ui::testing::tap(*editor_->btnCancel());
    ui_.advance(1);
    EXPECT_EQ(opener_.cancels, 1);
    EXPECT_EQ(opener_.params.at("index"), "1");
    EXPECT_TRUE(opener_.results.empty());
    // The history is read from the window, which outlives the editor; steps left there would refer
    // to a closed screen.
    EXPECT_FALSE(window_->undoManager()->canUndo());
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr);
}

TEST_F(EditorTest, DraggingTheToolDocksItWhereItIsDropped) {
    open(testing::solidPicture(100, 80, 1, 0xff336699));
    auto& tool = *editor_->tdDrawTool();
    // The drop leaves the tool's centre left of 160 and above 284, so it docks at (0, 64) with its
    // centre at (75, 139).
    ui::testing::drag(tool, {20, 20}, {-200, -300});  // towards the top left
    ui_.advance(0.5);
    EXPECT_EQ(tool.center(), ui::Point(75, 139));
    // For a half turn a is cos(pi) = -1 and b is sin(pi), which comes out as a tiny nonzero
    // number, hence the tolerance.
    EXPECT_NEAR(tool.transform().b, 0, 1e-9);
    EXPECT_NEAR(tool.transform().a, -1, 1e-9) << "turned half a turn";
}

}  // namespace
}  // namespace photos
