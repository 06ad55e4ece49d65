// The notification sheet as a person uses it through the console host, against the service
// stand-in: the event list and its per-event boxes, the message texts, the sheet of one event's
// administrator channels with its e-mail checks, its passwords protected with the service's
// key, its frequency limit, executable and computer list.
#include "alerts_page.h"
#include "alerts_sheet.h"
#include "alerts_targets.h"
#include "app_settings_protocol.h"
#include "orvex_snapin.h"
#include "snapcore_test_support.h"
#include "static_node.h"

#include "blgate/interfaces.h"
#include "connector/connector.h"
#include "connector_testing/worker_seams.h"
#include "consolesnap/class_ids.h"
#include "datastruct/product_info.h"
#include "datastruct/variant_helpers.h"
#include "service/service.h"
#include "ui_host/describe.h"
#include "ui_host/modal_loop.h"
#include "ui_host/sheets.h"

#include "com/owners.h"
#include "controls/header.h"
#include "controls/list_view.h"
#include "controls/property_sheet.h"
#include "mmc/console_host.h"
#include "testing/temp_folder.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/common_dialogs.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/window.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using Orvex::COrvexSnapIn;
using Record = S::NotificationSettings::EventAlertOptions;
using platform::mmc::ConsoleHost;
using platform::mmc::HostOptions;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using snapcore_test::OpenSheet;
using snapcore_test::Pump;
using snapcore_test::Utf8;
namespace ui_host = platform::ui_host;

// OpenNotifications runs this id from the root's context menu, so it has to equal the id the
// snap-in gives its notification command; if the two drift apart, no sheet opens and the tests
// stop at their first null check.
constexpr LONG kNotificationsCommand = 32830;
// The title by which the script steps recognise the sheet of channel settings. That sheet is modal
// and opens over the notification sheet, so steps wait for it by this text rather than by a window
// handle.
constexpr wchar_t kSheetTitle[] = L"Дополнительная настройка";
// The recorded question is compared whole, so an expected message is this prefix followed by the
// message text, with nothing between them.
constexpr wchar_t kCaption[] = L"message box: Корвейн | ";

// GetDlgItem gives null for an id the page does not have, and IsWindowEnabled then answers FALSE.
// A missing control therefore reads as disabled, so pass ids that belong to the given page.
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
UINT State(HWND page, int id) { return IsDlgButtonChecked(page, id); }

// Writes two bytes per character, low byte first: L"s3" becomes 73 00 33 00, and L"s3cret" twelve
// bytes. Bits above the sixteenth are dropped, so the text must stay within the basic plane. The
// password test uses the result as the plain form that must not be found in the record.
std::vector<unsigned char> Utf16Bytes(const std::wstring& text) {
    std::vector<unsigned char> bytes;
    for (const wchar_t c : text) {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>((c >> 8) & 0xFF));
    }
    return bytes;
}

// Starts from the record's own defaults and adds the severity that belongs to the type, so a test
// sets just the fields it is about. The shared pointer can go straight into the value or
// policyValue list of the settings.
boost::shared_ptr<Record> MakeRecord(LONG type) {
    auto record = boost::make_shared<Record>();
    record->EventType = type;
    record->EventSeverity = Orvex::DefaultEventSeverity(type);
    return record;
}

