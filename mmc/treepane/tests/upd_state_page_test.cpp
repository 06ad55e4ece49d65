// The update tasks' state page control as the console hosts it: made by class id, activated in
// place, given records in their VARIANT forms (also a nil task's settings in its report rows),
// and read back through its windows, rows and the calls its links make on a recording taskpad.
#include "treepane/upd_state_page.h"

#include "golden.h"
#include "newer_record.h"
#include "recording_taskpad.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/record_io.h"
#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_statistics_ser.h"
#include "datastruct/variant_helpers.h"
#include "listrows/row_decoders.h"
#include "ole/ole_control.h"
#include "settings/field_ser.h"
#include "settings/update_settings_ser.h"
#include "treepane/dashboard.h"
#include "treepane/taskpad.h"
#include "ui_host/display_list.h"
#include "ui_host/questions.h"

#include "com/activation.h"
#include "com/bstr.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/safearray_view.h"
#include "controls/list_view.h"
#include "testing/ui/input_driver.h"
#include "testing/variant_builders.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/window.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using platform::com_ptr;
using platform::unique_variant;

void Pump() { pane_test::PumpMessages(); }

using pane_test::RecordingTaskpad;

// Writes a settings record in its service form into a VARIANT, ready to be the settings argument
// of Send. A temporary result lives until the end of the calling statement, long enough for Send
// to read it.
template <class Record>
unique_variant Blob(const Record& record) {
    unique_variant v;
    // A fatal gtest assertion can stand only in a function returning void, so helpers that return
    // a value use the EXPECT form.
    EXPECT_TRUE(Orvex::detail::RecordToBytes(
        record, v.get(), [](const Record& r, basalt::Serialization::IContainer& c) {
            S::WriteRecord(r, c, S::SettingsForm::kService);
        }));
    return v;
}

// Both custom sources are filled in whatever the type is, so a hidden list is the page's decision
// and not a lack of data. The flag of each becomes its check box: the first is ticked, the second
// is not.
S::UpdateSourceOptions Sources(LONG type, bool fallback) {
    S::UpdateSourceOptions options;
    options.SourceType = type;
    options.UseVLServersWhenUnavailable = fallback;
    options.CustomSources.push_back(
        boost::make_shared<S::UpdateSourceOptions::CustomSource>(L"http://mirror.test/", true));
    options.CustomSources.push_back(
        boost::make_shared<S::UpdateSourceOptions::CustomSource>(L"\\\\share\\upd", false));
    return options;
}

