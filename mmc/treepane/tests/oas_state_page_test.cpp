// The scope editor's state view on a host that forwards the task node's IUpdStatePage calls to
// it, as the scope editor does: records in their VARIANT forms in, its windows, colours, list
// rows and the calls its links make on a recording taskpad out.
#include "oas_state_page.h"

#include "golden.h"
#include "recording_taskpad.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/record_io.h"
#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_statistics_ser.h"
#include "datastruct/variant_helpers.h"
#include "localizer/general_localizer.h"
#include "settings/app_settings_ser.h"
#include "settings/predefined_tasks_settings.h"
#include "settings/scan_security_level.h"
#include "settings/task_settings_ser.h"
#include "treepane/scope_editor.h"
#include "treepane/taskpad.h"
#include "ui_host/display_list.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "controls/list_view.h"
#include "testing/ui/input_driver.h"
#include "testing/variant_builders.h"
#include "user/controls.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/window.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using Orvex::TreePane::COASStatePage;
using platform::com_ptr;
using platform::unique_variant;

// Send, Init and Command end with it, so that work the page has posted to itself is done before a
// test reads the windows.
void Pump() { pane_test::PumpMessages(); }

using pane_test::RecordingTaskpad;

// What the scope editor does for its state view: it keeps the full-statistics flag, owns the
// page under its window, and forwards IUpdStatePage to it.
class ForwardingHost final : public platform::RefCounted<Orvex::IUpdStatePage> {
public:
    // The window is only borrowed: the fixture creates it and destroys it after the page is
    // dropped.
    explicit ForwardingHost(HWND window) : window_(window) {}

    // Also used in mid-test to replace the page. The new page object is built before the
    // assignment destroys the old one, and it knows no task type until Init is called again. The
    // flag in fullStatistics is left alone, which is what lets a new page pick up the old view.
    void Recreate() {
        page_ = std::make_unique<COASStatePage>(GetModuleFolder(L"libtreepane.so"));
        // A fatal assertion leaves only this function, so the caller goes on after a failure here.
        ASSERT_NE(page_->CreatePage(window_), nullptr);
        ::MoveWindow(page_->m_hWnd, 0, 0, 1000, 1000, TRUE);
        ::ShowWindow(page_->m_hWnd, SW_SHOW);
    }
    // From here until the next Recreate, Init and SetData answer E_FAIL and page() is null.
    void Drop() { page_.reset(); }
    // A borrowed pointer, valid until the next Recreate or Drop; fetch it again after either.
    COASStatePage* page() const { return page_.get(); }
    // The fixture hands the address of this field to the page in Init, and the page changes it
    // through that pointer. It therefore has to outlive the page, which it does as a member of the
    // page's owner. 0 is the brief view, 1 the full one.
    long fullStatistics = 0;

    HRESULT Init(int task_type, long* pFullStatFlag,
                 IUnknown* pCallbackInterface) noexcept override {
        return page_ ? page_->Init(task_type, pFullStatFlag, pCallbackInterface) : E_FAIL;
    }
    // The last argument is dropped, since the page's own SetData takes seven. The variants are
    // passed on as shallow copies, so their contents still belong to the caller.
    HRESULT SetData(VARIANT varState, VARIANT varSettings, VARIANT varStatistics,
                    VARIANT varTaskRunAsInfo, VARIANT varPredefinedTaskSettings, BSTR strScheduling,
                    BSTR strNextStart, long) noexcept override {
        return page_ ? page_->SetData(varState, varSettings, varStatistics, varTaskRunAsInfo,
                                      varPredefinedTaskSettings, strScheduling, strNextStart)
                     : E_FAIL;
    }
    // Accepted and ignored, with or without a page.
    HRESULT SetHSMData(VARIANT) noexcept override { return S_OK; }

private:
    HWND window_;
    // Null before the first Recreate and after Drop, hence the checks in the forwarding methods.
    std::unique_ptr<COASStatePage> page_;
};

// Packs a settings record as the byte variant that SetData takes. A failed write is reported
// without stopping the test, and the variant is returned regardless.
template <class Record>
unique_variant Blob(const Record& record) {
    unique_variant v;
    EXPECT_TRUE(Orvex::detail::RecordToBytes(
        record, v.get(), [](const Record& r, basalt::Serialization::IContainer& c) {
            S::WriteRecord(r, c, S::SettingsForm::kService);
        }));
    return v;
}