// Runs the page against a service opened on a temporary folder. A test stores settings with Put,
// opens the sheet through the console's menu, works it with synthetic input, presses Ok and reads
// the result back with Stored, so expectations are about what reached the service and not about
// the page's memory. SetUp wires service, console host and connector together, and TearDown takes
// them apart in the reverse direction.
class AlertsPagesTest : public platform::testing::TempFolderTest {
protected:
    // Runs once before the first test of the suite, because AddSnapIn in SetUp creates the snap-in
    // by its class id and needs the class registered by then.
    static void SetUpTestSuite() { ASSERT_TRUE(snapcore_test::RegisterSnapInClass()); }
    void SetUp() override {
        TempFolderTest::SetUp();
        Orvex::Service::ServiceOptions options;
        // The data lies under the test's temporary folder, so settings stored by one test do not
        // become the starting state of another.
        options.data_folder = root() / "service";
        options.clock = std::make_shared<Orvex::Service::ManualTaskClock>();
        ASSERT_EQ(Orvex::Service::Service::Open(options, &service_), S_OK);
        ASSERT_EQ(service_->CreateController(BLGate::IID_IController, controller_.put_void()),
                  S_OK);
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(host_->AddSnapIn(CLSID_OrvexSnapIn, nullptr), S_OK);
        // The cast relies on the host holding the snap-in added on the line before. The pointer is
        // the way to the connector and its cache, so Connector() and Cache() can be used from here
        // on and not earlier.
        snapin_ = static_cast<COrvexSnapIn*>(host_->ComponentData());
        // The controller and the command hook are put in place before OpenView, because opening
        // the view starts the connection; a command sent earlier would miss them.
        Connector().GetImpl()->SetService(controller_.get(), nullptr);
        Orvex::testing::SetCommandHook(
            Connector(), [](Orvex::BLCommand& command, Orvex::CBLConnectorImpl* impl) {
                // Code 1 gets a ready S_OK as the connect result, so no real connection is made.
                // Codes 17 and 18 go to the real implementation and so reach the controller set
                // above. Any other code is dropped without an effect, so a test that depends on a
                // further command has to add it here.
                switch (command.code) {
                    case 1:
                        Orvex::testing::SetConnectResult(*impl, 0, S_OK);
                        return;
                    case 17:
                    case 18:
                        impl->Execute(command);
                        return;
                    default:
                        return;
                }
            });
        view_ = &host_->OpenView();
        // Connecting is not finished when OpenView returns. The loop pumps messages and sleeps 1
        // ms a round, for at most 2000 rounds, which is two seconds or a little more; the
        // assertion after it turns a connection that does not come into a failure instead of a
        // hang.
        for (int i = 0; i < 2000 && snapin_->Root()->GetState() != Orvex::RootState::Connected;
             ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(snapin_->Root()->GetState(), Orvex::RootState::Connected);
        // The cache gets the public key of the very service the test runs. This is what lets
        // DecryptServicePassword read back a password that the pages encrypted; with another key
        // those checks would fail. The bytes are copied because the helper yields char and the
        // cache takes uint8_t.
        platform::unique_variant key;
        ASSERT_EQ(controller_->GetPublicKey(key.put()), S_OK);
        std::vector<char> blob;
        ASSERT_TRUE(VariantToBinary(*key.get(), blob));
        Cache().SetServicePublicKey(std::vector<uint8_t>(blob.begin(), blob.end()));
        // Version 5 is the common starting point, with the messenger channels present. Tests for
        // later versions override it before they open the sheet.
        SetSystemVersion(5);
    }
    void TearDown() override {
        // A failed test can leave sheets open. They go first, while the snap-in and the service
        // they work with still exist, and OpenSheet is asked again after each one until it finds
        // none.
        for (HWND sheet = OpenSheet(); sheet != nullptr; sheet = OpenSheet()) DestroyWindow(sheet);
        // googletest calls TearDown even when an assertion stopped SetUp half way, so each object
        // is tested before use. The hook and the service are detached while the snap-in is alive,
        // since Connector() goes through snapin_.
        if (snapin_ != nullptr) {
            Orvex::testing::SetCommandHook(Connector(), nullptr);
            Connector().GetImpl()->ReleaseService();
        }
        if (host_) host_->Close();
        // Handles the messages that closing the host left in the queue before the controller and
        // the service go away. The controller is released ahead of Shutdown so that no reference
        // of the fixture outlives the service.
        Pump();
        controller_.reset();
        if (service_) service_->Shutdown();
        service_.reset();
        TempFolderTest::TearDown();
    }

    // Replaces the whole cached system information, so fields other than the major version fall
    // back to their defaults. Call it before OpenNotifications, as the tests here do.
    void SetSystemVersion(ULONG version) {
        Orvex::system_info info;
        info.WindowsMajorVersion = version;
        Cache().SetSystemInfo(info);
    }
    // Packs the settings and stores them as section 7, the same section Stored reads. Call it
    // before the sheet is opened, so that the page starts from these records. A failed assertion
    // leaves just this helper, and the test body goes on.
    void Put(const S::NotificationSettings& record) {
        platform::unique_variant blob;
        ASSERT_TRUE(Orvex::PackAppSection(record, blob.get()));
        ASSERT_EQ(controller_->SetAppSettings(7, *blob.get()), S_OK);
    }
    // Asks the service and not the page, so a value seen here has really been written. It uses
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    S::NotificationSettings Stored() {
        platform::unique_variant blob;
        EXPECT_EQ(controller_->GetAppSettings(7, blob.put()), S_OK);
        S::NotificationSettings record;
        EXPECT_TRUE(Orvex::UnpackAppSection(*blob.get(), record));
        return record;
    }
    // Returns a copy of the first record of the type, so the result stays valid when the settings
    // were a temporary, as in StoredOf(Stored(), 8194). It searches value and not policyValue, and
    // skips null entries. When no record fits, the test is marked failed and a default record
    // comes back, so later comparisons do not touch invalid memory.
    static Record StoredOf(const S::NotificationSettings& settings, LONG type) {
        for (const auto& record : settings.EventsAlertOptions.value) {
            if (record && record->EventType == type) return *record;
        }
        ADD_FAILURE() << "no record of " << type;
        return Record();
    }

    // The notification sheet by the root's menu command; its page.
    HWND OpenNotifications() {
        std::vector<platform::mmc::MenuEntry> entries;
        // The root is selected before its menu is asked for and its command run, the order in
        // which a person would do it.
        EXPECT_EQ(view_->Select(host_->RootItem()), S_OK);
        EXPECT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
        EXPECT_EQ(view_->RunMenuCommand(kNotificationsCommand), S_OK);
        Pump();
        EXPECT_TRUE(ui_host::PumpUntilIdle());
        // Ok() acts on this handle, so it means the sheet opened last; a test that opens a second
        // sheet closes the first one before. The result is null when nothing opened, which callers
        // check before using the page.
        sheet_ = OpenSheet();
        return sheet_ != nullptr ? PropSheet_GetCurrentPageHwnd(sheet_) : nullptr;
    }
    static HWND List(HWND page) { return GetDlgItem(page, Orvex::CAlertsPropertyPage::kListId); }
    // The row that shows the event type.
    static int RowOf(HWND page, LONG type) {
        // The page keeps the event type in each row's lParam, which makes the search independent
        // of language and sort order. Starting at -1 covers the list from its first row, and -1
        // comes back when no row has the type. Row numbers change with sorting, so look them up
        // afresh rather than keeping them.
        LVFINDINFOW find{};
        find.flags = LVFI_PARAM;
        find.lParam = type;
        return static_cast<int>(SendMessageW(List(page), LVM_FINDITEMW, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(&find)));
    }
    // Gives the types from top to bottom as currently shown, so two calls around a header click
    // reveal the change of order.
    static std::vector<LONG> RowTypes(HWND page) {
        std::vector<LONG> types;
        const int count = static_cast<int>(SendMessageW(List(page), LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            LVITEMW item{};
            item.mask = LVIF_PARAM;
            item.iItem = row;
            SendMessageW(List(page), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            types.push_back(static_cast<LONG>(item.lParam));
        }
        return types;
    }
    // A click on the row's name (with Ctrl held: added to the selection).
    void ClickRow(HWND page, LONG type, bool control = false) {
        RECT rect{};
        // LVM_GETITEMRECT reads the wanted part of the row from rect.left before it fills the
        // rectangle, so this has to be set first.
        rect.left = LVIR_LABEL;
        const int row = RowOf(page, type);
        ASSERT_GE(row, 0) << type;
        // Scrolls before measuring: a row outside the visible part would give a point that lies
        // beyond the list, and the click would hit something else.
        SendMessageW(List(page), LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        SendMessageW(List(page), LVM_GETITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&rect));
        POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(List(page), &point);
        // The flag of Key is false for pressing and true for releasing. Ctrl is held around the
        // click and let go afterwards, or the next plain click would extend the selection too.
        if (control) input_.At(NextTime()).Key(VK_CONTROL, false);
        input_.At(NextTime()).Click(point);
        if (control) input_.At(NextTime()).Key(VK_CONTROL, true);
        EXPECT_TRUE(ui_host::PumpUntilIdle());
    }
    void ClickHeader(HWND page, int column) {
        // The header is a window of its own inside the list, so the item rectangle is in the
        // header's coordinates and is converted from there. Column 0 is the severity and column 1
        // the name.
        const auto header = reinterpret_cast<HWND>(SendMessageW(List(page), LVM_GETHEADER, 0, 0));
        RECT rect{};
        SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(&rect));
        POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(header, &point);
        input_.At(NextTime()).Click(point);
        EXPECT_TRUE(ui_host::PumpUntilIdle());
    }
    // GetWindowRect already gives screen coordinates, so no conversion is needed. If the click
    // opens a modal dialog, that dialog runs and closes inside the pump below. Any UiScript must
    // therefore be prepared before this call, and its done() can be checked right after it.
    void Click(HWND page, int id) {
        RECT rect{};
        GetWindowRect(GetDlgItem(page, id), &rect);
        input_.At(NextTime())
            .Click(POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
        EXPECT_TRUE(ui_host::PumpUntilIdle());
    }
    // Moves the input clock on by one second per event: the first gets 501000, the second 502000.
    // The gap is longer than the usual double-click time, so two clicks on the same box count as
    // two clicks.
    DWORD NextTime() { return time_ += 1'000; }
    void Ok() {
        SheetDriver(sheet_).Ok();
        EXPECT_TRUE(ui_host::PumpUntilIdle());
    }

    Orvex::CBLConnector& Connector() const { return *snapin_->Connection().Connector(); }
    Orvex::CServiceStateCache& Cache() const {
        return Connector().GetImpl()->GetServiceStateCache();
    }

    // The service and its controller are held here, and TearDown releases the controller before it
    // shuts the service down.
    std::shared_ptr<Orvex::Service::Service> service_;
    platform::com_ptr<BLGate::IController> controller_;
    std::unique_ptr<ConsoleHost> host_;
    // Not owned: it points at the component data of host_, and view_ at a view the same host
    // opened. TearDown uses it before closing the host and not after.
    COrvexSnapIn* snapin_ = nullptr;
    platform::mmc::ConsoleView* view_ = nullptr;
    platform::testing::ui::InputDriver input_;
    DWORD time_ = 500'000;
    HWND sheet_ = nullptr;
};

// The page lists the 19 types with their severity icons, sorted by severity; a type missing from
// the stored list gets its default record (threat detection with both user channels on), which
// the next OK stores; the dump shows the page as a person sees it.
TEST_F(AlertsPagesTest, ListsEveryTypeAndAddsMissingOnes) {
    S::NotificationSettings stored;
    // One stored record stands against a list of nineteen types, so the other eighteen rows have
    // to come from defaults.
    auto bases = MakeRecord(4111);
    bases->NotifyAdminUsingEmail = true;
    stored.EventsAlertOptions.value.push_back(bases);
    Put(stored);
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    const std::vector<LONG> types = RowTypes(page);
    ASSERT_EQ(types.size(), 19u);
    // Neighbours are compared with "not greater", since several types share a severity and their
    // order among themselves is not fixed here. The smallest number comes first.
    for (std::size_t i = 1; i < types.size(); ++i) {
        EXPECT_LE(Orvex::DefaultEventSeverity(types[i - 1]), Orvex::DefaultEventSeverity(types[i]))
            << "sorted by severity at " << i;
    }
    for (const LONG type : Orvex::NotifiedEventTypes()) {
        LVITEMW item{};
        item.mask = LVIF_IMAGE;
        item.iItem = RowOf(page, type);
        SendMessageW(List(page), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // Image indexes count from 0 and severities from 1, so severity 1 shows image 0 and
        // severity 3 shows image 2.
        EXPECT_EQ(item.iImage, Orvex::DefaultEventSeverity(type) - 1) << type;
    }
    const std::string dump = Utf8(ui_host::Describe(page));
    EXPECT_EQ(dump, snapcore_test::Golden("alerts_page.tree", dump)) << dump;
    // Switching one box gives the sheet a change to store. The type is one without a stored
    // record, so the test also sees that an edit to a default record is kept.
    ClickRow(page, 4101);
    Click(page, Orvex::CAlertsPropertyPage::kAdminCmdExecId);
    Ok();
    const S::NotificationSettings saved = Stored();
    // One stored record plus eighteen added ones. The stored one stays in front, so the defaults
    // are appended behind it and not merged in sorted order.
    EXPECT_EQ(saved.EventsAlertOptions.value.size(), 19u);
    EXPECT_EQ(saved.EventsAlertOptions.value.front()->EventType, 4111) << "kept first";
    EXPECT_TRUE(StoredOf(saved, 4111).NotifyAdminUsingEmail);
    EXPECT_TRUE(StoredOf(saved, 4101).NotifyAdminUsingCmdExec);
    const Record threat = StoredOf(saved, 8194);
    EXPECT_TRUE(threat.NotifyTerminalUsers);
    EXPECT_TRUE(threat.NotifyNetworkUsersUsingNetsend);
    EXPECT_EQ(threat.EventSeverity, 1);
}

// One event against several: the user channels only for user-notifiable events; two events that
// differ show the box indeterminate, and clicks set the flag in both, off first.
TEST_F(AlertsPagesTest, SelectionRulesAndThreeStateBoxes) {
    S::NotificationSettings stored;
    // The e-mail flag is on in this record and off in the one for 4110. This difference is what
    // produces the indeterminate box further down.
    auto threat = MakeRecord(8194);
    threat->NotifyAdminUsingEmail = true;
    stored.EventsAlertOptions.value.push_back(threat);
    stored.EventsAlertOptions.value.push_back(MakeRecord(4110));
    Put(stored);
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    using P = Orvex::CAlertsPropertyPage;
    ClickRow(page, 8194);
    for (const int id : {P::kTerminalUsersId, P::kNetworkUsersId, P::kUserMessageId}) {
        EXPECT_TRUE(Enabled(page, id)) << id;
    }
    EXPECT_EQ(State(page, P::kAdminEmailId), BST_CHECKED);
    // A plain click replaces the selection, so now 4110 alone decides the boxes. It cannot be
    // notified to users, which disables the user controls but leaves the administrator's e-mail
    // box in use.
    ClickRow(page, 4110);
    for (const int id : {P::kTerminalUsersId, P::kNetworkUsersId, P::kUserMessageId}) {
        EXPECT_FALSE(Enabled(page, id)) << id;
    }
    EXPECT_EQ(State(page, P::kAdminEmailId), BST_UNCHECKED);
    // With Ctrl the second event joins the first. A user channel needs every selected event to
    // allow it, so adding 8194 does not enable these controls again.
    ClickRow(page, 8194, true);
    for (const int id : {P::kTerminalUsersId, P::kNetworkUsersId, P::kUserMessageId}) {
        EXPECT_FALSE(Enabled(page, id)) << "one of them is not user-notifiable: " << id;
    }
    EXPECT_EQ(State(page, P::kAdminEmailId), BST_INDETERMINATE);
    // From the indeterminate state the first click goes to unchecked, and the flag is cleared in
    // both records: 8194 changes from on to off, 4110 stays off.
    Click(page, P::kAdminEmailId);
    EXPECT_EQ(State(page, P::kAdminEmailId), BST_UNCHECKED);
    Ok();
    S::NotificationSettings saved = Stored();
    EXPECT_FALSE(StoredOf(saved, 8194).NotifyAdminUsingEmail);
    EXPECT_FALSE(StoredOf(saved, 4110).NotifyAdminUsingEmail);

    // The second round starts from the stored result. Both flags are now off, so the box is
    // plainly unchecked and a single click checks it and sets the flag in both.
    const HWND again = OpenNotifications();
    ASSERT_NE(again, nullptr);
    ClickRow(again, 8194);
    ClickRow(again, 4110, true);
    Click(again, P::kAdminEmailId);
    Ok();
    saved = Stored();
    EXPECT_TRUE(StoredOf(saved, 8194).NotifyAdminUsingEmail);
    EXPECT_TRUE(StoredOf(saved, 4110).NotifyAdminUsingEmail);
}

// After version 5 the messenger-service boxes of the event are unchecked and disabled, and
// storing the page leaves the flags as they were.
TEST_F(AlertsPagesTest, NoMessengerAfterVersionFive) {
    SetSystemVersion(6);
    S::NotificationSettings stored;
    auto threat = MakeRecord(8194);
    // Both messenger flags are on in the data while their boxes will show unchecked. If the page
    // copied its boxes back without regard to that, the flags would be lost on OK.
    threat->NotifyNetworkUsersUsingNetsend = true;
    threat->NotifyAdminUsingNetsend = true;
    stored.EventsAlertOptions.value.push_back(threat);
    Put(stored);
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    using P = Orvex::CAlertsPropertyPage;
    ClickRow(page, 8194);
    for (const int id : {P::kNetworkUsersId, P::kAdminNetsendId}) {
        EXPECT_FALSE(Enabled(page, id)) << id;
        EXPECT_EQ(State(page, id), BST_UNCHECKED) << id;
    }
    EXPECT_TRUE(Enabled(page, P::kTerminalUsersId));
    // Changes another flag of the same record, so that the record is really written. The messenger
    // flags read afterwards have then survived a store, not merely the absence of one.
    Click(page, P::kAdminCmdExecId);
    Ok();
    const Record saved = StoredOf(Stored(), 8194);
    EXPECT_TRUE(saved.NotifyNetworkUsersUsingNetsend);
    EXPECT_TRUE(saved.NotifyAdminUsingNetsend);
    EXPECT_TRUE(saved.NotifyAdminUsingCmdExec);
}

// A click on a header sorts by that column; clicks on the same header alternate the order.
TEST_F(AlertsPagesTest, SortsByEitherColumn) {
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    // The header's bitmap: a mark on the sorted column only, another one for the other order.
    const auto mark = [&](int column) -> HBITMAP {
        const auto header = reinterpret_cast<HWND>(SendMessageW(List(page), LVM_GETHEADER, 0, 0));
        HDITEMW item{};
        item.mask = HDI_FORMAT | HDI_BITMAP;
        SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(&item));
        // The bitmap handle counts only when the format has HDF_BITMAP set, so a column without
        // the flag is reported as having no mark.
        return (item.fmt & HDF_BITMAP) != 0 ? item.hbm : nullptr;
    };
    // The list opens in ascending order, so this bitmap serves as the reference for the ascending
    // mark on either column; no resource id has to be known.
    const HBITMAP initial = mark(0);
    EXPECT_NE(initial, nullptr) << "sorted by severity at the start";
    EXPECT_EQ(mark(1), nullptr);
    ClickHeader(page, 1);
    const std::vector<LONG> ascending = RowTypes(page);
    EXPECT_EQ(mark(0), nullptr);
    EXPECT_EQ(mark(1), initial) << "the ascending mark";
    ClickHeader(page, 1);
    EXPECT_NE(mark(1), initial) << "the descending mark";
    EXPECT_NE(mark(1), nullptr);
    std::vector<LONG> descending = RowTypes(page);
    // By name, the descending list must be the exact mirror of the ascending one. The severity
    // column gets just its first row checked below, because nineteen types share a few severities
    // and rows of equal severity have no mirrored order to rely on.
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(ascending, descending);
    EXPECT_EQ(ascending.front(), 4110) << "\"Базы сильно устарели\" first by name";
    // Changing to another column starts ascending again, whatever the last order was: severity 1
    // comes first, and the second click on the same header brings severity 3 to the top.
    ClickHeader(page, 0);
    const std::vector<LONG> bySeverity = RowTypes(page);
    EXPECT_EQ(Orvex::DefaultEventSeverity(bySeverity.front()), 1);
    ClickHeader(page, 0);
    EXPECT_EQ(Orvex::DefaultEventSeverity(RowTypes(page).front()), 3);
}

// The message text of one event starts with its text and goes into it on OK.
TEST_F(AlertsPagesTest, MessageTextOfOneEvent) {
    S::NotificationSettings stored;
    auto threat = MakeRecord(8194);
    threat->AdminMessage = L"было";
    stored.EventsAlertOptions.value.push_back(threat);
    Put(stored);
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    ClickRow(page, 8194);
    // The script is filled before the button is clicked, because the dialog is modal and the click
    // does not return until it is closed. Steps are used up in order, one for each match, so two
    // steps for dialog 116 act on the same dialog one after the other.
    UiScript script;
    script.WhenDialog(116, [](DialogDriver& d) {
        EXPECT_EQ(d.Text(1014), L"было");
        // End moves the caret behind the existing text, so the typing is appended and the result
        // is "было стало".
        d.Click(1014).Press(VK_END).Type(L" стало");
    });
    script.WhenDialog(116, [](DialogDriver& d) { d.Click(IDOK); });
    Click(page, Orvex::CAlertsPropertyPage::kAdminMessageId);
    EXPECT_TRUE(script.done());
    Ok();
    EXPECT_EQ(StoredOf(Stored(), 8194).AdminMessage, L"было стало");
}

// "Настройка..." for one event: the e-mail page filled with authentication; the password reaches
// the record only encrypted with the service's key, and the service reads it back.
TEST_F(AlertsPagesTest, EmailWithPasswordIsStoredEncrypted) {
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    ClickRow(page, 8194);
    UiScript script;
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) {
        const HWND tab = PropSheet_GetTabControl(d.dialog());
        EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 4) << "four pages on version 5";
        // The e-mail page is the first page and therefore current when the sheet opens. Its fields
        // are 1016 for the recipients, 1037 for the server, 1022 for the sender, 1038 for the
        // authentication box, 335 for the user, and 336 and 337 for the password and its
        // confirmation.
        DialogDriver p = SheetDriver(d.dialog()).PageDriver();
        p.Click(1016).Type(L"admin@example.org");
        p.Click(1037).Type(L"smtp.example.org");
        p.Click(1022).Type(L"Console <console@example.org>");
        // Authentication is switched on before the user and the passwords are typed, the same
        // order EmailChecks follows.
        p.Click(1038);
        p.Click(335).Type(L"mailer");
        p.Click(336).Type(L"s3cret");
        p.Click(337).Type(L"s3cret");
    });
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) {
        // The description covers the entire sheet after the password has been typed, so the test
        // also holds the textual dump to hiding the contents of password fields.
        const std::string tree = Utf8(ui_host::Describe(d.dialog()));
        EXPECT_EQ(tree.find("s3cret"), std::string::npos) << tree;
        SheetDriver(d.dialog()).Ok();
    });
    Click(page, Orvex::CAlertsPropertyPage::kAdminSettingsId);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.asked().empty());
    Ok();
    const Record saved = StoredOf(Stored(), 8194);
    const S::EmailSettings& email = saved.EmailSettings;
    EXPECT_EQ(email.Recipients, std::vector<std::wstring>{L"admin@example.org"});
    EXPECT_EQ(email.SmtpServer, L"smtp.example.org");
    EXPECT_EQ(email.EmailFrom, L"Console <console@example.org>");
    EXPECT_TRUE(email.SmtpServerAuthRequired);
    EXPECT_EQ(email.SmtpServerAuthUser, L"mailer");
    // Emptiness is ruled out first, since an empty vector would also differ from the plain bytes.
    // The inequality then shows that the text is not stored as it is, and the decryption that it
    // was encrypted for this service.
    ASSERT_FALSE(email.SmtpServerAuthPassword.empty());
    EXPECT_NE(email.SmtpServerAuthPassword, Utf16Bytes(L"s3cret"));
    EXPECT_EQ(service_->DecryptServicePassword(email.SmtpServerAuthPassword), L"s3cret");
}

