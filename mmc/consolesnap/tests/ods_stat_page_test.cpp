// The scan tasks' statistics page: the sixteen rows in order with their counters, rows 0 to 2
// bold red while not zero, the integrity check's two rows, the error row and back, and the timer
// that asks for the task's statistics with the reply that feeds the page.
#include "ods_stat_page.h"

#include "list_test_support.h"
#include "snapcore_test_support.h"

#include "connector/connector.h"
#include "connector/task_list_cache.h"
#include "connector_testing/worker_seams.h"
#include "datastruct/record_io.h"
#include "datastruct/task_info.h"
#include "datastruct/variant_helpers.h"
#include "ui_host/display_list.h"

#include "com/owners.h"
#include "controls/image_list.h"
#include "controls/list_view.h"
#include "testing/virtual_clock.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using snapcore_test::Cell;
using snapcore_test::Drawn;
using snapcore_test::ModelessSheet;
using snapcore_test::Pump;
using snapcore_test::Rows;
using snapcore_test::Utf8;
using std::chrono::milliseconds;

// The feed fixture puts one task into the cache under this persistent id and the run id below, and
// its replies are stored under the same pair. The two ids differ in their first three fields, so
// mixing them up would find no entry.
constexpr GUID kTask = {0x71, 0x72, 0x73, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kRun = {0x81, 0x82, 0x83, {1, 2, 3, 4, 5, 6, 7, 8}};

// Counter n (key n) is 100 + n.
Orvex::OdsTaskStatistics Numbered() {
    Orvex::OdsTaskStatistics r;
    Orvex::ScanCounters& c = r.Scan;
    ULONG key = 1;
    // The position in this list is the key: ObjectsScanned is first and gets 101, ProcessingErrors
    // is sixteenth and gets 116, ThreatsDetected is last and gets 117. Reordering the list changes
    // the numbers that kNumberedRows expects.
    for (ULONG* counter :
         {&c.ObjectsScanned, &c.ObjectsNotScanned, &c.InfectedDetected, &c.SuspiciousDetected,
          &c.Disinfected, &c.NotDisinfected, &c.Deleted, &c.NotDeleted, &c.Quarantined,
          &c.NotQuarantined, &c.BackedUp, &c.NotBackedUp, &c.PasswordProtected, &c.OtherObjects,
          &c.Corrupted, &c.ProcessingErrors, &c.ThreatsDetected}) {
        *counter = 100 + key++;
    }
    return r;
}

// One line per row, label and value joined as Rows prints them. Because no two counters share a
// value, a row fed from the wrong counter shows up here; OtherObjects, 114, has no row.
constexpr const char* kNumberedRows =
    "Обнаружено угроз = 117\n"
    "Обнаружено зараженных объектов = 103\n"
    "Обнаружено подозрительных объектов = 104\n"
    "Не вылечено объектов = 106\n"
    "Объектов, не помещенных на карантин = 110\n"
    "Не удалено объектов = 108\n"
    "Не проверено объектов = 102\n"
    "Объектов, не помещенных в резервное хранилище = 112\n"
    "Ошибок проверки = 116\n"
    "Вылечено объектов = 105\n"
    "Помещено на карантин = 109\n"
    "Помещено в резервное хранилище = 111\n"
    "Удалено объектов = 107\n"
    "Защищенных паролем объектов = 113\n"
    "Поврежденных объектов = 115\n"
    "Проверено объектов = 101\n";

// The rows with the record's counters (key 14 nowhere), the task name, the headed two columns,
// Cancel hidden; the integrity check fills rows 0 and 1 alone, the cloud record rows 0, 1, 15.
TEST(OdsStatPage, RowsInOrder) {
    Orvex::CODSStatPage page({}, 8193, kTask);
    // The page is a local object, so it must not delete itself when its sheet goes away.
    page.SetAutoDelete(false);
    // Values and name are given before the sheet creates the window, so the page has to keep them
    // until its controls exist. The null name that follows must leave the first one in place.
    page.SetStatistics(Numbered(), S_OK);
    page.SetTaskName(L"Моя задача");
    page.SetTaskName(nullptr);
    ModelessSheet sheet({&page});
    const HWND list = page.GetDlgItem(282);
    wchar_t name[128] = {};
    GetDlgItemTextW(page.m_hWnd, 266, name, 128);
    EXPECT_EQ(Utf8(name), "Моя задача");
    EXPECT_EQ(Rows(list), kNumberedRows);
    EXPECT_EQ(GetWindowLongPtrW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER, 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 280);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 70);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet.get(), IDCANCEL)));

    // Type 8195 receives the same full record, yet shows only threats (117) and infected objects
    // (103). The other fourteen rows stay blank rather than showing 0.
    Orvex::CODSStatPage integrity({}, 8195, kTask);
    integrity.SetAutoDelete(false);
    integrity.SetStatistics(Numbered(), S_OK);
    ModelessSheet second({&integrity});
    const HWND integrityList = integrity.GetDlgItem(282);
    EXPECT_EQ(Utf8(Cell(integrityList, 0, 1)), "117");
    EXPECT_EQ(Utf8(Cell(integrityList, 1, 1)), "103");
    for (int row = 2; row < 16; ++row) EXPECT_EQ(Cell(integrityList, row, 1), L"") << row;

    Orvex::NubisTaskStatistics nubis;
    // The 3 untrusted verdicts feed both row 0 and row 1, and the 40 sent requests feed row 15.
    // Row 2 must read 0 although the record given before had 104 suspicious objects.
    nubis.FileRequestsSent = 40;
    nubis.UntrustedVerdicts = 3;
    nubis.RequestErrors = 9;
    integrity.SetNubisStatistics(nubis, S_OK);
    EXPECT_EQ(integrity.RowCounter(0), 3u);
    EXPECT_EQ(integrity.RowCounter(1), 3u);
    EXPECT_EQ(integrity.RowCounter(2), 0u);
    EXPECT_EQ(integrity.RowCounter(15), 40u);
}

