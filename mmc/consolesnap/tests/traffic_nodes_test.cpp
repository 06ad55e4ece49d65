// The mail and web traffic nodes: the message view and its texts, the columns by the task's
// state, the verbs, the properties (the error page, or no page at all), the toolbar states and
// the export and import commands.
#include "traffic_nodes.h"

#include "snapcore_test_support.h"
#include "stream_test_support.h"

#include "datastruct/task_info.h"
#include "ui_host/describe.h"

#include "com/ref_counted.h"
#include "controls/property_sheet.h"
#include "mmc/mmc.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/clipboard_format.h"
#include "user/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using snapcore_test::Pump;
using snapcore_test::Utf8;

struct View final : platform::RefCounted<IMessageView> {
    HRESULT SetTitleText(LPCOLESTR text) noexcept override {
        title = text;
        return S_OK;
    }
    HRESULT SetBodyText(LPCOLESTR text) noexcept override {
        body = text;
        return S_OK;
    }
    HRESULT SetIcon(IconIdentifier id) noexcept override {
        icon = id;
        return S_OK;
    }
    HRESULT Clear() noexcept override { return S_OK; }
    std::wstring title;
    std::wstring body;
    UINT icon = 0;
};

struct Pages final : platform::RefCounted<IPropertySheetCallback> {
    HRESULT AddPage(HPROPSHEETPAGE page) noexcept override {
        pages.push_back(page);
        return S_OK;
    }
    HRESULT RemovePage(HPROPSHEETPAGE) noexcept override { return S_OK; }
    std::vector<HPROPSHEETPAGE> pages;
};

template <class Node>
void CheckMessageView(Node& node, const char* title, const char* body) {
    EXPECT_EQ(node.OnInitOcx(nullptr), E_INVALIDARG);
    auto view = platform::MakeRefCounted<View>();
    EXPECT_EQ(node.OnInitOcx(view.get()), S_OK);
    EXPECT_EQ(view->icon, 32516u);
    EXPECT_EQ(Utf8(view->title), title);
    EXPECT_EQ(Utf8(view->body), body);
    LPOLESTR type = nullptr;
    long options = 0;
    EXPECT_EQ(node.GetResultViewType(nullptr, &options), E_INVALIDARG);
    ASSERT_EQ(node.GetResultViewType(&type, &options), S_OK);
    EXPECT_EQ(Utf8(type), "{80F94176-FCCC-11D2-B991-00C04F8ECD78}");
    EXPECT_EQ(options, 17);
    CoTaskMemFree(type);
    EXPECT_EQ(node.OnShow(nullptr, 0), S_OK);
    EXPECT_EQ(node.Control(), nullptr) << "hidden, the control is released";
}

TEST(TrafficNodes, MessageViews) {
    Orvex::CMailTrafficNode mail;
    EXPECT_EQ(Utf8(mail.GetColumnText(0)), "Проверка почтового трафика");
    CheckMessageView(mail, "Проверка почтового трафика",
                     "Данный компонент защищает сервер от проникновения опасных и подозрительных "
                     "объектов через электронную почту.");
    Orvex::CWebTrafficNode web;
    EXPECT_EQ(Utf8(web.GetColumnText(0)), "Постоянная проверка веб-трафика");
    CheckMessageView(web, "Постоянная проверка веб-трафика",
                     "Данный компонент защищает сервер от проникновения опасных и подозрительных "
                     "объектов через веб-трафик.");
    EXPECT_EQ(web.OnRefresh(nullptr), S_FALSE);
}

// The columns by state: no start time for states 0, 2, 5, 12 and 13; the third column empty.
TEST(TrafficNodes, ColumnsByState) {
    for (const LONG state : {0, 1, 2, 3, 5, 7, 12, 13}) {
        SCOPED_TRACE(state);
        Orvex::TaskInfo info;
        info.PersistentInfo.Name = L"Почта";
        info.RuntimeInfo.CurrentState = state;
        info.RuntimeInfo.StartTime = 1'700'000'000;
        Orvex::CMailTrafficNode node;
        node.SetTaskInfo(info);
        EXPECT_EQ(Utf8(node.GetColumnText(0)), "Почта");
        EXPECT_FALSE(node.StateText().empty());
        EXPECT_EQ(std::wstring(node.GetColumnText(1)), node.StateText());
        const bool shown = state != 0 && state != 2 && state != 5 && state != 12 && state != 13;
        EXPECT_EQ(std::wstring(node.GetColumnText(2)).empty(), !shown);
        EXPECT_TRUE(std::wstring(node.GetColumnText(3)).empty());
    }
}

