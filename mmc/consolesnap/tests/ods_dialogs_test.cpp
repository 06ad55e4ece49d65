// The on-demand branch's dialogs on their own, driven by clicks and keys: the extension masks
// (the checks with their icons, the default list, delete, the column fit, Cancel) and the
// running processes (columns, sorting with the header's arrows, the layout and its minimum, the
// choice).
#include "extensions_dialog.h"
#include "list_test_support.h"
#include "running_procs_dialog.h"
#include "snapcore_test_support.h"
#include "statistics_list.h"

#include "consolesnap/module.h"
#include "ui_host/display_list.h"
#include "ui_host/questions.h"

#include "controls/header.h"
#include "controls/list_view.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/ui_script.h"
#include "user/dialog.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/paint.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::testing::ui::DialogDriver;
using platform::testing::ui::InputDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Utf8;
namespace ui_host = platform::ui_host;

// The message boxes' icon flags, in order; the questions pass on to the script.
class IconRecorder {
public:
    IconRecorder() {
        before_ = ui_host::SetQuestionHandler([this](const ui_host::Question& q) {
            if (q.kind == ui_host::QuestionKind::kMessageBox) icons.push_back(q.flags & 0xF0);
            return before_ ? before_(q) : std::nullopt;
        });
    }
    ~IconRecorder() { ui_host::SetQuestionHandler(std::move(before_)); }
    IconRecorder(const IconRecorder&) = delete;
    IconRecorder& operator=(const IconRecorder&) = delete;

    std::vector<UINT> icons;

private:
    ui_host::QuestionHandler before_;
};

std::wstring Box(const std::wstring& text) { return L"message box: Корвейн | " + text; }

std::vector<std::wstring> Column(HWND list, int column) {
    return snapcore_test::ColumnTexts(list, column);
}

bool Enabled(DialogDriver& d, int id) { return IsWindowEnabled(d.Item(id)) != FALSE; }

// A click on the row's text, delivered by the modal loop after the step.
void ClickRow(InputDriver& input, HWND list, int row, DWORD time) {
    RECT rect{};
    rect.left = LVIR_LABEL;
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(list, &point);
    input.At(time).Click(point);
}

void ClickHeader(InputDriver& input, HWND list, int column, DWORD time) {
    const auto header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT rect{};
    SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&rect));
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(header, &point);
    input.At(time).Click(point);
}