// The same packing as Blob, spelled out through a tree container because this record's WriteRecord
// is called without a settings form.
unique_variant Section(const S::PredefinedTasksSettings& settings) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    S::WriteRecord(settings, *tree);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    unique_variant v;
    EXPECT_TRUE(BinaryToVariant(bytes, v.get()));
    return v;
}

// The running flag decides where the state goes. Task(3, true) sets a runtime id and CurrentState
// 3; Task(0, false) leaves the runtime id alone and stores 0 as LastFinalState.
Orvex::TaskInfo Task(LONG state, bool running, LONG category = 1) {
    Orvex::TaskInfo info;
    info.PersistentInfo.Name = L"Задача";
    // Any id other than GUID_NULL will do: it marks a stored task, whose settings are read as a
    // record and not as a list of templates.
    info.PersistentInfo.PersistentTaskId = GUID{7, 0, 0, {}};
    info.PersistentInfo.Category = Orvex::TaskCategory{category};
    if (running) {
        info.RuntimeInfo.RuntimeTaskId = GUID{8, 0, 0, {}};
        info.RuntimeInfo.CurrentState = state;
    } else {
        info.HistoricalInfo.LastFinalState = state;
    }
    return info;
}

// Sets only the type and the name; everything else in the area keeps its defaults. The shared
// pointer lets a test put the area in a scope list and still read its settings afterwards.
template <class Area>
boost::shared_ptr<Area> MakeArea(LONG type, const wchar_t* name) {
    auto area = boost::make_shared<Area>();
    area->AreaType = type;
    area->AreaName = name;
    return area;
}

// Each test calls Init with a task type, fills a Data, sends it and then reads the controls by id.
// SetUp has already created the page, so Recreate is needed only where a test wants a fresh one.
class OasStatePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counted before any window exists, so that TearDown compares like with like once the page
        // and the parent are gone.
        gdiBefore_ = ui_host::GdiObjectCount();
        // The parent must be visible: IsWindowVisible also looks at the ancestors, so under a
        // hidden parent Visible would be false for every control.
        window_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE | SS_NOTIFY,
                                  0, 0, 1100, 1100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        host_ = platform::MakeRefCounted<ForwardingHost>(window_);
        taskpad_ = platform::MakeRefCounted<RecordingTaskpad>();
        host_->Recreate();
    }
    void TearDown() override {
        // The page goes first, while its parent window still exists; the count is taken last, when
        // both are gone.
        host_->Drop();
        DestroyWindow(window_);
        EXPECT_EQ(ui_host::GdiObjectCount(), gdiBefore_) << "the page frees its GDI";
    }
    // May be called again on the same page with another type, as SettingsDisplays does, to check
    // that one kind's lines do not linger in the next.
    void Init(int type) {
        com_ptr<Orvex::IUpdStatePage> page(host_.get());
        ASSERT_EQ(page->Init(type, &host_->fullStatistics, taskpad_.get()), S_OK);
        Pump();
    }
    // One set of arguments for SetData. By default the task is not running and its last final
    // state is 0; a test fills only the variants it is about.
    struct Data {
        Orvex::TaskInfo state = Task(0, false);
        unique_variant settings;
        unique_variant statistics;
        unique_variant runAs;
        unique_variant predefined;
        std::wstring scheduling;
    };
    // The converted state and the strings live only for the duration of the call. The Data stays
    // with the test, which can change one member and send it again to see the effect of that
    // member alone.
    HRESULT Send(const Data& d) {
        unique_variant state;
        EXPECT_TRUE(Orvex::TaskInfoSerializer::ToVariant(d.state, state.get()));
        platform::unique_bstr scheduling(SysAllocString(d.scheduling.c_str()));
        platform::unique_bstr next(SysAllocString(L""));
        com_ptr<Orvex::IUpdStatePage> page(host_.get());
        const HRESULT hr =
            page->SetData(*state.get(), *d.settings.get(), *d.statistics.get(), *d.runAs.get(),
                          *d.predefined.get(), scheduling.get(), next.get(), 0);
        Pump();
        return hr;
    }
    // Asked of the host each time, because Recreate replaces the window and a stored handle would
    // go stale.
    HWND Page() const { return host_->page()->m_hWnd; }
    HWND Item(int id) const { return GetDlgItem(Page(), id); }
    // Text beyond 2047 characters is cut off. An id without a control gives an empty string,
    // because the buffer starts zeroed.
    std::wstring Text(int id) const {
        wchar_t text[2048] = {};
        GetWindowTextW(Item(id), text, 2048);
        return text;
    }
    // False both for a hidden control and for an id that has no control.
    bool Visible(int id) const { return IsWindowVisible(Item(id)) != FALSE; }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    // The list's rows as "text|column 1|checked".
    std::vector<std::wstring> Rows(int id) const {
        std::vector<std::wstring> rows;
        const HWND list = Item(id);
        const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            std::wstring row;
            // Two columns are read whatever the list has, so the bar is there even when the list
            // has a single column.
            for (int column = 0; column < 2; ++column) {
                wchar_t text[512] = {};
                LVITEMW item{};
                item.iSubItem = column;
                item.pszText = text;
                item.cchTextMax = 512;
                SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
                row += std::wstring(column == 0 ? L"" : L"|") + text;
            }
            // The check mark is added for the scope list only; rows of the statistics list end
            // after column 1, as in "Обнаружено угроз|5".
            if (id == 294) {
                const auto state =
                    static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK));
                // The state image index sits in bits 12 to 15, where 1 is an unticked box and 2 a
                // ticked one: 0x2000 >> 12 is 2 and gives "|x", 0x1000 gives "|-".
                row += (state >> 12) == 2 ? L"|x" : L"|-";
            }
            rows.push_back(row);
        }
        return rows;
    }
    // Notification code 0 is the click code of buttons and static controls. The message goes
    // straight to the page, so a disabled or hidden link is not held back as it would be with a
    // real mouse click.
    void Command(int id) {
        SendMessageW(Page(), WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(Item(id)));
        Pump();
    }

    HWND window_ = nullptr;
    com_ptr<ForwardingHost> host_;
    com_ptr<RecordingTaskpad> taskpad_;
    int gdiBefore_ = 0;
};

