// A full list-view page (50 rows of 6 columns of text, alternate rows shaded, cells cut with an
// end ellipsis) recorded as a display list, alone and with its text dump; beside the same page
// recorded by cairo's recording surface (glyphs from cairo's scaled font of the same face) and
// written out by its script surface.
#include "gdi/wingdi.h"
#include "ui_host/display_list.h"

#include "user/draw.h"

#include <benchmark/benchmark.h>
#include <cairo-script.h>
#include <cairo.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Draws one fixed table of text through two drawing libraries and times the recording, with and
// without turning the result into text. ThePage builds the cell strings once, in wide and UTF-8
// form; RecordPage draws the wide ones through GDI calls into a new bitmap, and CairoRecordPage
// draws the UTF-8 ones onto a new recording surface. Both use the row and column sizes below, and
// both hand the caller an object to free, which each benchmark does in every iteration. The two
// text benchmarks report their rate in bytes of text produced.
constexpr int kRows = 50;
constexpr int kColumns = 6;
constexpr int kRowHeight = 17;
// The widths add up to 600, the width written out in both recording functions; change them
// together.
constexpr std::array<int, kColumns> kWidths = {120, 160, 80, 100, 60, 80};

// The same cells twice, row by row: the cell at (row, column) is at row * kColumns + column in
// both vectors, so row 2, column 3 is at 15.
struct Page {
    std::vector<std::wstring> wide;
    std::vector<std::string> utf8;
};

const Page& ThePage() {
    static const Page page = [] {
        Page p;
        for (int row = 0; row < kRows; ++row) {
            // Each cell has room for 95 characters and the terminator.
            wchar_t cells[kColumns][96];
            std::swprintf(cells[0], 96, L"Задача проверки %d", row);
            std::swprintf(cells[1], 96, L"C:\\Data\\Reports\\archive-%04d\\report.txt", row * 37);
            std::swprintf(cells[2], 96, row % 3 ? L"Выполняется" : L"Завершена");
            std::swprintf(cells[3], 96, L"22.12.2026 04:%02d:%02d", row % 60, (row * 7) % 60);
            std::swprintf(cells[4], 96, L"%d", row * 1234);
            std::swprintf(cells[5], 96, L"Server-%02d", row % 17);
            for (const wchar_t* cell : cells) {
                p.wide.emplace_back(cell);
                std::string bytes;
                for (wchar_t ch : std::wstring(cell)) {
                    const auto c = static_cast<unsigned>(ch);
                    if (c < 0x80) {
                        bytes += static_cast<char>(c);
                    } else {
                        // Two bytes reach only up to U+07FF, which covers the Cyrillic used here;
                        // a cell with a higher character would need a longer form. For example,
                        // U+0417 gives 0xC0 | 0x10 = 0xD0 and 0x80 | 0x17 = 0x97.
                        bytes += static_cast<char>(0xC0 | (c >> 6));
                        bytes += static_cast<char>(0x80 | (c & 0x3F));
                    }
                }
                p.utf8.push_back(std::move(bytes));
            }
        }
        return p;
    }();
    return page;
}

// Records the page into a fresh bitmap of the memory context; the bitmap.
HBITMAP RecordPage(HDC dc, HBRUSH shade) {
    // A new bitmap for each page keeps the operations of earlier pages out of the recording. The
    // caller owns it and must delete it.
    HBITMAP bitmap = CreateBitmap(600, kRows * kRowHeight, 1, 32, nullptr);
    HGDIOBJ before = SelectObject(dc, bitmap);
    const Page& page = ThePage();
    for (int row = 0; row < kRows; ++row) {
        const RECT band{0, row * kRowHeight, 600, (row + 1) * kRowHeight};
        FillRect(dc, &band, row % 2 ? shade : GetSysColorBrush(COLOR_WINDOW));
        int left = 0;
        for (int column = 0; column < kColumns; ++column) {
            // Leaves 2 pixels free on each side: column 0 runs from 2 to 118, and column 1, which
            // starts at 120, from 122 to 278.
            RECT cell{left + 2, band.top, left + kWidths[column] - 2, band.bottom};
            const std::wstring& text = page.wide[static_cast<std::size_t>(row) * kColumns +
                                                 static_cast<std::size_t>(column)];
            // DT_VCENTER works only together with DT_SINGLELINE. DT_NOPREFIX keeps an ampersand in
            // a cell from being taken as an underline mark.
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &cell,
                      DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
            left += kWidths[column];
        }
    }
    // Puts the old bitmap back, since a bitmap must not be deleted while it is selected into a
    // context.
    SelectObject(dc, before);
    return bitmap;
}

void BM_GdiRecordPage(benchmark::State& state) {
    HDC dc = CreateCompatibleDC(nullptr);
    // Without this, the text would paint its own background box over the shaded rows.
    SetBkMode(dc, TRANSPARENT);
    // A system colour brush belongs to the system, so it is not deleted at the end.
    HBRUSH shade = GetSysColorBrush(COLOR_BTNFACE);
    for (auto _ : state) {
        HBITMAP bitmap = RecordPage(dc, shade);
        benchmark::DoNotOptimize(bitmap);
        DeleteObject(bitmap);
    }
    DeleteDC(dc);
}
BENCHMARK(BM_GdiRecordPage);

