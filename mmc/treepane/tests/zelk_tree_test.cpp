// The scan-scope editor as a node hosts it: activated in place in a real window, given its
// task through Init's VARIANTs, driven by real messages and a person's answers, and read back
// through GetSettings, its tabs, its splitters and the calls it makes on a recording node.
#include "zelk_tree.h"

#include "area_node_kind.h"
#include "golden.h"
#include "recording_taskpad.h"
#include "scan_policy_helpers.h"

#include "datastruct/record_io.h"
#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/variant_helpers.h"
#include "listrows/row_decoders.h"
#include "localizer/general_localizer.h"
#include "ole/ole_control.h"
#include "settings/app_settings_ser.h"
#include "settings/scan_security_level.h"
#include "settings/settings_change.h"
#include "settings/task_settings_ser.h"
#include "treepane/scope_editor.h"
#include "ui_host/display_list.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/safearray.h"
#include "com/safearray_view.h"
#include "testing/ui/ui_script.h"
#include "user/message.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Orvex::TreePane;
using Orvex::TaskInfo;
using platform::com_ptr;
using platform::unique_variant;
using platform::testing::ui::UiScript;

constexpr LONG kOnAccess = 4097;
constexpr LONG kOnDemand = 8193;
constexpr LONG kOnDemandNoSettings = 8194;
constexpr LONG kNetApp = 513;

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The node's side: what the editor asked of it.
class RecordingNode final
    : public platform::RefCounted<Orvex::ITemplatesProvider, Orvex::INodeSelector> {
public:
    HRESULT AddTemplate(VARIANT) noexcept override {
        ++added;
        return addResult;
    }
    HRESULT SaveSettings() noexcept override {
        ++saves;
        return saveResult;
    }
    HRESULT SelectNode(long) noexcept override { return S_OK; }
    HRESULT ActivateNode(long) noexcept override { return S_OK; }
    HRESULT ShowNodeProperties(long) noexcept override { return S_OK; }

    int added = 0;
    int saves = 0;
    HRESULT addResult = S_OK;
    HRESULT saveResult = S_OK;
};

template <class Record>
unique_variant Blob(const Record& record) {
    unique_variant out;
    EXPECT_TRUE(Orvex::detail::RecordToBytes(
        record, out.get(), [](const Record& r, basalt::Serialization::IContainer& c) {
            Orvex::Settings::WriteRecord(r, c, Orvex::Settings::SettingsForm::kService);
        }));
    return out;
}

template <class Record>
Record Read(const VARIANT& blob) {
    Record record;
    EXPECT_TRUE(Orvex::detail::RecordFromBytes(
        blob, record, [](Record& r, const basalt::Serialization::IContainer& c) {
            Orvex::Settings::ReadRecord(r, c, Orvex::Settings::SettingsForm::kService);
        }));
    return record;
}

unique_variant Task(LONG type, GUID id = GUID{7, 0, 0, {}}, LONG category = 0,
                    const wchar_t* name = L"Задача") {
    TaskInfo info;
    info.PersistentInfo.PersistentTaskId = id;
    info.PersistentInfo.Type = static_cast<Orvex::TaskType>(type);
    info.PersistentInfo.Category = static_cast<Orvex::TaskCategory>(category);
    info.PersistentInfo.Name = name;
    unique_variant out;
    EXPECT_TRUE(Orvex::TaskInfoSerializer::ToVariant(info, out.get()));
    return out;
}

unique_variant Bytes(std::vector<unsigned char> bytes) {
    unique_variant out;
    EXPECT_TRUE(BinaryToVariant(bytes, out.get()));
    return out;
}

unique_variant Text(const wchar_t* text) {
    unique_variant out;
    out->vt = VT_BSTR;
    out->bstrVal = SysAllocString(text);
    return out;
}

// The drive list as the host passes it: entries of kind, name, flag and six more items.
unique_variant Drives(const std::vector<std::pair<LONG, std::wstring>>& drives) {
    SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(drives.size()));
    for (LONG i = 0; i < static_cast<LONG>(drives.size()); ++i) {
        SAFEARRAY* entry = SafeArrayCreateVector(VT_VARIANT, 0, 9);
        unique_variant kind;
        kind->vt = VT_I4;
        kind->lVal = drives[static_cast<std::size_t>(i)].first;
        unique_variant name = Text(drives[static_cast<std::size_t>(i)].second.c_str());
        unique_variant flag;
        flag->vt = VT_BOOL;
        flag->boolVal = VARIANT_TRUE;
        LONG at = 0;
        EXPECT_EQ(SafeArrayPutElement(entry, &at, kind.get()), S_OK);
        at = 1;
        EXPECT_EQ(SafeArrayPutElement(entry, &at, name.get()), S_OK);
        at = 2;
        EXPECT_EQ(SafeArrayPutElement(entry, &at, flag.get()), S_OK);
        unique_variant item;
        item->vt = VT_ARRAY | VT_VARIANT;
        item->parray = entry;
        EXPECT_EQ(SafeArrayPutElement(list, &i, item.get()), S_OK);
    }
    unique_variant out;
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = list;
    return out;
}

template <class Settings>
boost::shared_ptr<typename Settings::ScanArea> Area(long kind, const std::wstring& name,
                                                    ScopeForm form) {
    auto area = boost::make_shared<typename Settings::ScanArea>();
    area->AreaType = AreaTypeFromKind(kind, form);
    area->AreaName = name;
    return area;
}

// The text library the state view reads, beside the module.
std::wstring TextFolder() { return GetModuleFolder(L"libtreepane.so"); }

class ZelkTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900,
                                  800, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
        ASSERT_EQ(CreateZELKTree(Orvex::IID_IZELKTree, editor_.put_void(), TextFolder()), S_OK);
        node_ = platform::MakeRefCounted<RecordingNode>();
    }
    void TearDown() override {
        if (editor_) {
            com_ptr<IOleInPlaceObject> inPlace = editor_.try_query<IOleInPlaceObject>();
            if (inPlace) inPlace->InPlaceDeactivate();
        }
        editor_.reset();
        if (parent_ != nullptr) DestroyWindow(parent_);
        Pump();
    }
    void Activate(RECT rect = {0, 0, 880, 760}) {
        com_ptr<IOleObject> object = editor_.try_query<IOleObject>();
        ASSERT_TRUE(object);
        ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &rect),
                  S_OK);
        com_ptr<IOleInPlaceObject> inPlace = editor_.try_query<IOleInPlaceObject>();
        ASSERT_EQ(inPlace->GetWindow(&window_), S_OK);
    }
    // A new editor in place of the one there, activated over rect.
    void Recreate(RECT rect = {0, 0, 880, 760}) {
        if (editor_) {
            com_ptr<IOleInPlaceObject> inPlace = editor_.try_query<IOleInPlaceObject>();
            if (inPlace) inPlace->InPlaceDeactivate();
        }
        editor_.reset();
        Pump();
        ASSERT_EQ(CreateZELKTree(Orvex::IID_IZELKTree, editor_.put_void(), TextFolder()), S_OK);
        Activate(rect);
    }
    CZELKTree& Editor() { return *static_cast<CZELKTree*>(editor_.get()); }
    HRESULT Init(const VARIANT& task, const VARIANT& settings, long mode = 1,
                 const VARIANT* password = nullptr, const VARIANT* policy = nullptr,
                 const VARIANT* templates = nullptr) {
        unique_variant none;
        unique_variant bytes = Bytes({1, 2, 3});
        unique_variant drives = Drives({{kNodeFixedDrive, L"C:"}, {kNodeFixedDrive, L"D:"}});
        platform::unique_bstr server(SysAllocString(L""));
        platform::unique_bstr user(SysAllocString(L""));
        const HRESULT hr =
            editor_->Init(1, task, settings, mode, server.get(),
                          static_cast<Orvex::ITemplatesProvider*>(node_.get()),
                          templates != nullptr ? *templates : *none.get(), *drives.get(),
                          user.get(), password != nullptr ? *password : *bytes.get(),
                          static_cast<Orvex::INodeSelector*>(node_.get()),
                          policy != nullptr ? *policy : *none.get());
        Pump();
        return hr;
    }
    std::vector<std::wstring> Tabs() {
        std::vector<std::wstring> tabs;
        for (std::size_t i = 0; i < Editor().tabs().GetTabCount(); ++i) {
            tabs.push_back(Editor().tabs().TabText(i));
        }
        return tabs;
    }
    unique_variant Settings() {
        unique_variant out;
        EXPECT_EQ(editor_->GetSettings(out.get()), S_OK);
        return out;
    }
    HRESULT SetData(const VARIANT& state, const VARIANT& settings, long changed) {
        unique_variant none;
        platform::unique_bstr a(SysAllocString(L""));
        platform::unique_bstr b(SysAllocString(L""));
        com_ptr<Orvex::IUpdStatePage> page = editor_.try_query<Orvex::IUpdStatePage>();
        const HRESULT hr = page->SetData(state, settings, *none.get(), *none.get(), *none.get(),
                                         a.get(), b.get(), changed);
        Pump();
        return hr;
    }
    // The area names the state page's scope list shows.
    std::vector<std::wstring> PageScope() {
        std::vector<std::wstring> names;
        const HWND list = ::GetDlgItem(Editor().statePage()->m_hWnd, 294);
        const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[512] = {};
            LVITEMW item{};
            item.pszText = text;
            item.cchTextMax = 512;
            SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
            names.emplace_back(text);
        }
        return names;
    }
    void ShowSettingsView() {
        PostMessageW(window_, kShowEditViewMessage, 1, 1);
        Pump();
        ASSERT_EQ(Editor().view(), 2);
    }

    HWND parent_ = nullptr;
    HWND window_ = nullptr;
    com_ptr<Orvex::IZELKTree> editor_;
    com_ptr<RecordingNode> node_;
};

Orvex::Settings::OasSettings TwoAreas() {
    Orvex::Settings::OasSettings s;
    s.ScanScope.value = {
        Area<Orvex::Settings::OasSettings>(kNodeFolder, L"C:\\Data\\", ScopeForm::kOnAccess),
        Area<Orvex::Settings::OasSettings>(kNodeFolder, L"D:\\Share\\", ScopeForm::kOnAccess)};
    return s;
}

// Init's failures leave the control as it was; a window is needed; the password copy the
// control keeps is gone after the call (nothing of it in GetSettings).
TEST_F(ZelkTreeTest, InitFailures) {
    unique_variant settings = Blob(TwoAreas());
    EXPECT_EQ(Init(*Task(kOnAccess).get(), *settings.get()), E_FAIL) << "no window yet";
    Activate();
    unique_variant notATask = Text(L"x");
    EXPECT_EQ(Init(*notATask.get(), *settings.get()), E_FAIL);
    EXPECT_EQ(Editor().layoutMode(), 0) << "nothing else changed";
    unique_variant textPassword = Text(L"secret");
    EXPECT_EQ(Init(*Task(kOnAccess).get(), *settings.get(), 1, textPassword.get()), E_INVALIDARG);
    EXPECT_EQ(Editor().layoutMode(), 0);
    EXPECT_EQ(Init(*Task(kOnAccess).get(), *settings.get()), S_OK);
    EXPECT_EQ(Editor().view(), 1) << "the overview first";
    long edit = 5;
    EXPECT_EQ(editor_->IsInEditMode(&edit), S_OK);
    EXPECT_EQ(edit, 0);
    EXPECT_EQ(editor_->IsInEditMode(nullptr), E_INVALIDARG);
}