// The four settings displays: mode or background line, heuristics, trusted zone, run-as line.
TEST_F(OasStatePageTest, SettingsDisplays) {
    {
        Init(4097);
        S::OasSettings oas;
        oas.ScanByAccessType = S::Lockable<LONG>(4);
        // The second number is the policy's value. With the lock set on the next line the page
        // shows 3, "Глубокий"; the task's own 1 would read "Поверхностный".
        oas.HeuristicAnalyzerLevel = S::Lockable<LONG>(1, 3);
        oas.HeuristicAnalyzerLevel.locked = true;
        Data d;
        d.settings = Blob(oas);
        ASSERT_EQ(Send(d), S_OK);
        EXPECT_EQ(Text(361), L"Режим защиты объектов");
        EXPECT_EQ(Text(289), L"При выполнении");
        EXPECT_EQ(Text(290), L"Глубокий") << "the policy's value while locked";
        EXPECT_EQ(Text(291), L"Включено");
        EXPECT_FALSE(Visible(377));
    }
    {
        Init(513);
        S::NetAppMonitorSettings netApp;
        netApp.UseHeuristicAnalyzer = S::Lockable<bool>(false);
        netApp.UseTrustedZoneSettings = S::Lockable<bool>(false);
        S::NetAppConnectAsInfo account;
        account.EnableNetAppImpersonation = true;
        account.NetAppImpersonationLogin = L"FILER\\scanner";
        netApp.NetAppConnectAsInfo = S::Lockable<S::NetAppConnectAsInfo>(account);
        Data d;
        d.settings = Blob(netApp);
        ASSERT_EQ(Send(d), S_OK);
        EXPECT_FALSE(Visible(289));
        EXPECT_EQ(Text(290), L"Отключено");
        EXPECT_EQ(Text(291), L"Отключено");
        EXPECT_TRUE(Visible(377));
        EXPECT_EQ(Text(377), L"FILER\\scanner");
    }
    {
        Init(8193);
        S::OdsSettings ods;
        ods.UseLowPriorityProcess = S::Lockable<bool>(true);
        ods.HeuristicAnalyzerLevel = S::Lockable<LONG>(2);
        Data d;
        d.settings = Blob(ods);
        ASSERT_EQ(Send(d), S_OK);
        EXPECT_EQ(Text(361), L"Выполнение в фоновом режиме:");
        EXPECT_EQ(Text(289), L"Включено");
        EXPECT_EQ(Text(290), L"Средний");
        EXPECT_EQ(Text(377), L"Системная учетная запись");
        S::TaskRunAsInfo account;
        account.Enable = true;
        account.ImpersonationLogin = L"DOMAIN\\auditor";
        // Written into the same Data, so the second Send differs from the first only in the
        // account. Before it, with no account sent, the line named the system account.
        ASSERT_TRUE(S::TaskRunAsInfoToVariant(account, d.runAs.get()));
        ASSERT_EQ(Send(d), S_OK);
        EXPECT_EQ(Text(377), L"DOMAIN\\auditor") << "the account alone changed";
    }
    {
        Init(8194);
        S::ScanQuarantineSettings quarantine;
        Data d;
        d.settings = Blob(quarantine);
        // The mix of line ends is deliberate. The lone break after the first word becomes a CR LF
        // pair, the existing pair is not doubled, and the break at the very end stays a single LF.
        d.state.PersistentInfo.Description = L"первая\nвторая\r\nтретья\n";
        ASSERT_EQ(Send(d), S_OK);
        EXPECT_EQ(Text(290), L"Глубокий");
        EXPECT_FALSE(Visible(294));
        EXPECT_FALSE(Visible(303));
        EXPECT_TRUE(Visible(261));
        EXPECT_EQ(Text(261), L"первая\r\nвторая\r\nтретья\n");
    }
}

