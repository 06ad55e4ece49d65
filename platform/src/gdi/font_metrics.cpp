// Pixel metrics of logical fonts from the advance table of the bundled face.
#include "gdi/font_table.h"

#include <algorithm>

namespace platform::gdi::detail {
namespace {

constexpr int kDefaultEm = 11;  // an 8-point face at 96 dots per inch
constexpr int kMaxEm = 2000;

// Rounds to nearest with halves going up, for values that are not negative: 7 by 2 gives (7 + 1) /
// 2 = 4.
int RoundedDiv(long long value, long long by) { return static_cast<int>((value + by / 2) / by); }

}  // namespace

FontMetrics::FontMetrics(const LOGFONTW& font) : font_(font) {
    weight_ = font.lfWeight == FW_DONTCARE ? FW_NORMAL : font.lfWeight;
    // There are only two faces, so weights from FW_SEMIBOLD up share the bold one, while weight_
    // keeps the weight asked for.
    face_ = weight_ >= FW_SEMIBOLD ? &kBoldFace : &kRegularFace;
    const int cell_units = face_->ascender + face_->descender;
    if (font.lfHeight < 0) {
        // A negative height gives the em size directly. It is widened before negation because the
        // lowest int has no positive counterpart.
        em_ = -static_cast<long long>(font.lfHeight) > kMaxEm ? kMaxEm : -font.lfHeight;
    } else if (font.lfHeight > 0) {
        // A positive height is that of the whole cell, ascent plus descent. With 1000 units per em
        // and a cell of 1200, height 24 gives em 20.
        em_ = RoundedDiv(
            static_cast<long long>(std::min(font.lfHeight, kMaxEm)) * face_->units_per_em,
            cell_units);
    } else {
        em_ = kDefaultEm;
    }
    em_ = std::max(em_, 1);
    // Scale reads em_ and face_, so both must be final by now.
    ascent_ = Scale(face_->ascender);
    descent_ = Scale(face_->descender);
}

int FontMetrics::Scale(int units) const {
    return RoundedDiv(static_cast<long long>(units) * em_, face_->units_per_em);
}

int FontMetrics::Advance(wchar_t ch) const {
    const auto code = static_cast<unsigned>(ch);
    for (unsigned i = 0; i < face_->range_count; ++i) {
        const AdvanceRange& range = face_->ranges[i];
        // Relies on ranges sorted by first code: once one starts beyond the character, no later
        // one can hold it, and the missing-glyph advance applies.
        if (code < range.first) break;
        if (code <= range.last) return Scale(range.advances[code - range.first]);
    }
    return Scale(face_->missing);
}

int FontMetrics::Width(std::wstring_view text) const {
    int width = 0;
    for (wchar_t ch : text) width += Advance(ch);
    return width;
}

TEXTMETRICW FontMetrics::Metrics() const {
    TEXTMETRICW tm{};
    tm.tmHeight = height();
    tm.tmAscent = ascent_;
    tm.tmDescent = descent_;
    tm.tmInternalLeading = height() - em_;
    tm.tmAveCharWidth = Scale(face_->average);
    int widest = 0;
    for (unsigned i = 0; i < face_->range_count; ++i) {
        const AdvanceRange& range = face_->ranges[i];
        for (unsigned code = range.first; code <= range.last; ++code) {
            // Compared in font units and scaled once afterwards; rounding keeps the order, so the
            // result is the same.
            widest = std::max<int>(widest, range.advances[code - range.first]);
        }
    }
    tm.tmMaxCharWidth = Scale(widest);
    tm.tmWeight = weight_;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    // Needs a face with at least one range.
    tm.tmFirstChar = static_cast<WCHAR>(face_->ranges[0].first);
    tm.tmLastChar = static_cast<WCHAR>(face_->ranges[face_->range_count - 1].last);
    tm.tmDefaultChar = L'?';
    tm.tmBreakChar = L' ';
    tm.tmItalic = font_.lfItalic ? 1 : 0;
    tm.tmUnderlined = font_.lfUnderline ? 1 : 0;
    tm.tmStruckOut = font_.lfStrikeOut ? 1 : 0;
    tm.tmPitchAndFamily = 0x26;  // variable pitch, TrueType, Swiss
    tm.tmCharSet = font_.lfCharSet;
    return tm;
}

}  // namespace platform::gdi::detail
