// The application's sheet ("Общие", "Дополнительно", "Диагностика сбоев") and the tiered-storage
// sheet as a person uses them through the console host, against the service stand-in: what the
// service holds after OK, the locks of a policy, the corrections of typed numbers, the checks of
// the troubleshooting page, and the failures of packing, unpacking and saving.
#include "app_settings_protocol.h"
#include "hsm_options_page.h"
#include "orvex_snapin.h"
#include "snapcore_test_support.h"
#include "static_node.h"
#include "troubleshooting_page.h"

#include "blgate/interfaces.h"
#include "connector/connector.h"
#include "connector_testing/worker_seams.h"
#include "consolesnap/class_ids.h"
#include "datastruct/product_info.h"
#include "datastruct/variant_helpers.h"
#include "service/service.h"
#include "ui_host/modal_loop.h"
#include "ui_host/sheets.h"

#include "com/owners.h"
#include "controls/property_sheet.h"
#include "controls/tooltip.h"
#include "mmc/console_host.h"
#include "testing/temp_folder.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "testing/virtual_clock.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <chrono>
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
namespace ui_host = platform::ui_host;
using snapcore_test::LockTip;

// OpenApplicationSheet posts this to the snap-in's hidden window to ask for the properties of a
// node, so the value must match the message that window handles.
constexpr UINT kNodeProperties = WM_APP + 23;
// Command id of the context menu entry that opens the tiered-storage sheet; OpenTieredStorage runs
// it on the root.
constexpr LONG kTieredStorage = 32850;
// Zero-based positions of the pages in the application's sheet, as PropSheet_SetCurSel takes them.
// Reordering the pages means changing these three together.
constexpr int kGeneral = 0;
constexpr int kAdditional = 1;
constexpr int kTroubleshooting = 2;

std::wstring Text(HWND page, int id) { return DialogDriver(page).Text(id); }

// IsWindowEnabled returns FALSE for a null handle, so an id that is not on the page reads as
// disabled. A test that expects FALSE therefore gains from also expecting TRUE for the same id in
// another state.
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

