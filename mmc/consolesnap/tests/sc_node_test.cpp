// The script-checking node and its pages through the console host against the service as a child
// process: the message view before the first view request, then the state page with the task's
// data, its links and help, the menu and toolbar by state and policy lock, the settings page's
// action table, locks and store, and the statistics page's rows, colours, error row, timer and
// buttons.
#include "sc_node.h"

#include "rtp_task_fixture.h"
#include "sc_pages.h"

#include "datastruct/task_statistics_ser.h"
#include "settings/script_checker_settings_blob.h"

#include "com/ref_counted.h"
#include "com/task_memory.h"
#include "controls/list_view.h"
#include "controls/trackbar.h"
#include "user/menu.h"
#include "user/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Orvex::CSCNode;
using Orvex::Settings::Lockable;
using Orvex::Settings::SCSettings;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Pump;
using snapcore_test::Utf8;

// MMC's message view as the console would make it; it records what it is given.
class RecordingMessageView final : public platform::RefCounted<IMessageView> {
public:
    HRESULT SetTitleText(LPCOLESTR text) noexcept override {
        log += L"title " + std::wstring(text) + L"\n";
        return S_OK;
    }
    HRESULT SetBodyText(LPCOLESTR text) noexcept override {
        log += L"body " + std::wstring(text) + L"\n";
        return S_OK;
    }
    HRESULT SetIcon(IconIdentifier id) noexcept override {
        log += L"icon " + std::to_wstring(static_cast<int>(id)) + L"\n";
        return S_OK;
    }
    HRESULT Clear() noexcept override { return S_OK; }
    std::wstring log;
};

class ScNodeTest : public snapcore_test::RtpTaskTest {
protected:
    ScNodeTest() : RtpTaskTest(4098) {}
    CSCNode& Sc() const { return *Group().ScriptNode(); }
    void SetUp() override {
        RtpTaskTest::SetUp();
        ASSERT_NE(Group().ScriptNode(), nullptr);
        ASSERT_NE(Sc().m_scopeDataItem.ID, 0) << Utf8(view_->DumpScopeTree());
    }
    SCSettings ServiceSettings() {
        SCSettings settings;
        EXPECT_TRUE(Orvex::Settings::VariantToScSettings(*ServiceBlob().get(), settings));
        return settings;
    }
    void StoreAtService(const SCSettings& settings) {
        platform::unique_variant blob;
        ASSERT_TRUE(Orvex::Settings::ScSettingsToVariant(settings, blob.put()));
        StoreBlob(*blob.get());
    }
    void SetState(LONG state) {
        Orvex::TaskListEntry entry = Entry();
        entry.Info.RuntimeInfo.CurrentState = state;
        entry.Info.HistoricalInfo.LastFinalState = state;
        Impl().GetTaskListCache().AddOrUpdateTask(entry.Info);
    }
};

// Catches the state page asked for before the first view request, the message view's texts, and
// a pending view that outlives the request.
TEST_F(ScNodeTest, MessageViewUntilTheFirstViewRequest) {
    CSCNode node;
    node.SetConnection(Root().GetConnection());
    auto* view = new RecordingMessageView();
    EXPECT_EQ(node.OnInitOcx(static_cast<IMessageView*>(view)), S_OK);
    EXPECT_EQ(view->log,
              L"icon 32516\ntitle Проверка скриптов\nbody Этот компонент предотвращает "
              L"выполнение опасных скриптов, которые могут повредить систему.\n");
    EXPECT_EQ(node.OnRefresh(nullptr), S_OK);
    LPOLESTR type = nullptr;
    long options = 0;
    ASSERT_EQ(node.GetResultViewType(&type, &options), S_OK);
    EXPECT_EQ(std::wstring(type), L"{712DB892-1CBA-43DC-9D77-114986D631C5}");
    EXPECT_EQ(options, 0x11);
    CoTaskMemFree(type);
    EXPECT_FALSE(node.PendingView());
    EXPECT_EQ(node.OnInitOcx(static_cast<IMessageView*>(view)), E_FAIL) << "no state page";
    EXPECT_EQ(node.OnInitOcx(nullptr), E_INVALIDARG);
    static_cast<void>(node.OnShow(nullptr, 0));
    view->Release();
    EXPECT_EQ(node.GetHelpTopic(), 11111);
    EXPECT_EQ(node.m_scopeDataItem.nImage, 11);
}