// The checks of the e-mail page in their order: each keeps the sheet open with its message and
// the focus on its field; nothing is written.
TEST_F(AlertsPagesTest, EmailChecks) {
    // One row gives what is typed into the page and what should come of it. An empty string leaves
    // its field untouched, and auth says whether the authentication box is clicked first.
    struct Case {
        const char* label;
        const wchar_t* recipients;
        const wchar_t* server;
        const wchar_t* from;
        bool auth;
        const wchar_t* user;
        const wchar_t* password;
        const wchar_t* confirm;
        const wchar_t* text;  // null: passes
        // The control that should hold the focus after the refused OK; 0 means the page accepts
        // the input. When this is not 0 and text is null, a message is still expected, but just a
        // fragment of it is compared.
        int focus;
    };
    // Each refused row breaks one rule. Five addresses bring up the question, while four separated
    // by an empty piece (";;") do not, so empty pieces are not counted. A server of one blank
    // counts as missing. With recipients, server and sender all empty, those checks let the page
    // through to the user name and passwords. "Pass" against "pass" shows that the comparison
    // heeds case.
    const Case cases[] = {
        {"five recipients", L"a@b.c;b@b.c;c@b.c;d@b.c;e@b.c", L"s", L"f@g.h", false, L"", L"", L"",
         L"Слишком большое число адресатов может привести к замедлению работы продукта. Вы "
         L"уверены, что хотите рассылать уведомления на этих адресатов?",
         1016},
        {"no dot after @", L"a@bc", L"s", L"f@g.h", false, L"", L"", L"", nullptr, 1016},
        {"no server", L"a@b.c", L" ", L"f@g.h", false, L"", L"", L"",
         L"Необходимо указать адрес SMTP-сервера и информацию об отправителе.", 1037},
        {"no sender", L"a@b.c", L"s", L"", false, L"", L"", L"",
         L"Необходимо указать адрес SMTP-сервера и информацию об отправителе.", 1022},
        {"bad sender", L"a@b.c", L"s", L"sender", false, L"", L"", L"", nullptr, 1022},
        {"no user", L"", L"", L"", true, L"", L"", L"", L"Введите имя пользователя", 335},
        {"passwords differ", L"", L"", L"", true, L"u", L"Pass", L"pass",
         L"Пароль и подтверждение пароля не совпадают", 336},
        // Passes: the sheet closes and writes the event's record.
        {"four recipients", L"a@b.c;b@b.c;;c@b.c;d@b.c", L"s", L"f@g.h", false, L"", L"", L"",
         nullptr, 0},
    };
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    ClickRow(page, 4101);
    // All rows use one notification sheet and one event. A refused row ends in Cancel and leaves
    // the record as it was, so the next row again starts with empty fields. The accepted row
    // writes the record and for that reason has to stay last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UiScript script;
        int focused = -1;
        bool stayed = false;
        script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
            DialogDriver p = SheetDriver(d.dialog()).PageDriver();
            const struct {
                int id;
                const wchar_t* text;
            } fields[] = {{1016, c.recipients}, {1037, c.server},  {1022, c.from},
                          {335, c.user},        {336, c.password}, {337, c.confirm}};
            if (c.auth) p.Click(1038);
            for (const auto& field : fields) {
                if (field.text[0] == L'\0') continue;
                p.Click(field.id).Type(field.text);
            }
            SheetDriver(d.dialog()).Ok();
        });
        if (c.focus != 0) {
            // The question about many recipients is answered with No, which must keep the sheet
            // open; the other messages just need their OK. The condition picks out the first row
            // alone, as the other row with focus 1016 has no text.
            script.AnswerMessageBox(c.text != nullptr && c.focus == 1016 ? IDNO : IDOK);
            // This step can run only if the sheet is still there after the refused OK, so reaching
            // it is itself the proof that the sheet stayed. It reads the focus before Cancel
            // closes the sheet.
            script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
                focused = DialogDriver(d.dialog()).FocusedId();
                stayed = true;
                SheetDriver(d.dialog()).Cancel();
            });
        }
        Click(page, Orvex::CAlertsPropertyPage::kAdminSettingsId);
        EXPECT_TRUE(script.done());
        if (c.focus == 0) {
            EXPECT_TRUE(script.asked().empty());
            continue;
        }
        // Exactly one message: the first check that fails ends the run, and later ones do not add
        // their own.
        ASSERT_EQ(script.asked().size(), 1u);
        if (c.text != nullptr) {
            EXPECT_EQ(script.asked()[0], kCaption + std::wstring(c.text))
                << Utf8(script.asked()[0]);
        } else {
            // For a malformed address the test looks for the label of the field at fault, the
            // recipient's for 1016 and the sender's otherwise, and leaves the rest of the wording
            // open.
            EXPECT_NE(script.asked()[0].find(c.focus == 1016 ? L"Адрес получателя:" : L"От:"),
                      std::wstring::npos)
                << Utf8(script.asked()[0]);
        }
        EXPECT_TRUE(stayed);
        EXPECT_EQ(focused, c.focus);
    }
    EXPECT_FALSE(Orvex::EmailAddressLooksValid(L"   "));
    EXPECT_TRUE(Orvex::EmailAddressLooksValid(L"Name <a@b.c>"));
}

