#include "platform/ui/FixedMetricsTextMeasurer.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kEpsilon = 1e-9;
constexpr char32_t kEllipsis = 0x2026;

bool isLineBreak(char32_t c) {
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029 || c == 0x85;
}

bool isSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0;
}

char32_t codePointAt(const std::u16string& s, std::size_t i) {
    char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size()) {
        char16_t v = s[i + 1];
        if (v >= 0xDC00 && v <= 0xDFFF) {
            return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00);
        }
    }
    return u;
}

// One user-perceived character as the line breaker sees it.
struct Cluster {
    Range range;
    double advance = 0;
    double ascent = 0;
    double descent = 0;
    double leading = 0;
    bool space = false;
    bool lineBreak = false;
    // A line may break before this cluster (CJK and emoji break anywhere).
    bool breakBefore = false;
    bool breakAfter = false;
    bool leadingHyphen = false;
};

}  // namespace

FixedMetricsTextMeasurer::CharacterClass FixedMetricsTextMeasurer::classify(char32_t c) {
    if (c < 0x20 || c == 0x7F || isLineBreak(c))
        return CharacterClass::Control;
    if (c < 0x80)
        return CharacterClass::Narrow;
    if ((c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF)) {
        return CharacterClass::Emoji;
    }
    if ((c >= 0x1100 && c <= 0x115F) ||    // Hangul jamo
        (c >= 0x2E80 && c <= 0x303E) ||    // CJK radicals, punctuation
        (c >= 0x3041 && c <= 0x33FF) ||    // kana, bopomofo, CJK compatibility
        (c >= 0x3400 && c <= 0x4DBF) ||    // CJK extension A
        (c >= 0x4E00 && c <= 0x9FFF) ||    // CJK unified ideographs
        (c >= 0xA960 && c <= 0xA97F) ||    // Hangul jamo extension A
        (c >= 0xAC00 && c <= 0xD7A3) ||    // Hangul syllables
        (c >= 0xF900 && c <= 0xFAFF) ||    // CJK compatibility ideographs
        (c >= 0xFE30 && c <= 0xFE4F) ||    // CJK compatibility forms
        (c >= 0xFF00 && c <= 0xFF60) ||    // full-width forms
        (c >= 0xFFE0 && c <= 0xFFE6) ||    // full-width signs
        (c >= 0x20000 && c <= 0x3FFFD)) {  // CJK extensions B and beyond
        return CharacterClass::Wide;
    }
    return CharacterClass::Narrow;
}

double FixedMetricsTextMeasurer::advance(char32_t c, double size) const {
    switch (classify(c)) {
        case CharacterClass::Control:
            return 0;
        case CharacterClass::Narrow:
            return m_.narrowAdvance * size;
        case CharacterClass::Wide:
            return m_.wideAdvance * size;
        case CharacterClass::Emoji:
            return m_.emojiAdvance * size;
    }
    return 0;
}

FontMetrics FixedMetricsTextMeasurer::metrics(const Font& font) const {
    double s = font.pointSize;
    return {m_.ascender * s, m_.descender * s, m_.leading * s};
}

