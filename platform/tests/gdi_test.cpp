// Device contexts and GDI objects: selection and deletion rules, saved states, clipping, the
// recorded shapes, blits that nest a memory bitmap's operations, and the live object count.
#include "gdi_test_support.h"

#include "gdi/wingdi.h"
#include "ui_host/display_list.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/draw.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::testing::GdiTest;
using platform::testing::MakeLogFont;
using platform::testing::MemoryCanvas;

// Draws through GDI calls into memory bitmaps and compares a text dump of the operations recorded
// there, each with the clip in force, so no pixels are read. Other tests follow the handles: what
// selection returns, what a saved state holds on to, when deletion is refused and how many objects
// are alive. Order matters throughout, because an object that is still selected cannot be deleted;
// the tests therefore put back what SelectObject returned before they delete their own.
class Gdi : public GdiTest {};

// A blit must carry what the source bitmap held at that moment, nested, and keep it when the
// source is drawn on afterwards.
TEST_F(Gdi, BlittedMemoryDcNestsItsOperations) {
    // The two sizes return in the dump as clips: [0,0,100,60] for the target and [0,0,40,20] for
    // the nested operations of the frame.
    MemoryCanvas target(100, 60);
    MemoryCanvas frame(40, 20);
    const RECT all{0, 0, 40, 20};
    FillRect(frame.dc(), &all, GetSysColorBrush(COLOR_BTNFACE));
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
    HGDIOBJ old_pen = SelectObject(frame.dc(), pen);
    MoveToEx(frame.dc(), 20, 10, nullptr);
    LineTo(frame.dc(), 20, 2);
    // The pen has to leave the context before it can be deleted. The recorded line still shows
    // #FF0000 and width 2 afterwards, so an operation keeps the pen's values and does not rely on
    // its handle.
    SelectObject(frame.dc(), old_pen);
    DeleteObject(pen);

    ASSERT_TRUE(BitBlt(target.dc(), 5, 7, 40, 20, frame.dc(), 0, 0, SRCCOPY));
    // The current point is still (20,2) from the last LineTo and the old black pen is back, so
    // this adds the line (20,2)-(0,0), which only the second blit may show.
    LineTo(frame.dc(), 0, 0);  // after the copy: not in it
    // Only [10,5,30,15] of the frame is copied, yet all three of its operations are nested uncut;
    // the source rectangle on the blit's line tells which part counts.
    ASSERT_TRUE(StretchBlt(target.dc(), 50, 0, 20, 10, frame.dc(), 10, 5, 20, 10, SRCCOPY));

    EXPECT_EQ(target.Dump(),
              "blit [5,7,45,27] from [0,0,40,20] rop=00CC0020 clip=[0,0,100,60]\n"
              "  fill [0,0,40,20] #F0F0F0 clip=[0,0,40,20]\n"
              "  line (20,10)-(20,2) pen=#FF0000/2/0 clip=[0,0,40,20]\n"
              "blit [50,0,70,10] from [10,5,30,15] rop=00CC0020 clip=[0,0,100,60]\n"
              "  fill [0,0,40,20] #F0F0F0 clip=[0,0,40,20]\n"
              "  line (20,10)-(20,2) pen=#FF0000/2/0 clip=[0,0,40,20]\n"
              "  line (20,2)-(0,0) pen=#000000/1/0 clip=[0,0,40,20]\n");
}