// The stored password: kept on OK without a change; an empty one, encrypted, after the user
// name changed; the page's placeholder never is the password. A key that does not import shows
// text 245 and keeps the sheet and the stored bytes.
TEST_F(AlertsPagesTest, StoredPasswordKeptReplacedOrRefused) {
    S::NotificationSettings stored;
    auto threat = MakeRecord(8194);
    threat->EmailSettings.SmtpServerAuthRequired = true;
    threat->EmailSettings.SmtpServerAuthUser = L"mailer";
    // Four arbitrary bytes are enough here. The test compares them byte for byte, and a stored
    // password that is kept is not decrypted on the way.
    threat->EmailSettings.SmtpServerAuthPassword = {1, 2, 3, 4};
    stored.EventsAlertOptions.value.push_back(threat);
    Put(stored);
    const std::vector<unsigned char> before{1, 2, 3, 4};
    // The working key is remembered, because one case replaces it and each round puts it back at
    // its end.
    std::vector<uint8_t> goodKey;
    Cache().GetServicePublicKey(goodKey);

    struct Case {
        const char* label;
        bool changeUser;
        bool brokenKey;
    };
    // The order matters, as the rounds share one stored record. "Kept" and "broken key" both leave
    // the user and the password bytes unchanged, so each round starts from the same state. "New
    // user" changes them and comes last.
    for (const Case c : {Case{"kept", false, false}, Case{"broken key", true, true},
                         Case{"new user", true, false}}) {
        SCOPED_TRACE(c.label);
        if (c.brokenKey) Cache().SetServicePublicKey({6, 2, 0, 0, 0, 0xA4, 0, 0});
        const HWND page = OpenNotifications();
        ASSERT_NE(page, nullptr);
        ClickRow(page, 8194);
        UiScript script;
        script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
            DialogDriver p = SheetDriver(d.dialog()).PageDriver();
            // Both fields show six dashes although four bytes are stored, so the placeholder tells
            // nothing about the password's length.
            EXPECT_EQ(p.Text(336), L"------");
            EXPECT_EQ(p.Text(337), L"------");
            // A changed user name drops the stored password, so OK must encrypt a new, empty one.
            // That is why the broken key case changes the user as well: without the change nothing
            // is encrypted and the key is not needed.
            if (c.changeUser) p.Click(335).Press(VK_END).Type(L"2");
            SheetDriver(d.dialog()).Ok();
        });
        // The failed encryption brings one message and leaves the sheet open, so a further step is
        // needed to cancel it; otherwise the click that opened it would not return.
        if (c.brokenKey) {
            script.AnswerMessageBox(IDOK);
            script.WhenTitled(kSheetTitle,
                              [](DialogDriver& d) { SheetDriver(d.dialog()).Cancel(); });
        }
        Click(page, Orvex::CAlertsPropertyPage::kAdminSettingsId);
        EXPECT_TRUE(script.done());
        if (c.brokenKey) {
            EXPECT_EQ(script.asked(),
                      std::vector<std::wstring>{kCaption +
                                                std::wstring(L"Не удалось упаковать параметры.")});
        }
        // Gives the outer sheet a change in every round, so that OK stores the record even when
        // the inner sheet was cancelled or left as it was. The password bytes are then checked
        // after a real write.
        Click(page, Orvex::CAlertsPropertyPage::kAdminCmdExecId);
        Ok();
        const S::EmailSettings email = StoredOf(Stored(), 8194).EmailSettings;
        if (!c.changeUser || c.brokenKey) {
            EXPECT_EQ(email.SmtpServerAuthPassword, before);
            EXPECT_EQ(email.SmtpServerAuthUser, L"mailer");
        } else {
            EXPECT_EQ(email.SmtpServerAuthUser, L"mailer2");
            // An empty password is also stored as 256 encrypted bytes. Whether a password is empty
            // can therefore not be told from the size of the field, only by decrypting it.
            EXPECT_EQ(email.SmtpServerAuthPassword.size(), 256u);
            EXPECT_EQ(service_->DecryptServicePassword(email.SmtpServerAuthPassword), L"");
        }
        Cache().SetServicePublicKey(goodKey);
    }
}