// The application's tiered-storage setting reaches the sheet's tiered-storage page: 1 (not in
// use) locks its controls, another value frees them; an unreadable one is refused.
TEST_F(ZelkTreeTest, TieredStorageSettingReachesTheSheet) {
    Activate();
    unique_variant task = Task(8193);
    unique_variant settings = Blob(Orvex::Settings::OdsSettings{});
    ASSERT_EQ(Init(*task.get(), *settings.get()), S_OK);
    com_ptr<Orvex::IUpdStatePage> page = editor_.try_query<Orvex::IUpdStatePage>();
    ASSERT_TRUE(page);
    unique_variant notBytes = Text(L"x");
    EXPECT_EQ(page->SetHSMData(*notBytes.get()), E_FAIL);
    const auto& hsm = Editor().sheet().pages().hsm;
    EXPECT_FALSE(hsm.IsPolicyLocked(392));
    Orvex::Settings::HSMSettings off;
    off.ActionType.value = 1;
    EXPECT_EQ(page->SetHSMData(*Blob(off).get()), S_OK);
    EXPECT_TRUE(hsm.IsPolicyLocked(392));
    Orvex::Settings::HSMSettings on;
    on.ActionType.value = 2;
    EXPECT_EQ(page->SetHSMData(*Blob(on).get()), S_OK);
    EXPECT_FALSE(hsm.IsPolicyLocked(392));
}

// Catches callbacks kept past the window: the node holds the control, so a reference the
// control, its sheet or its overview keeps after its window is gone keeps both alive.
TEST_F(ZelkTreeTest, WindowGoneReleasesTheNodesCallbacks) {
    Activate();
    auto taskpad = platform::MakeRefCounted<pane_test::RecordingTaskpad>();
    ASSERT_EQ(Init(*Task(kOnAccess).get(), *Blob(TwoAreas()).get()), S_OK);
    com_ptr<Orvex::IUpdStatePage> page = editor_.try_query<Orvex::IUpdStatePage>();
    long fullStatistics = 0;
    ASSERT_EQ(page->Init(kOnAccess, &fullStatistics, taskpad.get()), S_OK);
    ShowSettingsView();
    const auto references = [](IUnknown* object) {
        object->AddRef();
        return object->Release();
    };
    IUnknown* node = static_cast<Orvex::ITemplatesProvider*>(node_.get());
    EXPECT_GT(references(node), 1u);
    EXPECT_GT(references(taskpad.get()), 1u);
    com_ptr<IOleInPlaceObject> inPlace = editor_.try_query<IOleInPlaceObject>();
    ASSERT_EQ(inPlace->InPlaceDeactivate(), S_OK);
    Pump();
    EXPECT_EQ(references(node), 1u);
    EXPECT_EQ(references(taskpad.get()), 1u);
}

// The tabs by task type.
TEST_F(ZelkTreeTest, TabsPerTaskType) {
    Activate();
    const struct {
        LONG type;
        std::vector<std::wstring> tabs;
    } cases[] = {
        {kOnAccess, {L"Обзор и управление", L"Настройка области защиты"}},
        {kNetApp, {L"Обзор и управление", L"Настройка области защиты"}},
        {kOnDemand, {L"Обзор и управление", L"Настройка области проверки"}},
        {kOnDemandNoSettings, {L"Обзор и управление"}},
    };
    for (const auto& c : cases) {
        Recreate();
        unique_variant none;
        EXPECT_EQ(Init(*Task(c.type).get(), *none.get()), S_OK) << c.type;
        EXPECT_EQ(Tabs(), c.tabs) << c.type;
    }
}

// The areas of each kind come back from GetSettings as they were given, their descriptions
// too (a group's area has no name of its own), with the on-demand task's own flags kept.
TEST_F(ZelkTreeTest, SettingsOfEachKindComeBack) {
    Activate();
    {
        auto given = TwoAreas();
        auto group = Area<Orvex::Settings::OasSettings>(kNodeHardDisks, L"", ScopeForm::kOnAccess);
        group->AreaDesc = L"Жесткие диски";
        given.ScanScope.value.push_back(group);
        EXPECT_EQ(Init(*Task(kOnAccess).get(), *Blob(given).get()), S_OK);
        const auto back = Read<Orvex::Settings::OasSettings>(*Settings().get());
        EXPECT_TRUE(Orvex::Settings::ScopeEquivalent(back, given));
        std::vector<std::wstring> descriptions;
        for (const auto& area : back.ScanScope.value) descriptions.push_back(area->AreaDesc);
        std::sort(descriptions.begin(), descriptions.end());
        EXPECT_EQ(descriptions, (std::vector<std::wstring>{L"", L"", L"Жесткие диски"}));
    }
    {
        Recreate();
        Orvex::Settings::NetAppMonitorSettings given;
        given.ScanScope.value = {Area<Orvex::Settings::NetAppMonitorSettings>(
            kNodeNetworkResource, L"\\\\filer\\vol", ScopeForm::kNetApp)};
        EXPECT_EQ(Init(*Task(kNetApp).get(), *Blob(given).get(), 3), S_OK);
        const auto back = Read<Orvex::Settings::NetAppMonitorSettings>(*Settings().get());
        EXPECT_EQ(back.ScanScope.Effective().size(), 1u);
    }
    {
        Recreate();
        Orvex::Settings::OdsSettings given;
        given.ScanScope.value = {
            Area<Orvex::Settings::OdsSettings>(kNodeFolder, L"C:\\Data\\", ScopeForm::kOnDemand)};
        given.ScanCriticalAreasTaskFlag.value = true;
        given.UseLowPriorityProcess.value = true;
        EXPECT_EQ(Init(*Task(kOnDemand).get(), *Blob(given).get()), S_OK);
        const auto back = Read<Orvex::Settings::OdsSettings>(*Settings().get());
        EXPECT_TRUE(Orvex::Settings::ScopeEquivalent(back, given));
        EXPECT_TRUE(back.ScanCriticalAreasTaskFlag.value);
        EXPECT_TRUE(back.UseLowPriorityProcess.value);
    }
}