void BM_GdiRecordAndDumpPage(benchmark::State& state) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetBkMode(dc, TRANSPARENT);
    HBRUSH shade = GetSysColorBrush(COLOR_BTNFACE);
    std::size_t bytes = 0;
    for (auto _ : state) {
        HBITMAP bitmap = RecordPage(dc, shade);
        // The operations are read through the bitmap, so the dump is made before the bitmap is
        // deleted.
        const std::string dump = ui_host::DumpOps(ui_host::BitmapOps(bitmap));
        bytes += dump.size();
        DeleteObject(bitmap);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    DeleteDC(dc);
}
BENCHMARK(BM_GdiRecordAndDumpPage);

// The page on a cairo recording surface: glyphs from the scaled font, cut with "..." where a
// cell is too narrow, as a cairo user lays out a list.
cairo_surface_t* CairoRecordPage() {
    const cairo_rectangle_t extents{0, 0, 600, kRows * kRowHeight};
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans Condensed", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    // The context keeps ownership of this font, so it is not destroyed here and must not be used
    // after cairo_destroy.
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    cairo_glyph_t* dots = nullptr;
    int dot_count = 0;
    // The dots are laid out once from the origin (0, 0), so that a cut cell needs only to shift
    // them into place.
    cairo_scaled_font_text_to_glyphs(font, 0, 0, "...", 3, &dots, &dot_count, nullptr, nullptr,
                                     nullptr);
    // The x of the last dot is where it starts, so a fixed allowance is added for the dot itself:
    // a last dot at 7 gives 10.4.
    const double dots_width = dot_count > 0 ? dots[dot_count - 1].x + 3.4 : 0;
    const Page& page = ThePage();
    for (int row = 0; row < kRows; ++row) {
        const double top = row * kRowHeight;
        if (row % 2) {
            cairo_set_source_rgb(cr, 240 / 255.0, 240 / 255.0, 240 / 255.0);
        } else {
            cairo_set_source_rgb(cr, 1, 1, 1);
        }
        cairo_rectangle(cr, 0, top, 600, kRowHeight);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        double left = 0;
        for (int column = 0; column < kColumns; ++column) {
            const std::string& text = page.utf8[static_cast<std::size_t>(row) * kColumns +
                                                static_cast<std::size_t>(column)];
            cairo_glyph_t* glyphs = nullptr;
            int count = 0;
            const double x = left + 2;
            // Cairo places glyphs by their baseline, here 12 pixels below the top of a 17 pixel
            // row.
            const double y = top + 12;
            cairo_scaled_font_text_to_glyphs(font, x, y, text.data(), static_cast<int>(text.size()),
                                             &glyphs, &count, nullptr, nullptr, nullptr);
            cairo_text_extents_t ink;
            cairo_scaled_font_glyph_extents(font, glyphs, count, &ink);
            // Takes off the 2 pixels on each side, so a column of 120 leaves 116 for text.
            const double width = kWidths[column] - 4;
            if (ink.x_advance > width) {
                int keep = count;
                while (keep > 0 && glyphs[keep - 1].x - x + dots_width > width) --keep;
                cairo_show_glyphs(cr, glyphs, keep);
                const double after = keep < count ? glyphs[keep].x : x;
                for (int i = 0; i < dot_count; ++i) {
                    // Shifts a copy, because the same dots serve every cut cell on the page.
                    cairo_glyph_t dot = dots[i];
                    dot.x += after;
                    dot.y += y;
                    cairo_show_glyphs(cr, &dot, 1);
                }
            } else {
                cairo_show_glyphs(cr, glyphs, count);
            }
            // Cairo allocated this array, as glyphs was null on the call, so it is freed here for
            // each cell.
            cairo_glyph_free(glyphs);
            left += kWidths[column];
        }
    }
    cairo_glyph_free(dots);
    // Drops only the context's hold on the surface; the caller still owns the surface and must
    // destroy it.
    cairo_destroy(cr);
    return surface;
}

void BM_CairoRecordPage(benchmark::State& state) {
    for (auto _ : state) {
        cairo_surface_t* surface = CairoRecordPage();
        benchmark::DoNotOptimize(surface);
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(BM_CairoRecordPage);

// Cairo may hand over the script in many pieces, so each is appended to the string behind closure,
// which must outlive the device. Returning success lets the writing go on.
cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void BM_CairoRecordAndScriptPage(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        cairo_surface_t* surface = CairoRecordPage();
        std::string script;
        cairo_device_t* device = cairo_script_create_for_stream(&Collect, &script);
        cairo_script_from_recording_surface(device, surface);
        // Finishing the device writes out whatever it still holds, so it must come before the size
        // of the script is read.
        cairo_device_finish(device);
        cairo_device_destroy(device);
        bytes += script.size();
        cairo_surface_destroy(surface);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_CairoRecordAndScriptPage);

}  // namespace
