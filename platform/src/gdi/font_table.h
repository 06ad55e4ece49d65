// The advance table of the bundled face (DejaVu Sans Condensed, regular and bold) in font units,
// and the pixel metrics of a font derived from it.
#pragma once

#include "gdi/wingdi.h"

#include <string_view>

namespace platform::gdi::detail {

struct AdvanceRange {
    unsigned first;
    unsigned last;
    const unsigned short* advances;  // last - first + 1 entries
};

struct FaceTable {
    int units_per_em;
    int ascender;
    int descender;  // positive: below the baseline
    int average;    // the face's own average width
    int missing;    // advance of the missing-glyph box
    const AdvanceRange* ranges;
    unsigned range_count;
};

extern const FaceTable kRegularFace;
extern const FaceTable kBoldFace;

// Pixel metrics of a logical font: every character's advance is rounded on its own, so the width
// of a text is the sum of its characters' and prefixes add up.
class FontMetrics {
public:
    explicit FontMetrics(const LOGFONTW& font);
    int Advance(wchar_t ch) const;
    int Width(std::wstring_view text) const;
    int em() const { return em_; }
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    int height() const { return ascent_ + descent_; }
    int weight() const { return weight_; }
    const LOGFONTW& font() const { return font_; }
    // tmAveCharWidth, tmMaxCharWidth and the rest.
    TEXTMETRICW Metrics() const;

private:
    int Scale(int units) const;

    LOGFONTW font_;
    const FaceTable* face_;
    int em_;
    int ascent_;
    int descent_;
    int weight_;
};

}  // namespace platform::gdi::detail
