// Questions a person answers: message boxes through the seam and as our own dialog, and the
// test script that answers them, drives dialogs and moves time.
#include "user/message_box.h"

#include "ui_test_support.h"

#include "gdi/wingdi.h"
#include "ui_host/modal_loop.h"

#include "testing/ui/dialog_driver.h"
#include "testing/ui/ui_script.h"
#include "testing/virtual_clock.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/geometry.h"
#include "user/paint.h"
#include "user/system_metrics.h"
#include "user/timer.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;

constexpr int kComputerDialog = 205;

// The script answers a message box and records the question.
TEST(UiScript, AnswersMessageBoxes) {
    UiScript script;
    script.AnswerMessageBox(IDYES).AnswerMessageBox(IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, L"Удалить объект?", L"Карантин", MB_YESNO | MB_ICONQUESTION),
              IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, L"Ещё раз?", L"Карантин", MB_YESNO), IDNO);
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[0], L"message box: Карантин | Удалить объект?");
    EXPECT_TRUE(script.done());
}

// A message box the script does not expect fails the test, naming it and the open windows.
TEST(UiScript, UnexpectedQuestionFailsWithWindowDump) {
    platform::testing::Recorder recorder;
    platform::testing::WindowsGuard windows;
    windows(platform::testing::MakeUiWindow(&recorder, RECT{0, 0, 300, 200}, WS_POPUP | WS_VISIBLE,
                                            nullptr, L"Главное окно"));
    int answer = 0;
    EXPECT_NONFATAL_FAILURE(
        {
            UiScript script;
            answer = MessageBoxW(nullptr, L"Неожиданно", L"Вопрос", MB_OKCANCEL);
        },
        "unexpected question: message box: Вопрос | Неожиданно\nopen windows:\n");
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_NONFATAL_FAILURE(
        {
            UiScript script;
            answer = MessageBoxW(nullptr, L"x", L"y", MB_OK);
        },
        "\"Главное окно\"");
    EXPECT_NONFATAL_FAILURE(
        {
            UiScript script;
            script.AnswerMessageBox(IDOK);
        },
        "1 steps of the script never ran");
}

// The script drives a dialog from its idle points; a message box the dialog asks inside its
// own modal loop is answered from the same script.
TEST(UiScript, DrivesDialogsAndNestedQuestions) {
    UiScript script;
    script
        .WhenDialog(kComputerDialog,
                    [](DialogDriver& d) {
                        d.Click(223).Type(L"srv02");
                        d.Click(IDOK);
                    })
        .AnswerMessageBox(IDYES);
    int asked = 0;
    const auto procedure = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(dialog, DWLP_USER, lparam);
            return TRUE;
        }
        if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
            ++*reinterpret_cast<int*>(GetWindowLongPtrW(dialog, DWLP_USER));
            const int sure = MessageBoxW(dialog, L"Подключиться?", L"Выбор компьютера", MB_YESNO);
            EndDialog(dialog, sure == IDYES ? IDOK : IDCANCEL);
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kComputerDialog), nullptr, procedure,
                              reinterpret_cast<LPARAM>(&asked)),
              IDOK);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(script.done());
}

// Advance moves the virtual clock at an idle point, so a dialog's timer ends it.
TEST(UiScript, AdvancesTheClock) {
    platform::testing::VirtualClock clock;
    UiScript script(&clock);
    script.WhenDialog(kComputerDialog, [](DialogDriver&) {}).Advance(800ms);
    const auto procedure = [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            SetTimer(dialog, 1, 800, nullptr);
            return TRUE;
        }
        if (message == WM_TIMER) {
            KillTimer(dialog, 1);
            EndDialog(dialog, 42);
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kComputerDialog), nullptr, procedure, 0),
              42);
}

