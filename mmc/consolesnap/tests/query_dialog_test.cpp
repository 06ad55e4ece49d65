// The question dialog driven by keys and clicks: which answer each way out gives, the box as
// the caller's choice shows it, and the texts the person reads.
#include "query_dialog.h"

#include "ui_host/describe.h"

#include "testing/ui/dialog_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;

constexpr int kBox = 295;
constexpr int kQuestion = 256;
constexpr int kIcon = 296;

struct Shown {
    bool ticked = false;
    std::wstring question;
    std::wstring caption;
    bool icon = false;
};

// Esc and the close box answer "Нет" whatever the box shows; the box starts ticked when the
// caller no longer wants to be asked; what the person ticks is read back with either answer.
TEST(QueryDialog, AnswersAndTheBox) {
    struct Case {
        const char* name;
        bool askAgain;
        std::function<void(DialogDriver&)> act;
        INT_PTR result;
        bool ticked;         // as shown
        bool doNotAskAfter;  // as read back
    };
    const Case cases[] = {
        {"yes", true, [](DialogDriver& d) { d.Click(IDOK); }, IDYES, false, false},
        {"tick, then yes", true, [](DialogDriver& d) { d.Click(kBox).Click(IDOK); }, IDYES, false,
         true},
        {"untick, then yes", false, [](DialogDriver& d) { d.Click(kBox).Click(IDOK); }, IDYES, true,
         false},
        {"Enter", true, [](DialogDriver& d) { d.Press(VK_RETURN); }, IDYES, false, false},
        {"no", false, [](DialogDriver& d) { d.Click(IDCANCEL); }, IDNO, true, true},
        {"tick, then Esc", true, [](DialogDriver& d) { d.Click(kBox).Press(VK_ESCAPE); }, IDNO,
         false, true},
        {"Esc", false, [](DialogDriver& d) { d.Press(VK_ESCAPE); }, IDNO, true, true},
        {"close box", true, [](DialogDriver& d) { PostMessageW(d.dialog(), WM_CLOSE, 0, 0); }, IDNO,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orvex::CQueryDialog dialog(L"Вы действительно хотите удалить выбранные объекты?",
                                   c.askAgain);
        Shown shown;
        UiScript script;
        script.WhenDialog(230, [&](DialogDriver& d) {
            shown.ticked = d.Checked(kBox);
            shown.question = d.Text(kQuestion);
            shown.caption.resize(64);
            shown.caption.resize(
                static_cast<std::size_t>(GetWindowTextW(d.dialog(), shown.caption.data(), 64)));
            shown.icon = SendMessageW(d.Item(kIcon), STM_GETICON, 0, 0) != 0;
            c.act(d);
        });
        EXPECT_EQ(dialog.DoModal(nullptr), c.result);
        EXPECT_EQ(shown.ticked, c.ticked);
        EXPECT_EQ(shown.question, L"Вы действительно хотите удалить выбранные объекты?");
        EXPECT_EQ(shown.caption, L"Корвейн");
        EXPECT_TRUE(shown.icon);
        EXPECT_EQ(dialog.doNotAskAgain, c.doNotAskAfter);
    }
}

// The dialog as a person's tools read it, for a caller that asks no more.
TEST(QueryDialog, AccessibleTree) {
    Orvex::CQueryDialog dialog(nullptr, false);
    std::wstring tree;
    UiScript script;
    script.WhenDialog(230, [&](DialogDriver& d) {
        tree = platform::ui_host::Describe(d.dialog());
        d.Press(VK_ESCAPE);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDNO);
    EXPECT_EQ(tree,
              L"#32770 \"Корвейн\" [0,0,380,162] active\n"
              L"  Static \"\" [14,37,62,89]\n"
              L"  Static \"\" [75,42,366,91]\n"
              L"  Button \"Больше не показывать это сообщение\" [75,98,366,114] focused\n"
              L"  Button \"Да\" [210,125,285,148]\n"
              L"  Button \"Нет\" [291,125,366,148]\n");
}

}  // namespace
