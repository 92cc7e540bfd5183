#include "platform/render/PangoFonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

namespace render {
namespace {

// Synthetic bold and oblique (the face has neither), and no hinting: hinted
// metrics would depend on the rasteriser's settings. The emoji font is all
// embedded colour bitmaps of one size: it keeps them, takes the size asked
// for instead of theirs (cairo scales the bitmaps), and is neither
// emboldened nor slanted. Pango asks for the family "emoji" for the runs it
// finds to be emoji.
constexpr const char* kFontConfiguration = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>emoji</family>
    <prefer><family>Noto Color Emoji</family></prefer>
  </alias>
  <match target="pattern">
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
  <match target="font">
    <test name="family"><string>Noto Color Emoji</string></test>
    <edit name="embeddedbitmap" mode="assign"><bool>true</bool></edit>
    <edit name="pixelsize" mode="assign"><name target="pattern">pixelsize</name></edit>
  </match>
  <match target="font">
    <test name="family"><string>WenQuanYi Micro Hei</string></test>
    <test name="weight" compare="less_eq"><const>medium</const></test>
    <test target="pattern" name="weight" compare="more"><const>medium</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
    <edit name="weight" mode="assign"><const>bold</const></edit>
  </match>
  <match target="font">
    <test name="family"><string>WenQuanYi Micro Hei</string></test>
    <test name="slant"><const>roman</const></test>
    <test target="pattern" name="slant" compare="not_eq"><const>roman</const></test>
    <edit name="matrix" mode="assign">
      <times><name>matrix</name>
        <matrix><double>1</double><double>0.2</double><double>0</double><double>1</double></matrix>
      </times>
    </edit>
    <edit name="slant" mode="assign"><const>oblique</const></edit>
  </match>
</fontconfig>
)";

}  // namespace

foundation::Result<std::shared_ptr<PangoFonts>> PangoFonts::create(
    const std::filesystem::path& fontFile, const std::filesystem::path& emojiFontFile) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fontFile, ec)) {
        return foundation::Status::error("font file missing: " + fontFile.string() +
                                         " (scripts/bootstrap installs it)");
    }
    std::shared_ptr<PangoFonts> fonts(new PangoFonts);
    fonts->config_ = FcConfigCreate();
    if (!fonts->config_ ||
        !FcConfigParseAndLoadFromMemory(
            fonts->config_, reinterpret_cast<const FcChar8*>(kFontConfiguration), FcTrue) ||
        !FcConfigAppFontAddFile(fonts->config_,
                                reinterpret_cast<const FcChar8*>(fontFile.c_str()))) {
        return foundation::Status::error("font file unusable: " + fontFile.string());
    }
    fonts->hasEmoji_ = !emojiFontFile.empty() &&
                       std::filesystem::is_regular_file(emojiFontFile, ec) &&
                       FcConfigAppFontAddFile(fonts->config_, reinterpret_cast<const FcChar8*>(
                                                                  emojiFontFile.c_str()));
    // Only the first face of each file: the monospaced second face of the
    // collection must never win a match.
    FcFontSet* set = FcConfigGetFonts(fonts->config_, FcSetApplication);
    if (!set) {
        return foundation::Status::error("no font in " + fontFile.string());
    }
    int kept = 0;
    for (int i = 0; i < set->nfont; ++i) {
        int index = -1;
        if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) == FcResultMatch &&
            index == 0) {
            set->fonts[kept++] = set->fonts[i];
        } else {
            FcPatternDestroy(set->fonts[i]);
        }
    }
    set->nfont = kept;
    if (kept == 0) {
        return foundation::Status::error("no font in " + fontFile.string());
    }

    fonts->fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!fonts->fontMap_) {
        return foundation::Status::error("pango has no FreeType font map");
    }
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fonts->fontMap_), fonts->config_);
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fonts->fontMap_), 72);
    fonts->context_ = pango_font_map_create_context(fonts->fontMap_);
    configure(fonts->context_);
    return fonts;
}

void PangoFonts::configure(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 72);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_language(context, pango_language_from_string("zh-cn"));
    pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
}

std::shared_ptr<PangoFonts> PangoFonts::shared() {
    // Never destroyed: pango's font map does not free everything it made
    // when it goes, and the process needs the fonts until it ends anyway.
    static const auto* fonts = new std::shared_ptr<PangoFonts>([] {
        auto made = create();
        return made ? *made : std::shared_ptr<PangoFonts>();
    }());
    return *fonts;
}

PangoFonts::~PangoFonts() {
    if (context_) {
        g_object_unref(context_);
    }
    if (fontMap_) {
        g_object_unref(fontMap_);
    }
    if (config_) {
        FcConfigDestroy(config_);
    }
}

}  // namespace render
