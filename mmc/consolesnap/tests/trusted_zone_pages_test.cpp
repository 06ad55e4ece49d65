// The trusted-zone sheet as a person uses it through the console host: the exclusion rules and
// trusted processes pages with their dialogs, what reaches the service on apply, the policy
// locks, and the faults the pages guard against (a changed rule confirmed unchanged, a process
// removed and added again, a cached section that does not unpack, a refused save).
#include "orvex_snapin.h"
#include "snapcore_test_support.h"
#include "static_node.h"
#include "trusted_zone_pack.h"

#include "basalt/serialization/stldt_container.h"
#include "connector/connector.h"
#include "connector_testing/worker_seams.h"
#include "consolesnap/class_ids.h"
#include "datastruct/proc_snapshot_ser.h"
#include "datastruct/product_info.h"
#include "datastruct/record_io.h"
#include "datastruct/variant_helpers.h"
#include "ui_host/describe.h"
#include "ui_host/display_list.h"
#include "ui_host/modal_loop.h"
#include "ui_host/sheets.h"
#include "wtl/list_view.h"

#include "com/owners.h"
#include "controls/list_view.h"
#include "controls/property_sheet.h"
#include "mmc/console_host.h"
#include "testing/temp_folder.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/draw.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using Orvex::COrvexSnapIn;
using platform::mmc::ConsoleHost;
using platform::mmc::HostOptions;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using snapcore_test::OpenSheet;
using snapcore_test::Pump;
using snapcore_test::Utf8;
namespace ui_host = platform::ui_host;
using Rule = S::TrustedZoneSettings::ExclusionRule;
using Process = S::TrustedZoneSettings::TrustedProcess;

// The menu command that OpenTrustedZone runs on the root item.
constexpr LONG kTrustedZone = 32847;

// Flags not set here keep the defaults of Rule. An empty mask list also switches the use of masks
// off, so a caller can't make a rule that uses masks but has none.
boost::shared_ptr<Rule> MakeRule(LONG type, const std::wstring& path,
                                 std::vector<std::wstring> masks, const std::wstring& comment) {
    auto rule = boost::make_shared<Rule>();
    rule->Objects = {boost::make_shared<Rule::Object>(type, path)};
    // This has to come before the move in the next statement; afterwards the state of masks is
    // unspecified and the flag could be wrong.
    rule->UseThreatNameMasks = !masks.empty();
    rule->ThreatNameMasks = std::move(masks);
    rule->Description = comment;
    return rule;
}

// The packed section as a string, which may hold zero bytes because it is built from a range and
// not from a C string. It is the form in which Answers keeps sections.
std::string Bytes(const S::TrustedZoneSettings& settings) {
    platform::unique_variant blob;
    EXPECT_TRUE(Orvex::PackTrustedZoneSettings(settings, blob.get()));
    std::vector<char> bytes;
    EXPECT_TRUE(VariantToBinary(*blob.get(), bytes));
    return std::string(bytes.begin(), bytes.end());
}

// The way back from Bytes. It wraps whatever it is given without looking at the content, so a test
// can also pass bytes that are no section at all.
platform::unique_variant ByteVariant(const std::string& bytes) {
    platform::unique_variant value;
    EXPECT_TRUE(BinaryToVariant(std::vector<char>(bytes.begin(), bytes.end()), value.get()));
    return value;
}

std::wstring RowText(HWND list, int row, int column) {
    wchar_t text[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    // The control writes no more than this many characters with the terminator, so a longer text
    // comes back cut at 511.
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// Every row: its check mark and its column texts joined with " | ".
std::string Rows(HWND list, int columns) {
    std::string dump;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        const auto state = static_cast<UINT>(
            SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
        // The state image index sits in bits 12 to 15, and a list with check boxes uses 1 for
        // clear and 2 for checked. A state of 0x2000 shifted by 12 gives 2 and prints "[x]";
        // 0x1000 gives 1 and prints "[ ]".
        dump += (state >> 12) == 2 ? "[x]" : "[ ]";
        for (int column = 0; column < columns; ++column) {
            dump += " | " + Utf8(RowText(list, row, column));
        }
        dump += "\n";
    }
    return dump;
}

// Clicks (or double-clicks) a point of a window given in its client coordinates.
class Pointer {
public:
    void Click(HWND window, POINT client, bool twice = false) {
        ClientToScreen(window, &client);
        // Each action moves the clock on by 1000, while the second click of a pair comes only 10
        // later. The first double click is thus at 901000 and 901010, and the next action at
        // 902000 can't join it.
        time_ += 1'000;
        input_.At(time_).Click(client);
        if (twice) input_.At(time_ + 10).Click(client);
        // The input only takes effect once its messages are handled, so the pump runs before the
        // caller looks at the window.
        Pump();
    }
    // The row's label, or its check box.
    void ClickRow(HWND list, int row, bool checkBox = false, bool twice = false) {
        RECT rect{};
        // LVM_GETITEMRECT reads this field as the request for which part of the row to measure,
        // then overwrites the whole rectangle with the answer.
        rect.left = checkBox ? LVIR_BOUNDS : LVIR_LABEL;
        SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&rect));
        // The check box is hit 8 pixels in from the left edge of the row's bounds; a label is hit
        // in its middle. The rectangle is in client coordinates of the list, as Click expects.
        const POINT point{checkBox ? rect.left + 8 : (rect.left + rect.right) / 2,
                          (rect.top + rect.bottom) / 2};
        Click(list, point, twice);
    }
    // A press of a key with the focus on the window.
    void Press(HWND window, WORD key) {
        // Keys go to the window with the focus, so it has to be set before the press.
        SetFocus(window);
        time_ += 1'000;
        input_.At(time_).Press(key);
        Pump();
    }
    void ClickHeader(HWND list, int column) {
        // The header is a child window of the list and reports its rectangles in its own client
        // coordinates, so the click is aimed at the header and not at the list.
        const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        RECT rect{};
        SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(&rect));
        Click(header, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    }

private:
    platform::testing::ui::InputDriver input_;
    DWORD time_ = 900'000;
};