// The frequency page: 120 minutes shows "час" and stays 120 when the unit is not changed; a new
// unit stores its period. A page never shown writes nothing; Cancel writes nothing.
TEST_F(AlertsPagesTest, FrequencyUnits) {
    S::NotificationSettings stored;
    auto threat = MakeRecord(8194);
    // Two hours, which is not exactly one of the units the page offers. The page shows the hour
    // but must not round the period to 60 unless the unit is changed.
    threat->ThroughputPeriod = 120;
    threat->ThroughputLimit = 7;
    stored.EventsAlertOptions.value.push_back(threat);
    Put(stored);
    struct Case {
        const char* label;
        int select;  // -1: leave the unit; -2: never show the page
        bool cancel;
        unsigned short period;
    };
    // The first three rounds all have to leave 120 in the store, so the last one starts from the
    // same period. It selects entry 2, a day, and stores 24 * 60 = 1440.
    for (const Case c : {Case{"shown", -1, false, 120}, Case{"not shown", -2, false, 120},
                         Case{"day", 2, true, 120}, Case{"day", 2, false, 1440}}) {
        SCOPED_TRACE(c.label);
        const HWND page = OpenNotifications();
        ASSERT_NE(page, nullptr);
        ClickRow(page, 8194);
        UiScript script;
        script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
            // Pages of a property sheet are created when first shown. Here OK comes from the
            // e-mail page, so the frequency page has no controls to read and must leave the period
            // alone.
            if (c.select == -2) {
                SheetDriver(d.dialog()).Ok();
                return;
            }
            PropSheet_SetCurSel(d.dialog(), nullptr, 1);
            const HWND frequency = PropSheet_GetCurrentPageHwnd(d.dialog());
            EXPECT_EQ(DialogDriver(frequency).Text(1036), L"час");
            EXPECT_EQ(DialogDriver(frequency).Text(1028), L"7");
            if (c.select >= 0) {
                // CB_SETCURSEL changes the selection without notifying the parent. The
                // CBN_SELCHANGE a person's choice would cause is sent by hand, or the page would
                // take the unit as unchanged.
                SendDlgItemMessageW(frequency, 1036, CB_SETCURSEL, c.select, 0);
                SendMessageW(frequency, WM_COMMAND, MAKEWPARAM(1036, CBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(GetDlgItem(frequency, 1036)));
            }
            if (c.cancel) {
                SheetDriver(d.dialog()).Cancel();
            } else {
                SheetDriver(d.dialog()).Ok();
            }
        });
        Click(page, Orvex::CAlertsPropertyPage::kAdminSettingsId);
        EXPECT_TRUE(script.done());
        Click(page, Orvex::CAlertsPropertyPage::kAdminCmdExecId);
        Ok();
        EXPECT_EQ(StoredOf(Stored(), 8194).ThroughputPeriod, c.period);
    }
}

// Version 6: three pages, no computer list.
TEST_F(AlertsPagesTest, ThreePagesWithoutMessenger) {
    SetSystemVersion(6);
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    ClickRow(page, 8194);
    UiScript script;
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) {
        // One page fewer than on version 5. The computer list belongs to the messenger channel and
        // goes away with it.
        EXPECT_EQ(SendMessageW(PropSheet_GetTabControl(d.dialog()), TCM_GETITEMCOUNT, 0, 0), 3);
        SheetDriver(d.dialog()).Cancel();
    });
    Click(page, Orvex::CAlertsPropertyPage::kAdminSettingsId);
    EXPECT_TRUE(script.done());
}

// The executable page: placeholders for a stored account, passwords that differ keep the page
// with text 319 and the focus on 336; a matching one is stored encrypted.
TEST_F(AlertsPagesTest, ExecutablePage) {
    S::NotificationSettings stored;
    auto threat = MakeRecord(8194);
    threat->CmdExecSettings.CommandLine = L"/usr/bin/notify";
    // An account is stored but no password. The placeholder must appear all the same, which shows
    // that it depends on the account and not on the password bytes.
    threat->CmdExecSettings.ImpersonationLogin = L"HOST\\runner";
    stored.EventsAlertOptions.value.push_back(threat);
    Put(stored);
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    ClickRow(page, 8194);
    UiScript script;
    int focused = 0;
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) {
        PropSheet_SetCurSel(d.dialog(), nullptr, 2);
        DialogDriver p(PropSheet_GetCurrentPageHwnd(d.dialog()));
        EXPECT_EQ(p.Text(1045), L"/usr/bin/notify");
        EXPECT_EQ(p.Text(336), L"------------");
        EXPECT_EQ(p.Text(337), L"------------");
        // Adding one character to the placeholder counts as a new password and empties the
        // confirmation. The two then differ, and OK is refused with the message.
        p.Click(336).Press(VK_END).Type(L"x");
        SheetDriver(d.dialog()).Ok();
    });
    script.AnswerMessageBox(IDOK);
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        focused = d.FocusedId();
        DialogDriver p(PropSheet_GetCurrentPageHwnd(d.dialog()));
        EXPECT_EQ(p.Text(337), L"") << "emptied by the password's edit";
        // Ctrl+A makes the typing replace what is there; otherwise the dashes and the "x" would
        // become part of the password.
        p.Click(336).Chord(VK_CONTROL, 'A').Type(L"pw");
        p.Click(337).Type(L"pw");
        SheetDriver(d.dialog()).Ok();
    });
    Click(page, Orvex::CAlertsPropertyPage::kAdminSettingsId);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.asked(),
              std::vector<std::wstring>{
                  kCaption + std::wstring(L"Пароль и подтверждение пароля не совпадают")});
    EXPECT_EQ(focused, 336);
    Ok();
    const S::CmdExecSettings exec = StoredOf(Stored(), 8194).CmdExecSettings;
    EXPECT_EQ(exec.CommandLine, L"/usr/bin/notify");
    EXPECT_EQ(service_->DecryptServicePassword(exec.ImpersonationPassword), L"pw");
}