TextLayout FixedMetricsTextMeasurer::layout(const AttributedString& text, double maxWidth,
                                            int maxLines) const {
    TextLayout out;
    if (text.empty())
        return out;
    const ParagraphStyle style = text.paragraphStyle();
    const std::u16string& s = text.utf16();
    const Font fallbackFont = Font::system(17);

    // Clusters, walking the runs alongside.
    std::vector<Cluster> clusters;
    const std::vector<Range> ranges = foundation::composedCharacterRanges(text.string());
    clusters.reserve(ranges.size());
    std::vector<AttributedString::Run> runs = text.runs();
    std::size_t run = 0;
    for (const Range& r : ranges) {
        while (run + 1 < runs.size() && r.location >= runs[run].range.end())
            ++run;
        const TextAttributes& a = *runs[run].attributes;
        char32_t c = codePointAt(s, r.location);
        Cluster k;
        k.range = r;
        if (a.slot) {
            k.advance = a.slot->width;
            k.ascent = a.slot->ascent;
            k.descent = a.slot->descent;
            k.breakBefore = k.breakAfter = true;
        } else {
            const Font& f = a.font ? *a.font : fallbackFont;
            FontMetrics fm = metrics(f);
            k.ascent = fm.ascender;
            k.descent = fm.descender;
            k.leading = fm.leading;
            k.lineBreak = isLineBreak(c);
            k.space = isSpace(c);
            k.advance = k.lineBreak ? 0 : advance(c, f.pointSize);
            CharacterClass cls = classify(c);
            bool anywhere = cls == CharacterClass::Wide || cls == CharacterClass::Emoji;
            k.breakBefore = anywhere;
            // Hyphen-minus signs that begin a word ("--documents") belong
            // to it; one inside a word ("e-mail") may end a line.
            const bool leadingHyphen =
                c == '-' && (clusters.empty() || clusters.back().space ||
                             clusters.back().lineBreak || clusters.back().leadingHyphen);
            k.leadingHyphen = leadingHyphen;
            k.breakAfter = anywhere || k.space || (c == '-' && !leadingHyphen);
        }
        clusters.push_back(k);
    }

    // Lines as cluster index spans [begin, end).
    struct Span {
        std::size_t begin, end;
        bool endsParagraph;
    };
    std::vector<Span> spans;
    const bool wrap = std::isfinite(maxWidth);
    std::size_t i = 0;
    while (i < clusters.size()) {
        std::size_t begin = i;
        double pen = 0;             // including trailing spaces
        std::size_t lastBreak = 0;  // index to break before; 0 = none
        bool broke = false;
        for (; i < clusters.size(); ++i) {
            const Cluster& k = clusters[i];
            if (k.lineBreak) {
                ++i;
                spans.push_back({begin, i, true});
                broke = true;
                break;
            }
            if (k.space) {
                pen += k.advance;
                if (k.breakAfter)
                    lastBreak = i + 1;
                continue;
            }
            double next = pen + k.advance;
            if (wrap && next > maxWidth + kEpsilon && i > begin) {
                std::size_t at = i;
                if (!k.breakBefore && lastBreak > begin) {
                    at = lastBreak;
                }
                spans.push_back({begin, at, false});
                i = at;
                broke = true;
                break;
            }
            pen = next;
            if (k.breakAfter)
                lastBreak = i + 1;
            if (k.breakBefore && i > begin)
                lastBreak = std::max(lastBreak, i);
        }
        if (!broke)
            spans.push_back({begin, clusters.size(), true});
    }

    auto spanWidth = [&](std::size_t b, std::size_t e) {
        double pen = 0, shown = 0;
        for (std::size_t j = b; j < e; ++j) {
            const Cluster& k = clusters[j];
            pen += k.advance;
            if (!k.space && !k.lineBreak)
                shown = pen;
        }
        return shown;
    };

    const bool limited = maxLines > 0 && spans.size() > static_cast<std::size_t>(maxLines);
    if (limited)
        spans.resize(static_cast<std::size_t>(maxLines));

    double y = 0;
    for (std::size_t n = 0; n < spans.size(); ++n) {
        const Span& sp = spans[n];
        TextLine line;
        std::size_t b = sp.begin;
        std::size_t e = sp.end;
        bool last = n + 1 == spans.size();
        if (limited && last)
            e = clusters.size();
        line.range = {clusters[b].range.location,
                      clusters[e - 1].range.end() - clusters[b].range.location};

        double ascent = 0, descent = 0, leading = 0;
        for (std::size_t j = b; j < (limited && last ? sp.end : e); ++j) {
            ascent = std::max(ascent, clusters[j].ascent);
            descent = std::max(descent, clusters[j].descent);
            leading = std::max(leading, clusters[j].leading);
        }
        double height = ascent + descent + leading;
        if (style.minimumLineHeight > 0)
            height = std::max(height, style.minimumLineHeight);
        if (style.maximumLineHeight > 0)
            height = std::min(height, style.maximumLineHeight);
        line.height = height;
        line.baseline = ascent;
        line.y = y;

        if (limited && last) {
            line.truncated = true;
            out.truncated = true;
            bool ellipsis = style.lineBreakMode == LineBreakMode::TruncateTail ||
                            style.lineBreakMode == LineBreakMode::TruncateHead ||
                            style.lineBreakMode == LineBreakMode::TruncateMiddle;
            if (ellipsis) {
                // What fits of the rest of the text with the ellipsis, on one
                // line; head and middle truncation keep as much as tail does.
                const TextAttributes& a = text.attributesAt(clusters[sp.begin].range.location);
                double fontSize = a.font ? a.font->pointSize : fallbackFont.pointSize;
                double ell = advance(kEllipsis, fontSize);
                double pen = 0, kept = 0;
                for (std::size_t j = b; j < e; ++j) {
                    const Cluster& k = clusters[j];
                    if (k.lineBreak)
                        continue;
                    if (pen + k.advance + ell > maxWidth + kEpsilon)
                        break;
                    pen += k.advance;
                    if (!k.space)
                        kept = pen;
                }
                line.width = kept + ell;
            } else {
                line.width = spanWidth(b, sp.end);
            }
        } else {
            line.width = spanWidth(b, e);
        }
        out.size.width = std::max(out.size.width, line.width);
        y += height;
        if (!last) {
            y += style.lineSpacing;
            if (sp.endsParagraph)
                y += style.paragraphSpacing;
        }
        out.lines.push_back(line);
    }
    out.size.height = y;
    return out;
}

}  // namespace ui