// What the replaced service answers, set by the tests, and what it was sent, filled by Run.
struct Answers {
    // Run holds this for a whole command, and Saved and SaveCount take it to read the list of sent
    // sections.
    std::mutex lock;
    std::string section;  // what section 6 reads as
    HRESULT saveResult = S_OK;
    // One entry for each save command in order of arrival, refused saves included.
    std::vector<std::string> saved;
    std::string snapshot;
    HRESULT snapshotResult = S_OK;
    Orvex::product_info product;
};

// Each test gets its own console host with the real snap-in loaded. Commands to the service end in
// Run through the hook, so a test sets answers_ first, then works the sheet, then looks at what
// was saved.
class TrustedZonePagesTest : public platform::testing::TempFolderTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(snapcore_test::RegisterSnapInClass()); }
    void SetUp() override {
        TempFolderTest::SetUp();
        answers_.product.Version = "8.0.2.77";
        answers_.product.Components = {1, 3, 10};
        answers_.section = Bytes(S::TrustedZoneSettings{});
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(host_->AddSnapIn(CLSID_OrvexSnapIn, nullptr), S_OK);
        // A plain pointer to the host's component; the fixture doesn't release it, so it is of use
        // only while the host lives.
        snapin_ = static_cast<COrvexSnapIn*>(host_->ComponentData());
        // The hook is set before the view is opened, so that a connect command sent from then on
        // is answered by Run.
        Orvex::testing::SetCommandHook(
            Connector(), [this](Orvex::BLCommand& command, Orvex::CBLConnectorImpl* impl) {
                Run(command, *impl);
            });
        view_ = &host_->OpenView();
        // The pump lets window messages run while the state changes. With a sleep of at least 1 ms
        // a round, 2000 rounds give the connection two seconds or more before the check below
        // fails.
        for (int i = 0; i < 2000 && snapin_->Root()->GetState() != Orvex::RootState::Connected;
             ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(snapin_->Root()->GetState(), Orvex::RootState::Connected);
    }
    void TearDown() override {
        // An ASSERT that fails leaves a test early with its sheet still open. The loop destroys
        // sheets until none is found, before the host is closed under them.
        for (HWND sheet = OpenSheet(); sheet != nullptr; sheet = OpenSheet()) DestroyWindow(sheet);
        // The hook's lambda holds this fixture's address, so it is taken out before the fixture
        // goes away.
        Orvex::testing::SetCommandHook(Connector(), nullptr);
        if (host_) host_->Close();
        Pump();
        TempFolderTest::TearDown();
    }

    // Plays the service: it picks an answer by command code and writes it into the state cache,
    // from which the snap-in reads. The lock is held to the end, so a test sees a command either
    // not yet recorded or fully answered.
    void Run(Orvex::BLCommand& command, Orvex::CBLConnectorImpl& impl) {
        Orvex::CServiceStateCache& cache = impl.GetServiceStateCache();
        std::scoped_lock lock(answers_.lock);
        switch (command.code) {
            case 1:
                Orvex::testing::SetConnectResult(impl, 0, S_OK);
                return;
            case 17: {
                // Any section number asked for gets the same blob. A save doesn't change
                // answers_.section, so a later read command returns what the test first set.
                const platform::unique_variant data = ByteVariant(answers_.section);
                cache.SetAppSettings(command.p1, Orvex::CacheDataState::Loaded, S_OK, data.get());
                return;
            }
            case 18: {
                platform::unique_variant sent;
                // What the snap-in sends is taken from the cache under the section number in p1.
                cache.GetAppSettingsData(command.p1, sent.get());
                std::vector<char> bytes;
                VariantToBinary(*sent.get(), bytes);
                // Recorded before the result is looked at, so a save that saveResult refuses still
                // counts in SaveCount.
                answers_.saved.emplace_back(bytes.begin(), bytes.end());
                // The outcome goes back as a state and a result with no data. With E_ACCESSDENIED
                // the state is SaveFailed and the same code is passed on for the message.
                cache.SetAppSettings(command.p1,
                                     SUCCEEDED(answers_.saveResult)
                                         ? Orvex::CacheDataState::Saved
                                         : Orvex::CacheDataState::SaveFailed,
                                     answers_.saveResult, nullptr);
                return;
            }
            case 37: {
                const platform::unique_variant data = ByteVariant(answers_.snapshot);
                cache.SetPendingTaskSettings(*data.get(), answers_.snapshotResult);
                return;
            }
            case 52:
                cache.SetProductInfo(answers_.product);
                return;
            // Other commands are accepted without any answer.
            default:
                return;
        }
    }

    // Opens the trusted-zone sheet from the root's menu; the sheet.
    HWND OpenTrustedZone() {
        std::vector<platform::mmc::MenuEntry> entries;
        // The root is selected first, since the menu asked for next is that of the scope item. The
        // entries themselves aren't looked at; if no sheet opened, the function returns null and
        // the tests stop at their ASSERT.
        EXPECT_EQ(view_->Select(host_->RootItem()), S_OK);
        EXPECT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
        EXPECT_EQ(view_->RunMenuCommand(kTrustedZone), S_OK);
        Pump();
        return OpenSheet();
    }
    // The Windows path of a file of the temporary folder on drive C:.
    std::wstring WindowsPath(const std::string& name) const {
        std::wstring path = L"C:" + Path(name);
        // The temporary folder's path uses forward slashes: /tmp/t/tool.exe becomes
        // C:\tmp\t\tool.exe.
        for (wchar_t& c : path) {
            if (c == L'/') c = L'\\';
        }
        return path;
    }
    S::TrustedZoneSettings Saved(std::size_t index = 0) {
        std::scoped_lock lock(answers_.lock);
        S::TrustedZoneSettings settings;
        // An index past the end reports a failure and gives default settings instead of reading
        // beyond the list.
        if (index >= answers_.saved.size()) {
            ADD_FAILURE() << "nothing saved";
            return settings;
        }
        EXPECT_TRUE(
            Orvex::UnpackTrustedZoneSettings(*ByteVariant(answers_.saved[index]).get(), settings));
        return settings;
    }
    std::size_t SaveCount() {
        std::scoped_lock lock(answers_.lock);
        return answers_.saved.size();
    }
    // Applies the sheet and lets the wait dialog run its command.
    void Apply(HWND sheet) {
        // Saving runs through a wait dialog, so SaveCount and Saved are meaningful only after the
        // pump is idle. A failed ASSERT here leaves just this helper, and the test goes on.
        SheetDriver(sheet).Apply();
        ASSERT_TRUE(ui_host::PumpUntilIdle());
    }
    Orvex::CBLConnector& Connector() const { return *snapin_->Connection().Connector(); }

    std::unique_ptr<ConsoleHost> host_;
    COrvexSnapIn* snapin_ = nullptr;
    platform::mmc::ConsoleView* view_ = nullptr;
    Answers answers_;
    Pointer pointer_;
};

