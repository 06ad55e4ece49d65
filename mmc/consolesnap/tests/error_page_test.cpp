// The error page alone in a sheet: the error icon and the reason, closed with OK without
// anything stored or sent.
#include "error_page.h"

#include "snapcore_test_support.h"

#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;

// The reason beside the icon, an empty one shown empty; OK ends the sheet with nothing asked
// or sent, and the page joins no open-sheet registry.
TEST(CErrorPage, AloneClosesWithOk) {
    struct Case {
        const char* name;
        const wchar_t* message;
        std::wstring shown;
    };
    const Case cases[] = {
        {"with the error", L"Ошибка при загрузке параметров\n\nдоступ запрещен",
         L"Ошибка при загрузке параметров\n\nдоступ запрещен"},
        {"empty", nullptr, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"errorpage");
        auto* page = new Orvex::CErrorPage(connection, c.message);
        EXPECT_FALSE(page->IsDirty());
        HPROPSHEETPAGE handles[] = {page->Create()};
        PROPSHEETHEADERW header{};
        header.dwSize = sizeof header;
        header.pszCaption = L"Свойства";
        header.nPages = 1;
        header.phpage = handles;
        UiScript script;
        script.WhenSheet([&](SheetDriver& s) {
            const HWND hwnd = s.Page();
            wchar_t text[256] = {};
            GetDlgItemTextW(hwnd, 580, text, 256);
            EXPECT_EQ(std::wstring(text), c.shown);
            EXPECT_NE(SendDlgItemMessageW(hwnd, 1085, STM_GETICON, 0, 0), 0);
            EXPECT_FALSE(connection->GetOpenSheetRegistry().ActivateIfOpen(0, GUID_NULL));
            s.Ok();
        });
        EXPECT_EQ(PropertySheetW(&header), 1) << "ended by OK";
        EXPECT_TRUE(script.done());
        EXPECT_TRUE(script.asked().empty());
    }
}

}  // namespace