// What a person and a screen reader get of an on-demand scan's state view: the page's
// accessible tree with the scope list and its levels.
TEST_F(OasStatePageTest, OnDemandScanGolden) {
    Init(8193);
    S::OdsSettings ods;
    ods.ScanScope = S::Lockable<S::SharedList<S::OdsSettings::ScanArea>>(
        {MakeArea<S::OdsSettings::ScanArea>(2, L"C:\\Data")});
    Data d;
    d.settings = Blob(ods);
    ASSERT_EQ(Send(d), S_OK);
    const std::string tree = pane_test::TreeOf(Page());
    EXPECT_EQ(tree, pane_test::Golden("ods_state_view.tree", tree));
}

// An on-demand task without a persistent id gets its kind's template list: the first
// template's settings are shown; a task with an id reads the same list as no settings at all.
TEST_F(OasStatePageTest, NilOnDemandTaskShowsItsFirstTemplate) {
    Init(8193);
    // Blob gives a variant, while a template entry is built from raw bytes, so the record is
    // unpacked again here.
    const auto level = [](LONG value) {
        S::OdsSettings ods;
        ods.HeuristicAnalyzerLevel = S::Lockable<LONG>(value);
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(VariantToBinary(*Blob(ods).get(), bytes));
        return platform::testing::Bytes(bytes);
    };
    // One template entry: key, name, a further text and the settings bytes, in that order.
    const auto templ = [&](LONG key, const wchar_t* name, LONG value) {
        return platform::testing::Items(
            platform::testing::List(platform::testing::I4(key), platform::testing::Text(name),
                                    platform::testing::Text(L""), level(value)));
    };
    Data d;
    // The two templates carry different heuristic levels, 1 and 3, so the text shown tells which
    // one was read.
    d.settings = platform::testing::Items(
        platform::testing::List(templ(1, L"Быстрая", 1), templ(2, L"Тщательная", 3)));
    d.state.PersistentInfo.PersistentTaskId = GUID_NULL;
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_EQ(Text(290), L"Поверхностный") << "the first template";
    EXPECT_FALSE(Visible(293));
    EXPECT_FALSE(Visible(295));

    d.settings = platform::testing::Items({});
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_EQ(Text(290), L"Поверхностный") << "an empty list keeps what was shown";

    // A fresh Task brings back the non-null id that the nil case above had overwritten.
    d.state = Task(0, false);
    // Level 2 would read "Средний", so the unchanged "Поверхностный" below proves that the list
    // was not taken.
    d.settings = platform::testing::Items(platform::testing::List(templ(1, L"Быстрая", 2)));
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_EQ(Text(290), L"Поверхностный") << "a task's own settings are a record, not a list";
    // A default record does change the text, which shows that the page still accepts settings
    // after the refused list.
    d.settings = Blob(S::OdsSettings{});
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_EQ(Text(290), L"Средний");
}