// Columns and component texts follow the product's components; the rows sort by a clicked
// column, the same column again reverses, another starts ascending; the description of the one
// selected row has its labels in bold.
TEST_F(TrustedZonePagesTest, ExclusionListColumnsSortingAndDescription) {
    S::TrustedZoneSettings zone;
    auto hidden = MakeRule(3, L"C:\\b\\", {}, L"второе");
    hidden->UseObjects = false;
    // The three rules cover different texts: no path but two masks, an object that is not in use,
    // and a script address without a comment.
    zone.ExclutionRules.value = {MakeRule(5, L"", {L"EICAR*", L"Worm.*"}, L"первое"), hidden,
                                 MakeRule(11, L"http://x/a.js", {}, L"")};
    zone.ExclutionRules.value[2]->Enabled = false;
    answers_.section = Bytes(zone);
    answers_.product.Components = {3};
    // SetUp has already connected with other components, and answers_.product is read only when
    // command 52 runs. The cache is therefore filled directly, before the sheet opens.
    snapin_->Connection()->GetImpl()->GetServiceStateCache().SetProductInfo(answers_.product);
    const HWND sheet = OpenTrustedZone();
    ASSERT_NE(sheet, nullptr);
    const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    const HWND list = GetDlgItem(page, 1082);
    std::string dump = Rows(list, 4);
    // The first click on column 0 sorts ascending, the second one reverses it, and the click on
    // column 3 starts ascending again. Each state is added to the dump, which is compared once at
    // the end.
    pointer_.ClickHeader(list, 0);
    dump += "by object:\n" + Rows(list, 4);
    pointer_.ClickHeader(list, 0);
    dump += "by object, descending:\n" + Rows(list, 4);
    pointer_.ClickHeader(list, 3);
    dump += "by comment:\n" + Rows(list, 4);
    // Row 2 in the order by comment: the empty comment comes first, then "второе", then "первое".
    // The description shown is thus that of the rule with two masks.
    pointer_.ClickRow(list, 2);
    const HWND description = GetDlgItem(page, 509);
    dump += "description:\n" + Utf8(ui_host::Describe(description));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1007)));
    // The leading colons matter: inside this namespace plain ui_host is the alias of
    // platform::ui_host, while DumpOps and WindowOps belong to the global ui_host.
    dump += "display:\n" + ::ui_host::DumpOps(::ui_host::WindowOps(description));
    const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    dump += "header, sorted by comment:\n" + ::ui_host::DumpOps(::ui_host::WindowOps(header));
    dump += "page:\n" + Utf8(ui_host::Describe(page));
    EXPECT_EQ(dump, snapcore_test::Golden("exclusion_list.txt", dump));
    SheetDriver(sheet).Cancel();
    ASSERT_TRUE(ui_host::PumpUntilIdle());
}