// The text of the tooltip of this thread that shows; empty when none shows.
std::wstring ShownTip() {
    std::wstring shown;
    // Tooltips are top-level popups, not children of the page, so they are looked up among the
    // windows of the thread. The callback captures nothing, as a Win32 callback must, and hands
    // its result back through the LPARAM.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM lparam) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(w, name, 64);
            if (std::wstring(name) != TOOLTIPS_CLASSW || !IsWindowVisible(w)) return TRUE;
            wchar_t text[256] = {};
            GetWindowTextW(w, text, 256);
            *reinterpret_cast<std::wstring*>(lparam) = text;
            // FALSE ends the enumeration at the first visible tooltip, so a later one cannot
            // overwrite the text.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

// Runs the snap-in in a console host against an in-process service that keeps its data in the
// test's temporary folder. Commands of the connector pass through Run, which records their codes
// and answers or forwards them. Tests prepare the service with Put, work the sheet through real
// input, and then compare Codes, for what was sent, with Stored, for what the service holds.
class AppPagesTest : public platform::testing::TempFolderTest {
protected:
    // AddSnapIn finds the snap-in by its class id, so the class has to be registered before the
    // first SetUp; once serves the whole suite.
    static void SetUpTestSuite() { ASSERT_TRUE(snapcore_test::RegisterSnapInClass()); }
    // A failed ASSERT leaves SetUp early and skips the test body, but TearDown still runs. That is
    // why TearDown checks the members that may not have been set yet.
    void SetUp() override {
        TempFolderTest::SetUp();
        Orvex::Service::ServiceOptions options;
        options.data_folder = root() / "service";
        options.clock = std::make_shared<Orvex::Service::ManualTaskClock>();
        ASSERT_EQ(Orvex::Service::Service::Open(options, &service_), S_OK);
        ASSERT_EQ(service_->CreateController(BLGate::IID_IController, controller_.put_void()),
                  S_OK);
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(host_->AddSnapIn(CLSID_OrvexSnapIn, nullptr), S_OK);
        // Borrowed from the host, which must outlive each use of it. The cast relies on the
        // snap-in added just above being the one whose component data this host returns.
        snapin_ = static_cast<COrvexSnapIn*>(host_->ComponentData());
        // The service and the hook go in before the view opens, because the wait below depends on
        // the connect command being answered by Run and not by a real connection.
        Connector().GetImpl()->SetService(controller_.get(), nullptr);
        Orvex::testing::SetCommandHook(
            Connector(), [this](Orvex::BLCommand& command, Orvex::CBLConnectorImpl* impl) {
                Run(command, *impl);
            });
        view_ = &host_->OpenView();
        // Connecting finishes through the worker and this thread's messages, so the loop pumps
        // between naps. It gives up after 2000 rounds of at least a millisecond each, and the
        // assertion after it turns that timeout into a failure.
        for (int i = 0; i < 2000 && snapin_->Root()->GetState() != Orvex::RootState::Connected;
             ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(snapin_->Root()->GetState(), Orvex::RootState::Connected);
        // Throws away the codes recorded while connecting, so the first Codes() of a test holds
        // just what the test itself caused.
        Codes();
    }
    void TearDown() override {
        // The switch lies outside the fixture, so it is put back here in case a test ended while
        // it was on; otherwise the next test could not pack anything.
        Orvex::testing::FailAppSectionPacking(false);
        // A test that stopped at an assertion may leave its sheet open. OpenSheet is asked again
        // after each destruction until it finds none.
        for (HWND sheet = OpenSheet(); sheet != nullptr; sheet = OpenSheet()) DestroyWindow(sheet);
        // Still null when SetUp failed before the snap-in was added, and Connector() dereferences
        // it. The hook goes first because it captures this fixture, then the connector lets go of
        // the service.
        if (snapin_ != nullptr) {
            Orvex::testing::SetCommandHook(Connector(), nullptr);
            Connector().GetImpl()->ReleaseService();
        }
        // The host closes while the service still exists, and the pump after it handles messages
        // the closing left behind. The controller is released before its service shuts down.
        if (host_) host_->Close();
        Pump();
        controller_.reset();
        if (service_) service_->Shutdown();
        service_.reset();
        TempFolderTest::TearDown();
    }

    // Connect and product information are answered here; the sections go to the stand-in.
    void Run(Orvex::BLCommand& command, Orvex::CBLConnectorImpl& impl) {
        {
            // The lock covers just the recording. Holding it through Execute below would make
            // Codes() on the test's thread wait for a service call.
            std::scoped_lock lock(mutex_);
            codes_.push_back(command.code);
        }
        switch (command.code) {
            // Reports a successful connection without any network, which lets the root reach the
            // Connected state SetUp waits for.
            case 1:
                Orvex::testing::SetConnectResult(impl, 0, S_OK);
                return;
            case 52: {
                Orvex::product_info product;
                product.Version = "8.0.2.77";
                impl.GetServiceStateCache().SetProductInfo(product);
                return;
            }
            // 17 loads a section and 18 saves one, as the tests see when they open a sheet and
            // press OK. Both run the connector's own path down to the service, so refusals and
            // cache states come from there.
            case 17:
            case 18:
                impl.Execute(command);
                return;
            // Other commands are recorded but have no effect. A test that compares Codes() exactly
            // will still notice them.
            default:
                return;
        }
    }
    // The commands the worker took since the last call.
    std::vector<int> Codes() {
        // Commands are taken on another thread, so the queue has to drain before the list means
        // anything. The wait is bounded at 5000 rounds; after that the codes gathered so far are
        // returned.
        for (int i = 0; i < 5000 && Orvex::testing::QueuedCommands(Connector()) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::scoped_lock lock(mutex_);
        // Hands the list over and leaves an empty one, so each call reports only what came since
        // the call before it.
        return std::exchange(codes_, {});
    }

    // Writes a section straight to the service, past the connector, so no code is recorded and the
    // cache is not told. Call it before opening the sheet that should show the record.
    template <class Record>
    void Put(LONG section, const Record& record) {
        platform::unique_variant blob;
        ASSERT_TRUE(Orvex::PackAppSection(record, blob.get()));
        ASSERT_EQ(controller_->SetAppSettings(section, *blob.get()), S_OK);
    }
    // Reads from the service and not from the cache, so it proves what was really saved. It uses
    // EXPECT because the fatal ASSERT macros can only be used in functions that return void.
    template <class Record>
    Record Stored(LONG section) {
        platform::unique_variant blob;
        EXPECT_EQ(controller_->GetAppSettings(section, blob.put()), S_OK);
        Record record;
        EXPECT_TRUE(Orvex::UnpackAppSection(*blob.get(), record));
        return record;
    }

    // The root's properties through the node request; the sheet.
    HWND OpenApplicationSheet() {
        // The message is posted, not sent, so nothing happens until the pump below dispatches it.
        // The second pump lets the new sheet finish its setup before OpenSheet looks for it.
        EXPECT_TRUE(PostMessageW(snapin_->HiddenWindow().m_hWnd, kNodeProperties, 6, 0));
        Pump();
        EXPECT_TRUE(ui_host::PumpUntilIdle());
        return OpenSheet();
    }
    HWND OpenTieredStorage() {
        std::vector<platform::mmc::MenuEntry> entries;
        // Follows a person's steps: select the root, bring up its menu, then run the entry. The
        // command applies to the selected item, so the selection comes first.
        EXPECT_EQ(view_->Select(host_->RootItem()), S_OK);
        EXPECT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
        EXPECT_EQ(view_->RunMenuCommand(kTieredStorage), S_OK);
        Pump();
        EXPECT_TRUE(ui_host::PumpUntilIdle());
        return OpenSheet();
    }
    // Shows the page of the sheet; the page.
    static HWND ShowPage(HWND sheet, int index) {
        // The page being left may refuse the change when its contents are invalid. The handle
        // returned is that of the page really showing, which in that case is still the old one.
        PropSheet_SetCurSel(sheet, nullptr, index);
        EXPECT_TRUE(ui_host::PumpUntilIdle());
        return PropSheet_GetCurrentPageHwnd(sheet);
    }
    // A person clicks into the edit, selects its text and types over it (nothing: erases it).
    void TypeOver(HWND page, int id, const std::wstring& text) {
        // The click gives the edit the keyboard focus; without it the typed keys would go to
        // another control. The edit must therefore be enabled and on the page that shows.
        Click(page, id);
        // The range 0 to -1 selects the whole text, so the first typed character replaces it
        // instead of being inserted.
        SendMessageW(GetDlgItem(page, id), EM_SETSEL, 0, -1);
        // Typing an empty string would produce no key at all and leave the old text, so Backspace
        // removes the selection instead.
        if (text.empty()) {
            input_.At(NextTime()).Press(VK_BACK);
        } else {
            input_.At(NextTime()).Type(text);
        }
        EXPECT_TRUE(ui_host::PumpUntilIdle());
    }
    // Clicks a second apart, on one clock for the whole test, never make a double click.
    void Click(HWND page, int id) {
        // Aims at the middle of the control in screen coordinates, so the click goes through real
        // hit testing. A hidden or covered control would not receive it.
        RECT rect{};
        GetWindowRect(GetDlgItem(page, id), &rect);
        input_.At(NextTime())
            .Click(POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
        EXPECT_TRUE(ui_host::PumpUntilIdle());
    }
    // Advances the input clock by 1000 ms and returns the new time, so the first event of a test
    // is stamped 501000. Send all input through it, or time could run backwards between events.
    DWORD NextTime() { return time_ += 1'000; }
    static void Ok(HWND sheet) {
        // The sheet may refuse to close, for example after a failed save, so callers check
        // IsWindow themselves.
        SheetDriver(sheet).Ok();
        EXPECT_TRUE(ui_host::PumpUntilIdle());
    }
    // Apply becomes enabled when a page reports a change, which makes it the visible sign of
    // whether the sheet counts as modified.
    static bool ApplyEnabled(HWND sheet) { return IsWindowEnabled(GetDlgItem(sheet, 0x3021)); }

    // Needs snapin_ to be set, so it may be used only after SetUp has added the snap-in.
    Orvex::CBLConnector& Connector() const { return *snapin_->Connection().Connector(); }
    Orvex::CServiceStateCache& Cache() const {
        return Connector().GetImpl()->GetServiceStateCache();
    }

    std::shared_ptr<Orvex::Service::Service> service_;
    platform::com_ptr<BLGate::IController> controller_;
    std::unique_ptr<ConsoleHost> host_;
    // Borrowed from host_. Null tells TearDown that there is no connector to unhook.
    COrvexSnapIn* snapin_ = nullptr;
    platform::mmc::ConsoleView* view_ = nullptr;
    // Guards codes_, which Run fills from the connector's worker while the test's thread takes it
    // in Codes.
    std::mutex mutex_;
    std::vector<int> codes_;
    platform::testing::ui::InputDriver input_;
    // Time of the last input event in milliseconds. It only grows, through NextTime, and is shared
    // by clicks, typing and pointer moves.
    DWORD time_ = 500'000;
};

// OK without a change sends nothing; changes on all three pages gather in the one cached section
// and reach the service in one save once the last modified page is stored.
TEST_F(AppPagesTest, ThreePagesSendOnce) {
    // No answers are queued. The script is there so that asked() at the end can prove that no
    // message box came up during either round.
    UiScript script;
    HWND sheet = OpenApplicationSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Codes(), std::vector<int>{17});
    Ok(sheet);
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_EQ(Codes(), std::vector<int>{});

    sheet = OpenApplicationSheet();
    ASSERT_NE(sheet, nullptr);
    // Drops the load that opening the sheet caused, so the later comparison sees the save alone.
    Codes();
    HWND page = ShowPage(sheet, kGeneral);
    // Turns the automatic choice off. The count in 214 is disabled until then and could not be
    // typed into.
    Click(page, 508);
    EXPECT_TRUE(ApplyEnabled(sheet));
    TypeOver(page, 214, L"3");
    page = ShowPage(sheet, kAdditional);
    Click(page, 1114);
    page = ShowPage(sheet, kTroubleshooting);
    // Switches tracing on, which enables the folder edit 245 for the next line.
    Click(page, 243);
    // Stored as C:\Logs\Trace\: forward slashes become backslashes, the doubled one collapses and
    // a closing one is added.
    TypeOver(page, 245, L"C:/Logs//Trace");
    TypeOver(page, 395, L"gui");
    Ok(sheet);
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_EQ(Codes(), std::vector<int>{18});
    const auto stored = Stored<S::BLSettings>(1);
    EXPECT_FALSE(stored.UseAutoScalability.value);
    EXPECT_EQ(stored.ScalabilityProcessCount.value, 3);
    EXPECT_FALSE(stored.AutoStartTrayIconApplication.value);
    EXPECT_TRUE(stored.EnableTrace.value);
    EXPECT_EQ(stored.TraceFolder.value, L"C:\\Logs\\Trace\\") << "normalised";
    EXPECT_EQ(stored.TraceSubsystems.value, L"gui");
    EXPECT_EQ(stored.SelfRecoveryAttempts.value, 2) << "the rest as it was";
    EXPECT_TRUE(script.asked().empty());
}

// A save the service refuses shows text 166 with the error's text; the sheet stays open and the
// page is clean. The tiered-storage sheet does the same with its section.
TEST_F(AppPagesTest, RefusedSaveKeepsTheSheetOpen) {
    // Section 1 belongs to the application's sheet and section 9 to the tiered-storage sheet; both
    // must treat a refusal alike.
    for (const LONG section : {1, 9}) {
        SCOPED_TRACE(section);
        // Armed before the sheet opens, which does no harm: opening only reads, so the first write
        // is the one OK makes.
        service_->RefuseNextSectionWrite(section, E_ACCESSDENIED);
        const HWND sheet = section == 1 ? OpenApplicationSheet() : OpenTieredStorage();
        ASSERT_NE(sheet, nullptr);
        Codes();
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        if (section == 1) {
            Click(page, 508);
        } else {
            Click(page, 578);
        }
        EXPECT_TRUE(ApplyEnabled(sheet));
        UiScript script;
        // The message box is modal and comes up inside Ok, so its answer has to be queued
        // beforehand.
        script.AnswerMessageBox(IDOK);
        Ok(sheet);
        ASSERT_EQ(script.asked().size(), 1u);
        const std::wstring& asked = script.asked()[0];
        // rfind with position 0 can match only at the start, so this tests the prefix. The error's
        // text after it depends on the system's language and is not compared.
        EXPECT_EQ(asked.rfind(L"message box: Корвейн | Не удалось сохранить параметры. (", 0), 0u)
            << snapcore_test::Utf8(asked);
        EXPECT_EQ(asked.back(), L')');
        // Compared with the same message holding empty brackets: being longer shows that something
        // stands between them.
        EXPECT_GT(asked.size(),
                  std::wstring(L"message box: Корвейн | Не удалось сохранить параметры. ()").size())
            << "with the error's text";
        EXPECT_EQ(Codes(), std::vector<int>{18});
        EXPECT_TRUE(IsWindow(sheet));
        EXPECT_FALSE(ApplyEnabled(sheet)) << "the page is clean";
        HRESULT hr = S_OK;
        // The cache remembers that the save failed and with which result, not just that the data
        // is old. No copy of the section is needed here, hence the null.
        EXPECT_EQ(Cache().GetAppSettings(section, &hr, nullptr), Orvex::CacheDataState::SaveFailed);
        EXPECT_EQ(hr, E_ACCESSDENIED);
        if (section == 1) {
            EXPECT_TRUE(Stored<S::BLSettings>(1).UseAutoScalability.value) << "nothing saved";
        } else {
            EXPECT_EQ(Stored<S::HSMSettings>(9).ActionType.value, 1) << "nothing saved";
        }
        // The sheet is still open by design, and it must be gone before the next round so that
        // OpenSheet cannot return this one.
        DestroyWindow(sheet);
        Pump();
    }
}

// A record that cannot be packed shows text 245 and a cached section that does not unpack text
// 246: nothing is stored or sent, and the sheet stays open.
TEST_F(AppPagesTest, PackAndUnpackFailuresStoreNothing) {
    struct Case {
        const char* label;
        const wchar_t* text;
    };
    for (const Case c : {Case{"pack", L"Не удалось упаковать параметры."},
                         Case{"unpack", L"Не удалось распаковать параметры."}}) {
        SCOPED_TRACE(c.label);
        const HWND sheet = OpenApplicationSheet();
        ASSERT_NE(sheet, nullptr);
        Codes();
        const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        Click(page, 508);
        platform::unique_variant cached;
        Cache().GetAppSettings(1, nullptr, cached.get());
        if (std::string(c.label) == "pack") {
            // The sheet was opened with packing intact; only the pack that OK needs is made to
            // fail.
            Orvex::testing::FailAppSectionPacking(true);
        } else {
            // Ten bytes of plain text that do not form a settings tree, so unpacking them has to
            // fail.
            const std::vector<char> junk{'n', 'o', 't', ' ', 'a', ' ', 't', 'r', 'e', 'e'};
            platform::unique_variant broken;
            ASSERT_TRUE(BinaryToVariant(junk, broken.get()));
            // Marked as loaded with success, so that the unusable contents are the only thing
            // wrong with the section. It is done after the sheet opened, since opening has already
            // unpacked the good one.
            Cache().SetAppSettings(1, Orvex::CacheDataState::Loaded, S_OK, broken.get());
        }
        UiScript script;
        script.AnswerMessageBox(IDOK);
        Ok(sheet);
        // Packing works again before anything is checked, so a failing expectation cannot carry
        // the switch into the next round.
        Orvex::testing::FailAppSectionPacking(false);
        EXPECT_EQ(script.asked(),
                  std::vector<std::wstring>{L"message box: Корвейн | " + std::wstring(c.text)});
        EXPECT_EQ(Codes(), std::vector<int>{});
        EXPECT_TRUE(IsWindow(sheet));
        // Unlike a save the service refuses, which leaves the page clean, a failure before
        // anything is stored keeps the change pending, so OK can be tried again.
        EXPECT_TRUE(ApplyEnabled(sheet)) << "still modified";
        DestroyWindow(sheet);
        Pump();
    }
}

// Lowering the process count lowers the real-time count with it, raising leaves it; numbers out
// of range are corrected in the edit at once; the automatic choice disables the counts and still
// stores them.
TEST_F(AppPagesTest, GeneralPageNumbers) {
    const HWND sheet = OpenApplicationSheet();
    ASSERT_NE(sheet, nullptr);
    const HWND page = ShowPage(sheet, kGeneral);
    // A fresh service has the automatic choice on, so the counts and the controls that go with
    // them start out disabled.
    for (int id : {214, 215, 221, 238, 222, 241}) EXPECT_FALSE(Enabled(page, id)) << id;
    Click(page, 508);
    for (int id : {214, 215, 221, 238, 222, 241}) EXPECT_TRUE(Enabled(page, id)) << id;
    TypeOver(page, 214, L"8");
    TypeOver(page, 221, L"6");
    EXPECT_EQ(Text(page, 221), L"6");
    // With 8 processes and 6 for real time, typing 4 pulls the real-time count down to 4. Going up
    // to 7 does not restore it, and a real-time count of 9 is then cut to 7.
    TypeOver(page, 214, L"4");
    EXPECT_EQ(Text(page, 221), L"4") << "lowered with 214";
    TypeOver(page, 214, L"7");
    EXPECT_EQ(Text(page, 221), L"4") << "raising 214 leaves it";
    TypeOver(page, 221, L"9");
    EXPECT_EQ(Text(page, 221), L"7") << "at most the process count";
    // The rows give the limits of each edit: 214 takes 1 to 8, 222 takes 1 to 4 and 239 takes 1 to
    // 10. An erased number counts as too low and becomes 1.
    const struct {
        int id;
        const wchar_t* typed;
        const wchar_t* shown;
    } clamps[] = {{214, L"9", L"8"}, {214, L"0", L"1"},   {214, L"", L"1"}, {222, L"7", L"4"},
                  {222, L"0", L"1"}, {239, L"15", L"10"}, {239, L"0", L"1"}};
    for (const auto& clamp : clamps) {
        TypeOver(page, clamp.id, clamp.typed);
        EXPECT_EQ(Text(page, clamp.id), clamp.shown)
            << clamp.id << " " << snapcore_test::Utf8(clamp.typed);
    }
    // The rows above left 214 at 1, which pulled 221 down too. The process count is therefore
    // raised to 5 first; typing 3 into 221 before that would be cut to 1.
    TypeOver(page, 214, L"5");
    TypeOver(page, 221, L"3");
    TypeOver(page, 222, L"2");
    TypeOver(page, 239, L"6");
    // Switches self-recovery off, which disables the attempts in 239. The 6 typed there a moment
    // ago must still be stored.
    Click(page, 218);
    EXPECT_FALSE(Enabled(page, 239));
    EXPECT_FALSE(Enabled(page, 240));
    // Back to the automatic choice. The numbers are kept in the disabled edits, so OK stores 5, 3
    // and 2 beside it.
    Click(page, 507);
    for (int id : {214, 215, 221, 238, 222, 241}) EXPECT_FALSE(Enabled(page, id)) << id;
    Ok(sheet);
    const auto stored = Stored<S::BLSettings>(1);
    EXPECT_TRUE(stored.UseAutoScalability.value);
    EXPECT_EQ(stored.ScalabilityProcessCount.value, 5);
    EXPECT_EQ(stored.ScalabilityProcessCountUsedByRtp.value, 3);
    EXPECT_EQ(stored.ScalabilityLowPriorityProcessCount.value, 2);
    EXPECT_FALSE(stored.UseSelfRecovery.value);
    EXPECT_EQ(stored.SelfRecoveryAttempts.value, 6);
}

// A field a policy locks shows the policy's value, stays disabled whatever the radio buttons say
// and tells why when the pointer rests on it; applying a change elsewhere keeps its own value.
TEST_F(AppPagesTest, GeneralPageLocks) {
    S::BLSettings common;
    // The first number is the section's own value and the second the policy's. Here 2 is kept
    // underneath while the page shows 6, and the two differ so that a mix-up is noticed.
    common.ScalabilityProcessCount = S::Lockable<unsigned short>(2, 6);
    common.ScalabilityProcessCount.locked = true;
    common.SelfRecoveryAttempts = S::Lockable<unsigned short>(3, 7);
    common.SelfRecoveryAttempts.locked = true;
    // With the automatic choice on, all the counts would be disabled anyway. Turning it off leaves
    // the lock as the only reason for 214 to be disabled.
    common.UseAutoScalability.value = false;
    Put(1, common);
    const HWND sheet = OpenApplicationSheet();
    ASSERT_NE(sheet, nullptr);
    const HWND page = ShowPage(sheet, kGeneral);
    EXPECT_EQ(Text(page, 214), L"6");
    EXPECT_EQ(Text(page, 239), L"7");
    for (int id : {214, 215, 239, 240}) EXPECT_FALSE(Enabled(page, id)) << id;
    for (int id : {507, 508, 221, 238, 222, 241, 218}) EXPECT_TRUE(Enabled(page, id)) << id;
    // Going to automatic and back makes the page work out the enabled states again, the moment at
    // which a lock could be lost.
    Click(page, 507);
    Click(page, 508);
    EXPECT_FALSE(Enabled(page, 214)) << "locked whatever the radio buttons say";
    EXPECT_TRUE(Enabled(page, 221));

    EXPECT_EQ(LockTip(page, 239), L"Изменение этого параметра запрещено текущей политикой.");
    EXPECT_EQ(LockTip(page, 214), L"Изменение этого параметра запрещено текущей политикой.");
    EXPECT_EQ(LockTip(page, 221), L"") << "not locked";
    {
        // The pointer rests on each locked field, inside the group box that frames it.
        platform::testing::VirtualClock clock;
        // The first two fields are locked and disabled. Windows gives a disabled control no mouse
        // input, so their tips have to come by way of the windows around them. 221 is not locked
        // and checks that no tip is left over from the field before.
        for (int id : {214, 239, 221}) {
            RECT rect{};
            GetWindowRect(GetDlgItem(page, id), &rect);
            input_.At(NextTime())
                .Move(POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
            Pump();
            // A tooltip by default waits for the double-click time before it shows; 10 ms more
            // takes the virtual clock past that. The pump before lets the tooltip see the move and
            // start its timer, the one after lets it fire.
            clock.Advance(std::chrono::milliseconds(GetDoubleClickTime() + 10));
            Pump();
            EXPECT_EQ(ShownTip(),
                      id == 221 ? L"" : L"Изменение этого параметра запрещено текущей политикой.")
                << id;
        }
    }

    // Allowed because the limit is the 6 that 214 shows. Measured against the own value 2 it would
    // have been cut. It also gives OK a change to save, without which the own values would not be
    // written back at all.
    TypeOver(page, 221, L"5");
    Ok(sheet);
    const auto stored = Stored<S::BLSettings>(1);
    EXPECT_EQ(stored.ScalabilityProcessCountUsedByRtp.value, 5);
    EXPECT_EQ(stored.ScalabilityProcessCount.value, 2) << "the own value survives";
    EXPECT_EQ(stored.ScalabilityProcessCount.policyValue, 6);
    EXPECT_TRUE(stored.ScalabilityProcessCount.locked);
    EXPECT_EQ(stored.SelfRecoveryAttempts.value, 3) << "the own value survives";
}

// The warning threshold follows the critical one down and never rises above it; erasing the
// critical threshold or typing 0 comes to rest at 1; clearing 220 disables 219 and keeps its
// state; a locked 220 leaves 219 to follow its check state.
TEST_F(AppPagesTest, AdditionalPageThresholds) {
    S::BLSettings common;
    common.BasesOutdateThresholdWarning.value = 7;
    common.BasesOutdateThresholdCritical.value = 14;
    Put(1, common);
    HWND sheet = OpenApplicationSheet();
    ASSERT_NE(sheet, nullptr);
    HWND page = ShowPage(sheet, kAdditional);
    EXPECT_EQ(Text(page, 461), L"7");
    EXPECT_EQ(Text(page, 462), L"14");
    // The warning threshold stands at 7, above the new critical value of 5, so it comes down to 5
    // as well. The 9 typed next is cut back to the same 5.
    TypeOver(page, 462, L"5");
    EXPECT_EQ(Text(page, 461), L"5") << "lowered with the critical threshold";
    TypeOver(page, 461, L"9");
    EXPECT_EQ(Text(page, 461), L"5") << "never above the critical threshold";
    // An empty edit does not stay empty: the critical threshold becomes its minimum of 1 and takes
    // the warning threshold along.
    TypeOver(page, 462, L"");
    EXPECT_EQ(Text(page, 462), L"1");
    EXPECT_EQ(Text(page, 461), L"1");
    TypeOver(page, 462, L"0");
    EXPECT_EQ(Text(page, 462), L"1");
    // 365 is the upper limit of the critical threshold, so 400 is cut to it. That leaves room for
    // the warning of 30 typed further down.
    TypeOver(page, 462, L"400");
    EXPECT_EQ(Text(page, 462), L"365");
    TypeOver(page, 463, L"0");
    EXPECT_EQ(Text(page, 463), L"1");
    TypeOver(page, 461, L"30");
    EXPECT_TRUE(Enabled(page, 219));
    Click(page, 220);
    EXPECT_FALSE(Enabled(page, 219));
    EXPECT_TRUE(DialogDriver(page).Checked(219)) << "keeps its state";
    Ok(sheet);
    // Not const, because the record that was just saved is changed below and put back as the start
    // of the second half.
    auto stored = Stored<S::BLSettings>(1);
    EXPECT_EQ(stored.BasesOutdateThresholdCritical.value, 365);
    EXPECT_EQ(stored.BasesOutdateThresholdWarning.value, 30);
    EXPECT_EQ(stored.CriticalAreasScanOutdateThreshold.value, 1);
    EXPECT_FALSE(stored.DontStartTasksIfNoSupply.value);
    EXPECT_TRUE(stored.StopScansIfNoSupply.value) << "stored though disabled";

    // The own value stays false, as the click left it, while the policy says true. The box must
    // show checked, and saving must not write that true into the own value.
    stored.DontStartTasksIfNoSupply = S::Lockable<bool>(false, true);
    stored.DontStartTasksIfNoSupply.locked = true;
    Put(1, stored);
    sheet = OpenApplicationSheet();
    ASSERT_NE(sheet, nullptr);
    page = ShowPage(sheet, kAdditional);
    EXPECT_FALSE(Enabled(page, 220));
    EXPECT_TRUE(DialogDriver(page).Checked(220)) << "the policy's value";
    EXPECT_TRUE(Enabled(page, 219)) << "follows 220's check state";
    // 1114 serves only as a change on the same page, so that OK really writes the page with the
    // locked box on it.
    Click(page, 1114);
    Ok(sheet);
    EXPECT_FALSE(Stored<S::BLSettings>(1).DontStartTasksIfNoSupply.value)
        << "the own value survives";
}

TEST(TraceSubsystems, Validation) {
    // The list is split at commas and empty items are skipped. Names must match exactly, with no
    // trimming and no change of case, so " ods" and "GUI" are unknown. The asterisk passes only as
    // the whole text. The first unknown item is reported as it was typed, and nothing is reported
    // on success.
    const struct {
        const wchar_t* text;
        bool passes;
        const wchar_t* unknown;
    } cases[] = {
        {L"*", true, L""},
        {L"*,gui", false, L"*"},
        {L"gui, ods", false, L" ods"},
        {L"gui,,ods", true, L""},
        {L"", true, L""},
        {L"GUI", false, L"GUI"},
        {L"steward_conn,bl", true, L""},
        {L",gui,", true, L""},
    };
    for (const auto& c : cases) {
        // A new string for each row, so a name reported by an earlier row cannot be taken for the
        // result of this one.
        std::wstring unknown;
        EXPECT_EQ(Orvex::ValidateTraceSubsystems(c.text, &unknown), c.passes)
            << snapcore_test::Utf8(c.text);
        EXPECT_EQ(unknown, c.unknown) << snapcore_test::Utf8(c.text);
    }
}

// The component list is checked when the page is left: text 151 names the first unknown one and
// the page stays; a valid list passes.
TEST_F(AppPagesTest, TroubleshootingComponents) {
    S::BLSettings common;
    // Tracing is on with a valid folder, so a refusal to leave the page can come only from the
    // component list.
    common.EnableTrace.value = true;
    common.TraceFolder.value = L"C:\\Trace\\";
    Put(1, common);
    const HWND sheet = OpenApplicationSheet();
    ASSERT_NE(sheet, nullptr);
    const HWND page = ShowPage(sheet, kTroubleshooting);
    const struct {
        const wchar_t* typed;
        const wchar_t* unknown;  // null: passes
    } cases[] = {{L"*", nullptr}, {L"*,gui", L"*"}, {L"gui, ods", L" ods"}, {L"gui,,ods", nullptr},
                 {L"", nullptr},  {L"GUI", L"GUI"}, {L"gui,foo", L"foo"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(snapcore_test::Utf8(c.typed));
        TypeOver(page, 395, c.typed);
        // One script for each row, so asked() holds just the boxes of this attempt. An answer is
        // queued only where a box is expected.
        UiScript script;
        if (c.unknown != nullptr) script.AnswerMessageBox(IDOK);
        // Asking for another page makes the sheet check the one being left, the same check a click
        // on a tab would cause.
        PropSheet_SetCurSel(sheet, nullptr, kGeneral);
        EXPECT_TRUE(ui_host::PumpUntilIdle());
        if (c.unknown == nullptr) {
            EXPECT_TRUE(script.asked().empty());
            EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), PropSheet_IndexToHwnd(sheet, kGeneral));
            // The page was really left, so it has to show again before the next row can type into
            // it.
            ShowPage(sheet, kTroubleshooting);
        } else {
            EXPECT_EQ(script.asked(),
                      std::vector<std::wstring>{L"message box: Корвейн | Компонент " +
                                                std::wstring(c.unknown) +
                                                L" не найден в списке отлаживаемых компонентов."});
            EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), page) << "the page stays";
        }
    }
}

// The folders are checked only while their switch is on, each error with its text and the focus
// on its edit; a typed folder is stored normalised.
TEST_F(AppPagesTest, TroubleshootingFolders) {
    const HWND sheet = OpenApplicationSheet();
    ASSERT_NE(sheet, nullptr);
    const HWND page = ShowPage(sheet, kTroubleshooting);
    EXPECT_FALSE(Enabled(page, 245));
    // Each kind of bad path has its own message, and the more telling one wins: %TEMP%\trace is
    // not absolute either, yet it is reported for its variable.
    const struct {
        const wchar_t* folder;
        const wchar_t* text;
    } cases[] = {
        {L"\\\\server\\share", L"Недопустимо использовать сетевой путь."},
        {L"logs\\trace", L"Недопустимо использовать относительный путь."},
        {L"C:\\log*\\", L"Недопустимо использовать маски."},
        {L"%TEMP%\\trace", L"Вы не можете использовать системные переменные при задании пути."},
        {L"", L"Путь задан некорректно."},
        {L"C:\\a<b\\", L"Путь задан некорректно."},
    };
    // The same paths go through the trace folder and then the dump folder. In the second round
    // tracing is still on, but its folder is valid by then, so each message comes from the dump
    // folder.
    for (const int check : {243, 248}) {
        const int edit = check == 243 ? 245 : 249;
        const int other = check == 243 ? 249 : 245;
        Click(page, check);
        EXPECT_TRUE(Enabled(page, edit));
        for (const auto& c : cases) {
            SCOPED_TRACE(snapcore_test::Utf8(c.folder));
            TypeOver(page, edit, c.folder);
            UiScript script;
            script.AnswerMessageBox(IDOK);
            PropSheet_SetCurSel(sheet, nullptr, kGeneral);
            EXPECT_TRUE(ui_host::PumpUntilIdle());
            EXPECT_EQ(script.asked(),
                      std::vector<std::wstring>{L"message box: Корвейн | " + std::wstring(c.text)});
            EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), page);
            EXPECT_EQ(GetFocus(), GetDlgItem(page, edit));
        }
        TypeOver(page, edit, L"  D:/Dumps//Crash/ ");
        if (check == 243) {
            // The other folder is checked only once its switch is on.
            EXPECT_FALSE(Enabled(page, other));
            // Set directly because the edit is disabled and cannot be typed into. The text would
            // be refused for its mask if it were checked.
            SetDlgItemTextW(page, other, L"not checked*");
            PropSheet_SetCurSel(sheet, nullptr, kGeneral);
            EXPECT_TRUE(ui_host::PumpUntilIdle());
            EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), PropSheet_IndexToHwnd(sheet, kGeneral));
            ShowPage(sheet, kTroubleshooting);
            EXPECT_EQ(Text(page, edit), L"D:\\Dumps\\Crash\\");
            SetDlgItemTextW(page, other, L"");
        }
    }
    // Typed while tracing is still on, since switching it off disables the edit. The click after
    // it takes the folder out of the check that OK makes.
    TypeOver(page, 245, L"kept as typed*");
    Click(page, 243);
    Ok(sheet);
    EXPECT_FALSE(IsWindow(sheet));
    const auto stored = Stored<S::BLSettings>(1);
    EXPECT_FALSE(stored.EnableTrace.value);
    EXPECT_EQ(stored.TraceFolder.value, L"kept as typed*") << "stored unchecked while off";
    EXPECT_TRUE(stored.CreateCrashDump.value);
    EXPECT_EQ(stored.CrashDumpFolder.value, L"D:\\Dumps\\Crash\\");
}