int ColumnWidth(HWND list, int column) {
    return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

int WindowWidth(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect.right - rect.left;
}

// ---- extension masks

// Every check of "Добавить" in one run: empty text (error), a present mask (warning), each
// forbidden character (error 722), then a:b, * and doc? accepted; the buttons follow the edit
// and the selection; delete takes the selected row; OK hands the list back.
TEST(ExtensionsDialog, AddChecksAndButtons) {
    Orvex::CExtensionsDlg dialog({L"*.exe", L"*.com"});
    UiScript script;
    IconRecorder icons;
    InputDriver input;
    const std::wstring forbidden = L";. \\/\"<>|";
    script.WhenDialog(123, [](DialogDriver& d) {
        EXPECT_EQ(Column(d.Item(1050), 0), (std::vector<std::wstring>{L"*.exe", L"*.com"}));
        EXPECT_FALSE(Enabled(d, 208)) << "empty edit";
        EXPECT_FALSE(Enabled(d, 338)) << "no selection";
        EXPECT_TRUE(Enabled(d, IDOK));
        EXPECT_EQ(GetWindowLongPtrW(d.Item(1050), GWL_STYLE) & LVS_NOCOLUMNHEADER,
                  LVS_NOCOLUMNHEADER);
        // The button is disabled with an empty edit: the key Enter presses it anyway.
        SendMessageW(d.dialog(), WM_COMMAND, MAKEWPARAM(208, BN_CLICKED), 0);
    });
    script.AnswerMessageBox(IDOK);
    script.WhenDialog(123, [](DialogDriver& d) { d.Type(L"exe"); });
    script.WhenDialog(123, [](DialogDriver& d) {
        EXPECT_TRUE(Enabled(d, 208));
        d.Click(208);
    });
    script.AnswerMessageBox(IDOK);
    for (const wchar_t c : forbidden) {
        script.WhenDialog(123, [c](DialogDriver& d) {
            SetDlgItemTextW(d.dialog(), 1049, (std::wstring(L"a") + c + L"b").c_str());
            d.Click(208);
        });
        script.AnswerMessageBox(IDOK);
    }
    for (const wchar_t* text : {L"a:b", L"*", L"doc?"}) {
        script.WhenDialog(123, [text](DialogDriver& d) {
            SetDlgItemTextW(d.dialog(), 1049, text);
            d.Click(208);
        });
    }
    script.WhenDialog(123, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(1049), L"") << "emptied after an add";
        EXPECT_FALSE(Enabled(d, 208));
        EXPECT_EQ(Column(d.Item(1050), 0),
                  (std::vector<std::wstring>{L"*.exe", L"*.com", L"*.a:b", L"*.*", L"*.doc?"}));
        ClickRow(input, d.Item(1050), 1, 100'000);
    });
    script.WhenDialog(123, [](DialogDriver& d) {
        EXPECT_TRUE(Enabled(d, 338)) << "a row selected by a click";
        d.Click(338);
    });
    script.WhenDialog(123, [](DialogDriver& d) {
        EXPECT_EQ(Column(d.Item(1050), 0),
                  (std::vector<std::wstring>{L"*.exe", L"*.a:b", L"*.*", L"*.doc?"}));
        EXPECT_FALSE(Enabled(d, 338));
        SetDlgItemTextW(d.dialog(), 1049, L"typed");
        d.Click(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    std::vector<std::wstring> asked = {Box(L"Невозможно добавить пустое расширение."),
                                       Box(L"Такое расширение уже присутствует в списке.")};
    std::vector<UINT> expectedIcons = {MB_ICONERROR, MB_ICONWARNING};
    for (std::size_t i = 0; i < forbidden.size(); ++i) {
        asked.push_back(Box(L"Вы не можете использовать в расширении пробел и символы ;\"<|>./\\"));
        expectedIcons.push_back(MB_ICONERROR);
    }
    EXPECT_EQ(script.asked(), asked);
    EXPECT_EQ(icons.icons, expectedIcons);
    std::vector<std::wstring> masks;
    dialog.GetMasks(masks);
    EXPECT_EQ(masks, (std::vector<std::wstring>{L"*.exe", L"*.a:b", L"*.*", L"*.doc?"}))
        << "a typed extension not added stays out";
}

// "По умолчанию" twice gives the same 119 masks; the column is as wide as the widest mask, at
// least the list's width less 20; Cancel leaves the caller's vector as it was.
TEST(ExtensionsDialog, DefaultListTwiceAndCancel) {
    const std::wstring longMask = L"*." + std::wstring(120, L'x');
    std::vector<std::wstring> callers = {L"*.one"};
    Orvex::CExtensionsDlg dialog(callers);
    UiScript script;
    script.WhenDialog(123, [&](DialogDriver& d) {
        const HWND list = d.Item(1050);
        EXPECT_EQ(ColumnWidth(list, 0), WindowWidth(list) - 20) << "short masks: the minimum";
        SetDlgItemTextW(d.dialog(), 1049, longMask.substr(2).c_str());
        d.Click(208);
    });
    script.WhenDialog(123, [&](DialogDriver& d) {
        const HWND list = d.Item(1050);
        const auto font = reinterpret_cast<HFONT>(SendMessageW(d.dialog(), WM_GETFONT, 0, 0));
        const int width = Orvex::detail::TextWidth(list, font, longMask) + 7;
        ASSERT_GT(width, WindowWidth(list) - 20);
        EXPECT_EQ(ColumnWidth(list, 0), width) << "the widest mask + 7";
        d.Click(1005);
    });
    script.WhenDialog(123, [](DialogDriver& d) { d.Click(1005); });
    script.WhenDialog(123, [](DialogDriver& d) {
        const auto rows = Column(d.Item(1050), 0);
        EXPECT_EQ(rows.size(), 119u);
        EXPECT_EQ(rows, Orvex::CExtensionsDlg::DefaultMasks());
        EXPECT_EQ(rows.front(), L"*.386");
        EXPECT_EQ(rows.back(), L"*.xltx");
        EXPECT_EQ(ColumnWidth(d.Item(1050), 0), WindowWidth(d.Item(1050)) - 20);
        d.Click(IDCANCEL);
    });
    ASSERT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    EXPECT_TRUE(script.asked().empty());
    EXPECT_EQ(callers, std::vector<std::wstring>{L"*.one"});
}

// ---- running processes

Orvex::ProcessSnapshot Snapshot() {
    Orvex::ProcessSnapshot snapshot;
    const struct {
        ULONG pid;
        const wchar_t* name;
        const wchar_t* path;
        LONGLONG value;
    } entries[] = {
        {300, L"beta.exe", L"C:\\Zeta\\beta.exe", 3},
        {20, L"Alpha.exe", L"C:\\Apps\\Alpha.exe", 2},
        {1000, L"gamma.exe", L"gamma.exe", 1},
        // The path column sorts by the whole path: "C:\A\x.exe" before "C:\Apps\..." although
        // its folder "C:\A" is shorter.
        {7, L"delta.exe", L"C:\\B\\delta.exe", 4},
    };
    for (const auto& e : entries) {
        auto entry = boost::make_shared<Orvex::ProcessEntry>();
        entry->ProcessId = e.pid;
        entry->FileName = e.name;
        entry->FullPath = e.path;
        entry->Value4 = e.value;
        snapshot.Entries.push_back(entry);
    }
    return snapshot;
}

// The sorted column's header item shows bitmap 201 ascending or 202 descending on the right of
// its text; the others none. "" for no bitmap, else "right" when on the right.
std::string HeaderMarks(HWND list) {
    const auto header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    std::string marks;
    for (int i = 0; i < 3; ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT | HDI_BITMAP;
        SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        const bool shown = (item.fmt & HDF_BITMAP) != 0 && item.hbm != nullptr;
        marks += shown ? ((item.fmt & HDF_BITMAP_ON_RIGHT) ? "R" : "L") : "-";
    }
    return marks;
}

// The pixels of the first image among the ops; null when none.
const ::ui_host::Pixels* ImageIn(const ::ui_host::OpList& ops) {
    for (const auto& op : ops) {
        if (op.kind == ::ui_host::OpKind::kImage && op.pixels) return op.pixels.get();
        if (op.nested) {
            if (const auto* pixels = ImageIn(*op.nested)) return pixels;
        }
    }
    return nullptr;
}

std::vector<std::uint32_t> BitmapPixels(WORD id) {
    const auto bitmap = static_cast<HBITMAP>(LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(id),
                                                        IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
    std::vector<std::uint32_t> argb;
    if (bitmap == nullptr) return argb;
    const ::ui_host::OpList ops = ::ui_host::BitmapOps(bitmap);
    if (ops.size() == 1 && ops[0].pixels) argb = ops[0].pixels->argb;
    DeleteObject(bitmap);
    return argb;
}

// The arrows the header draws, as a person sees them: per image, its column, which bitmap
// (201 "up", 202 "down") and whether it stands right of the column's text.
std::string DrawnArrows(HWND list) {
    const auto header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    InvalidateRect(header, nullptr, TRUE);
    UpdateWindow(header);
    const ::ui_host::OpList ops = ::ui_host::WindowOps(header);
    const auto up = BitmapPixels(201);
    const auto down = BitmapPixels(202);
    std::string drawn;
    // A bitmap reaches the header as a copy from a memory context holding it.
    for (const auto& op : ops) {
        if (op.kind != ::ui_host::OpKind::kBlit || !op.nested) continue;
        const ::ui_host::Pixels* pixels = ImageIn(*op.nested);
        if (pixels == nullptr) continue;
        int column = -1;
        RECT item{};
        for (int i = 0; i < 3; ++i) {
            SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&item));
            if (op.rect.left >= item.left && op.rect.left < item.right) {
                column = i;
                break;
            }
        }
        bool right = false;
        for (const auto& text : ops) {
            if (text.kind == ::ui_host::OpKind::kText && !text.glyph_x.empty() &&
                text.glyph_x.front() >= item.left && text.glyph_x.front() < item.right) {
                right = op.rect.left >= text.glyph_x.back();
            }
        }
        const std::string which = pixels->argb == up     ? "up"
                                  : pixels->argb == down ? "down"
                                                         : "other";
        drawn += std::to_string(column) + " " + which + (right ? " right" : " left") + ";";
    }
    return drawn;
}

// Columns with their widths and texts, the rows by name ascending at first, then the clicks:
// PID ascending and descending, name ascending, path ascending by the whole path; the arrows
// follow; the chosen row gives its name and key-4 value.
TEST(RunningProcsDialog, SortingAndChoice) {
    Orvex::RunningProcsDlg dialog(snapcore_test::OwnConnection(L""), Snapshot());
    UiScript script;
    InputDriver input;
    DWORD time = 100'000;
    HBITMAP ascending = nullptr;
    script.WhenDialog(282, [&](DialogDriver& d) {
        const HWND list = d.Item(1081);
        EXPECT_EQ(Column(list, 0), (std::vector<std::wstring>{L"Alpha.exe", L"beta.exe",
                                                              L"delta.exe", L"gamma.exe"}));
        EXPECT_EQ(Column(list, 1), (std::vector<std::wstring>{L"20", L"300", L"7", L"1000"}));
        EXPECT_EQ(Column(list, 2),
                  (std::vector<std::wstring>{L"C:\\Apps", L"C:\\Zeta", L"C:\\B", L""}))
            << "a path without a backslash shows no folder";
        // The list's width at initialisation: its template's 446 units, border included.
        RECT units{0, 0, 446, 0};
        MapDialogRect(d.dialog(), &units);
        const int w = units.right;
        EXPECT_EQ(ColumnWidth(list, 0), static_cast<int>(w * 0.2));
        EXPECT_EQ(ColumnWidth(list, 1), static_cast<int>(w * 0.2));
        EXPECT_EQ(ColumnWidth(list, 2), static_cast<int>(w * 0.5));
        const auto header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        wchar_t text[64] = {};
        HDITEMW item{};
        item.mask = HDI_TEXT | HDI_BITMAP;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(header, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(text, L"Имя файла");
        ascending = item.hbm;
        EXPECT_EQ(HeaderMarks(list), "R--");
        EXPECT_EQ(DrawnArrows(list), "0 up right;");
        ClickHeader(input, list, 1, time += 1000);
    });
    script.WhenDialog(282, [&](DialogDriver& d) {
        EXPECT_EQ(Column(d.Item(1081), 1),
                  (std::vector<std::wstring>{L"7", L"20", L"300", L"1000"}));
        EXPECT_EQ(HeaderMarks(d.Item(1081)), "-R-");
        ClickHeader(input, d.Item(1081), 1, time += 1000);
    });
    script.WhenDialog(282, [&](DialogDriver& d) {
        EXPECT_EQ(Column(d.Item(1081), 1),
                  (std::vector<std::wstring>{L"1000", L"300", L"20", L"7"}));
        EXPECT_EQ(DrawnArrows(d.Item(1081)), "1 down right;");
        ClickHeader(input, d.Item(1081), 0, time += 1000);
    });
    script.WhenDialog(282, [&](DialogDriver& d) {
        EXPECT_EQ(Column(d.Item(1081), 0), (std::vector<std::wstring>{L"Alpha.exe", L"beta.exe",
                                                                      L"delta.exe", L"gamma.exe"}))
            << "name ascending again after another column";
        const auto header = reinterpret_cast<HWND>(SendMessageW(d.Item(1081), LVM_GETHEADER, 0, 0));
        HDITEMW item{};
        item.mask = HDI_BITMAP;
        SendMessageW(header, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(item.hbm, ascending);
        ClickHeader(input, d.Item(1081), 2, time += 1000);
    });
    script.WhenDialog(282, [&](DialogDriver& d) {
        EXPECT_EQ(Column(d.Item(1081), 0), (std::vector<std::wstring>{L"Alpha.exe", L"delta.exe",
                                                                      L"beta.exe", L"gamma.exe"}))
            << "by the whole path, case-insensitive";
        EXPECT_EQ(HeaderMarks(d.Item(1081)), "--R");
        ClickRow(input, d.Item(1081), 2, time += 1000);
    });
    script.WhenDialog(282, [](DialogDriver& d) { d.Click(IDOK); });
    ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    std::wstring name;
    LONGLONG value = 0;
    EXPECT_TRUE(dialog.GetSelectedName(name));
    EXPECT_TRUE(dialog.GetSelectedValue(value));
    EXPECT_EQ(name, L"beta.exe");
    EXPECT_EQ(value, 3);
}

// An empty snapshot: an empty list and OK without a choice.
TEST(RunningProcsDialog, EmptySnapshot) {
    Orvex::RunningProcsDlg dialog(snapcore_test::OwnConnection(L""), Orvex::ProcessSnapshot());
    UiScript script;
    script.WhenDialog(282, [](DialogDriver& d) {
        EXPECT_EQ(SendMessageW(d.Item(1081), LVM_GETITEMCOUNT, 0, 0), 0);
        d.Click(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    std::wstring name = L"kept";
    LONGLONG value = 5;
    EXPECT_FALSE(dialog.GetSelectedName(name));
    EXPECT_FALSE(dialog.GetSelectedValue(value));
    EXPECT_EQ(name, L"");
    EXPECT_EQ(value, 0);
}

// The frame refuses to track below 400 x 300; a larger size stretches the list and keeps the
// buttons at the bottom right and the help link at the bottom.
TEST(RunningProcsDialog, ResizedLayout) {
    Orvex::RunningProcsDlg dialog(snapcore_test::OwnConnection(L""), Snapshot());
    UiScript script;
    script.WhenDialog(282, [](DialogDriver& d) {
        MINMAXINFO info{};
        SendMessageW(d.dialog(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(info.ptMinTrackSize.x, 400);
        EXPECT_EQ(info.ptMinTrackSize.y, 300);
        SetWindowPos(d.dialog(), nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER);
        RECT client{};
        GetClientRect(d.dialog(), &client);
        const auto child = [&](int id) {
            RECT r{};
            GetWindowRect(d.Item(id), &r);
            MapWindowPoints(nullptr, d.dialog(), reinterpret_cast<POINT*>(&r), 2);
            return r;
        };
        const RECT list = child(1081);
        EXPECT_EQ(list.right - list.left, client.right - 20);
        EXPECT_EQ(list.bottom - list.top, client.bottom - list.top - 40);
        const RECT ok = child(IDOK);
        const RECT cancel = child(IDCANCEL);
        EXPECT_EQ(ok.left, client.right - 2 * (ok.right - ok.left) - 15);
        EXPECT_EQ(ok.bottom, client.bottom - 7);
        EXPECT_EQ(cancel.right, client.right - 10);
        EXPECT_EQ(cancel.bottom, client.bottom - 7);
        EXPECT_TRUE(IsWindowVisible(d.Item(IDCANCEL)));
        EXPECT_EQ(child(471).bottom, client.bottom - 10);
        EXPECT_EQ(child(470).bottom, client.bottom - 10);
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
}

}  // namespace
