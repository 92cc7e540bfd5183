#include "platform/render/PangoText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include <pango/pangocairo.h>

namespace render {
namespace {

using ui::AttributedString;
using ui::TextAttributes;

constexpr double kUnit = PANGO_SCALE;  // pango units per point

int toUnits(double points) {
    const double units = std::round(points * kUnit);
    return static_cast<int>(std::clamp(units, 0.0, static_cast<double>(INT_MAX / 2)));
}

double toPoints(long long units) {
    return static_cast<double>(units) / kUnit;
}

// UTF-8 for pango, with the offsets that map between its bytes and our
// UTF-16 units. Lone surrogates and NULs become U+FFFD.
struct Utf8Text {
    std::string bytes;
    std::vector<int> byteAt;          // UTF-16 index -> byte offset (size length + 1)
    std::vector<std::size_t> unitAt;  // byte offset -> UTF-16 index (size bytes + 1)
};

Utf8Text toUtf8(const std::u16string& s) {
    Utf8Text out;
    out.bytes.reserve(s.size() * 3);
    out.byteAt.assign(s.size() + 1, 0);
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = s[i];
        std::size_t units = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            units = 2;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) {
            c = 0xFFFD;
        }
        const int start = static_cast<int>(out.bytes.size());
        for (std::size_t k = 0; k < units; ++k) {
            out.byteAt[i + k] = start;
        }
        if (c < 0x80) {
            out.bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            out.bytes += static_cast<char>(0xC0 | (c >> 6));
            out.bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out.bytes += static_cast<char>(0xE0 | (c >> 12));
            out.bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out.bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out.bytes += static_cast<char>(0xF0 | (c >> 18));
            out.bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out.bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out.bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
        for (int b = start; b < static_cast<int>(out.bytes.size()); ++b) {
            out.unitAt.push_back(i);
        }
        i += units;
    }
    out.byteAt[s.size()] = static_cast<int>(out.bytes.size());
    out.unitAt.push_back(s.size());
    return out;
}

PangoFontDescription* describe(const ui::Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family_static(d, kFontFamily);
    pango_font_description_set_absolute_size(d, std::max(1, toUnits(font.pointSize)));
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

guint16 channel(double v) {
    return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
}

void addAttribute(PangoAttrList* list, PangoAttribute* attr, int start, int end) {
    attr->start_index = static_cast<guint>(start);
    attr->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, attr);
}

bool isLineBreakUnit(char16_t c) {
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029 || c == 0x85;
}

bool isSpaceUnit(char16_t c) {
    return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0 || isLineBreakUnit(c);
}

// Hyphen-minus signs that begin a word ("--documents", "-v") belong to it:
// pango would break after them, leaving "--" at a line's end and the option
// name on the next. No break from the run's first sign up to the word's
// first character; the word itself wraps as any other.
void keepLeadingHyphensWithTheirWord(PangoAttrList* list, const std::u16string& units,
                                     const Utf8Text& utf8) {
    std::size_t i = 0;
    while (i < units.size()) {
        if (units[i] != u'-' || (i > 0 && !isSpaceUnit(units[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t word = i;
        while (word < units.size() && units[word] == u'-')
            ++word;
        if (word < units.size() && !isSpaceUnit(units[word])) {
            const bool pair =
                units[word] >= 0xD800 && units[word] <= 0xDBFF && word + 1 < units.size();
            addAttribute(list, pango_attr_allow_breaks_new(FALSE), utf8.byteAt[i],
                         utf8.byteAt[word + (pair ? 2 : 1)]);
        }
        i = word;
    }
}

PangoAttrList* attributesFor(const AttributedString& text, const Utf8Text& utf8) {
    PangoAttrList* list = pango_attr_list_new();
    const ui::Font fallback = ui::Font::system(17);
    for (const auto& run : text.runs()) {
        const TextAttributes& a = *run.attributes;
        const int start = utf8.byteAt[run.range.location];
        const int end = utf8.byteAt[run.range.end()];
        PangoFontDescription* d = describe(a.font ? *a.font : fallback);
        addAttribute(list, pango_attr_font_desc_new(d), start, end);
        pango_font_description_free(d);
        const ui::Color fg = a.foregroundColor.value_or(ui::Color::black());
        addAttribute(list, pango_attr_foreground_new(channel(fg.r), channel(fg.g), channel(fg.b)),
                     start, end);
        if (fg.a < 1) {
            addAttribute(list, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(fg.a))),
                         start, end);
        }
        if (a.backgroundColor && !a.backgroundColor->isClear()) {
            const ui::Color& bg = *a.backgroundColor;
            addAttribute(list,
                         pango_attr_background_new(channel(bg.r), channel(bg.g), channel(bg.b)),
                         start, end);
            if (bg.a < 1) {
                addAttribute(list, pango_attr_background_alpha_new(channel(bg.a)), start, end);
            }
        }
        if (a.underline != ui::UnderlineStyle::None) {
            const PangoUnderline u = a.underline == ui::UnderlineStyle::Double
                                         ? PANGO_UNDERLINE_DOUBLE
                                         : PANGO_UNDERLINE_SINGLE;
            addAttribute(list, pango_attr_underline_new(u), start, end);
        }
        if (a.slot) {
            // The slot's characters take its box, whatever glyphs they have.
            PangoRectangle box{0, -toUnits(a.slot->ascent), toUnits(a.slot->width),
                               toUnits(a.slot->ascent) + toUnits(a.slot->descent)};
            addAttribute(list, pango_attr_shape_new(&box, &box), start, end);
        }
    }
    // A word broken at the edge (character wrapping) gets no hyphen, as on
    // the phone: the hyphen would read as part of an address.
    addAttribute(list, pango_attr_insert_hyphens_new(FALSE), 0,
                 static_cast<int>(utf8.bytes.size()));
    keepLeadingHyphensWithTheirWord(list, text.utf16(), utf8);
    return list;
}

// Width a line shows, in pango units: up to its last character that is not
// a space, so trailing spaces hang outside.
long long shownWidth(PangoLayoutLine* line, const std::u16string& units, const Utf8Text& utf8) {
    const std::size_t from = utf8.unitAt[static_cast<std::size_t>(line->start_index)];
    std::size_t k = utf8.unitAt[static_cast<std::size_t>(line->start_index + line->length)];
    while (k > from && isSpaceUnit(units[k - 1])) {
        --k;
    }
    if (k == from) {
        return 0;
    }
    std::size_t lastStart = k - 1;
    if (lastStart > from && units[lastStart] >= 0xDC00 && units[lastStart] <= 0xDFFF) {
        --lastStart;
    }
    int x = 0;
    pango_layout_line_index_to_x(line, utf8.byteAt[lastStart], TRUE, &x);
    return x;
}

// Whether every line of the unwrapped layout fits in `width` with its
// trailing spaces hanging outside, as the widths reported are measured:
// such a text must not wrap for its trailing spaces.
bool fitsUnwrapped(PangoLayout* layout, const std::u16string& units, const Utf8Text& utf8,
                   int width) {
    // Only a paragraph ending in spaces can be wrapped for them; other texts
    // are not laid out twice.
    bool trailingSpace = false;
    for (std::size_t i = 0; i < units.size() && !trailingSpace; ++i) {
        const bool end = i + 1 == units.size() || isLineBreakUnit(units[i + 1]);
        trailingSpace = end && isSpaceUnit(units[i]) && !isLineBreakUnit(units[i]);
    }
    if (!trailingSpace) {
        return false;
    }
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        if (shownWidth(static_cast<PangoLayoutLine*>(l->data), units, utf8) > width) {
            return false;
        }
    }
    return true;
}

struct FontLeading {
    PangoFont* font;
    int leading;
};

// Extra space a font asks for between its lines (pango's height minus
// ascent and descent), cached per font of the layout.
int leadingOf(PangoFont* font, std::vector<FontLeading>& cache) {
    for (const auto& entry : cache) {
        if (entry.font == font) {
            return entry.leading;
        }
    }
    PangoFontMetrics* m = pango_font_get_metrics(font, nullptr);
    const int leading =
        std::max(0, pango_font_metrics_get_height(m) - pango_font_metrics_get_ascent(m) -
                        pango_font_metrics_get_descent(m));
    pango_font_metrics_unref(m);
    cache.push_back({font, leading});
    return leading;
}

}  // namespace

PangoText::PangoText(PangoContext* context, const AttributedString& text, double maxWidth,
                     int maxLines) {
    if (text.empty()) {
        return;
    }
    const ui::ParagraphStyle style = text.paragraphStyle();
    alignment_ = style.alignment;
    const std::u16string& units = text.utf16();
    const Utf8Text utf8 = toUtf8(units);

    pango_ = pango_layout_new(context);
    pango_layout_set_text(pango_, utf8.bytes.data(), static_cast<int>(utf8.bytes.size()));
    PangoAttrList* attrs = attributesFor(text, utf8);
    pango_layout_set_attributes(pango_, attrs);
    pango_attr_list_unref(attrs);

    const bool bounded = std::isfinite(maxWidth) && maxWidth >= 0 &&
                         !fitsUnwrapped(pango_, units, utf8, toUnits(maxWidth));
    const bool ellipsis = style.lineBreakMode == ui::LineBreakMode::TruncateTail ||
                          style.lineBreakMode == ui::LineBreakMode::TruncateHead ||
                          style.lineBreakMode == ui::LineBreakMode::TruncateMiddle;
    if (bounded) {
        pango_layout_set_width(pango_, toUnits(maxWidth));
        pango_layout_set_wrap(pango_, PANGO_WRAP_WORD_CHAR);
        if (ellipsis && maxLines > 0) {
            pango_layout_set_ellipsize(
                pango_,
                style.lineBreakMode == ui::LineBreakMode::TruncateHead     ? PANGO_ELLIPSIZE_START
                : style.lineBreakMode == ui::LineBreakMode::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                           : PANGO_ELLIPSIZE_END);
            pango_layout_set_height(pango_, -maxLines);
        }
    }
    pango_layout_set_justify(pango_, style.alignment == ui::TextAlignment::Justified);

    // Lines as pango made them. A text ending in a line break has no empty
    // line after it.
    GSList* all = pango_layout_get_lines_readonly(pango_);
    std::vector<PangoLayoutLine*> lines;
    for (GSList* l = all; l; l = l->next) {
        lines.push_back(static_cast<PangoLayoutLine*>(l->data));
    }
    if (lines.size() > 1 && lines.back()->length == 0 &&
        static_cast<std::size_t>(lines.back()->start_index) == utf8.bytes.size()) {
        lines.pop_back();
    }
    const bool ellipsized = pango_layout_is_ellipsized(pango_);
    bool cut = false;
    if (maxLines > 0 && lines.size() > static_cast<std::size_t>(maxLines)) {
        lines.resize(static_cast<std::size_t>(maxLines));
        cut = true;
    }

    std::vector<FontLeading> leadings;
    long long y = 0;
    long long widest = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        PangoLayoutLine* line = lines[n];
        const bool last = n + 1 == lines.size();
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        int leading = 0;
        for (GSList* r = line->runs; r; r = r->next) {
            auto* run = static_cast<PangoGlyphItem*>(r->data);
            leading = std::max(leading, leadingOf(run->item->analysis.font, leadings));
        }
        if (!line->runs) {
            // An empty line (between two line breaks) takes the font there.
            const std::size_t at =
                std::min<std::size_t>(utf8.unitAt[line->start_index], units.size() - 1);
            const auto& a = text.attributesAt(at);
            leading = toUnits(metrics(context, a.font.value_or(ui::Font::system(17))).leading);
        }
        const int ascent = std::max(0, -logical.y);
        const int descent = std::max(0, logical.height + logical.y);
        int height = ascent + descent + leading;
        if (style.minimumLineHeight > 0) {
            height = std::max(height, toUnits(style.minimumLineHeight));
        }
        if (style.maximumLineHeight > 0) {
            height = std::min(height, toUnits(style.maximumLineHeight));
        }

        ui::TextLine out;
        const std::size_t from = utf8.unitAt[line->start_index];
        const bool truncatedHere = last && (cut || ellipsized);
        std::size_t to = truncatedHere || last
                             ? units.size()
                             : utf8.unitAt[static_cast<std::size_t>(lines[n + 1]->start_index)];
        out.range = {from, to - from};
        out.y = toPoints(y);
        out.height = toPoints(height);
        out.baseline = toPoints(ascent);
        out.truncated = truncatedHere;

        // Shown width: up to the last character that is not a space, so
        // trailing spaces hang outside; an ellipsized line shows its ellipsis.
        const long long shown =
            ellipsized && last ? logical.x + logical.width : shownWidth(line, units, utf8);
        out.width = toPoints(shown);
        widest = std::max(widest, shown);
        lines_.push_back(line);
        layout_.lines.push_back(out);

        y += height;
        if (!last) {
            y += toUnits(style.lineSpacing);
            if (isLineBreakUnit(units[to - 1])) {
                y += toUnits(style.paragraphSpacing);
            }
        }
    }
    layout_.truncated = cut || ellipsized;
    layout_.size = {toPoints(widest), toPoints(y)};
}