// The level lines store 4, 3, 2, 1 and 5; a stored level that matches no line selects none and
// stays as it was; the texts are cut at 2000 characters.
TEST_F(AppPagesTest, TroubleshootingLevelsAndLongTexts) {
    S::BLSettings common;
    // None of the five lines stands for 9, so the list has nothing to select and must not replace
    // the value with a default.
    common.TraceSeverityLevel.value = 9;
    common.TraceSubsystems.value = L"gui";
    Put(1, common);
    HWND sheet = OpenApplicationSheet();
    ASSERT_NE(sheet, nullptr);
    HWND page = ShowPage(sheet, kTroubleshooting);
    const HWND list = GetDlgItem(page, 246);
    // CB_ERR is what a combo box answers when no line is selected.
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
    // A change elsewhere on the page, so that OK really saves it. With tracing on the folder is
    // checked, hence the valid path on the next line.
    Click(page, 243);
    TypeOver(page, 245, L"C:\\Trace\\");
    Ok(sheet);
    EXPECT_EQ(Stored<S::BLSettings>(1).TraceSeverityLevel.value, 9) << "the stored level stays";

    // In the order of the list, each line with the level it stores. The numbers do not follow the
    // positions: the last line stores 5, the first 4.
    const std::vector<std::pair<std::wstring, LONG>> lines = {{L"Критические события", 4},
                                                              {L"Ошибки", 3},
                                                              {L"Важные события", 2},
                                                              {L"Информационные события", 1},
                                                              {L"Отладочная информация", 5}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        sheet = OpenApplicationSheet();
        ASSERT_NE(sheet, nullptr);
        page = ShowPage(sheet, kTroubleshooting);
        const HWND levels = GetDlgItem(page, 246);
        ASSERT_EQ(SendMessageW(levels, CB_GETCOUNT, 0, 0), 5);
        wchar_t text[64] = {};
        SendMessageW(levels, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(std::wstring(text), lines[i].first);
        SendMessageW(levels, CB_SETCURSEL, i, 0);
        // CB_SETCURSEL does not notify the parent, unlike a choice made by a person. The page
        // learns of it only through this message, sent as the combo box would send it.
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(246, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(levels));
        Ok(sheet);
        EXPECT_EQ(Stored<S::BLSettings>(1).TraceSeverityLevel.value, lines[i].second);
    }

    sheet = OpenApplicationSheet();
    ASSERT_NE(sheet, nullptr);
    page = ShowPage(sheet, kTroubleshooting);
    Click(page, 243);  // trace off: the folders go unchecked
    std::wstring components;
    // 600 items of 4 characters make 2400, which is over the limit; the first 2000 are exactly 500
    // whole items.
    for (int i = 0; i < 600; ++i) components += L"gui,";
    // Three characters of drive and 2500 of filler make 2503; cut at 2000, 1997 of the filler
    // remain. Setting the text directly is not held back by a limit on typing, so the full length
    // reaches the edit.
    SetDlgItemTextW(page, 245, (L"C:\\" + std::wstring(2500, L'x')).c_str());
    SetDlgItemTextW(page, 249, (L"D:\\" + std::wstring(2500, L'y')).c_str());
    SetDlgItemTextW(page, 395, components.c_str());
    Ok(sheet);
    EXPECT_FALSE(IsWindow(sheet));
    const auto stored = Stored<S::BLSettings>(1);
    EXPECT_EQ(stored.TraceFolder.value, L"C:\\" + std::wstring(1997, L'x'));
    EXPECT_EQ(stored.CrashDumpFolder.value, L"D:\\" + std::wstring(1997, L'y'));
    EXPECT_EQ(stored.TraceSubsystems.value, components.substr(0, 2000));
}

// "Обзор..." picks the folder on this computer, or on the managed one for a remote connection,
// with the title of its folder.
TEST_F(AppPagesTest, TroubleshootingBrowse) {
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote);
        // Set before the sheet opens, so the page works with this target from the start.
        Orvex::testing::SetConnectTarget(*Connector().GetImpl(), !remote, remote ? L"SRV01" : L"",
                                         false);
        const HWND sheet = OpenApplicationSheet();
        ASSERT_NE(sheet, nullptr);
        const HWND page = ShowPage(sheet, kTroubleshooting);
        // Both switches start off in each round, since the sheet is destroyed without saving, so
        // one click each turns them on.
        Click(page, 243);
        Click(page, 248);
        UiScript script;
        // Answers are used up in the order they were queued, so the trace folder comes first, to
        // match the clicks on 252 and then 209.
        script.Answer(ui_host::QuestionKind::kBrowseFolder, {TRUE, L"C:\\Picked\\Trace"})
            .Answer(ui_host::QuestionKind::kBrowseFolder, {TRUE, L"C:\\Picked\\Dumps"});
        Click(page, 252);
        Click(page, 209);
        ASSERT_EQ(script.asked().size(), 2u);
        EXPECT_EQ(script.asked()[0].rfind(L"browse folder: Выберите папку для файлов отладки", 0),
                  0u)
            << snapcore_test::Utf8(script.asked()[0]);
        EXPECT_EQ(script.asked()[1].rfind(
                      L"browse folder: Выберите папку для хранения файлов дампов памяти", 0),
                  0u)
            << snapcore_test::Utf8(script.asked()[1]);
        // The picked folder appears just as the dialog returned it, with no closing backslash; the
        // normal form is made only when the page is left or saved.
        EXPECT_EQ(Text(page, 245), L"C:\\Picked\\Trace");
        EXPECT_EQ(Text(page, 249), L"C:\\Picked\\Dumps");
        DestroyWindow(sheet);
        Pump();
    }
}

