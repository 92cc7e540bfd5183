#pragma once
// The one font every text of the app is measured and drawn with, and the
// pango objects around it.
//
// The font is loaded from its file into a fontconfig configuration of our
// own (no system configuration, hinting off), so a text measures the same on
// every machine that has the same font files, whatever else is installed
// there. Bold and italic are synthesised from the regular face by our own
// rules. The only other font is the colour emoji one: pango takes it for
// emoji (and for nothing the main font has), as the phone draws received
// emoji in colour. Without its file emoji show as boxes.
//
// Pango's objects are not thread-safe: every use goes through lock().

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/foundation/Result.h"

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;
typedef struct _FcConfig FcConfig;

namespace render {

// WenQuanYi Micro Hei from Debian's fonts-wqy-microhei (installed by
// scripts/bootstrap): CJK and Latin in one face.
inline constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
inline constexpr const char* kFontFamily = "WenQuanYi Micro Hei";
// Noto Color Emoji from Debian's fonts-noto-color-emoji (scripts/bootstrap):
// colour bitmaps, scaled to the text's size.
inline constexpr const char* kDefaultEmojiFontFile =
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
inline constexpr const char* kEmojiFontFamily = "Noto Color Emoji";

class PangoFonts {
  public:
    // An empty `emojiFontFile`, or one that is missing, leaves emoji out.
    static foundation::Result<std::shared_ptr<PangoFonts>> create(
        const std::filesystem::path& fontFile = kDefaultFontFile,
        const std::filesystem::path& emojiFontFile = kDefaultEmojiFontFile);
    // Created on first use from the default font file; null when it is missing.
    static std::shared_ptr<PangoFonts> shared();

    ~PangoFonts();
    PangoFonts(const PangoFonts&) = delete;
    PangoFonts& operator=(const PangoFonts&) = delete;

    std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }
    // Whether emoji draw from the colour emoji font.
    bool hasEmoji() const { return hasEmoji_; }
    PangoFontMap* fontMap() const { return fontMap_; }
    // A context for measuring: 72 dots per inch (one point per unit),
    // unhinted metrics, unrounded glyph positions.
    PangoContext* context() const { return context_; }
    // Applies the same settings to a context made for a cairo target.
    static void configure(PangoContext* context);

  private:
    PangoFonts() = default;

    mutable std::mutex mutex_;
    FcConfig* config_ = nullptr;
    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
    bool hasEmoji_ = false;
};

}  // namespace render