// An error text in place of settings is kept and handed back; a later VT_BSTR from the state
// refresh drops the settings tab and shows the overview.
TEST_F(ZelkTreeTest, ErrorTextInPlaceOfSettings) {
    Activate();
    unique_variant error = Text(L"Служба недоступна");
    EXPECT_EQ(Init(*Task(kOnAccess).get(), *error.get()), S_OK);
    unique_variant back = Settings();
    ASSERT_EQ(back->vt, VT_BSTR);
    EXPECT_EQ(std::wstring(back->bstrVal), L"Служба недоступна");

    EXPECT_EQ(Init(*Task(kOnAccess).get(), *Blob(TwoAreas()).get()), S_OK);
    ShowSettingsView();
    EXPECT_EQ(SetData(*Task(kOnAccess).get(), *error.get(), 0), S_OK);
    EXPECT_EQ(Tabs(), std::vector<std::wstring>{L"Обзор и управление"});
    EXPECT_EQ(Editor().view(), 1);
    EXPECT_EQ(node_->saves, 0) << "leaving without asking";
    EXPECT_EQ(SetData(*Task(kOnAccess).get(), *Blob(TwoAreas()).get(), 0), S_OK);
    EXPECT_EQ(Tabs().size(), 2u) << "settings again: the tab is back";
}

