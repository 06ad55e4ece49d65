// Questions a person answers: message boxes through the seam and as our own dialog, and the
// test script that answers them, drives dialogs and moves time.
#include "user/message_box.h"

#include "ui_test_support.h"

#include "ui_host/modal_loop.h"

#include "testing/ui/dialog_driver.h"
#include "testing/ui/ui_script.h"
#include "testing/virtual_clock.h"
#include "user/dialog.h"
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