// A person adds a rule for the hard disks with the threat "EICAR*" through the object chooser
// and the threat list, applies, and the section sent holds it; the same rule again is refused
// with text 843, while the rule changed without any change is confirmed.
TEST_F(TrustedZonePagesTest, AddRuleApplyAndDuplicates) {
    const HWND sheet = OpenTrustedZone();
    ASSERT_NE(sheet, nullptr);
    const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    // Scripts one pass through the nested dialogs. Dialog 178 appears three times because control
    // returns to it after 179 and again after 158; each step acts on the state the dialog is in by
    // then. The script comes from the caller, so further steps can be added behind these.
    const auto addRule = [&](UiScript& script) {
        script.WhenDialog(178, [](DialogDriver& d) { d.Click(1003); })
            .WhenDialog(179,
                        [](DialogDriver& d) {
                            // CB_SETCURSEL sends the dialog no selection notice, so the object
                            // accepted by OK has to come from the combo box's current selection.
                            SendMessageW(d.Item(1086), CB_SETCURSEL, 0, 0);
                            d.Click(IDOK);
                        })
            .WhenDialog(178,
                        [](DialogDriver& d) {
                            EXPECT_EQ(d.Text(298), L"Жесткие диски");
                            EXPECT_FALSE(IsWindowEnabled(d.Item(581))) << "no NetApp for disks";
                            d.Click(1118);
                            d.Click(1004);
                        })
            .WhenDialog(
                158, [](DialogDriver& d) { d.Click(1049).Type(L"EICAR*").Click(208).Click(IDOK); })
            .WhenDialog(178, [](DialogDriver& d) {
                EXPECT_EQ(d.Text(1119), L"EICAR*");
                d.Click(IDOK);
            });
    };
    {
        // A script has to be in place before the click, because the dialogs open and are answered
        // while that click and the pump run. Each block has its own, so the questions of one pass
        // don't mix with those of the next.
        UiScript script;
        addRule(script);
        DialogDriver(page).Click(1006);
        ASSERT_TRUE(ui_host::PumpUntilIdle());
        // No message box came up, so the first rule was accepted without complaint.
        EXPECT_TRUE(script.asked().empty());
    }
    Apply(sheet);
    ASSERT_EQ(SaveCount(), 1u);
    const S::TrustedZoneSettings saved = Saved();
    ASSERT_EQ(saved.ExclutionRules.value.size(), 1u);
    const Rule& rule = *saved.ExclutionRules.value[0];
    // Type 5 with an empty path is how the choice shown as "Жесткие диски" is stored.
    EXPECT_EQ(rule.Objects[0]->Type, 5);
    EXPECT_EQ(rule.Objects[0]->Path, L"");
    EXPECT_EQ(rule.ThreatNameMasks, std::vector<std::wstring>{L"EICAR*"});
    EXPECT_TRUE(rule.UseThreatNameMasks && rule.Enabled && !rule.ApplyForNetAppMonitor);

    {
        UiScript script;
        addRule(script);
        // After the refusal is confirmed the rule dialog is still open, so the script has to
        // cancel it.
        script.AnswerMessageBox(IDOK).WhenDialog(178, [](DialogDriver& d) { d.Click(IDCANCEL); });
        DialogDriver(page).Click(1006);
        ASSERT_TRUE(ui_host::PumpUntilIdle());
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_NE(script.asked()[0].find(L"Добавляемое исключение уже существует."),
                  std::wstring::npos);
    }
    {
        // The rule changed without any change is no duplicate of itself.
        UiScript script;
        script.WhenDialog(178, [](DialogDriver& d) { d.Click(IDOK); });
        // The double click on row 0 opens the rule just added, and OK is pressed with nothing
        // edited. A duplicate check that counted the rule itself would ask here.
        pointer_.ClickRow(GetDlgItem(page, 1082), 0, false, true);
        ASSERT_TRUE(ui_host::PumpUntilIdle());
        EXPECT_TRUE(script.asked().empty());
    }
    SheetDriver(sheet).Cancel();
    ASSERT_TRUE(ui_host::PumpUntilIdle());
}