// A first threat turns row 0 bold red; back at 0 it is drawn normal. Rows past 2 never are.
TEST(OdsStatPage, HighlightedRowsWhileNotZero) {
    Orvex::CODSStatPage page({}, 8193, kTask);
    page.SetAutoDelete(false);
    ModelessSheet sheet({&page});
    const HWND list = page.GetDlgItem(282);
    EXPECT_EQ(Drawn(list, L"Обнаружено угроз"), "normal #000000");
    Orvex::OdsTaskStatistics record;
    // Row 3 gets a 4 to prove that a value alone does not highlight a row beyond 2, while row 1
    // stays at 0 to prove that a row within the range needs one.
    record.Scan.ThreatsDetected = 5;
    record.Scan.SuspiciousDetected = 1;
    record.Scan.NotDisinfected = 4;
    page.SetStatistics(record, S_OK);
    EXPECT_EQ(Drawn(list, L"Обнаружено угроз"), "bold #FF0000");
    // Drawn looks a cell up by its text, so 5 must not occur in another row. It shows that the
    // number is drawn like its label.
    EXPECT_EQ(Drawn(list, L"5"), "bold #FF0000");
    EXPECT_EQ(Drawn(list, L"Обнаружено подозрительных объектов"), "bold #FF0000");
    EXPECT_EQ(Drawn(list, L"Обнаружено зараженных объектов"), "normal #000000");
    EXPECT_EQ(Drawn(list, L"Не вылечено объектов"), "normal #000000");
    record.Scan.ThreatsDetected = 0;
    page.SetStatistics(record, S_OK);
    EXPECT_EQ(Drawn(list, L"Обнаружено угроз"), "normal #000000");
    // Incoming statistics are not an edit by the user, so they must not mark the page as changed.
    EXPECT_FALSE(page.IsDirty());
}

// A window procedure is a plain function without a context argument, so the log and the list's own
// procedure are kept in globals.
std::vector<std::string> g_listRequests;
WNDPROC g_listProcedure = nullptr;

// Logs the two redraw messages and passes every message on, so the list still behaves normally.
// For LVM_REDRAWITEMS the parameters are the first and last row, hence "rows 0-0" for a single
// one.
LRESULT RecordRedraws(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SETREDRAW) g_listRequests.push_back(wparam != 0 ? "on" : "off");
    if (message == LVM_REDRAWITEMS) {
        g_listRequests.push_back("rows " + std::to_string(wparam) + "-" + std::to_string(lparam));
    }
    return CallWindowProcW(g_listProcedure, window, message, wparam, lparam);
}