// Our own message box, as a person sees it: the buttons of its type, Enter on the default
// one, Esc only where there is a Cancel (or just OK).
TEST(MessageBox, OwnDialog) {
    struct Case {
        UINT type;
        std::function<void(DialogDriver&)> act;
        int expected;
    };
    const Case cases[] = {
        {MB_OK, [](DialogDriver& d) { d.Press(VK_ESCAPE); }, IDOK},
        {MB_OKCANCEL, [](DialogDriver& d) { d.Press(VK_ESCAPE); }, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, [](DialogDriver& d) { d.Press(VK_RETURN); }, IDNO},
        {MB_YESNO,
         [](DialogDriver& d) {
             d.Press(VK_ESCAPE);  // no Cancel: nothing
             d.Click(IDYES);
         },
         IDYES},
        {MB_YESNOCANCEL, [](DialogDriver& d) { d.Chord(VK_MENU, 0, L'н'); }, IDNO},
    };
    for (const Case& c : cases) {
        std::wstring texts;
        int idle = 0;
        platform::ui_host::SetIdleHook([&] {
            if (idle++ != 0) return;
            const HWND box = FindWindowW(L"#32770", L"Антивирус");
            ASSERT_NE(box, nullptr);
            DialogDriver d(box);
            for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
                if (d.Item(id)) texts += d.Text(id) + L";";
            }
            c.act(d);
        });
        EXPECT_EQ(MessageBoxW(nullptr, L"Текст вопроса", L"Антивирус", c.type), c.expected)
            << c.type;
        platform::ui_host::SetIdleHook(nullptr);
        if (c.type == MB_OKCANCEL) {
            EXPECT_EQ(texts, L"ОК;Отмена;");
        }
        if (c.type == MB_YESNO) {
            EXPECT_EQ(texts, L"&Да;&Нет;");
        }
    }
}

}  // namespace

namespace {

// The rect of a dialog's item in the dialog's client coordinates.
RECT PlaceOf(HWND dialog, HWND item) {
    RECT rect{};
    GetWindowRect(item, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Our own box sizes to its text: every line shows whole (long lines wrap at five eighths of
// the screen), the buttons sit under the text inside the box, a short text gives a small box
// and the box stays on the screen.
TEST(MessageBox, SizesToItsText) {
    const std::wstring long_line(40, L'x');
    std::wstring many_words;
    for (int i = 0; i < 120; ++i) many_words += L"слово ";
    const struct {
        const char* name;
        std::wstring text;
        UINT type;
    } cases[] = {
        {"short", L"Да?", MB_OK},
        {"lines", L"Первая строка\nВторая строка\nТретья строка\nЧетвёртая\nПятая", MB_OKCANCEL},
        {"wrapped", many_words, MB_YESNO | MB_ICONHAND},
        {"one long line", L"Не удалось: " + long_line + long_line, MB_OK | MB_ICONASTERISK},
    };
    std::vector<LONG> widths;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int idle = 0;
        platform::ui_host::SetIdleHook([&] {
            if (idle++ != 0) return;
            const HWND box = FindWindowW(L"#32770", L"Антивирус");
            ASSERT_NE(box, nullptr);
            const HWND text = GetDlgItem(box, 0xFFFF);
            ASSERT_NE(text, nullptr);
            RECT client{};
            GetClientRect(box, &client);
            const RECT place = PlaceOf(box, text);
            const HDC hdc = GetDC(text);
            const HGDIOBJ old =
                SelectObject(hdc, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
            RECT needed{0, 0, place.right - place.left, 0};
            DrawTextW(hdc, c.text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            SelectObject(hdc, old);
            ReleaseDC(text, hdc);
            EXPECT_LE(needed.bottom, place.bottom - place.top) << "every line shows";
            EXPECT_LE(place.right, client.right);
            RECT frame{};
            GetWindowRect(box, &frame);
            EXPECT_GE(frame.left, 0);
            EXPECT_LE(frame.right, GetSystemMetrics(SM_CXSCREEN));
            EXPECT_LE(frame.right - frame.left, GetSystemMetrics(SM_CXSCREEN) * 5 / 8 + 80);
            widths.push_back(frame.right - frame.left);
            for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
                const HWND button = GetDlgItem(box, id);
                if (button == nullptr) continue;
                const RECT b = PlaceOf(box, button);
                EXPECT_GE(b.top, place.bottom) << "under the text";
                EXPECT_LE(b.bottom, client.bottom);
                EXPECT_LE(b.right, client.right);
                EXPECT_GE(b.left, 0);
            }
            DialogDriver(box).Press(VK_RETURN);
        });
        EXPECT_NE(MessageBoxW(nullptr, c.text.c_str(), L"Антивирус", c.type), 0);
        platform::ui_host::SetIdleHook(nullptr);
    }
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_LT(widths[0], widths[2]) << "a short text gives a narrower box than a wrapped one";
}

}  // namespace