// Hosts one control at a time on a plain parent window. A test calls Make, then Send as often as
// it needs, and reads the page through Item, Text, Visible and the row helpers. It calls Destroy
// before another Make; TearDown calls it once more for the last control.
class UpdStatePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before anything is created, so TearDown's comparison covers the control's objects
        // as well as those of the parent window.
        gdiBefore_ = ui_host::GdiObjectCount();
        Orvex::TreePane::RegisterClasses();
        // The parent has to be visible: IsWindowVisible, used by Visible, is true only when all
        // ancestors are visible too.
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE | SS_NOTIFY,
                                  0, 0, 1000, 1000, nullptr, nullptr, nullptr, nullptr);
        taskpad_ = platform::MakeRefCounted<RecordingTaskpad>();
    }
    void TearDown() override {
        // The control is deactivated and released while its parent window still exists; the
        // objects are counted after both are gone.
        Destroy();
        DestroyWindow(parent_);
        EXPECT_EQ(ui_host::GdiObjectCount(), gdiBefore_) << "the control frees its GDI";
    }
    // Creates the control, activates it inside the parent, fetches its window and then calls Init
    // with the page type and the taskpad. Page_ is valid from here on, which Item and the helpers
    // built on it rely on.
    void Make(int type) {
        ASSERT_EQ(CoCreateInstance(Orvex::CLSID_UpdStatePage, nullptr, CLSCTX_INPROC_SERVER,
                                   Orvex::IID_IUpdStatePage, control_.put_void()),
                  S_OK);
        com_ptr<IOleObject> object = control_.try_query<IOleObject>();
        RECT rect{0, 0, 980, 980};
        ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &rect),
                  S_OK);
        com_ptr<IOleInPlaceObject> inPlace = control_.try_query<IOleInPlaceObject>();
        ASSERT_EQ(inPlace->GetWindow(&page_), S_OK);
        ASSERT_EQ(control_->Init(type, nullptr, taskpad_.get()), S_OK);
        Pump();
    }
    // Does nothing when no control is held, so TearDown can follow a test that has already
    // destroyed its own. Deactivation comes before the last reference is dropped.
    void Destroy() {
        if (control_) {
            com_ptr<IOleInPlaceObject> inPlace = control_.try_query<IOleInPlaceObject>();
            if (inPlace) inPlace->InPlaceDeactivate();
        }
        control_.reset();
    }
    HRESULT Send(const Orvex::TaskInfo& task, const VARIANT& settings) {
        const unique_variant none;
        return Send(task, settings, *none.get());
    }
    // Turns the task into its VARIANT, hands it to SetData with the settings and statistics, and
    // pumps messages so that the page has caught up before a test reads it. The result goes back
    // to the caller, which asserts on it.
    HRESULT Send(const Orvex::TaskInfo& task, const VARIANT& settings, const VARIANT& statistics) {
        unique_variant state;
        EXPECT_TRUE(Orvex::TaskInfoSerializer::ToVariant(task, state.get()));
        unique_variant none;
        const HRESULT hr = control_->SetData(*state.get(), settings, statistics, *none.get(),
                                             *none.get(), nullptr, nullptr, 0);
        Pump();
        return hr;
    }
    // With nil set, the persistent id keeps its default while the runtime id is still filled in.
    // The state number is stored as given and decides which links the page offers.
    static Orvex::TaskInfo Task(LONG state, bool nil = false) {
        Orvex::TaskInfo info;
        info.PersistentInfo.Name = L"Обновление баз";
        if (!nil) info.PersistentInfo.PersistentTaskId = GUID{3, 0, 0, {}};
        info.PersistentInfo.Category = Orvex::TaskCategory{1};
        info.RuntimeInfo.RuntimeTaskId = GUID{4, 0, 0, {}};
        info.RuntimeInfo.CurrentState = state;
        return info;
    }
    HWND Item(int id) const { return GetDlgItem(page_, id); }
    std::wstring Text(int id) const {
        wchar_t text[1024] = {};
        GetWindowTextW(Item(id), text, 1024);
        return text;
    }
    // Reports what is really on screen: an item whose own style is visible still counts as hidden
    // if a window above it is hidden.
    bool Visible(int id) const { return IsWindowVisible(Item(id)) != FALSE; }
    // The statistics rows' values, one a line.
    std::wstring StatisticsText() const {
        // Reads column 1 of each row and leaves out the labels in column 0, so two results are
        // equal when the row count and all values are.
        std::wstring all;
        const int count = static_cast<int>(SendMessageW(Item(296), LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[256] = {};
            LVITEMW item{};
            item.iSubItem = 1;
            item.pszText = text;
            item.cchTextMax = 256;
            // The row travels in the message's WPARAM and the column in the structure, so the item
            // index in the structure is not needed.
            SendMessageW(Item(296), LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
            all += std::wstring(text) + L"\n";
        }
        return all;
    }
    // The custom sources as "address|x" (ticked) or "address|-".
    std::vector<std::wstring> SourceRows() const {
        std::vector<std::wstring> rows;
        const int count = static_cast<int>(SendMessageW(Item(350), LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[256] = {};
            LVITEMW item{};
            item.pszText = text;
            item.cchTextMax = 256;
            SendMessageW(Item(350), LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
            // A check box is kept as a state image index in bits 12 to 15: 1 is unticked and 2 is
            // ticked, so 0x2000 shifted by 12 gives 2 and the row ends in "|x".
            const auto state = static_cast<UINT>(
                SendMessageW(Item(350), LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK));
            rows.push_back(std::wstring(text) + ((state >> 12) == 2 ? L"|x" : L"|-"));
        }
        return rows;
    }

    HWND parent_ = nullptr;
    // Set by Make and left as it is by Destroy, so it names a live window only between the two.
    HWND page_ = nullptr;
    com_ptr<Orvex::IUpdStatePage> control_;
    // Shared by all controls of a test, so its calls pile up over several Makes; tests clear them
    // before the step they check.
    com_ptr<RecordingTaskpad> taskpad_;
    int gdiBefore_ = 0;
};

// Action kinds and help topics by type; the rollback hides the properties and statistics; no
// pause is offered; SetHSMData is not implemented.
TEST_F(UpdStatePageTest, ActionKindsHelpAndRollback) {
    struct Case {
        int type;
        long kind;
        int topic;
    };
    // Page type, the kind passed to the taskpad's calls and the help topic, in that order. Type
    // 16387 must answer with kind 7, not 3, so the kind cannot be derived by counting on from the
    // type.
    const Case cases[] = {
        {16385, 1, 11151}, {16386, 2, 11152}, {16387, 7, 11153}, {16388, 8, 11154}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Make(c.type);
        unique_variant none;
        ASSERT_EQ(Send(Task(3), *none.get()), S_OK);
        EXPECT_EQ(Text(358), L"Остановить");
        EXPECT_EQ(Text(359), L"") << "no pause";
        // Cleared after the first record has been sent, so the list compared below holds the stop
        // and the resume and nothing from the setup.
        taskpad_->calls.clear();
        // Sent in the form a click's notification has: the id in the low word, code 0 in the high
        // word and the item's window as LPARAM.
        SendMessageW(page_, WM_COMMAND, MAKEWPARAM(358, 0), reinterpret_cast<LPARAM>(Item(358)));
        // State 7 turns 359 into the resume link; in state 3 the same item was blank.
        ASSERT_EQ(Send(Task(7), *none.get()), S_OK);
        SendMessageW(page_, WM_COMMAND, MAKEWPARAM(359, 0), reinterpret_cast<LPARAM>(Item(359)));
        EXPECT_EQ(taskpad_->calls,
                  (std::vector<std::string>{"StopTask(" + std::to_string(c.kind) + ")",
                                            "ResumeTask(" + std::to_string(c.kind) + ")"}));
        EXPECT_EQ(Visible(298), c.type != 16388);
        EXPECT_EQ(Visible(296), c.type != 16388);

        std::vector<platform::ui_host::Question> asked;
        // The handler writes into asked, which is local to this pass, so it is taken off again
        // right after the help message and before an assertion can leave the test.
        const auto previous = platform::ui_host::SetQuestionHandler(
            [&](const platform::ui_host::Question& q) -> std::optional<platform::ui_host::Answer> {
                asked.push_back(q);
                return platform::ui_host::Answer{IDOK, {}};
            });
        SendMessageW(page_, WM_HELP, 0, 0);
        platform::ui_host::SetQuestionHandler(previous);
        ASSERT_FALSE(asked.empty());
        EXPECT_NE(asked[0].text.find(std::to_wstring(c.topic)), std::wstring::npos);
        EXPECT_EQ(control_->SetHSMData(*none.get()), E_NOTIMPL);
        Destroy();
    }
    // No record is sent to this new control, so the numbers in the expected calls cannot come from
    // a task.
    Make(16385);
    const std::pair<int, const char*> links[] = {{292, "OpenLog(3)"},
                                                 {378, "ShowProperties(3)"},
                                                 {322, "Refresh()"},
                                                 {323, "ShowHelp(3)"},
                                                 {379, "ShowHelp(53)"}};
    for (const auto& [id, call] : links) {
        taskpad_->calls.clear();
        SendMessageW(page_, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(Item(id)));
        EXPECT_EQ(taskpad_->calls, std::vector<std::string>{call}) << id;
    }
}

// Source types 1 to 3 with the custom sources and the fallback; the user cannot change a
// source's check box.
TEST_F(UpdStatePageTest, SourceTypesAndCustomSources) {
    Make(16385);
    struct Case {
        LONG type;
        const wchar_t* text;
        bool list;
        bool fallbackRow;
    };
    // The three cases go to the same page in turn, so each must also undo what the one before had
    // shown or hidden.
    const Case cases[] = {{1, L"StewardHub", false, true},
                          {2, L"Серверы ВЛ", false, false},
                          {3, L"Другие источники", true, true}};
    bool fallback = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        S::UpdateBasesSettings settings;
        settings.CommonSettings.SourceOptions =
            S::Lockable<S::UpdateSourceOptions>(Sources(c.type, fallback));
        ASSERT_EQ(Send(Task(0), *Blob(settings).get()), S_OK);
        EXPECT_EQ(Text(289), c.text);
        EXPECT_EQ(Visible(350), c.list);
        EXPECT_EQ(Visible(293), c.fallbackRow);
        // The text is checked even where the row is hidden. The value alternates from case to
        // case: No for type 1, Yes for type 2 and No again for type 3.
        EXPECT_EQ(Text(293), fallback ? L"Да" : L"Нет");
        EXPECT_FALSE(Visible(294)) << "module update options are not the databases'";
        fallback = !fallback;
    }
    // Read after the last case, when type 3 has the list on screen for the click that follows.
    const std::vector<std::wstring> rows = SourceRows();
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"http://mirror.test/|x", L"\\\\share\\upd|-"}));
    // Image index 1 means unticked, and row 0 is ticked, so accepting this would visibly change
    // the row. The mask limits the request to the check box bits.
    LVITEMW untick{};
    untick.stateMask = LVIS_STATEIMAGEMASK;
    untick.state = 1u << 12;
    SendMessageW(Item(350), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&untick));
    EXPECT_EQ(SourceRows(), rows) << "the change is refused";

    // A person's click on the second source's check box: the list asks the page, and the page
    // refuses.
    static int checkChanges = 0;
    static WNDPROC original = nullptr;
    checkChanges = 0;
    // Stands in front of the page's own procedure, since a list sends its notifications to its
    // parent. It counts the wanted ones and passes every message on, so the answer stays the
    // page's.
    const WNDPROC recorder = [](HWND window, UINT message, WPARAM wparam,
                                LPARAM lparam) noexcept -> LRESULT {
        if (message == WM_NOTIFY) {
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
            // The id and code are tested first, as they tell that the structure really is a list
            // change. A box going from 0x1000 to 0x2000 differs by 0x3000 and counts; a change of
            // selection or focus differs outside the mask and does not.
            if (change->hdr.idFrom == 350 && change->hdr.code == LVN_ITEMCHANGING &&
                (change->uChanged & LVIF_STATE) != 0 &&
                ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) != 0) {
                ++checkChanges;
            }
        }
        return CallWindowProcW(original, window, message, wparam, lparam);
    };
    original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(page_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recorder)));
    RECT row{};
    // The left field carries the request for the whole row's bounds into the message, which then
    // overwrites it with the answer.
    row.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(Item(350), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row)));
    // Six pixels in from the row's left edge and halfway down its height, turned into screen
    // coordinates for the input driver.
    POINT box{row.left + 6, (row.top + row.bottom) / 2};
    ClientToScreen(Item(350), &box);
    platform::testing::ui::InputDriver().Click(box);
    Pump();
    // The original procedure goes back before the control is torn down, so the recorder never sees
    // the window's destruction.
    SetWindowLongPtrW(page_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    // Without this count the unchanged rows below would prove little, as a click that missed the
    // box would leave them unchanged too.
    EXPECT_GE(checkChanges, 1) << "the click reached the check box";
    EXPECT_EQ(SourceRows(), rows) << "the click changes nothing";
}