// Changed settings from elsewhere: compared by scope as multisets, asked about in the settings
// view (Да reloads, Нет keeps), reloaded at once in the overview; a refresh while the question
// is open returns at once and reaches nothing.
TEST_F(ZelkTreeTest, SettingsChangedElsewhere) {
    using Orvex::Settings::OasSettings;
    Activate();
    const auto a = [] {
        return Area<OasSettings>(kNodeFolder, L"C:\\Data\\", ScopeForm::kOnAccess);
    };
    const auto b = [] {
        return Area<OasSettings>(kNodeFolder, L"D:\\Share\\", ScopeForm::kOnAccess);
    };
    OasSettings twoA;
    twoA.ScanScope.value = {a(), a()};
    OasSettings reordered;
    reordered.ScanScope.value = {b(), a()};
    reordered.UseNubis.value = !reordered.UseNubis.value;
    OasSettings onlyB;
    onlyB.ScanScope.value = {b()};

    struct Case {
        const char* label;
        const OasSettings* incoming;
        bool settingsView;
        int answer;  // 0: no question expected
        bool reloaded;
        bool distinct;  // the incoming areas differ from each other: the model keeps them all
    };
    const Case cases[] = {
        {"same areas in another order, another field", &reordered, true, 0, false, false},
        {"[A, A] against [A, B]", &twoA, true, IDYES, true, false},
        {"answered no", &onlyB, true, IDNO, false, true},
        {"answered yes", &onlyB, true, IDYES, true, true},
        {"in the overview: at once", &onlyB, false, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Recreate();  // a fresh state page, its scope list empty
        ASSERT_EQ(Init(*Task(kOnAccess).get(), *Blob(TwoAreas()).get()), S_OK);
        ASSERT_TRUE(PageScope().empty());
        if (c.settingsView) ShowSettingsView();
        UiScript script;
        if (c.answer != 0) {
            script.AnswerMessageBox(c.answer);
        }
        unique_variant incoming = Blob(*c.incoming);
        EXPECT_EQ(SetData(*Task(kOnAccess).get(), *incoming.get(), 1), S_OK);
        ASSERT_EQ(script.asked().size(), c.answer != 0 ? 1u : 0u);
        if (c.answer != 0) {
            EXPECT_EQ(script.asked()[0],
                      L"message box: " + LoadText(5051) + L" | " + LoadText(5203));
        }
        std::vector<std::wstring> shown;
        for (const auto& area : c.incoming->ScanScope.Effective()) shown.push_back(area->AreaName);
        EXPECT_EQ(PageScope(), shown) << "the state page shows what came in";
        const auto now = Read<OasSettings>(*Settings().get());
        if (c.distinct) {
            EXPECT_EQ(Orvex::Settings::ScopeEquivalent(now, *c.incoming), c.reloaded);
        }
        EXPECT_EQ(Orvex::Settings::ScopeEquivalent(now, TwoAreas()), !c.reloaded);
    }
}

// A refresh that arrives while the question is on screen: S_OK, the state page not reached.
TEST_F(ZelkTreeTest, RefreshWhileTheQuestionIsOpen) {
    Activate();
    ASSERT_EQ(Init(*Task(kOnAccess).get(), *Blob(TwoAreas()).get()), S_OK);
    ShowSettingsView();
    Orvex::Settings::OasSettings other;
    other.ScanScope.value = {
        Area<Orvex::Settings::OasSettings>(kNodeFolder, L"D:\\Share\\", ScopeForm::kOnAccess)};
    Orvex::Settings::OasSettings later;
    later.ScanScope.value = {
        Area<Orvex::Settings::OasSettings>(kNodeFolder, L"E:\\Later\\", ScopeForm::kOnAccess)};
    unique_variant incoming = Blob(other);
    unique_variant refresh = Blob(later);
    HRESULT inner = E_FAIL;
    int questions = 0;
    std::vector<std::wstring> shownBefore, shownAfter;
    const auto previous = platform::ui_host::SetQuestionHandler(
        [&](const platform::ui_host::Question&) -> std::optional<platform::ui_host::Answer> {
            if (++questions == 1) {
                shownBefore = PageScope();
                inner = SetData(*Task(kOnAccess).get(), *refresh.get(), 1);
                shownAfter = PageScope();
            }
            return platform::ui_host::Answer{IDNO, L""};
        });
    EXPECT_EQ(SetData(*Task(kOnAccess).get(), *incoming.get(), 1), S_OK);
    platform::ui_host::SetQuestionHandler(previous);
    EXPECT_EQ(inner, S_OK);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(shownBefore, std::vector<std::wstring>{L"D:\\Share\\"});
    EXPECT_EQ(shownAfter, shownBefore) << "the refresh did not reach the state page";
    EXPECT_EQ(PageScope(), shownBefore);
}

// Leaving the settings view saves through the node; E_ABORT restores what was loaded (or last
// saved) and rebuilds the layout that was in force.
TEST_F(ZelkTreeTest, LeavingTheSettingsViewSaves) {
    Activate();
    ASSERT_EQ(Init(*Task(kOnAccess).get(), *Blob(TwoAreas()).get(), 3), S_OK);
    ShowSettingsView();
    // An exclusion made in the model stands for a person's edit.
    Editor().model().SetNodeCheck(kNodeFixedDrive, {L"C:"}, false, nullptr, true);
    node_->saveResult = E_ABORT;
    PostMessageW(window_, kShowEditViewMessage, 0, 1);
    Pump();
    EXPECT_EQ(node_->saves, 1);
    EXPECT_EQ(Editor().view(), 1);
    EXPECT_EQ(Editor().layoutMode(), 3);
    const auto back = Read<Orvex::Settings::OasSettings>(*Settings().get());
    EXPECT_TRUE(Orvex::Settings::ScopeEquivalent(back, TwoAreas()));
    EXPECT_TRUE(back.ExcludedFromScanScope.Effective().empty()) << "the edit is gone";

    ShowSettingsView();
    Editor().model().SetNodeCheck(kNodeFixedDrive, {L"C:"}, false, nullptr, true);
    node_->saveResult = S_OK;
    PostMessageW(window_, kShowEditViewMessage, 0, 1);
    Pump();
    EXPECT_EQ(node_->saves, 2);
    EXPECT_FALSE(Read<Orvex::Settings::OasSettings>(*Settings().get())
                     .ExcludedFromScanScope.Effective()
                     .empty())
        << "saved: kept";
}

// Layout modes: the current mode changes nothing; the splitter of the mode shows in the
// settings view only; into a list mode the list is filled anew every time.
TEST_F(ZelkTreeTest, LayoutModes) {
    Activate();
    ASSERT_EQ(Init(*Task(kOnAccess).get(), *Blob(TwoAreas()).get(), 1), S_OK);
    EXPECT_FALSE(IsWindowVisible(Editor().splitter(false))) << "the overview hides both";
    ShowSettingsView();
    EXPECT_TRUE(IsWindowVisible(Editor().splitter(false)));
    EXPECT_FALSE(IsWindowVisible(Editor().splitter(true)));
    EXPECT_TRUE(IsWindowVisible(Editor().tree().m_hWnd));
    const struct {
        long mode;
        bool vertical;
        bool tree;
    } modes[] = {{2, true, true}, {3, false, false}, {4, true, false}, {1, false, true}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        EXPECT_EQ(editor_->SetDisplayMode(m.mode), S_OK);
        Pump();
        EXPECT_EQ(Editor().layoutMode(), m.mode);
        EXPECT_TRUE(IsWindowVisible(Editor().splitter(m.vertical)));
        EXPECT_FALSE(IsWindowVisible(Editor().splitter(!m.vertical)));
        EXPECT_EQ(IsWindowVisible(Editor().tree().m_hWnd) != FALSE, m.tree);
        EXPECT_EQ(IsWindowVisible(Editor().list().m_hWnd) != FALSE, !m.tree);
        EXPECT_EQ(GetParent(Editor().sheet().m_hWnd), Editor().splitter(m.vertical));
    }
    const HWND focus = GetFocus();
    EXPECT_EQ(editor_->SetDisplayMode(1), S_OK);
    EXPECT_EQ(GetFocus(), focus) << "the same mode: no focus change";
}

// The first splitter position leaves the sheet its height plus 10 when the tree keeps more
// than 80 pixels, else the middle; a pane too small keeps the request until it has a size,
// and the thread reaches idle meanwhile.
TEST_F(ZelkTreeTest, FirstSplitterPosition) {
    Activate({0, 0, 880, 760});
    ASSERT_EQ(Init(*Task(kOnAccess).get(), *Blob(TwoAreas()).get(), 1), S_OK);
    RECT client{};
    GetClientRect(Editor().splitter(false), &client);
    const int sheetHeight = Editor().sheet().minimumSize().cy;
    ASSERT_GT(client.bottom - (sheetHeight + 10), 80);
    EXPECT_EQ(Editor().splitterPos(false), client.bottom - (sheetHeight + 10));

    Recreate({0, 0, 880, 20});
    ASSERT_EQ(Init(*Task(kOnAccess).get(), *Blob(TwoAreas()).get(), 1), S_OK);
    EXPECT_TRUE(Editor().splitterPending()) << "no height: kept";
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "nothing posted again";
    MoveWindow(window_, 0, 0, 880, 200, TRUE);
    Pump();
    EXPECT_FALSE(Editor().splitterPending());
    GetClientRect(Editor().splitter(false), &client);
    EXPECT_GT(client.bottom, 0);
    const int expected = client.bottom - (sheetHeight + 10) > 80
                             ? client.bottom - (sheetHeight + 10)
                             : (client.bottom - 4) / 2;
    EXPECT_NEAR(Editor().splitterPos(false), expected, 4);
}

// The template limit: with 100 templates the sheet's "Сохранить как шаблон..." is refused
// with the message; with 99 the dialog runs and the node's accepted template is kept.
TEST_F(ZelkTreeTest, TemplateLimit) {
    Activate();
    ASSERT_EQ(Init(*Task(kOnAccess).get(), *Blob(TwoAreas()).get(), 1), S_OK);
    for (int i = 0; i < 99; ++i) {
        Orvex::Settings::TaskSettingsTemplate t;
        t.Name = L"Шаблон " + std::to_wstring(i);
        Editor().model().AddOrReplaceTemplate(t);
    }
    {
        UiScript script;
        script.WhenDialog(216, [](platform::testing::ui::DialogDriver& d) {
            SetDlgItemTextW(d.dialog(), 276, L"Сотый");
            d.Click(IDOK);
        });
        PostMessageW(window_, WM_SHEET_SAVE_TEMPLATE, 0, 0);
        Pump();
        EXPECT_EQ(node_->added, 1);
        EXPECT_EQ(Editor().model().GetTemplates().size(), 100u);
    }
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        PostMessageW(window_, WM_SHEET_SAVE_TEMPLATE, 0, 0);
        Pump();
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0],
                  L"message box: " + LoadText(5051) +
                      L" | Превышено максимально допустимое число шаблонов настроек.");
        EXPECT_EQ(node_->added, 1);
        EXPECT_EQ(Editor().model().GetTemplates().size(), 100u);
    }
}