// The scope list: areas checked with their level, exclusions unchecked without; the user's
// change of a check box goes back at once.
TEST_F(OasStatePageTest, ScopeListIsReadOnly) {
    Init(4097);
    S::OasSettings oas;
    // Kept in a variable because the expected level is worked out from its settings further down.
    auto area = MakeArea<S::OasSettings::ScanArea>(2, L"C:\\Data");
    oas.ScanScope = S::Lockable<S::SharedList<S::OasSettings::ScanArea>>({area});
    oas.ExcludedFromScanScope = S::Lockable<S::SharedList<S::OasSettings::ExcludedFromScanArea>>(
        {MakeArea<S::OasSettings::ExcludedFromScanArea>(2, L"C:\\Data\\Temp")});
    Data d;
    d.settings = Blob(oas);
    ASSERT_EQ(Send(d), S_OK);
    const UINT levels[] = {5054, 5055, 5056, 5057};
    const LONG level = S::ScanSettingsSecurityLevel(area->ScanSettings);
    // Both bounds guard the index into levels: level 1 picks 5054 and level 4 picks 5057.
    ASSERT_GE(level, 1);
    ASSERT_LE(level, 4);
    const std::vector<std::wstring> rows = Rows(294);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find(L"C:\\Data|"), std::wstring::npos);
    EXPECT_EQ(rows[0].substr(rows[0].size() - 2), L"|x");
    EXPECT_NE(rows[0].find(Orvex::TreePane::LoadText(levels[level - 1])), std::wstring::npos);
    // Nothing between the two bars means an empty level column; the dash is the unticked box.
    EXPECT_NE(rows[1].find(L"C:\\Data\\Temp||-"), std::wstring::npos);
    wchar_t caption[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = caption;
    column.cchTextMax = 64;
    SendMessageW(Item(294), LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ(std::wstring(caption), L"Область защиты");

    // The first row's check box unticked.
    LVITEMW item{};
    // The mask confines the change to the check box bits. Image 1 is the unticked box, while the
    // row was loaded with image 2.
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = 1u << 12;
    SendMessageW(Item(294), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    Pump();
    EXPECT_EQ(Rows(294), rows) << "the change went back";
}

// Link 297 flips the host's flag, so that a page made again keeps the full view.
TEST_F(OasStatePageTest, FullStatisticsFlagLivesInTheHost) {
    Init(8193);
    Data d;
    Orvex::OdsTaskStatistics statistics;
    statistics.Scan.ThreatsDetected = 5;
    statistics.Scan.ObjectsScanned = 40;
    ASSERT_TRUE(Orvex::detail::RecordToBytes(statistics, d.statistics.get(),
                                             Orvex::SerializeOdsStatistics));
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_EQ(Text(297), L"Полная статистика");
    EXPECT_EQ(Rows(296).size(), 3u);
    EXPECT_EQ(Rows(296)[0], L"Обнаружено угроз|5");
    // The page flips the flag through the pointer it got in Init, so the host's field can be
    // checked directly.
    Command(297);
    EXPECT_EQ(host_->fullStatistics, 1);
    EXPECT_EQ(Text(297), L"Краткая статистика");
    ASSERT_EQ(Send(d), S_OK);
    ASSERT_EQ(Rows(296).size(), 16u);
    EXPECT_EQ(Rows(296)[15], L"Проверено объектов|40");

    host_->Recreate();
    // This page has been sent no data, yet it must already have the full caption and all 16 rows,
    // from the flag alone.
    Init(8193);
    EXPECT_EQ(Text(297), L"Краткая статистика") << "the host's flag";
    EXPECT_EQ(Rows(296).size(), 16u);
}

// Text modes: a text in place of the settings hides the block's lines and shows the text; a
// record brings them back. A text in place of the statistics is one row and disables 297.
TEST_F(OasStatePageTest, TextModesInAndOut) {
    Init(4097);
    Data d;
    d.settings = platform::testing::Text(L"Параметры недоступны");
    d.statistics = platform::testing::Text(L"Статистика недоступна");
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_TRUE(Visible(342));
    EXPECT_EQ(Text(342), L"Параметры недоступны");
    EXPECT_FALSE(Visible(294));
    EXPECT_FALSE(Visible(290));
    ASSERT_FALSE(Rows(296).empty());
    // Only the part before the bar is compared, since Rows adds a second column that this list
    // does not have.
    EXPECT_EQ(Rows(296).front().substr(0, Rows(296).front().find(L'|')), L"Статистика недоступна");
    // The empty mask asks for nothing; only the return value matters, and it is FALSE for a column
    // that does not exist.
    LVCOLUMNW column{};
    EXPECT_FALSE(SendMessageW(Item(296), LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column)))
        << "one column";
    EXPECT_FALSE(Enabled(297));

    d.settings = Blob(S::OasSettings{});
    Orvex::OasTaskStatistics statistics;
    statistics.Scan.ThreatsDetected = 2;
    // Releases the text before the same variant is filled with the bytes of a record.
    d.statistics.reset();
    ASSERT_TRUE(Orvex::detail::RecordToBytes(statistics, d.statistics.get(),
                                             Orvex::SerializeOasStatistics));
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_FALSE(Visible(342));
    EXPECT_TRUE(Visible(294));
    EXPECT_TRUE(Visible(290));
    EXPECT_EQ(Rows(296).front(), L"Обнаружено угроз|2");
    EXPECT_TRUE(Enabled(297));
}

// Action links by state and category, the locks of 4097 and 513, colours, and the other links.
TEST_F(OasStatePageTest, ActionLinksLocksAndLinks) {
    struct Case {
        int type;
        LONG category;
        LONG state;
        bool locked;
        const wchar_t* first;
        bool firstEnabled;
        bool secondShown;
        char indicator;
    };
    // The lock disables the first link but leaves its text and the second link alone. Only 4097 in
    // state 3 offers the second link; the 8193 row of category 3 has no text on the first.
    const Case cases[] = {
        {4097, 1, 3, false, L"Остановить", true, true, 'g'},
        {4097, 1, 3, true, L"Остановить", false, true, 'g'},
        {4097, 1, 0, false, L"Запустить", true, false, 'y'},
        {513, 1, 3, false, L"Остановить", true, false, 'g'},
        {513, 1, 7, true, L"Остановить", false, false, 'y'},
        {8193, 3, 0, false, L"", true, false, 'g'},
        {8193, 2, 11, false, L"Запустить", true, false, 'r'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " state " << c.state);
        // The on-demand types leave the links as they were; each case on a page of its own.
        host_->Recreate();
        Init(c.type);
        // The start lock is kept per kind. Types other than 513 set the on-access one, which does
        // nothing for the 8193 rows, as none of them is locked.
        S::PredefinedTasksSettings section;
        (c.type == 513 ? section.NetAppTaskStartOptions : section.OasTaskStartOptions).locked =
            c.locked;
        Data d;
        d.state = Task(c.state, true, c.category);
        d.predefined = Section(section);
        ASSERT_EQ(Send(d), S_OK);
        EXPECT_EQ(Text(358), c.first);
        EXPECT_EQ(Enabled(358), c.firstEnabled);
        // A visible link without text counts as not shown.
        EXPECT_EQ(Visible(359) && !Text(359).empty(), c.secondShown);
        EXPECT_EQ(host_->page()->indicator(), c.indicator);
        EXPECT_EQ(Visible(318), c.type != 8193) << "templates, export and import";
    }
    // Goes on with the page left by the last case, switched from 8193 to 4097. State 3 makes both
    // the stop and the suspend link available.
    Init(4097);
    Data d;
    d.state = Task(3, true);
    ASSERT_EQ(Send(d), S_OK);
    const std::pair<int, const char*> links[] = {
        {358, "StopTask(3)"},        {359, "SuspendTask(3)"},     {292, "OpenLog(0)"},
        {293, "ShowProperties(0)"},  {318, "ShowProperties(21)"}, {320, "ShowProperties(22)"},
        {321, "ShowProperties(23)"}, {322, "Refresh()"},          {323, "ShowHelp(0)"},
        {379, "ShowHelp(50)"},       {303, "ShowProperties(8)"}};
    // The record is emptied before each click, so the comparison demands exactly one call, the
    // right one.
    for (const auto& [id, call] : links) {
        taskpad_->calls.clear();
        Command(id);
        EXPECT_EQ(taskpad_->calls, std::vector<std::string>{call}) << id;
    }
    // 295 asks the host for its editing view.
    taskpad_->calls.clear();
    // Sent directly and not through Command, whose Pump would take the posted message off the
    // queue before PeekMessageW could find it.
    SendMessageW(Page(), WM_COMMAND, MAKEWPARAM(295, 0), reinterpret_cast<LPARAM>(Item(295)));
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, window_, WM_APP + 12, WM_APP + 12, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 1);
    EXPECT_TRUE(taskpad_->calls.empty());
}

}  // namespace