// What a person and a screen reader get of a database update from other sources: the page's
// accessible tree, the custom sources with their check boxes included.
TEST_F(UpdStatePageTest, CustomSourcesGolden) {
    Make(16385);
    S::UpdateBasesSettings settings;
    // Type 3 is needed here, being the one for which the page shows the custom source list.
    settings.CommonSettings.SourceOptions = S::Lockable<S::UpdateSourceOptions>(Sources(3, true));
    ASSERT_EQ(Send(Task(0), *Blob(settings).get()), S_OK);
    const std::string tree = pane_test::TreeOf(page_);
    EXPECT_EQ(tree, pane_test::Golden("update_state_page.tree", tree));
}

// Module update and update copy options; unknown values keep the texts of 294 and 301.
TEST_F(UpdStatePageTest, OptionsKeepTheirTextForUnknownValues) {
    Make(16386);
    S::UpdateComponentsSettings components;
    components.Action = S::Lockable<LONG>(2);
    components.ServerRebootAllowed = S::Lockable<bool>(true);
    ASSERT_EQ(Send(Task(0), *Blob(components).get()), S_OK);
    EXPECT_EQ(Text(294), L"Скопировать и установить критические обновления");
    EXPECT_EQ(Text(295), L"Да");
    EXPECT_TRUE(Visible(294));
    EXPECT_FALSE(Visible(301));
    // Only the action changes between the two records. Value 9 has no text of its own, so the one
    // set for 2 must stay.
    components.Action = S::Lockable<LONG>(9);
    ASSERT_EQ(Send(Task(0), *Blob(components).get()), S_OK);
    EXPECT_EQ(Text(294), L"Скопировать и установить критические обновления");
    // The next part needs a page of another type, and a control gets its type once, in Make.
    Destroy();

    Make(16387);
    S::RetranslateUpdatesSettings copy;
    copy.RetranslationMode = S::Lockable<LONG>(3);
    copy.RetranslationFolder = S::Lockable<std::wstring>(L"D:\\Updates");
    ASSERT_EQ(Send(Task(0), *Blob(copy).get()), S_OK);
    EXPECT_EQ(Text(301), L"Копировать обновления модулей и баз приложения");
    EXPECT_EQ(Text(303), L"D:\\Updates");
    EXPECT_TRUE(Visible(301));
    EXPECT_FALSE(Visible(294));
    copy.RetranslationMode = S::Lockable<LONG>(5);
    ASSERT_EQ(Send(Task(0), *Blob(copy).get()), S_OK);
    EXPECT_EQ(Text(301), L"Копировать обновления модулей и баз приложения");
}