// A node with no entry of its own whose settings a page changed becomes checked and explicit
// when the selection leaves it; a selection left unchanged stores nothing.
TEST_F(ZelkTreeTest, CommitOnSelectionChange) {
    Activate();
    Orvex::Settings::OasSettings none;
    ASSERT_EQ(Init(*Task(kOnAccess).get(), *Blob(none).get(), 1), S_OK);
    ShowSettingsView();
    CMegaTree& tree = Editor().tree();
    const HTREEITEM root = tree.RootItem();
    const HTREEITEM hardDisks = tree.FindChildOfKind(root, kNodeHardDisks);
    ASSERT_NE(hardDisks, nullptr);
    const HTREEITEM drive = tree.ChildOf(hardDisks);
    ASSERT_NE(drive, nullptr);
    SendMessageW(tree.m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(drive));
    Pump();
    ASSERT_EQ(Editor().sheet().viewMode(), 1) << "the level page first";
    // Nothing changed: moving on stores nothing.
    SendMessageW(tree.m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hardDisks));
    Pump();
    EXPECT_TRUE(Read<Orvex::Settings::OasSettings>(*Settings().get()).ScanScope.value.empty());

    SendMessageW(tree.m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(drive));
    Pump();
    const HWND level = GetDlgItem(PropSheet_GetCurrentPageHwnd(Editor().sheet().m_hWnd), 264);
    ASSERT_NE(level, nullptr);
    SendMessageW(level, CB_SETCURSEL, 2, 0);  // "Максимальная скорость"
    SendMessageW(GetParent(level), WM_COMMAND, MAKEWPARAM(264, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(level));
    SendMessageW(tree.m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hardDisks));
    Pump();
    EXPECT_EQ(tree.GetCheckState(drive), kStateChecked);
    const auto back = Read<Orvex::Settings::OasSettings>(*Settings().get());
    ASSERT_EQ(back.ScanScope.value.size(), 1u);
    EXPECT_EQ(Orvex::Settings::ScanSettingsSecurityLevel(back.ScanScope.value[0]->ScanSettings),
              Orvex::Settings::kSecurityLevelMaxSpeed);
}

// A list check box: refused for a category-3 task (the echo skipped, the model unchanged),
// accepted otherwise.
TEST_F(ZelkTreeTest, ListCheckBoxes) {
    for (const LONG category : {0, 3}) {
        SCOPED_TRACE(category);
        Recreate();
        ASSERT_EQ(
            Init(*Task(kOnAccess, GUID{7, 0, 0, {}}, category).get(), *Blob(TwoAreas()).get(), 3),
            S_OK);
        ShowSettingsView();
        const HWND list = Editor().list().m_hWnd;
        ASSERT_GT(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
        LVITEMW item{};
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = INDEXTOSTATEIMAGEMASK(kStateUnchecked);
        SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
        Pump();
        const UINT state =
            static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK)) >> 12;
        const auto back = Read<Orvex::Settings::OasSettings>(*Settings().get());
        if (category == 3) {
            EXPECT_EQ(state, kStateChecked) << "put back";
            EXPECT_EQ(back.ScanScope.Effective().size(), 2u);
        } else {
            EXPECT_EQ(state, kStateUnchecked);
            EXPECT_EQ(back.ScanScope.Effective().size(), 1u);
            EXPECT_EQ(back.ExcludedFromScanScope.Effective().size(), 1u);
        }
    }
}

// A template applied to the selected row of a list layout, or to the tree's item in a tree
// layout (which also checks it), shows in the sheet at once.
TEST_F(ZelkTreeTest, TemplateAppliedInBothLayouts) {
    Orvex::Settings::OasScanSettings fast;
    Orvex::Settings::ApplyScanSettingsSecurityLevel(fast, Orvex::Settings::kSecurityLevelMaxSpeed);
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    Orvex::Settings::WriteRecord(fast, *tree);
    std::vector<char> bytes;
    ASSERT_TRUE(tree->GetBinary(bytes, false));
    Orvex::Settings::TaskSettingsTemplate t;
    t.Key = kOnAccess;
    t.Name = L"Быстрый";
    t.Settings.assign(bytes.begin(), bytes.end());
    for (const long mode : {3L, 1L}) {
        SCOPED_TRACE(mode);
        Recreate();
        // The list shows the task's areas; the tree every drive.
        const auto given = mode == 3 ? TwoAreas() : Orvex::Settings::OasSettings{};
        ASSERT_EQ(Init(*Task(kOnAccess).get(), *Blob(given).get(), mode), S_OK);
        ShowSettingsView();
        Editor().model().AddOrReplaceTemplate(t);
        HTREEITEM drive = nullptr;
        if (mode == 3) {
            LVITEMW item{};
            item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            item.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(Editor().list().m_hWnd, LVM_SETITEMSTATE, 0,
                         reinterpret_cast<LPARAM>(&item));
        } else {
            CMegaTree& areas = Editor().tree();
            drive = areas.ChildOf(areas.FindChildOfKind(areas.RootItem(), kNodeHardDisks));
            ASSERT_NE(drive, nullptr);
            SendMessageW(areas.m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(drive));
        }
        Pump();
        ASSERT_EQ(Editor().sheet().viewMode(), 1);
        EXPECT_NE(Editor().sheet().levelPage().level(), Orvex::Settings::kSecurityLevelMaxSpeed);
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(100, 0), 0);
        Pump();
        EXPECT_EQ(Editor().sheet().levelPage().level(), Orvex::Settings::kSecurityLevelMaxSpeed);
        if (drive != nullptr) {
            EXPECT_EQ(Editor().tree().GetCheckState(drive), kStateChecked);
        }
    }
}

