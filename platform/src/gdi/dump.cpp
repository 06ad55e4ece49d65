// The text form of display lists that golden tests compare: one line per op, nested ops of a
// blit indented below it.
#include "ui_host/display_list.h"

#include "kernel/text_conversion.h"

#include <zlib.h>

#include <cstdio>
#include <string>

namespace ui_host {
namespace {

// Formats through a fixed buffer, so one call adds at most 127 characters. Text of unbounded
// length has to be appended to the string directly.
void Append(std::string& out, const char* format, auto... values) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    // snprintf returns the length it wanted, not what it wrote: for 200 characters it returns 200,
    // and the minimum cuts that to the 127 present. A negative result is an error and adds
    // nothing.
    if (n > 0) out.append(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

void Rect(std::string& out, const RECT& r) {
    Append(out, "[%d,%d,%d,%d]", r.left, r.top, r.right, r.bottom);
}

// CLR_INVALID is tested first because it marks an absent pen, brush or mask and is not a colour to
// be split into channels.
void Colour(std::string& out, COLORREF c) {
    if (c == CLR_INVALID) {
        out += "none";
        return;
    }
    // COLORREF keeps red in its lowest byte, so the channels are picked out one by one to print in
    // the usual order: 0x000000FF comes out as #FF0000.
    Append(out, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
}

// Stands in for the pixel data in the dump, so a changed image changes its line without the pixels
// being printed. The inner crc32 call with a null buffer returns the required starting value.
unsigned long Crc(const Pixels& pixels) {
    const auto* bytes = reinterpret_cast<const Bytef*>(pixels.argb.data());
    // The length is in bytes, four for each element of argb.
    return crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(pixels.argb.size() * 4));
}

// Writes one line per op in list order, which is the order of drawing. Fields at their usual value
// are mostly left out to keep lines short, so changing one of these conditions changes the text
// that the golden tests compare.
void DumpInto(std::string& out, const OpList& ops, int depth) {
    for (const DisplayOp& op : ops) {
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        switch (op.kind) {
            case OpKind::kLine:
                // Lines print their end points instead of the rectangle, because the box alone
                // does not tell which diagonal is drawn or in which direction.
                Append(out, "line (%d,%d)-(%d,%d) pen=", op.points[0].x, op.points[0].y,
                       op.points[1].x, op.points[1].y);
                Colour(out, op.pen);
                Append(out, "/%d/%d", op.pen_width, op.pen_style);
                break;
            case OpKind::kRectangle:
            case OpKind::kEllipse:
                out += op.kind == OpKind::kRectangle ? "rectangle " : "ellipse ";
                Rect(out, op.rect);
                out += " pen=";
                Colour(out, op.pen);
                // Width and style mean nothing without a pen, so a null pen prints just "none".
                if (op.pen != CLR_INVALID) Append(out, "/%d/%d", op.pen_width, op.pen_style);
                out += " brush=";
                Colour(out, op.brush);
                break;
            case OpKind::kFill:
                out += "fill ";
                Rect(out, op.rect);
                out += ' ';
                Colour(out, op.brush);
                // A plain pattern fill shows no code, while one made with BLACKNESS or WHITENESS
                // does, even though its colour is already printed.
                if (op.flags != PATCOPY) Append(out, " rop=%08X", op.flags);
                break;
            case OpKind::kFrame:
                out += "frame ";
                Rect(out, op.rect);
                out += ' ';
                Colour(out, op.brush);
                break;
            case OpKind::kFocusRect:
                out += "focus ";
                Rect(out, op.rect);
                break;
            case OpKind::kGradient:
                out += "gradient ";
                Rect(out, op.rect);
                out += ' ';
                Colour(out, op.colors[0]);
                out += " to ";
                Colour(out, op.colors[1]);
                // Anything other than the vertical mode prints as horizontal; GradientFill records
                // only these two modes.
                out += op.flags == GRADIENT_FILL_RECT_V ? " v" : " h";
                break;
            case OpKind::kText: {
                out += "text ";
                Rect(out, op.rect);
                Append(out, " base=%d font=%d/%d", op.baseline, op.font.height, op.font.weight);
                if (op.font.italic) out += " italic";
                if (op.font.underline) out += " underline";
                if (op.font.strike_out) out += " strike";
                out += " color=";
                Colour(out, op.text_color);
                out += " back=";
                Colour(out, op.back_color);
                out += " \"";
                // Appended directly and not through Append, so long text is not cut. If the
                // conversion fails, a single question mark replaces the whole text.
                out += platform::WideToUtf8(op.text).value_or("?");
                out += "\" x=";
                // One call per position keeps each within the buffer however many glyphs there
                // are. Positions 0, 6 and 13 print as "0,6,13".
                for (std::size_t i = 0; i < op.glyph_x.size(); ++i) {
                    Append(out, i == 0 ? "%d" : ",%d", op.glyph_x[i]);
                }
                break;
            }
            case OpKind::kImage:
                out += "image ";
                Rect(out, op.rect);
                out += " from ";
                Rect(out, op.source);
                // An image without pixels still gets its line, only without size and checksum.
                if (op.pixels != nullptr) {
                    Append(out, " %dx%d crc=%08lX", op.pixels->width, op.pixels->height,
                           Crc(*op.pixels));
                }
                // 255 is fully opaque and is left unsaid.
                if (op.alpha != 255) Append(out, " alpha=%d", op.alpha);
                if (op.flags != 0) Append(out, " flags=%X", op.flags);
                break;
            case OpKind::kBlit:
                out += "blit ";
                Rect(out, op.rect);
                out += " from ";
                Rect(out, op.source);
                Append(out, " rop=%08X", op.flags);
                if (op.type != 0) Append(out, " style=%X", op.type);
                // The mask colour appears only when one is set; CLR_INVALID means there is none.
                if (op.mask != CLR_INVALID) {
                    out += " mask=";
                    Colour(out, op.mask);
                }
                if (op.alpha != 255) Append(out, " alpha=%d", op.alpha);
                break;
            case OpKind::kFrameControl:
                out += "frame-control ";
                Rect(out, op.rect);
                Append(out, " type=%u state=%04X", op.type, op.flags);
                break;
            case OpKind::kEdge:
                out += "edge ";
                Rect(out, op.rect);
                Append(out, " edge=%X flags=%04X", op.type, op.flags);
                break;
        }
        // Ends the line of every kind of op, so the clip box that Record stored can be compared as
        // well.
        out += " clip=";
        Rect(out, op.clip);
        out += '\n';
        // Runs after the newline so that the nested ops follow their blit, each level two spaces
        // deeper. They keep the coordinates of the source surface, to which the "from" rectangle
        // refers.
        if (op.kind == OpKind::kBlit && op.nested != nullptr) DumpInto(out, *op.nested, depth + 1);
    }
}

}  // namespace

// The outermost ops start at depth 0, without indentation. An empty list gives an empty string.
std::string DumpOps(const OpList& ops) {
    std::string out;
    DumpInto(out, ops, 0);
    return out;
}

}  // namespace ui_host
