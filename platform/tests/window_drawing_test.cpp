// Drawing in windows: paints record into the window's surface (a full paint starts it anew, a
// partial one adds clipped ops), the class brush erases, GetDC adds, WM_PRINT draws the client
// area and the children into any context, and a destroyed window's surface goes.
#include "gdi_test_support.h"
#include "ui_test_support.h"

#include "gdi/wingdi.h"
#include "ui_host/display_list.h"

#include "user/draw.h"
#include "user/paint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::testing::GdiTest;
using platform::testing::MemoryCanvas;
using platform::testing::Pump;
using platform::testing::Recorder;
using platform::testing::WindowsGuard;

constexpr const wchar_t* kDrawingClass = L"DrawingTestWindow";

// The rect holds edges, while CreateWindowExW wants a width and a height, hence the subtractions.
// The recorder travels as the creation parameter, and the static atom registers the class at the
// first call only, because a second registration of the same name would fail.
HWND MakeWindow(Recorder* recorder, RECT rect, DWORD style = WS_POPUP | WS_VISIBLE,
                HWND parent = nullptr) {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &platform::testing::RecordingProcedure;
        // A class brush may be a system color index plus one; the one keeps color index 0 apart
        // from a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<LONG_PTR>(COLOR_WINDOW + 1));
        wc.lpszClassName = kDrawingClass;
        return RegisterClassExW(&wc);
    }();
    EXPECT_NE(atom, 0);
    return CreateWindowExW(0, kDrawingClass, L"", style, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr,
                           recorder);
}

std::string Dump(HWND hwnd) { return ui_host::DumpOps(ui_host::WindowOps(hwnd)); }

class WindowDrawing : public GdiTest {};

TEST_F(WindowDrawing, PaintsRecordIntoTheWindowSurface) {
    // The handler answers WM_PAINT alone and returns nullopt for the rest. BeginPaint and EndPaint
    // must pair up inside it, since they also validate the area; without them the window would
    // keep asking for paint.
    Recorder painter{[](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_PAINT) return std::nullopt;
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        EXPECT_NE(dc, nullptr);
        RECT text{2, 2, 98, 38};
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, L"Ready", -1, &text, DT_SINGLELINE);
        EndPaint(hwnd, &paint);
        return 0;
    }};
    WindowsGuard guard;
    HWND hwnd = guard(MakeWindow(&painter, {0, 0, 100, 40}));
    // TRUE asks for the background to be erased, which is where the leading fill op comes from;
    // the paint itself runs inside Pump.
    InvalidateRect(hwnd, nullptr, TRUE);
    Pump();
    // The text op has one x for each of the five letters, starting at the rect's left edge 2, and
    // its clip is the rect given to DrawTextW, not the extent of the text.
    const std::string full =
        "fill [0,0,100,40] #FFFFFF clip=[0,0,100,40]\n"
        "text [2,2,33,15] base=12 font=13/400 color=#000000 back=none \"Ready\" "
        "x=2,9,15,21,27 clip=[2,2,98,38]\n";
    EXPECT_EQ(Dump(hwnd), full);

    // A partial paint adds what it draws, clipped to its area.
    const RECT corner{0, 0, 10, 10};
    // FALSE leaves out the erase, so no fill is added. The new clip is the overlap of the text
    // rect [2,2,98,38] and the corner [0,0,10,10], which is [2,2,10,10].
    InvalidateRect(hwnd, &corner, FALSE);
    Pump();
    EXPECT_EQ(Dump(hwnd), full +
                              "text [2,2,33,15] base=12 font=13/400 color=#000000 back=none "
                              "\"Ready\" x=2,9,15,21,27 clip=[2,2,10,10]\n");

    // A context of GetDC adds too; a full paint starts over.
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    MoveToEx(dc, 0, 39, nullptr);
    LineTo(dc, 99, 39);
    EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
    EXPECT_EQ(ReleaseDC(hwnd, dc), 0) << "released once";
    // Four ops: the fill and text of the full paint, the text of the partial one and the line just
    // drawn.
    EXPECT_EQ(ui_host::WindowOps(hwnd).size(), 4u);
    InvalidateRect(hwnd, nullptr, TRUE);
    Pump();
    EXPECT_EQ(Dump(hwnd), full);

    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x77))), nullptr);
    DestroyWindow(hwnd);
    EXPECT_TRUE(ui_host::WindowOps(hwnd).empty()) << "the surface goes with its window";
}

// WM_PRINT erases and prints the client area through WM_PRINTCLIENT, then each visible child at
// its place and clipped to it.
TEST_F(WindowDrawing, PrintDrawsClientAndChildren) {
    // Returns a handler that prints the given text. The lambda keeps only the pointer, which is
    // enough for the string literals passed below, and the context to draw in arrives in wparam.
    auto printer = [](const wchar_t* text) {
        return [text](HWND hwnd, UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
            if (message != WM_PRINTCLIENT) return std::nullopt;
            auto dc = reinterpret_cast<HDC>(wparam);
            SetBkMode(dc, TRANSPARENT);
            RECT client;
            GetClientRect(hwnd, &client);
            DrawTextW(dc, text, -1, &client, DT_SINGLELINE);
            return 0;
        };
    };
    Recorder parent_recorder{printer(L"Parent")};
    Recorder child_recorder{printer(L"Child text that is cut")};
    Recorder hidden_recorder{printer(L"Hidden")};
    WindowsGuard guard;
    HWND parent = guard(MakeWindow(&parent_recorder, {0, 0, 100, 60}));
    guard(MakeWindow(&child_recorder, {10, 20, 40, 30}, WS_CHILD | WS_VISIBLE, parent));
    // Without WS_VISIBLE this child must leave no op in the canvas, although its handler would
    // print if asked.
    guard(MakeWindow(&hidden_recorder, {0, 0, 50, 50}, WS_CHILD, parent));

    MemoryCanvas canvas(100, 60);
    SendMessageW(parent, WM_PRINT, reinterpret_cast<WPARAM>(canvas.dc()),
                 PRF_CLIENT | PRF_CHILDREN | PRF_ERASEBKGND);
    // Each window draws from its own 0,0, so the child's ops show the shifted origin: its text
    // starts at 10,20 and runs to x 110, but the clip ends at 40 with the child's rect.
    EXPECT_EQ(canvas.Dump(),
              "fill [0,0,100,60] #FFFFFF clip=[0,0,100,60]\n"
              "text [0,0,32,13] base=10 font=13/400 color=#000000 back=none \"Parent\" "
              "x=0,6,12,16,22,28 clip=[0,0,100,60]\n"
              "fill [10,20,40,30] #FFFFFF clip=[10,20,40,30]\n"
              "text [10,20,110,33] base=30 font=13/400 color=#000000 back=none "
              "\"Child text that is cut\" x=10,17,23,26,29,35,38,42,48,54,58,61,65,71,77,81,84,"
              "87,92,95,100,106 clip=[10,20,40,30]\n");
    // Starting from 1,1 shows that the zero was written by GetViewportOrgEx.
    POINT origin{1, 1};
    GetViewportOrgEx(canvas.dc(), &origin);
    EXPECT_EQ(origin.x, 0) << "the context is left as it was";
}

}  // namespace
