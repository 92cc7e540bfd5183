/*
 * Holds a drawn view to a stored PNG and checks the view's layout on the way. matchesSnapshot
 * draws the view, runs the layout check on the tree that drawing has just laid out, then compares
 * pixels within a tolerance; when both fail, the picture's error is the one returned. With
 * UPDATE_SNAPSHOTS=1 the reference is written instead of compared. A failed comparison leaves the
 * drawn picture beside the reference, and a later success removes it.
 */
#include "platform/render/testing/Snapshot.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/foundation/FileManager.h"
#include "platform/media/ImageCodec.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/testing/LayoutCheck.h"

namespace render::testing {
namespace {

// A layout finding fails its scene (LAYOUT_CHECK=report in the environment
// only reports them, LAYOUT_CHECK=fail fails the known ones below too).
constexpr bool kLayoutFindingsFail = true;

// Findings known and not mended yet: reported, not failed. An entry is a
// scene (the picture's name, or the start of it) and a text of the finding.
// Take an entry out once its finding is gone; never add one to hide a
// fault: views meant to overlap say so where they are made (ui/Overlay.h).
struct KnownFinding {
    const char* scene;
    const char* finding;
};
// None at present; an entry goes in as {"scene", "finding"}.
constexpr std::array<KnownFinding, 0> kLayoutFindingsNotMendedYet{};

// Report never fails a scene, Fail spares the findings listed as known, and FailAll spares none.
enum class LayoutMode { Report, Fail, FailAll };

// Values other than "fail" and "report", and an unset variable, fall through to the constant's
// choice.
LayoutMode layoutMode() {
    const char* value = std::getenv("LAYOUT_CHECK");
    if (value && std::strcmp(value, "fail") == 0)
        return LayoutMode::FailAll;
    if (value && std::strcmp(value, "report") == 0)
        return LayoutMode::Report;
    return kLayoutFindingsFail ? LayoutMode::Fail : LayoutMode::Report;
}

// Both parts of an entry must match: the scene by its beginning, so "small" takes in small_tree,
// and the finding by text anywhere in the line. With an empty list the answer is always false.
bool knownFinding(const std::string& scene, const std::string& line) {
    for (const KnownFinding& k : kLayoutFindingsNotMendedYet)
        if (scene.starts_with(k.scene) && line.find(k.finding) != std::string::npos)
            return true;
    return false;
}

// The scene's layout findings: written to the test's output and, with
// LAYOUT_CHECK_REPORT naming a file, added to it; an error when they fail.
foundation::Status checkSceneLayout(ui::View& view, const std::filesystem::path& reference,
                                    double scale) {
    const auto findings = ui::testing::checkLayout(view);
    if (findings.empty())
        return foundation::Status::ok();
    // The picture's name without its extension, small_tree for small_tree.png. Known findings are
    // matched on this and not on the longer title built below.
    const std::string name = reference.stem().string();
    std::ostringstream scene;
    // Going up two levels skips the folder that holds the pictures: ui/snapshots/small_tree.png at
    // 2x is titled "ui/small_tree @2x".
    scene << reference.parent_path().parent_path().filename().string() << "/" << name << " @"
          << (scale > 0 ? scale : ui::Screen::main().scale()) << "x";
    const std::string text = ui::testing::describeFindings(scene.str(), findings);
    // Written before the mode is looked at, so findings that do not fail the scene are still seen.
    std::fputs(("layout check: " + text).c_str(), stderr);
    if (const char* file = std::getenv("LAYOUT_CHECK_REPORT")) {
        // Opened for appending, so the findings of many scenes gather in one file. A file that
        // cannot be opened does not affect the test's result.
        if (FILE* f = std::fopen(file, "a")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
    }
    const LayoutMode mode = layoutMode();
    if (mode == LayoutMode::Report)
        return foundation::Status::ok();
    std::string failing;
    for (const auto& finding : findings) {
        // Each finding is described on its own, so that a known entry excuses just the finding it
        // matches and not its neighbours.
        const std::string line = ui::testing::describeFindings(
            scene.str(), std::vector<ui::testing::LayoutFinding>{finding});
        if (mode == LayoutMode::FailAll || !knownFinding(name, line))
            failing += line;
    }
    return failing.empty() ? foundation::Status::ok()
                           : foundation::Status::error("layout check:\n" + failing);
}

bool updating() {
    const char* value = std::getenv("UPDATE_SNAPSHOTS");
    return value && std::strcmp(value, "1") == 0;
}

// The largest difference among the four 8-bit channels, alpha included: 0xFF102030 against
// 0xFF102838 gives 8. The bytes become signed before the subtraction, which would otherwise wrap
// round when b is larger.
int channelDifference(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
        worst = std::max(worst, std::abs(d));
    }
    return worst;
}

foundation::Status failWith(const media::Image& actual, const std::filesystem::path& reference,
                            const std::string& why) {
    const auto actualPath = actualPathFor(reference);
    // A failed write is added to the message and does not replace the reason for the mismatch.
    auto written = writePng(actual, actualPath);
    std::string message = reference.filename().string() + ": " + why;
    message += written ? "; drawn picture: " + actualPath.string()
                       : "; could not write the drawn picture: " + written.message();
    return foundation::Status::error(message);
}

}  // namespace

// Replaces the extension, so small_tree.png becomes small_tree.actual.png in the same folder.
std::filesystem::path actualPathFor(const std::filesystem::path& reference) {
    auto path = reference;
    path.replace_extension(".actual.png");
    return path;
}

foundation::Status compareWithReference(const media::Image& actual,
                                        const std::filesystem::path& reference,
                                        const SnapshotTolerance& tolerance) {
    if (actual.isNull()) {
        return foundation::Status::error("nothing was drawn");
    }
    // Comes before the reference is read, so a missing or unreadable one can be made anew. Errors
    // from making the folder are ignored because writePng then fails and reports it.
    if (updating()) {
        std::error_code ignored;
        std::filesystem::create_directories(reference.parent_path(), ignored);
        std::filesystem::remove(actualPathFor(reference), ignored);
        return writePng(actual, reference);
    }
    auto bytes = foundation::files::readFile(reference);
    if (!bytes) {
        return failWith(actual, reference,
                        "no reference picture (run with UPDATE_SNAPSHOTS=1 to make it)");
    }
    auto expected = media::decodePng(*bytes);
    if (!expected) {
        return failWith(actual, reference, "unreadable reference: " + expected.status().message());
    }
    // Sizes must agree before the loop below, which walks both pixel arrays with one index.
    if (expected->pixelWidth() != actual.pixelWidth() ||
        expected->pixelHeight() != actual.pixelHeight()) {
        std::ostringstream why;
        why << "size " << actual.pixelWidth() << "x" << actual.pixelHeight() << " instead of "
            << expected->pixelWidth() << "x" << expected->pixelHeight();
        return failWith(actual, reference, why.str());
    }
    std::size_t differing = 0;
    int worst = 0;
    const auto& a = actual.bitmap().pixels;
    const auto& e = expected->bitmap().pixels;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int d = channelDifference(a[i], e[i]);
        worst = std::max(worst, d);
        // A difference equal to the tolerance still passes; only a larger one counts the pixel.
        if (d > tolerance.channel) {
            ++differing;
        }
    }
    // For 480 by 360 pixels and a fraction of 0.001 this is 172.8, so 172 differing pixels pass
    // and 173 fail. The message shows the limit cut down to 172.
    const double allowed = tolerance.pixelFraction * static_cast<double>(a.size());
    if (static_cast<double>(differing) > allowed) {
        std::ostringstream why;
        why << differing << " of " << a.size() << " pixels differ (up to " << worst
            << " per channel; " << static_cast<std::size_t>(allowed) << " allowed)";
        return failWith(actual, reference, why.str());
    }
    std::error_code ignored;
    // Removes the picture left by an earlier failure, so that one lying there belongs to a scene
    // that still fails.
    std::filesystem::remove(actualPathFor(reference), ignored);
    return foundation::Status::ok();
}

foundation::Status matchesSnapshot(ui::View& view, const std::filesystem::path& reference,
                                   double scale, const SnapshotTolerance& tolerance) {
    RenderOptions options;
    options.scale = scale;
    auto image = renderView(view, options);
    if (!image) {
        return image.status();
    }
    // Run before the comparison and kept, so the findings are printed even when the picture
    // differs. In update mode the reference is written even if this check has failed.
    auto layout = checkSceneLayout(view, reference, scale);
    auto compared = compareWithReference(*image, reference, tolerance);
    if (!compared)
        return compared;
    return layout;
}

}  // namespace render::testing
