// The ellipsis field through real messages: without the focus it draws its text itself, cut
// with an ellipsis, over the parent's colours; the tooltip shows the whole text on the virtual
// clock; with the focus it is the plain edit, and leaving it drops the selection.
#include "edit_ex.h"

#include "atl/window.h"
#include "ui_host/display_list.h"

#include "controls/tooltip.h"
#include "testing/ui/input_driver.h"
#include "testing/virtual_clock.h"
#include "user/control_messages.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using Orvex::TreePane::CEditEx;

constexpr const wchar_t* kLongText =
    L"Ежедневно в 03:00, начиная с 01.01.2027, с повтором каждые 2 часа до конца дня";

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A page whose edit fields get a pale yellow background and dark blue text.
class Page : public CDialogImplBase {
public:
    BEGIN_MSG_MAP(Page)
    MESSAGE_HANDLER(WM_CTLCOLOREDIT, OnColor)
    END_MSG_MAP()

    LRESULT OnColor(UINT, WPARAM wparam, LPARAM, BOOL&) {
        SetTextColor(reinterpret_cast<HDC>(wparam), RGB(0, 0, 128));
        SetBkColor(reinterpret_cast<HDC>(wparam), RGB(255, 255, 224));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
};

class EditExTest : public ::testing::Test {
protected:
    void SetUp() override {
        gdiBefore_ = ui_host::GdiObjectCount();
        ASSERT_NE(page_.CreateIn(GetModuleHandleW(nullptr), 9120, nullptr, 0), nullptr);
        edit_ = GetDlgItem(page_.m_hWnd, 287);
        ASSERT_TRUE(field_.SubclassWindow(edit_));
        SetWindowTextW(edit_, kLongText);
        SetFocus(GetDlgItem(page_.m_hWnd, 292));
    }
    void TearDown() override {
        page_.DestroyWindow();
        EXPECT_EQ(field_.toolTip(), nullptr) << "the tooltip goes with the field";
        EXPECT_EQ(ui_host::GdiObjectCount(), gdiBefore_);
    }
    ui_host::OpList Paint() {
        ui_host::ClearWindowOps(edit_);
        InvalidateRect(edit_, nullptr, TRUE);
        UpdateWindow(edit_);
        return ui_host::WindowOps(edit_);
    }
    static std::wstring Texts(const ui_host::OpList& ops) {
        std::wstring texts;
        for (const auto& op : ops)
            if (op.kind == ui_host::OpKind::kText) texts += op.text + L"|";
        return texts;
    }

    Page page_;
    CEditEx field_;
    HWND edit_ = nullptr;
    int gdiBefore_ = 0;
};

// Without the focus: the background in the parent's colour, the text's beginning and an
// ellipsis on one line in the parent's text colour.
TEST_F(EditExTest, EllipsisWithoutFocus) {
    const ui_host::OpList ops = Paint();
    bool filled = false;
    for (const auto& op : ops) {
        if (op.kind == ui_host::OpKind::kFill && op.brush == RGB(255, 255, 224)) filled = true;
    }
    EXPECT_TRUE(filled) << ui_host::DumpOps(ops);
    const std::wstring texts = Texts(ops);
    ASSERT_FALSE(texts.empty()) << ui_host::DumpOps(ops);
    EXPECT_NE(texts.find(L"..."), std::wstring::npos) << "cut with an ellipsis";
    EXPECT_EQ(texts.rfind(L"Ежедневно", 0), 0u) << "its beginning";
    EXPECT_EQ(texts.find(L"конца дня"), std::wstring::npos);
    for (const auto& op : ops) {
        if (op.kind == ui_host::OpKind::kText) {
            EXPECT_EQ(op.text_color, RGB(0, 0, 128));
        }
    }
    // An empty text draws nothing.
    SetWindowTextW(edit_, L"");
    EXPECT_EQ(Texts(Paint()), L"");
}

// The tooltip shows the whole text once the pointer rests over the field.
TEST_F(EditExTest, ToolTipShowsTheWholeText) {
    platform::testing::VirtualClock clock;
    ASSERT_NE(field_.toolTip(), nullptr);
    RECT rect{};
    GetWindowRect(edit_, &rect);
    platform::testing::ui::InputDriver().Move(POINT{rect.left + 5, rect.top + 5});
    Pump();
    clock.Advance(1000ms);
    Pump();
    EXPECT_TRUE(IsWindowVisible(field_.toolTip()));
    EXPECT_EQ(CWindow(field_.toolTip()).GetWindowText(), kLongText);
}

// With the focus the edit paints itself (caret and selection); leaving it drops the selection
// and brings the ellipsis back.
TEST_F(EditExTest, FocusAndKillFocus) {
    RECT rect{};
    GetWindowRect(edit_, &rect);
    platform::testing::ui::InputDriver().Click(POINT{rect.left + 5, rect.top + 5});
    Pump();
    ASSERT_EQ(GetFocus(), edit_);
    SendMessageW(edit_, EM_SETSEL, 0, 9);
    const std::wstring focused = Texts(Paint());
    EXPECT_EQ(focused.find(L"..."), std::wstring::npos) << "the plain edit: " << focused.size();
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end, 9u);
    SetFocus(GetDlgItem(page_.m_hWnd, 292));
    Pump();
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    EXPECT_NE(Texts(Paint()).find(L"..."), std::wstring::npos);
}

}  // namespace