// Catches a menu item or toolbar button available in a state that forbids it, and a policy lock
// that leaves any of them available.
TEST_F(ScNodeTest, MenuAndToolbarByStateAndLock) {
    std::string table;
    const auto row = [&](const std::string& label) {
        table += label + ":";
        for (UINT id : {32773u, 32774u, 32780u, 32781u, 32843u}) {
            UINT flags = 0;
            Sc().UpdateMenuState(id, nullptr, &flags);
            table += (flags & MF_GRAYED) != 0 ? " -" : " " + std::to_string(id);
        }
        table += " |";
        for (UINT id : {32845u, 32774u, 32780u}) {
            if (Sc().GetButtonState(id, ENABLED)) table += " " + std::to_string(id);
        }
        table += Sc().GetButtonState(32826, HIDDEN) ? " 32826 hidden\n" : "\n";
    };
    for (LONG state : {0, 1, 2, 3, 7, 13}) {
        SetState(state);
        row("state " + std::to_string(state));
    }
    Orvex::Settings::PredefinedTasksSettings locked;
    locked.SCTaskStartOptions.locked = true;
    locked.SCTaskStartOptions.policyValue.Mode = 1;
    SetPredefined(locked);
    row("locked, state 13");
    Sc().UpdateFromEntry(Entry());
    EXPECT_EQ(table,
              "state 0: 32773 - - - 32843 | 32845 32826 hidden\n"
              "state 1: 32773 32774 32780 32781 32843 | 32845 32774 32780 32826 hidden\n"
              "state 2: - - - - 32843 | 32826 hidden\n"
              "state 3: - 32774 32780 - 32843 | 32774 32780 32826 hidden\n"
              "state 7: - 32774 - 32781 32843 | 32845 32774 32826 hidden\n"
              "state 13: 32773 32774 32780 32781 32843 | 32845 32774 32780 32826 hidden\n"
              "locked, state 13: - - - - 32843 | 32826 hidden\n");
    EXPECT_EQ(Utf8(Sc().GetColumnText(0)), "Script checking (управление запрещено политикой)");
    EXPECT_EQ(Utf8(Sc().GetColumnText(4)), "Запрещен политикой");
}

// Catches an action other than 1 and 2 not shown as allow and stored as 1, a locked field shown
// with its own value, and a chosen block that does not reach the service.
TEST_F(ScNodeTest, ActionsPageTableLocksAndStore) {
    SCSettings settings = ServiceSettings();
    settings.SuspiciousScriptAction.value = 0;
    settings.HeuristicAnalyzerLevel = Lockable<LONG>(1, 3);
    settings.HeuristicAnalyzerLevel.locked = true;
    StoreAtService(settings);
    ASSERT_EQ(Sc().ShowPropertiesSheet(nullptr), S_OK);
    HWND page = CurrentSheetPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(page, 202), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageW(page, 565, TBM_GETPOS, 0, 0), 3) << "the policy's level";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 565)));
    EXPECT_FALSE(ApplyEnabled());
    DialogDriver(page).Click(202);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    ASSERT_TRUE(ApplyEnabled());
    Apply();
    SCSettings saved = ServiceSettings();
    EXPECT_EQ(saved.SuspiciousScriptAction.value, 1);
    EXPECT_EQ(saved.HeuristicAnalyzerLevel.policyValue, 3);
    EXPECT_TRUE(saved.HeuristicAnalyzerLevel.locked);

    // A sheet opened anew on what the service holds now.
    DestroyWindow(sheet_);
    Pump();
    ASSERT_EQ(Sc().ShowPropertiesSheet(nullptr), S_OK);
    page = CurrentSheetPage(0);
    ASSERT_NE(page, nullptr);
    DialogDriver(page).Click(203);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    ASSERT_EQ(IsDlgButtonChecked(page, 203), BST_CHECKED);
    ASSERT_TRUE(ApplyEnabled());
    Apply();
    EXPECT_EQ(ServiceSettings().SuspiciousScriptAction.value, 2);
}