// A cached section that no longer unpacks is not replaced by defaults, whichever page was changed:
// text 246, nothing sent; a save the service refuses shows text 166 with the error.
TEST_F(TrustedZonePagesTest, StoreAndSaveFailures) {
    S::TrustedZoneSettings zone;
    zone.TrustedProcessesEnabled.value = true;
    zone.ExclutionRules.value = {MakeRule(3, L"C:\\a\\", {}, L"")};
    answers_.section = Bytes(zone);
    Orvex::CServiceStateCache& cache = snapin_->Connection()->GetImpl()->GetServiceStateCache();
    // Tab 1 goes first because its sheet is cancelled at the end of the pass. The sheet of the
    // pass for tab 0 stays open and is used again for the refused save below.
    for (const int tab : {1, 0}) {
        SCOPED_TRACE(tab);
        const HWND sheet = OpenTrustedZone();
        ASSERT_NE(sheet, nullptr);
        if (tab == 1) {
            SheetDriver(sheet).SelectTab(1);
            Pump();
            // The change is made on the second page and the first one is then brought to the
            // front. Apply is thus pressed while the changed page is hidden, and its failure must
            // still be reported.
            DialogDriver(PropSheet_GetCurrentPageHwnd(sheet)).Click(1092);
            Pump();
            SheetDriver(sheet).SelectTab(0);
            Pump();
        }
        const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        const HWND list = GetDlgItem(page, 1082);
        if (tab == 0) pointer_.ClickRow(list, 0, true);
        // The cache is spoilt only after the page has been filled and changed, so the failure
        // falls on the apply and not on opening the sheet.
        const platform::unique_variant garbage = ByteVariant("not a tree");
        cache.SetAppSettings(6, Orvex::CacheDataState::Loaded, S_OK, garbage.get());
        {
            UiScript script;
            script.AnswerMessageBox(IDOK);
            Apply(sheet);
            // The whole list is compared, so a second message box from the other page would fail
            // the check too.
            EXPECT_EQ(script.asked(),
                      std::vector<std::wstring>{
                          L"message box: Корвейн | Не удалось распаковать параметры."});
        }
        EXPECT_EQ(SaveCount(), 0u);
        if (tab == 1) {
            SheetDriver(sheet).Cancel();
            ASSERT_TRUE(ui_host::PumpUntilIdle());
        }
    }
    // The sheet of the last pass, with its cleared check box still unsaved after the failed apply.
    const HWND sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);

    const platform::unique_variant good = ByteVariant(answers_.section);
    cache.SetAppSettings(6, Orvex::CacheDataState::Loaded, S_OK, good.get());
    answers_.saveResult = E_ACCESSDENIED;
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        Apply(sheet);
        ASSERT_EQ(script.asked().size(), 1u);
        // Searching backwards from position 0 is a test for the prefix. The error text after the
        // bracket is left out of the comparison.
        EXPECT_EQ(
            script.asked()[0].rfind(L"message box: Корвейн | Не удалось сохранить параметры. (", 0),
            0u)
            << Utf8(script.asked()[0]);
    }
    ASSERT_EQ(SaveCount(), 1u);
    const S::TrustedZoneSettings saved = Saved();
    // The section sent joins two sources: the cleared check box comes from this sheet, and the
    // other page's flag from the section put back in the cache. A save built from defaults would
    // lose that flag.
    EXPECT_FALSE(saved.ExclutionRules.value[0]->Enabled);
    EXPECT_TRUE(saved.TrustedProcessesEnabled.value) << "the other page's fields stay as cached";
}

// Under the policy's lock the rules shown are the policy's, the editing buttons are locked with
// the tooltip, check boxes and double clicks change nothing, and export still works.
TEST_F(TrustedZonePagesTest, LockedRules) {
    S::TrustedZoneSettings zone;
    // The two lists have different paths, so the one row checked below tells which list the page
    // shows.
    zone.ExclutionRules.value = {MakeRule(3, L"C:\\own\\", {}, L"")};
    zone.ExclutionRules.policyValue = {MakeRule(3, L"C:\\policy\\", {}, L"")};
    zone.ExclutionRules.locked = true;
    answers_.section = Bytes(zone);
    const HWND sheet = OpenTrustedZone();
    ASSERT_NE(sheet, nullptr);
    const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    const HWND list = GetDlgItem(page, 1082);
    EXPECT_EQ(Rows(list, 1), "[x] | C:\\policy\\\n");
    for (int id : {1006, 1007, 1008, 1015})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
    // Export only reads the rules, so its button stays usable while the four editing buttons are
    // locked.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1016)));
    {
        UiScript script;
        // The four ways to change a row by hand are tried in turn: its check box, a double click,
        // then a selection followed by Delete. The row text is compared again afterwards, so a
        // silent change is caught as well as a dialog.
        pointer_.ClickRow(list, 0, true);
        pointer_.ClickRow(list, 0, false, true);
        pointer_.ClickRow(list, 0);
        pointer_.Press(list, VK_DELETE);
        ASSERT_TRUE(ui_host::PumpUntilIdle());
        EXPECT_TRUE(script.asked().empty()) << "no dialog opens";
    }
    EXPECT_EQ(Rows(list, 1), "[x] | C:\\policy\\\n");
    SheetDriver(sheet).Cancel();
    ASSERT_TRUE(ui_host::PumpUntilIdle());
}