// Shapes, frames and gradients as the ops a replayer draws.
TEST_F(Gdi, ShapesFramesAndGradients) {
    MemoryCanvas canvas(120, 80);
    HDC dc = canvas.dc();
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ old_brush = SelectObject(dc, brush);
    Rectangle(dc, 10, 10, 30, 20);
    // This takes the solid brush out of the context. What it returns is ignored, because old_brush
    // already holds the brush to put back.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    // The x values 30 and 10 come in reverse and are recorded in order, as [10,30,30,40].
    Ellipse(dc, 30, 30, 10, 40);  // corners in either order
    SelectObject(dc, old_brush);
    DeleteObject(brush);
    const RECT box{0, 0, 16, 16};
    // In place of a brush handle, FrameRect takes a system colour index plus one cast to a handle;
    // this one is recorded as #A0A0A0.
    FrameRect(dc, &box, reinterpret_cast<HBRUSH>(static_cast<LONG_PTR>(COLOR_BTNSHADOW + 1)));
    DrawFocusRect(dc, &box);
    RECT check{2, 3, 15, 16};
    // The recorded state 0500 is DFCS_CHECKED, 0x400, with DFCS_INACTIVE, 0x100; DFCS_BUTTONCHECK
    // itself is 0.
    DrawFrameControl(dc, &check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE);
    // A check box or radio button given a wide or a tall cell is drawn square in its middle; a
    // push button fills what it is given.
    RECT wide{20, 0, 75, 13};
    // The cell is 55 by 13, so the square has side 13 and starts (55 - 13) / 2 = 21 in from the
    // left: 20 + 21 = 41, giving [41,0,54,13].
    DrawFrameControl(dc, &wide, DFC_BUTTON, DFCS_BUTTONCHECK);
    RECT tall{0, 20, 10, 41};
    // The cell is 10 by 21, so the side is 10 and the spare 11 rows halve to 5, rounded down: 20 +
    // 5 = 25, giving [0,25,10,35].
    DrawFrameControl(dc, &tall, DFC_BUTTON, DFCS_BUTTONRADIO);
    RECT push{80, 0, 120, 13};
    DrawFrameControl(dc, &push, DFC_BUTTON, DFCS_BUTTONPUSH);
    RECT edge{40, 0, 80, 20};
    // BF_ADJUST moves the caller's rectangle inside the edge, two pixels on each side, so left
    // goes from 40 to 42 and bottom from 20 to 18. The dump keeps the rectangle as it was passed
    // in.
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    EXPECT_EQ(edge.left, 42);
    EXPECT_EQ(edge.bottom, 18);
    // Vertex colours have 16 bits a channel and the high byte is what gets recorded: 0x9B00,
    // 0xB400, 0xAC00 become #9BB4AC.
    TRIVERTEX vertices[2] = {{0, 50, 0x9B00, 0xB400, 0xAC00, 0xFF00},
                             {120, 80, 0xFF00, 0xFF00, 0xFF00, 0xFF00}};
    GRADIENT_RECT mesh{0, 1};
    EXPECT_TRUE(GradientFill(dc, vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_V));
    // A mesh holds indexes into the vertices. With two vertices index 2 is out of range, so the
    // call fails and the dump has a single gradient line.
    GRADIENT_RECT bad{0, 2};
    EXPECT_FALSE(GradientFill(dc, vertices, 2, &bad, 1, GRADIENT_FILL_RECT_V));
    PatBlt(dc, 0, 70, 10, 10, BLACKNESS);

    EXPECT_EQ(canvas.Dump(),
              "rectangle [10,10,30,20] pen=#000000/1/0 brush=#010203 clip=[0,0,120,80]\n"
              "ellipse [10,30,30,40] pen=#FFFFFF/1/0 brush=none clip=[0,0,120,80]\n"
              "frame [0,0,16,16] #A0A0A0 clip=[0,0,120,80]\n"
              "focus [0,0,16,16] clip=[0,0,120,80]\n"
              "frame-control [2,3,15,16] type=4 state=0500 clip=[0,0,120,80]\n"
              "frame-control [41,0,54,13] type=4 state=0000 clip=[0,0,120,80]\n"
              "frame-control [0,25,10,35] type=4 state=0004 clip=[0,0,120,80]\n"
              "frame-control [80,0,120,13] type=4 state=0010 clip=[0,0,120,80]\n"
              "edge [40,0,80,20] edge=A flags=200F clip=[0,0,120,80]\n"
              "gradient [0,50,120,80] #9BB4AC to #FFFFFF v clip=[0,0,120,80]\n"
              "fill [0,70,10,80] #000000 rop=00000042 clip=[0,0,120,80]\n");
}