// The pairs give the order of the radio buttons: the action types 1, 3, 4 and 2 stand at positions
// 0 to 3. Both directions are checked, so the two functions have to stay inverse to each other. A
// type without a button gives -1.
TEST(HsmOptions, IndexMapping) {
    const std::pair<LONG, int> table[] = {{1, 0}, {3, 1}, {4, 2}, {2, 3}};
    for (const auto& [type, index] : table) {
        EXPECT_EQ(Orvex::HsmIndexOfActionType(type), index);
        EXPECT_EQ(Orvex::HsmActionTypeOfIndex(index), type);
    }
    EXPECT_EQ(Orvex::HsmIndexOfActionType(0), -1);
    EXPECT_EQ(Orvex::HsmIndexOfActionType(5), -1);
}

// Each radio button stores its action type; a stored 0 or 5 shows "No HSM system" and OK
// without a click sends nothing; a lock disables all four and shows the policy's value.
TEST_F(AppPagesTest, TieredStoragePage) {
    // The button of type 1 comes last on purpose of the check: 1 is what a fresh service holds, so
    // clicking it first would change nothing and prove nothing.
    const std::pair<int, LONG> radios[] = {{577, 3}, {578, 4}, {579, 2}, {576, 1}};
    for (const auto& [radio, type] : radios) {
        const HWND sheet = OpenTieredStorage();
        ASSERT_NE(sheet, nullptr);
        Click(PropSheet_GetCurrentPageHwnd(sheet), radio);
        Ok(sheet);
        EXPECT_EQ(Stored<S::HSMSettings>(9).ActionType.value, type) << radio;
    }
    // Neither value belongs to a button, so the page falls back to 576. That is display only: OK
    // without a click must not turn it into a stored 1.
    for (const LONG stored : {0, 5}) {
        S::HSMSettings hsm;
        hsm.ActionType.value = stored;
        Put(9, hsm);
        HWND sheet = OpenTieredStorage();
        ASSERT_NE(sheet, nullptr);
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        EXPECT_TRUE(DialogDriver(page).Checked(576)) << stored;
        Codes();
        Ok(sheet);
        EXPECT_EQ(Codes(), std::vector<int>{}) << stored;
        // Opened again on the same odd value, to show that a real choice is still saved; 579
        // stores 2.
        sheet = OpenTieredStorage();
        page = PropSheet_GetCurrentPageHwnd(sheet);
        Click(page, 579);
        Ok(sheet);
        EXPECT_EQ(Stored<S::HSMSettings>(9).ActionType.value, 2) << stored;
    }
    S::HSMSettings locked;
    // The own value 1 would check 576 and the policy's 4 checks 578, so the button that is checked
    // tells which of the two the page used.
    locked.ActionType = S::Lockable<LONG>(1, 4);
    locked.ActionType.locked = true;
    Put(9, locked);
    const HWND sheet = OpenTieredStorage();
    ASSERT_NE(sheet, nullptr);
    const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    EXPECT_TRUE(DialogDriver(page).Checked(578));
    for (int id = 576; id <= 579; ++id) EXPECT_FALSE(Enabled(page, id)) << id;
    SheetDriver(sheet).Cancel();
    EXPECT_TRUE(ui_host::PumpUntilIdle());
}

}  // namespace