// A trusted process removed and added again is kept: the entry of its removed row must not make
// the new one look present.
TEST_F(TrustedZonePagesTest, ProcessRemovedAndAddedAgainIsKept) {
    { std::ofstream(root() / "tool.exe", std::ios::binary) << "abc"; }
    const std::wstring windowsPath = WindowsPath("tool.exe");
    // Up to and including the last backslash, the form in which the folder is stored: in
    // C:\t\tool.exe it stands at index 4, so five characters remain, C:\t\.
    const std::wstring folder = windowsPath.substr(0, windowsPath.rfind(L'\\') + 1);
    S::TrustedZoneSettings zone;
    zone.TrustedProcessesEnabled.value = true;
    // The hash bytes and type have to match what the dialog yields for the file written above,
    // because the last check compares the saved process with this entry.
    zone.TrustedProcesses.value = {boost::make_shared<Process>(
        L"tool.exe", folder,
        std::vector<unsigned char>{0x46, 0x97, 0x6f, 0xe5, 0x14, 0x33, 0x30, 0xc2}, 2)};
    answers_.section = Bytes(zone);
    const HWND sheet = OpenTrustedZone();
    ASSERT_NE(sheet, nullptr);
    SheetDriver(sheet).SelectTab(1);
    Pump();
    const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    const HWND list = GetDlgItem(page, 1081);
    ASSERT_EQ(Rows(list, 1), "[x] | tool.exe\n");
    // Removing the only row empties the list on screen but sends nothing yet. The add that follows
    // therefore happens in the same sheet, before any apply.
    pointer_.ClickRow(list, 0);
    DialogDriver(page).Click(1003);
    Pump();
    EXPECT_EQ(Rows(list, 1), "");
    {
        UiScript script;
        // Dialog 132 is met twice: first its button 100 asks for a file, which is answered with
        // the path, then the name and folder must be filled in before OK.
        script.WhenDialog(132, [](DialogDriver& d) { d.Click(100); })
            .Answer(ui_host::QuestionKind::kOpenFile, {TRUE, windowsPath})
            .WhenDialog(132, [&](DialogDriver& d) {
                EXPECT_EQ(d.Text(1083), L"tool.exe");
                EXPECT_EQ(d.Text(1084), folder);
                d.Click(IDOK);
            });
        DialogDriver(page).Click(1005);
        ASSERT_TRUE(ui_host::PumpUntilIdle());
    }
    EXPECT_EQ(Rows(list, 1), "[x] | tool.exe\n");
    Apply(sheet);
    ASSERT_EQ(SaveCount(), 1u);
    const S::TrustedZoneSettings saved = Saved();
    // The row on screen isn't enough: the process must also be in the section sent, exactly once
    // and equal to the one removed.
    ASSERT_EQ(saved.TrustedProcesses.value.size(), 1u);
    EXPECT_TRUE(*saved.TrustedProcesses.value[0] == *zone.TrustedProcesses.value[0]);
}

// Under the lock of the trusted processes the policy's list shows on the button face; its check
// boxes, the Delete key and a double click are refused like the locked controls.
TEST_F(TrustedZonePagesTest, LockedProcessCheckBoxesAreRefused) {
    S::TrustedZoneSettings zone;
    zone.TrustedProcessesEnabled.value = true;
    // Only the policy's list has an entry and the own list stays empty, so a single row already
    // proves which of the two is shown.
    zone.TrustedProcesses.policyValue = {
        boost::make_shared<Process>(L"p.exe", L"C:\\p\\", std::vector<unsigned char>{1}, 2)};
    zone.TrustedProcesses.locked = true;
    answers_.section = Bytes(zone);
    const HWND sheet = OpenTrustedZone();
    ASSERT_NE(sheet, nullptr);
    SheetDriver(sheet).SelectTab(1);
    Pump();
    const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    const HWND list = GetDlgItem(page, 1081);
    ASSERT_EQ(Rows(list, 2), "[x] | p.exe | C:\\p\\\n");
    EXPECT_EQ(SendMessageW(list, LVM_GETBKCOLOR, 0, 0), LRESULT{GetSysColor(COLOR_BTNFACE)});
    // The attempts go to the list window itself, where input still arrives. The row text checked
    // after them must be the same as before.
    pointer_.ClickRow(list, 0, true);
    pointer_.ClickRow(list, 0, false, true);
    pointer_.Press(list, VK_DELETE);
    ASSERT_TRUE(ui_host::PumpUntilIdle());
    EXPECT_EQ(Rows(list, 2), "[x] | p.exe | C:\\p\\\n");
    for (int id : {1080, 1005, 1004, 1003, 1092, 1006}) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
    }
    const std::string dump = Utf8(ui_host::Describe(page));
    EXPECT_EQ(dump, snapcore_test::Golden("trusted_processes_locked.tree", dump));
    SheetDriver(sheet).Cancel();
    ASSERT_TRUE(ui_host::PumpUntilIdle());
}