PangoText::~PangoText() {
    if (pango_) {
        g_object_unref(pango_);
    }
}

void PangoText::draw(cairo_t* cr, double x, double y, double boxWidth) const {
    for (std::size_t n = 0; n < lines_.size(); ++n) {
        const ui::TextLine& line = layout_.lines[n];
        double dx = 0;
        if (std::isfinite(boxWidth)) {
            if (alignment_ == ui::TextAlignment::Center) {
                dx = (boxWidth - line.width) / 2;
            } else if (alignment_ == ui::TextAlignment::Right) {
                dx = boxWidth - line.width;
            }
        }
        cairo_move_to(cr, x + dx, y + line.y + line.baseline);
        pango_cairo_show_layout_line(cr, lines_[n]);
    }
}

ui::FontMetrics PangoText::metrics(PangoContext* context, const ui::Font& font) {
    PangoFontDescription* d = describe(font);
    PangoFont* loaded = pango_context_load_font(context, d);
    pango_font_description_free(d);
    ui::FontMetrics out;
    if (!loaded) {
        return out;
    }
    PangoFontMetrics* m = pango_font_get_metrics(loaded, nullptr);
    const int ascent = pango_font_metrics_get_ascent(m);
    const int descent = pango_font_metrics_get_descent(m);
    out.ascender = toPoints(ascent);
    out.descender = toPoints(descent);
    out.leading = toPoints(std::max(0, pango_font_metrics_get_height(m) - ascent - descent));
    pango_font_metrics_unref(m);
    g_object_unref(loaded);
    return out;
}

}  // namespace render