// Catches values written with the list's redraw on, a highlighted row redrawn whose zero state
// did not change, a changed one left as drawn, and a row past 2 redrawn.
TEST(OdsStatPage, OnlyHighlightedRowsThatChangedAreRedrawn) {
    Orvex::CODSStatPage page({}, 8193, kTask);
    page.SetAutoDelete(false);
    ModelessSheet sheet({&page});
    const HWND list = page.GetDlgItem(282);
    // The list exists only once the sheet has created the page, so the procedure is replaced after
    // that.
    g_listProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordRedraws)));
    struct Case {
        ULONG threats, infected, suspicious, scanned;
        // Each case starts from the values of the one before. Threats going 0 to 5 redraw row 0,
        // but 5 to 7 does not, as both are nonzero; suspicious going 1 to 2 is likewise silent
        // while infected going 0 to 3 redraws row 1. Scanned changes from case to case and never
        // asks for row 15.
        const char* sent;
    } const cases[] = {
        {0, 0, 0, 0, "off on"},           {5, 0, 0, 10, "off on rows 0-0"},
        {7, 0, 0, 20, "off on"},          {0, 0, 1, 30, "off on rows 0-0 rows 2-2"},
        {0, 3, 2, 40, "off on rows 1-1"}, {0, 0, 0, 50, "off on rows 1-1 rows 2-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        Orvex::OdsTaskStatistics record;
        record.Scan.ThreatsDetected = c.threats;
        record.Scan.InfectedDetected = c.infected;
        record.Scan.SuspiciousDetected = c.suspicious;
        record.Scan.ObjectsScanned = c.scanned;
        g_listRequests.clear();
        page.SetStatistics(record, S_OK);
        std::string sent;
        for (const std::string& request : g_listRequests)
            sent += (sent.empty() ? "" : " ") + request;
        EXPECT_EQ(sent, c.sent);
        // Row 15 gets its new number although no redraw was requested for it.
        EXPECT_EQ(Utf8(Cell(list, 15, 1)), std::to_string(c.scanned));
    }
    // The list gets its own procedure back while it still exists, before the sheet is destroyed at
    // the end of the scope.
    SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_listProcedure));
}

// A failed read shows one headerless row with icon 108's image and text 231 with the error; a
// second failure changes nothing; the next success restores the two columns and sixteen rows.
TEST(OdsStatPage, ErrorRowAndBack) {
    Orvex::CODSStatPage page({}, 8194, kTask);
    page.SetAutoDelete(false);
    ModelessSheet sheet({&page});
    const HWND list = page.GetDlgItem(282);
    page.SetStatistics(Orvex::OdsTaskStatistics(), E_FAIL);
    EXPECT_EQ(Rows(list), "Не удалось получить данные. (неизвестная ошибка (0x80004005)) = \n");
    EXPECT_NE(GetWindowLongPtrW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER, 0);
    const auto images =
        reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(images), 1);
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item.iImage, 0);
    EXPECT_GE(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 280);
    // Emptying the list by hand makes the second failure observable: had the page built its error
    // row again, the count would be 1 instead of 0.
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    page.SetStatistics(Orvex::OdsTaskStatistics(), E_ACCESSDENIED);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0) << "the second failure adds nothing";
    page.SetStatistics(Numbered(), S_OK);
    EXPECT_EQ(Rows(list), kNumberedRows);
    EXPECT_EQ(GetWindowLongPtrW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER, 0);
    // The image list must go together with the error row, otherwise the sixteen rows would keep
    // room for an icon.
    EXPECT_EQ(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0), 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 70);
}