// Deleting non-adjacent rows removes exactly their rules, and the Delete key the selected one; a
// double click below the rows opens nothing; the rules left are what is applied.
TEST_F(TrustedZonePagesTest, DeletingRules) {
    S::TrustedZoneSettings zone;
    for (const wchar_t* name : {L"a", L"b", L"c", L"d", L"e"}) {
        zone.ExclutionRules.value.push_back(
            MakeRule(3, L"C:\\" + std::wstring(name) + L"\\", {}, L""));
    }
    answers_.section = Bytes(zone);
    const HWND sheet = OpenTrustedZone();
    ASSERT_NE(sheet, nullptr);
    const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    const HWND list = GetDlgItem(page, 1082);
    // The rows selected are a, c and e. Deleting by these numbers from the front would go wrong:
    // once a is gone, row 2 is d and no longer c. The check for b and d catches such a shift.
    for (int row : {0, 2, 4}) CListViewCtrl(list).SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    DialogDriver(page).Click(1008);
    Pump();
    EXPECT_EQ(Rows(list, 1), "[x] | C:\\b\\\n[x] | C:\\d\\\n");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1008))) << "no row is selected";
    // Row 1 is now d, so the Delete key must leave only b.
    pointer_.ClickRow(list, 1);
    pointer_.Press(list, VK_DELETE);
    EXPECT_EQ(Rows(list, 1), "[x] | C:\\b\\\n");
    RECT client{};
    GetClientRect(list, &client);
    // A point 4 pixels above the lower edge of the list, in its middle: with one row left this is
    // empty space, where a double click has no rule to open.
    pointer_.Click(list, POINT{client.right / 2, client.bottom - 4}, true);
    ASSERT_TRUE(ui_host::PumpUntilIdle());
    EXPECT_EQ(Rows(list, 1), "[x] | C:\\b\\\n");
    Apply(sheet);
    ASSERT_EQ(SaveCount(), 1u);
    const S::TrustedZoneSettings saved = Saved();
    ASSERT_EQ(saved.ExclutionRules.value.size(), 1u);
    EXPECT_EQ(saved.ExclutionRules.value[0]->Objects[0]->Path, L"C:\\b\\");
    SheetDriver(sheet).Cancel();
    ASSERT_TRUE(ui_host::PumpUntilIdle());
}

// Export from either page: a modified page first asks text 823 and, on OK, applies; a clean
// page asks nothing; the export wizard runs whatever the answer.
TEST_F(TrustedZonePagesTest, ExportOffersToApplyFirst) {
    // The answer is used only when modify is set; saves is the number of sections that must have
    // been sent once the wizard has ended.
    struct Case {
        const char* name;
        int tab;
        bool modify;
        int answer;
        std::size_t saves;
    };
    const Case cases[] = {
        {"rules, clean", 0, false, 0, 0},
        {"rules, modified, OK", 0, true, IDOK, 1},
        {"rules, modified, Cancel", 0, true, IDCANCEL, 0},
        {"processes, clean", 1, false, 0, 0},
        {"processes, modified, OK", 1, true, IDOK, 1},
        {"processes, modified, Cancel", 1, true, IDCANCEL, 0},
    };
    S::TrustedZoneSettings zone;
    zone.ExclutionRules.value = {MakeRule(3, L"C:\\a\\", {}, L"")};
    answers_.section = Bytes(zone);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::scoped_lock lock(answers_.lock);
            // The cases share one fixture, so saves left from the case before would spoil the
            // count.
            answers_.saved.clear();
        }
        const HWND sheet = OpenTrustedZone();
        ASSERT_NE(sheet, nullptr);
        if (c.tab == 1) SheetDriver(sheet).SelectTab(1);
        Pump();
        const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        if (c.modify) {
            if (c.tab == 0) {
                pointer_.ClickRow(GetDlgItem(page, 1082), 0, true);
            } else {
                DialogDriver(page).Click(1092);
            }
        }
        UiScript script;
        // The script is ordered, so the question about unsaved values has to be queued before the
        // wizard's steps, and only where it will be asked; in a clean case this answer would go to
        // the wrong box.
        if (c.modify) script.AnswerMessageBox(c.answer);
        // The wizard is cancelled on its first page, the message box this raises is confirmed with
        // OK, and page 7 is then finished.
        script.WhenSheetPage(0, [](SheetDriver& s) { s.Cancel(); })
            .AnswerMessageBox(IDOK)
            .WhenSheetPage(7, [](SheetDriver& s) { s.Finish(); });
        DialogDriver(page).Click(c.tab == 0 ? 1016 : 1007);
        ASSERT_TRUE(ui_host::PumpUntilIdle());
        // All scripted steps were used up, which shows that the wizard ran to its end even when
        // the question was answered with Cancel.
        EXPECT_TRUE(script.done());
        const std::wstring question =
            L"message box: Корвейн | Некоторые параметры не были сохранены. Сохранить значения "
            L"сейчас?";
        // The first box asked must be the question exactly when the page was modified. In a clean
        // case the first entry is the box from cancelling the wizard, so the two sides are both
        // false.
        EXPECT_EQ(!script.asked().empty() && script.asked()[0] == question, c.modify);
        EXPECT_EQ(SaveCount(), c.saves);
        SheetDriver(sheet).Cancel();
        ASSERT_TRUE(ui_host::PumpUntilIdle());
    }
}