// The mail node's properties: one error page with text 165 and text 170 in brackets; the web
// node's: no page.
TEST(TrafficNodes, PropertyPages) {
    Orvex::CMailTrafficNode mail;
    EXPECT_EQ(mail.GetPropertiesVerbState(), ENABLED);
    EXPECT_EQ(mail.GetRefreshVerbState(), HIDDEN);
    EXPECT_EQ(mail.GetRenameVerbState(), HIDDEN);
    EXPECT_EQ(mail.GetDefaultVerb(), MMC_VERB_PROPERTIES);
    EXPECT_EQ(mail.QueryPagesFor(CCT_SCOPE), S_OK);
    EXPECT_EQ(mail.QueryPagesFor(CCT_RESULT), S_OK);
    auto pages = platform::MakeRefCounted<Pages>();
    ASSERT_EQ(mail.CreatePropertyPages(pages.get(), 0, nullptr, CCT_SCOPE), S_OK);
    ASSERT_EQ(pages->pages.size(), 1u);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_MODELESS;
    header.nPages = 1;
    header.phpage = pages->pages.data();
    const auto sheet = reinterpret_cast<HWND>(PropertySheetW(&header));
    Pump();
    const std::string dump = Utf8(platform::ui_host::Describe(sheet));
    EXPECT_NE(dump.find("Не удалось загрузить параметры. (неизвестная ошибка"), std::string::npos)
        << dump;
    DestroyWindow(sheet);
    Pump();

    Orvex::CWebTrafficNode web;
    auto none = platform::MakeRefCounted<Pages>();
    EXPECT_EQ(web.CreatePropertyPages(none.get(), 0, nullptr, CCT_SCOPE), S_OK);
    EXPECT_TRUE(none->pages.empty());
    EXPECT_EQ(web.GetDefaultVerb(), MMC_VERB_PROPERTIES);
    EXPECT_EQ(web.GetHelpTopic(), 0);
    EXPECT_FALSE(web.UpdateToolbarButton(32845, ENABLED)) << "every button disabled";
}

// Catches a wrong node type, node type text, name or snap-in class in the nodes' data objects:
// each clipboard format byte for byte, the task's name once it is given, the default name for an
// empty one.
TEST(TrafficNodes, ClipboardFormats) {
    Orvex::CMailTrafficNode mail;
    Orvex::CWebTrafficNode web;
    Orvex::TaskInfo info;
    info.PersistentInfo.Name = L"Почта";
    Orvex::CMailTrafficNode named;
    named.SetTaskInfo(info);
    Orvex::CMailTrafficNode blank;
    blank.m_bstrDisplayName = L"";
    const struct {
        const char* node;
        std::function<HRESULT(CLIPFORMAT, IStream*)> fill;
    } nodes[] = {
        {"mail", [&](CLIPFORMAT f, IStream* s) { return mail.FillData(f, s); }},
        {"mail named by its task", [&](CLIPFORMAT f, IStream* s) { return named.FillData(f, s); }},
        {"mail without a name", [&](CLIPFORMAT f, IStream* s) { return blank.FillData(f, s); }},
        {"web", [&](CLIPFORMAT f, IStream* s) { return web.FillData(f, s); }},
    };
    std::string dump;
    for (const auto& node : nodes) {
        dump += std::string(node.node) + ":\n";
        for (const wchar_t* format :
             {CCF_NODETYPE, CCF_SZNODETYPE, CCF_DISPLAY_NAME, CCF_SNAPIN_CLASSID}) {
            platform::com_ptr<IStream> stream;
            stream.attach(SHCreateMemStream(nullptr, 0));
            ASSERT_TRUE(stream);
            const auto clip = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(format));
            ASSERT_EQ(node.fill(clip, stream.get()), S_OK) << Utf8(format);
            dump += "  " + Utf8(format) + " " +
                    snapcore_test::Hex(snapcore_test::Written(stream.get())) + "\n";
        }
    }
    EXPECT_EQ(dump, snapcore_test::Golden("traffic_clipboard.txt", dump));
}

// Catches the web node's topic 0 sent to the help file as a topic: without the console's help
// the help file opens at its contents (no topic after the file).
TEST(TrafficNodes, WebHelpOpensTheContents) {
    Orvex::CWebTrafficNode web;
    platform::testing::ui::UiScript script;
    script.Answer(platform::ui_host::QuestionKind::kHelp, {IDOK, L""});
    static_cast<void>(web.OnContextHelp());
    EXPECT_TRUE(script.done());
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(Utf8(script.asked()[0]), "help:  | help.chm");
}

// Export and import run their wizards over the active window, from either node; any other
// command does nothing.
TEST(TrafficNodes, ExportAndImport) {
    Orvex::CMailTrafficNode mail;
    Orvex::CWebTrafficNode web;
    const std::function<HRESULT(long)> commands[] = {
        [&](long id) { return mail.Command(id, nullptr, CCT_SCOPE); },
        [&](long id) { return web.Command(id, nullptr, CCT_SCOPE); }};
    for (const auto& command : commands) {
        // Each wizard of the traffic monitor tasks, left from its welcome page.
        for (const auto& [id, expected] :
             {std::pair{32837L, "Добро пожаловать в мастер экспорта параметров Корвейна."},
              std::pair{32839L, "Добро пожаловать в мастер импорта параметров Корвейна."}}) {
            std::wstring welcome;
            platform::testing::ui::UiScript script;
            script
                .WhenSheetPage(0,
                               [&](platform::testing::ui::SheetDriver& s) {
                                   wchar_t text[128] = {};
                                   GetDlgItemTextW(s.Page(), 493, text, 128);
                                   welcome = text;
                                   s.Cancel();
                               })
                .AnswerMessageBox(IDOK)
                .WhenSheetPage(7, [](platform::testing::ui::SheetDriver& s) { s.Finish(); });
            EXPECT_EQ(command(id), S_OK);
            EXPECT_TRUE(script.done());
            EXPECT_EQ(Utf8(welcome), expected);
        }
        platform::testing::ui::UiScript none;
        EXPECT_EQ(command(32773), S_OK);
    }
}

}  // namespace