// Whether the ops, nested ones included, draw the text.
bool Draws(const ui_host::OpList& ops, const std::wstring& text) {
    for (const auto& op : ops) {
        if (op.kind == ui_host::OpKind::kText && op.text == text) return true;
        if (op.nested && Draws(*op.nested, text)) return true;
    }
    return false;
}

// The banner shows the task's name from the state the host sends, and follows a new one.
TEST_F(ZelkTreeTest, BannerShowsTheTaskName) {
    Activate();
    ASSERT_EQ(Init(*Task(kOnAccess).get(), *Blob(TwoAreas()).get()), S_OK);
    const auto painted = [this] {
        ui_host::ClearWindowOps(window_);
        InvalidateRect(window_, nullptr, TRUE);
        UpdateWindow(window_);
        return ui_host::WindowOps(window_);
    };
    unique_variant none;
    EXPECT_EQ(SetData(*Task(kOnAccess, GUID{7, 0, 0, {}}, 0, L"Постоянная защита файлов").get(),
                      *Blob(TwoAreas()).get(), 0),
              S_OK);
    EXPECT_TRUE(Draws(painted(), L"Постоянная защита файлов"));
    EXPECT_EQ(SetData(*Task(kOnAccess, GUID{7, 0, 0, {}}, 0, L"Другое имя").get(),
                      *Blob(TwoAreas()).get(), 0),
              S_OK);
    const auto ops = painted();
    EXPECT_TRUE(Draws(ops, L"Другое имя"));
    EXPECT_FALSE(Draws(ops, L"Постоянная защита файлов"));
}

// What a window hears of the wheel and of F5, before its own procedure.
WNDPROC g_before = nullptr;
std::vector<UINT>* g_keys = nullptr;
LRESULT Listening(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (g_keys != nullptr && (message == WM_MOUSEWHEEL ||
                              (message == WM_KEYDOWN && wparam == static_cast<WPARAM>(VK_F5)))) {
        g_keys->push_back(message);
    }
    return CallWindowProcW(g_before, window, message, wparam, lparam);
}

// F5 reaches the tree only in the settings view of a tree layout, and the key goes on to the
// host in every case.
TEST_F(ZelkTreeTest, F5RefreshesTheTreeOnlyInItsLayouts) {
    Activate();
    ASSERT_EQ(Init(*Task(kOnAccess).get(), *Blob(TwoAreas()).get(), 1), S_OK);
    std::vector<UINT> heard;
    g_keys = &heard;
    const HWND tree = Editor().tree().m_hWnd;
    g_before = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Listening)));
    com_ptr<IOleInPlaceActiveObject> active = editor_.try_query<IOleInPlaceActiveObject>();
    MSG key{};
    key.hwnd = window_;
    key.message = WM_KEYDOWN;
    key.wParam = VK_F5;
    const auto press = [&] {
        heard.clear();
        EXPECT_EQ(active->TranslateAccelerator(&key), S_FALSE) << "passed on";
        return heard.size();
    };
    EXPECT_EQ(press(), 0u) << "the overview";
    ShowSettingsView();
    EXPECT_EQ(press(), 1u) << "layout 1";
    ASSERT_EQ(editor_->SetDisplayMode(3), S_OK);
    EXPECT_EQ(press(), 0u) << "a list layout";
    ASSERT_EQ(editor_->SetDisplayMode(2), S_OK);
    EXPECT_EQ(press(), 1u) << "layout 2";
    SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_before));
    g_keys = nullptr;
}

// A wheel the list passes on while the cursor is over the tree scrolls the tree (and the list
// is told not to); over the list itself the list scrolls; over nothing the wheel is swallowed.
TEST_F(ZelkTreeTest, WheelGoesToTheViewUnderTheCursor) {
    Activate();
    ASSERT_EQ(Init(*Task(kOnAccess).get(), *Blob(TwoAreas()).get(), 2), S_OK);
    ShowSettingsView();
    const HWND tree = Editor().tree().m_hWnd;
    const HWND sheet = Editor().sheet().m_hWnd;
    const HWND list = Editor().list().m_hWnd;
    std::vector<UINT> heard;
    g_keys = &heard;
    g_before = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Listening)));
    const auto centre = [](HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    const auto redirect = [&](HWND sender, POINT at) {
        SetCursorPos(at.x, at.y);
        heard.clear();
        const LRESULT answer = SendMessageW(window_, WM_SHEET_WHEEL, MAKEWPARAM(0, 120),
                                            reinterpret_cast<LPARAM>(sender));
        Pump();
        return answer;
    };
    EXPECT_EQ(redirect(sheet, centre(tree)), 0) << "the sender does not scroll";
    EXPECT_EQ(heard, std::vector<UINT>{WM_MOUSEWHEEL}) << "the tree does";
    EXPECT_EQ(GetFocus(), tree);
    EXPECT_EQ(redirect(tree, centre(tree)), 1) << "over itself: it scrolls itself";
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(redirect(list, centre(tree)), 0) << "a hidden list: the tree under the cursor";
    EXPECT_EQ(heard, std::vector<UINT>{WM_MOUSEWHEEL});
    RECT frame{};
    GetWindowRect(window_, &frame);
    EXPECT_EQ(redirect(sheet, POINT{frame.left + 2, frame.top + 2}), 0) << "over the banner";
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(SendMessageW(window_, WM_SHEET_WHEEL, 0, 0), 1) << "no sender: it scrolls itself";
    SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_before));
    g_keys = nullptr;
}

