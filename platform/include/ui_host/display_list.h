// What the canvas records: the operations of a window's surface or a bitmap, a text dump of them
// for golden tests, and the count of live GDI objects.
#pragma once

#include "gdi/wingdi.h"

#include "user/window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui_host {

// Decoded pixels, 0xAARRGGBB (straight alpha), rows top first.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

enum class OpKind {
    kLine,          // points[0] to points[1] with the pen
    kRectangle,     // rect outlined with the pen and filled with the brush
    kEllipse,       // likewise, the ellipse in rect
    kFill,          // rect filled with brush colour (raster op in flags when not PATCOPY)
    kFrame,         // rect outlined one pixel wide in brush colour
    kFocusRect,     // dotted focus frame in rect
    kGradient,      // rect from colors[0] to colors[1]; vertical in flags
    kText,          // text with its glyphs' x positions, baseline y, font and colours
    kImage,         // pixels stretched into rect from source
    kBlit,          // the nested ops (source coordinates) copied from source to rect
    kFrameControl,  // a frame control of kind type and state flags in rect
    kEdge,          // DrawEdge edge type and border flags in rect
};

struct TextFont {
    int height = 0;  // cell height in pixels
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
};

struct DisplayOp;
using OpList = std::vector<DisplayOp>;

struct DisplayOp {
    OpKind kind = OpKind::kFill;
    RECT rect{};
    RECT clip{};  // the clip box in effect; the whole surface when none was set
    POINT points[2]{};
    COLORREF pen = 0;  // CLR_INVALID: no outline
    int pen_width = 0;
    int pen_style = 0;
    COLORREF brush = 0;  // CLR_INVALID: no fill
    COLORREF colors[2]{};
    UINT type = 0;
    UINT flags = 0;
    std::wstring text;
    std::vector<int> glyph_x;  // left edge of each character
    int baseline = 0;
    TextFont font;
    COLORREF text_color = 0;
    COLORREF back_color = CLR_INVALID;  // the opaque background, CLR_INVALID when transparent
    RECT source{};
    COLORREF mask = CLR_INVALID;  // the colour of the source that shows through
    BYTE alpha = 255;             // constant opacity over the pixels' own alpha
    std::shared_ptr<const Pixels> pixels;
    std::shared_ptr<const OpList> nested;
};

// A copy of the operations recorded for a window since its last full paint; empty for a window
// that has drawn nothing.
OpList WindowOps(HWND hwnd);
// A copy of what a bitmap holds (an image op first when it was loaded from a picture).
OpList BitmapOps(HBITMAP bitmap);
// Forgets what was recorded for the window.
void ClearWindowOps(HWND hwnd);
// One line per op, nested ops indented by two spaces; texts as UTF-8 in double quotes; pixels
// as their size and CRC-32.
std::string DumpOps(const OpList& ops);

// Live pens, brushes, fonts, regions, bitmaps, memory and window contexts, icons that are not
// shared and image lists (stock objects are not counted).
int GdiObjectCount();

}  // namespace ui_host