// A new account typed before the password is touched: both password fields empty, the check
// passes (two empty texts agree), and the stored password is not kept for the new account.
TEST_F(AlertsPagesTest, ExecutableNewAccountDropsTheStoredPassword) {
    S::NotificationSettings stored;
    auto threat = MakeRecord(8194);
    threat->CmdExecSettings.ImpersonationLogin = L"HOST\\runner";
    threat->CmdExecSettings.ImpersonationPassword = {9, 8, 7};
    stored.EventsAlertOptions.value.push_back(threat);
    Put(stored);
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    ClickRow(page, 8194);
    UiScript script;
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) {
        PropSheet_SetCurSel(d.dialog(), nullptr, 2);
        DialogDriver p(PropSheet_GetCurrentPageHwnd(d.dialog()));
        EXPECT_EQ(p.Text(336), L"------------");
        // Turns the login into "HOST\runner2". The fields are looked at in a separate step, after
        // this input has been handled.
        p.Click(335).Press(VK_END).Type(L"2");
    });
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) {
        DialogDriver p(PropSheet_GetCurrentPageHwnd(d.dialog()));
        EXPECT_EQ(p.Text(336), L"");
        EXPECT_EQ(p.Text(337), L"");
        SheetDriver(d.dialog()).Ok();
    });
    Click(page, Orvex::CAlertsPropertyPage::kAdminSettingsId);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.asked().empty()) << "no mismatch";
    Ok();
    const S::CmdExecSettings exec = StoredOf(Stored(), 8194).CmdExecSettings;
    EXPECT_EQ(exec.ImpersonationLogin, L"HOST\\runner2");
    // Two conditions together: the old bytes are gone, and what took their place is a properly
    // encrypted empty text, not an empty vector.
    EXPECT_NE(exec.ImpersonationPassword, (std::vector<unsigned char>{9, 8, 7}));
    EXPECT_EQ(service_->DecryptServicePassword(exec.ImpersonationPassword), L"");
}

// Under the policy's lock the six controls of the executable page are disabled, and leaving the
// page still checks the password against its confirmation.
TEST_F(AlertsPagesTest, LockedExecutablePageStillChecks) {
    S::NotificationSettings stored;
    auto threat = MakeRecord(8194);
    stored.EventsAlertOptions.value.push_back(threat);
    // The lock needs an effective record for the event, as the page shows the policy's list while
    // locked. The record is a plain default, because the test is about the controls alone.
    stored.EventsAlertOptions.policyValue.push_back(MakeRecord(8194));
    stored.EventsAlertOptions.locked = true;
    Put(stored);
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    ClickRow(page, 8194);
    UiScript script;
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) {
        PropSheet_SetCurSel(d.dialog(), nullptr, 2);
        const HWND exec = PropSheet_GetCurrentPageHwnd(d.dialog());
        for (const int id : {335, 336, 337, 1045, 1047, 1046}) {
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(exec, id))) << id;
        }
        // Disabled fields take no typing, so the two different texts are set directly. This is the
        // way to see that the comparison still runs when the controls are locked.
        SetDlgItemTextW(exec, 336, L"one");
        SetDlgItemTextW(exec, 337, L"two");
        SheetDriver(d.dialog()).Ok();
    });
    script.AnswerMessageBox(IDOK);
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) { SheetDriver(d.dialog()).Cancel(); });
    Click(page, Orvex::CAlertsPropertyPage::kAdminSettingsId);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.asked(),
              std::vector<std::wstring>{
                  kCaption + std::wstring(L"Пароль и подтверждение пароля не совпадают")});
}

// The computer list: an added line and Escape removes it; an invalid name shows text 86 once and
// keeps the editor, and OK of the sheet then stores nothing; names are stored trimmed.
TEST_F(AlertsPagesTest, ComputerList) {
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    ClickRow(page, 8194);
    UiScript script;
    using C = Orvex::AllertsComplistPropPage;
    auto listCount = [](HWND p) {
        return SendDlgItemMessageW(p, C::kListId, LVM_GETITEMCOUNT, 0, 0);
    };
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) {
        PropSheet_SetCurSel(d.dialog(), nullptr, 3);
        DialogDriver p(PropSheet_GetCurrentPageHwnd(d.dialog()));
        // No line is selected yet, so there is nothing to remove.
        EXPECT_FALSE(IsWindowEnabled(p.Item(C::kRemoveId)));
        // The add button inserts a line and puts the focus into its editor, so the typing goes
        // there. Escape takes away the line as well as the text, since it did not exist before.
        p.Click(C::kAddId).Type(L"ignored").Press(VK_ESCAPE);
    });
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        const HWND p = PropSheet_GetCurrentPageHwnd(d.dialog());
        EXPECT_EQ(listCount(p), 0) << "the added line went with Escape";
        DialogDriver(p).Click(C::kAddId).Type(L"bad|name").Press(VK_RETURN);
    });
    script.AnswerMessageBox(IDOK);
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        const HWND p = PropSheet_GetCurrentPageHwnd(d.dialog());
        // The refused name leaves its line in the list with the editor open, so the count is 1
        // although nothing has been accepted.
        EXPECT_EQ(listCount(p), 1);
        // OK must be refused while the editor holds the invalid name. No second answer is
        // scripted, and the single recorded question below confirms that the message is not
        // repeated.
        SheetDriver(d.dialog()).Ok();
    });
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        const HWND p = PropSheet_GetCurrentPageHwnd(d.dialog());
        ASSERT_NE(p, nullptr) << "OK refused while the editor stays";
        // The focus is still in the open editor. Selecting its whole text first makes the new name
        // replace "bad|name" and not extend it. The blanks around "server1" are typed on purpose
        // and must be gone in the stored list.
        const HWND edit = GetFocus();
        SendMessageW(edit, EM_SETSEL, 0, -1);
        DialogDriver(p).Type(L"  server1 ").Press(VK_RETURN);
    });
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) { SheetDriver(d.dialog()).Ok(); });
    Click(page, Orvex::CAlertsPropertyPage::kAdminSettingsId);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.asked(),
              std::vector<std::wstring>{kCaption + std::wstring(L"Указанное имя компьютера "
                                                                L"некорректно. Пожалуйста, "
                                                                L"введите корректное имя "
                                                                L"компьютера.")});
    Ok();
    EXPECT_EQ(StoredOf(Stored(), 8194).AdminNetsendSettings.Recipients,
              std::vector<std::wstring>{L"server1"});
}