// Catches a store that sends the defaults when the cached settings do not read.
TEST_F(ScNodeTest, UnreadableCacheStoresNothing) {
    ASSERT_EQ(Sc().ShowPropertiesSheet(nullptr), S_OK);
    HWND page = CurrentSheetPage(0);
    ASSERT_NE(page, nullptr);
    DialogDriver(page).Click(203);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    platform::unique_variant garbage;
    ASSERT_TRUE(BinaryToVariant(std::vector<char>{'\x02'}, garbage.put()));
    Impl().GetTaskListCache().SetTaskSettings(TaskId(), GUID_NULL, Orvex::Loaded, S_OK,
                                              garbage.get());
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        SheetDriver(sheet_).Apply();
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0], L"message box: Корвейн | Не удалось распаковать параметры.");
    }
    EXPECT_EQ(ServiceSettings().SuspiciousScriptAction.value, 2) << "the service's default";
}

// Catches rows out of order, a counter in the wrong row, colours on zero counters or on row 3,
// an error row repeated or not replaced by the table, the Cancel button shown, and a second
// statistics sheet for the task.
TEST_F(ScNodeTest, StatisticsPageRowsColoursAndErrorRow) {
    ASSERT_EQ(Sc().ShowStatisticsSheet(nullptr), S_OK);
    HWND page = CurrentSheetPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Sc().ShowStatisticsSheet(nullptr), S_OK);
    EXPECT_EQ(snapcore_test::VisibleSheets().size(), 1u);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet_, IDCANCEL)));
    EXPECT_EQ(DialogDriver(page).Text(266), L"Проверка скриптов");
    EXPECT_EQ(Orvex::CSCStatPage(Root().GetConnection(), GUID_NULL).TimerPeriod(), 1000u);
    // The reply to the page's request, as the connector's worker leaves it.
    const auto reply = [&](const Orvex::ScTaskStatistics& statistics, HRESULT hr) {
        platform::unique_variant blob;
        ASSERT_TRUE(Orvex::ScTaskStatisticsSerializer::ToVariant(statistics, blob.put()));
        const Orvex::TaskListEntry entry = Entry();
        Impl().GetTaskListCache().SetTaskStatistics(TaskId(), entry.Info.RuntimeInfo.RuntimeTaskId,
                                                    *blob.get(), hr);
        SendMessageW(page, WM_APP + 8, 0, 0);
    };

    Orvex::ScTaskStatistics statistics;
    statistics.ScriptsProcessed = 40;
    statistics.DangerousDetected = 2;
    statistics.SuspiciousDetected = 0;
    statistics.ScriptsBlocked = 7;
    reply(statistics, S_OK);
    const HWND list = GetDlgItem(page, 282);
    const auto cell = [list](int row, int column) {
        wchar_t text[256] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 256;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
        return Utf8(text);
    };
    std::string rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) rows += cell(row, 0) + " = " + cell(row, 1) + "\n";
    EXPECT_EQ(rows,
              "Заблокировано скриптов = 7\nОпасных скриптов = 2\nПодозрительных скриптов = 0\n"
              "Обработано скриптов = 40\n");
    std::string colours;
    for (DWORD_PTR row = 0; row < 4; ++row) {
        NMLVCUSTOMDRAW draw{};
        draw.nmcd.hdr.hwndFrom = list;
        draw.nmcd.hdr.idFrom = 282;
        draw.nmcd.hdr.code = static_cast<UINT>(NM_CUSTOMDRAW);
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
        draw.nmcd.dwItemSpec = row;
        draw.nmcd.hdc = GetDC(list);
        draw.clrText = RGB(0, 0, 0);
        const LRESULT answer = SendMessageW(page, WM_NOTIFY, 282, reinterpret_cast<LPARAM>(&draw));
        ReleaseDC(list, draw.nmcd.hdc);
        colours += std::to_string(row) + (draw.clrText == RGB(255, 0, 0) ? " red" : " plain") +
                   (answer == CDRF_NEWFONT ? "\n" : " ?\n");
    }
    EXPECT_EQ(colours, "0 red\n1 red\n2 plain\n3 plain\n");

    reply(statistics, E_ACCESSDENIED);
    reply(statistics, E_ACCESSDENIED);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_NE(cell(0, 0).find("Не удалось получить данные. ("), std::string::npos) << cell(0, 0);
    reply(statistics, S_OK);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 4);
    EXPECT_EQ(cell(0, 1), "7");
}

