// The script-checker state page control as the console hosts it: made by class id, activated in
// place, given records in their VARIANT forms and read back through its windows, colours, rows
// and the calls its links make on a recording taskpad.
#include "treepane/state_page.h"

#include "golden.h"
#include "recording_taskpad.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/record_io.h"
#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_statistics_ser.h"
#include "datastruct/variant_helpers.h"
#include "ole/ole_control.h"
#include "settings/app_settings_ser.h"
#include "settings/predefined_tasks_settings.h"
#include "settings/script_checker_settings_ser.h"
#include "treepane/dashboard.h"
#include "treepane/taskpad.h"
#include "ui_host/display_list.h"

#include "com/activation.h"
#include "com/bstr.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "controls/list_view.h"
#include "testing/ui/input_driver.h"
#include "testing/variant_builders.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using platform::com_ptr;
using platform::unique_variant;

// Runs the messages still waiting in the queue, so that checks see the windows after posted work
// is done.
void Pump() { pane_test::PumpMessages(); }

using pane_test::RecordingTaskpad;

// Hosts the control without a full container: a plain window is the parent, Send supplies the
// records, and the recording taskpad collects the calls that the links make.
class StatePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        gdiBefore_ = ui_host::GdiObjectCount();
        // The classes must be registered before CoCreateInstance can find the control by its class
        // id.
        Orvex::TreePane::RegisterClasses();
        // The parent has to be visible, because IsWindowVisible on a child is true only when its
        // ancestors are visible too.
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE | SS_NOTIFY,
                                  0, 0, 1000, 900, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(CoCreateInstance(Orvex::CLSID_StatePage, nullptr, CLSCTX_INPROC_SERVER,
                                   Orvex::IID_IStatePage, control_.put_void()),
                  S_OK);
        com_ptr<IOleObject> object = control_.try_query<IOleObject>();
        ASSERT_TRUE(object);
        RECT rect{0, 0, 980, 880};
        // In-place activation gives the control its window inside parent_, so GetWindow is asked
        // afterwards. No client site is passed.
        ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &rect),
                  S_OK);
        com_ptr<IOleInPlaceObject> inPlace = control_.try_query<IOleInPlaceObject>();
        ASSERT_EQ(inPlace->GetWindow(&page_), S_OK);
        taskpad_ = platform::MakeRefCounted<RecordingTaskpad>();
        // The test keeps its own reference to the taskpad, so it can read and clear the recorded
        // calls while the control uses the same object.
        ASSERT_EQ(control_->Init(taskpad_.get()), S_OK);
        Pump();
    }
    void TearDown() override {
        // The control is missing if SetUp stopped early. Otherwise it is deactivated and released
        // before its parent window goes, and the GDI count is compared last.
        if (control_) {
            com_ptr<IOleInPlaceObject> inPlace = control_.try_query<IOleInPlaceObject>();
            if (inPlace) inPlace->InPlaceDeactivate();
        }
        control_.reset();
        DestroyWindow(parent_);
        EXPECT_EQ(ui_host::GdiObjectCount(), gdiBefore_) << "the control frees its GDI";
    }
    // The state is kept as a record and serialized in Send. The other sections are ready-made
    // variants, so a test can put a text or broken bytes in place of a record, or leave one empty.
    struct Data {
        Orvex::TaskInfo state;
        unique_variant settings;
        unique_variant statistics;
        unique_variant predefined;
    };
    HRESULT Send(const Data& d) {
        unique_variant state;
        EXPECT_TRUE(Orvex::TaskInfoSerializer::ToVariant(d.state, state.get()));
        // The fourth section is sent empty in these tests.
        unique_variant none;
        const HRESULT hr = control_->SetData(*state.get(), *d.settings.get(), *d.statistics.get(),
                                             *none.get(), *d.predefined.get(), nullptr, nullptr);
        // Pumping before the return means that callers can check texts, visibility and rows right
        // after Send.
        Pump();
        return hr;
    }
    HWND Item(int id) const { return GetDlgItem(page_, id); }
    std::wstring Text(int id) const {
        wchar_t text[1024] = {};
        GetWindowTextW(Item(id), text, 1024);
        return text;
    }
    std::vector<std::wstring> Rows() const {
        std::vector<std::wstring> rows;
        // Control 296 is the statistics list. It is read with plain list messages, because the
        // test has no access to the control's own objects.
        const int count = static_cast<int>(SendMessageW(Item(296), LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            std::wstring row;
            for (int column = 0; column < 2; ++column) {
                wchar_t text[256] = {};
                LVITEMW item{};
                item.iSubItem = column;
                item.pszText = text;
                item.cchTextMax = 256;
                // The row travels in wParam and the column in iSubItem. Column 1 is joined with
                // "=", giving for example "name=40".
                SendMessageW(Item(296), LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
                row += std::wstring(column == 0 ? L"" : L"=") + text;
            }
            rows.push_back(row);
        }
        return rows;
    }
    void Command(int id) {
        // The command goes straight to the page with notification code 0, as a button click would
        // send it. It arrives whatever the link's position or enabled state, which allows testing
        // that an empty link makes no call.
        SendMessageW(page_, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(Item(id)));
    }

    HWND parent_ = nullptr;
    HWND page_ = nullptr;
    com_ptr<Orvex::IStatePage> control_;
    com_ptr<RecordingTaskpad> taskpad_;
    int gdiBefore_ = 0;
};

template <class Record, class Write>
unique_variant Blob(const Record& record, Write write) {
    unique_variant v;
    EXPECT_TRUE(Orvex::detail::RecordToBytes(record, v.get(), write));
    return v;
}

unique_variant Settings(const S::SCSettings& record) {
    // The lambda fixes the service form of the settings, leaving the record and container
    // arguments that RecordToBytes supplies.
    return Blob(record, [](const S::SCSettings& r, basalt::Serialization::IContainer& c) {
        S::WriteRecord(r, c, S::SettingsForm::kService);
    });
}

// The management block's indicator, whichever the state shows, is drawn by the page inside the
// block's 30-pixel header, neither above the block nor over its frame below the header.
TEST_F(StatePageTest, IndicatorStaysInTheHeader) {
    RECT block{};
    GetWindowRect(Item(284), &block);
    // GetWindowRect gives screen coordinates, while the drawn operations are compared in the
    // page's own. Both corners of the block are converted.
    MapWindowPoints(nullptr, page_, reinterpret_cast<POINT*>(&block), 2);
    for (const LONG state : {3L, 0L, 11L}) {
        SCOPED_TRACE(state);
        Data d;
        d.state.PersistentInfo.Name = L"Проверка скриптов";
        d.state.RuntimeInfo.RuntimeTaskId = GUID{1, 0, 0, {}};
        d.state.RuntimeInfo.CurrentState = state;
        ASSERT_EQ(Send(d), S_OK);
        // Operations of earlier paintings are dropped, so the count below belongs to this state's
        // repaint alone.
        ui_host::ClearWindowOps(page_);
        InvalidateRect(page_, nullptr, TRUE);
        UpdateWindow(page_);
        int drawn = 0;
        for (const auto& op : ui_host::WindowOps(page_)) {
            // The filter reaches 30 pixels above the block on purpose. With the block's top at
            // 100, an image from 80 to 96 is still picked up and then fails the check, instead of
            // being skipped unnoticed.
            if (op.kind != ui_host::OpKind::kImage || op.rect.left < block.left ||
                op.rect.left >= block.right || op.rect.top >= block.bottom ||
                op.rect.bottom <= block.top - 30) {
                continue;
            }
            ++drawn;
            EXPECT_GE(op.rect.top, block.top) << "not above the block";
            EXPECT_LE(op.rect.bottom, block.top + 30) << "not below its header";
        }
        // Exactly one image must be found. Without this count the loop would also pass when no
        // indicator was drawn.
        EXPECT_EQ(drawn, 1);
    }
}

// Action texts and calls by state, the start-option lock, an unreadable section leaving the
// links enabled, and every other link with its node kind.
TEST_F(StatePageTest, ActionsLockAndLinks) {
    struct Case {
        LONG state;
        const wchar_t* first;
        const wchar_t* second;
        const char* firstCall;
        // Null means that the second link must do nothing, as in state 11, where its text is
        // empty.
        const char* secondCall;
    };
    const Case cases[] = {
        {3, L"Остановить", L"Приостановить", "StopTask(4)", "SuspendTask(4)"},
        {7, L"Остановить", L"Возобновить", "StopTask(4)", "ResumeTask(4)"},
        {11, L"Запустить", L"", "StartTask(4)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Data d;
        d.state.PersistentInfo.Name = L"Проверка скриптов";
        d.state.RuntimeInfo.RuntimeTaskId = GUID{1, 0, 0, {}};
        d.state.RuntimeInfo.CurrentState = c.state;
        ASSERT_EQ(Send(d), S_OK);
        EXPECT_EQ(Text(358), c.first);
        EXPECT_EQ(Text(359), c.second);
        // Calls recorded while the data was being set do not count, only those of the two
        // commands.
        taskpad_->calls.clear();
        Command(358);
        Command(359);
        std::vector<std::string> expected{c.firstCall};
        if (c.secondCall != nullptr) expected.push_back(c.secondCall);
        EXPECT_EQ(taskpad_->calls, expected);
    }
    S::PredefinedTasksSettings section;
    // The lock sits in the predefined tasks section, not in the task's own state. The section is
    // written to a container, turned into bytes and sent as a variant.
    section.SCTaskStartOptions.locked = true;
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    S::WriteRecord(section, *tree);
    std::vector<char> bytes;
    ASSERT_TRUE(tree->GetBinary(bytes, false));
    Data d;
    d.state.PersistentInfo.Name = L"Проверка скриптов";
    ASSERT_TRUE(BinaryToVariant(bytes, d.predefined.get()));
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_FALSE(IsWindowEnabled(Item(358)));
    EXPECT_FALSE(IsWindowEnabled(Item(359)));
    // Two bytes cannot be read as a section. The links must become enabled again, so the lock of
    // the previous record is not carried over.
    d.predefined = platform::testing::Bytes({1, 2});
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_TRUE(IsWindowEnabled(Item(358)));

    const std::pair<int, const char*> links[] = {
        {292, "OpenLog(2)"},         {293, "ShowProperties(2)"}, {320, "ShowProperties(22)"},
        {321, "ShowProperties(23)"}, {322, "Refresh()"},         {323, "ShowHelp(2)"},
        {379, "ShowHelp(52)"}};
    for (const auto& [id, call] : links) {
        taskpad_->calls.clear();
        Command(id);
        // The whole list is compared, so a link that called twice or called something extra would
        // fail as well.
        EXPECT_EQ(taskpad_->calls, std::vector<std::string>{call}) << id;
    }
    // A real click on the trusted-zone link opens the trusted zone and ticks nothing.
    taskpad_->calls.clear();
    RECT link{};
    GetWindowRect(Item(303), &link);
    // This goes through real mouse input in screen coordinates, 3 pixels inside the control's
    // corner. Command would bypass the control's own click handling, which could change its check
    // state.
    platform::testing::ui::InputDriver().Click(POINT{link.left + 3, link.top + 3});
    Pump();
    EXPECT_EQ(taskpad_->calls, std::vector<std::string>{"ShowProperties(8)"});
    EXPECT_EQ(SendMessageW(Item(303), BM_GETCHECK, 0, 0), 0);
}

// What a person and a screen reader get of a running script check that blocks suspicious
// scripts: the page's accessible tree.
TEST_F(StatePageTest, RunningScriptCheckGolden) {
    Data d;
    d.state.PersistentInfo.Name = L"Проверка скриптов";
    d.state.RuntimeInfo.RuntimeTaskId = GUID{1, 0, 0, {}};
    d.state.RuntimeInfo.CurrentState = 3;
    S::SCSettings settings;
    // Action 2 is the blocking one, shown as "Блокировать выполнение" in the settings test below.
    settings.SuspiciousScriptAction = S::Lockable<LONG>(2);
    d.settings = Settings(settings);
    ASSERT_EQ(Send(d), S_OK);
    const std::string tree = pane_test::TreeOf(page_);
    EXPECT_EQ(tree, pane_test::Golden("script_state_page.tree", tree));
}

// The settings lines with their heuristic levels, a settings text and back, the four counters
// and the bold rows 0 to 2.
TEST_F(StatePageTest, SettingsAndStatistics) {
    struct Case {
        LONG action;
        bool heuristics;
        LONG level;
        const wchar_t* actionText;
        const wchar_t* heuristicText;
    };
    // The order matters. The third case has the unknown level 7 and expects the text that level 3
    // left just before it, while its unknown action 9 empties the action text. The last two cases
    // share level 2, and the heuristics switch alone decides between "Отключено" and "Средний".
    const Case cases[] = {
        {1, true, 1, L"Разрешать выполнение", L"Поверхностный"},
        {2, true, 3, L"Блокировать выполнение", L"Глубокий"},
        {9, true, 7, L"", L"Глубокий"},  // an unknown level keeps the text
        {2, false, 2, L"Блокировать выполнение", L"Отключено"},
        {2, true, 2, L"Блокировать выполнение", L"Средний"},
    };
    for (const Case& c : cases) {
        S::SCSettings settings;
        settings.SuspiciousScriptAction = S::Lockable<LONG>(c.action);
        settings.UseHeuristicAnalyzer = S::Lockable<bool>(c.heuristics);
        settings.HeuristicAnalyzerLevel = S::Lockable<LONG>(c.level);
        // The trusted zone is off in all the cases, so control 291 must keep saying "Отключено"
        // whatever the other settings are.
        settings.UseTrustedZoneSettings = S::Lockable<bool>(false);
        Data d;
        d.settings = Settings(settings);
        ASSERT_EQ(Send(d), S_OK);
        EXPECT_EQ(Text(348), c.actionText) << c.action;
        EXPECT_EQ(Text(290), c.heuristicText) << c.level;
        EXPECT_EQ(Text(291), L"Отключено");
    }
    Data d;
    d.settings = platform::testing::Text(L"Нет параметров");
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_TRUE(IsWindowVisible(Item(342)));
    EXPECT_FALSE(IsWindowVisible(Item(348)));
    EXPECT_EQ(Text(342), L"Нет параметров");
    d.settings = Settings(S::SCSettings{});
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_FALSE(IsWindowVisible(Item(342)));
    EXPECT_TRUE(IsWindowVisible(Item(348)));

    Orvex::ScTaskStatistics statistics;
    // Four different values show which field feeds which row. The rows start with the blocked
    // count 1 and end with the processed count 40, unlike the order used here.
    statistics.ScriptsProcessed = 40;
    statistics.DangerousDetected = 2;
    statistics.SuspiciousDetected = 0;
    statistics.ScriptsBlocked = 1;
    d.statistics = Blob(statistics, Orvex::SerializeScStatistics);
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{
                          L"Заблокировано скриптов=1", L"Обнаружено опасных скриптов=2",
                          L"Обнаружено подозрительных скриптов=0", L"Обработано скриптов=40"}));
    // Rows 0 to 2 are drawn bold in red while not 0; row 3 never.
    const auto painted = [this] {
        // Clearing first keeps just the repaint forced here. UpdateWindow finishes it before the
        // operations are returned.
        ui_host::ClearWindowOps(Item(296));
        InvalidateRect(Item(296), nullptr, TRUE);
        UpdateWindow(Item(296));
        return ui_host::WindowOps(Item(296));
    }();
    int bold = 0;
    for (const auto& op : painted) {
        if (op.kind == ui_host::OpKind::kText && op.font.weight >= 700) {
            // Bold text may come only from rows 0 and 1, with the values 1 and 2. Row 2 is 0, and
            // row 3 stays plain even with 40.
            EXPECT_TRUE(op.text == L"Заблокировано скриптов" || op.text == L"1" ||
                        op.text == L"Обнаружено опасных скриптов" || op.text == L"2")
                << std::string(op.text.begin(), op.text.end());
            ++bold;
        }
    }
    // At least one bold text must have been met, or the loop would have checked nothing.
    EXPECT_GT(bold, 0);
}

}  // namespace