// Several events: the sheet edits a default record, copied into each only when it changed.
TEST_F(AlertsPagesTest, SettingsOfSeveralEvents) {
    S::NotificationSettings stored;
    auto threat = MakeRecord(8194);
    // A limit that differs from the default of 100 makes it visible whether the default record was
    // copied over this one.
    threat->ThroughputLimit = 9;
    stored.EventsAlertOptions.value.push_back(threat);
    stored.EventsAlertOptions.value.push_back(MakeRecord(4110));
    Put(stored);
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    ClickRow(page, 8194);
    ClickRow(page, 4110, true);
    // One script serves two openings of the inner sheet: the first step belongs to the click
    // before the first Ok, the second to the click after the notification sheet is opened again.
    // So done() is checked at the end and not in between.
    UiScript script;
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) {
        EXPECT_EQ(SheetDriver(d.dialog()).PageDriver().Text(1016), L"") << "a default record";
        SheetDriver(d.dialog()).Ok();
    });
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) {
        PropSheet_SetCurSel(d.dialog(), nullptr, 1);
        DialogDriver p(PropSheet_GetCurrentPageHwnd(d.dialog()));
        p.Click(1027);
        SheetDriver(d.dialog()).Ok();
    });
    Click(page, Orvex::CAlertsPropertyPage::kAdminSettingsId);
    // Two clicks switch the flag on in both events and off again. The sheet has been edited and is
    // stored, while the flags end where they began.
    Click(page, Orvex::CAlertsPropertyPage::kAdminCmdExecId);
    Click(page, Orvex::CAlertsPropertyPage::kAdminCmdExecId);
    Ok();
    S::NotificationSettings saved = Stored();
    EXPECT_EQ(StoredOf(saved, 8194).ThroughputLimit, 9u) << "an unchanged record copies nothing";
    EXPECT_FALSE(StoredOf(saved, 8194).EnableThroughput);

    const HWND again = OpenNotifications();
    ASSERT_NE(again, nullptr);
    ClickRow(again, 8194);
    ClickRow(again, 4110, true);
    Click(again, Orvex::CAlertsPropertyPage::kAdminSettingsId);
    EXPECT_TRUE(script.done());
    Ok();
    saved = Stored();
    // Once the box for the limit is switched, the sheet's record no longer equals the default and
    // is copied to both events as a whole. The 9 of the first event thus becomes 100, although the
    // limit itself was not typed.
    for (const LONG type : {8194, 4110}) {
        EXPECT_TRUE(StoredOf(saved, type).EnableThroughput) << type;
        EXPECT_EQ(StoredOf(saved, type).ThroughputLimit, 100u) << type;
    }
}

// The editor by keys: Tab goes between the edit and "..."; Escape on "..." cancels as in the
// edit; editing a line and Escape keeps its old text; "Изменить..." with the editor open goes
// back into it; the picker's name replaces the text and the edit stays open while it is shown.
TEST_F(AlertsPagesTest, ComputerEditorKeys) {
    S::NotificationSettings stored;
    auto threat = MakeRecord(8194);
    threat->AdminNetsendSettings.Recipients = {L"alpha"};
    stored.EventsAlertOptions.value.push_back(threat);
    Put(stored);
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    ClickRow(page, 8194);
    using C = Orvex::AllertsComplistPropPage;
    using E = Orvex::CUrlEdit;
    // Reads the text of a line from the list itself; a name longer than 63 characters would be cut
    // by the buffer.
    auto label = [](HWND p, int row) {
        wchar_t text[64] = {};
        LVITEMW item{};
        item.pszText = text;
        item.cchTextMax = 64;
        SendDlgItemMessageW(p, C::kListId, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                            reinterpret_cast<LPARAM>(&item));
        return std::wstring(text);
    };
    // Selects a line without the mouse, setting the selection, the focus and the selection mark
    // together so that the list is in the state a click would leave. "Изменить..." then has a line
    // to work on.
    auto select = [](HWND p, int row) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendDlgItemMessageW(p, C::kListId, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                            reinterpret_cast<LPARAM>(&state));
        SendDlgItemMessageW(p, C::kListId, LVM_SETSELECTIONMARK, 0, row);
    };
    UiScript script;
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        PropSheet_SetCurSel(d.dialog(), nullptr, 3);
        const HWND p = PropSheet_GetCurrentPageHwnd(d.dialog());
        select(p, 0);
        DialogDriver(p).Click(C::kChangeId).Type(L"beta").Press(VK_ESCAPE);
    });
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        const HWND p = PropSheet_GetCurrentPageHwnd(d.dialog());
        EXPECT_EQ(label(p, 0), L"alpha") << "Escape keeps the old text";
        select(p, 0);
        // The key carries its character too, so both the key message and the character it produces
        // reach the editor. The effect on the focus is looked at in the next step, once the key
        // has been handled.
        DialogDriver(p).Click(C::kChangeId).Press(VK_TAB, L'\t');
    });
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), E::kButtonId) << "Tab: to the button";
        d.Press(VK_TAB, L'\t');
    });
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), E::kEditId) << "Tab: back to the edit";
        // The text is altered before Tab, so Escape on the button has a change to undo; the label
        // read in the next step shows that it was undone.
        d.Type(L"x").Press(VK_TAB, L'\t').Press(VK_ESCAPE);
    });
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        const HWND p = PropSheet_GetCurrentPageHwnd(d.dialog());
        EXPECT_EQ(label(p, 0), L"alpha") << "Escape on the button cancels";
        // The second button is clicked while the editor of the new line is open. It must lead back
        // into that editor and neither close it nor start another one.
        DialogDriver(p).Click(C::kAddId).Click(C::kChangeId);
    });
    script.WhenTitled(kSheetTitle, [&](DialogDriver&) {
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), E::kEditId) << "\"Изменить...\" goes into the editor";
        // The edit and its button share a parent window of their own inside the list, so the
        // button is reached through the parent of the focused edit and not through the page.
        DialogDriver(GetParent(GetFocus())).Click(E::kButtonId);
    });
    script.Answer(platform::ui_host::QuestionKind::kObjectPicker, {IDOK, L"SRV-07"});
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        const HWND p = PropSheet_GetCurrentPageHwnd(d.dialog());
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), E::kEditId);
        EXPECT_EQ(DialogDriver(GetParent(GetFocus())).Text(E::kEditId), L"SRV-07");
        // "alpha" and the line still being edited. The picker closed without ending the edit, and
        // Enter is what accepts the name.
        EXPECT_EQ(SendDlgItemMessageW(p, C::kListId, LVM_GETITEMCOUNT, 0, 0), 2);
        d.Press(VK_RETURN, L'\r');
    });
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) { SheetDriver(d.dialog()).Ok(); });
    Click(page, Orvex::CAlertsPropertyPage::kAdminSettingsId);
    EXPECT_TRUE(script.done());
    // The script records pickers among its questions as well, so a size of one also says that no
    // message box came up. The comparison with 0 checks that the text begins with the given words.
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0].rfind(L"object picker: computer", 0), 0u)
        << Utf8(script.asked()[0]);
    Ok();
    EXPECT_EQ(StoredOf(Stored(), 8194).AdminNetsendSettings.Recipients,
              (std::vector<std::wstring>{L"alpha", L"SRV-07"}));
}