// Catches the state page left without the task's data, its links not reaching the node, and
// statistics that arrive without reaching the page.
TEST_F(ScNodeTest, StatePageShowsTheTaskAndCallsTheNode) {
    SCSettings settings = ServiceSettings();
    settings.SuspiciousScriptAction = Lockable<LONG>(2);
    StoreAtService(settings);
    ASSERT_EQ(view_->Select(Sc().m_scopeDataItem.ID), S_OK);
    Pump();
    EXPECT_EQ(Utf8(view_->DumpResultPane()), "control {712DB892-1CBA-43DC-9D77-114986D631C5}\n");
    const HWND page = view_->ControlWindow();
    ASSERT_NE(page, nullptr);
    const auto text = [page](int id) {
        wchar_t buffer[1024] = {};
        GetWindowTextW(GetDlgItem(page, id), buffer, 1024);
        return std::wstring(buffer);
    };
    EXPECT_EQ(text(348), L"Блокировать выполнение") << "the settings as the service keeps them";
    EXPECT_EQ(text(358), L"Запустить");

    // Fresh statistics reach the page through the refresh window's sink (after the service
    // answered what showing the page asked, so that its answer does not land on these).
    Settle();
    Orvex::ScTaskStatistics statistics;
    statistics.ScriptsProcessed = 12;
    statistics.ScriptsBlocked = 3;
    platform::unique_variant blob;
    ASSERT_TRUE(Orvex::ScTaskStatisticsSerializer::ToVariant(statistics, blob.put()));
    Impl().GetTaskListCache().SetTaskStatistics(TaskId(), Entry().Info.RuntimeInfo.RuntimeTaskId,
                                                *blob.get(), S_OK);
    Sc().OnRefresh();
    Pump();
    const HWND list = GetDlgItem(page, 296);
    const auto cell = [list](int row) {
        wchar_t buffer[256] = {};
        LVITEMW item{};
        item.iSubItem = 1;
        item.pszText = buffer;
        item.cchTextMax = 256;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
        return std::wstring(buffer);
    };
    EXPECT_EQ(cell(0), L"3");
    EXPECT_EQ(cell(3), L"12");

    // The properties link goes through the node's taskpad listener to the node's own sheet.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(293, 0),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, 293)));
    HWND actions = CurrentSheetPage(0);
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(actions, 203), BST_CHECKED) << "the actions page of the node";
}

// Catches help that bypasses the console's frame, a refused topic not opened from the help file,
// and the state page's help link asking for the node's console topic.
TEST_F(ScNodeTest, HelpThroughTheFrameThenTheHelpFile) {
    ASSERT_EQ(view_->Select(Sc().m_scopeDataItem.ID), S_OK);
    Pump();
    const HWND page = view_->ControlWindow();
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* label;
        INT_PTR viewer;
        bool link;
        std::vector<std::wstring> asked;  // the ends of the texts asked
    };
    const Case cases[] = {
        {"console topic", IDOK, false, {L"::/11111.html"}},
        {"refused, from the file", IDCANCEL, false, {L"::/11111.html", L"#11111"}},
        {"the page's link", IDCANCEL, true, {L"::/82183.html", L"#82183"}},
    };
    for (const Case& c : cases) {
        UiScript script;
        script.Answer(platform::ui_host::QuestionKind::kHelp, {c.viewer, L""});
        if (c.asked.size() > 1) script.Answer(platform::ui_host::QuestionKind::kHelp, {IDOK, L""});
        if (c.link) {
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(323, 0),
                         reinterpret_cast<LPARAM>(GetDlgItem(page, 323)));
        } else {
            EXPECT_EQ(Sc().OnContextHelp(), c.viewer == IDOK ? S_OK : E_FAIL) << c.label;
        }
        ASSERT_EQ(script.asked().size(), c.asked.size()) << c.label;
        for (std::size_t i = 0; i < c.asked.size(); ++i) {
            const std::wstring& asked = script.asked()[i];
            const std::wstring& end = c.asked[i];
            ASSERT_GE(asked.size(), end.size()) << c.label;
            EXPECT_EQ(asked.substr(asked.size() - end.size()), end) << c.label << " " << i;
        }
    }
    EXPECT_EQ(Sc().GetHelpTopic(), 11111) << "the console topic again after the link";
}

}  // namespace