// A task without a persistent id: its settings from the first of its report rows, and no
// properties link.
TEST_F(UpdStatePageTest, NilTaskReadsTheFirstHistoricalRow) {
    Make(16385);
    // Builds a report row the way the page will take it apart: the settings go into a tree, the
    // tree into bytes, the bytes into a history record and that into a VARIANT.
    const auto rowOf = [](LONG sourceType) {
        S::UpdateBasesSettings settings;
        settings.CommonSettings.SourceOptions =
            S::Lockable<S::UpdateSourceOptions>(Sources(sourceType, true));
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        S::WriteRecord(settings, *tree);
        std::vector<char> bytes;
        EXPECT_TRUE(tree->GetBinary(bytes, false));
        Orvex::Rpt::HistTaskSettings record;
        record.rtid = L"run";
        record.data.assign(bytes.begin(), bytes.end());
        unique_variant row;
        EXPECT_TRUE(Orvex::Rpt::RecordToRow(record, row.get()));
        return row;
    };
    // The two rows differ in source type, so the caption tells which was read: type 1 shows
    // StewardHub, while type 3 would show the text for other sources.
    const unique_variant first = rowOf(1);
    const unique_variant second = rowOf(3);
    platform::safearray_builder array;
    ASSERT_EQ(array.create(VT_VARIANT, 2), S_OK);
    // VariantCopy makes copies of its own, so the array and the two originals are freed
    // independently.
    ASSERT_EQ(VariantCopy(&array.data<VARIANT>()[0], first.get()), S_OK);
    ASSERT_EQ(VariantCopy(&array.data<VARIANT>()[1], second.get()), S_OK);
    unique_variant rows;
    ASSERT_EQ(array.move_into(rows.get()), S_OK);
    // The rows take the place of the settings argument, and the task is the one without a
    // persistent id.
    ASSERT_EQ(Send(Task(0, true), *rows.get()), S_OK);
    EXPECT_EQ(Text(289), L"StewardHub") << "the first row";
    EXPECT_FALSE(Visible(378));
}