// "Обзор.." asks for an existing file with the dialog's flags and its one filter, and "..." for
// an account of the connection's computer; a cancelled dialog changes no field, a typed password
// and its confirmation stay with the new account, and the texts are cut at 2000.
TEST_F(AlertsPagesTest, ExecutableBrowseAndAccount) {
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    ClickRow(page, 8194);
    UiScript script;
    std::vector<platform::ui_host::Question> files;
    // The file dialog is answered twice: first as cancelled, then with a path. The handler takes
    // answers from the front, so there must be as many as there are clicks on "Обзор..".
    std::vector<platform::ui_host::Answer> answers{{FALSE, L""}, {TRUE, L"/usr/bin/notify-admin"}};
    platform::ui_host::QuestionHandler before;
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        PropSheet_SetCurSel(d.dialog(), nullptr, 2);
        DialogDriver p(PropSheet_GetCurrentPageHwnd(d.dialog()));
        // The file questions are caught by a handler of the test's own, because it keeps the whole
        // question with flags and filter for the checks at the end. Other kinds are passed over
        // with an empty result. The handler found in place is kept for putting back.
        before = platform::ui_host::SetQuestionHandler(
            [&](const platform::ui_host::Question& q) -> std::optional<platform::ui_host::Answer> {
                if (q.kind != platform::ui_host::QuestionKind::kOpenFile) return std::nullopt;
                files.push_back(q);
                const auto answer = answers.front();
                answers.erase(answers.begin());
                return answer;
            });
        p.Click(1045).Type(L"/bin/old");
        p.Click(336).Type(L"typed");
        p.Click(337).Type(L"typed");
        p.Click(1047);
    });
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        DialogDriver p(PropSheet_GetCurrentPageHwnd(d.dialog()));
        EXPECT_EQ(p.Text(1045), L"/bin/old") << "a cancelled dialog changes nothing";
        p.Click(1047);
    });
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        // Put back before the account button is clicked, so that the two picker questions reach
        // the answers given to the script.
        platform::ui_host::SetQuestionHandler(std::move(before));
        DialogDriver p(PropSheet_GetCurrentPageHwnd(d.dialog()));
        EXPECT_EQ(p.Text(1045), L"/usr/bin/notify-admin");
        p.Click(1046);
    });
    script.Answer(platform::ui_host::QuestionKind::kObjectPicker, {IDCANCEL, L""});
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        DialogDriver p(PropSheet_GetCurrentPageHwnd(d.dialog()));
        EXPECT_EQ(p.Text(335), L"");
        EXPECT_EQ(p.Text(336), L"typed");
        p.Click(1046);
    });
    script.Answer(platform::ui_host::QuestionKind::kObjectPicker, {IDOK, L"HOST\\runner"});
    script.WhenTitled(kSheetTitle, [&](DialogDriver& d) {
        DialogDriver p(PropSheet_GetCurrentPageHwnd(d.dialog()));
        EXPECT_EQ(p.Text(335), L"HOST\\runner");
        // The password was typed by the user and is not a placeholder for a stored one, so a new
        // account does not empty it. This is the counterpart to
        // ExecutableNewAccountDropsTheStoredPassword.
        EXPECT_EQ(p.Text(336), L"typed") << "a typed password stays with the new account";
        EXPECT_EQ(p.Text(337), L"typed");
        // Setting the text directly goes past a limit on typing, which holds for keyboard input
        // alone. The 2100 characters are in the field, and the cut to 2000 has to happen when the
        // page is read.
        SetDlgItemTextW(p.dialog(), 1045, std::wstring(2100, L'a').c_str());
        SheetDriver(d.dialog()).Ok();
    });
    Click(page, Orvex::CAlertsPropertyPage::kAdminSettingsId);
    EXPECT_TRUE(script.done());
    const DWORD expected = OFN_EXPLORER | OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                           OFN_HIDEREADONLY | OFN_FORCESHOWHIDDEN | OFN_SHAREAWARE;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].flags, expected);
    // The length is given because the filter contains null characters: 15 for the name, a null, 3
    // for the pattern and a null make 20. Without it the comparison text would end after the name.
    EXPECT_EQ(files[1].filter, std::wstring(L"Все файлы (*.*)\0*.*\0", 20));
    // The field held "/bin/old" when this dialog was asked for, and still the request carries
    // neither a file nor a folder.
    EXPECT_EQ(files[1].text, L"") << "no path to start from";
    EXPECT_EQ(files[1].path, L"") << "no initial folder";
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[1].rfind(L"object picker: account", 0), 0u) << Utf8(script.asked()[1]);
    Ok();
    const S::CmdExecSettings exec = StoredOf(Stored(), 8194).CmdExecSettings;
    EXPECT_EQ(exec.CommandLine.size(), 2000u);
    EXPECT_EQ(exec.ImpersonationLogin, L"HOST\\runner");
    EXPECT_EQ(service_->DecryptServicePassword(exec.ImpersonationPassword), L"typed");
}

// A list locked by policy shows the effective records; the five boxes stay disabled, and the
// message text opens locked.
TEST_F(AlertsPagesTest, LockedListShowsTheEffectiveRecords) {
    S::NotificationSettings stored;
    auto own = MakeRecord(8194);
    // Same type as the user's own record but with another flag and message, so the page shows by
    // its contents which of the two lists it took.
    auto effective = MakeRecord(8194);
    effective->NotifyAdminUsingEmail = true;
    effective->AdminMessage = L"политика";
    stored.EventsAlertOptions.value.push_back(own);
    stored.EventsAlertOptions.policyValue.push_back(effective);
    stored.EventsAlertOptions.locked = true;
    Put(stored);
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    using P = Orvex::CAlertsPropertyPage;
    ClickRow(page, 8194);
    EXPECT_EQ(State(page, P::kAdminEmailId), BST_CHECKED) << "the effective record";
    for (const int id : {P::kTerminalUsersId, P::kNetworkUsersId, P::kAdminNetsendId,
                         P::kAdminCmdExecId, P::kAdminEmailId}) {
        EXPECT_FALSE(Enabled(page, id)) << id;
    }
    UiScript script;
    script.WhenDialog(116, [](DialogDriver& d) {
        EXPECT_EQ(d.Text(1014), L"политика");
        EXPECT_FALSE(IsWindowEnabled(d.Item(1014))) << "locked";
        d.Click(IDCANCEL);
    });
    Click(page, P::kAdminMessageId);
    EXPECT_TRUE(script.done());
}

// The message text of several events starts empty and goes into each on OK.
TEST_F(AlertsPagesTest, MessageTextOfSeveralEvents) {
    S::NotificationSettings stored;
    auto threat = MakeRecord(8194);
    threat->UserMessage = L"одно";
    stored.EventsAlertOptions.value.push_back(threat);
    // A stored record of a type that is not selected later. The two events edited below have no
    // stored record, so the text goes into records the page made from defaults.
    stored.EventsAlertOptions.value.push_back(MakeRecord(4160));
    Put(stored);
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    ClickRow(page, 8194);
    ClickRow(page, 4110, true);
    EXPECT_FALSE(Enabled(page, Orvex::CAlertsPropertyPage::kUserMessageId));
    // A plain click drops the earlier pair from the selection, so 8194 is no longer part of it and
    // must keep its empty administrator text, which the last check confirms.
    ClickRow(page, 4110);
    ClickRow(page, 4111, true);
    UiScript script;
    script.WhenDialog(116, [](DialogDriver& d) {
        EXPECT_EQ(d.Text(1014), L"") << "several events start empty";
        d.Click(1014).Type(L"общий");
    });
    script.WhenDialog(116, [](DialogDriver& d) { d.Click(IDOK); });
    Click(page, Orvex::CAlertsPropertyPage::kAdminMessageId);
    EXPECT_TRUE(script.done());
    Ok();
    const S::NotificationSettings saved = Stored();
    EXPECT_EQ(StoredOf(saved, 4110).AdminMessage, L"общий");
    EXPECT_EQ(StoredOf(saved, 4111).AdminMessage, L"общий");
    EXPECT_EQ(StoredOf(saved, 8194).AdminMessage, L"");
}

// The executable page with a key that does not import: text 245, the sheet stays, and Cancel
// leaves the stored command line and password bytes as they were.
TEST_F(AlertsPagesTest, ExecutablePasswordWithBrokenKey) {
    S::NotificationSettings stored;
    auto threat = MakeRecord(8194);
    threat->CmdExecSettings.CommandLine = L"/usr/bin/notify";
    threat->CmdExecSettings.ImpersonationLogin = L"HOST\\runner";
    threat->CmdExecSettings.ImpersonationPassword = {9, 8, 7};
    stored.EventsAlertOptions.value.push_back(threat);
    Put(stored);
    // The key is broken before the sheet is opened, and the typed password forces an encryption.
    // The cache belongs to this test's snap-in, so the key is not put back.
    Cache().SetServicePublicKey({6, 2, 0, 0, 0, 0xA4, 0, 0});
    const HWND page = OpenNotifications();
    ASSERT_NE(page, nullptr);
    ClickRow(page, 8194);
    UiScript script;
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) {
        PropSheet_SetCurSel(d.dialog(), nullptr, 2);
        DialogDriver p(PropSheet_GetCurrentPageHwnd(d.dialog()));
        // The command line is changed along with the password, so the test can tell that a failed
        // encryption followed by Cancel discards the whole page and not the password alone.
        p.Click(1045).Type(L" --now");
        p.Click(336).Chord(VK_CONTROL, 'A').Type(L"pw");
        p.Click(337).Type(L"pw");
        SheetDriver(d.dialog()).Ok();
    });
    script.AnswerMessageBox(IDOK);
    script.WhenTitled(kSheetTitle, [](DialogDriver& d) { SheetDriver(d.dialog()).Cancel(); });
    Click(page, Orvex::CAlertsPropertyPage::kAdminSettingsId);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.asked(), std::vector<std::wstring>{kCaption + std::wstring(L"Не удалось "
                                                                                L"упаковать "
                                                                                L"параметры.")});
    // Makes the outer sheet store the record, so the old command line and the bytes 9, 8, 7 are
    // confirmed after a write.
    Click(page, Orvex::CAlertsPropertyPage::kAdminCmdExecId);
    Ok();
    const S::CmdExecSettings exec = StoredOf(Stored(), 8194).CmdExecSettings;
    EXPECT_EQ(exec.CommandLine, L"/usr/bin/notify");
    EXPECT_EQ(exec.ImpersonationPassword, (std::vector<unsigned char>{9, 8, 7}));
}

}  // namespace