// The on-demand policy: from the VARIANT, else from the first area's locks and policy values,
// also when the VARIANT's bytes do not read; a VARIANT of another type leaves the default.
TEST_F(ZelkTreeTest, OnDemandPolicy) {
    using Orvex::Settings::OdsSettings;
    Activate();
    OdsSettings given;
    given.ScanScope.value = {Area<OdsSettings>(kNodeFolder, L"C:\\Data\\", ScopeForm::kOnDemand)};
    auto& first = given.ScanScope.value[0]->ScanSettings;
    first.ScanType.locked = true;
    first.ScanType.policyValue = Orvex::Settings::kScanTypeByExtensionList;
    const auto fromFirst = PolicyFromScanSettings(first);
    ASSERT_FALSE(fromFirst == Orvex::Settings::ScanSettingsPolicy{});
    unique_variant garbage = Bytes({1, 2, 3});
    unique_variant number;
    number->vt = VT_I4;
    number->lVal = 5;
    const struct {
        const char* label;
        const VARIANT* policy;
        bool first;
    } cases[] = {{"none", nullptr, true},
                 {"bytes that do not read", garbage.get(), true},
                 {"another type", number.get(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(Init(*Task(kOnDemand).get(), *Blob(given).get(), 1, nullptr, c.policy), S_OK);
        EXPECT_EQ(Editor().model().GetScanPolicy() == fromFirst, c.first);
        if (!c.first) {
            EXPECT_TRUE(Editor().model().GetScanPolicy() == Orvex::Settings::ScanSettingsPolicy{});
        }
    }
    // A locked ScanType: the level list in the sheet is locked too.
    ASSERT_EQ(Init(*Task(kOnDemand).get(), *Blob(given).get(), 1), S_OK);
    ShowSettingsView();
    const HWND page = PropSheet_GetCurrentPageHwnd(Editor().sheet().m_hWnd);
    ASSERT_NE(GetDlgItem(page, 264), nullptr);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 264)));
}

// What a person and a screen reader get of an on-demand task's settings view in the horizontal
// list layout with its folder row selected: the rows with their suffixes and levels,
// and the level page of the selected row with its level ("Максимальная скорость") and texts.
TEST_F(ZelkTreeTest, OnDemandListLayoutGolden) {
    using Orvex::Settings::OdsSettings;
    Activate();
    OdsSettings given;
    given.ScanScope.value = {Area<OdsSettings>(kNodeHardDisks, L"", ScopeForm::kOnDemand),
                             Area<OdsSettings>(kNodeFolder, L"C:\\Data\\", ScopeForm::kOnDemand)};
    Orvex::Settings::ApplyScanSettingsSecurityLevel(given.ScanScope.value[1]->ScanSettings,
                                                    Orvex::Settings::kSecurityLevelMaxSpeed);
    ASSERT_EQ(Init(*Task(kOnDemand).get(), *Blob(given).get(), 3), S_OK);
    ShowSettingsView();
    const HWND list = Editor().list().m_hWnd;
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
    Pump();
    const std::string tree = pane_test::TreeOf(Editor().splitter(false));
    EXPECT_EQ(tree, pane_test::Golden("ods_editor_list_layout.tree", tree));
}

// An on-demand task without an id of its own takes its settings from the first "hsettings" row;
// a state without an id drops the settings tab.
TEST_F(ZelkTreeTest, HistoricalSettings) {
    using Orvex::Settings::OdsSettings;
    Activate();
    OdsSettings settings;
    settings.UseLowPriorityProcess.value = true;
    settings.ScanScope.value = {Area<OdsSettings>(kNodeFolder, L"C:\\Old\\", ScopeForm::kOnDemand)};
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    Orvex::Settings::WriteRecord(settings, *tree);
    std::vector<char> bytes;
    ASSERT_TRUE(tree->GetBinary(bytes, false));
    Orvex::Rpt::HistTaskSettings record;
    record.rtid = L"run";
    record.data.assign(bytes.begin(), bytes.end());
    unique_variant row;
    ASSERT_TRUE(Orvex::Rpt::RecordToRow(record, row.get()));
    platform::safearray_builder array;
    ASSERT_EQ(array.create(VT_VARIANT, 1), S_OK);
    ASSERT_EQ(VariantCopy(&array.data<VARIANT>()[0], row.get()), S_OK);
    unique_variant rows;
    ASSERT_EQ(array.move_into(rows.get()), S_OK);

    ASSERT_EQ(Init(*Task(kOnDemand, GUID_NULL).get(), *rows.get()), S_OK);
    const auto back = Read<OdsSettings>(*Settings().get());
    ASSERT_EQ(back.ScanScope.Effective().size(), 1u);
    EXPECT_TRUE(back.UseLowPriorityProcess.value);
    EXPECT_EQ(SetData(*Task(kOnDemand, GUID_NULL).get(), *Blob(settings).get(), 0), S_OK);
    EXPECT_EQ(Tabs(), std::vector<std::wstring>{L"Обзор и управление"});
}

}  // namespace