// The page asks at once and then every second for the local computer, every three for a remote
// one, for the task's entry; the reply feeds the page; an unreadable one gives zeros; a task no
// longer listed is not asked for and keeps its values.
class OdsStatPageFeed : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = snapcore_test::OwnConnection(L"ods-stat-host");
        Orvex::TaskInfo info;
        info.PersistentInfo.PersistentTaskId = kTask;
        info.PersistentInfo.Type = static_cast<Orvex::TaskType>(8193);
        info.RuntimeInfo.RuntimeTaskId = kRun;
        // The task has to be in the cache before a page starts, since the page asks only for a
        // listed task.
        connection_->GetImpl()->GetTaskListCache().AddOrUpdateTask(info);
        Orvex::testing::SetCommandHook(
            *connection_.operator->(),
            [this](Orvex::BLCommand& command, Orvex::CBLConnectorImpl* impl) {
                // The hook runs on the connector's worker while the test thread reads the count,
                // hence the lock.
                std::scoped_lock lock(mutex_);
                ++asked_;
                platform::unique_variant reply;
                // With readable_ off the variant stays empty while result_ may still be S_OK: a
                // successful answer whose record cannot be read.
                if (readable_) {
                    Orvex::detail::RecordToBytes(answer_, reply.get(),
                                                 Orvex::SerializeOdsStatistics);
                }
                impl->GetTaskListCache().SetTaskStatistics(kTask, kRun, *reply.get(), result_);
                static_cast<void>(command);
            });
    }
    // The hook captures this fixture, so it is removed before the fixture is destroyed.
    void TearDown() override { Orvex::testing::SetCommandHook(*connection_.operator->(), nullptr); }
    void Remote(bool remote) {
        Orvex::testing::SetConnectTarget(*connection_->GetImpl(), !remote,
                                         remote ? L"ods-stat-host" : L"", false);
    }
    // Moves the virtual clock, lets the timer message queue its command, then waits in real time
    // for the worker, at most about 5 seconds. The extra 5 ms covers a command already off the
    // queue but still in the hook, and the second Pump delivers the reply. Returns the requests
    // since the last call and resets the count.
    int After(milliseconds step) {
        clock_.Advance(step);
        Pump();
        for (int i = 0; i < 5000 && Orvex::testing::QueuedCommands(*connection_.operator->()) != 0;
             ++i) {
            std::this_thread::sleep_for(milliseconds(1));
        }
        std::this_thread::sleep_for(milliseconds(5));
        Pump();
        std::scoped_lock lock(mutex_);
        return std::exchange(asked_, 0);
    }

    platform::testing::VirtualClock clock_;
    Orvex::ConnectionHolder connection_;
    std::mutex mutex_;
    int asked_ = 0;
    bool readable_ = true;
    Orvex::OdsTaskStatistics answer_;
    HRESULT result_ = S_OK;
};

TEST_F(OdsStatPageFeed, TimerAndReply) {
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote);
        Remote(remote);
        // The two passes use different numbers, so a value left in the cache by the local pass
        // cannot satisfy the remote one.
        answer_.Scan.ThreatsDetected = remote ? 9 : 4;
        readable_ = true;
        result_ = S_OK;
        Orvex::CODSStatPage page(connection_, 8193, kTask);
        page.SetAutoDelete(false);
        ModelessSheet sheet({&page});
        const HWND list = page.GetDlgItem(282);
        EXPECT_EQ(After(milliseconds(0)), 1) << "asked at once";
        EXPECT_EQ(Utf8(Cell(list, 0, 1)), remote ? "9" : "4");
        const UINT period = remote ? 3000 : 1000;
        answer_.Scan.ThreatsDetected = 11;
        // One millisecond short of the period (999 or 2999) must ask nothing, and the next
        // millisecond must ask once, which pins the period exactly.
        EXPECT_EQ(After(milliseconds(period - 1)), 0);
        EXPECT_EQ(After(milliseconds(1)), 1);
        EXPECT_EQ(page.RowCounter(0), 11u);
        readable_ = false;
        EXPECT_EQ(After(milliseconds(period)), 1);
        EXPECT_EQ(page.RowCounter(0), 0u) << "an unreadable reply gives zeros";
        // A failed result replaces the sixteen rows by the single error row; the following good
        // reply has to bring them back.
        result_ = E_ACCESSDENIED;
        EXPECT_EQ(After(milliseconds(period)), 1);
        EXPECT_EQ(page.state(), E_ACCESSDENIED);
        EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
        result_ = S_OK;
        readable_ = true;
        EXPECT_EQ(After(milliseconds(period)), 1);
        EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 16);
        EXPECT_EQ(page.RowCounter(0), 11u);
    }
    // The connector is still set to remote from the last pass, so 3000 ms covers the first request
    // and one full period. With the task gone neither is sent, and the values set by hand remain.
    connection_->GetImpl()->GetTaskListCache().RemoveTask(kTask);
    Orvex::CODSStatPage page(connection_, 8193, kTask);
    page.SetAutoDelete(false);
    page.SetStatistics(Numbered(), S_OK);
    ModelessSheet sheet({&page});
    EXPECT_EQ(After(milliseconds(3000)), 0);
    EXPECT_EQ(Rows(page.GetDlgItem(282)), kNumberedRows);
}

}  // namespace