// Statistics: the received data as a size, the module update's counters in its full rows, and a
// text in their place.
TEST_F(UpdStatePageTest, Statistics) {
    Make(16386);
    Orvex::UpdateTaskStatistics statistics;
    // The counters are all different, so values in the wrong rows would show. Row 1 adds the two
    // critical ones, 2 + 1 = 3; rows 2 and 3 show the 4 planned and the 5 errors unchanged.
    statistics.State.BytesReceived = 2048;
    statistics.CriticalAvailable = 2;
    statistics.MoreCriticalAvailable = 1;
    statistics.PlannedAvailable = 4;
    statistics.ApplyErrors = 5;
    unique_variant blob;
    ASSERT_TRUE(
        Orvex::detail::RecordToBytes(statistics, blob.get(), Orvex::SerializeUpdateStatistics));
    unique_variant none;
    ASSERT_EQ(Send(Task(0), *none.get(), *blob.get()), S_OK);
    const auto cell = [this](int row, int column) {
        wchar_t text[256] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 256;
        SendMessageW(Item(296), LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return std::wstring(text);
    };
    EXPECT_EQ(static_cast<int>(SendMessageW(Item(296), LVM_GETITEMCOUNT, 0, 0)), 4);
    EXPECT_FALSE(cell(0, 1).empty());
    EXPECT_EQ(cell(1, 1), L"3") << "keys 2 and 8";
    EXPECT_EQ(cell(2, 1), L"4");
    EXPECT_EQ(cell(3, 1), L"5");
    const unique_variant text = platform::testing::Text(L"Статистика недоступна");
    ASSERT_EQ(Send(Task(0), *none.get(), *text.get()), S_OK);
    // The message stands in column 0, where the first row's label was, and not in the value
    // column.
    EXPECT_EQ(cell(0, 0), L"Статистика недоступна");
}

// Unreadable input keeps what the page showed: a state of the wrong type, settings and
// statistics cut short; SetData still answers S_OK.
TEST_F(UpdStatePageTest, BadVariantsKeepWhatWasShown) {
    Make(16386);
    S::UpdateComponentsSettings components;
    components.Action = S::Lockable<LONG>(1);
    components.CommonSettings.SourceOptions = S::Lockable<S::UpdateSourceOptions>(Sources(1, true));
    Orvex::UpdateTaskStatistics statistics;
    statistics.ApplyErrors = 6;
    unique_variant counters;
    ASSERT_TRUE(
        Orvex::detail::RecordToBytes(statistics, counters.get(), Orvex::SerializeUpdateStatistics));
    // The readable baseline for all that follows: action 1, source type 1, six errors and state 3.
    ASSERT_EQ(Send(Task(3), *Blob(components).get(), *counters.get()), S_OK);
    const std::wstring status = Text(285);
    ASSERT_FALSE(status.empty());

    // Keeps the first half of the bytes and wraps them again as bytes, so the VARIANT still has
    // the expected type and only the record inside is incomplete.
    const auto cut = [](const VARIANT& whole) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(VariantToBinary(whole, bytes));
        bytes.resize(bytes.size() / 2);
        return platform::testing::Bytes(bytes);
    };
    const unique_variant badSettings = cut(*Blob(components).get());
    const unique_variant badStatistics = cut(*counters.get());
    // The state is readable although the other two arguments are not, so the status moves on to
    // that of state 11 while settings and statistics stay.
    Orvex::TaskInfo other = Task(11);
    ASSERT_EQ(Send(other, *badSettings.get(), *badStatistics.get()), S_OK);
    EXPECT_EQ(Text(294), L"Проверить наличие обновлений");
    EXPECT_EQ(Text(289), L"StewardHub");

    // A newer service's records are as unreadable.
    S::UpdateComponentsSettings rollback = components;
    rollback.Action = S::Lockable<LONG>(2);
    rollback.CommonSettings.SourceOptions = S::Lockable<S::UpdateSourceOptions>(Sources(3, true));
    const unique_variant newerSettings =
        pane_test::NewerBytes([&](basalt::Serialization::IContainer& c) {
            S::WriteRecord(rollback, c, S::SettingsForm::kService);
        });
    Orvex::UpdateTaskStatistics more = statistics;
    more.ApplyErrors = 9;
    const unique_variant newerStatistics = pane_test::NewerBytes(
        [&](basalt::Serialization::IContainer& c) { Orvex::SerializeUpdateStatistics(more, c); });
    const unique_variant newerState = pane_test::NewerContainer(
        [](basalt::Serialization::IContainer& c) { Orvex::TaskInfoSerializer::Write(Task(3), c); });
    const std::wstring counters0 = StatisticsText();
    const std::wstring status11 = Text(285);
    // Called directly because Send would build a readable state from a TaskInfo. That leaves the
    // pumping to the test.
    ASSERT_EQ(
        control_->SetData(*newerState.get(), *newerSettings.get(), *newerStatistics.get(),
                          *unique_variant().get(), *unique_variant().get(), nullptr, nullptr, 0),
        S_OK);
    Pump();
    EXPECT_EQ(Text(294), L"Проверить наличие обновлений");
    EXPECT_EQ(Text(289), L"StewardHub");
    EXPECT_EQ(StatisticsText(), counters0);
    EXPECT_EQ(Text(285), status11);

    // A plain number in place of the serialized task, so this state fails by its type and not by
    // its content.
    const unique_variant wrong = platform::testing::I4(7);
    unique_variant none;
    ASSERT_EQ(control_->SetData(*wrong.get(), *badSettings.get(), *none.get(), *none.get(),
                                *none.get(), nullptr, nullptr, 0),
              S_OK);
    Pump();
    EXPECT_NE(Text(285), status) << "the readable failed run of the call before";
    const std::wstring failed = Text(285);
    // Now the settings are empty as well, leaving the wrong state as the one argument that holds
    // anything.
    ASSERT_EQ(control_->SetData(*wrong.get(), *none.get(), *none.get(), *none.get(), *none.get(),
                                nullptr, nullptr, 0),
              S_OK);
    EXPECT_EQ(Text(285), failed) << "an unreadable state keeps the status";
}

}  // namespace