// Selection hands back what it replaced; an object still selected (now or in a saved state)
// is not deleted; a bitmap is in one memory context at a time.
TEST_F(Gdi, SelectionAndDeletionRules) {
    HDC dc = CreateCompatibleDC(nullptr);
    HDC other = CreateCompatibleDC(dc);
    HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 0, 255));
    // A new context starts with the stock black pen, so that is what the first selection hands
    // back.
    EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    EXPECT_FALSE(DeleteObject(pen)) << "a selected pen must stay";
    // The saved state now refers to the pen as well, so selecting another pen is not enough to
    // free it.
    SaveDC(dc);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    EXPECT_FALSE(DeleteObject(pen)) << "a pen in a saved state must stay";
    // Level -1 is the newest saved state. Restoring it selects the pen again and drops the state,
    // so after one more deselection nothing holds the pen and DeleteObject succeeds.
    RestoreDC(dc, -1);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), 0u);

    HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, nullptr);
    // A memory context starts with a stock bitmap; it is kept because selecting it again is how
    // the context lets go of the test's own bitmap.
    const HGDIOBJ stock_bitmap = SelectObject(dc, bitmap);
    EXPECT_NE(stock_bitmap, nullptr);
    EXPECT_EQ(SelectObject(other, bitmap), nullptr) << "one context at a time";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    SelectObject(dc, stock_bitmap);
    // The same call that was refused above works once dc has given the bitmap up.
    EXPECT_NE(SelectObject(other, bitmap), nullptr);
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_TRUE(DeleteObject(bitmap)) << "deleting the context deselects its bitmap";

    // Stock objects survive DeleteObject.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    LOGBRUSH brush{};
    // Reading the brush back in full, still white, shows that the successful DeleteObject above
    // left the stock object as it was.
    EXPECT_EQ(GetObjectW(GetStockObject(WHITE_BRUSH), sizeof brush, &brush),
              static_cast<int>(sizeof brush));
    EXPECT_EQ(brush.lbColor, RGB(255, 255, 255));
    EXPECT_TRUE(DeleteDC(dc));
}

// RestoreDC brings back colours, modes, objects, origin and clip; a bad level changes nothing.
TEST_F(Gdi, SaveAndRestoreState) {
    MemoryCanvas canvas(50, 50);
    HDC dc = canvas.dc();
    const LOGFONTW bold = MakeLogFont(-20, FW_BOLD);
    HFONT font = CreateFontIndirectW(&bold);
    // SaveDC returns the depth of the saved stack, so this is level 1, with the state before any
    // change, and the next call is level 2.
    ASSERT_EQ(SaveDC(dc), 1);
    SetTextColor(dc, RGB(9, 9, 9));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old_font = SelectObject(dc, font);
    SetViewportOrgEx(dc, 5, 5, nullptr);
    // The clip is given in logical units with the origin at (5,5), and GetClipBox answers in the
    // same units, so it reports 0 to 10 below.
    IntersectClipRect(dc, 0, 0, 10, 10);
    ASSERT_EQ(SaveDC(dc), 2);
    SetTextColor(dc, RGB(1, 1, 1));

    // Only levels 1 and 2 exist. The colour set after the second save must survive the refused
    // call.
    EXPECT_FALSE(RestoreDC(dc, 3));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 1, 1)) << "a failed restore changes nothing";
    RECT clip{};
    EXPECT_EQ(GetClipBox(dc, &clip), SIMPLEREGION);
    EXPECT_EQ(clip.right, 10);
    EXPECT_EQ(clip.left, 0);

    // Going back to level 1 drops level 2 along with it, which is why a further RestoreDC finds
    // nothing.
    EXPECT_TRUE(RestoreDC(dc, 1));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), old_font);
    // Starting from (1,1) shows that the zero checked below was written by the call.
    POINT origin{1, 1};
    GetViewportOrgEx(dc, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(GetClipBox(dc, &clip), SIMPLEREGION);
    EXPECT_EQ(clip.right, 50);
    EXPECT_FALSE(RestoreDC(dc, -1)) << "nothing is saved any more";
    // The restore took the font out of the context and no saved state is left to hold it, so it
    // can be deleted.
    EXPECT_TRUE(DeleteObject(font));
}