// A process equal in all five fields to an entry adds nothing, one that differs only in its check
// flag is added; unchecking 1080 disables the list and its buttons; rows removed and the sheet
// cancelled send nothing and come back, rows removed and applied are dropped.
TEST_F(TrustedZonePagesTest, TrustedProcessesEdgeCases) {
    { std::ofstream(root() / "tool.exe", std::ios::binary) << "abc"; }
    const std::wstring windowsPath = WindowsPath("tool.exe");
    const std::wstring folder = windowsPath.substr(0, windowsPath.rfind(L'\\') + 1);
    const std::vector<unsigned char> digest{0x46, 0x97, 0x6f, 0xe5, 0x14, 0x33, 0x30, 0xc2};
    S::TrustedZoneSettings zone;
    zone.TrustedProcessesEnabled.value = true;
    // The first process has its check flag off. The list shows other.exe before it, so rows and
    // stored entries are in different orders and row 0 is not value[0].
    zone.TrustedProcesses.value = {
        boost::make_shared<Process>(L"tool.exe", folder, digest, 2, false),
        boost::make_shared<Process>(L"other.exe", L"C:\\o\\", std::vector<unsigned char>{1}, 2)};
    answers_.section = Bytes(zone);
    const auto open = [&] {
        const HWND sheet = OpenTrustedZone();
        SheetDriver(sheet).SelectTab(1);
        Pump();
        return sheet;
    };
    HWND sheet = open();
    ASSERT_NE(sheet, nullptr);
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    HWND list = GetDlgItem(page, 1081);
    ASSERT_EQ(Rows(list, 1), "[x] | other.exe\n[ ] | tool.exe\n");
    // The page is captured by reference, so the lambda clicks on whatever sheet page is current
    // when it is called.
    const auto addTool = [&] {
        UiScript script;
        script.WhenDialog(132, [](DialogDriver& d) { d.Click(100); })
            .Answer(ui_host::QuestionKind::kOpenFile, {TRUE, windowsPath})
            .WhenDialog(132, [](DialogDriver& d) { d.Click(IDOK); });
        DialogDriver(page).Click(1005);
        ASSERT_TRUE(ui_host::PumpUntilIdle());
    };
    // The added process comes in checked while the stored one is unchecked, so they differ in that
    // one field and a third row appears. The second call meets the row just added, equal in all
    // fields, and changes nothing.
    addTool();
    EXPECT_EQ(Rows(list, 1), "[x] | other.exe\n[ ] | tool.exe\n[x] | tool.exe\n")
        << "the check flag differs";
    addTool();
    EXPECT_EQ(Rows(list, 1), "[x] | other.exe\n[ ] | tool.exe\n[x] | tool.exe\n")
        << "equal in all five fields";

    DialogDriver boxes(page);
    boxes.Click(1080);
    Pump();
    ASSERT_EQ(IsDlgButtonChecked(page, 1080), BST_UNCHECKED);
    // The list itself is among the disabled controls, not only its buttons.
    for (int id : {1081, 1005, 1004, 1003}) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
    }
    boxes.Click(1080);
    Pump();
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1081)));
    // The added row and the two clicks on 1080 are dropped with the sheet, and nothing has been
    // sent.
    SheetDriver(sheet).Cancel();
    ASSERT_TRUE(ui_host::PumpUntilIdle());
    EXPECT_EQ(SaveCount(), 0u);

    // Cancelling goes first: the rows found when the sheet opens for the second pass then prove
    // that the cancelled removal left nothing behind.
    for (const bool apply : {false, true}) {
        SCOPED_TRACE(apply ? "applied" : "cancelled");
        sheet = open();
        ASSERT_NE(sheet, nullptr);
        page = PropSheet_GetCurrentPageHwnd(sheet);
        list = GetDlgItem(page, 1081);
        ASSERT_EQ(Rows(list, 1), "[x] | other.exe\n[ ] | tool.exe\n") << "nothing was stored";
        // Row 0 is other.exe, so the process that remains is tool.exe with its check flag off,
        // which is value[0] of the zone compared after the apply.
        pointer_.ClickRow(list, 0);
        DialogDriver(page).Click(1003);
        Pump();
        EXPECT_EQ(Rows(list, 1), "[ ] | tool.exe\n");
        if (apply) {
            Apply(sheet);
            ASSERT_EQ(SaveCount(), 1u);
            const S::TrustedZoneSettings saved = Saved();
            ASSERT_EQ(saved.TrustedProcesses.value.size(), 1u);
            EXPECT_TRUE(*saved.TrustedProcesses.value[0] == *zone.TrustedProcesses.value[0]);
        }
        // After an apply this only closes the sheet; in the first pass it is what discards the
        // removal.
        SheetDriver(sheet).Cancel();
        ASSERT_TRUE(ui_host::PumpUntilIdle());
        if (!apply) {
            EXPECT_EQ(SaveCount(), 0u);
        }
    }
}

}  // namespace