// Ops carry the clip in effect; an op wholly outside it is not recorded.
TEST_F(Gdi, ClipLimitsWhatIsRecorded) {
    MemoryCanvas canvas(100, 100);
    HDC dc = canvas.dc();
    HRGN region = CreateRectRgn(10, 10, 50, 50);
    EXPECT_EQ(SelectClipRgn(dc, region), SIMPLEREGION);
    EXPECT_TRUE(DeleteObject(region)) << "the clip is a copy";
    // The clip becomes the overlap of [10,10,50,50] and [20,0,100,30], which is [20,10,50,30].
    EXPECT_EQ(IntersectClipRect(dc, 20, 0, 100, 30), SIMPLEREGION);
    const RECT inside{0, 0, 25, 25};
    const RECT outside{60, 60, 70, 70};
    // This fill meets the clip only in part. It is recorded with its full rectangle, and the clip
    // beside it tells a replayer where to cut.
    FillRect(dc, &inside, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    FillRect(dc, &outside, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // A null region removes the clip, so the same outside rectangle is recorded from here on, with
    // the whole canvas as its clip.
    SelectClipRgn(dc, nullptr);
    FillRect(dc, &outside, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));  // draws nothing
    FillRect(dc, &outside, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(canvas.Dump(),
              "fill [0,0,25,25] #000000 clip=[20,10,50,30]\n"
              "fill [60,60,70,70] #808080 clip=[0,0,100,100]\n");

    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(20, 20, 30, 30);
    // The target may also be a source. The two squares do not touch, so their overlap is empty and
    // a becomes a null region.
    EXPECT_EQ(CombineRgn(a, a, b, RGN_AND), NULLREGION);
    // Joining b with itself gives b, and the former content of a plays no part, hence the left
    // side of 20 below.
    EXPECT_EQ(CombineRgn(a, b, b, RGN_OR), SIMPLEREGION);
    RECT box{};
    EXPECT_EQ(GetRgnBox(a, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 20);
    DeleteObject(a);
    DeleteObject(b);
}

// Every call reports an unknown handle as the failure it documents.
TEST_F(Gdi, UnknownHandlesFail) {
    auto* bogus = reinterpret_cast<HDC>(static_cast<LONG_PTR>(0x1234));
    RECT r{0, 0, 1, 1};
    SIZE size{};
    // The calls run while this array is built, each compared with its own failure value; the loop
    // afterwards only reports. The last two cases pass a bad depth and a bad pen style in place of
    // an unknown handle.
    const struct {
        const char* call;
        bool failed;
    } cases[] = {
        {"SelectObject", SelectObject(bogus, GetStockObject(BLACK_PEN)) == nullptr},
        {"SetTextColor", SetTextColor(bogus, 0) == CLR_INVALID},
        {"SaveDC", SaveDC(bogus) == 0},
        {"DeleteDC", DeleteDC(bogus) == FALSE},
        {"LineTo", LineTo(bogus, 1, 1) == FALSE},
        {"FillRect", FillRect(bogus, &r, GetSysColorBrush(COLOR_WINDOW)) == FALSE},
        {"DrawTextW", DrawTextW(bogus, L"x", 1, &r, 0) == 0},
        {"GetTextExtentPoint32W", GetTextExtentPoint32W(bogus, L"x", 1, &size) == FALSE},
        {"BitBlt", BitBlt(bogus, 0, 0, 1, 1, bogus, 0, 0, SRCCOPY) == FALSE},
        {"DeleteObject", DeleteObject(bogus) == FALSE},
        {"GetObjectW", GetObjectW(bogus, 0, nullptr) == 0},
        {"CreateCompatibleBitmap", CreateCompatibleBitmap(bogus, 1, 1) == nullptr},
        {"CreateBitmap of depth 3", CreateBitmap(1, 1, 1, 3, nullptr) == nullptr},
        {"CreatePen of style 9", CreatePen(9, 1, 0) == nullptr},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.failed) << c.call;
}

// Objects count while they live; stock objects and system brushes never do.
TEST_F(Gdi, LiveObjectCount) {
    // Counting from here keeps objects that are already alive out of the sums.
    const int before = ui_host::GdiObjectCount();
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(0);
    const LOGFONTW log = MakeLogFont(-11);
    HFONT font = CreateFontIndirectW(&log);
    HRGN region = CreateRectRgn(0, 0, 1, 1);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    GetStockObject(DEFAULT_GUI_FONT);
    GetSysColorBrush(COLOR_HIGHLIGHT);
    // The five are the context, brush, font, region and bitmap; the stock font and the system
    // brush fetched just above must add nothing.
    EXPECT_EQ(ui_host::GdiObjectCount(), before + 5);
    // The handle types differ, so each is cast to HGDIOBJ to give the list one element type. The
    // bitmap was never selected, so it can go before the context.
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(brush), static_cast<HGDIOBJ>(font),
                           static_cast<HGDIOBJ>(region), static_cast<HGDIOBJ>(bitmap)}) {
        EXPECT_TRUE(DeleteObject(object));
    }
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(ui_host::GdiObjectCount(), before);
}

// Threads drawing into their own contexts at once, and blitting a shared bitmap, neither race
// nor lose objects.
TEST_F(Gdi, ThreadsDrawAtOnce) {
    HBITMAP source = CreateBitmap(16, 16, 1, 32, nullptr);
    {
        // The shared bitmap gets its one fill here and is then deselected; left in this context,
        // it could not be selected by the threads.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ before = SelectObject(dc, source);
        const RECT all{0, 0, 16, 16};
        FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
        SelectObject(dc, before);
        DeleteDC(dc);
    }
    std::atomic<int> blits{0};
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector keeps its size while they run, so no
    // lock is needed.
    std::vector<std::size_t> counts(4);
    for (std::size_t t = 0; t < counts.size(); ++t) {
        // The index is copied because the loop changes it while threads run. The rest is captured
        // by reference, which holds because all threads are joined before those locals go away.
        threads.emplace_back([&, t] {
            MemoryCanvas own(100, 100);
            HDC from = CreateCompatibleDC(nullptr);
            for (int i = 0; i < 50; ++i) {
                RECT cell{0, i, 100, i + 13};
                DrawTextW(own.dc(), L"Строка", -1, &cell, DT_SINGLELINE);
                // Only one context can hold the bitmap, so this returns null while another thread
                // has it. That is expected, and the round then goes on without a blit.
                HGDIOBJ before = SelectObject(from, source);
                if (before != nullptr) {
                    BitBlt(own.dc(), 0, 0, 16, 16, from, 0, 0, SRCCOPY);
                    // Giving the bitmap back at once lets the other threads have their turn and
                    // leaves from free to be deleted.
                    SelectObject(from, before);
                    ++blits;
                }
            }
            DeleteDC(from);
            // The operations are read here because own lives only until the lambda returns.
            counts[t] = ui_host::BitmapOps(own.bitmap()).size();
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Each of the 50 rounds draws one text, the lowest cell ending at 49 + 13 = 62 within a height
    // of 100, so at least 50 operations are there however many blits were skipped.
    for (std::size_t count : counts) EXPECT_GE(count, 50u);
    EXPECT_GT(blits.load(), 0) << "the bitmap was free some of the time";
    EXPECT_TRUE(DeleteObject(source)) << "no context kept it";
}

}  // namespace
